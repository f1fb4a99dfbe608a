// One image read from several threads at once: conversions of it whole
// (which share or hold its pixels), shares, duplicates and rows. Each
// reader gets the image's pixels, and every count of a shared buffer is
// kept: the copies outlive the image and show its pixels, and nothing is
// left over (the leak and thread sanitizers see the rest).
#include <gtest/gtest.h>

#include <barrier>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform_raster/raster_fixtures.h"

namespace {

using rt::Image;
using rt::Raw;

constexpr int32_t kW = 11, kH = 5;
constexpr int kThreads = 8;

std::vector<uint8_t> RgbRows(const _RIMAGE* img) {
    std::vector<uint8_t> out, row(3 * size_t(RIPGetWidth(img)));
    for (int32_t r = 0; r < RIPGetHeight(img); ++r) {
        if (!RIPReadRowRGB(img, r, row.data())) return {};
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

__RPALETTE* Palette() {
    __RPALETTE* palette = RIPCreatePalette(RIP_PALETTE_RGB, 32);
    for (int i = 0; i < 32; ++i)
        RIPSetPaletteEntry(palette, i, static_cast<BYTE>(8 * i), static_cast<BYTE>(255 - 7 * i),
                           static_cast<BYTE>((53 * i) % 256));
    return palette;
}

std::vector<uint8_t> Pattern(size_t bytes, int seed, int modulo) {
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<uint8_t>((seed + 29 * i + (i >> 3)) % modulo);
    return data;
}

struct Source {
    const char* name;
    std::function<Image(int round)> make; // no row pointer of it taken
};

std::vector<Source> Sources() {
    return {
        {"gray",
         [](int round) {
             return rt::Make(RIP_TYPE_GRAY8, kW, kH, Pattern(size_t(kW) * kH, round, 256).data());
         }},
        {"paletted",
         [](int round) {
             const std::vector<uint8_t> data = Pattern(size_t(kW) * kH, round, 32);
             return Image(
                 RIPCreatePalettedImageEx2(Palette(), kW, kH, 8, 1, 0, 0, 1, nullptr, data.data(), nullptr));
         }},
        {"RGB holding a paletted image's indexes",
         [](int round) {
             const std::vector<uint8_t> data = Pattern(size_t(kW) * kH, round, 32);
             Image pal(
                 RIPCreatePalettedImageEx2(Palette(), kW, kH, 8, 1, 0, 0, 1, nullptr, data.data(), nullptr));
             Image rgb = rt::Make(RIP_TYPE_RGB, kW, kH);
             RIPConvertImageToImage(nullptr, rgb.get(), 0, 0, pal.get(), 0, 0, kW, kH);
             return rgb;
         }},
    };
}

// A copy of the whole source into a new image of the type (for a paletted
// source on the same palette; `bytes`: an image that holds bytes from the
// start, a new RGB image then too).
Image WholeInto(const _RIMAGE* src, uint32_t type, bool bytes = false) {
    Image dst;
    const std::vector<uint8_t> zeros(size_t(kW) * kH * 3);
    if (type == RIP_TYPE_PAL8)
        dst.reset(RIPCreatePalettedImageEx2(RIPDuplicatePalette(RIPGetPalette(src)), kW, kH, 8, 1, 0, 0, 1,
                                            nullptr, nullptr, nullptr));
    else
        dst = rt::Make(type, kW, kH, bytes ? zeros.data() : nullptr);
    if (!dst || !RIPConvertImageToImage(nullptr, dst.get(), 0, 0, src, 0, 0, kW, kH)) return Image();
    return dst;
}

} // namespace

// Eight threads convert one new source whole into images of its type at
// once, round after round: the first hold on its pixels is made once, every
// copy holds a count of it, and the copies show the pixels after the source
// is gone.
TEST(SharedReads, WholeConversionsOfOneSourceAtOnce) {
    for (const Source& s : Sources()) {
        SCOPED_TRACE(s.name);
        constexpr int kRounds = 2000;
        Image source;
        std::vector<uint8_t> expected;
        std::vector<Image> copies(kThreads);
        int failures = 0;
        // The source is made before the threads start a round and destroyed
        // (with the check of every copy) after all have converted it.
        int round = 0;
        auto between = [&]() noexcept {
            if (source) {
                source.reset();
                for (Image& c : copies) {
                    if (!c || RgbRows(c.get()) != expected) ++failures;
                    c.reset();
                }
            }
            if (++round > kRounds) return;
            source = s.make(round);
            expected = RgbRows(source.get());
        };
        between();
        std::barrier sync(kThreads, between);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int k = 0; k < kRounds; ++k) {
                    const uint32_t type = RIPGetImageType(source.get());
                    copies[size_t(t)] = WholeInto(source.get(), type);
                    sync.arrive_and_wait();
                }
            });
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(failures, 0);
    }
}

// Every way of reading one image, on several threads at once, gives what
// it gives on one.
TEST(SharedReads, EveryReadOfOneImageFromSeveralThreads) {
    for (const Source& s : Sources()) {
        SCOPED_TRACE(s.name);
        for (int round = 0; round < 100; ++round) {
            Image source = s.make(round);
            const _RIMAGE* src = source.get();
            const std::vector<uint8_t> expected = RgbRows(Image(RIPDuplicateImage(src)).get());
            const Image gray = [&] {
                Image g = rt::Make(RIP_TYPE_GRAY8, kW, kH);
                Image d(RIPDuplicateImage(src));
                RIPConvertImageToImage(nullptr, g.get(), 0, 0, d.get(), 1, 1, kW - 3, kH - 2);
                return g;
            }();
            const std::vector<uint8_t> wantGray = Raw(gray.get());
            const std::vector<std::function<bool()>> reads = {
                [&] { return RgbRows(src) == expected; },
                [&] { return RgbRows(Image(RIPShareImage(src)).get()) == expected; },
                [&] { return RgbRows(Image(RIPDuplicateImage(src)).get()) == expected; },
                [&] { return RgbRows(WholeInto(src, RIPGetImageType(src)).get()) == expected; },
                [&] { return RgbRows(WholeInto(src, RIP_TYPE_RGB).get()) == expected; },
                [&] { return RgbRows(WholeInto(src, RIPGetImageType(src), true).get()) == expected; },
                [&] {
                    Image g = rt::Make(RIP_TYPE_GRAY8, kW, kH);
                    return RIPConvertImageToImage(nullptr, g.get(), 0, 0, src, 1, 1, kW - 3, kH - 2) &&
                           Raw(g.get()) == wantGray;
                },
                [&] { return !Raw(src).empty(); }, // row pointers for reading (unpacks a packed image)
            };
            std::vector<int> wrong(kThreads, 0);
            std::barrier start(kThreads);
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([&, t] {
                    start.arrive_and_wait();
                    for (size_t k = 0; k < reads.size(); ++k)
                        if (!reads[(k + size_t(t)) % reads.size()]()) ++wrong[size_t(t)];
                });
            for (std::thread& t : threads)
                t.join();
            for (int t = 0; t < kThreads; ++t)
                EXPECT_EQ(wrong[size_t(t)], 0) << "thread " << t << ", round " << round;
            if (HasFailure()) return;
        }
    }
}
