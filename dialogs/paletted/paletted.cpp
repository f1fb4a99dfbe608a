// The paletted dialog: pages, tabs, show function and commands.
#include <cwchar>

#include "binding/properties.h"
#include "dialogs/paletted/options_page.h"
#include "evk_paletted.h"
#include "platform/color/colorcontext.h"
#include "platform/imaging/imaging.h"
#include "platform/raster/rip.h"
#include "platform/resources/help.h"
#include "platform/uiframework/uimanager.h"

namespace {

// Makes a page in the dialog's data context: constructed, given the
// context's provider, post-constructed and adopted; the adopted object, or null.
template <class Page> Page* MakePage(IDataContext* context) {
    if (!context) return nullptr;
    return AdoptDataSource(context,
                           DataSource<Page>::CreateDataSourceInstance(context->GetDataSourceProvider()));
}

} // namespace

PalettedDS::PalettedDS()
    : activeTab_(kOptionsTab), settingsPath_(new wchar_t[kPathSize]),
      pane_(*this, VtlUtils::Delegate<void(bool)>(this, &PalettedDS::UpdateResultImage)) {
    settingsPath_[0] = 0;
}

PalettedDS::~PalettedDS() {
    // The source image, the record and its palette are not ours; the pages
    // go with the data context.
    RIPDestroyImage(result_);
    delete[] settingsPath_;
}

void PalettedDS::FillDataSourceMap() {
    using P = PreviewPane::Entry;
    using DS = PalettedDS;
    AddMemberProperty(this, this, L"ActiveTab", &DS::GetActiveTab, &DS::SetActiveTab);
    AddReadOnlyMemberProperty(this, this, L"IsBatchPageVisible", &DS::GetIsBatchPageVisible);
    pane_.Register(this, {P::SourcePreviewImage, P::ResultPreviewImage, P::PreviewImageList, P::Markers,
                          P::SelectedMarkers, P::ConstraintEnforcer, P::NewMarkerHandler, P::ZoomInToolId,
                          P::ZoomOutToolId, P::PanToolId, P::ActiveToolCursor, P::ActiveZoomPanTool});
    AddMemberCommand(this, this, L"OnOk", &DS::OnOk);
    AddMemberCommand(this, this, L"OnHelp", &DS::OnHelp);
    pane_.Register(this, {P::OnZoom, P::ZoomToFitPreview, P::OnCommitMarker});
}

void PalettedDS::SetResultImage(_RIMAGE* image) {
    if (image == result_) return;
    RIPDestroyImage(result_);
    result_ = image;
}

bool PalettedDS::ShowConvertToPalettedDlg(ConvertToPalettedParams* record, const wchar_t* settingsPath,
                                          _RIMAGE* sourceImage) {
    if (!record) return false;
    record_ = record;
    recordPaletteIsOwn_ = false;
    // The path only when it fits whole; a longer one leaves it empty.
    settingsPath_[0] = 0;
    if (settingsPath && std::wcslen(settingsPath) < static_cast<size_t>(kPathSize))
        std::wcscpy(settingsPath_, settingsPath);
    pageSource_ = sourceImage;

    __RPALETTE* const callers = record_->palette;
    CreatePages();
    // The record's palette: a duplicate of the caller's, or a generated one.
    // A render while the pages were bound may already have put a palette of
    // the dialog's own into a record that had none: that one stays.
    if (record_->palette && record_->palette == callers)
        record_->palette = RIPDuplicatePalette(callers);
    else if (!record_->palette)
        record_->palette = GeneratePalette(pageSource_, record_);
    recordPaletteIsOwn_ = true;

    UpdateDialogPreview();
    pane_.InstallViews(source_, result_);
    UpdateSourceImage(false);

    IDataContext* context = GetDataContext();
    IUserInterfaceMgr* ui = context ? context->GetUserInterfaceMgr() : nullptr;
    bool closedWithDialog = false;
    if (ui) {
        WCmnUI_Guid closedWith;
        ui->RunModalDialog(closedWith, WCmnUI_Guid(kDialogGuid), context);
        closedWithDialog = !closedWith.IsEmpty();
    }
    ok_ = ok_ && closedWithDialog;
    return ok_;
}

void PalettedDS::CreatePages() {
    IDataContext* context = GetDataContext();
    // The colour-range page comes first, then the options page, the palette
    // page and the batch page; the pages not built into this library stay null.
    optionsPage_ = MakePage<PalettedOptionsPageDS>(context);
    if (optionsPage_) optionsPage_->Init(record_, settingsPath_, pageSource_, this);
}

void PalettedDS::RebindPages() {
    if (optionsPage_) optionsPage_->Init(record_, settingsPath_, pageSource_, this);
    if (record_ && !record_->palette) record_->palette = GeneratePalette(pageSource_, record_);
    SyncPagesForActiveTab();
}

void PalettedDS::SetActiveTab(const VtlStringT& tab) {
    if (tab == activeTab_) return;
    activeTab_ = tab;
    SyncPagesForActiveTab();
    UpdateListeners(L"ActiveTab");
}

void PalettedDS::SyncPagesForActiveTab() {
    if (activeTab_ == kColorRangeTab) {
        // The most important colour is the one the options page shows.
        if (record_ && optionsPage_) record_->mostImportantColor = optionsPage_->ActiveColor();
        UpdateResultImage(false);
    }
}

int PalettedDS::GetIsBatchPageVisible() const {
    return record_ && record_->documents ? 1 : 0;
}

void PalettedDS::OnOk() {
    ok_ = true;
    IDataContext* context = GetDataContext();
    if (IUserInterfaceMgr* ui = context ? context->GetUserInterfaceMgr() : nullptr)
        ui->CloseDialog(WCmnUI_Guid(kDialogGuid), 0, 0);
}

void PalettedDS::OnHelp() {
    UTLShowHelp(kHelpTopic);
}
