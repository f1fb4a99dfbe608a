/*
 * Lets the user choose a new pixel size, resolution and resampling mode for an image, and
 * estimates how long a super-resolution run would take. ShowResampleDialog copies the record, Init
 * derives the dialog's state from the copy, the setters change that state while the dialog is
 * open, and OnOK settles it before the rounded values go back. New sizes are held in pixels and
 * percentages as physical ones, both converted for display. Size, resolution and mode changes
 * restart an estimate countdown; the result comes from another thread through a shared link
 * guarded by a mutex.
 */
#include "evk_resample.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "binding/properties.h"
#include "dialogs/previews/item_list.h"
#include "dialogs/previews/modal_dialog.h"
#include "platform/color/colorspec.h"
#include "platform/raster/rip.h"
#include "platform/resources/help.h"
#include "platform/resources/resources.h"
#include "platform/uiframework/component.h"
#include "platform/units/units.h"
#include "platform/units/vtlutl.h"

namespace {

constexpr int kUnitSet = 2;
constexpr int64_t kMaxUpscalePixels = 1431655765; // a third of 4294967295

using Mode = EVK_RESAMPLE_PARAMS::OPT_TYPE;

// The values index the table in ModeGuid, so the order here and the order there have to change
// together.
enum class ModeKey { ScaleAntiAliased, ScalePlain, Photograph, NoiseReduction };

// The four identifiers, parsed once.
const VtlUtils::Guid& ModeGuid(ModeKey key) {
    static const VtlUtils::Guid ids[] = {
        VtlUtils::Guid::FromString(BaseResampleDialogDS::kModeScaleAntiAliased),
        VtlUtils::Guid::FromString(BaseResampleDialogDS::kModeScalePlain),
        VtlUtils::Guid::FromString(BaseResampleDialogDS::kModePhotograph),
        VtlUtils::Guid::FromString(BaseResampleDialogDS::kModeNoiseReduction),
    };
    return ids[static_cast<int>(key)];
}

const VtlUtils::Guid& ScaleId(bool antiAlias) {
    return ModeGuid(antiAlias ? ModeKey::ScaleAntiAliased : ModeKey::ScalePlain);
}

// Rounds half away from zero into 64 bits, saturating.
int64_t RoundPixels(double v) {
    // NaN becomes 0, which the callers treat like any other size below one pixel.
    if (std::isnan(v)) return 0;
    const double r = std::round(v);
    // The limit lies a little under 2^63 (about 9.223e18), so the cast at the end cannot overflow.
    if (r >= 9.2e18) return INT64_MAX;
    if (r <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(r);
}

// Both bounds have to lie within 32 bits themselves, as the cast does not check the result.
int32_t ClampToInt32(int64_t v, int64_t lo, int64_t hi) {
    return static_cast<int32_t>(std::clamp(v, lo, hi));
}

// a / b, or 1 where b is no usable divisor (a record without a size or a
// resolution).
double Ratio(double a, double b) {
    return (std::isfinite(b) && b != 0.0) ? a / b : 1.0;
}

// The gate of the size, percentage and resolution setters: zero, negative, infinite and NaN input
// is ignored there, which also keeps these values from becoming a zero divisor.
bool Usable(double v) {
    return std::isfinite(v) && v > 0.0;
}

bool InUnitSet(int unit) {
    for (const int* u = UNITGetUnitArray(kUnitSet); *u != UNIT_END; ++u)
        if (*u == unit) return true;
    return false;
}

double InInches(double base) {
    return UNITConvertBaseToUnit(UNIT_INCH, 0.0, base);
}

// The maximum resolution for a pixel count: resolution x 30000 div pixels
// in 64 bits, clamped to 10 ... 10000; a count below 1 gives the smallest.
double MaxResolution(int32_t resolution, int32_t pixels) {
    if (pixels < 1) return BaseResampleDialogDS::kMinResolution;
    // This is the resolution at which the image, kept at its physical size, reaches the pixel
    // limit: 2000 pixels at 300 dots per inch give 300 x 30000 / 2000 = 4500.
    const int64_t m = int64_t(resolution) * BaseResampleDialogDS::kMaxPixels / int64_t(pixels);
    return std::clamp(double(m), BaseResampleDialogDS::kMinResolution, BaseResampleDialogDS::kMaxResolution);
}

double PercentMax(int32_t pixels) {
    if (pixels < 1) return 1.0; // the smallest maximum: the minimum itself
    // The percentage that brings the size to 30000 pixels, with half a percent on top for an even
    // count: 2000 pixels give (1000 + 3000000) / 2000 = 1500.5.
    const double m = double(int64_t(pixels) / 2 + 3000000) / double(pixels);
    return std::min(m, 3000000.0);
}

} // namespace

BaseResampleDialogDS::BaseResampleDialogDS() : link_(std::make_shared<EstimateLink>()) {
    link_->owner = this;
    doc_.LoadFromString(L"<ResampleDialogDS/>");
    units_ = XmlContainer(doc_);
    units_ = doc_.CreateNode(L"container");
    InitUnitItems();
    // The effect may be missing; OnStartEstimation then returns at once and the dialog works
    // without an estimate.
    effect_ = VtlFX::GetEffectInterface(VtlFX::kEffectSuperResolution);
    timer_.Subscribe(VtlUtils::Delegate<void()>(this, &BaseResampleDialogDS::OnStartEstimation));
}

// Taking the link's mutex makes the destructor wait for a completion that is just posting its
// call, so the owner cannot vanish between that completion's check and the storing of its handle.
BaseResampleDialogDS::~BaseResampleDialogDS() {
    // From here on no completion schedules a call and no scheduled call
    // reaches the object; the future is released without waiting.
    std::lock_guard<std::mutex> lock(link_->mutex);
    link_->owner = nullptr;
    link_->handle.reset();
}

void BaseResampleDialogDS::FillDataSourceMap() {
    using T = BaseResampleDialogDS;
    auto ro = [this](const wchar_t* name, auto getter) {
        AddReadOnlyMemberProperty(this, this, name, getter);
    };
    auto rw = [this](const wchar_t* name, auto getter, auto setter) {
        AddMemberProperty(this, this, name, getter, setter);
    };
    ro(L"WidthText", &T::GetWidthText);
    ro(L"HeightText", &T::GetHeightText);
    ro(L"HorizontalText", &T::GetHorizontalText);
    ro(L"VerticalText", &T::GetVerticalText);
    ro(L"OriginalSizeText", &T::GetOriginalSizeText);
    ro(L"NewSizeText", &T::GetNewSizeText);
    ro(L"OriginalPixelSizeText", &T::GetOriginalPixelSizeText);
    ro(L"NewPixelSizeText", &T::GetNewPixelSizeText);
    ro(L"EstimatedTimeStamp", &T::GetEstimatedTimeStamp);
    rw(L"Width", &T::GetWidth, &T::SetWidth);
    ro(L"WidthMinValue", &T::GetWidthMinValue);
    ro(L"WidthMaxValue", &T::GetWidthMaxValue);
    ro(L"WidthDisplayUnit", &T::GetWidthDisplayUnit);
    ro(L"WidthResolution", &T::GetWidthResolution);
    ro(L"WidthDecimalPlaces", &T::GetWidthDecimalPlaces);
    rw(L"Height", &T::GetHeight, &T::SetHeight);
    ro(L"HeightMinValue", &T::GetHeightMinValue);
    ro(L"HeightMaxValue", &T::GetHeightMaxValue);
    ro(L"HeightDisplayUnit", &T::GetHeightDisplayUnit);
    ro(L"HeightResolution", &T::GetHeightResolution);
    ro(L"HeightDecimalPlaces", &T::GetHeightDecimalPlaces);
    rw(L"WidthPercent", &T::GetWidthPercent, &T::SetWidthPercent);
    ro(L"WidthPercentMinValue", &T::GetWidthPercentMinValue);
    ro(L"WidthPercentMaxValue", &T::GetWidthPercentMaxValue);
    ro(L"WidthPercentDisplayUnit", &T::GetWidthPercentDisplayUnit);
    rw(L"HeightPercent", &T::GetHeightPercent, &T::SetHeightPercent);
    ro(L"HeightPercentMinValue", &T::GetHeightPercentMinValue);
    ro(L"HeightPercentMaxValue", &T::GetHeightPercentMaxValue);
    ro(L"HeightPercentDisplayUnit", &T::GetHeightPercentDisplayUnit);
    ro(L"IsEnabled", &T::IsEnabled);
    rw(L"HorizontalRes", &T::GetHorizontalRes, &T::SetHorizontalRes);
    ro(L"HorizontalResMinValue", &T::GetHorizontalResMinValue);
    ro(L"HorizontalResMaxValue", &T::GetHorizontalResMaxValue);
    ro(L"HorizontalResDisplayUnit", &T::GetHorizontalResDisplayUnit);
    rw(L"VerticalRes", &T::GetVerticalRes, &T::SetVerticalRes);
    ro(L"VerticalResMinValue", &T::GetVerticalResMinValue);
    ro(L"VerticalResMaxValue", &T::GetVerticalResMaxValue);
    ro(L"VerticalResDisplayUnit", &T::GetVerticalResDisplayUnit);
    ro(L"UnitsList", &T::GetUnitsList);
    rw(L"SelectedUnitType", &T::GetSelectedUnitType, &T::SetSelectedUnitType);
    rw(L"IdenticalValues", &T::GetIdenticalValues, &T::SetIdenticalValues);
    ro(L"IsIdenticalEnabled", &T::IsIdenticalEnabled);
    rw(L"AspectRatio", &T::GetAspectRatio, &T::SetAspectRatio);
    rw(L"OriginalSize", &T::GetOriginalSize, &T::SetOriginalSize);
    ro(L"NoiseReductionMin", &T::GetNoiseReductionMin);
    ro(L"NoiseReductionMax", &T::GetNoiseReductionMax);
    rw(L"NoiseReductionValue", &T::GetNoiseReductionValue, &T::SetNoiseReductionValue);
    ro(L"NoiseReductionEnabled", &T::IsNoiseReductionEnabled);
    // SetCurrentMode has two overloads; the cast picks the one that takes the identifier's text.
    rw(L"CurrentMode", &T::GetCurrentMode, static_cast<void (T::*)(const VtlStringT&)>(&T::SetCurrentMode));
    ro(L"IsUpscaling", &T::IsUpscaling);
    ro(L"IsEstimatedTextVisible", &T::IsEstimatedTextVisible);
    AddMemberCommand(this, this, L"OnOK", &T::OnOK);
    AddMemberCommand(this, this, L"OnReset", &T::OnReset);
    AddMemberCommand(this, this, L"OnHelp", &T::OnHelp);
}

// ---- showing ------------------------------------------------------------

bool BaseResampleDialogDS::ShowResampleDialog(EVK_RESAMPLE_PARAMS& record) {
    // The dialog works on this copy, so a cancelled dialog leaves the caller's record untouched.
    // The copy also keeps the opening values that OnReset returns to.
    work_ = record;
    Init();
    const bool closedWithResult = evk::RunModalDialog(this, kDialogGuid);
    // OnOK sets ok_, but the run has to end with a result as well; either one alone counts as
    // cancelled.
    ok_ = ok_ && closedWithResult;
    if (!ok_) return false;
    // The shown values; OnOK brought them into the record's range.
    if (!originalSize_) {
        record.width = ClampToInt32(RoundPixels(newW_), 1, INT32_MAX);
        record.height = ClampToInt32(RoundPixels(newH_), 1, INT32_MAX);
    }
    record.horizontalRes = ClampToInt32(RoundPixels(newHRes_), 1, INT32_MAX);
    record.verticalRes = ClampToInt32(RoundPixels(newVRes_), 1, INT32_MAX);
    // The width and height written are pixel counts whichever unit the dialog displayed, so the
    // unit that goes with them is the pixel.
    record.unit = UNIT_PIXEL;
    record.keepAspectRatio = aspect_ ? 1 : 0;
    record.antiAlias = antiAlias_ ? 1 : 0;
    record.mode = mode_;
    // The fraction is dropped, not rounded: 2.7 is stored as 2, and 5 is first brought down to 3.
    record.noiseReduction = static_cast<int32_t>(std::trunc(std::clamp(noise_, -1.0, 3.0)));
    record.estimatedSeconds = work_.estimatedSeconds;
    return true;
}

// Brings the object to the state of a freshly opened dialog. The unit and the resolutions have to
// be set before the base sizes, because ToBaseW and ToBaseH read them. New and original
// resolutions are equal at that point, so the base sizes come out the same for either choice in
// WidthDisplayResolution.
void BaseResampleDialogDS::Init() {
    ok_ = false;
    NewGeneration(); // a completion of an earlier show is ignored
    timer_.Stop();
    estimating_ = false;
    work_.estimatedSeconds = -1;
    displayUnit_ = work_.unit;
    antiAlias_ = work_.antiAlias != 0;
    newW_ = origW_ = work_.width;
    newH_ = origH_ = work_.height;
    newHRes_ = origHRes_ = work_.horizontalRes;
    newVRes_ = origVRes_ = work_.verticalRes;
    origWBase_ = ToBaseW(work_.width);
    origHBase_ = ToBaseH(work_.height);
    SetSizeText(newW_, newH_);
    maxHRes_ = MaxResolution(work_.horizontalRes, work_.width);
    maxVRes_ = MaxResolution(work_.verticalRes, work_.height);
    if (work_.horizontalRes == work_.verticalRes) {
        identical_ = true;
        aspect_ = true;
        // One value drives both axes, so the stricter limit has to hold for both: 2000 x 1000
        // pixels at 300 give 4500 and 9000, and both become 4500.
        maxHRes_ = maxVRes_ = std::min(maxHRes_, maxVRes_);
    }
    noise_ = work_.noiseReduction;
    // The new size still equals the original, so IsUpscaling answers 0 and a super-resolution mode
    // in the record opens as anti-aliased scaling.
    SetCurrentMode(static_cast<Mode>(work_.mode), antiAlias_);
    widthPct_ = heightPct_ = 100.0;
    Announce(
        L"IdenticalValues,AspectRatio,NewSizeText,OriginalSizeText,NewPixelSizeText,OriginalPixelSizeText");
    Announce(L"HorizontalResMaxValue,VerticalResMaxValue");
    Announce(L"CurrentMode,IsUpscaling");
    Announce(L"NoiseReductionValue,NoiseReductionEnabled");
}

void BaseResampleDialogDS::InitUnitItems() {
    // The "@index" of an entry is the unit's own code and not its place in the list;
    // SetSelectedUnitType reads it back as a unit.
    for (const int* u = UNITGetUnitArray(kUnitSet); *u != UNIT_END; ++u) {
        const VtlStringT text = UNITGetUnitAsString(*u, 1);
        evk::ItemList::AddItem(units_, text.c_str(), {{L"@index", *u}, {L"@text", text}});
    }
}

// One further unit item; the offered list itself is built by InitUnitItems.

void BaseResampleDialogDS::AddUnitItem(int unit, const VtlStringT& text) {
    evk::ItemList::AddItem(units_, text.c_str(), {{L"@index", unit}, {L"@text", text}});
}

double BaseResampleDialogDS::ConvertWidthResolution(double dotsPerInch) {
    // Turns dots per inch into dots per 100000 centimetres, the resolution the unit functions are
    // given here: 300 becomes about 11811024. The result stays a double, so adding 0.5 does not
    // round it by itself.
    return dotsPerInch * 100000.0 / 2.54 + 0.5;
}

double BaseResampleDialogDS::ConvertHeightResolution(double dotsPerInch) {
    return dotsPerInch * 100000.0 / 2.54 + 0.5;
}

double BaseResampleDialogDS::WidthDisplayResolution() const {
    // In pixel units the original resolution is used for both directions of the conversion, so a
    // new resolution alone does not alter how a pixel count is shown. In physical units the new
    // resolution decides how large the pixels are.
    return ConvertWidthResolution(displayUnit_ == UNIT_PIXEL ? origHRes_ : newHRes_);
}

double BaseResampleDialogDS::HeightDisplayResolution() const {
    return ConvertHeightResolution(displayUnit_ == UNIT_PIXEL ? origVRes_ : newVRes_);
}

double BaseResampleDialogDS::ToBaseW(double pixels) const {
    return UNITConvertUnitToBase(UNIT_PIXEL, WidthDisplayResolution(), pixels);
}
double BaseResampleDialogDS::ToBaseH(double pixels) const {
    return UNITConvertUnitToBase(UNIT_PIXEL, HeightDisplayResolution(), pixels);
}
double BaseResampleDialogDS::FromBaseW(double base) const {
    return UNITConvertBaseToUnit(UNIT_PIXEL, WidthDisplayResolution(), base);
}
double BaseResampleDialogDS::FromBaseH(double base) const {
    return UNITConvertBaseToUnit(UNIT_PIXEL, HeightDisplayResolution(), base);
}

// The pixel size of a shown percentage of the original, computed in pixels
// so that an exact half stays a half: in pixel units the shown percentage is
// the pixel percentage, otherwise the physical one at the new resolution.
double BaseResampleDialogDS::WidthPixelsAt(double shownPercent) const {
    // With 1000 original pixels and a resolution going from 300 to 600, a shown 100 percent means
    // 1000 pixels in pixel units, but 2000 in inches, where the physical size is kept at twice the
    // density.
    const double pixels = shownPercent * origW_ / 100.0;
    return displayUnit_ == UNIT_PIXEL ? pixels : pixels * Ratio(newHRes_, origHRes_);
}
double BaseResampleDialogDS::HeightPixelsAt(double shownPercent) const {
    const double pixels = shownPercent * origH_ / 100.0;
    return displayUnit_ == UNIT_PIXEL ? pixels : pixels * Ratio(newVRes_, origVRes_);
}

// The stored (physical) percentage of a shown one.
double BaseResampleDialogDS::StoredWidthPercent(double shown) const {
    // The inverse of GetWidthPercent: when the resolution goes from 300 to 600, 200 percent shown
    // in pixels is stored as 100, since twice the pixels at twice the density cover the same
    // length.
    return displayUnit_ == UNIT_PIXEL ? shown * Ratio(origHRes_, newHRes_) : shown;
}
double BaseResampleDialogDS::StoredHeightPercent(double shown) const {
    return displayUnit_ == UNIT_PIXEL ? shown * Ratio(origVRes_, newVRes_) : shown;
}

// ---- texts --------------------------------------------------------------

VtlStringT BaseResampleDialogDS::DataSizeText(double width, double height) const {
    const uint64_t bits = uint64_t(std::max<int32_t>(work_.bitsPerPlane, 0));
    const uint64_t w = uint64_t(std::clamp<int64_t>(RoundPixels(width), 0, INT32_MAX));
    const uint64_t h = uint64_t(std::clamp<int64_t>(RoundPixels(height), 0, INT32_MAX));
    // Rows are padded to whole 32-bit words: 1001 pixels of 24 bits are 24024 bits, rounded up to
    // 751 words or 3004 bytes. Both factors are below 2^31, so their product fits in 64 bits.
    const uint64_t row = (bits * w + 31) / 32 * 4;
    const uint64_t bytes = h != 0 && row > UINT64_MAX / h ? UINT64_MAX : row * h; // saturated
    return VtlUtl::FormatDataSize(bytes);
}

void BaseResampleDialogDS::SetSizeText(double width, double height) {
    sizeText_ = DataSizeText(width, height);
}

VtlStringT BaseResampleDialogDS::GetOriginalSizeText() const {
    return DataSizeText(origW_, origH_);
}

static int TextWithDecimals(int unit) {
    return (unit == UNIT_POINT || unit == UNIT_PIXEL || unit == UNIT_DIDOT) ? 0 : 1;
}

// This is the original width, fixed in Init, in the unit now displayed; edits of the new width do
// not change it. GetHeightText does the same for the height.
VtlStringT BaseResampleDialogDS::GetWidthText() const {
    return UNITConvToUnitAndString(origWBase_, displayUnit_, ConvertWidthResolution(origHRes_),
                                   TextWithDecimals(displayUnit_));
}

VtlStringT BaseResampleDialogDS::GetHeightText() const {
    return UNITConvToUnitAndString(origHBase_, displayUnit_, ConvertHeightResolution(origVRes_),
                                   TextWithDecimals(displayUnit_));
}

VtlStringT BaseResampleDialogDS::GetHorizontalText() const {
    return VtlStringT::Formatted(L"%d", static_cast<int>(origHRes_));
}

VtlStringT BaseResampleDialogDS::GetVerticalText() const {
    return VtlStringT::Formatted(L"%d", static_cast<int>(origVRes_));
}

VtlStringT BaseResampleDialogDS::GetOriginalPixelSizeText() const {
    return VtlStringT::Formatted(L"%lld x %lld px", static_cast<long long>(RoundPixels(origW_)),
                                 static_cast<long long>(RoundPixels(origH_)));
}

VtlStringT BaseResampleDialogDS::GetNewPixelSizeText() const {
    return VtlStringT::Formatted(L"%lld x %lld px", static_cast<long long>(RoundPixels(newW_)),
                                 static_cast<long long>(RoundPixels(newH_)));
}

VtlStringT BaseResampleDialogDS::GetEstimatedTimeStamp() const {
    if (estimating_) return Framework::Resources::GetCaption(kEstimatingCaptionKey);
    const int s = work_.estimatedSeconds;
    if (s < 0) return VtlStringT(); // no estimate yet
    // 3725 seconds give 1 hour, 2 minutes and 5 seconds, shown as 01:02:05.
    const int h = s / 3600;
    const int m = (s - 3600 * h) / 60;
    return VtlStringT::Formatted(L"%02i:%02i:%02i", h, m, s - 60 * (60 * h + m));
}

// ---- sizes --------------------------------------------------------------

double BaseResampleDialogDS::GetWidth() const {
    // Sizes travel between the dialog and this object in base units; SetWidth takes the same kind
    // of value and turns it back into pixels.
    return ToBaseW(newW_);
}
double BaseResampleDialogDS::GetHeight() const {
    return ToBaseH(newH_);
}
double BaseResampleDialogDS::GetWidthMinValue() const {
    return ToBaseW(1.0);
}
double BaseResampleDialogDS::GetWidthMaxValue() const {
    // A published limit for the dialog: SetWidth itself checks that the value is finite and above
    // zero, not that it stays below this.
    return ToBaseW(kMaxPixels);
}
double BaseResampleDialogDS::GetHeightMinValue() const {
    return ToBaseH(1.0);
}
double BaseResampleDialogDS::GetHeightMaxValue() const {
    return ToBaseH(kMaxPixels);
}
double BaseResampleDialogDS::GetWidthResolution() const {
    return WidthDisplayResolution();
}
double BaseResampleDialogDS::GetHeightResolution() const {
    return HeightDisplayResolution();
}
unsigned int BaseResampleDialogDS::GetWidthDecimalPlaces() const {
    return UNITGetDefDecimalPrecision(displayUnit_);
}
unsigned int BaseResampleDialogDS::GetHeightDecimalPlaces() const {
    return UNITGetDefDecimalPrecision(displayUnit_);
}

double BaseResampleDialogDS::GetWidthPercent() const {
    // The stored percentage is physical. With 100 stored and the resolution doubled, the image
    // needs twice the pixels, so pixel units show 200.
    if (displayUnit_ == UNIT_PIXEL) return widthPct_ * Ratio(newHRes_, origHRes_);
    return widthPct_;
}

double BaseResampleDialogDS::GetHeightPercent() const {
    if (displayUnit_ == UNIT_PIXEL) return heightPct_ * Ratio(newVRes_, origVRes_);
    return heightPct_;
}

double BaseResampleDialogDS::GetWidthPercentMaxValue() const {
    return PercentMax(work_.width);
}

double BaseResampleDialogDS::GetHeightPercentMaxValue() const {
    return PercentMax(work_.height);
}

int BaseResampleDialogDS::IsEnabled() const {
    // With the pixel count locked there is nothing to edit in pixel units. In a physical unit the
    // size stays editable, because the setters then change the resolution instead of the pixels.
    return displayUnit_ == UNIT_PIXEL && originalSize_ ? 0 : 1;
}

long BaseResampleDialogDS::GetWidthInPixels() const {
    return static_cast<long>(RoundPixels(newW_));
}
long BaseResampleDialogDS::GetHeightInPixels() const {
    return static_cast<long>(RoundPixels(newH_));
}
long BaseResampleDialogDS::GetOriginalWidthInPixels() const {
    return static_cast<long>(RoundPixels(origW_));
}
long BaseResampleDialogDS::GetOriginalHeightInPixels() const {
    return static_cast<long>(RoundPixels(origH_));
}

// Takes a width in base units and stores its physical percentage; it does not touch the pixel
// count. In pixel units the quotient is a pixel percentage first: 1500 of 1000 pixels is 150, and
// with the resolution doubled from 300 to 600 it is stored as 75.
void BaseResampleDialogDS::UpdateWidthPercent(double width) {
    double p = width * 100.0;
    if (origWBase_ > 0.0)
        p /= origWBase_;
    else
        p = widthPct_; // no original size to compare with
    if (displayUnit_ == UNIT_PIXEL && origWBase_ > 0.0) p *= Ratio(origHRes_, newHRes_);
    widthPct_ = p;
    Announce(L"WidthPercent");
    Announce(L"IsUpscaling,NoiseReductionEnabled");
}

void BaseResampleDialogDS::UpdateHeightPercent(double height) {
    double p = height * 100.0;
    if (origHBase_ > 0.0)
        p /= origHBase_;
    else
        p = heightPct_;
    if (displayUnit_ == UNIT_PIXEL && origHBase_ > 0.0) p *= Ratio(origVRes_, newVRes_);
    heightPct_ = p;
    Announce(L"HeightPercent");
    Announce(L"IsUpscaling,NoiseReductionEnabled");
}

void BaseResampleDialogDS::UpdateWidth() {
    // Used after a resolution change: the stored percentage stays and the pixel count follows.
    // 1000 pixels at 300 become 2000 at 600, by either branch of WidthPixelsAt, so the physical
    // size is kept.
    newW_ = WidthPixelsAt(GetWidthPercent());
    Announce(L"Width,WidthPercent");
    Announce(L"IsUpscaling,NoiseReductionEnabled");
}

void BaseResampleDialogDS::UpdateHeight() {
    newH_ = HeightPixelsAt(GetHeightPercent());
    Announce(L"Height,HeightPercent");
    Announce(L"IsUpscaling,NoiseReductionEnabled");
}

// The width leads and the other values follow it. Without the original-size lock the pixel count
// changes; with it the pixels stay and the resolution takes up the change. The percentage has to
// be updated before the aspect-ratio step, which reads it through GetWidthPercent to give the
// height the same share.
void BaseResampleDialogDS::SetWidth(const double& value) {
    if (!Usable(value)) return;
    const double v = value;
    if (!originalSize_) newW_ = FromBaseW(v);
    UpdateWidthPercent(v);
    if (aspect_) {
        const double h = GetWidthPercent() * origHBase_ / 100.0;
        if (!originalSize_) newH_ = HeightPixelsAt(GetWidthPercent());
        UpdateHeightPercent(h);
        // Without an original height h is 0, and the test keeps it from becoming a divisor; the
        // vertical resolution then stays as it is.
        if (originalSize_ && Usable(h)) {
            newVRes_ = origH_ / InInches(h);
            Announce(L"VerticalRes");
        }
        Announce(L"Height,HeightPercent");
    }
    if (originalSize_) {
        // The fixed pixels are spread over the new length: 3000 pixels over 10 inches give 300
        // dots per inch, over 5 inches 600.
        newHRes_ = origW_ / InInches(v);
        Announce(L"HorizontalRes");
    } else {
        SetSizeText(newW_, newH_);
        Announce(L"NewSizeText,NewPixelSizeText");
    }
    // Has to follow the size changes: a smaller size may no longer enlarge the image, and the
    // super-resolution modes are allowed for enlargements alone.
    EnforceValidMode();
    Announce(L"Width,WidthPercent");
    UpdateEstimatedTime();
}

// The mirror of SetWidth with the height leading. The two share their order of steps, so a change
// to one belongs in the other as well.
void BaseResampleDialogDS::SetHeight(const double& value) {
    if (!Usable(value)) return;
    const double v = value;
    if (!originalSize_) newH_ = FromBaseH(v);
    UpdateHeightPercent(v);
    if (aspect_) {
        const double w = GetHeightPercent() * origWBase_ / 100.0;
        if (!originalSize_) newW_ = WidthPixelsAt(GetHeightPercent());
        UpdateWidthPercent(w);
        if (originalSize_ && Usable(w)) {
            newHRes_ = origW_ / InInches(w);
            Announce(L"HorizontalRes");
        }
        Announce(L"Width,WidthPercent");
    }
    if (originalSize_) {
        newVRes_ = origH_ / InInches(v);
        Announce(L"VerticalRes");
    } else {
        SetSizeText(newW_, newH_);
        Announce(L"NewSizeText,NewPixelSizeText");
    }
    EnforceValidMode();
    Announce(L"Height,HeightPercent");
    UpdateEstimatedTime();
}

void BaseResampleDialogDS::SetWidthPercent(const double& value) {
    if (!Usable(value)) return;
    const double p = StoredWidthPercent(value);
    if (p != widthPct_) {
        // Stored before r is worked out, because GetWidthPercent reads it. The percentage keeps
        // its fraction while the size uses the whole number: 33.4 typed for 1000 pixels stays 33.4
        // but gives 330 pixels.
        widthPct_ = p;
        // The new size follows the whole shown percentage, at least 1.
        const double r = std::max(1.0, std::round(GetWidthPercent()));
        const double w = r * origWBase_ / 100.0;
        if (!originalSize_) newW_ = WidthPixelsAt(r);
        if (aspect_) {
            const double h = r * origHBase_ / 100.0;
            if (!originalSize_) newH_ = HeightPixelsAt(r);
            // the height shows the same percentage, at its own resolutions
            heightPct_ = StoredHeightPercent(value);
            if (originalSize_ && Usable(h)) {
                newVRes_ = origH_ / InInches(h);
                Announce(L"VerticalRes");
            }
            Announce(L"Height,HeightPercent");
        }
        if (originalSize_) {
            // Unlike in SetWidth, w is derived from the original size here and is 0 when that is
            // missing, so it is tested before the division.
            if (Usable(w)) newHRes_ = origW_ / InInches(w);
            Announce(L"HorizontalRes");
        } else {
            SetSizeText(newW_, newH_);
            Announce(L"NewSizeText,NewPixelSizeText");
        }
        Announce(L"Width,WidthPercent");
    }
    EnforceValidMode();
    Announce(L"IsUpscaling,NoiseReductionEnabled");
    UpdateEstimatedTime();
}

// Works as SetWidthPercent does, with the axes exchanged. An unchanged percentage skips the
// recalculation, but the mode check and the countdown still run.
void BaseResampleDialogDS::SetHeightPercent(const double& value) {
    if (!Usable(value)) return;
    const double p = StoredHeightPercent(value);
    if (p != heightPct_) {
        heightPct_ = p;
        const double r = std::max(1.0, std::round(GetHeightPercent()));
        const double h = r * origHBase_ / 100.0;
        if (!originalSize_) newH_ = HeightPixelsAt(r);
        if (aspect_) {
            const double w = r * origWBase_ / 100.0;
            if (!originalSize_) newW_ = WidthPixelsAt(r);
            widthPct_ = StoredWidthPercent(value);
            if (originalSize_ && Usable(w)) {
                newHRes_ = origW_ / InInches(w);
                Announce(L"HorizontalRes");
            }
            Announce(L"Width,WidthPercent");
        }
        if (originalSize_) {
            if (Usable(h)) newVRes_ = origH_ / InInches(h);
            Announce(L"VerticalRes");
        } else {
            SetSizeText(newW_, newH_);
            Announce(L"NewSizeText,NewPixelSizeText");
        }
        Announce(L"Height,HeightPercent");
    }
    EnforceValidMode();
    Announce(L"IsUpscaling,NoiseReductionEnabled");
    UpdateEstimatedTime();
}

// ---- resolutions --------------------------------------------------------

void BaseResampleDialogDS::SetHorizontalRes(const double& value) {
    if (!Usable(value)) return;
    // There is no test for an unchanged value. SetIdenticalValues relies on that: it passes in the
    // current resolution to have the sizes recalculated.
    newHRes_ = value;
    if (identical_) {
        newVRes_ = value;
        Announce(L"VerticalRes");
    }
    if (!originalSize_) {
        // Both axes are recalculated even when one resolution changed; for the other axis the same
        // percentage and ratio apply as before.
        UpdateWidth();
        UpdateHeight();
        SetSizeText(newW_, newH_);
        Announce(L"NewSizeText,NewPixelSizeText");
    } else {
        // The pixel size stays; its percentages follow the resolution, in
        // pixels too, where they stay those of the original pixel count.
        UpdatePercentsFromPixelSize();
        if (displayUnit_ != UNIT_PIXEL) Announce(L"Height,Width");
    }
    EnforceValidMode();
    Announce(L"HorizontalRes");
    UpdateEstimatedTime();
}

void BaseResampleDialogDS::SetVerticalRes(const double& value) {
    if (!Usable(value)) return;
    newVRes_ = value;
    if (identical_) {
        newHRes_ = value;
        Announce(L"HorizontalRes");
    }
    if (!originalSize_) {
        // The pixel count follows the resolution so that the physical size stays: 1000 pixels at
        // 300 become 2000 at 600. With the original size locked, the other branch keeps the 1000
        // pixels and the physical size halves.
        UpdateWidth();
        UpdateHeight();
        SetSizeText(newW_, newH_);
        Announce(L"NewSizeText,NewPixelSizeText");
    } else {
        // The pixel size stays; its percentages follow the resolution, in
        // pixels too, where they stay those of the original pixel count.
        UpdatePercentsFromPixelSize();
        if (displayUnit_ != UNIT_PIXEL) Announce(L"Height,Width");
    }
    EnforceValidMode();
    Announce(L"VerticalRes");
    UpdateEstimatedTime();
}

// ---- units and switches -------------------------------------------------

WXmlNode BaseResampleDialogDS::GetUnitsList() const {
    // The dialog gets a clone, so the list kept here, which GetSelectedUnitType searches, stays
    // under this object's control.
    return units_.GetNode().Clone(true);
}

WXmlNode BaseResampleDialogDS::GetSelectedUnitType() const {
    return evk::ItemList::FindItem(units_.GetNode(), MakeItemIndexXPath(displayUnit_));
}

// A new pixel size with the percentages of the size as shown (at the new
// resolutions the original pixels need not be the original physical size)
// and its data size.
void BaseResampleDialogDS::MovePixelSize(double width, double height) {
    // The pixel size has to be set first, as the percentages are derived from it. Width and Height
    // are not announced here; the callers do that.
    newW_ = width;
    newH_ = height;
    UpdatePercentsFromPixelSize();
    SetSizeText(newW_, newH_);
}

// Both percentages from the new pixel size at the display resolutions.
void BaseResampleDialogDS::UpdatePercentsFromPixelSize() {
    UpdateWidthPercent(ToBaseW(newW_));
    UpdateHeightPercent(ToBaseH(newH_));
}

void BaseResampleDialogDS::SetSelectedUnitType(const WXmlNode& item) {
    if (!item.IsValid()) return;
    // An entry without the attribute reads as 0 and has to pass the same membership test as any
    // other number.
    const int unit = evk::ItemList::ReadIndex(item, L"@index");
    if (!InUnitSet(unit)) return; // not one of the offered units
    // Set before the conversions below, which read it. The new size is kept in pixels, so without
    // the original-size lock a change of unit alters what is shown and not the size itself.
    displayUnit_ = unit;
    if (unit == UNIT_PIXEL && originalSize_) MovePixelSize(origW_, origH_);
    Announce(L"SelectedUnitType,Width,WidthDisplayUnit,WidthDecimalPlaces,IsEnabled");
    Announce(L"Height,HeightDisplayUnit,HeightDecimalPlaces,WidthText,HeightText");
    Announce(L"WidthPercent,HeightPercent");
    Announce(L"IsUpscaling,NoiseReductionEnabled");
}

void BaseResampleDialogDS::SetIdenticalValues(const int& value) {
    const bool on = value != 0;
    if (on == identical_) return;
    identical_ = on;
    if (on) {
        // The horizontal resolution wins: 300 x 150 becomes 300 x 300. Without the lock the height
        // in pixels then follows through SetHorizontalRes; with it the pixels stay and the
        // percentages are worked out anew.
        newVRes_ = newHRes_;
        if (!originalSize_) {
            SetHorizontalRes(newHRes_);
        } else {
            Announce(L"VerticalRes");
            UpdatePercentsFromPixelSize();
            if (displayUnit_ != UNIT_PIXEL) Announce(L"Height,Width");
        }
    }
    Announce(L"IdenticalValues");
}

void BaseResampleDialogDS::SetAspectRatio(const int& value) {
    const bool on = value != 0;
    if (on == aspect_) return;
    aspect_ = on;
    // Giving up the proportions forces equal resolutions; when they are equal by setting already,
    // the call returns without effect.
    if (!on) SetIdenticalValues(1);
    Announce(L"AspectRatio,IsIdenticalEnabled");
}

void BaseResampleDialogDS::SetOriginalSize(const int& value) {
    const bool on = value != 0;
    if (on == originalSize_) return;
    originalSize_ = on;
    if (on) {
        // With the lock set IsUpscaling answers 0, so a super-resolution mode cannot stay.
        // Switching the lock off takes the other path: the sizes and resolutions then remain as
        // they are.
        if (IsSuperResolutionMode()) FallBackToScale();
        MovePixelSize(origW_, origH_);
        Announce(L"Width,Height,WidthPercent,HeightPercent");
        Announce(L"NewSizeText,NewPixelSizeText");
    }
    Announce(L"OriginalSize,IsEnabled");
}

void BaseResampleDialogDS::SetNoiseReductionValue(const double& value) {
    if (!std::isfinite(value)) return;
    // Kept as it was given, outside the range too; the estimate and the returned record each limit
    // it to -1 ... 3 and drop the fraction.
    noise_ = value;
    Announce(L"NoiseReductionValue");
    UpdateEstimatedTime();
}

// ---- modes --------------------------------------------------------------

bool BaseResampleDialogDS::IsSuperResolutionMode() const {
    return modeId_ == ModeGuid(ModeKey::Photograph) || modeId_ == ModeGuid(ModeKey::NoiseReduction);
}

int BaseResampleDialogDS::IsUpscaling() const {
    // Compares whole pixels, and growth on one axis is enough: 1000 x 1000 to 1200 x 900 counts as
    // enlarging, 1000 to 1000.4 does not.
    const int64_t w = RoundPixels(newW_), h = RoundPixels(newH_);
    const int64_t w0 = RoundPixels(origW_), h0 = RoundPixels(origH_);
    if (originalSize_ || !(w - w0 > 0 || h - h0 > 0)) return 0;
    if (w < 0 || h < 0) return 0;
    // w x h in 64 bits; sizes beyond 2^32 each are past the limit anyway
    if (w > kMaxUpscalePixels || h > kMaxUpscalePixels) return 0;
    // Each factor is below 2^31 by now, so the product cannot overflow. 40000 x 35791 is
    // 1431640000 and passes; one row more gives 1431680000 and does not.
    return w * h <= kMaxUpscalePixels ? 1 : 0;
}

int BaseResampleDialogDS::IsEstimatedTextVisible() const {
    return mode_ != EVK_RESAMPLE_PARAMS::OPT_SCALE && IsUpscaling() ? 1 : 0;
}

VtlStringT BaseResampleDialogDS::GetCurrentMode() const {
    return modeId_.ToString();
}

void BaseResampleDialogDS::SetCurrentMode(const VtlStringT& text) {
    VtlUtils::Guid id;
    if (VtlUtils::Guid::FromString(text.str(), id)) {
        bool known = true;
        if (id == ModeGuid(ModeKey::ScaleAntiAliased) || id == ModeGuid(ModeKey::ScalePlain)) {
            modeId_ = id;
            mode_ = EVK_RESAMPLE_PARAMS::OPT_SCALE;
            antiAlias_ = id == ModeGuid(ModeKey::ScaleAntiAliased);
        } else if (id == ModeGuid(ModeKey::Photograph) || id == ModeGuid(ModeKey::NoiseReduction)) {
            // A super-resolution mode asked for without an enlargement is answered with
            // anti-aliased scaling instead of being refused.
            if (IsUpscaling()) {
                modeId_ = id;
                mode_ = id == ModeGuid(ModeKey::Photograph) ? EVK_RESAMPLE_PARAMS::OPT_PHOTOGRAPH
                                                            : EVK_RESAMPLE_PARAMS::OPT_NOISE_REDUCTION;
            } else {
                modeId_ = ScaleId(true);
                mode_ = EVK_RESAMPLE_PARAMS::OPT_SCALE;
            }
            antiAlias_ = true;
        } else {
            known = false;
        }
        if (known) {
            Announce(L"CurrentMode,NoiseReductionEnabled");
            UpdateEstimatedTime();
        }
    }
    // Reached for unreadable or unknown text as well, so that the dialog reads back the mode that
    // is still in force.
    Announce(L"CurrentMode,NoiseReductionEnabled");
}

// Used by Init and OnReset with the record's values. It reads the sizes and the original-size lock
// through IsUpscaling, so both have to be set before the call.
void BaseResampleDialogDS::SetCurrentMode(EVK_RESAMPLE_PARAMS::OPT_TYPE type, bool antiAlias) {
    switch (type) {
    case EVK_RESAMPLE_PARAMS::OPT_SCALE:
        modeId_ = ScaleId(antiAlias);
        antiAlias_ = antiAlias;
        mode_ = EVK_RESAMPLE_PARAMS::OPT_SCALE;
        break;
    case EVK_RESAMPLE_PARAMS::OPT_PHOTOGRAPH:
    case EVK_RESAMPLE_PARAMS::OPT_NOISE_REDUCTION:
        if (IsUpscaling()) {
            modeId_ = ModeGuid(type == EVK_RESAMPLE_PARAMS::OPT_PHOTOGRAPH ? ModeKey::Photograph
                                                                           : ModeKey::NoiseReduction);
            mode_ = type;
        } else {
            modeId_ = ScaleId(true);
            mode_ = EVK_RESAMPLE_PARAMS::OPT_SCALE;
        }
        antiAlias_ = true;
        break;
    // An unknown number from the record leaves the mode, its identifier and the anti-alias flag as
    // they were.
    default:
        break;
    }
    Announce(L"CurrentMode,NoiseReductionEnabled");
    UpdateEstimatedTime();
}

void BaseResampleDialogDS::FallBackToScale() {
    modeId_ = ScaleId(true);
    mode_ = EVK_RESAMPLE_PARAMS::OPT_SCALE;
    antiAlias_ = true;
    timer_.Stop(); // leaving the super-resolution modes ends the countdown
    Announce(L"CurrentMode,NoiseReductionEnabled");
    Announce(L"IsEstimatedTextVisible");
}

void BaseResampleDialogDS::EnforceValidMode() {
    // Called after size and resolution changes; it goes one way, so a later enlargement does not
    // bring the super-resolution mode back.
    if (!IsUpscaling() && IsSuperResolutionMode()) FallBackToScale();
}

// ---- commands -----------------------------------------------------------

void BaseResampleDialogDS::OnReset() {
    // Cleared before SetCurrentMode, which would otherwise see the lock. The sizes are back at the
    // original by then too, so a super-resolution mode in the record comes out as anti-aliased
    // scaling, as it does in Init.
    originalSize_ = false;
    antiAlias_ = work_.antiAlias != 0;
    displayUnit_ = work_.unit;
    identical_ = aspect_ = origHRes_ == origVRes_;
    newW_ = work_.width;
    newH_ = work_.height;
    widthPct_ = heightPct_ = 100.0;
    newHRes_ = work_.horizontalRes;
    newVRes_ = work_.verticalRes;
    noise_ = work_.noiseReduction;
    SetCurrentMode(static_cast<Mode>(work_.mode), antiAlias_);
    SetSizeText(newW_, newH_);
    Announce(L"Width,Height,WidthPercent,HeightPercent,HorizontalRes,VerticalRes");
    Announce(L"SelectedUnitType,WidthDisplayUnit,HeightDisplayUnit");
    Announce(L"OriginalSize,IdenticalValues,AspectRatio,NewSizeText,NewPixelSizeText,IsIdenticalEnabled");
    Announce(L"IsUpscaling,NoiseReductionEnabled");
    Announce(L"NoiseReductionValue,CurrentMode");
}

// What the record cannot hold is settled before the dialog closes, and shown:
// a pixel size beyond the 32-bit range is scaled down on both axes together,
// keeping the proportions, and an axis below one pixel becomes one; a
// resolution is kept within 1 ... 2147483647 dots per inch (the percentages
// then follow the pixel size, as for any resolution change).
void BaseResampleDialogDS::SettleAcceptedValues() {
    auto settleResolution = [](double& r) {
        const int64_t rounded = RoundPixels(r);
        // A value in range is left with its fraction, since ShowResampleDialog rounds it later;
        // 0.4 rounds to 0 and becomes 1. The answer tells whether the value was changed.
        if (rounded >= 1 && rounded <= INT32_MAX) return false;
        r = rounded < 1 ? 1.0 : double(INT32_MAX);
        return true;
    };
    const bool horizontal = settleResolution(newHRes_);
    // Called on its own line, not joined to the first call with an "or", so that the second
    // resolution is settled even when the first one was changed.
    const bool vertical = settleResolution(newVRes_);
    double w = newW_, h = newH_;
    if (!originalSize_) { // otherwise the record's size is not written
        const double largest = std::max(w, h);
        if (RoundPixels(largest) > INT32_MAX) {
            const double f = double(INT32_MAX) / largest;
            // 4294967294 x 1000 gives the factor 0.5 and so 2147483647 x 500. The minimum catches
            // a product that floating-point rounding lifts just above the limit.
            w = std::min(w * f, double(INT32_MAX));
            h = std::min(h * f, double(INT32_MAX));
        }
        if (RoundPixels(w) < 1) w = 1.0;
        if (RoundPixels(h) < 1) h = 1.0;
    }
    // With nothing changed, an estimate already held stays valid and is neither dropped nor
    // started again.
    if (!horizontal && !vertical && w == newW_ && h == newH_) return;
    MovePixelSize(w, h);
    if (horizontal || vertical) Announce(L"HorizontalRes,VerticalRes");
    Announce(L"Width,Height,WidthPercent,HeightPercent");
    Announce(L"NewSizeText,NewPixelSizeText");
    EnforceValidMode();
    UpdateEstimatedTime(); // an estimate held is of the values before
}

void BaseResampleDialogDS::OnOK() {
    // Comes first because it may change the size, and with it the mode that the next line tests.
    SettleAcceptedValues();
    if (IsSuperResolutionMode()) SettleEstimate();
    // Set before the dialog is closed, because ShowResampleDialog reads it as soon as the modal
    // run returns.
    ok_ = true;
    IDataContext* context = GetDataContext();
    IUserInterfaceMgr* ui = context ? context->GetUserInterfaceMgr() : nullptr;
    if (ui) ui->CloseDialog(WCmnUI_Guid(kDialogGuid), 0, 0);
}

void BaseResampleDialogDS::OnHelp() {
    UTLShowHelp(L"IDDH_RESAMPLE");
}

// ---- the estimate -------------------------------------------------------

void BaseResampleDialogDS::NewGeneration() {
    std::lock_guard<std::mutex> lock(link_->mutex);
    // The number is kept twice: the link's copy is read by the completion on its own thread under
    // the mutex, the member by this object's methods without it. Raising both turns completions of
    // earlier runs into ones that do nothing.
    link_->generation = ++generation_;
}

void BaseResampleDialogDS::ReleaseHandle() {
    PostedCallHandle released;
    {
        std::lock_guard<std::mutex> lock(link_->mutex);
        // Swapped out under the lock but destroyed after it, when the inner block has ended, so
        // whatever the release sets off does not run while the mutex is held.
        released.swap(link_->handle);
    }
}

void BaseResampleDialogDS::UpdateEstimatedTime() {
    if (mode_ != EVK_RESAMPLE_PARAMS::OPT_SCALE && IsUpscaling()) {
        // A change starts the countdown and not the estimate itself, so a run begins when the
        // countdown ends and not with each step of an edit.
        timer_.Start(kEstimateCountdown);
    } else {
        timer_.Stop();
        Announce(L"IsEstimatedTextVisible");
    }
}

void BaseResampleDialogDS::OnStartEstimation() {
    // SettleEstimate calls this method directly as well, so it has to end the countdown itself.
    timer_.Stop();
    if (!effect_) return;
    const int64_t w0 = RoundPixels(origW_), h0 = RoundPixels(origH_);
    // The bounds make the 32-bit casts below exact and keep the original size from being a zero
    // divisor in the scale.
    if (w0 < 1 || h0 < 1 || w0 > INT32_MAX || h0 > INT32_MAX) return;
    CLR_COLORSPEC white;
    white.MakeGRAY(255);
    VtlFX::ImageHolder image(
        RIPCreateImageEx2(RIP_TYPE_RGB, int32_t(w0), int32_t(h0), 1, 1, 2, &white, nullptr, nullptr));
    if (!image) return; // no image, no run

    auto params = std::make_unique<VtlFX::SUPERRESOLUTION_PARAMS>();
    // One factor serves both axes, and the larger one is taken: 1000 x 1000 to 2000 x 1500 gives
    // 2.
    params->scale =
        std::max(double(RoundPixels(newW_)) / double(w0), double(RoundPixels(newH_)) / double(h0));
    params->noiseReduction = mode_ == EVK_RESAMPLE_PARAMS::OPT_NOISE_REDUCTION;
    // Limited and cut as in ShowResampleDialog, so the estimate is made for the level that the
    // record will receive.
    params->noiseLevel = static_cast<int>(std::trunc(std::clamp(noise_, -1.0, 3.0)));
    estimateText_ = VtlStringT::Formatted(L"%ls %ls", effect_->GetDisplayName().c_str(),
                                          effect_->DescribeParameters(*params).c_str());

    // Has to come before the completion is built, which captures the new number; a run still under
    // way is outdated from here on.
    NewGeneration();
    // The completion runs on the effect's thread. It reaches the object only
    // through the link, and only for the current run, under the link's mutex.
    std::weak_ptr<EstimateLink> weak = link_;
    // A local copy, because the completion may outlive this object and so must not read the
    // member.
    const uint64_t generation = generation_;
    auto completion = [weak, generation] {
        std::shared_ptr<EstimateLink> link = weak.lock();
        if (!link) return;
        std::lock_guard<std::mutex> lock(link->mutex);
        // The mutex stays held from this check until the handle is stored, so neither the
        // destructor nor a new generation can come in between.
        if (!link->owner || link->generation != generation) return;
        auto* app = VtlComponent::GetAppInterface();
        IDataContext* context = app ? app->GetAppDataContext() : nullptr;
        IUserInterfaceMgr* ui = context ? context->GetUserInterfaceMgr() : nullptr;
        if (!ui) return;
        link->handle = ui->PostDelegate(VtlUtils::Delegate<void()>::FromCallable([weak, generation] {
            // On the user-interface thread, where the owner is cleared.
            std::shared_ptr<EstimateLink> l = weak.lock();
            BaseResampleDialogDS* owner = nullptr;
            if (l) {
                std::lock_guard<std::mutex> lk(l->mutex);
                owner = l->owner;
            }
            // The lock has been given up by now, and must be: OnEstimatedTimeCalculated ends in
            // ReleaseHandle, which takes the same mutex, and a std::mutex cannot be locked twice
            // by one thread.
            if (owner) owner->OnEstimatedTimeCalculated(generation);
        }));
    };
    future_ = effect_->EstimateProcessingTimeAsync(std::move(image), std::move(params), completion);
    // While this is set, the time stamp shows the caption instead of a time; the -1 below drops
    // the estimate of the earlier settings.
    estimating_ = true;
    work_.estimatedSeconds = -1;
    Announce(L"EstimatedTimeStamp,IsEstimatedTextVisible");
}

void BaseResampleDialogDS::OnEstimatedTimeCalculated(uint64_t generation) {
    // Checked again here, since a new run may have started between the posting of this call and
    // its execution.
    if (generation != generation_) return; // a replaced run
    if (future_.valid() && future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        work_.estimatedSeconds = GetEstimatedTime();
    estimating_ = false;
    Announce(L"EstimatedTimeStamp");
    ReleaseHandle();
}

int BaseResampleDialogDS::TakeFinishedEstimate() {
    // Does not block: an unfinished run gives -1 at once. So do an empty, non-finite or negative
    // result and an exception, and the time stamp then stays blank.
    if (!future_.valid() || future_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return -1;
    try {
        VtlUtils::optional<double> r = future_.get();
        if (!r || !std::isfinite(*r)) return -1;
        const double s = std::round(*r);
        if (s < 0) return -1;
        // A result beyond the range of int is saturated, as casting it would be undefined; 12.5
        // seconds have become 13 by now.
        return s >= double(INT32_MAX) ? INT32_MAX : static_cast<int>(s);
    } catch (...) {
        return -1; // an estimate that failed counts as none
    }
}

void BaseResampleDialogDS::SettleEstimate() {
    // A countdown still running means the held estimate is of earlier
    // settings: it counts as none.
    if (work_.estimatedSeconds == -1 || timer_.IsRunning()) {
        timer_.Stop();
        OnStartEstimation();
    }
    // The posted call may not get its turn while OnOK is running, so the result is fetched here
    // directly. The wait ends after waitLimit_ at the latest, and closing the dialog is held up no
    // longer than that by it.
    if (estimating_ && future_.valid()) {
        if (future_.wait_for(waitLimit_) == std::future_status::ready)
            work_.estimatedSeconds = TakeFinishedEstimate();
        // else: accepted with no estimate
    }
}
