/*
 * Edits a caller's 1-bit conversion record through a dialog and keeps a rendered preview of it.
 * The dialog side works with list positions and a screen frequency, the record with render type,
 * screen type, unit and cell size; ConvertStructToUI and ConvertUIToStruct translate between the
 * two. A list choice or a changed number goes into the record first, then the preview is rendered
 * from the record alone, then the listeners are told. SetSrcImage has to run before
 * ShowConvertBW1BitDlg, because it creates the result image that the preview is drawn into.
 */
#include "evk_conv1bit.h"

#include <algorithm>

#include "binding/properties.h"
#include "dialogs/previews/dialog_values.h"
#include "dialogs/previews/item_list.h"
#include "dialogs/previews/modal_dialog.h"
#include "dialogs/previews/stretch_blit.h"
#include "platform/raster/rip.h"
#include "platform/resources/help.h"
#include "platform/resources/resources.h"
#include "platform/units/units.h"

namespace {

// Entry GUIDs of the conversion methods and the halftone screens; each
// entry's caption is the resource caption of its GUID.
constexpr const wchar_t* kMethodGuids[WConv1BitDS::kMethodCount] = {
    L"c1da23b8-aa32-8384-4aa6-1bf7d6a046a0", // line art
    L"d5da13f4-f5c2-5180-4625-e4f76c81edf0", L"f96b7c1b-4b38-11b1-4dc3-d411dafc7597",
    L"37ef07fb-4869-11b4-4e81-621690218566", L"97d1d7c6-fbab-6b95-45c4-35ad04182cd9",
    L"3fa0c980-e083-1c8c-4e08-3c5968b18d6c", // halftone
    L"a0593556-e11c-3e9b-49b2-e80ee4eea8c8",
};
// The order here fixes the meaning of screenIndex_: row i of kScreenRecord belongs to entry i, and
// ConvertStructToUI has the same positions written out as numbers. Reordering the entries means
// changing all three places.
constexpr const wchar_t* kScreenGuids[WConv1BitDS::kScreenCount] = {
    L"229dcdcb-5ebc-deb1-4715-9320d638303b", L"754a46c9-e57c-b5ad-4f65-7be13a97ceff",
    L"58432de9-cf30-4ab4-4994-5991c7332f7e", L"3c73d10b-f620-2e9b-49f8-0e2978c5f85f",
    L"cdc518d1-e7f7-efa0-4d46-f41ea99d4af6", L"bf015ae8-dbec-739f-4c69-4251105fdba0",
};

// kLineArt and kHalftone are positions in kMethodGuids and kMethodRenderType, not render types.
// Both of these methods can have render type 1; what tells them apart in the record is a screen
// type of 0 or not.
constexpr int kLineArt = 0;
constexpr int kHalftone = 5;
constexpr int kUnitSet = 2;
// Upper limit of the frequency computed from a record's cell size when the record is loaded.
constexpr int kMaxFrequency = 999;

// Render type of each method other than halftone.
constexpr int kMethodRenderType[WConv1BitDS::kMethodCount] = {1, 3, 8, 7, 2, 1, 9};
// Render type and screen type of each halftone screen.
constexpr int kScreenRecord[WConv1BitDS::kScreenCount][2] = {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {4, 0}, {5, 0}};

// The attribute holds an item's position in its list. SelectionXPath spells the same name out, so
// the two must change together or the selected item is no longer found.
constexpr const wchar_t* kItemId = L"@itemID";
// Properties announced again after a new method or screen; a change of unit leaves them out.
constexpr const wchar_t* kControls = L"IsLineArt,IsHalftone,IsNotFixed,ResultPreviewImage";

// Units of the frequency: the codes of unit set 2 up to the end mark.
int UnitCount() {
    const int* units = UNITGetUnitArray(kUnitSet);
    int n = 0;
    while (units[n] != UNIT_END)
        ++n;
    return n;
}

// Finds an item by its list position: index 5 gives itemData[@itemID='5'].
VtlStringT SelectionXPath(int index) {
    return VtlStringT::Formatted(L"itemData[@itemID='%d']", index);
}

} // namespace

WConv1BitDS::WConv1BitDS()
    : pane_(*this, VtlUtils::Delegate<void(bool)>(this, &WConv1BitDS::UpdateResultImage)) {
    doc_.LoadFromString(L"<WConv1BitDS/>");
    methodList_ = XmlContainer(doc_);
    screenList_ = XmlContainer(doc_);
    unitList_ = XmlContainer(doc_);
    // The three containers start empty, and that is a state of its own: each list getter fills its
    // container on the first read and recognises a filled one by its children.
    methodList_ = doc_.CreateNode(L"container");
    screenList_ = doc_.CreateNode(L"container");
    unitList_ = doc_.CreateNode(L"container");
}

WConv1BitDS::~WConv1BitDS() {
    // The record belongs to the caller and is only let go. The result image was created by
    // SetSrcImage and is destroyed here; the source image is not.
    record_ = nullptr;
    RIPDestroyImage(result_);
}

void WConv1BitDS::FillDataSourceMap() {
    using P = PreviewPane::Entry;
    AddReadOnlyMemberProperty(this, this, L"IsLineArt", &WConv1BitDS::GetIsLineArt);
    AddReadOnlyMemberProperty(this, this, L"IsHalftone", &WConv1BitDS::GetIsHalftone);
    AddReadOnlyMemberProperty(this, this, L"IsNotFixed", &WConv1BitDS::GetIsNotFixed);
    pane_.Register(this, {P::SourcePreviewImage, P::ResultPreviewImage, P::PreviewImageList});
    AddReadOnlyMemberProperty(this, this, L"ConvMethodList", &WConv1BitDS::GetConvMethodList);
    AddMemberProperty(this, this, L"ConvMethod", &WConv1BitDS::GetConvMethod, &WConv1BitDS::SetConvMethod);
    pane_.Register(this, {P::Markers, P::SelectedMarkers, P::ConstraintEnforcer, P::NewMarkerHandler,
                          P::ZoomInToolId, P::ZoomOutToolId, P::PanToolId, P::ActiveToolCursor,
                          P::ActiveZoomPanTool});
    AddReadOnlyMemberProperty(this, this, L"ScreenTypeList", &WConv1BitDS::GetScreenTypeList);
    AddMemberProperty(this, this, L"ScreenType", &WConv1BitDS::GetScreenType, &WConv1BitDS::SetScreenType);
    AddReadOnlyMemberProperty(this, this, L"UnitsList", &WConv1BitDS::GetUnitsList);
    AddMemberProperty(this, this, L"UnitVal", &WConv1BitDS::GetUnitVal, &WConv1BitDS::SetUnitVal);
    AddMemberProperty(this, this, L"ThresholdValue", &WConv1BitDS::GetThresholdValue,
                      &WConv1BitDS::SetThresholdValue);
    AddMemberProperty(this, this, L"IntensityValue", &WConv1BitDS::GetIntensityValue,
                      &WConv1BitDS::SetIntensityValue);
    AddProperty<double>(
        this, L"AngleVal",
        VtlUtils::Delegate<double()>(static_cast<const WConv1BitDS*>(this), &WConv1BitDS::GetAngleVal),
        VtlUtils::Delegate<void(const double&)>(this, &WConv1BitDS::SetAngleVal));
    // The setter takes this value as the screen frequency per unit. The record has no such field:
    // it gets the cell size worked out from the frequency.
    AddMemberProperty(this, this, L"WidthPerUnitVal", &WConv1BitDS::GetWidthPerUnitVal,
                      &WConv1BitDS::SetWidthPerUnitVal);
    AddProperty<int>(
        this, L"Preview",
        VtlUtils::Delegate<int()>(static_cast<const WConv1BitDS*>(this), &WConv1BitDS::GetPreview),
        VtlUtils::Delegate<void(const int&)>(this, &WConv1BitDS::SetPreview));
    AddMemberCommand(this, this, L"onOK", &WConv1BitDS::OnOK);
    AddMemberCommand(this, this, L"OnHelp", &WConv1BitDS::OnHelp);
    pane_.Register(this, P::OnZoom);
    AddMemberCommand(this, this, L"ResetConversion", &WConv1BitDS::OnResetConversion);
    pane_.Register(this, {P::ZoomToFitPreview, P::OnCommitMarker});
}

void WConv1BitDS::SetSrcImage(_RIMAGE* image) {
    // Only the pointer is kept, so the source image must outlive its use by the preview. The
    // result is made anew at the source's size, which UpdateDialogPreview checks before it draws.
    source_ = image;
    RIPDestroyImage(result_);
    result_ = RIPCreateImageEx2(RIP_TYPE_BW, RIPGetWidth(image), RIPGetHeight(image), 0, 0, 1, nullptr,
                                nullptr, nullptr);
}

IUserInterfaceMgr::DialogResult WConv1BitDS::ShowConvertBW1BitDlg(EVK_CONV1BIT_PARAMS* record) {
    if (!record) return 1;
    // The caller's record is edited in place, not copied, so it must stay valid while this object
    // can still read or write it.
    record_ = record;

    // The record must be read into the list positions before anything is written back, or the
    // positions held before would overwrite the caller's choice.
    ConvertStructToUI();
    // Remembered as the unit that ResetConversion returns to.
    defaultUnit_ = record_->unit;
    // The lists select the record's unit from the start, so that reading them
    // in any order keeps the caller's unit.
    if (int pos = UnitPosition(defaultUnit_); pos >= 0) unitIndex_ = pos;
    // Brings the record into a form the dialog can show before the first render. A render type
    // without a list entry, such as 6, becomes line art with render type 1 and screen type 0, and
    // the cell size is recomputed from the limited frequency. The unit stays the record's own.
    ConvertUIToStruct(false);
    pane_.InitializeMarkers();
    // Called directly because UpdateResultImage does nothing while the pane has no views; this way
    // the views are installed with an image that is already rendered.
    UpdateDialogPreview();
    pane_.InstallViews(source_, result_);

    evk::RunModalDialog(this, kDialogGuid);
    return dialogResult_;
}

// Gives -1 for a unit outside the set; the callers then leave unitIndex_ as it is.
int WConv1BitDS::UnitPosition(int unit) {
    const int* units = UNITGetUnitArray(kUnitSet);
    for (int i = 0; units[i] != UNIT_END; ++i)
        if (units[i] == unit) return i;
    return -1;
}

double WConv1BitDS::ResolutionInUnit() const {
    // The result depends on the record's unit, so a new unit has to be stored before this is
    // called.
    return UNITConvertUnitToUnit(UNIT_PIXEL, record_->unit, record_->resolution, 1.0);
}

void WConv1BitDS::ConvertUIToStruct(bool unitFromList) {
    if (!record_) return;
    // The unit comes first because the cell size below is computed in it. With unitFromList false,
    // or a position outside the list, the record keeps its unit.
    if (unitFromList && unitIndex_ >= 0 && unitIndex_ < UnitCount())
        record_->unit = UNITGetUnitArray(kUnitSet)[unitIndex_];
    const double r = ResolutionInUnit();
    // Cell size is resolution divided by frequency. With a resolution of 300 in the unit,
    // frequency 60 gives 5; frequency 600 gives 0.5, which the outer limit holds at 1. A quotient
    // that cannot be rounded also gives 1.
    record_->cellSize = std::max(1, evk::RoundDialogValue(r / std::max(1, frequency_)).value_or(1));

    // Line art is the starting point, so a position outside the tables ends as line art, and any
    // method other than halftone clears the screen type. screenIndex_ is not touched, so going
    // back to halftone brings the earlier screen back.
    record_->renderType = 1;
    record_->screenType = 0;
    if (methodIndex_ == kHalftone) {
        if (screenIndex_ >= 0 && screenIndex_ < kScreenCount) {
            record_->renderType = kScreenRecord[screenIndex_][0];
            record_->screenType = kScreenRecord[screenIndex_][1];
        }
    } else if (methodIndex_ >= 0 && methodIndex_ < kMethodCount) {
        record_->renderType = kMethodRenderType[methodIndex_];
    }
}

void WConv1BitDS::ConvertStructToUI() {
    if (!record_) return;
    // The screen is settled first because render types 4 and 5 below replace it. Screen types 0
    // and 1, and unknown ones, select the first screen.
    switch (record_->screenType) {
    case 2:
        screenIndex_ = 1;
        break;
    case 3:
        screenIndex_ = 2;
        break;
    case 4:
        screenIndex_ = 3;
        break;
    default:
        screenIndex_ = 0;
        break;
    }
    switch (record_->renderType) {
    case 1:
        // Render type 1 is shared, and the screen type decides. Render type 1 with screen type 3
        // selects method 5 and screen 2, and ConvertUIToStruct turns those back into {1, 3}.
        methodIndex_ = record_->screenType != 0 ? kHalftone : kLineArt;
        break;
    case 2:
        methodIndex_ = 4;
        break;
    case 3:
        methodIndex_ = 1;
        break;
    // Render types 4 and 5 are screens in the dialog although they are render types in the record;
    // they have screen type 0, so the switch above could not tell them apart.
    case 4:
        methodIndex_ = kHalftone;
        screenIndex_ = 4;
        break;
    case 5:
        methodIndex_ = kHalftone;
        screenIndex_ = 5;
        break;
    case 7:
        methodIndex_ = 3;
        break;
    case 8:
        methodIndex_ = 2;
        break;
    case 9:
        methodIndex_ = 6;
        break;
    default:
        methodIndex_ = kLineArt;
        break;
    }
    const double r = ResolutionInUnit();
    // The inverse of the cell size computation: a resolution of 300 in the unit and a cell size of
    // 2 give 150. A cell size below 1 counts as 1, which avoids a division by zero.
    const int frequency = evk::RoundDialogValue(r / std::max(1, record_->cellSize)).value_or(1);
    frequency_ = std::clamp(frequency, 1, kMaxFrequency);
}

void WConv1BitDS::UpdateDialogPreview() {
    if (!record_ || !result_ || !source_) return;
    const int32_t width = RIPGetWidth(source_);
    const int32_t height = RIPGetHeight(source_);
    // The result has the source's size (SetSrcImage): the render goes
    // straight into it, which is what a render into a 1-bit image of that
    // size and a one-to-one blit of it would leave there.
    if (RIPGetWidth(result_) != width || RIPGetHeight(result_) != height) return;
    _RS* rs = RIPCreateRS();
    if (!rs) return;
    RIPSetRenderType(rs, record_->renderType);
    // Intensity matters only for render types other than 1, the threshold only for render type 1.
    if (record_->renderType != 1) rs->intensity = record_->intensity;
    // 128 counts as no threshold of its own, so line art with that value takes the plain
    // conversion below.
    const bool threshold = record_->threshold != 128 && record_->renderType == 1;
    const bool screen = record_->screenType != 0;
    if (!threshold && !screen) {
        // A conversion that fails leaves its destination as it was.
        RIPConvertImageToImage(rs, result_, 0, 0, source_, 0, 0, width, height);
        RIPDestroyRS(rs);
        return;
    }
    // Threshold and screen take their gray a band of rows at a time: both
    // decide each pixel by its own gray and its place in the 1-bit image, so
    // the bits are those of a whole gray copy. The result's pixels as they
    // were come back should a band fail.
    // The record keeps the user's value; the raster call takes a byte, so
    // values outside 0..255 clip instead of wrapping.
    const BYTE level = static_cast<BYTE>(std::clamp(record_->threshold, 0, 255));
    const int32_t screenType = record_->screenType, angle = record_->angle;
    const int32_t cellSize = std::max(1, record_->cellSize);
    // The earlier pixels must be secured before the result is prepared for writing, since they are
    // what a failed render is restored from. If either step fails, no band is rendered.
    _RIMAGE* before = RIPShareImage(result_);
    if (before && RIPPrepareWholeWrite(result_)) {
        const bool rendered =
            evk::RenderBandsOnThreads(RIP_TYPE_GRAY8, width, height, [&](_RIMAGE* gray, int32_t y, int32_t rows) {
                // Each band has its own gray image starting at row 0, while source and result are
                // addressed by the band's place in the picture. For y = 64 and 32 rows, source
                // rows 64 to 95 become gray rows 0 to 31 and then result rows 64 to 95.
                if (!RIPConvertImageToImage(rs, gray, 0, 0, source_, 0, y, width, rows)) return false;
                // A screen takes precedence: when one is set, the halftone call decides the pixels
                // and the threshold level is not used.
                if (threshold && !screen)
                    return RIPSetBWImgFromGrayImg(result_, 0, y, gray, 0, 0, width, rows, level) != 0;
                return RIPSetBWFromGrayWithHalftone(result_, 0, y, gray, 0, 0, width, rows, screenType, angle,
                                                    cellSize) != 0;
            });
        if (!rendered) RIPConvertImageToImage(nullptr, result_, 0, 0, before, 0, 0, width, height);
    }
    RIPDestroyImage(before);
    RIPDestroyRS(rs);
}

bool WConv1BitDS::PreReset() {
    if (!record_) return false;
    EVK_CONV1BIT_PARAMS& r = *record_;
    // With everything at its default already, false tells OnResetConversion that there is nothing
    // to render, and no listener is told.
    if (r.renderType == 1 && r.screenType == 1 && r.angle == 45 && r.cellSize == 2 && r.threshold == 128 &&
        r.intensity == 100 && r.unit == defaultUnit_)
        return false;
    r.renderType = 1;
    r.screenType = 1;
    r.angle = 45;
    r.cellSize = 2;
    r.threshold = 128;
    r.intensity = 100;
    r.unit = defaultUnit_;
    if (int pos = UnitPosition(defaultUnit_); pos >= 0) unitIndex_ = pos;
    // The unit and cell size must be in the record by now, since the frequency is computed from
    // both. The defaults select halftone, position 5, with the first screen.
    ConvertStructToUI();
    UpdateListeners(L"*");
    return true;
}

void WConv1BitDS::UpdateResultImage(bool reset) {
    // Without views there is nothing to show, so the render is skipped too.
    if (!pane_.HasViews()) return;
    UpdateDialogPreview();
    pane_.ShowResult(result_, reset);
}

// ---- item lists -------------------------------------------------------------

void WConv1BitDS::AfterSelection(const wchar_t* announcement, bool updateControls) {
    // The caller has already set the new list position. It must reach the record before the
    // render, which reads only the record, and the listeners come after both so that they find the
    // new image.
    ConvertUIToStruct(true);
    UpdateResultImage(false);
    UpdateListeners(announcement);
    if (updateControls) {
        UpdateResultImage(false);
        UpdateListeners(kControls);
    }
}

WXmlNode WConv1BitDS::GetConvMethodList() {
    if (!record_) return WXmlNode();
    if (!methodList_.HasChildren()) {
        for (int i = 0; i < kMethodCount; ++i) {
            evk::ItemList::AddItem(methodList_, L"itemData",
                                   {{L"@guid", VtlStringT(kMethodGuids[i])},
                                    {L"@text", Framework::Resources::GetCaption(kMethodGuids[i])},
                                    {kItemId, i}});
            // The first read of the list also applies the selection. The item is added before the
            // listeners are told, so GetConvMethod can find it, and a listener that reads the list
            // again meets a container with children and does not start a second fill.
            if (i == methodIndex_) AfterSelection(L"ConvMethod,ResultPreviewImage", true);
        }
    }
    // The reader gets a deep copy, so changes to it do not reach the list that selections are
    // looked up in.
    return methodList_.GetNode().Clone(true);
}

WXmlNode WConv1BitDS::GetScreenTypeList() {
    if (!record_) return WXmlNode();
    if (!screenList_.HasChildren()) {
        for (int i = 0; i < kScreenCount; ++i) {
            evk::ItemList::AddItem(screenList_, L"itemData",
                                   {{L"@guid", VtlStringT(kScreenGuids[i])},
                                    {L"@text", Framework::Resources::GetCaption(kScreenGuids[i])},
                                    {kItemId, i}});
            if (i == screenIndex_) AfterSelection(L"ScreenType,ResultPreviewImage", true);
        }
    }
    return screenList_.GetNode().Clone(true);
}

WXmlNode WConv1BitDS::GetUnitsList() {
    if (!record_) return WXmlNode();
    if (!unitList_.HasChildren()) {
        const int* units = UNITGetUnitArray(kUnitSet);
        for (int i = 0; units[i] != UNIT_END; ++i) {
            // Units have no fixed GUIDs, so each item gets a fresh one; items are recognised by
            // their position instead.
            evk::ItemList::AddItem(unitList_, L"itemData",
                                   {{L"@guid", VtlUtils::Guid::Generate().ToString()},
                                    {L"@text", UNITGetUnitAsString(units[i], 2)},
                                    {kItemId, i}});
            if (units[i] == record_->unit) {
                // Must be set before AfterSelection, which writes the unit at unitIndex_ back into
                // the record.
                unitIndex_ = i;
                AfterSelection(L"UnitVal,ResultPreviewImage", false);
            }
        }
    }
    return unitList_.GetNode().Clone(true);
}

WXmlNode WConv1BitDS::GetConvMethod() const {
    return evk::ItemList::FindItem(methodList_.GetNode(), SelectionXPath(methodIndex_));
}
WXmlNode WConv1BitDS::GetScreenType() const {
    return evk::ItemList::FindItem(screenList_.GetNode(), SelectionXPath(screenIndex_));
}
WXmlNode WConv1BitDS::GetUnitVal() const {
    return evk::ItemList::FindItem(unitList_.GetNode(), SelectionXPath(unitIndex_));
}

void WConv1BitDS::SetConvMethod(const WXmlNode& item) {
    if (!record_) return;
    auto index = evk::ItemList::ReadIndexInList(item, kItemId, kMethodCount);
    // An item without a usable position in the list is ignored, and choosing the current method
    // again costs no render.
    if (!index || *index == methodIndex_) return;
    methodIndex_ = *index;
    AfterSelection(L"ConvMethod,ResultPreviewImage", true);
}

void WConv1BitDS::SetScreenType(const WXmlNode& item) {
    if (!record_) return;
    auto index = evk::ItemList::ReadIndexInList(item, kItemId, kScreenCount);
    if (!index || *index == screenIndex_) return;
    // Under a method other than halftone the choice is only remembered here; ConvertUIToStruct
    // puts it into the record once halftone is selected.
    screenIndex_ = *index;
    AfterSelection(L"ScreenType,ResultPreviewImage", true);
}

void WConv1BitDS::SetUnitVal(const WXmlNode& item) {
    if (!record_) return;
    auto index = evk::ItemList::ReadIndexInList(item, kItemId, UnitCount());
    if (!index || *index == unitIndex_) return;
    // The frequency number stays and the cell size follows the new unit. If the resolution goes
    // from 300 to 120 with the change, frequency 60 moves the cell size from 5 to 2.
    unitIndex_ = *index;
    AfterSelection(L"UnitVal,ResultPreviewImage", false);
}

// ---- numbers ----------------------------------------------------------------

double WConv1BitDS::GetThresholdValue() const {
    return record_ ? record_->threshold : 0.0;
}
double WConv1BitDS::GetIntensityValue() const {
    return record_ ? record_->intensity : 0.0;
}
double WConv1BitDS::GetAngleVal() const {
    return record_ ? record_->angle : 0.0;
}

// Threshold and intensity compare the incoming value before rounding: a value
// that rounds to the stored number still stores, renders and announces.
void WConv1BitDS::SetThresholdValue(const double& value) {
    if (!record_ || evk::IsSameDialogValue(value, record_->threshold)) return;
    auto rounded = evk::RoundDialogValue(value);
    if (!rounded) return;
    // Stored without limits: 300 stays 300 in the record, and the render uses 255.
    record_->threshold = *rounded;
    UpdateResultImage(false);
    UpdateListeners(L"ThresholdValue,ResultPreviewImage");
}

void WConv1BitDS::SetIntensityValue(const double& value) {
    if (!record_ || evk::IsSameDialogValue(value, record_->intensity)) return;
    auto rounded = evk::RoundDialogValue(value);
    if (!rounded) return;
    record_->intensity = *rounded;
    UpdateResultImage(false);
    UpdateListeners(L"IntensityValue,ResultPreviewImage");
}

// The angle and the frequency round first.
void WConv1BitDS::SetAngleVal(const double& value) {
    if (!record_) return;
    auto rounded = evk::RoundDialogValue(value);
    // Rounding first means that 45.2 on a stored 45 changes nothing, renders nothing and announces
    // nothing.
    if (!rounded || *rounded == record_->angle) return;
    record_->angle = *rounded;
    UpdateResultImage(false);
    UpdateListeners(L"AngleVal,ResultPreviewImage");
}

void WConv1BitDS::SetWidthPerUnitVal(const double& value) {
    if (!record_) return;
    auto rounded = evk::RoundDialogValue(value);
    if (!rounded) return;
    const int frequency = std::max(1, *rounded); // a frequency below 1 is taken as 1
    if (frequency == frequency_) return;
    frequency_ = frequency;
    // The record stores no frequency, so the cell size has to be recomputed before the render;
    // false leaves the unit alone.
    ConvertUIToStruct(false);
    UpdateResultImage(false);
    UpdateListeners(L"WidthPerUnitVal,ResultPreviewImage");
}

void WConv1BitDS::SetPreview(const int& value) {
    // Any value other than 0 counts as on. The setter itself neither renders nor announces.
    if (value != GetPreview()) preview_ = value != 0;
}

// ---- commands ---------------------------------------------------------------

void WConv1BitDS::OnHelp() {
    HelpUtils::ShowHelp(15, L"IDDH_CONV1BIT");
}

void WConv1BitDS::OnResetConversion() {
    // PreReset writes the defaults and tells the listeners; the new image is rendered here, and
    // only if something changed.
    if (PreReset()) UpdateResultImage(false);
}
