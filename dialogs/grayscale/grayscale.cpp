/*
 * Converts a picture to gray under the control of a dialog, either by a plain conversion or with
 * six colour weights held in a record that the caller supplies. SetSrcImage must come first, since
 * it makes the result picture; ShowConvGrayscale8or16BitsDlg then takes the record, renders once,
 * installs the views and runs the dialog. After that each changed value goes from its setter into
 * the record, through UpdateResultImage into the result and the pane, and finally to the
 * listeners. The record and the source stay the caller's; the result picture belongs to the data
 * source.
 */
#include "evk_grayscale.h"

#include <algorithm>

#include "binding/properties.h"
#include "dialogs/grayscale/gray_preference.h"
#include "dialogs/previews/dialog_values.h"
#include "dialogs/previews/format_text.h"
#include "dialogs/previews/modal_dialog.h"
#include "dialogs/previews/stretch_blit.h"
#include "platform/color/colorcontext.h"
#include "platform/imaging/imaging.h"
#include "platform/raster/rip.h"
#include "platform/resources/help.h"
#include "platform/resources/resources.h"

namespace {

constexpr const wchar_t* kCaption8Key = L"e2417e67-e9f8-37a7-4cab-86fc131ba059";
constexpr const wchar_t* kCaption16Key = L"1528662f-59d9-6681-4064-f386c86f66dd";
constexpr const wchar_t* kProfileTitleKey = L"fab20f8e-fab8-4bce-81b7-b9bb091c25bf";

// The flag and the six weights, spelled as FillDataSourceMap registers them. The result picture is
// not in the list, so whoever announces these values must announce ResultPreviewImage separately.
constexpr const wchar_t* kAllValues =
    L"UseDefaultColorProfile,RedsValue,YellowsValue,GreenValue,CyansValue,BluesValue,MagentasValue";

} // namespace

// The pane receives UpdateResultImage as a callback, so a render it asks for takes the same path
// as one started by a setter.
WConvGrayscale8or16BitsDS::WConvGrayscale8or16BitsDS()
    : pane_(*this, VtlUtils::Delegate<void(bool)>(this, &WConvGrayscale8or16BitsDS::UpdateResultImage)) {
    pane_.InitializeMarkers();
}

// Only the result is destroyed here, as SetSrcImage created it; the source and the record are
// merely borrowed.
WConvGrayscale8or16BitsDS::~WConvGrayscale8or16BitsDS() {
    record_ = nullptr;
    RIPDestroyImage(result_);
}

// The names registered here are the ones the setters pass to UpdateListeners, so a renamed
// property must change in both places. Note that the greens weight is registered as "GreenValue",
// without the plural the other five have.
void WConvGrayscale8or16BitsDS::FillDataSourceMap() {
    using P = PreviewPane::Entry;
    using DS = WConvGrayscale8or16BitsDS;
    AddReadOnlyMemberProperty(this, this, L"ConvGrayscaleDlgCaption8or16Bits",
                              &DS::GetConvGrayscaleDlgCaption8or16Bits);
    AddReadOnlyMemberProperty(this, this, L"DefaultColorProfileTitle", &DS::GetDefaultColorProfileTitle);
    pane_.Register(this, {P::SourcePreviewImage, P::ResultPreviewImage, P::PreviewImageList,
                          P::ConstraintEnforcer, P::NewMarkerHandler, P::ZoomInToolId, P::ZoomOutToolId,
                          P::PanToolId, P::ActiveToolCursor, P::ActiveZoomPanTool});
    AddMemberProperty(this, this, L"UseDefaultColorProfile", &DS::GetUseDefaultColorProfile,
                      &DS::SetUseDefaultColorProfile);
    pane_.Register(this, {P::Markers, P::SelectedMarkers});
    AddMemberProperty(this, this, L"RedsValue", &DS::GetRedsValue, &DS::SetRedsValue);
    AddMemberProperty(this, this, L"YellowsValue", &DS::GetYellowsValue, &DS::SetYellowsValue);
    AddMemberProperty(this, this, L"GreenValue", &DS::GetGreenValue, &DS::SetGreenValue);
    AddMemberProperty(this, this, L"CyansValue", &DS::GetCyansValue, &DS::SetCyansValue);
    AddMemberProperty(this, this, L"BluesValue", &DS::GetBluesValue, &DS::SetBluesValue);
    AddMemberProperty(this, this, L"MagentasValue", &DS::GetMagentasValue, &DS::SetMagentasValue);
    AddMemberCommand(this, this, L"onOK", &DS::OnOK);
    AddMemberCommand(this, this, L"OnHelp", &DS::OnHelp);
    AddMemberCommand(this, this, L"ResetConversion", &DS::OnResetConversion);
    pane_.Register(this, {P::OnCommitMarker, P::OnZoom, P::ZoomToFitPreview});
}

void WConvGrayscale8or16BitsDS::SetSrcImage(_RIMAGE* image) {
    source_ = image;
    RIPDestroyImage(result_);
    // The result is 8-bit gray with the source's size, whatever depth the dialog was opened for.
    // The matching size matters later: the band rendering in UpdateDialogPreview does nothing when
    // the two differ.
    result_ = RIPCreateImageEx2(RIP_TYPE_GRAY8, RIPGetWidth(image), RIPGetHeight(image), 0, 0, 1, nullptr,
                                nullptr, nullptr);
}

IUserInterfaceMgr::DialogResult WConvGrayscale8or16BitsDS::ShowConvGrayscale8or16BitsDlg(BWLensParams* record,
                                                                                         bool sixteenBits) {
    if (!record) return 1;
    sixteenBits_ = sixteenBits;
    record_ = record;
    // The stored preference replaces the flag the record came with, while its weights are kept.
    // This has to precede the first render, which chooses its path by that flag.
    record_->useDefaultProfile = evk::ReadUseGrayscaleColorProfile() ? 1 : 0;
    UpdateDialogPreview();
    pane_.InstallViews(source_, result_);

    evk::RunModalDialog(this, kDialogGuid);
    return dialogResult_;
}

// There are two ways to the result. An RGB source with the default profile is blitted directly;
// every other case goes through RGB bands, and there the weights are applied only when the flag is
// 0. A source of another type with the flag set thus still uses the bands, but skips the effect.
void WConvGrayscale8or16BitsDS::UpdateDialogPreview() {
    if (!record_ || !result_ || !source_) return;
    const int32_t width = RIPGetWidth(source_);
    const int32_t height = RIPGetHeight(source_);
    if (record_->useDefaultProfile != 0 && RIPGetImageType(source_) == RIP_TYPE_RGB) {
        // The plain gray conversion of an RGB picture needs no RGB copy of
        // it: the blit converts it straight into the result.
        evk::StretchBlitWholeImage(result_, RIPGetWidth(result_), RIPGetHeight(result_), source_, width,
                                   height, RIP_ROP_COPY);
        return;
    }
    if (RIPGetWidth(result_) != width || RIPGetHeight(result_) != height) return;
    _RS* rs = RIPCreateRS();
    if (!rs) return;
    // The source goes through RGB, the weights and the blit into the result
    // in bands of rows: every pixel's gray depends on that pixel alone, so
    // the result is the one of a whole RGB copy, at the memory of the bands.
    // The result's pixels as they were come back should a band fail.
    const ColorSystem::ColorContext* context = ColorSystem::ColorContext::GetActiveColorContext();
    const bool weights = record_->useDefaultProfile == 0;
    // The share keeps the old pixels for the restore below. If it cannot be had, or the result
    // cannot be prepared for writing, nothing is rendered and the result keeps its content.
    _RIMAGE* before = RIPShareImage(result_);
    if (before && RIPPrepareWholeWrite(result_)) {
        const bool rendered =
            evk::RenderBandsOnThreads(RIP_TYPE_RGB, width, height, [&](_RIMAGE* rgb, int32_t y, int32_t rows) {
                // The rectangle is inclusive and counted within the band, not the picture, with
                // top holding the larger row. For a band at y = 64 with 32 rows, source rows 64 to
                // 95 land in rgb rows 0 to 31, the rectangle's top is 31 and its bottom 0, and the
                // gray goes back to result rows 64 to 95.
                const RECT band{0, rows - 1, width - 1, 0};
                if (!RIPConvertImageToImage(rs, rgb, 0, 0, source_, 0, y, width, rows)) return false;
                // The effect reads and writes the same band image, so the weighted pixels replace
                // the converted ones before the last step turns them into gray.
                if (weights && !IMGDoEffect(kGrayscaleEffect, record_, rgb, &band, &band, rgb, nullptr, nullptr,
                                            nullptr, context))
                    return false;
                return RIPConvertImageToImage(nullptr, result_, 0, y, rgb, 0, 0, width, rows) != 0;
            });
        if (!rendered) RIPConvertImageToImage(nullptr, result_, 0, 0, before, 0, 0, width, height);
    }
    RIPDestroyImage(before);
    RIPDestroyRS(rs);
}

void WConvGrayscale8or16BitsDS::UpdateResultImage(bool reset) {
    // Without views there is nothing to show, so a call before InstallViews renders nothing; for
    // that reason the dialog's first picture comes from a direct UpdateDialogPreview call.
    if (!pane_.HasViews()) return;
    UpdateDialogPreview();
    pane_.ShowResult(result_, reset);
}

void WConvGrayscale8or16BitsDS::InitConvertGray8or16BitsDS() {
    if (!record_) return;
    record_->useDefaultProfile = 1;
    record_->reds = 40;
    record_->yellows = 90;
    record_->greens = 75;
    record_->cyans = 60;
    record_->blues = 20;
    record_->magentas = 40;
}

void WConvGrayscale8or16BitsDS::UpdateControls() {
    UpdateListeners(kAllValues);
}

// Puts the defaults into the record and announces the values, but does not render. The caller does
// that when true comes back; false means there is no record and nothing was changed.
bool WConvGrayscale8or16BitsDS::PreReset() {
    if (!record_) return false;
    InitConvertGray8or16BitsDS();
    UpdateControls();
    return true;
}

// ---- texts ------------------------------------------------------------------

VtlStringT WConvGrayscale8or16BitsDS::GetConvGrayscaleDlgCaption8or16Bits() const {
    return Framework::Resources::GetCaption(sixteenBits_ ? kCaption16Key : kCaption8Key);
}

VtlStringT WConvGrayscale8or16BitsDS::GetDefaultColorProfileTitle() const {
    VtlStringT name;
    // Without a grayscale profile the name stays empty and the title is formatted around the empty
    // text.
    if (auto profile =
            ColorSystem::ColorContext::GetApplicationDefaultColorContext()->GetGrayscaleColorProfile())
        name = profile->GetName();
    return evk::FormatWithOneString(Framework::Resources::GetString(kProfileTitleKey), name);
}

// ---- values -----------------------------------------------------------------

int WConvGrayscale8or16BitsDS::GetUseDefaultColorProfile() const {
    return record_ ? record_->useDefaultProfile : 0;
}

void WConvGrayscale8or16BitsDS::SetUseDefaultColorProfile(const int& value) {
    // The numbers themselves are compared, so going from 1 to 2 counts as a change although both
    // select the default profile.
    if (!record_ || value == record_->useDefaultProfile) return;
    record_->useDefaultProfile = value;
    UpdateResultImage(false);
    UpdateListeners(L"UseDefaultColorProfile,ResultPreviewImage");
}

// The incoming value is compared before rounding: a value that rounds to the
// stored weight still renders and announces.
void WConvGrayscale8or16BitsDS::SetWeight(int32_t& weight, double value, const wchar_t* announcement) {
    if (evk::IsSameDialogValue(value, weight)) return;
    auto rounded = evk::RoundDialogValue(value);
    if (!rounded) return;
    weight = *rounded;
    UpdateResultImage(false);
    UpdateListeners(announcement);
}

// The six weight getters widen the stored whole number to double and give 0 while there is no
// record.
double WConvGrayscale8or16BitsDS::GetRedsValue() const {
    return record_ ? record_->reds : 0.0;
}
double WConvGrayscale8or16BitsDS::GetYellowsValue() const {
    return record_ ? record_->yellows : 0.0;
}
double WConvGrayscale8or16BitsDS::GetGreenValue() const {
    return record_ ? record_->greens : 0.0;
}
double WConvGrayscale8or16BitsDS::GetCyansValue() const {
    return record_ ? record_->cyans : 0.0;
}
double WConvGrayscale8or16BitsDS::GetBluesValue() const {
    return record_ ? record_->blues : 0.0;
}
double WConvGrayscale8or16BitsDS::GetMagentasValue() const {
    return record_ ? record_->magentas : 0.0;
}

void WConvGrayscale8or16BitsDS::SetRedsValue(const double& value) {
    if (record_) SetWeight(record_->reds, value, L"RedsValue,ResultPreviewImage");
}
void WConvGrayscale8or16BitsDS::SetYellowsValue(const double& value) {
    if (record_) SetWeight(record_->yellows, value, L"YellowsValue,ResultPreviewImage");
}
void WConvGrayscale8or16BitsDS::SetGreenValue(const double& value) {
    if (record_) SetWeight(record_->greens, value, L"GreenValue,ResultPreviewImage");
}
void WConvGrayscale8or16BitsDS::SetCyansValue(const double& value) {
    if (record_) SetWeight(record_->cyans, value, L"CyansValue,ResultPreviewImage");
}
void WConvGrayscale8or16BitsDS::SetBluesValue(const double& value) {
    if (record_) SetWeight(record_->blues, value, L"BluesValue,ResultPreviewImage");
}
void WConvGrayscale8or16BitsDS::SetMagentasValue(const double& value) {
    if (record_) SetWeight(record_->magentas, value, L"MagentasValue,ResultPreviewImage");
}

void WConvGrayscale8or16BitsDS::SetPreview(int& value) {
    if (value != GetPreview()) preview_ = value != 0;
}

// ---- commands ---------------------------------------------------------------

void WConvGrayscale8or16BitsDS::OnOK() {
    // The preference is written only on this command, so a flag changed in a dialog left another
    // way does not reach the next run. The result 0 set below is what the dialog runner takes as
    // acceptance.
    if (record_) evk::WriteUseGrayscaleColorProfile(record_->useDefaultProfile != 0);
    dialogResult_ = 0;
}

void WConvGrayscale8or16BitsDS::OnHelp() {
    HelpUtils::ShowHelp(15, L"IDDH_CONVGRAY");
}

void WConvGrayscale8or16BitsDS::OnResetConversion() {
    if (!PreReset()) return;
    // PreReset has already announced the flag and the weights, so only the render and the
    // picture's announcement remain.
    UpdateResultImage(false);
    UpdateListeners(L"ResultPreviewImage");
}
