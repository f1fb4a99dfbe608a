// The 24-megapixel source picture the benchmarks share.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/color/colorcontext.h"
#include "platform/imaging/imaging.h"
#include "platform/raster/rip.h"

namespace bench {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

using ImagePtr = std::unique_ptr<_RIMAGE, void (*)(_RIMAGE*)>;

// The pointer carries RIPDestroyImage as its deleter, so the library that made the image also
// frees it.
inline ImagePtr NewImage(uint32_t type) {
    return ImagePtr(RIPCreateImageEx2(type, kWidth, kHeight, 0, 0, 1, nullptr, nullptr, nullptr),
                    RIPDestroyImage);
}

// A photograph-like test picture: smooth colour gradients, a few hard edges
// and a little noise. Made once.
inline const _RIMAGE* Source() {
    // Built on the first call and kept until exit; callers borrow this one picture and must not
    // free it.
    static ImagePtr image = [] {
        ImagePtr img = NewImage(RIP_TYPE_RGB);
        uint32_t seed = 12345;
        for (int32_t r = 0; r < kHeight; ++r) {
            uint8_t* row = RIPGetRowPtr(img.get(), r);
            for (int32_t x = 0; x < kWidth; ++x) {
                // Unsigned arithmetic wraps, so the fixed seed repeats the same noise every run.
                seed = seed * 1664525u + 1013904223u;
                // The top four bits, 0 to 15, become -8 to 7.
                const int noise = static_cast<int>(seed >> 28) - 8;
                // Tiles of 750 by 500 pixels; column 1, row 2 sums to 3, so its blue is inverted,
                // giving hard edges.
                const bool block = ((x / 750) + (r / 500)) % 3 == 0;
                int v[3] = {x * 255 / kWidth, r * 255 / kHeight, ((x + r) / 40) % 256};
                if (block) v[2] = 255 - v[2];
                for (int c = 0; c < 3; ++c) {
                    const int s = v[c] + noise;
                    // Unclamped, 0 with noise -8 would wrap to 248.
                    row[3 * x + c] = static_cast<uint8_t>(s < 0 ? 0 : s > 255 ? 255 : s);
                }
            }
        }
        return img;
    }();
    return image.get();
}

// The grayscale dialog's conversion with hue weights over the whole picture:
// the source into an RGB image, the per-hue effect on it (reds as given, the
// other weights the defaults), then that image into 8-bit gray.
inline void HueWeightedGray(_RIMAGE* rgb, _RIMAGE* gray, int32_t reds) {
    BWLensParams params{reds, 90, 75, 60, 20, 40, 0, 0};
    const RECT whole{0, kHeight - 1, kWidth - 1, 0};
    RIPConvertImageToImage(nullptr, rgb, 0, 0, Source(), 0, 0, kWidth, kHeight);
    IMGDoEffect(127, &params, rgb, &whole, &whole, rgb, nullptr, nullptr, nullptr,
                ColorSystem::ColorContext::GetActiveColorContext());
    RIPConvertImageToImage(nullptr, gray, 0, 0, rgb, 0, 0, kWidth, kHeight);
}

} // namespace bench
