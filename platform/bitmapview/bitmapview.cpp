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
BitmapViewImage::~BitmapViewImage() {
    RIPDestroyImage(picture_);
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
    // RGB rows too are read as a copy: an image may keep its pixels in a
    // smaller form that its rows' bytes would have to be made from.
    const uint8_t* rgb = nullptr;
    scratch.resize(static_cast<size_t>(w) * 3);
    if (RIPReadRowRGB(image, row, scratch.data())) rgb = scratch.data();
    if (!rgb) return false;
    for (int32_t x = 0; x < w; ++x) {
        const uint8_t* p = rgb + static_cast<size_t>(x) * 3;
        out[x] = 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]);
    }
    return true;
}

} // namespace

uint32_t BitmapViewImage::GetPixel(int x, int y) const {
    if (!picture_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    if (cachedRow_ != y) {
        std::vector<uint8_t> scratch;
        rowCache_.resize(static_cast<size_t>(width_));
        cachedRow_ = DecodeRow(picture_, y, width_, rowCache_.data(), scratch) ? y : -1;
#if defined(__SSE2__)
        _mm_sfence();
#endif
        if (cachedRow_ < 0) return 0;
    }
    return rowCache_[static_cast<size_t>(x)];
}

bool BitmapViewImage::CopyFromRIMAGE(const _RIMAGE* image, bool reset) {
    int32_t w = RIPGetWidth(image), h = RIPGetHeight(image);
    if (!image || w <= 0 || h <= 0) return false;
    // Within cairo's limits for one image surface.
    if (w > 32767 || h > 32767) return false;
    // The first row tells whether the image can be shown at all, before
    // anything of the current picture is touched.
    std::vector<uint8_t> scratch;
    std::vector<uint32_t> first(static_cast<size_t>(w));
    if (!DecodeRow(image, 0, w, first.data(), scratch)) return false;
#if defined(__SSE2__)
    _mm_sfence();
#endif
    // The view's copy shares the image's pixels: whichever of the two is
    // written later takes pixels of its own then (see RIPShareImage).
    _RIMAGE* copy = RIPShareImage(image);
    if (!copy) return false;
    // The view shows the pixels only; an alpha image is not part of them.
    RIPSetAlpha(copy, nullptr, nullptr);
    cachedRow_ = -1;
    RIPDestroyImage(picture_);
    picture_ = copy;
    if (w != width_ || h != height_) {
        width_ = w;
        height_ = h;
        SetSize(w, h);
    }
    if (reset) {
        zoom_ = std::clamp(1.0, minZoom_, maxZoom_);
        panX_ = panY_ = 0.0;
    }
    ConstrainPan();
    return true;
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
    cairo_t* cr = hdc->cr;
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, r.left, r.top, w, h);
    cairo_clip(cr);
    if (s >= 1.0)
        DrawExact(cr, r, s, cx, cy);
    else
        DrawReduced(cr, r, s, cx, cy);
    cairo_restore(cr);
}

namespace {

// A cairo surface over 32-bit pixels of the given size; null when cairo refuses it.
cairo_surface_t* Surface(std::vector<uint32_t>& pixels, int w, int h) {
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_ARGB32, w, h, w * 4);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

} // namespace

// Scale s >= 1: the picture pixels in view (and one more on each side) are
// decoded and stretched by nearest neighbour.
void BitmapViewImage::DrawExact(cairo_t* cr, const RECT& r, double s, double cx, double cy) {
    const double hw = (r.right - r.left) / (2.0 * s), hh = (r.bottom - r.top) / (2.0 * s);
    const int x0 = std::max(0, static_cast<int>(std::floor(cx - hw)) - 1);
    const int x1 = std::min(width_, static_cast<int>(std::ceil(cx + hw)) + 1);
    const int y0 = std::max(0, static_cast<int>(std::floor(cy - hh)) - 1);
    const int y1 = std::min(height_, static_cast<int>(std::ceil(cy + hh)) + 1);
    if (x0 >= x1 || y0 >= y1) return;
    const int vw = x1 - x0, vh = y1 - y0;
    std::vector<uint32_t> pixels(static_cast<size_t>(vw) * vh), row(static_cast<size_t>(width_));
    std::vector<uint8_t> scratch;
    for (int y = y0; y < y1; ++y) {
        if (!DecodeRow(picture_, y, width_, row.data(), scratch)) return;
#if defined(__SSE2__)
        _mm_sfence();
#endif
        std::memcpy(pixels.data() + static_cast<size_t>(y - y0) * vw, row.data() + x0, vw * sizeof(uint32_t));
    }
    cairo_surface_t* picture = Surface(pixels, vw, vh);
    if (!picture) return;
    const int w = r.right - r.left, h = r.bottom - r.top;
    cairo_translate(cr, r.left + w / 2.0, r.top + h / 2.0);
    cairo_scale(cr, s, s);
    cairo_translate(cr, -cx, -cy);
    cairo_set_source_surface(cr, picture, x0, y0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(cr, x0, y0, vw, vh);
    cairo_fill(cr);
    cairo_surface_destroy(picture);
}

// Scale s < 1: each picture pixel belongs to the screen pixel its centre
// falls in, and each screen pixel shows the mean of its picture pixels. Only
// the rows in view are decoded, one at a time, into sums of one screen row.
void BitmapViewImage::DrawReduced(cairo_t* cr, const RECT& r, double s, double cx, double cy) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    const double ox = r.left + w / 2.0 - cx * s, oy = r.top + h / 2.0 - cy * s;
    auto screenX = [&](int k) { return static_cast<int>(std::floor(ox + (k + 0.5) * s)); };
    auto screenY = [&](int k) { return static_cast<int>(std::floor(oy + (k + 0.5) * s)); };
    // The picture columns and rows whose screen pixel is inside the rectangle.
    auto range = [](int n, int lo, int hi, auto&& toScreen, int& k0, int& k1) {
        int a = 0, b = n; // first k with toScreen(k) >= lo
        while (a < b) {
            const int m = a + (b - a) / 2;
            if (toScreen(m) < lo)
                a = m + 1;
            else
                b = m;
        }
        k0 = a;
        a = k0, b = n; // first k with toScreen(k) >= hi
        while (a < b) {
            const int m = a + (b - a) / 2;
            if (toScreen(m) < hi)
                a = m + 1;
            else
                b = m;
        }
        k1 = a;
    };
    int kx0, kx1, ky0, ky1;
    range(width_, r.left, r.right, screenX, kx0, kx1);
    range(height_, r.top, r.bottom, screenY, ky0, ky1);
    if (kx0 >= kx1 || ky0 >= ky1) return;
    const int j0 = screenX(kx0), j1 = screenX(kx1 - 1) + 1;
    const int i0 = screenY(ky0), i1 = screenY(ky1 - 1) + 1;
    const int ow = j1 - j0, oh = i1 - i0;
    std::vector<uint32_t> out(static_cast<size_t>(ow) * oh, 0), row(static_cast<size_t>(width_));
    std::vector<uint32_t> column(static_cast<size_t>(kx1 - kx0));
    for (int k = kx0; k < kx1; ++k)
        column[static_cast<size_t>(k - kx0)] = static_cast<uint32_t>(screenX(k) - j0);
    std::vector<uint32_t> sums(static_cast<size_t>(ow) * 4, 0);
    std::vector<uint8_t> scratch;
    auto flush = [&](int i) {
        uint32_t* dst = out.data() + static_cast<size_t>(i - i0) * ow;
        for (int j = 0; j < ow; ++j) {
            const uint32_t* a = &sums[static_cast<size_t>(j) * 4];
            if (a[3] == 0) continue;
            const uint32_t n = a[3];
            dst[j] =
                0xFF000000u | ((a[0] + n / 2) / n) << 16 | ((a[1] + n / 2) / n) << 8 | ((a[2] + n / 2) / n);
        }
        std::fill(sums.begin(), sums.end(), 0u);
    };
    int current = screenY(ky0);
    for (int k = ky0; k < ky1; ++k) {
        const int i = screenY(k);
        if (i != current) {
            flush(current);
            current = i;
        }
        if (!DecodeRow(picture_, k, width_, row.data(), scratch)) return;
#if defined(__SSE2__)
        _mm_sfence();
#endif
        const uint32_t* px = row.data() + kx0;
        for (int c = 0; c < kx1 - kx0; ++c) {
            const uint32_t p = px[c];
            uint32_t* a = &sums[static_cast<size_t>(column[static_cast<size_t>(c)]) * 4];
            a[0] += (p >> 16) & 0xFF;
            a[1] += (p >> 8) & 0xFF;
            a[2] += p & 0xFF;
            a[3] += 1;
        }
    }
    flush(current);
    cairo_surface_t* reduced = Surface(out, ow, oh);
    if (!reduced) return;
    cairo_set_source_surface(cr, reduced, j0, i0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(cr, j0, i0, ow, oh);
    cairo_fill(cr);
    cairo_surface_destroy(reduced);
}

} // namespace VtlGfxView
