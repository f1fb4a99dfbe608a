/*
 * Holds the working state of a modal dialog that picks a border colour, a crop mode and
 * tolerances. ShowCropBColorDlg loads a copy of the caller's record, converts the candidate
 * colours to the image type's colour model and blocks in RunModalDialog. Meanwhile the names bound
 * in FillDataSourceMap drive the setters, which change the copy and notify listeners. Custom
 * colours from the eyedropper, the embedded selector and the bound property all end in
 * ApplyCustomColor. OnOk only raises a flag; the record is written after the modal call returns.
 */
#include "dialogs/crop/crop_bcolor.h"

#include <algorithm>

#include "binding/properties.h"
#include "dialogs/previews/dialog_values.h"
#include "platform/color/clrconvert.h"
#include "platform/color/colorcontext.h"
#include "platform/jmo/eyedropper.h"
#include "platform/jmo/swatches.h"
#include "platform/painting/painter.h"
#include "platform/resources/help.h"
#include "platform/uiframework/uimanager.h"

namespace {

// These values are both the indexes in the colour-source table and the cases in SetColorSelection,
// so the two must change together.
constexpr int32_t kPaintSource = 0;
constexpr int32_t kPaperSource = 1;
constexpr int32_t kCustomSource = 2;

// Fetched anew for each conversion instead of being stored, so a conversion uses the context that
// is active at that moment.
ColorSystem::ColorContext* ActiveContext() {
    return ColorSystem::ColorContext::GetActiveColorContext();
}

} // namespace

// ---- tables -------------------------------------------------------------------

std::span<const CropItem> CropModeItems() {
    // Static because the returned span does not own its entries; a local array would be gone when
    // the caller reads it.
    static const std::array<CropItem, 2> items = {{
        {0, L"7f619d86-ba8e-f28b-4f00-999b2e6fe7ea"},
        {1, L"a73603e7-3b85-2788-4730-4ec0c3f3371b"},
    }};
    return items;
}

// Paint has to stay first: the lookups below fall back to the first entry, and the default branch
// of SetColorSelection also means paint.
std::span<const CropItem> CropColorSourceItems() {
    static const std::array<CropItem, 3> items = {{
        {kPaintSource, L"c30949ed-7ef5-5b8c-49ec-e7ebba4b5cdc"},
        {kPaperSource, L"48183580-33e6-71b0-4441-eb4f3dd05493"},
        {kCustomSource, L"592ef50c-7c51-b78f-4e56-0ff3ba8b5319"},
    }};
    return items;
}

// The table must not be empty, since the fallback reads front(). An unknown or empty text given
// with the colour sources yields 0, the paint source.
int32_t CropItemIndex(std::span<const CropItem> items, const VtlStringT& guid) {
    for (const CropItem& item : items)
        if (item.guid.str() == guid.str()) return item.index;
    return items.front().index;
}

// Returns a reference into the table, which stays valid for the two tables above because they are
// static. Here too the table must have at least one entry.
const VtlStringT& CropItemGuid(std::span<const CropItem> items, int32_t index) {
    for (const CropItem& item : items)
        if (item.index == index) return item.guid;
    return items.front().guid;
}

// ---- colour models ------------------------------------------------------------

uint32_t ImageColorModel(uint32_t imageType) {
    // Several types share a model: 5, 14 and 99 all give CLR_MODEL_GRAY. Types without a case,
    // such as 0 or 13, reach the default, whose 0 tells ConvertToImageColorModel to copy the
    // colour.
    switch (imageType) {
    case 1:
    case 8:
    case 9:
    case 10:
    case 12:
        return CLR_MODEL_RGB;
    case 2:
        return CLR_MODEL_CMYK255;
    case 3:
        return CLR_MODEL_CMY;
    case 4:
        return CLR_MODEL_HSB;
    case 5:
    case 14:
    case 99:
        return CLR_MODEL_GRAY;
    case 6:
        return CLR_MODEL_BW;
    case 7:
        return CLR_MODEL_HLS;
    case 11:
        return CLR_MODEL_LAB;
    default:
        return 0;
    }
}

void ConvertToImageColorModel(CLR_COLORSPEC* out, const CLR_COLORSPEC* in, uint32_t imageType,
                              const ColorSystem::ColorContext* context) {
    if (!out || !in) return;
    const uint32_t model = ImageColorModel(imageType);
    if (model == 0) {
        *out = *in; // no model for the type: the colour as it was given
        return;
    }
    WClrConvert::ConvertColorSpec(*in, model, *out, context); // a failed conversion leaves out alone
}

// ---- swatch -------------------------------------------------------------------

void WColorImage::Draw(const Framework::RSVCDC& dc, const DrawParams& params) {
    if (!Framework::IImage::SanitizeDrawParams(dc, params, 1)) return;
    Framework::Painter painter(dc, params.metrics);
    // Alpha 255 makes the fill opaque. The frame is drawn afterwards so that the fill does not
    // cover it.
    painter.FillSolidRect(params.rect, Framework::Theme::ARGB::FromCOLORREF(colour_.GetRGB(), 255));
    const Framework::WindowScheme& scheme = Framework::WindowSchemeMgr::GetInstance().GetCurrentScheme();
    // Integer division: 96 and 144 DPI give 1 pixel, 192 gives 2. Below 96 the quotient is 0, and
    // max keeps the frame visible.
    painter.FrameRectangle(params.rect, scheme.GetColor(Framework::WindowScheme::SwatchFrame),
                           std::max(1, painter.GetMetrics().dpi / 96));
}

// ---- data source --------------------------------------------------------------

WCropBColorDS::WCropBColorDS()
    : document_(WXmlDoc::CreateFromString(L"<uiConfigData/>")),
      previewImages_(new Framework::ImageListBase()) {
    // The delegate reads customColor_ when it is called, not now, so the swatch list follows later
    // changes without being told the colour. It captures this, which is why the destructor has to
    // replace it.
    swatchList_ = new VtlJmo::SwatchImageList(
        VtlJmo::SwatchImageList::ColorDelegate::FromCallable([this] { return customColor_; }));
    swatchImages_ = Framework::ImageList(swatchList_);
    eyedropper_ = std::make_unique<WJmoEyedropper>(nullptr, true, false, nullptr);
    holder_ = CreateColorSelectionHolder();
    AttachColorSelectionOwner(*holder_, this, customColor_,
                              [this](colorUI::IColorSelector& selector, colorUI::Property property) {
                                  // Changes to the selector's other properties are ignored. A
                                  // colour change takes the same route as a write to the bound
                                  // SelectedColorSpec property.
                                  if (property != colorUI::Property::Color) return;
                                  SetSelectedColorSpec(VtlUtils::Any(*selector.GetColor()));
                              });
}

WCropBColorDS::~WCropBColorDS() {
    // Detaching needs a live holder, so it comes before the reset.
    if (holder_) DetachColorSelectionOwner(*holder_, this);
    holder_.reset();     // the listener connection, then the context
    eyedropper_.reset(); // its colour function goes with it
    // A copy of the swatch list that the dialog kept must not reach this
    // data source any more.
    if (swatchList_) swatchList_->SetColorDelegate({});
    // Cleared before the ImageList lets go of the list, so this raw pointer is not left pointing
    // at a list that may be gone.
    swatchList_ = nullptr;
    swatchImages_.Release();
    previewImages_.Release();
}

void WCropBColorDS::FillDataSourceMap() {
    using DS = WCropBColorDS;
    // The setters pass these same strings to UpdateListeners. Renaming a property means changing
    // it in both places, or its listeners are no longer notified.
    AddMemberProperty(this, this, L"ColorSelection", &DS::GetColorSelection, &DS::SetColorSelection);
    AddMemberProperty(this, this, L"ModeSelection", &DS::GetModeSelection, &DS::SetModeSelection);
    AddMemberProperty(this, this, L"NormalToleranceValue", &DS::GetNormalToleranceValue,
                      &DS::SetNormalToleranceValue);
    AddMemberProperty(this, this, L"HToleranceValue", &DS::GetHToleranceValue, &DS::SetHToleranceValue);
    AddMemberProperty(this, this, L"SToleranceValue", &DS::GetSToleranceValue, &DS::SetSToleranceValue);
    AddMemberProperty(this, this, L"BToleranceValue", &DS::GetBToleranceValue, &DS::SetBToleranceValue);
    AddReadOnlyMemberProperty(this, this, L"PaintColorPreviewXmlItem", &DS::GetPaintColorPreviewXmlItem);
    AddReadOnlyMemberProperty(this, this, L"PaperColorPreviewXmlItem", &DS::GetPaperColorPreviewXmlItem);
    AddReadOnlyMemberProperty(this, this, L"PreviewImageList", &DS::GetPreviewImageList);
    AddReadOnlyMemberProperty(this, this, L"ColorItem", &DS::GetColorItem);
    AddReadOnlyMemberProperty(this, this, L"ColorImageList", &DS::GetColorImageList);
    AddMemberProperty(this, this, L"SelectedColorSpec", &DS::GetSelectedColorSpec, &DS::SetSelectedColorSpec);
    AddReadOnlyMemberProperty(this, this, L"ColorSelectionContext", &DS::GetColorSelectionContext);
    AddMemberCommand(this, this, L"OnColorPick", &DS::OnColorPick);
    AddMemberCommand(this, this, L"OnOk", &DS::OnOk);
    AddMemberCommand(this, this, L"OnHelp", &DS::OnHelp);
}

bool WCropBColorDS::ShowCropBColorDlg(CLR_COLORSPEC paint, CLR_COLORSPEC paper, uint32_t imageType,
                                      CropWClrParams* record) {
    // Reset on each run, so an earlier acceptance cannot count for this one.
    accepted_ = false;
    if (!record) return false;
    // Set before the conversions below; ApplyCustomColor also relies on it while the dialog runs.
    imageType_ = imageType;
    params_.mode = record->mode;
    params_.normal = record->normal;
    params_.hue = record->hue;
    params_.saturation = record->saturation;
    params_.brightness = record->brightness;
    params_.color = record->color; // the selected colour, unconverted

    ConvertToImageColorModel(&paintColor_, &paint, imageType_, ActiveContext());
    ConvertToImageColorModel(&paperColor_, &paper, imageType_, ActiveContext());
    ConvertToImageColorModel(&customColor_, &record->color, imageType_, ActiveContext());
    // Assigned directly because SetColorSelection would replace params_.color with the converted
    // customColor_. For an RGB record colour and image type 2, accepting at once returns the RGB
    // colour, while choosing the custom source again stores the CMYK255 one.
    colorSelection_ = CropItemGuid(CropColorSourceItems(), kCustomSource);
    modeSelection_ = CropItemGuid(CropModeItems(), params_.mode);

    IDataContext* context = GetDataContext();
    IUserInterfaceMgr* ui = context ? context->GetUserInterfaceMgr() : nullptr;
    if (!ui) return false;
    WCmnUI_Guid closedWith;
    // Blocks until the dialog closes. The outcome is taken from accepted_, and closedWith is not
    // read.
    ui->RunModalDialog(closedWith, WCmnUI_Guid(kDialogGuid), context);

    if (accepted_) {
        record->mode = params_.mode;
        record->normal = params_.normal;
        record->hue = params_.hue;
        record->saturation = params_.saturation;
        record->brightness = params_.brightness;
        record->color = params_.color;
    }
    return accepted_;
}

void WCropBColorDS::SetColorSelection(const VtlStringT& text) {
    colorSelection_ = text;
    // Copies an already converted colour into the working copy. Text that matches no entry is kept
    // in colorSelection_ but acts as paint.
    switch (CropItemIndex(CropColorSourceItems(), text)) {
    case kPaperSource:
        params_.color = paperColor_;
        break;
    case kCustomSource:
        params_.color = customColor_;
        break;
    default:
        params_.color = paintColor_;
        break;
    }
    UpdateListeners(L"ColorSelection");
}

void WCropBColorDS::SetModeSelection(const VtlStringT& text) {
    modeSelection_ = text;
    // Unmatched text gives mode 0, the first entry's index.
    params_.mode = CropItemIndex(CropModeItems(), text);
    UpdateListeners(L"ModeSelection");
}

// Rounded first (half away from zero, saturated; NaN and infinities are
// refused), then compared with the stored value.
void WCropBColorDS::SetTolerance(int32_t& stored, double value, const wchar_t* name) {
    const auto rounded = evk::RoundDialogValue(value);
    // With 13 stored, 12.6 rounds to 13 and no listener is called, so a control that echoes the
    // value back does not start another round. No range is enforced here.
    if (!rounded || *rounded == stored) return;
    stored = *rounded;
    UpdateListeners(name);
}

void WCropBColorDS::SetNormalToleranceValue(const double& value) {
    SetTolerance(params_.normal, value, L"NormalToleranceValue");
}
void WCropBColorDS::SetHToleranceValue(const double& value) {
    SetTolerance(params_.hue, value, L"HToleranceValue");
}
void WCropBColorDS::SetSToleranceValue(const double& value) {
    SetTolerance(params_.saturation, value, L"SToleranceValue");
}
void WCropBColorDS::SetBToleranceValue(const double& value) {
    SetTolerance(params_.brightness, value, L"BToleranceValue");
}

// The icon attribute carries the GUID under which GetPreviewImageList files the matching swatch;
// the two must use the same table entry.
WXmlNode WCropBColorDS::MakeIconItem(int32_t source) {
    WXmlNode item = document_.CreateNode(L"itemData");
    if (item) item.Attribute(L"icon").SetString(CropItemGuid(CropColorSourceItems(), source).str());
    return item;
}

WXmlNode WCropBColorDS::GetPaintColorPreviewXmlItem() {
    return MakeIconItem(kPaintSource);
}

WXmlNode WCropBColorDS::GetPaperColorPreviewXmlItem() {
    return MakeIconItem(kPaperSource);
}

Framework::ImageList WCropBColorDS::GetPreviewImageList() {
    if (previewImages_) {
        // Swatches are built anew on each read, because WColorImage keeps its own copy of the
        // colour and would not follow paintColor_ or paperColor_. The Release calls drop the
        // creation references, leaving the images to the list.
        auto* paint = new WColorImage(paintColor_);
        previewImages_->SetItem(CropItemGuid(CropColorSourceItems(), kPaintSource), paint);
        auto* paper = new WColorImage(paperColor_);
        previewImages_->SetItem(CropItemGuid(CropColorSourceItems(), kPaperSource), paper);
        paint->Release();
        paper->Release();
    }
    return previewImages_;
}

WXmlNode WCropBColorDS::GetColorItem() {
    return swatchList_ ? swatchList_->GenerateUniqueItem(document_) : WXmlNode();
}

void WCropBColorDS::SetSelectedColorSpec(const VtlUtils::Any& value) {
    ApplyCustomColor(VtlUtils::AnyCast<CLR_COLORSPEC>(value)); // std::bad_cast: nothing changes
}

void WCropBColorDS::SetPickedColor(const CLR_COLORSPEC& colour) {
    ApplyCustomColor(colour);
}

void WCropBColorDS::ApplyCustomColor(const CLR_COLORSPEC& colour) {
    // Stored first, then converted in place: if the conversion fails, the new colour remains in
    // its own model instead of the previous custom colour.
    customColor_ = colour;
    ConvertToImageColorModel(&customColor_, &customColor_, imageType_, ActiveContext());
    // With paint or paper selected, the new colour waits in customColor_ until SetColorSelection
    // picks the custom source.
    if (CropItemIndex(CropColorSourceItems(), colorSelection_) == kCustomSource) params_.color = customColor_;
    // ColorItem is announced too, since the swatch shows the same colour and has no setter of its
    // own to notify for it.
    UpdateListeners(L"SelectedColorSpec,ColorItem");
}

void WCropBColorDS::OnColorPick() {
    // The callback and sample size are set before activation, so they are in place when picking
    // starts. A picked colour arrives through SetPickedColor.
    eyedropper_->RegisterSetColorFunction(
        WJmoEyedropper::SetColorFunction(this, &WCropBColorDS::SetPickedColor));
    eyedropper_->m_wSampleSize = 5;
    eyedropper_->ActivateDesktop(nullptr, false, nullptr, true);
}

void WCropBColorDS::OnHelp() {
    HelpUtils::ShowHelp(kHelpContext, kHelpTopic);
}
