// The lists the paletted dialog's list-item properties choose from, where
// the property's name does not name its list, and the tabs "ActiveTab" takes.
#include "evk_paletted.h"
#include "host/extend.h"

namespace {

constexpr evkhost::ItemListEntry kLists[] = {
    {L"PalettedDS", L"SelectedPresetItem", L"PresetsList"},
    {L"WConvertToPalettedDialogDS", L"SelectedPalette", L"PaletteMethodList"},
    {L"PalettedOptionsPageDS", L"SelectedDitherType", L"DitherItems"},
    {L"PalettedBatchPageDS", L"SelectedPreviewItem", L"PreviewImageItems"},
    {L"PalettedBatchPageDS", L"SelectedListFromItem", L"ListFrom"},
    {L"PalettedBatchPageDS", L"SelectedListToItem", L"ListTo"},
};
const evkhost::ItemListSet kSet{"paletted", kLists};

// The dialog's tabs, as its layout names them.
constexpr evkhost::TextValueEntry kTabs[] = {
    {L"PalettedDS", L"ActiveTab", PalettedDS::kOptionsTab, L"Options"},
    {L"PalettedDS", L"ActiveTab", PalettedDS::kColorRangeTab, L"Colour range"},
    {L"PalettedDS", L"ActiveTab", PalettedDS::kPaletteTab, L"Palette"},
};
const evkhost::TextValueSet kTabSet{"paletted", kTabs};

} // namespace
