/*
 * Draws the swatch of the most important colour, publishes the page's values and commands by name,
 * and turns edits into new previews. Init copies four values from the record; after that an edit
 * changes the page's own doubles, tells the listeners and then asks the owner for a new result
 * image. The colour is not copied: the swatch reads it from the record through a pointer, so the
 * record has to stay alive for as long as a swatch may be drawn.
 */
#include "dialogs/paletted/range_page.h"

#include "binding/properties.h"
#include "evk_paletted.h"
#include "platform/color/colorcontext.h"
#include "platform/imaging/imaging.h"
#include "platform/raster/rip.h"

void ColorImagePreview::Draw(const Framework::RSVCDC& dc, const DrawParams& params) {
    if (!colour_ || !Framework::IImage::SanitizeDrawParams(dc, params, 1)) return;
    const RECT& r = params.rect;
    const LONG w = r.right - r.left, h = r.bottom - r.top;
    HDC hdc = Framework::GetHDC(dc);
    _RDISPLAY* display = RIPInitializeDisplayEx(hdc);
    if (_RS* rs = RIPCreateRS(nullptr)) {
        if (_RIMAGE* image = RIPCreateImageEx2(RIP_TYPE_RGB, w, h, 0, 0, 1, colour_, nullptr,
                                               ColorSystem::ColorContext::GetActiveColorContext())) {
            RIPSetForegroundClr(nullptr, rs, colour_);
            // The display takes its rectangles with the right and bottom
            // pixels inside.
            const RECT inside{r.left, r.top, r.left + w - 1, r.top + h - 1};
            // With a rectangle from 10 to 42, w is 32 and the right edge handed over is 41, the
            // last column inside the area.
            RIPDisplay(rs, display, hdc, image, nullptr, &inside, &inside, nullptr);
            RIPDestroyImage(image);
        }
        RIPDestroyRS(rs);
    }
    RIPShutdownDisplay(display);
}

PalettedRangePageDS::PalettedRangePageDS() : colourImage_(new Framework::ImageListBase(0)) {}

void PalettedRangePageDS::FillDataSourceMap() {
    using DS = PalettedRangePageDS;
    AddMemberProperty(this, this, L"Importance", &DS::GetImportance, &DS::SetImportance);
    AddReadOnlyMemberProperty(this, this, L"MinImportance", &DS::GetMinImportance);
    AddReadOnlyMemberProperty(this, this, L"MaxImportance", &DS::GetMaxImportance);
    AddMemberProperty(this, this, L"Lightness", &DS::GetLightness, &DS::SetLightness);
    // Lightness and the two colour axes share one pair of limits, 100 to 1000, so a change to the
    // tolerance getters moves the range of three values at once.
    AddReadOnlyMemberProperty(this, this, L"MinLightness", &DS::GetMinTolerance);
    AddReadOnlyMemberProperty(this, this, L"MaxLightness", &DS::GetMaxTolerance);
    AddMemberProperty(this, this, L"GreenRedAxis", &DS::GetGreenRedAxis, &DS::SetGreenRedAxis);
    AddReadOnlyMemberProperty(this, this, L"MinGreenRed", &DS::GetMinTolerance);
    AddReadOnlyMemberProperty(this, this, L"MaxGreenRed", &DS::GetMaxTolerance);
    AddMemberProperty(this, this, L"BlueYellowAxis", &DS::GetBlueYellowAxis, &DS::SetBlueYellowAxis);
    AddReadOnlyMemberProperty(this, this, L"MinBlueYellow", &DS::GetMinTolerance);
    AddReadOnlyMemberProperty(this, this, L"MaxBlueYellow", &DS::GetMaxTolerance);
    AddReadOnlyMemberProperty(this, this, L"IsEnabled", &DS::GetIsEnabled);
    AddReadOnlyMemberProperty(this, this, L"ColorPreviewXmlItem", &DS::GetColorPreviewXmlItem);
    AddReadOnlyMemberProperty(this, this, L"ColorPreviewImage", &DS::GetColorPreviewImage);
    AddReadOnlyMemberProperty(this, this, L"IsColorEnabled", &DS::GetIsEnabled);
    AddMemberCommand(this, this, L"OnResetAll", &DS::OnResetAll);
    AddMemberCommand(this, this, L"OnResetImportance", &DS::OnResetImportance);
    AddMemberCommand(this, this, L"OnResetLightness", &DS::OnResetLightness);
    AddMemberCommand(this, this, L"OnResetGreenRed", &DS::OnResetGreenRed);
    AddMemberCommand(this, this, L"OnResetBlueYellow", &DS::OnResetBlueYellow);
}

// A null record leaves the four values as they were. Nothing is rendered here, so binding the page
// does not itself ask for a preview.
void PalettedRangePageDS::Init(ConvertToPalettedParams* record, PalettedDS* owner) {
    record_ = record;
    owner_ = owner;
    if (record_) {
        importance_ = record_->importance;
        lightness_ = record_->toleranceL;
        greenRed_ = record_->toleranceA;
        blueYellow_ = record_->toleranceB;
    }
    UpdateListeners(L"*");
}

WXmlNode PalettedRangePageDS::GetColorPreviewXmlItem() const {
    WXmlDoc doc(false);
    doc.LoadFromString(L"<PalettedRangePageDS/>");
    WXmlNode item = doc.CreateNode(L"itemData");
    item.Attribute(L"icon").SetString(kColorPreviewKey);
    return item;
}

Framework::ImageList PalettedRangePageDS::GetColorPreviewImage() {
    if (record_ && colourImage_) {
        auto* swatch = new ColorImagePreview(&record_->mostImportantColor);
        // This key is also the "icon" attribute that GetColorPreviewXmlItem writes; the two have
        // to stay the same for the item to name this picture.
        colourImage_->SetItem(kColorPreviewKey, swatch);
        swatch->Release();
    }
    return colourImage_;
}

void PalettedRangePageDS::SetValue(double& field, double value, const wchar_t* name) {
    // An equal value stops here, so a dialog that writes back what it has just read does not set
    // off another render.
    if (value == field) return;
    field = value;
    UpdateListeners(name);
    Render();
}

void PalettedRangePageDS::Reset(double& field, double value, const wchar_t* name) {
    // Unlike SetValue, there is no test for an equal value: a reset publishes and renders even
    // when the field already holds the default.
    field = value;
    UpdateListeners(name);
    Render();
}

void PalettedRangePageDS::OnResetAll() {
    importance_ = kResetImportance;
    lightness_ = kResetLightness;
    greenRed_ = kResetGreenRed;
    blueYellow_ = kResetBlueYellow;
    // The four names go out together and one render follows, where four calls of Reset would
    // render four times.
    UpdateListeners(L"Importance,Lightness,GreenRedAxis,BlueYellowAxis");
    Render();
}

void PalettedRangePageDS::Render() {
    if (owner_) owner_->UpdateResultImage(false);
}
