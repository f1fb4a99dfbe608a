// The lists the paletted dialog's list-item properties choose from, where
// the property's name does not name its list.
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

} // namespace
