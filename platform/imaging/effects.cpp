#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/imaging/imaging.h"

namespace {

bool SameSize(const _RIMAGE* a, const _RIMAGE* b) {
    return RIPGetWidth(a) == RIPGetWidth(b) && RIPGetHeight(a) == RIPGetHeight(b);
}

// The weight of a hue, interpolated between the two centres it lies between.
// Hue in sixths of the circle: 0 red, 1 yellow, 2 green, 3 cyan, 4 blue, 5 magenta.
double HueWeight(const BWLensParams& p, double hue6) {
    const int32_t w[7] = {p.reds, p.yellows, p.greens, p.cyans, p.blues, p.magentas, p.reds};
    int i = static_cast<int>(hue6);
    if (i < 0) i = 0;
    if (i > 5) i = 5;
    double t = hue6 - i;
    return w[i] + (w[i + 1] - w[i]) * t;
}

int PerHueGray(const BWLensParams& p, _RIMAGE* src, _RIMAGE* dst) {
    if (RIPGetImageType(src) != RIP_TYPE_RGB || RIPGetImageType(dst) != RIP_TYPE_RGB || !SameSize(src, dst))
        return 0;
    const int32_t w = RIPGetWidth(src), h = RIPGetHeight(src);
    // The weight depends on the hue only: tabulate it over 6 * 256 steps.
    constexpr int kSteps = 6 * 256;
    std::vector<double> table(kSteps + 1);
    for (int i = 0; i <= kSteps; ++i) table[i] = (HueWeight(p, 6.0 * i / kSteps) - 50.0) / 100.0;
    for (int32_t row = 0; row < h; ++row) {
        const uint8_t* s = RIPGetRowPtr(static_cast<const _RIMAGE*>(src), row);
        uint8_t* d = RIPGetRowPtr(dst, row);
        for (int32_t x = 0; x < w; ++x) {
            int r = s[3 * x], g = s[3 * x + 1], b = s[3 * x + 2];
            int mx = std::max({r, g, b}), mn = std::min({r, g, b});
            int c = mx - mn;
            double gray = RIPLuminance(r, g, b);
            if (c > 0) {
                double hue6; // 0..6
                if (mx == r) hue6 = double(g - b) / c;
                else if (mx == g) hue6 = 2.0 + double(b - r) / c;
                else hue6 = 4.0 + double(r - g) / c;
                if (hue6 < 0) hue6 += 6.0;
                int idx = static_cast<int>(hue6 * (kSteps / 6.0) + 0.5);
                gray += c * table[std::min(idx, kSteps)];
            }
            int v = static_cast<int>(std::lround(std::clamp(gray, 0.0, 255.0)));
            d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = static_cast<uint8_t>(v);
        }
    }
    return 1;
}

int Smooth(int32_t amount, _RIMAGE* src, _RIMAGE* dst) {
    const uint32_t type = RIPGetImageType(src);
    if ((type != RIP_TYPE_RGB && type != RIP_TYPE_GRAY8) || RIPGetImageType(dst) != type || !SameSize(src, dst))
        return 0;
    const int32_t w = RIPGetWidth(src), h = RIPGetHeight(src);
    const int ch = type == RIP_TYPE_RGB ? 3 : 1;
    const size_t rowBytes = size_t(w) * ch;
    amount = std::clamp(amount, 0, 100);
    // Work from a copy of the source so that src and dst may be one image.
    std::vector<uint8_t> copy(rowBytes * size_t(h));
    for (int32_t r = 0; r < h; ++r)
        std::memcpy(copy.data() + rowBytes * r, RIPGetRowPtr(static_cast<const _RIMAGE*>(src), r), rowBytes);
    if (amount == 0) {
        for (int32_t r = 0; r < h; ++r) std::memcpy(RIPGetRowPtr(dst, r), copy.data() + rowBytes * r, rowBytes);
        return 1;
    }
    for (int32_t r = 0; r < h; ++r) {
        const uint8_t* rows[3] = {copy.data() + rowBytes * std::max(r - 1, 0), copy.data() + rowBytes * r,
                                  copy.data() + rowBytes * std::min(r + 1, h - 1)};
        uint8_t* d = RIPGetRowPtr(dst, r);
        for (int32_t x = 0; x < w; ++x) {
            int32_t xs[3] = {std::max(x - 1, 0), x, std::min(x + 1, w - 1)};
            for (int c = 0; c < ch; ++c) {
                int sum = 0;
                for (auto* row : rows)
                    for (int32_t xx : xs) sum += row[xx * ch + c];
                int self = rows[1][x * ch + c];
                // self + (mean - self) * amount / 100, rounded
                int v = static_cast<int>(std::lround(self + (sum / 9.0 - self) * amount / 100.0));
                d[x * ch + c] = static_cast<uint8_t>(std::clamp(v, 0, 255));
            }
        }
    }
    return 1;
}

} // namespace

int IMGDoEffect(int32_t effect, void* block, _RIMAGE* src, const RECT*, const RECT*, _RIMAGE* dst, const RECT*,
                void*, const CLR_COLORSPEC*, const ColorSystem::ColorContext*) {
    if (!block || !src || !dst) return 0;
    switch (effect) {
    case 127:
        return PerHueGray(*static_cast<const BWLensParams*>(block), src, dst);
    case 46:
        return Smooth(*static_cast<const int32_t*>(block), src, dst);
    default:
        return 0;
    }
}
