#include "platform/bitmapview/bitmapview.h"

#include <algorithm>
#include <array>
#include <cairo.h>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/raster/rip.h"

namespace VtlGfxView {

namespace {
bool Finite(double v) {
    return std::isfinite(v);
}
} // namespace

BitmapViewImage::BitmapViewImage() = default;
BitmapViewImage::~BitmapViewImage() = default;

uint32_t BitmapViewImage::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[static_cast<size_t>(y) * width_ + x];
}

namespace {

// The eight opaque ARGB32 pixels (white for a set bit, most significant bit
// first) of each byte of a 1-bit row.
struct alignas(16) BitByte : std::array<uint32_t, 8> {};
using BitPixels = std::array<BitByte, 256>;
const BitPixels& BitPixelTable() {
    static const BitPixels table = [] {
        BitPixels t{};
        for (int b = 0; b < 256; ++b)
            for (int k = 0; k < 8; ++k)
                t[b][k] = (b & (0x80 >> k)) ? 0xFFFFFFFFu : 0xFF000000u;
        return t;
    }();
    return table;
}

// One memory row of the image as opaque ARGB32. The common preview types are
// decoded directly; the others go through the raster library's RGB rows.
bool DecodeRow(const _RIMAGE* image, int32_t row, int32_t w, uint32_t* out, std::vector<uint8_t>& scratch) {
    const uint32_t type = RIPGetImageType(image);
    const __RPALETTE* palette = RIPGetPalette(image);
    const bool plain = palette == nullptr;
    if (!plain && type == RIP_TYPE_GRAY8) {
        // A gray image shown through its palette (levels past the palette's
        // end are black): one table lookup a pixel. The table is made once a
        // picture, on its first row, and kept in the scratch buffer.
        const uint8_t* src = RIPGetRowPtr(image, row);
        if (!src) return false;
        constexpr size_t kTableBytes = 256 * sizeof(uint32_t);
        if (row == 0 || scratch.size() != kTableBytes) {
            scratch.assign(kTableBytes, 0);
            uint32_t table[256];
            const uint32_t size = RIPGetPaletteSize(palette);
            for (uint32_t i = 0; i < 256; ++i) {
                BYTE r = 0, g = 0, b = 0;
                if (i < size) RIPGetPaletteEntry(palette, int32_t(i), &r, &g, &b);
                table[i] = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
            }
            std::memcpy(scratch.data(), table, kTableBytes);
        }
        uint32_t table[256];
        std::memcpy(table, scratch.data(), kTableBytes);
        int32_t x = 0;
#if defined(__SSE2__)
        // Four pixels a store, written past the caches like the plain gray rows.
        for (; x < w && (reinterpret_cast<uintptr_t>(out + x) & 15) != 0; ++x)
            out[x] = table[src[x]];
        for (; x + 4 <= w; x += 4)
            _mm_stream_si128(reinterpret_cast<__m128i*>(out + x),
                             _mm_set_epi32(int(table[src[x + 3]]), int(table[src[x + 2]]),
                                           int(table[src[x + 1]]), int(table[src[x]])));
#endif
        for (; x < w; ++x)
            out[x] = table[src[x]];
        return true;
    }
    if (plain && type == RIP_TYPE_BW) {
        const uint8_t* src = RIPGetRowPtr(image, row);
        if (!src) return false;
        // Eight pixels a byte through the table; the last byte's used bits one by one.
        const BitPixels& table = BitPixelTable();
        const int32_t full = w >> 3;
        int32_t i = 0;
#if defined(__SSE2__)
        if ((reinterpret_cast<uintptr_t>(out) & 15) == 0)
            for (; i < full; ++i) {
                const __m128i* p = reinterpret_cast<const __m128i*>(table[src[i]].data());
                __m128i* dst = reinterpret_cast<__m128i*>(out + 8 * static_cast<size_t>(i));
                _mm_stream_si128(dst, _mm_load_si128(p));
                _mm_stream_si128(dst + 1, _mm_load_si128(p + 1));
            }
#endif
        for (; i < full; ++i)
            std::memcpy(out + 8 * static_cast<size_t>(i), table[src[i]].data(), sizeof(table[0]));
        for (int32_t x = full * 8; x < w; ++x)
            out[x] = (src[x >> 3] & (0x80u >> (x & 7))) ? 0xFFFFFFFFu : 0xFF000000u;
        return true;
    }
    if (plain && type == RIP_TYPE_GRAY8) {
        const uint8_t* src = RIPGetRowPtr(image, row);
        if (!src) return false;
        int32_t x = 0;
#if defined(__SSE2__)
        // Sixteen pixels at a time, written past the caches (the picture is
        // far larger than they are); scalar up to an aligned start and at the end.
        for (; x < w && (reinterpret_cast<uintptr_t>(out + x) & 15) != 0; ++x)
            out[x] = 0xFF000000u | (uint32_t(src[x]) * 0x010101u);
        const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xFF));
        for (; x + 16 <= w; x += 16) {
            const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
            const __m128i gg[2] = {_mm_unpacklo_epi8(g, g), _mm_unpackhi_epi8(g, g)};
            const __m128i ga[2] = {_mm_unpacklo_epi8(g, opaque), _mm_unpackhi_epi8(g, opaque)};
            __m128i* dst = reinterpret_cast<__m128i*>(out + x);
            for (int k = 0; k < 2; ++k) {
                _mm_stream_si128(dst + 2 * k, _mm_unpacklo_epi16(gg[k], ga[k]));
                _mm_stream_si128(dst + 2 * k + 1, _mm_unpackhi_epi16(gg[k], ga[k]));
            }
        }
#endif
        for (; x < w; ++x)
            out[x] = 0xFF000000u | (uint32_t(src[x]) * 0x010101u);
        return true;
    }
    const uint8_t* rgb = nullptr;
    if (type == RIP_TYPE_RGB) {
        rgb = RIPGetRowPtr(image, row);
    } else {
        scratch.resize(static_cast<size_t>(w) * 3);
        if (RIPReadRowRGB(image, row, scratch.data())) rgb = scratch.data();
    }
    if (!rgb) return false;
    for (int32_t x = 0; x < w; ++x) {
        const uint8_t* p = rgb + static_cast<size_t>(x) * 3;
        out[x] = 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]);
    }
    return true;
}

} // namespace

bool BitmapViewImage::CopyFromRIMAGE(const _RIMAGE* image, bool reset) {
    int32_t w = RIPGetWidth(image), h = RIPGetHeight(image);
    if (!image || w <= 0 || h <= 0) return false;
    // Within cairo's limits for one image surface.
    if (w > 32767 || h > 32767) return false;
    std::vector<uint8_t> scratch;
    // The first row tells whether the image can be shown at all, before
    // anything of the current picture is touched.
    std::vector<uint32_t> first(static_cast<size_t>(w));
    if (!DecodeRow(image, 0, w, first.data(), scratch)) return false;
    if (w == width_ && h == height_ && pixels_.size() == static_cast<size_t>(w) * h) {
        // Every property change copies a whole image of the same size in:
        // decode into the picture's own storage, with no large allocation.
        std::copy(first.begin(), first.end(), pixels_.begin());
        for (int32_t row = 1; row < h; ++row)
            DecodeRow(image, row, w, pixels_.data() + static_cast<size_t>(row) * w, scratch);
    } else {
        std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
        std::copy(first.begin(), first.end(), pixels.begin());
        for (int32_t row = 1; row < h; ++row) // memory rows run from the top row down
            if (!DecodeRow(image, row, w, pixels.data() + static_cast<size_t>(row) * w, scratch))
                return false;
        SetPicture(w, h, std::move(pixels));
    }
#if defined(__SSE2__)
    _mm_sfence(); // the streamed rows are in the picture before it is used
#endif
    if (reset) {
        zoom_ = std::clamp(1.0, minZoom_, maxZoom_);
        panX_ = panY_ = 0.0;
    }
    ConstrainPan();
    return true;
}

void BitmapViewImage::SetPicture(int width, int height, std::vector<uint32_t> pixels) {
    width_ = width;
    height_ = height;
    pixels_ = std::move(pixels);
    SetSize(width, height);
}

void BitmapViewImage::ClampZoom(double minZoom, double maxZoom) {
    if (!Finite(minZoom) || !Finite(maxZoom) || !(minZoom > 0) || minZoom > maxZoom) return;
    minZoom_ = minZoom;
    maxZoom_ = maxZoom;
    ResetZoom(zoom_);
}

void BitmapViewImage::ResetZoom(double zoom) {
    if (!Finite(zoom)) return;
    zoom_ = std::clamp(zoom, minZoom_, maxZoom_);
    ConstrainPan();
}

void BitmapViewImage::ResetPan(double x, double y) {
    if (!Finite(x) || !Finite(y)) return;
    panX_ = x;
    panY_ = y;
    ConstrainPan();
}

void BitmapViewImage::ViewExtent(double& kx, double& ky) const {
    kx = ky = 1.0;
    if (width_ <= 0 || height_ <= 0 || viewWidth_ <= 0 || viewHeight_ <= 0) return;
    // Fitted scale s0 = min(W / w, H / h); the view spans W / (s0 * w) of the
    // picture's width and H / (s0 * h) of its height.
    double sx = double(viewWidth_) / width_, sy = double(viewHeight_) / height_;
    double s0 = std::min(sx, sy);
    kx = sx / s0;
    ky = sy / s0;
}

void BitmapViewImage::ConstrainPan() {
    double kx, ky;
    ViewExtent(kx, ky);
    auto limit = [this](double pan, double k) {
        double visible = k / zoom_;
        if (visible >= 1.0) return 0.0;
        double m = (1.0 - visible) / 2.0;
        return std::clamp(pan, -m, m);
    };
    panX_ = limit(panX_, kx);
    panY_ = limit(panY_, ky);
}

void BitmapViewImage::Zoom(int steps) {
    if (steps == 0) return;
    double kx, ky;
    ViewExtent(kx, ky);
    double z = std::clamp(zoom_ * std::pow(kZoomStep, steps), minZoom_, maxZoom_);
    if (z == zoom_) return;
    // The picture point under the pointer, as an offset from the picture
    // centre in picture fractions, stays under the pointer.
    double ix = panX_ + (pointerX_ - 0.5) * kx / zoom_;
    double iy = panY_ + (pointerY_ - 0.5) * ky / zoom_;
    zoom_ = z;
    panX_ = ix - (pointerX_ - 0.5) * kx / zoom_;
    panY_ = iy - (pointerY_ - 0.5) * ky / zoom_;
    ConstrainPan();
    if (panning_) { // a pan in progress continues from here
        panStartPointerX_ = pointerX_;
        panStartPointerY_ = pointerY_;
        panStartX_ = panX_;
        panStartY_ = panY_;
    }
}

void BitmapViewImage::MouseMove(double x, double y) {
    if (!Finite(x) || !Finite(y)) return;
    pointerX_ = x;
    pointerY_ = y;
    if (!panning_) return;
    double kx, ky;
    ViewExtent(kx, ky);
    panX_ = panStartX_ - (x - panStartPointerX_) * kx / zoom_;
    panY_ = panStartY_ - (y - panStartPointerY_) * ky / zoom_;
    ConstrainPan();
}

void BitmapViewImage::StartPan() {
    panning_ = true;
    panStartPointerX_ = pointerX_;
    panStartPointerY_ = pointerY_;
    panStartX_ = panX_;
    panStartY_ = panY_;
}

void BitmapViewImage::StopPan() {
    panning_ = false;
}

void BitmapViewImage::Draw(const Framework::RSVCDC& dc, const DrawParams& params) {
    if (!HasPicture() || !SanitizeDrawParams(dc, params, 1)) return;
    HDC hdc = Framework::GetHDC(dc);
    const RECT& r = params.rect;
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w != viewWidth_ || h != viewHeight_) {
        viewWidth_ = w;
        viewHeight_ = h;
        ConstrainPan();
    }
    double s = std::min(double(w) / width_, double(h) / height_) * zoom_;
    double cx = (0.5 + panX_) * width_, cy = (0.5 + panY_) * height_; // picture point at the view centre

    cairo_surface_t* picture = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(pixels_.data()), CAIRO_FORMAT_ARGB32, width_, height_, width_ * 4);
    if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(picture);
        return;
    }
    cairo_t* cr = hdc->cr;
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, r.left, r.top, w, h);
    cairo_clip(cr);
    cairo_translate(cr, r.left + w / 2.0, r.top + h / 2.0);
    cairo_scale(cr, s, s);
    cairo_translate(cr, -cx, -cy);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(cr, 0, 0, width_, height_);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(picture);
}

} // namespace VtlGfxView
