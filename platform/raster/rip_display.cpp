// Display of raster images on device contexts (cairo image surfaces).
#include <algorithm>
#include <cairo.h>
#include <cstring>
#include <new>
#include <vector>

#include "platform/raster/rip_internal.h"

namespace {

// Paints a raster image, optionally weighted by an 8-bit alpha plane, straight into the pixel
// memory of a cairo image surface. RIPDisplay settles the source and destination rectangles and
// cuts the output to clip and surface. It then either repeats source pixels itself or, when either
// axis shrinks, hands the same rectangles to DisplayReduced for averaging. Source rectangles have
// y growing upward and window rectangles y growing downward, both with inclusive edges. Usable
// admits only 32-bit image surfaces, because both painters write whole uint32_t pixels between a
// cairo flush and a dirty mark.
bool Usable(HDC dc) {
    if (!dc || !dc->surface || cairo_surface_status(dc->surface) != CAIRO_STATUS_SUCCESS) return false;
    if (cairo_surface_get_type(dc->surface) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    const cairo_format_t f = cairo_image_surface_get_format(dc->surface);
    return f == CAIRO_FORMAT_ARGB32 || f == CAIRO_FORMAT_RGB24;
}

// Both ends are inclusive, so lo > hi means empty and the length is hi - lo + 1.
struct Span {
    int64_t lo, hi;
};

// A reduced image: each window pixel shows the average of the source pixels
// it covers (a box filter), so fine detail keeps its tone instead of being
// dropped; 1-bit black pixels take the foreground colour before averaging.
bool DisplayReduced(const _RIMAGE* image, const _RIMAGE* alpha, const uint8_t fg[3], HDC dc, const RECT& src,
                    const RECT& dst, Span xs, Span ys) {
    const int64_t sw = int64_t(src.right) - src.left + 1, sh = int64_t(src.top) - src.bottom + 1;
    const int64_t dw = int64_t(dst.right) - dst.left + 1, dh = int64_t(dst.bottom) - dst.top + 1;
    const int32_t n = static_cast<int32_t>(xs.hi - xs.lo + 1);
    try {
        // Window column i averages source columns c0[i] up to but not including c1[i]. With
        // src.left 0, sw 10 and dw 4 the ranges are 0-2, 2-5, 5-7 and 7-10, so neighbours meet
        // without gaps.
        std::vector<int32_t> c0(static_cast<size_t>(n)), c1(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            // Counted from the destination's own edge, not the clipped one, so clipping never
            // shifts the picture.
            const int64_t j = xs.lo + i - dst.left;
            c0[i] = static_cast<int32_t>(src.left + j * sw / dw);
            // The minimum of one column matters when only the height shrinks: with sw 2 and dw 4
            // the first range would otherwise be 0-0 and average nothing.
            c1[i] = std::max(c0[i] + 1, static_cast<int32_t>(src.left + (j + 1) * sw / dw));
        }
        std::vector<uint8_t> rgb(static_cast<size_t>(image->width) * 3);
        // Four totals per window pixel: red, green and blue weighted by alpha, then the alpha
        // itself.
        std::vector<uint64_t> sum(static_cast<size_t>(n) * 4);
        cairo_surface_flush(dc->surface);
        uint8_t* data = cairo_image_surface_get_data(dc->surface);
        const int stride = cairo_image_surface_get_stride(dc->surface);
        for (int64_t y = ys.lo; y <= ys.hi; ++y) {
            const int64_t j = y - dst.top;
            // Source rows t0 up to t1 are counted downward from the top of src, with the same
            // one-row minimum as the columns.
            const int64_t t0 = j * sh / dh, t1 = std::max(t0 + 1, (j + 1) * sh / dh);
            std::fill(sum.begin(), sum.end(), 0);
            for (int64_t t = t0; t < t1; ++t) {
                const int32_t row = image->height - 1 - static_cast<int32_t>(src.top - t);
                RIPReadRowRGB(image, row, rgb.data());
                if (image->type() == RIP_TYPE_BW)
                    for (int32_t x = 0; x < image->width; ++x)
                        if (rgb[3 * x] == 0) std::memcpy(&rgb[3 * x], fg, 3);
                const uint8_t* a = alpha ? alpha->row(row) : nullptr;
                for (int32_t i = 0; i < n; ++i) {
                    uint64_t* acc = &sum[4 * static_cast<size_t>(i)];
                    for (int32_t x = c0[i]; x < c1[i]; ++x) {
                        // Without an alpha plane each source pixel weighs 255, which makes the
                        // result a plain mean.
                        const uint32_t al = a ? a[x] : 255;
                        acc[0] += uint64_t(rgb[3 * x]) * al;
                        acc[1] += uint64_t(rgb[3 * x + 1]) * al;
                        acc[2] += uint64_t(rgb[3 * x + 2]) * al;
                        acc[3] += al;
                    }
                }
            }
            uint32_t* out = reinterpret_cast<uint32_t*>(data + y * stride) + xs.lo;
            for (int32_t i = 0; i < n; ++i) {
                const uint64_t* acc = &sum[4 * static_cast<size_t>(i)];
                const uint64_t count = uint64_t(c1[i] - c0[i]) * uint64_t(t1 - t0);
                // Skipping here also keeps avg from dividing by zero.
                if (acc[3] == 0) continue; // fully transparent: the window keeps its pixel
                // Dividing by the alpha total keeps transparent pixels from tinting the colour:
                // red 200 at alpha 255 beside red 100 at alpha 0 gives 200, while al becomes (255
                // + 1) / 2 = 128.
                auto avg = [&](int k) { return static_cast<uint32_t>((acc[k] + acc[3] / 2) / acc[3]); };
                const uint32_t al = static_cast<uint32_t>((acc[3] + count / 2) / count), inv = 255 - al,
                               d = out[i];
                auto mix = [&](int shift, uint32_t c) {
                    return ((c * al + ((d >> shift) & 0xFF) * inv + 127) / 255) << shift;
                };
                out[i] = al == 255 ? (0xFF000000u | avg(0) << 16 | avg(1) << 8 | avg(2))
                                   : (mix(24, 255) | mix(16, avg(0)) | mix(8, avg(1)) | mix(0, avg(2)));
            }
        }
        cairo_surface_mark_dirty_rectangle(dc->surface, static_cast<int>(xs.lo), static_cast<int>(ys.lo), n,
                                           static_cast<int>(ys.hi - ys.lo + 1));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace

// The caller owns the result and releases it with RIPShutdownDisplay. Null means an unusable dc or
// no memory.
_RDISPLAY* RIPInitializeDisplayEx(HDC dc) {
    if (!Usable(dc)) return nullptr;
    _RDISPLAY* d = new (std::nothrow) _RDISPLAY;
    if (d) d->dc = dc;
    return d;
}

void RIPShutdownDisplay(_RDISPLAY* display) {
    delete display;
}

RIPDISPCONTEXT RIPCalcDispContext(const _RS* rs, const RECT* srcDevRect) {
    RIPDISPCONTEXT ctx;
    if (!rs || !srcDevRect) return ctx;
    // The corners may come in either order; top ends up as the larger y, as device coordinates
    // require.
    ctx.devRect.left = std::min(srcDevRect->left, srcDevRect->right);
    ctx.devRect.right = std::max(srcDevRect->left, srcDevRect->right);
    ctx.devRect.bottom = std::min(srcDevRect->top, srcDevRect->bottom);
    ctx.devRect.top = std::max(srcDevRect->top, srcDevRect->bottom);
    ctx.valid = RIPDevRectToLogRect(rs, &ctx.devRect, &ctx.logRect);
    return ctx;
}

// Returns 1 when the image was painted or nothing of it was visible, and 0 for unusable arguments,
// an empty source or lack of memory.
int RIPDisplay(const _RS* rs, const _RDISPLAY* display, HDC dc, const _RIMAGE* image, const _RIMAGE* alpha,
               const RECT* clip, const RECT* dstLogRect, const RECT* srcDevRect) {
    if (!display || !image || !Usable(dc)) return 0;
    // The alpha plane is indexed with the image's own rows and columns, one byte a pixel, so its
    // size and type must match.
    if (alpha &&
        (alpha->type() != RIP_TYPE_GRAY8 || alpha->width != image->width || alpha->height != image->height))
        return 0;
    // Source rectangle in device coordinates, inside the image.
    RECT src;
    RIPSetDevRectFromImage(&src, image);
    if (srcDevRect && !RIPIntersectRRect(&src, srcDevRect, &src)) return 0;
    RECT dst;
    if (dstLogRect) {
        // Here top becomes the smaller y, the opposite of src, because window rows run downward.
        dst.left = std::min(dstLogRect->left, dstLogRect->right);
        dst.right = std::max(dstLogRect->left, dstLogRect->right);
        dst.top = std::min(dstLogRect->top, dstLogRect->bottom);
        dst.bottom = std::max(dstLogRect->top, dstLogRect->bottom);
    } else if (!RIPDevRectToLogRect(rs, &src, &dst)) {
        return 0;
    }
    // Inclusive edges need the + 1, and 64-bit sums keep extreme coordinates from overflowing.
    const int64_t sw = int64_t(src.right) - src.left + 1, sh = int64_t(src.top) - src.bottom + 1;
    const int64_t dw = int64_t(dst.right) - dst.left + 1, dh = int64_t(dst.bottom) - dst.top + 1;
    // The window pixels touched: destination, clip and surface.
    const int surfW = cairo_image_surface_get_width(dc->surface);
    const int surfH = cairo_image_surface_get_height(dc->surface);
    Span xs{std::max<int64_t>(dst.left, 0), std::min<int64_t>(dst.right, surfW - 1)};
    Span ys{std::max<int64_t>(dst.top, 0), std::min<int64_t>(dst.bottom, surfH - 1)};
    if (clip) {
        xs.lo = std::max<int64_t>(xs.lo, std::min(clip->left, clip->right));
        xs.hi = std::min<int64_t>(xs.hi, std::max(clip->left, clip->right));
        ys.lo = std::max<int64_t>(ys.lo, std::min(clip->top, clip->bottom));
        ys.hi = std::min<int64_t>(ys.hi, std::max(clip->top, clip->bottom));
    }
    // Past this point both spans hold at least one pixel, which the buffers and loops of both
    // painters rely on.
    if (xs.lo > xs.hi || ys.lo > ys.hi) return 1; // nothing visible
    const int32_t n = static_cast<int32_t>(xs.hi - xs.lo + 1);

    uint8_t fg[3] = {0, 0, 0};
    // Only 1-bit images are recoloured; without a valid foreground their black stays black.
    if (rs && image->type() == RIP_TYPE_BW) {
        const uint32_t c = rs->foreground.IsValid() ? rs->foreground.GetRGB() : 0;
        fg[0] = GetRValue(c);
        fg[1] = GetGValue(c);
        fg[2] = GetBValue(c);
    }
    // One shrinking axis is enough to need averaging. Otherwise the mapping below advances by at
    // most one source pixel per window pixel, so none is dropped.
    if (dw < sw || dh < sh) return DisplayReduced(image, alpha, fg, dc, src, dst, xs, ys) ? 1 : 0;
    try {
        // Source column for each window column: sw 3 over dw 6 with src.left 0 gives 0, 0, 1, 1,
        // 2, 2.
        std::vector<int32_t> xmap(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            xmap[i] = static_cast<int32_t>(src.left + (xs.lo + i - dst.left) * sw / dw);
        std::vector<uint8_t> rgb(static_cast<size_t>(image->width) * 3);
        // Cairo must finish pending drawing before its pixels are touched directly, and be told
        // afterwards which rectangle changed.
        cairo_surface_flush(dc->surface);
        uint8_t* data = cairo_image_surface_get_data(dc->surface);
        const int stride = cairo_image_surface_get_stride(dc->surface);
        // No real row is -1, so the first pass always reads. When enlarging, consecutive window
        // rows often share a source row, which is then neither read nor recoloured again.
        int32_t lastRow = -1;
        for (int64_t y = ys.lo; y <= ys.hi; ++y) {
            // Window row y shows the source row (y - dst.top) * sh / dh from the top.
            const int32_t row = image->height - 1 - static_cast<int32_t>(src.top - (y - dst.top) * sh / dh);
            if (row != lastRow) {
                RIPReadRowRGB(image, row, rgb.data());
                if (image->type() == RIP_TYPE_BW)
                    for (int32_t x = 0; x < image->width; ++x)
                        if (rgb[3 * x] == 0) std::memcpy(&rgb[3 * x], fg, 3);
                lastRow = row;
            }
            const uint8_t* a = alpha ? alpha->row(row) : nullptr;
            // The stride is in bytes, so it is applied before the cast; xs.lo then counts whole
            // pixels.
            uint32_t* out = reinterpret_cast<uint32_t*>(data + y * stride) + xs.lo;
            for (int32_t i = 0; i < n; ++i) {
                const uint8_t* c = &rgb[3 * static_cast<size_t>(xmap[i])];
                const uint32_t pixel = 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
                if (!a || a[xmap[i]] == 255) {
                    out[i] = pixel;
                    continue;
                }
                // Premultiplied "over": result = source * a + destination * (1 - a).
                const uint32_t al = a[xmap[i]], inv = 255 - al, d = out[i];
                // Adding 127 rounds to nearest: colour 200 at alpha 128 over 40 gives (25600 +
                // 5080 + 127) / 255 = 120. The result cannot exceed 255, so no channel spills into
                // the next.
                auto mix = [&](int shift, uint32_t s) {
                    return ((s * al + ((d >> shift) & 0xFF) * inv + 127) / 255) << shift;
                };
                out[i] = mix(24, 255) | mix(16, c[0]) | mix(8, c[1]) | mix(0, c[2]);
            }
        }
        cairo_surface_mark_dirty_rectangle(dc->surface, static_cast<int>(xs.lo), static_cast<int>(ys.lo), n,
                                           static_cast<int>(ys.hi - ys.lo + 1));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}
