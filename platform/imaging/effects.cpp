// The effects that run here: per-hue grayscale (127) and smoothing (46).
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/imaging/imaging.h"

namespace {

using ImagePtr = std::unique_ptr<_RIMAGE, void (*)(_RIMAGE*)>;

int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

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

// Per-hue grayscale of the pixels of area e of an RGB image (8 or 16 bits a
// channel), by the formula of imaging.h.
void PerHueGray(const BWLensParams& p, _RIMAGE* img, const Area& e) {
    const bool wide = RIPGetImageType(img) == RIP_TYPE_RGB48;
    const int64_t max = wide ? 65535 : 255;
    const int64_t weight[7] = {p.reds, p.yellows, p.greens, p.cyans, p.blues, p.magentas, p.reds};
    const int32_t h = RIPGetHeight(img);
    for (int32_t y = e.y; y < e.y + e.h; ++y) {
        const Samples s{RIPGetRowPtr(img, h - 1 - y), wide};
        for (int32_t x = e.x; x < e.x + e.w; ++x) {
            const int64_t r = s.Get(3 * size_t(x)), g = s.Get(3 * size_t(x) + 1),
                          b = s.Get(3 * size_t(x) + 2);
            const int64_t hi = std::max({r, g, b}), c = hi - std::min({r, g, b});
            int64_t gray =
                RIPLuminance(static_cast<uint32_t>(r), static_cast<uint32_t>(g), static_cast<uint32_t>(b));
            if (c > 0) {
                int k;
                int64_t n;
                if (hi == r) {
                    k = g >= b ? 0 : 5;
                    n = g >= b ? g - b : c - (b - g);
                } else if (hi == g) {
                    k = b >= r ? 2 : 1;
                    n = b >= r ? b - r : c - (r - b);
                } else {
                    k = r >= g ? 4 : 3;
                    n = r >= g ? r - g : c - (g - r);
                }
                const int64_t wc = weight[k] * c + (weight[k + 1] - weight[k]) * n; // w * C
                gray = FloorDiv(100 * gray + wc - 50 * c + 50, 100);
            }
            gray = std::clamp<int64_t>(gray, 0, max);
            for (int ch = 0; ch < 3; ++ch)
                s.Set(3 * size_t(x) + ch, static_cast<uint32_t>(gray));
        }
    }
}

// Smoothing of area e of an 8- or 16-bit image with any number of channels;
// the neighbourhoods reach over the whole image (its edges repeat).
bool Smooth(int32_t amount, _RIMAGE* img, const Area& e) {
    const RIPImageTypeInfo* info = RIPGetImageTypeInfo(RIPGetImageType(img));
    const bool wide = info->bitsPerChannel == 16;
    const int ch = static_cast<int>(info->channels);
    const int32_t w = RIPGetWidth(img), h = RIPGetHeight(img);
    const size_t rowBytes = size_t(w) * info->bitsPerPixel / 8;
    std::vector<uint8_t> copy;
    try {
        copy.resize(rowBytes * size_t(h));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int32_t r = 0; r < h; ++r)
        std::memcpy(copy.data() + rowBytes * r, RIPGetRowPtr(img, r), rowBytes);
    auto row = [&](int32_t r) { return Samples{copy.data() + rowBytes * std::clamp(r, 0, h - 1), wide}; };
    for (int32_t y = e.y; y < e.y + e.h; ++y) {
        const int32_t r = h - 1 - y;
        const Samples rows[3] = {row(r - 1), row(r), row(r + 1)};
        const Samples out{RIPGetRowPtr(img, r), wide};
        for (int32_t x = e.x; x < e.x + e.w; ++x) {
            const int32_t xs[3] = {std::max(x - 1, 0), x, std::min(x + 1, w - 1)};
            for (int c = 0; c < ch; ++c) {
                int64_t sum = 0;
                for (const Samples& s : rows)
                    for (int32_t xx : xs)
                        sum += s.Get(size_t(xx) * ch + c);
                const int64_t self = rows[1].Get(size_t(x) * ch + c);
                // self + (sum / 9 - self) * amount / 100, rounded half up
                const int64_t num = 900 * self + (sum - 9 * self) * amount;
                out.Set(size_t(x) * ch + c, static_cast<uint32_t>((num + 450) / 900));
            }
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
    if (changes && effect == 127 && work == type) {
        // A pixel's gray depends on that pixel alone: copy, then work in place.
        if (moves && !RIPConvertImageToImage(nullptr, dst, d.x, d.y, src, s.x, s.y, s.w, s.h)) return 0;
        PerHueGray(*static_cast<const BWLensParams*>(block), dst,
                   {d.x + (e.x - s.x), d.y + (e.y - s.y), e.w, e.h});
        return 1;
    }
    // Otherwise the effect runs on a copy of the source area in the type it
    // works in, made before anything is written.
    ImagePtr copy(nullptr, RIPDestroyImage);
    if (changes) {
        copy.reset(RIPCreateImageEx2(work, s.w, s.h, 0, 0, 1, nullptr, nullptr, nullptr));
        if (!copy || !RIPConvertImageToImage(nullptr, copy.get(), 0, 0, src, s.x, s.y, s.w, s.h)) return 0;
        const Area local{e.x - s.x, e.y - s.y, e.w, e.h};
        if (effect == 127)
            PerHueGray(*static_cast<const BWLensParams*>(block), copy.get(), local);
        else if (!Smooth(amount, copy.get(), local))
            return 0;
    }
    // The source area as it is, then the changed part over it.
    if (moves && !RIPConvertImageToImage(nullptr, dst, d.x, d.y, src, s.x, s.y, s.w, s.h)) return 0;
    if (changes && !RIPConvertImageToImage(nullptr, dst, d.x + (e.x - s.x), d.y + (e.y - s.y), copy.get(),
                                           e.x - s.x, e.y - s.y, e.w, e.h))
        return 0;
    return 1;
}
