// The paletted dialog: pages, tabs, show function and commands.
#include <cwchar>

#include "binding/properties.h"
#include "dialogs/paletted/batch_page.h"
#include "dialogs/paletted/options_page.h"
#include "dialogs/paletted/palette_page.h"
#include "dialogs/paletted/presets.h"
#include "dialogs/paletted/range_page.h"
#include "evk_paletted.h"
#include "platform/color/colorcontext.h"
#include "platform/imaging/imaging.h"
#include "platform/palettemgr/palettemgr.h"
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
    presetsDoc_.LoadFromString(L"<PalettedDS/>");
    presets_ = XmlContainer(presetsDoc_);
    presets_ = presetsDoc_.GetRootNode().CreateChild(L"container");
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
    AddReadOnlyMemberProperty(this, this, L"PresetsList", &DS::GetPresetsList);
    AddMemberProperty(this, this, L"SelectedPresetItem", &DS::GetSelectedPresetItem,
                      &DS::SetSelectedPresetItem);
    pane_.Register(this, {P::SourcePreviewImage, P::ResultPreviewImage, P::PreviewImageList, P::Markers,
                          P::SelectedMarkers, P::ConstraintEnforcer, P::NewMarkerHandler, P::ZoomInToolId,
                          P::ZoomOutToolId, P::PanToolId, P::ActiveToolCursor, P::ActiveZoomPanTool});
    AddMemberCommand(this, this, L"OnSave", &DS::OnSave);
    AddMemberCommand(this, this, L"OnDelete", &DS::OnDelete);
    AddMemberCommand(this, this, L"OnReset", &DS::OnReset);
    AddMemberCommand(this, this, L"OnOk", &DS::OnOk);
    AddMemberCommand(this, this, L"OnHelp", &DS::OnHelp);
    pane_.Register(this, {P::OnZoom, P::ZoomToFitPreview, P::OnCommitMarker});
}

void PalettedDS::SetResultImage(_RIMAGE* image) {
    if (image == result_) return;
    RIPDestroyImage(result_);
    result_ = image;
    rendered_.reset();
}

bool PalettedDS::ShowConvertToPalettedDlg(ConvertToPalettedParams* record, const wchar_t* settingsPath,
                                          _RIMAGE* sourceImage) {
    if (!record) return false;
    const RunningScope running(this);
    record_ = record;
    recordPaletteIsOwn_ = false;
    // The path only when it fits whole; a longer one leaves it empty.
    settingsPath_[0] = 0;
    if (settingsPath && std::wcslen(settingsPath) < static_cast<size_t>(kPathSize))
        std::wcscpy(settingsPath_, settingsPath);
    pageSource_ = sourceImage;

    // The current preset replaces the caller's values (not the palette).
    LoadPresetList(kPresetSection);
    LoadPresetValues();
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
    if (currentSection_.IsEmpty()) CreateBuiltInPresets();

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
    // page and the batch page.
    rangePage_ = MakePage<PalettedRangePageDS>(context);
    if (rangePage_) rangePage_->Init(record_, this);
    optionsPage_ = MakePage<PalettedOptionsPageDS>(context);
    if (optionsPage_) optionsPage_->Init(record_, settingsPath_, pageSource_, this);
    palettePage_ = MakePage<PalettedPageDS>(context);
    if (palettePage_) palettePage_->Bind(record_, pageSource_, this);
    batchPage_ = MakePage<PalettedBatchPageDS>(context);
    if (batchPage_) batchPage_->Bind(record_->documents);
}

void PalettedDS::RebindPages() {
    if (rangePage_) rangePage_->Init(record_, this);
    if (optionsPage_) optionsPage_->Init(record_, settingsPath_, pageSource_, this);
    if (palettePage_) palettePage_->Bind(record_, pageSource_, this);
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
    WClrPaletteMgr& mgr = WClrPaletteMgr::Instance();
    if (activeTab_ == kOptionsTab && palettePage_ && record_ && palettePage_->Saved()) {
        // A palette saved on the palette page becomes the chosen palette.
        const VtlUtils::Guid saved = mgr.GetPaletteGuid(palettePage_->SavedPalette());
        if (!saved.IsNull() && !(saved == record_->paletteGuid)) {
            record_->paletteGuid = saved;
            record_->paletteType = 9;
            if (optionsPage_) optionsPage_->SyncChooserFromPaletteType();
        }
    }
    if (activeTab_ == kPaletteTab && palettePage_ && record_)
        palettePage_->LoadPalette(mgr.GetPaletteIDFromGuid(record_->paletteGuid), record_->paletteType);
    if (activeTab_ == kColorRangeTab) {
        if (rangePage_ && record_) {
            const bool enabled = optionsPage_ && optionsPage_->ColorRange() && record_->paletteType == 3;
            if (enabled != rangePage_->Enabled()) {
                rangePage_->SetEnabled(enabled);
                rangePage_->UpdateListeners(L"IsEnabled,IsColorEnabled");
                UpdateResultImage(false);
            }
        }
        // The most important colour is the one the options page shows.
        if (record_ && optionsPage_) record_->mostImportantColor = optionsPage_->ActiveColor();
        if (rangePage_) rangePage_->UpdateListeners(L"ColorPreviewXmlItem,ColorPreviewImage");
        UpdateResultImage(false);
    }
}

int PalettedDS::GetIsBatchPageVisible() const {
    return record_ && record_->documents ? 1 : 0;
}

void PalettedDS::OnOk() {
    // The accepted values become the last-used entry.
    if (record_) {
        presetName_ = reservedName_;
        AddPresetEntry(true);
        SavePresetValues(DialogValues());
    }
    ok_ = true;
    IDataContext* context = GetDataContext();
    if (IUserInterfaceMgr* ui = context ? context->GetUserInterfaceMgr() : nullptr)
        ui->CloseDialog(WCmnUI_Guid(kDialogGuid), 0, 0);
}

void PalettedDS::OnHelp() {
    UTLShowHelp(kHelpTopic);
}
