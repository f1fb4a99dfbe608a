// The duotone dialog's overprint tab: the overprint colours of the ink
// combinations, edited and reset one at a time or all together.
#include "binding/properties.h"
#include "dialogs/duotone/duo_calls.h"
#include "dialogs/duotone/palette_strip.h"
#include "dialogs/previews/item_list.h"
#include "evk_duotone.h"
#include "platform/color/clrconvert.h"
#include "platform/colorui/modal_selector.h"
#include "platform/imaging/imaging.h"
#include "platform/raster/rip.h"
#include "platform/resources/resources.h"

namespace {

// Shows and edits the overprint colours of the dialog's record. The dialog hands over the record
// and its palette, then calls RebuildOverprintList, which derives the entries from the ink count
// and refreshes the bound properties. Edits and resets write to the record and end in AfterEdit,
// which rebuilds the list and calls the change handler so that the dialog updates its result
// image. The palette is the tab's own at first and the dialog's from the first hand-over on, after
// which both draw from the same colours.
constexpr const wchar_t* kPalettePreviewName = L"223667c8-bca1-a588-4652-7d799b05a019";

constexpr const wchar_t* kCombinationKeys[kDuotoneOverprints] = {
    L"1bdc037b-a9a2-4684-a1f3-8df4c0fc67c3", L"87d66a9d-c59b-4c49-9617-be1a27f4ebe1",
    L"36c940c2-e2c4-4e1e-b194-b4fba52b5a9c", L"81cc78d9-03a4-4ac0-b22d-3af4b0766f12",
    L"eb419361-6f7f-41e5-b5bd-f3e005ac4375", L"92ddd378-8d63-47e8-b532-b67d1343d52f",
    L"c42b0e67-392d-463b-8ae4-a1189ef5a748", L"c5a0506a-6d26-41a4-890a-17cd3e25caeb",
    L"e951b702-f5b6-477a-93d7-cf0bb21ca730", L"0c074b62-9da8-41e8-9fdd-3b625b84f688",
    L"becc7883-bfb4-490f-8a83-fbd5c406493d"};

// Counts the combinations of two or more inks: one for two inks, three pairs and a triple for
// three, and for four inks 6 pairs, 4 triples and the full set, 11 in total. A single ink has
// nothing to overprint.
int ItemsFor(int inkCount) {
    switch (inkCount) {
    case 2:
        return 1;
    case 3:
        return 4;
    case 4:
        return kDuotoneOverprints;
    default:
        return 0;
    }
}

} // namespace

DuotoneOverprintDS::DuotoneOverprintDS()
    : swatches_(new Framework::ImageListBase(0)), palettePreview_(new Framework::ImageListBase(0)) {
    doc_.LoadFromString(L"<DuotoneOverprintDS/>");
    list_ = XmlContainer(doc_);
    list_ = doc_.CreateNode(L"container");
    // This palette lets the preview be drawn before the dialog has handed over its own.
    ownPalette_ = RIPCreatePalette(RIP_PALETTE_RGB, 256);
    palette_ = ownPalette_;
}

DuotoneOverprintDS::~DuotoneOverprintDS() {
    // The previews hold the palette's address, so they go before the palette does.
    palettePreview_->DeleteAllItems();
    swatches_->DeleteAllItems();
    RIPDestroyPalette(ownPalette_);
}

void DuotoneOverprintDS::FillDataSourceMap() {
    using DS = DuotoneOverprintDS;
    AddReadOnlyMemberProperty(this, this, L"IsEnabled", &DS::GetIsEnabled);
    AddMemberProperty(this, this, L"UseOverprint", &DS::GetUseOverprint, &DS::SetUseOverprint);
    AddReadOnlyMemberProperty(this, this, L"OverprintTypeList", &DS::GetOverprintTypeList);
    AddReadOnlyMemberProperty(this, this, L"OverprintImageList", &DS::GetOverprintImageList);
    AddMemberProperty(this, this, L"SelectedOverprintType", &DS::GetSelectedOverprintType,
                      &DS::SetSelectedOverprintType);
    AddReadOnlyMemberProperty(this, this, L"PalettePreviewXmlItem", &DS::GetPalettePreviewXmlItem);
    AddReadOnlyMemberProperty(this, this, L"PalettePreviewImage", &DS::GetPalettePreviewImage);
    AddReadOnlyMemberProperty(this, this, L"IsOverprintVisible", &DS::GetIsOverprintVisible);
    AddReadOnlyMemberProperty(this, this, L"IsOveprintItemSelected", &DS::GetIsOveprintItemSelected);
    AddMemberCommand(this, this, L"OnEditOverprint", &DS::OnEditOverprint);
    AddMemberCommand(this, this, L"OnResetCurrent", &DS::OnResetCurrent);
    AddMemberCommand(this, this, L"OnResetAll", &DS::OnResetAll);
}

// The palette passed in stays the dialog's property and is not destroyed here; a null one is
// ignored.
void DuotoneOverprintDS::SetPalette(__RPALETTE* palette) {
    if (!palette) return;
    palette_ = palette;
    // The tab's own palette is no longer used once the dialog's arrives; the
    // strip drawn on it is replaced at the next read.
    if (ownPalette_ && palette != ownPalette_) {
        palettePreview_->DeleteAllItems();
        RIPDestroyPalette(ownPalette_);
        ownPalette_ = nullptr;
    }
}

int DuotoneOverprintDS::EntryCount() const {
    return record_ ? ItemsFor(record_->inkCount) : 0;
}

void DuotoneOverprintDS::ClampCurrentIndex() {
    const int n = EntryCount();
    // With three inks there are 4 entries, so a current index of 10 becomes 3; with no entries it
    // becomes 0.
    if (current_ >= n) current_ = n > 0 ? n - 1 : 0;
}

// Rebuilds the entries and the flags that the tab's controls are bound to. A missing record or a
// single ink yields an empty, hidden and disabled list with no item selected.
void DuotoneOverprintDS::RebuildOverprintList() {
    itemSelected_ = true;
    threeInkList_ = false;
    overprintVisible_ = true;
    const int n = EntryCount();
    if (record_ && record_->inkCount == 3) threeInkList_ = true;
    if (n == 0) {
        itemSelected_ = false;
        overprintVisible_ = false;
    }
    listEnabled_ = false;
    list_.RemoveAllChildren();
    int key = 0;
    for (int i = 0; i < n; ++i) {
        CLR_COLORSPEC colour;
        evk::duo::GetOverPrint(record_, i, &colour);
        const VtlStringT colourName = DUOGetColorName(colour);
        // The three-ink list uses a subset of the combination texts. The key adds up from pass to
        // pass, giving 0, then 0 + 1 = 1, 1 + 2 = 3 and 3 + 3 = 6, which is why it is declared
        // outside the loop. The other lists use the entry number itself.
        if (threeInkList_)
            key = i == 0 ? 0 : key + i;
        else
            key = i;
        const VtlStringT combination = Framework::Resources::GetString(kCombinationKeys[key]);
        const VtlStringT text =
            VtlStringT::Formatted(L"%ls      %ls", colourName.c_str(), combination.c_str());
        XmlItem item = evk::ItemList::AddItem(list_, combination.c_str(),
                                              {{L"@index", i}, {L"@text", text}, {L"@icon", i}});
        CLR_COLORSPEC rgb;
        // A colour that cannot be converted still gets an entry, with a black swatch.
        if (!WClrConvert::ConvertColorSpec(colour, CLR_MODEL_RGB, rgb, evk::duo::Active()))
            rgb.MakeRGB(0, 0, 0);
        const uint32_t swatch =
            uint32_t(rgb.GetRed()) | uint32_t(rgb.GetGreen()) << 8 | uint32_t(rgb.GetBlue()) << 16;
        auto* image = new OverprintImagePreview(false, palette_, swatch);
        // The icon value doubles as the key of the picture, so entry and swatch find each other by
        // the entry number.
        swatches_->SetItem(item.Attribute(L"@icon").GetString(L""), image);
        image->Release();
        // One entry is enough to enable the list.
        listEnabled_ = true;
    }
    UpdateListeners(L"IsEnabled,OverprintTypeList,SelectedOverprintType,IsOveprintItemSelected");
    UpdateListeners(L"IsOverprintVisible,PalettePreviewXmlItem,PalettePreviewImage");
}

int DuotoneOverprintDS::GetUseOverprint() const {
    // The stored field is reduced to 0 or 1, and a missing record reads as off.
    return record_ && record_->useOverprint ? 1 : 0;
}

void DuotoneOverprintDS::SetUseOverprint(const int& value) {
    if (!record_ || value == GetUseOverprint()) return;
    record_->useOverprint = value;
    // The palette depends on this switch, so it is refilled before the listeners and the dialog's
    // handler look at it.
    evk::duo::CreateTable(record_, palette_);
    UpdateListeners(L"UseOverprint,PalettePreviewXmlItem,PalettePreviewImage");
    // The handler is tested first because it is set by the dialog and may still be empty.
    if (changed_) changed_();
}

WXmlNode DuotoneOverprintDS::GetOverprintTypeList() const {
    return list_.GetNode().Clone(true);
}

WXmlNode DuotoneOverprintDS::GetSelectedOverprintType() const {
    return evk::ItemList::FindItem(list_.GetNode(), MakeItemIndexXPath(current_));
}

// An index beyond the present entries is refused without a notification. An invalid item clears
// the selection flag but keeps the current entry.
void DuotoneOverprintDS::SetSelectedOverprintType(const WXmlNode& item) {
    if (item.IsValid()) {
        auto index = evk::ItemList::ReadIndexInList(item, L"@index", EntryCount());
        if (!index) return; // not one of the tab's entries
        current_ = *index;
        itemSelected_ = true;
        UpdateListeners(L"SelectedOverprintType");
    } else {
        itemSelected_ = false;
    }
    UpdateListeners(L"IsOveprintItemSelected");
}

WXmlNode DuotoneOverprintDS::GetPalettePreviewXmlItem() const {
    WXmlDoc doc;
    doc.LoadFromString(L"<DuotoneDS/>");
    WXmlNode item = doc.CreateNode(L"itemData");
    // The icon carries the same name under which GetPalettePreviewImage stores the strip, which
    // ties the item to its picture.
    item.Attribute(L"@icon").SetString(kPalettePreviewName);
    return item;
}

Framework::ImageList DuotoneOverprintDS::GetPalettePreviewImage() {
    // A new strip is made at each read and put under the fixed name, so it is built on the palette
    // in use now, even after SetPalette has replaced it.
    auto* strip = new OverprintImagePreview(true, palette_, 0);
    palettePreview_->SetItem(kPalettePreviewName, strip);
    strip->Release();
    return palettePreview_;
}

// After a change of an overprint colour: the palette follows when it uses
// the overprints, then the list and the dialog's result.
void DuotoneOverprintDS::AfterEdit() {
    // With overprinting off the palette does not depend on the edited colour, so it is left as it
    // is.
    if (record_->useOverprint) evk::duo::CreateTable(record_, palette_);
    RebuildOverprintList();
    if (changed_) changed_();
}

void DuotoneOverprintDS::OnEditOverprint() {
    // The index is checked against the size of the full overprint set before the library is asked
    // for that entry.
    if (!record_ || current_ < 0 || current_ >= kDuotoneOverprints) return;
    CLR_COLORSPEC colour;
    evk::duo::GetOverPrint(record_, current_, &colour);
    colorUI::IModalColorSelector* selector =
        colorUI::IModalColorSelector::Create(DuotoneDS::kColorSelectorId);
    if (!selector) return;
    selector->SetOriginalColor(colour);
    selector->SetColor(colour);
    selector->SetOption(3);
    // Zero means that the choice was accepted. The colour is copied out and stored while the
    // selector still exists.
    if (selector->Run() == 0) {
        const CLR_COLORSPEC chosen = *selector->GetColor();
        evk::duo::SetOverPrint(record_, current_, &chosen);
        AfterEdit();
    }
    colorUI::IModalColorSelector::Destroy(selector);
}

void DuotoneOverprintDS::OnResetCurrent() {
    if (!record_) return;
    // The -1 in place of an ink leaves the entry number to decide, so the other overprint colours
    // keep their edits.
    evk::duo::SetupOverPrint(record_, -1, current_);
    AfterEdit();
}

void DuotoneOverprintDS::OnResetAll() {
    if (!record_) return;
    // Here the entry is -1 and the ink argument is 4, the same pair that the dialog's reset uses
    // for a record without overprints.
    evk::duo::SetupOverPrint(record_, 4, -1);
    AfterEdit();
}

void OverprintImagePreview::Draw(const Framework::RSVCDC& dc, const DrawParams& params) {
    // Nothing is drawn when the drawing parameters are refused. Otherwise the mode given at
    // construction decides between the strip of the whole palette and a plain swatch for a list
    // entry.
    if (!Framework::IImage::SanitizeDrawParams(dc, params, 1)) return;
    if (paletteMode_)
        evk::duo::DrawPaletteStrip(dc, params, palette_);
    else
        evk::duo::DrawSwatch(dc, params, swatch_);
}
