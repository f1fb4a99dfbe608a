// The paletted dialog's presets: the index section and the presets' own
// sections of "effects.ini", read and written one key at a time, and the
// save-preset dialog.
//
// A save or a delete is one update of the file (Win32Profile::
// UpdatePrivateProfile): under the file's update lock the entry is chosen
// from the index as it is then, and the preset's keys and its index entry
// (with the built-in presets not written yet) reach the file in one
// replacement. Runs that save at the same moment therefore take different
// entries, and a save that ends early leaves the file as it was: a listed
// preset always has all of its keys.
#include "dialogs/paletted/presets.h"

#include <algorithm>
#include <cwctype>

#include "binding/properties.h"
#include "dialogs/paletted/options_page.h"
#include "dialogs/paletted/range_page.h"
#include "dialogs/previews/dialog_values.h"
#include "dialogs/previews/format_text.h"
#include "dialogs/previews/modal_dialog.h"
#include "evk_paletted.h"
#include "platform/imaging/imaging.h"
#include "platform/raster/rip.h"
#include "platform/resources/resources.h"
#include "platform/uiframework/component.h"
#include "platform/uiframework/datacontext.h"
#include "platform/uiframework/uimanager.h"
#include "platform/win32/casefold.h"
#include "platform/win32/profile_update.h"
#include "platform/win32/winbase.h"
#include "settings/colortext.h"

namespace P = evk::PalettedPresets;

namespace {

// One comma-separated list, so a single UpdateListeners call refreshes the preset list and its
// selection together.
constexpr const wchar_t* kListChanged = L"PresetsList,SelectedPresetItem";

// A resource text cut to a buffer of `size` characters (terminator included).
VtlStringT ResourceText(const wchar_t* key, size_t size) {
    VtlStringT text = Framework::Resources::GetString(key);
    // The terminator counts in the size, so 40 keeps at most 39 characters. A size of 0 would wrap
    // round and must not be passed.
    if (text.GetLength() > size - 1) text = VtlStringT(text.c_str(), size - 1);
    return text;
}

// Names are compared without case because the profile functions match sections and keys that way:
// "Web" and "web" would share one section.
bool SameName(const VtlStringT& a, const VtlStringT& b) {
    return Win32Detail::EqualNoCase(a.str(), b.str());
}

VtlStringT Trimmed(const VtlStringT& s) {
    const std::wstring& t = s.str();
    // The kept text is the half-open range from b to e; for text that is all blanks the two meet
    // and the result is empty.
    size_t b = 0, e = t.size();
    while (b < e && std::iswspace(t[b]))
        ++b;
    while (e > b && std::iswspace(t[e - 1]))
        --e;
    return VtlStringT(t.substr(b, e - b));
}

void Warn(const wchar_t* key) {
    VtlComponent::MessageMgr::ShowWarning(VtlStringT(), Framework::Resources::GetString(key));
}

bool AskYes(const VtlStringT& text) {
    return VtlComponent::MessageMgr::ShowConfirmation(36u, text) == VtlComponent::MessageMgr::kIdYes;
}

int ReadInt(const wchar_t* section, const wchar_t* key, int def, const wchar_t* file) {
    // The profile function returns an unsigned number, hence the cast.
    return static_cast<int>(GetPrivateProfileIntW(section, key, def, file));
}

// The values the built-in table gives for each preset; CreateBuiltInPresets fills in the rest,
// which are the same for all four.
struct BuiltIn {
    int32_t colors, smoothing, paletteType, ditherType, importance;
};
// The rows run parallel to kBuiltInNameKeys: row i holds the values of the preset named by key i,
// so both must keep the same order and length.
constexpr BuiltIn kBuiltIn[4] = {{256, 0, 0, 1, 20}, {256, 2, 0, 1, 20}, {16, 2, 0, 1, 20}, {4, 2, 0, 1, 20}};

// Control characters (line breaks among them) and values that are no
// character cannot be stored in a section name or a value.
bool Unstorable(wchar_t c) {
    const auto u = static_cast<uint32_t>(c);
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF;
}

} // namespace

std::optional<VtlStringT> P::CleanPresetName(const VtlStringT& typed) {
    VtlStringT name = Trimmed(typed);
    for (wchar_t c : name.str())
        if (c == L'[' || c == L']' || Unstorable(c)) return std::nullopt;
    if (name.GetLength() > kNameLength) name = Trimmed(VtlStringT(name.c_str(), kNameLength));
    if (name.IsEmpty()) return std::nullopt;
    return name;
}

VtlStringT P::StoredPresetName(const VtlStringT& name) {
    const std::wstring& t = name.str();
    const bool quoted = t.size() >= 2 && (t.front() == L'"' || t.front() == L'\'') && t.back() == t.front();
    return quoted ? VtlStringT(L"\"" + t + L"\"") : name;
}

// ---------------------------------------------------------------------------
// The save-preset dialog

void SavePresetDS::FillDataSourceMap() {
    AddMemberProperty(this, this, L"PresetText", &SavePresetDS::GetPresetText, &SavePresetDS::SetPresetText);
    AddMemberCommand(this, this, L"OnOk", &SavePresetDS::OnOk);
}

void SavePresetDS::OnOk() {
    // Set before the dialog closes, because AskPresetName looks at the acceptance as soon as the
    // modal run returns.
    ok_ = true;
    IDataContext* context = GetDataContext();
    if (IUserInterfaceMgr* ui = context ? context->GetUserInterfaceMgr() : nullptr)
        ui->CloseDialog(WCmnUI_Guid(kDialogGuid), 0, 0);
}

// ---------------------------------------------------------------------------
// Keys, sections and the list

VtlStringT PalettedDS::EntryKey(int entry) const {
    // The whole number always: a key cut short would name another entry.
    return VtlStringT(namePrefix_.str() + std::to_wstring(entry));
}

// The section follows from the name alone, not from the entry number: index section "A" and preset
// "Web" give "A Web". An entry can therefore change its number without its values being moved.
VtlStringT PalettedDS::SectionOf(const VtlStringT& name) const {
    return VtlStringT(indexSection_.str() + L" " + name.str());
}

// A missing key reads as an empty name, which callers take to mean that there is no such entry.
VtlStringT PalettedDS::ReadEntryName(int entry) const {
    wchar_t buffer[P::kNameLength + 1] = {};
    GetPrivateProfileStringW(indexSection_.c_str(), EntryKey(entry).c_str(), L"", buffer, P::kNameLength + 1,
                             settingsPath_);
    return VtlStringT(buffer);
}

bool PalettedDS::WriteEntryName(Win32Profile::ProfileUpdate& file, int entry, const VtlStringT& name) {
    return file.Write(indexSection_.c_str(), EntryKey(entry).c_str(), P::StoredPresetName(name).c_str());
}

namespace {

// An entry's name as the dialog reads it (at most the stored length).
VtlStringT UpdateEntryName(Win32Profile::ProfileUpdate& file, const VtlStringT& section,
                           const VtlStringT& key) {
    std::wstring value;
    if (!file.Read(section.c_str(), key.c_str(), &value)) return VtlStringT();
    if (value.size() > P::kNameLength) value.resize(P::kNameLength);
    return VtlStringT(value);
}

} // namespace

// Changes the list in memory only; writing the index key to the file is the caller's part. The
// index attribute is what later lookups go by.
void PalettedDS::AddPresetItem(int entry, const VtlStringT& name) {
    XmlItem item = presets_.CreateItem(name.c_str());
    item.Attribute(L"index").SetInt(entry);
    item.Attribute(L"text").SetString(name.str());
    item.Attribute(L"section").SetString(SectionOf(name).str());
}

WXmlNode PalettedDS::PresetItemOfIndex(int index) const {
    // The test for the attribute keeps an item without an index from matching -1, the value
    // SetSelectedPresetItem passes for a node that has none.
    for (const WXmlNode& item : presets_.GetNode().GetNodes(WXPath(L".//itemData")))
        if (item.Attribute(L"index").Exists() && item.Attribute(L"index").GetInt(-1) == index) return item;
    return WXmlNode();
}

int PalettedDS::StoredEntryOf(Win32Profile::ProfileUpdate& file, const VtlStringT& name, int* last) const {
    int found = 0, k = 2;
    auto read = [&](int entry) { return UpdateEntryName(file, indexSection_, EntryKey(entry)); };
    for (VtlStringT stored = read(k); !stored.IsEmpty(); stored = read(++k))
        if (!found && SameName(stored, name)) found = k;
    *last = k - 1;
    return found;
}

int PalettedDS::LargestPresetIndex() const {
    // Starting at 0 means that an empty list, or one with just the reserved entry, gives 0, so the
    // next new preset becomes entry 1.
    int largest = 0;
    for (const WXmlNode& item : presets_.GetNode().GetNodes(WXPath(L".//itemData")))
        largest = std::max(largest, item.Attribute(L"index").GetInt(0));
    return largest;
}

void PalettedDS::LoadPresetList(const wchar_t* indexSection) {
    if (!indexSection || !*indexSection) return;
    defaultPresetName_ = ResourceText(P::kDefaultNameKey, 40);
    indexKey_ = ResourceText(P::kIndexKeyKey, 40);
    namePrefix_ = ResourceText(P::kNamePrefixKey, 20);
    reservedName_ = ResourceText(P::kReservedNameKey, 40);
    currentSection_.Empty();
    indexSection_ = VtlStringT(indexSection);
    if (indexSection_.GetLength() > 99) indexSection_ = VtlStringT(indexSection, 99);

    markerPending_ = false;
    builtInsPending_ = 0;
    pendingEntry_ = -1;
    if (ReadInt(indexSection_.c_str(), indexKey_.c_str(), 0, settingsPath_) == 0) {
        // Written with the built-in presets, at the first change.
        markerPending_ = true;
        return;
    }
    int last = -1;
    for (int k = 2;; ++k) {
        const VtlStringT name = ReadEntryName(k);
        if (!name.IsEmpty()) {
            AddPresetItem(k, name);
            last = k;
            continue;
        }
        const VtlStringT first = ReadEntryName(1);
        if (!first.IsEmpty()) {
            AddPresetItem(1, first);
            last = 1;
        }
        break;
    }
    const VtlStringT reserved = ReadEntryName(0);
    if (!reserved.IsEmpty()) {
        AddPresetItem(0, reserved);
        last = 0;
    }
    if (last >= 0) {
        selectedPreset_ = last;
        currentSection_ = SectionOf(PresetItemOfIndex(last).Attribute(L"text").GetString());
        UpdateListeners(kListChanged);
    }
}

// ---------------------------------------------------------------------------
// Values

void PalettedDS::LoadPresetValues() {
    if (!record_) return;
    for (int entry = 5 - builtInsPending_; builtInsPending_ > 0 && entry <= 4; ++entry) {
        const WXmlNode item = PresetItemOfIndex(entry);
        if (!item.IsValid() || item.Attribute(L"section").GetString() != currentSection_) continue;
        // A built-in preset not written yet: its values as they would read.
        const PresetValues v = BuiltInValues(entry - 1);
        ConvertToPalettedParams& r = *record_;
        r.smoothing = v.smoothing;
        r.colors = v.colors;
        r.paletteType = v.paletteType;
        r.paletteGuid = v.paletteGuid;
        r.ditherType = v.ditherType;
        r.ditherIntensity = v.ditherIntensity;
        r.colorSensitive = v.colorSensitive;
        r.importance = v.importance;
        r.toleranceL = v.toleranceL;
        r.toleranceA = v.toleranceA;
        r.toleranceB = v.toleranceB;
        r.mostImportantColor = v.mostImportantColor;
        return;
    }
    const wchar_t* s = currentSection_.IsEmpty() ? nullptr : currentSection_.c_str();
    const wchar_t* f = settingsPath_;
    // An empty section name reads as missing everywhere.
    auto readInt = [&](const wchar_t* key, int def) { return s ? ReadInt(s, key, def, f) : def; };
    record_->smoothing = readInt(L"C2P_Smoothing", 0);
    record_->colors = readInt(L"C2P_Colors", 256);
    record_->paletteType = readInt(L"C2P_PaletteType", 0);
    wchar_t guid[260] = {};
    const VtlStringT nullGuid = VtlUtils::Guid().ToString();
    if (s)
        GetPrivateProfileStringW(s, L"C2P_PaletteGUID", nullGuid.c_str(), guid, 260, f);
    else
        std::wcsncpy(guid, nullGuid.c_str(), 259);
    record_->paletteGuid = VtlUtils::Guid::FromString(guid);
    record_->ditherType = readInt(L"C2P_DitherType", 0);
    record_->ditherIntensity = readInt(L"C2P_DitherIntensity", 100);
    record_->colorSensitive = readInt(L"C2P_ColorSensitive", 0);
    record_->importance = readInt(L"C2P_Importance", 20);
    record_->toleranceL = readInt(L"C2P_ToleranceL", 500);
    record_->toleranceA = readInt(L"C2P_ToleranceA", 300);
    record_->toleranceB = readInt(L"C2P_ToleranceB", 300);
    if (s) {
        wchar_t text[30] = {};
        GetPrivateProfileStringW(s, L"C2P_MostImportantColor", L"Failed", text, 30, f);
        if (!Win32Detail::EqualNoCase(text, L"Failed"))
            evk::ParseColorText(text, &record_->mostImportantColor);
    }
}

// Collects what the dialog shows without changing the record. A page's value wins over the
// record's; the record's is used when the page does not exist or its number cannot be truncated.
// The record must not be null, which OnOk and OnSave check before calling.
PalettedDS::PresetValues PalettedDS::DialogValues() const {
    PresetValues v{};
    auto cut = [](double d, int32_t fallback) { return evk::TruncateDialogValue(d).value_or(fallback); };
    const ConvertToPalettedParams& r = *record_;
    v.smoothing = optionsPage_ ? cut(optionsPage_->Smoothing(), r.smoothing) : r.smoothing;
    v.colors = optionsPage_ ? cut(optionsPage_->Colors(), r.colors) : r.colors;
    // The palette type, its identifier and the important colour are taken from the record, not
    // from the pages.
    v.paletteType = r.paletteType;
    v.paletteGuid = r.paletteGuid;
    v.ditherType = optionsPage_ ? optionsPage_->DitherType() : r.ditherType;
    v.ditherIntensity =
        optionsPage_ ? cut(optionsPage_->DitherIntensity(), r.ditherIntensity) : r.ditherIntensity;
    v.colorSensitive = optionsPage_ ? (optionsPage_->ColorRange() ? 1 : 0) : r.colorSensitive;
    v.importance = rangePage_ ? cut(rangePage_->Importance(), r.importance) : r.importance;
    v.toleranceL = rangePage_ ? cut(rangePage_->Lightness(), r.toleranceL) : r.toleranceL;
    v.toleranceA = rangePage_ ? cut(rangePage_->GreenRed(), r.toleranceA) : r.toleranceA;
    v.toleranceB = rangePage_ ? cut(rangePage_->BlueYellow(), r.toleranceB) : r.toleranceB;
    v.mostImportantColor = r.mostImportantColor;
    return v;
}

bool PalettedDS::WritePresetKeys(Win32Profile::ProfileUpdate& file, const VtlStringT& section,
                                 const PresetValues& v) {
    VtlStringT colour;
    evk::FormatColorText(v.mostImportantColor, colour);
    auto n = [](int32_t value) { return std::to_wstring(value); };
    // In the order of the keys, all at once.
    return file.WriteKeys(section.c_str(), {{L"C2P_Smoothing", n(v.smoothing)},
                                            {L"C2P_Colors", n(v.colors)},
                                            {L"C2P_PaletteType", n(v.paletteType)},
                                            {L"C2P_PaletteGUID", v.paletteGuid.ToString().str()},
                                            {L"C2P_DitherType", n(v.ditherType)},
                                            {L"C2P_DitherIntensity", n(v.ditherIntensity)},
                                            {L"C2P_ColorSensitive", v.colorSensitive ? L"1" : L"0"},
                                            {L"C2P_Importance", n(v.importance)},
                                            {L"C2P_ToleranceL", n(v.toleranceL)},
                                            {L"C2P_ToleranceA", n(v.toleranceA)},
                                            {L"C2P_ToleranceB", n(v.toleranceB)},
                                            {L"C2P_MostImportantColor", colour.str()}});
}

PalettedDS::PresetValues PalettedDS::BuiltInValues(int row) {
    PresetValues v{};
    v.colors = kBuiltIn[row].colors;
    v.smoothing = kBuiltIn[row].smoothing;
    v.paletteType = kBuiltIn[row].paletteType;
    v.ditherType = kBuiltIn[row].ditherType;
    v.importance = kBuiltIn[row].importance;
    v.ditherIntensity = 100;
    v.colorSensitive = 0;
    v.toleranceL = 500;
    v.toleranceA = 300;
    v.toleranceB = 300;
    v.mostImportantColor.MakeRGB(255, 255, 255);
    return v;
}

// The built-in presets are written only as parts of an update that also
// writes the change that needs them; the update that writes them tells
// BuiltInPresetsWritten.
bool PalettedDS::WriteBuiltInPresets(Win32Profile::ProfileUpdate& file) {
    if (markerPending_ && !file.Write(indexSection_.c_str(), indexKey_.c_str(), L"1")) return false;
    for (int entry = 5 - builtInsPending_; builtInsPending_ > 0 && entry <= 4; ++entry) {
        const VtlStringT name = PresetItemOfIndex(entry).Attribute(L"text").GetString();
        // Each preset's keys before the entry that lists it.
        if (!WritePresetKeys(file, SectionOf(name), BuiltInValues(entry - 1)) ||
            !WriteEntryName(file, entry, name))
            return false;
    }
    return true;
}

void PalettedDS::SavePresetValues(const PresetValues& v) {
    int entry = pendingEntry_;
    pendingEntry_ = -1;
    bool listChanged = false;
    // One update: the built-in presets not written yet, the preset's keys
    // and, for a new preset, its entry, chosen from the index as the file
    // holds it under the lock (the file's next free entry, or the entry of
    // its name saved meanwhile by another run).
    const bool written =
        !currentSection_.IsEmpty() &&
        Win32Profile::UpdatePrivateProfile(settingsPath_, [&](Win32Profile::ProfileUpdate& file) {
            if (!WriteBuiltInPresets(file) || !WritePresetKeys(file, currentSection_, v)) return false;
            if (entry < 0) return true;
            if (entry > 0) {
                int last = 1;
                const int stored = StoredEntryOf(file, pendingName_, &last);
                const int planned = entry;
                entry = stored ? stored : last + 1;
                listChanged = entry != planned;
            }
            return WriteEntryName(file, entry, pendingName_);
        });
    if (written) {
        markerPending_ = false;
        builtInsPending_ = 0;
    }
    if (entry < 0) return;
    // Otherwise the preset is neither listed nor current.
    if (!written) {
        currentSection_ = sectionBeforeEntry_;
        return;
    }
    if (listChanged) {
        // The file lists what other runs saved or deleted too: list it anew.
        presets_.RemoveAllChildren();
        LoadPresetList(kPresetSection);
        currentSection_ = SectionOf(pendingName_);
    } else if (!(entry == 0 && PresetItemOfIndex(0).IsValid())) {
        // The reserved entry is listed once, however often OK is pressed.
        AddPresetItem(entry, pendingName_);
    }
    selectedPreset_ = entry;
    UpdateListeners(kListChanged);
}

// ---------------------------------------------------------------------------
// Entries

void PalettedDS::AddPresetEntry(bool reserved) {
    // The values go into the name's section next; SavePresetValues then
    // writes and lists the entry.
    pendingEntry_ = reserved ? 0 : LargestPresetIndex() + 1;
    pendingName_ = presetName_;
    sectionBeforeEntry_ = currentSection_;
    currentSection_ = SectionOf(presetName_);
}

bool PalettedDS::SelectFirstPreset() {
    const VtlStringT name =
        builtInsPending_ == 4 ? PresetItemOfIndex(1).Attribute(L"text").GetString() : ReadEntryName(1);
    if (name.IsEmpty()) return false;
    presetName_ = name;
    selectedPreset_ = 1;
    currentSection_ = SectionOf(name);
    return true;
}

void PalettedDS::CreateBuiltInPresets() {
    // Listed now as entries 1 to 4, written with the first change.
    for (int i = 0; i < 4; ++i)
        AddPresetItem(i + 1, ResourceText(P::kBuiltInNameKeys[i], P::kNameLength + 1));
    builtInsPending_ = 4;
    SelectFirstPreset();
    UpdateListeners(kListChanged);
}

WXmlNode PalettedDS::GetSelectedPresetItem() const {
    WXmlNode item = PresetItemOfIndex(selectedPreset_);
    // The caller gets a copy, so the list's own item is not handed out; an invalid node means
    // nothing is selected.
    return item.IsValid() ? item.Clone(true) : WXmlNode();
}

void PalettedDS::SetSelectedPresetItem(const WXmlNode& item) {
    if (!item.IsValid()) return;
    // The stored item of that index decides the section, never the node given.
    const WXmlNode stored = PresetItemOfIndex(item.Attribute(L"index").GetInt(-1));
    if (!stored.IsValid()) return;
    selectedPreset_ = stored.Attribute(L"index").GetInt(0);
    currentSection_ = stored.Attribute(L"section").GetString();
    // The order matters: the record takes the preset's values, then the pages are bound to the
    // record again, and only then are the listeners told to read them.
    LoadPresetValues();
    RebindPages();
    UpdateListeners(L"*");
}

bool PalettedDS::AskPresetName(bool* overwrite) {
    *overwrite = false;
    VtlStringT initial = defaultPresetName_;
    const WXmlNode selected = PresetItemOfIndex(selectedPreset_);
    if (presets_.HasChildren() && selected.IsValid()) {
        initial = selected.Attribute(L"text").GetString();
        if (SameName(initial, reservedName_)) initial = defaultPresetName_;
    }
    for (;;) {
        // One attempt: a save-preset dialog in a child context of its own.
        DataContext child(GetDataContext(), SavePresetDS::kContextName);
        SavePresetDS* dialog = AdoptDataSource(
            child.Get(),
            DataSource<SavePresetDS>::CreateDataSourceInstance(child.Get()->GetDataSourceProvider()));
        if (!dialog) return false;
        dialog->SetPresetText(initial);
        const bool closed = evk::RunModalDialog(dialog, SavePresetDS::kDialogGuid);
        if (!(dialog->IsAccepted() && closed)) return false;
        // An empty text ends the save without a word; a name that cannot be
        // stored is refused aloud, and the dialog opens again.
        if (dialog->GetPresetText().IsEmpty()) return false;
        const std::optional<VtlStringT> name = P::CleanPresetName(dialog->GetPresetText());
        if (!name) {
            Warn(P::kBadNameWarning);
            continue;
        }
        if (SameName(*name, reservedName_)) {
            Warn(P::kReservedNameWarning);
            continue;
        }
        bool existing = false;
        for (const WXmlNode& item : presets_.GetNode().GetNodes(WXPath(L".//itemData"))) {
            if (!SameName(item.Attribute(L"text").GetString(), *name)) continue;
            existing = true;
            break;
        }
        if (existing) {
            if (!AskYes(Framework::Resources::GetString(P::kOverwriteQuestion))) continue;
            *overwrite = true;
        }
        presetName_ = *name;
        return true;
    }
}

void PalettedDS::OnSave() {
    bool overwrite = false;
    if (!record_ || !AskPresetName(&overwrite)) return;
    // Overwriting changes only the values: the index and the list keep the entry. If "Web" is
    // stored and "web" is typed, the section of "Web" is written.
    if (overwrite) {
        // The stored preset's own spelling names its section.
        for (const WXmlNode& item : presets_.GetNode().GetNodes(WXPath(L".//itemData")))
            if (SameName(item.Attribute(L"text").GetString(), presetName_)) {
                currentSection_ = item.Attribute(L"section").GetString();
                break;
            }
        SavePresetValues(DialogValues());
        return;
    }
    // The entry must come before the values, since it makes the new preset's section current.
    AddPresetEntry(false);
    SavePresetValues(DialogValues());
}

bool PalettedDS::DeletePreset() {
    const WXmlNode item = PresetItemOfIndex(selectedPreset_);
    if (!item.IsValid()) return false;
    const int entry = item.Attribute(L"index").GetInt(0);
    const VtlStringT name = item.Attribute(L"text").GetString();
    if (entry == 0) {
        Warn(P::kDeleteReservedWarning);
        return false;
    }
    if (entry == 1) {
        Warn(P::kDeleteFirstWarning);
        return false;
    }
    currentSection_ = SectionOf(name);
    const VtlStringT question = Framework::Resources::GetString(P::kDeleteQuestion);
    const VtlStringT text = evk::FormatWithOneString(question, name);
    if (!AskYes(text)) return false;
    // One update: the file's numbering decides which keys move (another run
    // may have added or removed entries since this list was read), and the
    // entries and the preset's section change together or not at all.
    const wchar_t* s = indexSection_.c_str();
    const bool deleted =
        Win32Profile::UpdatePrivateProfile(settingsPath_, [&](Win32Profile::ProfileUpdate& file) {
            if (!WriteBuiltInPresets(file)) return false;
            int last = 1;
            const int stored = StoredEntryOf(file, name, &last);
            if (!stored) {
                // No longer listed in the file: only its section is left to remove.
            } else if (stored != last) {
                const VtlStringT moved = UpdateEntryName(file, indexSection_, EntryKey(last));
                if (moved.IsEmpty() || !WriteEntryName(file, stored, moved) ||
                    !file.Write(s, EntryKey(last).c_str(), nullptr))
                    return false;
            } else if (!file.Write(s, EntryKey(stored).c_str(), nullptr)) {
                return false;
            }
            return file.Write(currentSection_.c_str(), nullptr, nullptr);
        });
    if (!deleted) return false;
    markerPending_ = false;
    builtInsPending_ = 0;
    return true;
}

void PalettedDS::OnDelete() {
    if (!record_ || !DeletePreset()) return;
    // LoadPresetList only appends, so the old items must go first. It also chooses the new
    // selection, whose values are then loaded before the pages are bound again.
    presets_.RemoveAllChildren();
    LoadPresetList(kPresetSection);
    LoadPresetValues();
    RebindPages();
    UpdateListeners(kListChanged);
}

void PalettedDS::OnReset() {
    if (!record_) return;
    // Puts fixed defaults into the record and leaves the file alone. The palette identifier and
    // the most important colour keep their values.
    ConvertToPalettedParams& r = *record_;
    r.colors = 256;
    r.ditherIntensity = 100;
    r.smoothing = 0;
    r.ditherType = 0;
    r.reserved = 0;
    r.paletteType = 0;
    r.importance = 20;
    r.toleranceL = 500;
    r.toleranceA = 300;
    r.toleranceB = 300;
    r.colorSensitive = 0;
    RIPDestroyPalette(r.palette);
    // Cleared so that the record does not point at the destroyed palette and RebindPages generates
    // one from the reset values, which it does only when the record has none.
    r.palette = nullptr;
    // Selects entry 1 without loading its stored values, so the defaults set above stay in the
    // record.
    SelectFirstPreset();
    RebindPages();
    UpdateListeners(kListChanged);
}
