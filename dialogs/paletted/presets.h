// The paletted dialog's named presets in "effects.ini" and the save-preset
// dialog that asks for a preset's name.
//
// An index section ("EVK_ConvPal") lists the presets by entry number under
// the name-key prefix; each preset has a section of its own, the index
// section's name, a blank and the preset's name, with one key per setting.
// Entry 0 holds the settings last accepted with OK, entry 1 is the first
// preset, which cannot be deleted.
#pragma once

#include "binding/datasource_templates.h"
#include <optional>

#include "platform/strings/vtlstring.h"

class SavePresetDS : public DataSource<SavePresetDS> {
public:
    static constexpr const wchar_t* kDataSourceName = L"SavePresetDS";
    static constexpr const wchar_t* kContextName = L"SavePreset";
    static constexpr const wchar_t* kDialogGuid = L"9204e0f2-364e-819f-4b0d-c56940b0ea92";

    ~SavePresetDS() override = default;
    void FillDataSourceMap();

    VtlStringT GetPresetText() const { return text_; }
    void SetPresetText(const VtlStringT& text) {
        if (text != text_) text_ = text;
    }
    void OnOk();
    bool IsAccepted() const { return ok_; }

protected:
    friend class DataSource<SavePresetDS>;
    SavePresetDS() = default;

private:
    bool ok_ = false;
    VtlStringT text_;
};

namespace evk::PalettedPresets {

// Resource keys of the texts the presets use.
inline constexpr const wchar_t* kDefaultNameKey = L"406db31f-da18-459e-a0ff-88a1919c19bf";
inline constexpr const wchar_t* kIndexKeyKey = L"1de5a971-edf5-4ec7-ad2d-12cc1810fa98";
inline constexpr const wchar_t* kNamePrefixKey = L"6d1bf35f-a6ce-4cf9-aac2-167c82310a01";
inline constexpr const wchar_t* kReservedNameKey = L"84482771-6d83-4e75-b2c3-006c50a85435";
inline constexpr const wchar_t* kBuiltInNameKeys[4] = {
    L"95ce3c90-0dbb-4169-b83a-9b2432b900ff", L"361f65cb-d7d1-4155-a3e0-363c1a452d70",
    L"4a29b7c5-08dc-4e64-8f04-fcc3fb4ab68f", L"cd7464c0-fdc5-4348-a446-d638edb6ed7b"};
// Messages.
inline constexpr const wchar_t* kReservedNameWarning = L"55263ec4-a9e8-46f6-8028-c817494dc808";
inline constexpr const wchar_t* kOverwriteQuestion = L"7c333891-abdd-4984-9965-2ff462ec7bbb";
inline constexpr const wchar_t* kDeleteReservedWarning = L"dbcd6a70-bd5c-48ad-924f-bdc8fcad920d";
inline constexpr const wchar_t* kDeleteFirstWarning = L"0ddc58c2-9854-4765-bdb5-53b2985f9018";
inline constexpr const wchar_t* kDeleteQuestion = L"c86b4cd4-9c57-4356-88bb-59ef22f85a70";
// A name that cannot be stored as it was typed (blanks only, or with "[",
// "]", a line break or another control character).
inline constexpr const wchar_t* kBadNameWarning = L"3f6c2a1e-8d4b-4c7a-9e25-6b1d0f8a7c34";

// Longest stored preset name, in characters.
inline constexpr size_t kNameLength = 39;

// A typed name as it is stored: blanks around it trimmed and cut to the
// stored length (trimmed again after the cut); nothing when it is refused.
// Every name it gives reads back from the settings file as it is.
std::optional<VtlStringT> CleanPresetName(const VtlStringT& typed);

// The text stored for a name in the index section: the name itself, or,
// when the profile reader would take a pair of quotes around it for its own
// ("Default", 'single'), the name in one more pair of quotes.
VtlStringT StoredPresetName(const VtlStringT& name);

} // namespace evk::PalettedPresets
