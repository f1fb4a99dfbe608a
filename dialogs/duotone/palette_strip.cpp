/*
 * Paints two small pictures through a Painter built on the caller's device context: a palette laid
 * out as a strip of lines, and a single ink colour as a framed square. Both functions keep no
 * state between calls and turn their colours into opaque ARGB first. The strip reads the palette
 * without changing it.
 */
#include "dialogs/duotone/palette_strip.h"

#include "platform/painting/painter.h"
#include "platform/raster/rip.h"

namespace evk::duo {

namespace {

Framework::Theme::ARGB Opaque(BYTE r, BYTE g, BYTE b) {
    return Framework::Theme::ARGB(255, r, g, b);
}

} // namespace

void DrawPaletteStrip(const Framework::RSVCDC& dc, const Framework::IImage::DrawParams& params,
                      const __RPALETTE* palette) {
    const RECT& r = params.rect;
    Framework::Painter painter(dc, params.metrics);
    painter.FrameRectangle(r, Opaque(0, 0, 0));
    if (!palette) return;
    const uint32_t s = static_cast<uint16_t>(RIPGetPaletteSize(palette));
    if (s < 1) return;
    const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
    // The strip runs along the longer side; a square counts as horizontal.
    const int64_t length = h <= w ? w : h;
    // The index formula divides by length - 1, so a length of 1 would divide by zero.
    if (length < 2) return;
    for (int64_t i = 0; i < length; ++i) {
        const uint32_t p = static_cast<uint16_t>(i);
        // Spreads the entries over the length in reverse. With 256 entries and length 101, i = 0
        // gives 255, i = 50 gives 256 - 127 - 1 = 128 and i = 100 gives 0.
        const int32_t e = int32_t(s) - int32_t((uint64_t(p) * (s - 1)) / uint64_t(length - 1)) - 1;
        BYTE red = 0, green = 0, blue = 0;
        // An entry that cannot be read leaves a gap, and the remaining lines are still drawn.
        if (!RIPGetPaletteEntry(palette, e, &red, &green, &blue)) continue;
        if (h <= w)
            painter.DrawLine(int(i), 0, int(i), int(h), Opaque(red, green, blue));
        else
            painter.DrawLine(0, int(h - i), int(w), int(h - i), Opaque(red, green, blue));
    }
}

void DrawSwatch(const Framework::RSVCDC& dc, const Framework::IImage::DrawParams& params, uint32_t colour) {
    const RECT& r = params.rect;
    const RECT s{r.left + 2, r.top + 2, (r.bottom - r.top) + 2, r.bottom - 2};
    Framework::Painter painter(dc, params.metrics);
    painter.FillSolidRect(
        s, Opaque(BYTE(colour & 0xFF), BYTE((colour >> 8) & 0xFF), BYTE((colour >> 16) & 0xFF)));
    painter.FrameRectangle(s, Opaque(0, 0, 0));
}

} // namespace evk::duo
