/*
 * Moves dialog parameter records to and from named ini sections. Static tables pair integer keys
 * with record fields, defaults and ranges, and the base class's template loops walk them; colours
 * and the palette GUID travel beside them as text. The section passed to a call stays current in
 * the object afterwards, so a helper without a section argument works on whichever section was set
 * last. CreateDlgIniFile picks the class for a dialog number and hands it the path, without which
 * loads yield defaults and saves write nothing.
 */
#include "settings/evk_inifile.h"

#include <new>

#include "evk_params.h"
#include "platform/color/clrconvert.h"
#include "platform/color/colorcontext.h"
#include "platform/config/config.h"
#include "platform/imaging/imaging.h"
#include "platform/raster/rip.h"
#include "platform/win32/winbase.h"
#include "platform/win32/wstr.h"
#include "settings/colortext.h"

namespace {

const wchar_t kConvert1Bit[] = L"EVK_Convert1Bit";
const wchar_t kConvertGray[] = L"EVK_ConvertGray";
const wchar_t kCropWithColor[] = L"EVK_CropWithColor";

// The defaults serve loading only; saving takes each field as it is. Without a range in the table,
// loaded values pass unclamped.
const IniIntField<EVK_CONV1BIT_PARAMS> kConvert1BitKeys[] = {
    {L"RENDERMODE", &EVK_CONV1BIT_PARAMS::renderType, 1},
    {L"HALFTONE", &EVK_CONV1BIT_PARAMS::screenType, 1},
    {L"ANGLE", &EVK_CONV1BIT_PARAMS::angle, 45},
    {L"WIDTH", &EVK_CONV1BIT_PARAMS::cellSize, 2},
    {L"THRESHOLD", &EVK_CONV1BIT_PARAMS::threshold, 128},
    {L"INTENSITY", &EVK_CONV1BIT_PARAMS::intensity, 100},
};

const IniIntField<BWLensParams> kConvertGrayKeys[] = {
    {L"RED", &BWLensParams::reds, 40},     {L"YELLOW", &BWLensParams::yellows, 90},
    {L"GREEN", &BWLensParams::greens, 75}, {L"CYAN", &BWLensParams::cyans, 60},
    {L"BLUE", &BWLensParams::blues, 20},   {L"MAGENTA", &BWLensParams::magentas, 40},
};

// The last two numbers bound what is loaded, not what is saved: Hue=150 in the file reaches the
// record as 100, while a record holding 150 is written as 150.
const IniIntField<CropWClrParams> kCropWithColorKeys[] = {
    {L"Mode", &CropWClrParams::mode, 0, 0, 1},
    {L"Normal", &CropWClrParams::normal, 0, 0, 100},
    {L"Hue", &CropWClrParams::hue, 0, 0, 100},
    {L"Saturation", &CropWClrParams::saturation, 0, 0, 100},
    {L"Brightness", &CropWClrParams::brightness, 0, 0, 100},
};

// The paletted keys around the palette GUID, in the order written and read.
const IniIntField<ConvertToPalettedParams> kPalettedKeysBeforeGuid[] = {
    {L"C2P_Smoothing", &ConvertToPalettedParams::smoothing, 0},
    {L"C2P_Colors", &ConvertToPalettedParams::colors, 256},
    {L"C2P_PaletteType", &ConvertToPalettedParams::paletteType, 0},
};
const IniIntField<ConvertToPalettedParams> kPalettedKeysAfterGuid[] = {
    {L"C2P_DitherType", &ConvertToPalettedParams::ditherType, 0},
    {L"C2P_DitherIntensity", &ConvertToPalettedParams::ditherIntensity, 100},
    {L"C2P_ColorSensitive", &ConvertToPalettedParams::colorSensitive, 0},
    {L"C2P_Importance", &ConvertToPalettedParams::importance, 20},
    {L"C2P_ToleranceL", &ConvertToPalettedParams::toleranceL, 500},
    {L"C2P_ToleranceA", &ConvertToPalettedParams::toleranceA, 300},
    {L"C2P_ToleranceB", &ConvertToPalettedParams::toleranceB, 300},
};

} // namespace

CEVKInifile::~CEVKInifile() {
    section_.Empty();
}

int CEVKInifile::DeleteKey(const wchar_t* section, const wchar_t* key) {
    SetSection(section);
    return DeleteKey(key);
}

int CEVKInifile::DeleteKey(const wchar_t* key) {
    // A null key must not get through: the Windows call would take it as an order to delete the
    // whole section.
    if (!CanUseFile() || !key) return 0;
    return WritePrivateProfileStringW(section_.c_str(), key, nullptr, file_.c_str());
}

// The caller has to set the section beforehand. A null text would delete the key, so an empty
// value is passed as an empty string.
int CEVKInifile::WriteText(const wchar_t* key, const wchar_t* text) {
    if (!CanUseFile() || !key) return 0;
    return WritePrivateProfileStringW(section_.c_str(), key, text, file_.c_str());
}

int CEVKInifile::WriteInt(const wchar_t* section, const wchar_t* key, int value) {
    SetSection(section);
    wchar_t buf[34];
    return WriteText(key, _itow(value, buf, 10));
}

int CEVKInifile::ReadInt(const wchar_t* section, const wchar_t* key, int def) {
    SetSection(section);
    if (!CanUseFile() || !key) return def;
    return static_cast<int>(GetPrivateProfileIntW(section_.c_str(), key, def, file_.c_str()));
}

// A colour in a model without a text form is written as its RGB conversion,
// so that a valid colour is never silently dropped.
int CEVKInifile::WriteColor(const wchar_t* section, const wchar_t* key, CLR_COLORSPEC color) {
    SetSection(section);
    VtlStringT text;
    if (!evk::FormatColorText(color, text)) {
        CLR_COLORSPEC rgb;
        // A failed conversion ends the call before anything is written, so a colour stored earlier
        // under the key remains.
        if (!WClrConvert::ConvertColorSpec(color, CLR_MODEL_RGB, rgb,
                                           ColorSystem::ColorContext::GetActiveColorContext()) ||
            !evk::FormatColorText(rgb, text))
            return 0;
    }
    return WriteText(key, text.c_str());
}

int CEVKInifile::ReadColor(const wchar_t* section, const wchar_t* key, const CLR_COLORSPEC* def,
                           CLR_COLORSPEC* out) {
    // With both pointers present, the default is copied to out first, so a later return of 0 still
    // leaves the caller a usable colour.
    if (!def || !out) return 0;
    *out = *def;
    if (!section) return 0;
    SetSection(section);
    if (!CanUseFile() || !key) return 0;
    wchar_t buf[30] = {};
    // The word Failed marks an absent key; a stored value of that word, in any letter case, counts
    // as absent too. The buffer holds 29 characters and a terminator, while 5,255,255,255 needs
    // 13.
    GetPrivateProfileStringW(section_.c_str(), key, L"Failed", buf, 30, file_.c_str());
    if (_wcsicmp(buf, L"Failed") == 0) return 0;
    // ParseColorText writes out only on success: 5,255,0 lacks a component and leaves the default
    // in place, whereas an unknown model number returns 1 and replaces it with a
    // default-constructed colour.
    return evk::ParseColorText(buf, out) ? 1 : 0;
}

// ---- 1-bit ----

int WFXIniConvert1Bit::SaveSettings(void* record) {
    if (!record) return 0;
    WriteFields(kConvert1Bit, *static_cast<EVK_CONV1BIT_PARAMS*>(record), kConvert1BitKeys);
    // The 1 says that a record was given, not that the file was written, as the results of the
    // single writes are not passed on.
    return 1;
}

int WFXIniConvert1Bit::LoadSettings(void* record) {
    if (!record) return 0;
    ReadFields(kConvert1Bit, *static_cast<EVK_CONV1BIT_PARAMS*>(record), kConvert1BitKeys);
    return 1;
}

// ---- grayscale ----

int WFXIniConvertGray::SaveSettings(void* record) {
    if (!record) return 0;
    WriteFields(kConvertGray, *static_cast<BWLensParams*>(record), kConvertGrayKeys);
    return 1;
}

int WFXIniConvertGray::LoadSettings(void* record) {
    if (!record) return 0;
    ReadFields(kConvertGray, *static_cast<BWLensParams*>(record), kConvertGrayKeys);
    return 1;
}

// ---- crop by border colour ----

int CFXIniCropWClr::SaveSettings(void* record) {
    if (!record) return 0;
    auto* p = static_cast<CropWClrParams*>(record);
    WriteFields(kCropWithColor, *p, kCropWithColorKeys);
    WriteColor(kCropWithColor, L"Color", p->color);
    return 1;
}

int CFXIniCropWClr::LoadSettings(void* record) {
    if (!record) return 0;
    auto* p = static_cast<CropWClrParams*>(record);
    ReadFields(kCropWithColor, *p, kCropWithColorKeys); // read values are clamped to their ranges
    CLR_COLORSPEC white;
    white.MakeRGB(255, 255, 255);
    ReadColor(kCropWithColor, L"Color", &white, &p->color);
    return 1;
}

// ---- paletted (named sections) ----

int CFXIniConvertToPaletted::SaveSettingsIn(void* record, const wchar_t* section) {
    if (!record) return 0;
    auto* p = static_cast<ConvertToPalettedParams*>(record);
    WriteFields(section, *p, kPalettedKeysBeforeGuid);
    // WriteText has no section argument, so the section is set here rather than relying on
    // WriteFields having done it.
    SetSection(section);
    WriteText(L"C2P_PaletteGUID", p->paletteGuid.ToString().c_str());
    WriteFields(section, *p, kPalettedKeysAfterGuid);
    WriteColor(section, L"C2P_MostImportantColor", p->mostImportantColor);
    return 1;
}

int CFXIniConvertToPaletted::LoadSettingsFrom(void* record, const wchar_t* section) {
    if (!record) return 0;
    auto* p = static_cast<ConvertToPalettedParams*>(record);
    ReadFields(section, *p, kPalettedKeysBeforeGuid);
    {
        const VtlStringT nullGuid = VtlUtils::Guid().ToString();
        SetSection(section);
        wchar_t buf[260] = {};
        if (CanUseFile())
            GetPrivateProfileStringW(GetSection().c_str(), L"C2P_PaletteGUID", nullGuid.c_str(), buf, 260,
                                     GetFile().c_str());
        else
            lstrcpynW(buf, nullGuid.c_str(), 260);
        p->paletteGuid = VtlUtils::Guid::FromString(buf);
    }
    ReadFields(section, *p, kPalettedKeysAfterGuid);
    // Unlike the integer fields, this colour has no fixed default: the record's own value serves
    // as one and survives an absent or unreadable key.
    CLR_COLORSPEC current = p->mostImportantColor;
    ReadColor(section, L"C2P_MostImportantColor", &current, &p->mostImportantColor);
    // The palette goes with the settings just replaced. Other copies of this pointer must not be
    // used after a load, and clearing the field prevents a second destruction.
    if (p->palette) {
        RIPDestroyPalette(p->palette);
        p->palette = nullptr;
    }
    return 1;
}

// ---- factory ----

int CreateDlgIniFile(CEVKDlgManagerBase::EVKD id, const wchar_t* path, CEVKInifile** out) {
    int v = static_cast<int>(id);
    if (v < 74 || v > 137) return 0;
    CEVKInifile* made = nullptr;
    try {
        switch (v) {
        case 74:
            made = new CFXIniConvertToPaletted();
            break;
        case 131:
            made = new WFXIniConvert1Bit();
            break;
        case 133:
            made = new CFXIniCropWClr();
            break;
        case 136:
        case 137:
            made = new WFXIniConvertGray();
            break;
        case 130:
        case 132:
            // Success without an object: the caller must have set its pointer to null beforehand
            // to tell this from a made object.
            return 1;
        default:
            return 0;
        }
        // From here the caller owns the object and has to delete it, unless a later step throws:
        // the catch block then deletes it and clears the pointer already handed out.
        if (out) *out = made;
        if (path) {
            made->SetFile(path);
            UTLCreateUnicodeIniFile(path);
        }
        if (!out) delete made;
        return 1;
    } catch (...) {
        delete made;
        if (out) *out = nullptr;
        return 0;
    }
}
