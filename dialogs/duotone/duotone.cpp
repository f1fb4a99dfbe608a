// The duotone dialog: construction, the show function, the type and ink
// lists, the tab hand-over, reset, ink colours, OK and help.
#include <algorithm>
#include <cwchar>

#include "binding/properties.h"
#include "curves/line_internal.h"
#include "dialogs/duotone/duo_calls.h"
#include "dialogs/previews/item_list.h"
#include "dialogs/previews/modal_dialog.h"
#include "evk_duotone.h"
#include "platform/color/clrconvert.h"
#include "platform/colorui/modal_selector.h"
#include "platform/imaging/imaging.h"
#include "platform/raster/rip.h"
#include "platform/resources/help.h"
#include "platform/resources/resources.h"
#include "platform/uiframework/component.h"
#include "platform/uiframework/uimanager.h"
#include "platform/units/vtlutl.h"

namespace {

// The order matters: entry i names the type with i + 1 inks, because i becomes the list item's
// index and SetSelectedType stores index + 1 as the ink count.
constexpr const wchar_t* kTypeKeys[DuotoneDS::kInks] = {
    L"e0a8cfe3-aff2-4e33-a0a0-204df1191931", L"031a0ccf-cdae-46bc-bb05-1652caef50d3",
    L"3dde2d64-a7dd-40f2-ad59-2f5d5191db89", L"a05ccbec-78e8-4f1c-a578-d7e20788b6bd"};
constexpr const wchar_t* kLoadFolderKey = L"63e6e6f0-2ff2-41ef-a05a-2a64c9afbc84";
constexpr const wchar_t* kInvalidColourKey = L"6bea9126-b722-48b9-b90b-d7652f063d0a";
constexpr unsigned kYesNoQuestion = 36;

// These must match the property names registered in FillDataSourceMap. Reset and file load both
// announce this set, followed by the palette and result names.
constexpr const wchar_t* kResetNames =
    L"SelectedColorType,ColorTypeList,TypeList,SelectedType,LineMarkers,ImageList";
constexpr const wchar_t* kPaletteAndResult = L"PalettePreviewXmlItem,PalettePreviewImage,ResultPreviewImage";

// Packs the colour with red in the low byte, then green, then blue: red 255, green 128, blue 0
// gives 0x000080FF. A colour that cannot be converted to RGB becomes black.
uint32_t SwatchColour(const CLR_COLORSPEC& colour) {
    CLR_COLORSPEC rgb;
    if (!WClrConvert::ConvertColorSpec(colour, CLR_MODEL_RGB, rgb, evk::duo::Active())) rgb.MakeRGB(0, 0, 0);
    return uint32_t(rgb.GetRed()) | uint32_t(rgb.GetGreen()) << 8 | uint32_t(rgb.GetBlue()) << 16;
}

} // namespace

DuotoneDS::DuotoneDS()
    : swatches_(new Framework::ImageListBase(0)), graphImages_(new Framework::ImageListBase(0)),
      palettePreview_(new Framework::ImageListBase(0)),
      pane_(*this, VtlUtils::Delegate<void(bool)>(this, &DuotoneDS::UpdateResultImage),
            PreviewPane::kDuotoneNames) {
    // The document has to be loaded first, since both list containers are nodes created from it.
    doc_.LoadFromString(L"<DuotoneDS/>");
    typeList_ = XmlContainer(doc_);
    inkList_ = XmlContainer(doc_);
    typeList_ = doc_.CreateNode(L"container");
    inkList_ = doc_.CreateNode(L"container");
    // Neither the palette nor the curves are checked here. ShowDuotoneDlg refuses to run when one
    // of them is null.
    palette_ = RIPCreatePalette(RIP_PALETTE_RGB, 256);
    for (auto& curve : curves_) {
        CLR_COLORSPEC black;
        black.MakeRGB(0, 0, 0);
        curve = LINECreate(256, 256, &black, 100, 0, 1);
    }
    for (int i = 0; i < kInks; ++i)
        evk::ItemList::AddItem(typeList_, Framework::Resources::GetString(kTypeKeys[i]).c_str(),
                               {{L"@index", i}});
    // The graph is handed the curve array itself, so it sees later changes to the curves. Release
    // gives up the creating reference and leaves the image list holding the graph.
    auto* graph = new DuotoneImagePreview(this, curves_);
    graphImages_->SetItem(kContentName, graph);
    graph->Release();
}

// Frees what the data source owns: the palette, the reset copy, the result image and the curves.
// The record belongs to the caller of ShowDuotoneDlg, so its pointer is only cleared.
DuotoneDS::~DuotoneDS() {
    RIPDestroyPalette(palette_);
    evk::duo::Delete(&resetCopy_);
    RIPDestroyImage(result_);
    graphImages_->DeleteAllItems(); // the graph must not outlive its curves
    for (auto& curve : curves_)
        if (curve) LINEDestroy(curve);
    record_ = nullptr;
}

// The names registered here are the ones passed as text to UpdateListeners throughout the class.
// Renaming one means changing those strings too, as nothing checks them at compile time.
void DuotoneDS::FillDataSourceMap() {
    using P = PreviewPane::Entry;
    using DS = DuotoneDS;
    AddMemberProperty(this, this, L"ActiveTab", &DS::GetActiveTab, &DS::SetActiveTab);
    AddReadOnlyMemberProperty(this, this, L"TypeList", &DS::GetTypeList);
    AddMemberProperty(this, this, L"SelectedType", &DS::GetSelectedType, &DS::SetSelectedType);
    AddReadOnlyMemberProperty(this, this, L"ColorTypeList", &DS::GetColorTypeList);
    AddReadOnlyMemberProperty(this, this, L"TypesImageList", &DS::GetTypesImageList);
    AddMemberProperty(this, this, L"SelectedColorType", &DS::GetSelectedColorType, &DS::SetSelectedColorType);
    AddReadOnlyMemberProperty(this, this, L"PalettePreviewXmlItem", &DS::GetPalettePreviewXmlItem);
    AddReadOnlyMemberProperty(this, this, L"PalettePreviewImage", &DS::GetPalettePreviewImage);
    pane_.Register(this, {P::SourcePreviewImage, P::ResultPreviewImage, P::PreviewImageList});
    AddMemberProperty(this, this, L"ShowAll", &DS::GetShowAll, &DS::SetShowAll);
    AddReadOnlyMemberProperty(this, this, L"ImageList", &DS::GetImageList);
    AddReadOnlyMemberProperty(this, this, L"Content", &DS::GetContent);
    AddMemberProperty(this, this, L"LineMarkers", &DS::GetLineMarkers, &DS::SetLineMarkers);
    AddMemberProperty(this, this, L"SelectedMarker", &DS::GetSelectedMarker, &DS::SetSelectedMarker);
    pane_.Register(this, {P::Markers, P::SelectedMarkers});
    AddReadOnlyMemberProperty(this, this, L"ConstraintEnforcer", &DS::GetConstraintEnforcer);
    pane_.Register(this, P::ConstraintEnforcer);
    AddReadOnlyMemberProperty(this, this, L"NewMarkerHandler", &DS::GetNewMarkerHandler);
    pane_.Register(this, P::NewMarkerHandler);
    AddReadOnlyMemberProperty(this, this, L"IsColorItemSelected", &DS::GetIsColorItemSelected);
    pane_.Register(
        this, {P::ZoomInToolId, P::ZoomOutToolId, P::PanToolId, P::ActiveToolCursor, P::ActiveZoomPanTool});
    AddMemberCommand(this, this, L"OnCommitMarker", &DS::OnCommitMarker);
    pane_.Register(this, P::OnCommitMarker);
    AddMemberCommand(this, this, L"OnNull", &DS::OnNull);
    AddMemberCommand(this, this, L"OnLoad", &DS::OnLoad);
    AddMemberCommand(this, this, L"OnSave", &DS::OnSave);
    AddMemberCommand(this, this, L"OnEditColor", &DS::OnEditColor);
    AddMemberCommand(this, this, L"OnReset", &DS::OnReset);
    AddMemberCommand(this, this, L"OnOk", &DS::OnOk);
    AddMemberCommand(this, this, L"OnHelp", &DS::OnHelp);
    AddMemberCommand(this, this, L"OnDeleteSelectedMarker", &DS::OnDeleteSelectedMarker);
    pane_.Register(this, {P::OnZoom, P::ZoomToFitPreview});
}

// Takes ownership of the image and destroys the previous one. The test for the same pointer keeps
// the current image from being destroyed and then stored again.
void DuotoneDS::SetResultImage(_RIMAGE* image) {
    if (image == result_) return;
    RIPDestroyImage(result_);
    result_ = image;
}

// Refills the existing palette from the record, so holders of the palette pointer need no new one.
// After a change to the record's inks it has to run before the result preview is refreshed, or
// that preview would use the old colours.
void DuotoneDS::CreateTable() {
    evk::duo::CreateTable(record_, palette_);
}

// A record's ink count outside 1..4 is brought into range.
void DuotoneDS::ClampInkCount() {
    // A count of 0 becomes 1 and 7 becomes 4, giving type indexes 0 and 3. The current ink is then
    // pulled down if needed: ink 3 with a count of 2 becomes ink 1. The record must not be null.
    record_->inkCount = static_cast<uint8_t>(std::clamp<int>(record_->inkCount, 1, kInks));
    typeIndex_ = record_->inkCount - 1;
    currentInk_ = std::min(currentInk_, typeIndex_);
}

// The dialog edits the caller's record in place, and the ink count may be clamped even before it
// opens. Nothing here puts the old values back when the result is false, so a caller that needs
// them keeps its own copy.
bool DuotoneDS::ShowDuotoneDlg(DUOTONEEVK* record, const wchar_t* customFolder) {
    if (!record || !palette_ ||
        std::find(std::begin(curves_), std::end(curves_), nullptr) != std::end(curves_))
        return false;
    record_ = record;
    // Dropping the earlier copy first lets the function run again without leaking it. Duplicate
    // returns null until the imaging table is filled, so the dialog cannot open before then.
    evk::duo::Delete(&resetCopy_);
    resetCopy_ = evk::duo::Duplicate(record_);
    if (!resetCopy_) return false;

    IDataContext* context = GetDataContext();
    // The overprint data source is made once, in this dialog's own context, and reused on a later
    // run. Without a context none can be made, and the function gives up below.
    if (context && !overprint_) {
        DuotoneOverprintDS* made =
            DataSource<DuotoneOverprintDS>::CreateDataSourceInstance(context->GetDataSourceProvider());
        overprint_ = AdoptDataSource(context, made);
    }
    if (!overprint_) return false;
    // An edit on the overprint side has to refresh the previews owned here, so the handler calls
    // back into this object.
    overprint_->SetChangeHandler(VtlUtils::Delegate<void()>::FromCallable([this] {
        UpdateResultImage(false);
        UpdateListeners(kPaletteAndResult);
    }));

    CreateTable();
    loadFolder_[0] = 0;
    // The strict comparison leaves room for the terminator. A folder that is too long is dropped
    // whole, not cut, and the path then consists of the appended resource text alone.
    if (customFolder && std::wcslen(customFolder) < std::size(loadFolder_))
        std::wcscpy(loadFolder_, customFolder);
    VtlUtl::StringAppend(loadFolder_, std::size(loadFolder_),
                         Framework::Resources::GetString(kLoadFolderKey).c_str());

    // Clamping comes first because it sets typeIndex_, which bounds the ink list built next. The
    // views are installed last, with the source and result pointers as they stand after the
    // preview update.
    ClampInkCount();
    RebuildColorTypeList();
    SyncCurvesFromInks();
    RebuildLineMarkers();
    UpdateDialogPreview();
    pane_.InstallViews(source_, result_);

    IUserInterfaceMgr* ui = context ? context->GetUserInterfaceMgr() : nullptr;
    WCmnUI_Guid closedWith;
    if (ui) ui->RunModalDialog(closedWith, WCmnUI_Guid(kDialogGuid), context);
    // Acceptance needs both: OnOk must have set the flag, and the modal run must have reported a
    // closing identifier.
    ok_ = ok_ && !closedWith.IsEmpty();
    return ok_;
}

// ---- lists ------------------------------------------------------------------

void DuotoneDS::RebuildColorTypeList() {
    inkList_.RemoveAllChildren();
    if (!record_) return;
    // Swatches are stored under the ink's index, the same text as the item's icon attribute. Going
    // from 3 inks to 2 leaves swatch 2 in the image list, but no item refers to it any more.
    for (int i = 0; i <= typeIndex_; ++i) {
        const CLR_COLORSPEC& colour = record_->inks[i].colour;
        const VtlStringT name = DUOGetColorName(colour);
        XmlItem item =
            evk::ItemList::AddItem(inkList_, name.c_str(), {{L"@index", i}, {L"@text", name}, {L"@icon", i}});
        auto* swatch = new DuotonePaletteImagePreview(false, palette_, SwatchColour(colour));
        swatches_->SetItem(item.Attribute(L"icon").GetString(L""), swatch);
        swatch->Release();
    }
}

WXmlNode DuotoneDS::GetTypeList() const {
    // Listeners get a deep copy, so what they do with it cannot alter the list kept here.
    return typeList_.GetNode().Clone(true);
}

WXmlNode DuotoneDS::GetSelectedType() const {
    return evk::ItemList::FindItem(typeList_.GetNode(), MakeItemIndexXPath(typeIndex_));
}

void DuotoneDS::SetSelectedType(const WXmlNode& item) {
    if (!record_ || !item.IsValid()) return;
    // Indexes outside 0 to 3 are rejected before anything changes.
    auto index = evk::ItemList::ReadIndexInList(item, L"index", kInks);
    if (!index) return;
    typeIndex_ = *index;
    // Must precede the rebuilds below: with ink 3 current, choosing the two-ink type makes ink 1
    // current, so the markers are not built for an ink out of use.
    currentInk_ = std::min(currentInk_, typeIndex_);
    evk::duo::SetInkCount(record_, typeIndex_ + 1); // the overprint colours stay with their inks
    // Remembered until the next tab change, when SetActiveTab moves the overprint selection back
    // to its first entry and clears the flag.
    typeChanged_ = true;
    RebuildColorTypeList();
    RebuildLineMarkers();
    CreateTable();
    UpdateResultImage(false);
    UpdateListeners(L"SelectedType,ColorTypeList,SelectedColorType");
    UpdateListeners(L"LineMarkers,ImageList,PalettePreviewImage,ResultPreviewImage");
}

WXmlNode DuotoneDS::GetColorTypeList() const {
    return inkList_.GetNode().Clone(true);
}

WXmlNode DuotoneDS::GetSelectedColorType() const {
    return evk::ItemList::FindItem(inkList_.GetNode(), MakeItemIndexXPath(currentInk_));
}

// An invalid item means that the selection was cleared. currentInk_ is kept in that case, so the
// curve and its markers stay as they were and only IsColorItemSelected changes.
void DuotoneDS::SetSelectedColorType(const WXmlNode& item) {
    if (item.IsValid()) {
        auto index = evk::ItemList::ReadIndexInList(item, L"index", typeIndex_ + 1);
        if (!index) return; // not one of the inks in use
        currentInk_ = *index;
        inkItemSelected_ = true;
        RebuildLineMarkers();
        UpdateListeners(L"SelectedColorType,LineMarkers,ImageList,ResultPreviewImage");
    } else {
        inkItemSelected_ = false;
    }
    UpdateListeners(L"IsColorItemSelected");
}

void DuotoneDS::SetShowAll(const int& value) {
    // Compares as on or off, so going from 1 to 2 rebuilds nothing.
    if ((value != 0) == showAll_) return;
    showAll_ = value != 0;
    RebuildLineMarkers();
    UpdateListeners(L"LineMarkers,ImageList");
}

void DuotoneDS::SetActiveTab(const VtlStringT& tab) {
    if (tab != activeTab_) {
        activeTab_ = tab;
        // The overprint page works on the same record and palette. Its list is rebuilt at each
        // change of tab because the inks may have been edited since it was last filled.
        if (overprint_) {
            overprint_->SetRecord(record_);
            overprint_->SetPalette(palette_);
            if (typeChanged_) overprint_->SetCurrentIndex(0);
            overprint_->RebuildOverprintList();
        }
        CreateTable();
        typeChanged_ = false;
        UpdateListeners(kPaletteAndResult);
    }
    // Sent even when the tab is unchanged, unlike the refresh above.
    UpdateListeners(L"ActiveTab");
}

// ---- commands ---------------------------------------------------------------

void DuotoneDS::OnReset() {
    if (!record_ || !resetCopy_) return;
    // Copies out of the reset copy without consuming it, so reset can be used repeatedly and
    // returns to the state at the start of the run.
    evk::duo::Copy(record_, resetCopy_);
    // The starting record may have come without overprint colours, so they are computed when its
    // flag is still 0.
    if (record_->overprintSetUp == 0) evk::duo::SetupOverPrint(record_, kInks, -1);
    // The reset copy was taken before ShowDuotoneDlg clamped the count, so copying it back can
    // bring an out-of-range count with it. The lists below rely on the clamped typeIndex_.
    ClampInkCount();
    CreateTable();
    SyncCurvesFromInks();
    RebuildColorTypeList();
    RebuildLineMarkers();
    typeChanged_ = true;
    UpdateResultImage(false);
    UpdateListeners(kResetNames);
    UpdateListeners(kPaletteAndResult);
}

// After a file load: the lists, curves and previews follow the record.
void DuotoneDS::RefreshAfterLoad() {
    CreateTable();
    SyncCurvesFromInks();
    ClampInkCount();
    RebuildColorTypeList();
    RebuildLineMarkers();
    // A load does not set typeChanged_, so the overprint selection is only brought into range
    // here, not moved to the first entry at the next tab change as after a reset.
    if (overprint_) overprint_->ClampCurrentIndex();
    UpdateResultImage(false);
    UpdateListeners(kResetNames);
    UpdateListeners(kPaletteAndResult);
}

void DuotoneDS::OnEditColor() {
    if (!record_ || !CurrentCurve()) return;
    // The picker gets the record's colour itself and writes to it only when a colour is taken.
    if (!PickInkColor(&record_->inks[currentInk_].colour)) return;
    evk::duo::SetupOverPrint(record_, currentInk_, -1);
    CreateTable();
    // The curve has a colour field of its own, which the edit to the record does not reach.
    // Without this step the curve would keep the old ink colour.
    record_->inks[currentInk_].colour.SaveIn12(&CurrentCurve()->colour, evk::duo::Active(), false);
    RebuildColorTypeList();
    RebuildLineMarkers();
    UpdateResultImage(false);
    UpdateListeners(L"SelectedColorType,ColorTypeList,LineMarkers,ImageList");
    UpdateListeners(kPaletteAndResult);
}

bool DuotoneDS::PickInkColor(CLR_COLORSPEC* colour) {
    if (!colour) return false;
    colorUI::IModalColorSelector* selector = colorUI::IModalColorSelector::Create(kColorSelectorId);
    if (!selector) return false;
    // Original and current colour both start as the ink's own, so accepting at once leaves the
    // colour as it was.
    selector->SetOriginalColor(*colour);
    selector->SetColor(*colour);
    selector->SetOption(3);
    const bool accepted = selector->Run() == 0;
    if (accepted) {
        // Copied out of the selector, because the pointer is not to be used once the selector is
        // destroyed below and the conversion changes the colour in place.
        CLR_COLORSPEC chosen = *selector->GetColor();
        bool take = true;
        // An unsuitable colour is taken only if the user answers yes and the conversion succeeds.
        // Otherwise the ink keeps its colour, though the function still returns true.
        if (!IsValidDuotoneColor(chosen)) {
            const int answer = VtlComponent::MessageMgr::ShowConfirmation(
                kYesNoQuestion, Framework::Resources::GetString(kInvalidColourKey));
            take = answer == VtlComponent::MessageMgr::kIdYes &&
                   WClrConvert::ConvertToValidDuotone(chosen, evk::duo::Active());
        }
        if (take) *colour = chosen;
    }
    colorUI::IModalColorSelector::Destroy(selector);
    // A cancelled pick changes nothing; a declined conversion still counts as
    // a pick (the ink's overprints are computed again).
    return accepted;
}

void DuotoneDS::OnOk() {
    // Set before closing, because ShowDuotoneDlg reads the flag as soon as the modal run returns.
    // The identifier closed here is the one that run was started with.
    ok_ = true;
    IDataContext* context = GetDataContext();
    if (IUserInterfaceMgr* ui = context ? context->GetUserInterfaceMgr() : nullptr)
        ui->CloseDialog(WCmnUI_Guid(kDialogGuid), 0, 0);
}

void DuotoneDS::OnHelp() {
    UTLShowHelp(L"IDDH_DUOTONE");
}
