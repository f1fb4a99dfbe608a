// The effects that run here: per-hue grayscale (127) and smoothing (46).
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <omp.h>

#include "platform/imaging/imaging.h"

namespace {

using ImagePtr = std::unique_ptr<_RIMAGE, void (*)(_RIMAGE*)>;

// A device region: lower-left corner and size.
struct Area {
    int32_t x = 0, y = 0, w = 0, h = 0;
};

Area Whole(const _RIMAGE* image) {
    return {0, 0, RIPGetWidth(image), RIPGetHeight(image)};
}

Area FromRect(const RECT& r) {
    const int64_t l = std::min(r.left, r.right), b = std::min(r.top, r.bottom);
    const int64_t w = std::max(r.left, r.right) - l + 1, h = std::max(r.top, r.bottom) - b + 1;
    return {static_cast<int32_t>(l), static_cast<int32_t>(b),
            static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX)),
            static_cast<int32_t>(std::min<int64_t>(h, INT32_MAX))};
}

bool Inside(const Area& a, const Area& outer) {
    return a.w > 0 && a.h > 0 && a.x >= outer.x && a.y >= outer.y &&
           int64_t(a.x) + a.w <= int64_t(outer.x) + outer.w &&
           int64_t(a.y) + a.h <= int64_t(outer.y) + outer.h;
}

// The type the effect works in for an image type; 0 when the effect leaves
// images of that type unchanged.
uint32_t WorkType(int32_t effect, uint32_t type) {
    if (effect == 127) {
        switch (type) {
        case RIP_TYPE_GRAY8:
        case RIP_TYPE_GRAY16:
        case RIP_TYPE_BW:
            return 0; // no hue: every pixel keeps its gray
        case RIP_TYPE_RGB48:
            return RIP_TYPE_RGB48;
        default:
            return RIP_TYPE_RGB;
        }
    }
    switch (type) { // smoothing
    case RIP_TYPE_RGB:
    case RIP_TYPE_CMYK:
    case RIP_TYPE_GRAY8:
    case RIP_TYPE_RGB48:
    case RIP_TYPE_GRAY16:
        return type;
    case RIP_TYPE_BW:
        return RIP_TYPE_GRAY8;
    default:
        return RIP_TYPE_RGB;
    }
}

// Sample access to one row of an 8- or 16-bit image.
struct Samples {
    uint8_t* row;
    bool wide;
    uint32_t Get(size_t i) const {
        if (!wide) return row[i];
        uint16_t v;
        std::memcpy(&v, row + 2 * i, 2);
        return v;
    }
    void Set(size_t i, uint32_t v) const {
        if (!wide) {
            row[i] = static_cast<uint8_t>(v);
            return;
        }
        const uint16_t s = static_cast<uint16_t>(v);
        std::memcpy(row + 2 * i, &s, 2);
    }
};

// floor(x / 100) in the per-hue formula's arithmetic.
template <class T> struct HueDivide {
    static T Floor(T x) {
        T q = x / 100;
        return q - static_cast<T>(q * 100 > x);
    }
};
template <> struct HueDivide<int32_t> {
    // For |x| < 8 * 10^8 (8-bit channels with weights within +-1000000 stay
    // below 2.6 * 10^8): moved by a multiple of 100 to unsigned numbers,
    // where the division by a constant is a vector multiply.
    static constexpr uint32_t kOffset = 8000000;
    static int32_t Floor(int32_t x) {
        return static_cast<int32_t>((static_cast<uint32_t>(x) + 100 * kOffset) / 100u) -
               static_cast<int32_t>(kOffset);
    }
};

// Per-hue gray of n pixels given as separate channels, into out, without
// branches so that the loop runs on vectors: T is wide enough for every
// intermediate value (the sector and its two weights are picked by selects).
template <class T>
__attribute__((always_inline)) inline void PerHueRow(const int32_t* R, const int32_t* G, const int32_t* B,
                                                     int32_t* out, int32_t n, const T (&w)[7], T max) {
    const T w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3], w4 = w[4], w5 = w[5], w6 = w[6];
#pragma omp simd
    for (int32_t i = 0; i < n; ++i) {
        const T r = R[i], g = G[i], b = B[i];
        const T hi = std::max(r, std::max(g, b)), c = hi - std::min(r, std::min(g, b));
        const T lum = (77 * r + 150 * g + 29 * b + 128) >> 8; // RIPLuminance
        // Sector: red (ties first), then green, then blue is the largest; d
        // is the difference of the other two, taken in hue order.
        const bool isR = hi == r, isG = !isR && hi == g;
        const T d = isR ? g - b : isG ? b - r : r - g;
        const bool neg = d < 0;
        const T pos = neg ? c + d : d; // n: the hue's distance from its sector's start, times C
        const T wk = isR ? (neg ? w5 : w0) : isG ? (neg ? w1 : w2) : (neg ? w3 : w4);
        const T wk1 = isR ? (neg ? w6 : w1) : isG ? (neg ? w2 : w3) : (neg ? w4 : w5);
        // A neutral pixel (C = 0) gives its luminance exactly.
        const T x = 100 * lum + wk * c + (wk1 - wk) * pos - 50 * c + 50;
        out[i] = static_cast<int32_t>(std::clamp<T>(HueDivide<T>::Floor(x), 0, max));
    }
}

// The channels of n RGB pixels apart, and one gray back into all three.
__attribute__((always_inline)) inline void SplitRgb(const uint8_t* __restrict rgb, int32_t* __restrict R,
                                                    int32_t* __restrict G, int32_t* __restrict B, int32_t n) {
#pragma omp simd
    for (int32_t i = 0; i < n; ++i) {
        R[i] = rgb[3 * i];
        G[i] = rgb[3 * i + 1];
        B[i] = rgb[3 * i + 2];
    }
}
__attribute__((always_inline)) inline void JoinGray(const int32_t* __restrict gray, uint8_t* __restrict rgb,
                                                    int32_t n) {
#pragma omp simd
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t v = static_cast<uint8_t>(gray[i]);
        rgb[3 * i] = v;
        rgb[3 * i + 1] = v;
        rgb[3 * i + 2] = v;
    }
}

// The row kernel is built twice, for AVX2 and for every processor, and the
// loader picks one. ThreadSanitizer builds keep the one plain form: the
// loader runs the picking function before the sanitizer's runtime is ready.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define EVK_NO_CLONES 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define EVK_NO_CLONES 1
#endif
#if defined(EVK_NO_CLONES)
#define EVK_ROW_CLONES
#else
#define EVK_ROW_CLONES __attribute__((target_clones("avx2", "default")))
#endif

// One row of 8-bit RGB pixels with weights within +-1000000, in place; on
// wider vectors where the processor has them.
EVK_ROW_CLONES void PerHueRow8(uint8_t* rgb, int32_t* scratch, int32_t n, const int32_t (&w)[7]) {
    int32_t* const R = scratch;
    int32_t* const G = R + n;
    int32_t* const B = G + n;
    int32_t* const out = B + n;
    SplitRgb(rgb, R, G, B, n);
    PerHueRow<int32_t>(R, G, B, out, n, w, 255);
    JoinGray(out, rgb, n);
}

// Any other row (16-bit channels, or larger weights) in 64-bit arithmetic.
void PerHueRowWide(const Samples& s, size_t x0, int32_t* scratch, int32_t n, const int64_t (&w)[7],
                   int64_t max) {
    int32_t* const R = scratch;
    int32_t* const G = R + n;
    int32_t* const B = G + n;
    int32_t* const out = B + n;
    for (int32_t i = 0; i < n; ++i) {
        R[i] = static_cast<int32_t>(s.Get(3 * (x0 + i)));
        G[i] = static_cast<int32_t>(s.Get(3 * (x0 + i) + 1));
        B[i] = static_cast<int32_t>(s.Get(3 * (x0 + i) + 2));
    }
    PerHueRow<int64_t>(R, G, B, out, n, w, max);
    for (int32_t i = 0; i < n; ++i)
        for (int ch = 0; ch < 3; ++ch)
            s.Set(3 * (x0 + i) + ch, static_cast<uint32_t>(out[i]));
}

// Scratch of the per-hue gray of area e: 4 e.w values for each of its
// threads, allocated before anything is written.
struct HueScratch {
    int threads = 1;
    std::vector<int32_t> values;
};
bool MakeHueScratch(const Area& e, HueScratch& scratch) {
    scratch.threads = RIPGetThreadsFor(int64_t(e.w) * e.h, e.h);
    try {
        scratch.values.resize(4 * static_cast<size_t>(e.w) * static_cast<size_t>(scratch.threads));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Per-hue grayscale of the pixels of area e of an RGB image (8 or 16 bits a
// channel), by the formula of imaging.h. Rows are independent: they are
// shared among the scratch's threads. False when the image's pixels cannot
// be had for writing (nothing written then).
bool PerHueGray(const BWLensParams& p, _RIMAGE* img, const Area& e, HueScratch& scratch) {
    const bool wide = RIPGetImageType(img) == RIP_TYPE_RGB48;
    const int64_t weights[7] = {p.reds, p.yellows, p.greens, p.cyans, p.blues, p.magentas, p.reds};
    // 32-bit arithmetic holds every value for 8-bit channels when the
    // weights stay within +-1000000 (w C <= 2 * 10^6 * 255).
    bool narrow = !wide;
    int32_t w32[7];
    for (int k = 0; k < 7; ++k) {
        narrow = narrow && weights[k] >= -1000000 && weights[k] <= 1000000;
        w32[k] = static_cast<int32_t>(std::clamp<int64_t>(weights[k], INT32_MIN, INT32_MAX));
    }
    const int32_t h = RIPGetHeight(img);
    const size_t n = static_cast<size_t>(e.w);
    // The first row for writing on this thread: a shared image takes pixels
    // of its own here, before the workers write.
    if (!RIPGetRowPtr(img, h - e.y - e.h)) return false;
#pragma omp parallel for if (scratch.threads > 1) num_threads(scratch.threads) schedule(static)
    for (int32_t y = e.y; y < e.y + e.h; ++y) {
        int32_t* const mine = scratch.values.data() + 4 * n * static_cast<size_t>(omp_get_thread_num());
        const Samples s{RIPGetRowPtr(img, h - 1 - y), wide};
        const size_t x0 = static_cast<size_t>(e.x);
        if (narrow)
            PerHueRow8(s.row + 3 * x0, mine, e.w, w32);
        else
            PerHueRowWide(s, x0, mine, e.w, weights, wide ? 65535 : 255);
    }
    return true;
}

// Smoothing of area e of an 8- or 16-bit image with any number of channels,
// in place: each sample moves from itself towards the mean of its 3 x 3
// neighbourhood, which reaches over area b around e (b's edges repeat). The
// rows of e are shared among threads in blocks; a block reads the rows next
// to it from copies made before any row is written, and each of its rows as
// it was from a copy made just before the row is written.
struct SmoothPlan {
    int32_t amount = 0;
    int ch = 0;
    bool wide = false;
    size_t pixelBytes = 0, span = 0, offset = 0;
    int32_t bTop = 0, bBottom = 0, eTop = 0, rows = 0, x0 = 0, x1 = 0, lastX = 0;
    int blocks = 1;
    std::vector<uint8_t> edges, scratch; // two rows a block each
};

bool PlanSmooth(int32_t amount, const _RIMAGE* img, const Area& b, const Area& e, SmoothPlan& plan) {
    const RIPImageTypeInfo* info = RIPGetImageTypeInfo(RIPGetImageType(img));
    const int32_t h = RIPGetHeight(img);
    plan.amount = amount;
    plan.ch = static_cast<int>(info->channels);
    plan.wide = info->bitsPerChannel == 16;
    plan.pixelBytes = info->bitsPerPixel / 8;
    plan.span = size_t(b.w) * plan.pixelBytes;
    plan.offset = size_t(b.x) * plan.pixelBytes;
    plan.bTop = h - b.y - b.h;
    plan.bBottom = h - 1 - b.y;
    plan.eTop = h - e.y - e.h;
    plan.rows = e.h;
    plan.x0 = e.x - b.x;
    plan.x1 = e.x - b.x + e.w;
    plan.lastX = b.w - 1;
    plan.blocks = std::max(1, RIPGetThreadsFor(int64_t(e.w) * e.h, e.h));
    try {
        plan.edges.resize(2 * size_t(plan.blocks) * plan.span);
        plan.scratch.resize(2 * size_t(plan.blocks) * plan.span);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// One row: out (memory row r) from the rows above, at and below it as they
// were, all starting at column b.x.
void SmoothRow(const SmoothPlan& p, const uint8_t* above, const uint8_t* at, const uint8_t* below,
               uint8_t* out) {
    const Samples rows[3] = {{const_cast<uint8_t*>(above), p.wide},
                             {const_cast<uint8_t*>(at), p.wide},
                             {const_cast<uint8_t*>(below), p.wide}};
    const Samples o{out, p.wide};
    for (int32_t x = p.x0; x < p.x1; ++x) {
        const int32_t xs[3] = {std::max(x - 1, 0), x, std::min(x + 1, p.lastX)};
        for (int c = 0; c < p.ch; ++c) {
            int64_t sum = 0;
            for (const Samples& s : rows)
                for (int32_t xx : xs)
                    sum += s.Get(size_t(xx) * p.ch + c);
            const int64_t self = rows[1].Get(size_t(x) * p.ch + c);
            // self + (sum / 9 - self) * amount / 100, rounded half up
            const int64_t num = 900 * self + (sum - 9 * self) * p.amount;
            o.Set(size_t(x) * p.ch + c, static_cast<uint32_t>((num + 450) / 900));
        }
    }
}

bool Smooth(_RIMAGE* img, SmoothPlan& p) {
    // The image's pixels of its own, on this thread, before the workers write.
    if (!RIPGetRowPtr(img, p.eTop)) return false;
    auto first = [&](int k) { return p.eTop + int32_t(int64_t(p.rows) * k / p.blocks); };
    auto original = [&](int32_t r) {
        return RIPGetRowPtr(const_cast<const _RIMAGE*>(img), std::clamp(r, p.bTop, p.bBottom)) + p.offset;
    };
    for (int k = 0; k < p.blocks; ++k) {
        std::memcpy(&p.edges[2 * size_t(k) * p.span], original(first(k) - 1), p.span);
        std::memcpy(&p.edges[(2 * size_t(k) + 1) * p.span], original(first(k + 1)), p.span);
    }
#pragma omp parallel for if (p.blocks > 1) num_threads(p.blocks) schedule(static)
    for (int k = 0; k < p.blocks; ++k) {
        uint8_t* prev = &p.scratch[2 * size_t(k) * p.span];
        uint8_t* cur = prev + p.span;
        std::memcpy(prev, &p.edges[2 * size_t(k) * p.span], p.span);
        const int32_t a = first(k), z = first(k + 1);
        for (int32_t r = a; r < z; ++r) {
            uint8_t* row = RIPGetRowPtr(img, r) + p.offset;
            std::memcpy(cur, row, p.span);
            const uint8_t* below = r == p.bBottom ? cur
                                   : r + 1 < z    ? original(r + 1)
                                                  : &p.edges[(2 * size_t(k) + 1) * p.span];
            SmoothRow(p, prev, cur, below, row);
            std::swap(prev, cur);
        }
    }
    return true;
}

} // namespace

int IMGDoEffect(int32_t effect, void* block, _RIMAGE* src, const RECT* srcRect, const RECT* effectRect,
                _RIMAGE* dst, const RECT* dstRect, void*, const CLR_COLORSPEC*,
                const ColorSystem::ColorContext*) {
    if (!block || !src || !dst || (effect != 127 && effect != 46)) return 0;
    const uint32_t type = RIPGetImageType(src);
    if (RIPGetImageType(dst) != type) return 0;
    const Area s = srcRect ? FromRect(*srcRect) : Whole(src);
    const Area e = effectRect ? FromRect(*effectRect) : s;
    Area d = s;
    if (dstRect) {
        d = FromRect(*dstRect);
        if (d.w != s.w || d.h != s.h) return 0;
    }
    if (!Inside(s, Whole(src)) || !Inside(e, s) || !Inside(d, Whole(dst))) return 0;

    const int32_t amount = effect == 46 ? std::clamp(*static_cast<const int32_t*>(block), 0, 100) : 0;
    const uint32_t work = WorkType(effect, type);
    const bool changes = work != 0 && (effect == 127 || amount > 0);
    const bool moves = src != dst || d.x != s.x || d.y != s.y;
    HueScratch scratch;
    if (changes && effect == 127 && !MakeHueScratch(e, scratch)) return 0;
    if (changes && effect == 127 && work == type) {
        // A pixel's gray depends on that pixel alone: copy, then work in place.
        if (moves && !RIPConvertImageToImage(nullptr, dst, d.x, d.y, src, s.x, s.y, s.w, s.h)) return 0;
        return PerHueGray(*static_cast<const BWLensParams*>(block), dst,
                          {d.x + (e.x - s.x), d.y + (e.y - s.y), e.w, e.h}, scratch)
                   ? 1
                   : 0;
    }
    if (changes && effect == 46 && work == type) {
        // Copy, then smooth in place over the copied area; everything the
        // smoothing needs is allocated before anything is written.
        SmoothPlan plan;
        const Area in{d.x + (e.x - s.x), d.y + (e.y - s.y), e.w, e.h};
        if (!PlanSmooth(amount, dst, d, in, plan)) return 0;
        if (moves && !RIPConvertImageToImage(nullptr, dst, d.x, d.y, src, s.x, s.y, s.w, s.h)) return 0;
        return Smooth(dst, plan) ? 1 : 0;
    }
    // Otherwise the effect runs on a copy of the source area in the type it
    // works in, made before anything is written.
    ImagePtr copy(nullptr, RIPDestroyImage);
    if (changes) {
        copy.reset(RIPCreateImageEx2(work, s.w, s.h, 0, 0, 1, nullptr, nullptr, nullptr));
        if (!copy || !RIPConvertImageToImage(nullptr, copy.get(), 0, 0, src, s.x, s.y, s.w, s.h)) return 0;
        const Area local{e.x - s.x, e.y - s.y, e.w, e.h};
        if (effect == 127) {
            if (!PerHueGray(*static_cast<const BWLensParams*>(block), copy.get(), local, scratch)) return 0;
        } else {
            SmoothPlan plan;
            if (!PlanSmooth(amount, copy.get(), Whole(copy.get()), local, plan) || !Smooth(copy.get(), plan))
                return 0;
        }
    }
    // The source area as it is, then the changed part over it.
    if (moves && !RIPConvertImageToImage(nullptr, dst, d.x, d.y, src, s.x, s.y, s.w, s.h)) return 0;
    if (changes && !RIPConvertImageToImage(nullptr, dst, d.x + (e.x - s.x), d.y + (e.y - s.y), copy.get(),
                                           e.x - s.x, e.y - s.y, e.w, e.h))
        return 0;
    return 1;
}
