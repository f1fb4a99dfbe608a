// Readers and writers of one dialog's section of "effects.ini". Nothing is
// cached: every value is read or written with the private-profile functions
// one key at a time. While the file or the section is empty, no operation
// touches the file: readers take their defaults and writers write nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "evk_dlgbase.h"
#include "platform/color/colorspec.h"
#include "platform/mfc/afx.h"
#include "platform/strings/vtlstring.h"

// One integer key of a section: the record field it holds, the reader's
// default and the range a read value is clamped to.
template <class R> struct IniIntField {
    const wchar_t* key;
    int32_t R::*field;
    int def;
    int lo = INT32_MIN;
    int hi = INT32_MAX;
};

class CEVKInifile : public CObject {
public:
    CEVKInifile() = default;
    ~CEVKInifile() override;

    virtual int SaveSettings(void* record) { return 1; }
    virtual int LoadSettings(void* record) { return 1; }
    virtual int SaveSettingsIn(void* record, const wchar_t* section) { return 1; }
    virtual int LoadSettingsFrom(void* record, const wchar_t* section) { return 1; }
    // Sets the section, then removes the key from it.
    virtual int DeleteKey(const wchar_t* section, const wchar_t* key);
    // Removes the key from the current section; nothing when file, section or key is missing.
    virtual int DeleteKey(const wchar_t* key);
    // Whether the object is usable; 1 in every class of the family.
    virtual int IsValid() const { return 1; }

    int WriteInt(const wchar_t* section, const wchar_t* key, int value);
    // A valid colour in a model without a text form is written as its RGB conversion.
    int WriteColor(const wchar_t* section, const wchar_t* key, CLR_COLORSPEC color);
    int ReadColor(const wchar_t* section, const wchar_t* key, const CLR_COLORSPEC* def, CLR_COLORSPEC* out);

    void SetFile(const wchar_t* path) { file_ = path ? path : L""; }
    const VtlStringT& GetFile() const { return file_; }
    const VtlStringT& GetSection() const { return section_; }

protected:
    void SetSection(const wchar_t* section) { section_ = section ? section : L""; }
    bool CanUseFile() const { return !file_.IsEmpty() && !section_.IsEmpty(); }
    // The integer of a key under the current section, or def when the file
    // cannot be used.
    int ReadInt(const wchar_t* section, const wchar_t* key, int def);
    int WriteText(const wchar_t* key, const wchar_t* text);
    // The keys in table order, one private-profile call each.
    template <class R, size_t N>
    void WriteFields(const wchar_t* section, const R& record, const IniIntField<R> (&keys)[N]) {
        for (const auto& k : keys)
            WriteInt(section, k.key, record.*k.field);
    }
    template <class R, size_t N>
    void ReadFields(const wchar_t* section, R& record, const IniIntField<R> (&keys)[N]) {
        for (const auto& k : keys) {
            int v = ReadInt(section, k.key, k.def);
            record.*k.field = v < k.lo ? k.lo : (v > k.hi ? k.hi : v);
        }
    }

private:
    VtlStringT section_;
    VtlStringT file_;
};

// "EVK_Convert1Bit": the first six fields of EVK_CONV1BIT_PARAMS.
class WFXIniConvert1Bit : public CEVKInifile {
public:
    int SaveSettings(void* record) override;
    int LoadSettings(void* record) override;
};

// "EVK_ConvertGray": the six hue weights of BWLensParams.
class WFXIniConvertGray : public CEVKInifile {
public:
    int SaveSettings(void* record) override;
    int LoadSettings(void* record) override;
};

// "EVK_CropWithColor": the fields of CropWClrParams.
class CFXIniCropWClr : public CEVKInifile {
public:
    int SaveSettings(void* record) override;
    int LoadSettings(void* record) override;
};

// A named section of ConvertToPalettedParams values (the paletted presets' keys).
class CFXIniConvertToPaletted : public CEVKInifile {
public:
    int SaveSettingsIn(void* record, const wchar_t* section) override;
    int LoadSettingsFrom(void* record, const wchar_t* section) override;
};

// The settings object of a dialog: 1 with a new object (74, 131, 133, 136,
// 137) or without one (130, 132: out untouched); 0 for any other identifier
// and on an exception (out then null).
int CreateDlgIniFile(CEVKDlgManagerBase::EVKD id, const wchar_t* path, CEVKInifile** out);
