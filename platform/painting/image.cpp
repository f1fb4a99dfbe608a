/*
 * Draws images with a turn and a state effect, and renders them into fixed pictures for an image
 * list. DrawImage lets the image draw itself directly when neither is needed; otherwise the image
 * draws off screen, the effect changes those pixels and the result is turned onto the target.
 * Draw2ImageList runs the same path on a new device context and hands that to a picture object.
 */
#include "platform/painting/image.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/painting/imagelist.h"

namespace Framework {

int WindowMetrics::Scale(int length) const {
    int d = dpi > 0 ? dpi : 96;
    if (length <= 0) return length * d / 96;
    int v = length * d / 96;
    // A positive length never vanishes: 1 at 48 dpi computes to 0 and becomes 1, while 3 at 144
    // dpi gives 4, the fraction being dropped.
    return v < 1 ? 1 : v;
}

bool IImage::SanitizeDrawParams(const RSVCDC& dc, const DrawParams& params, int requirement) {
    HDC hdc = GetHDC(dc);
    if (!hdc || !hdc->surface || !hdc->cr) return false;
    if (requirement < 1) requirement = 1;
    const RECT& r = params.rect;
    // 64-bit differences: no overflow on extreme coordinates.
    int64_t w = static_cast<int64_t>(r.right) - r.left;
    int64_t h = static_cast<int64_t>(r.bottom) - r.top;
    // Empty or inverted rectangles give a width or height below 1 and fail here, because the
    // requirement is at least 1.
    return w >= requirement && h >= requirement;
}

IImage::Effect IImage::EffectOfState(uint32_t stateFlags) {
    // Disabled is tested first, so it wins when both flags are set.
    if (stateFlags & StateDisabled) return Effect::Disabled;
    if (stateFlags & StateSelected) return Effect::Selected;
    return Effect::None;
}

namespace {

// Pictures drawn off screen are limited to this many pixels a side.
constexpr int64_t kMaxSide = 16384;

// The wrapper does not own the device context: the caller must keep it alive while the wrapper is
// used and free it separately.
RSVCDC Wrap(HDC dc) {
    auto w = std::make_shared<__RSVDC>();
    w->hdc = dc;
    return w;
}

// Applies an effect to every pixel of a premultiplied ARGB32 surface.
void ApplyEffect(HDC dc, IImage::Effect effect) {
    if (effect == IImage::Effect::None) return;
    cairo_surface_flush(dc->surface);
    unsigned char* data = cairo_image_surface_get_data(dc->surface);
    const int stride = cairo_image_surface_get_stride(dc->surface);
    const int w = cairo_image_surface_get_width(dc->surface), h = cairo_image_surface_get_height(dc->surface);
    // The selection tint (premultiplied with the pixel's alpha before mixing).
    constexpr uint32_t kTint[3] = {0x33, 0x99, 0xFF};
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (effect == IImage::Effect::Disabled) {
                // Gray of the same lightness at half the coverage.
                const uint32_t gray = (r * 77 + g * 150 + b * 29 + 128) >> 8;
                // Colour is halved along with alpha to keep the pixel premultiplied, with no
                // channel above alpha. Opaque white has gray 255 and becomes 0x7F7F7F7F.
                const uint32_t ga = a / 2, gv = gray / 2;
                row[x] = ga << 24 | gv << 16 | gv << 8 | gv;
            } else {
                // Averages the channel with the tint scaled by alpha, so transparent pixels stay
                // transparent. Opaque black becomes 0xFF1A4D80: for red, (0 + 51 + 1) / 2 = 26.
                auto mix = [&](uint32_t c, uint32_t t) { return (c + (t * a + 127) / 255 + 1) / 2; };
                row[x] = a << 24 | mix(r, kTint[0]) << 16 | mix(g, kTint[1]) << 8 | mix(b, kTint[2]);
            }
        }
    }
    // Tells cairo that the pixels were changed directly, so that it does not rely on older cached
    // content.
    cairo_surface_mark_dirty(dc->surface);
}

// A picture made by Draw2ImageList: a fixed image, drawn stretched to the
// target rectangle.
class PictureImage final : public FlexibleImage {
public:
    // Takes ownership of the device context, which the destructor frees.
    PictureImage(HDC dc, int width, int height) : FlexibleImage(width, height), dc_(dc) {}
    void Draw(const RSVCDC& dc, const DrawParams& params) override {
        HDC target = GetHDC(dc);
        if (!target || !target->cr || !dc_) return;
        const RECT& r = params.rect;
        const double w = double(r.right) - r.left, h = double(r.bottom) - r.top;
        if (w <= 0 || h <= 0) return;
        cairo_t* cr = target->cr;
        cairo_save(cr);
        cairo_rectangle(cr, r.left, r.top, w, h);
        cairo_clip(cr);
        cairo_translate(cr, r.left, r.top);
        // Stretches the picture to the rectangle: 100 pixels wide in a target of 200 gives a
        // factor of 2. The division relies on sides of at least 1, which Draw2ImageList checks
        // before creating the picture.
        cairo_scale(cr, w / GetWidth(), h / GetHeight());
        cairo_set_source_surface(cr, dc_->surface, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_restore(cr);
    }

private:
    ~PictureImage() override { DestroyImageDC(dc_); }
    HDC dc_;
};

} // namespace

void DrawImage(IImage& image, const RSVCDC& dc, const IImage::DrawParams& params) {
    HDC target = GetHDC(dc);
    if (!target || !target->surface || !target->cr) return;
    // The second addition and remainder bring negative angles into 0 to 359: -90 becomes 270.
    const int angle = ((image.GetAngle() % 360) + 360) % 360;
    const IImage::Effect effect = image.OverrideEffect(IImage::EffectOfState(params.stateFlags));
    // The direct path leaves the rectangle to the image's own Draw; the side limit below applies
    // only to off-screen drawing.
    if (angle == 0 && effect == IImage::Effect::None) {
        image.Draw(dc, params);
        return;
    }
    const RECT& r = params.rect;
    const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return;
    // A quarter turn draws the picture in the turned rectangle, so that it
    // fills the target once turned; other angles turn the picture drawn in
    // the target itself, clipped to the target.
    const bool across = angle == 90 || angle == 270;
    // For a target of 100 by 40 turned by 90 degrees the picture is drawn 40 by 100.
    const int pw = static_cast<int>(across ? h : w), ph = static_cast<int>(across ? w : h);
    HDC off = CreateImageDC(pw, ph, target->dpi);
    if (!off) return;
    IImage::DrawParams inner = params;
    inner.rect = RECT{0, 0, pw, ph};
    image.Draw(Wrap(off), inner);
    // Works on the off-screen copy, so what the target already shows around and behind the picture
    // is not altered.
    ApplyEffect(off, effect);
    cairo_t* cr = target->cr;
    cairo_save(cr);
    cairo_rectangle(cr, r.left, r.top, double(w), double(h));
    cairo_clip(cr);
    // The origin moves to the target's centre before the rotation, and the source is then placed
    // half its size back, so the picture turns about its own centre.
    cairo_translate(cr, r.left + w / 2.0, r.top + h / 2.0);
    cairo_rotate(cr, angle * M_PI / 180.0);
    cairo_set_source_surface(cr, off->surface, -pw / 2.0, -ph / 2.0);
    // Quarter turns map pixel onto pixel and need no smoothing; other angles fall between pixels
    // and are interpolated.
    cairo_pattern_set_filter(cairo_get_source(cr),
                             angle % 90 == 0 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    cairo_restore(cr);
    DestroyImageDC(off);
}

bool FlexibleImage::ProcessMessage(const Message&) {
    return false;
}

bool FlexibleImage::OnStateChange(uint32_t oldState, uint32_t newState) {
    return oldState != newState;
}

// Stores a snapshot: angle, effect and state are baked into the pixels, so later changes to this
// image do not reach the stored picture. An image that draws nothing is still stored, as a
// transparent picture.
bool FlexibleImage::Draw2ImageList(ImageListBase& list, const VtlStringT& name, int width, int height,
                                   uint32_t stateFlags, const WindowMetrics& metrics) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
    HDC dc = CreateImageDC(width, height, metrics.dpi);
    if (!dc) return false;
    DrawParams params;
    params.rect = RECT{0, 0, width, height};
    params.metrics = metrics;
    params.stateFlags = stateFlags;
    DrawImage(*this, Wrap(dc), params);
    auto* picture = new PictureImage(dc, width, height); // owns dc from here
    const bool stored = list.SetItem(name, picture);
    // Gives up the local reference whether or not the list accepted the picture; neither the
    // picture nor its device context may be used here afterwards.
    picture->Release();
    return stored;
}

void FlexibleImage::SetAngle(int degrees) {
    angle_ = ((degrees % 360) + 360) % 360;
}

IImage::Effect FlexibleImage::OverrideEffect(Effect proposed) const {
    // A fixed effect of None also counts, and keeps the image plain even when disabled or
    // selected.
    return effectFixed_ ? fixedEffect_ : proposed;
}

void FlexibleImage::SetFixedEffect(bool fixed, Effect effect) {
    effectFixed_ = fixed;
    fixedEffect_ = fixed ? effect : Effect::None;
}

FlexibleImage::FlexibleImage(int width, int height) {
    SetSize(width, height);
}

void FlexibleImage::Draw(const RSVCDC&, const DrawParams&) {}

uint64_t FlexibleImage::GetSizeInBytes() const {
    // Four bytes per pixel, widened before multiplying: 50000 by 50000 gives 10,000,000,000, which
    // would not fit in 32 bits.
    return static_cast<uint64_t>(width_) * static_cast<uint64_t>(height_) * 4u;
}

void FlexibleImage::SetSize(int width, int height) {
    // Negative sides become 0, which keeps the unsigned conversion in GetSizeInBytes from
    // producing huge values.
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
}

} // namespace Framework
