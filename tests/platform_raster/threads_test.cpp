// Conversions shared among worker threads give the bits and bytes of the
// same conversion on one thread; the thread cap.
#include <gtest/gtest.h>

#include <vector>

#include "platform/raster/rip_dither.h"
#include "raster_fixtures.h"

namespace {

using rt::Image;
using rt::Make;

// Restores the starting cap when a test ends.
struct CapGuard {
    ~CapGuard() { RIPSetMaxThreads(0); }
};

std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
    std::vector<uint8_t> px(n);
    for (auto& p : px) {
        seed = seed * 1664525u + 1013904223u;
        p = static_cast<uint8_t>(seed >> 24);
    }
    return px;
}

TEST(Threads, CapSettings) {
    CapGuard guard;
    const int32_t start = RIPGetMaxThreads();
    EXPECT_GE(start, 1);
    EXPECT_EQ(RIPSetMaxThreads(3), 1);
    EXPECT_EQ(RIPGetMaxThreads(), 3);
    EXPECT_EQ(RIPSetMaxThreads(100000), 1);
    EXPECT_EQ(RIPGetMaxThreads(), 256);
    EXPECT_EQ(RIPSetMaxThreads(-2), 0);
    EXPECT_EQ(RIPGetMaxThreads(), 256);
    EXPECT_EQ(RIPSetMaxThreads(0), 1);
    EXPECT_EQ(RIPGetMaxThreads(), start);
}

// The error-diffusion wavefront against the rows rendered in order, for
// shapes around its limits: odd heights (a last row alone), widths just
// around the two rows' lag, more threads than row pairs.
TEST(Threads, WavefrontErrorDiffusionEqualsTheSerialRender) {
    const int32_t widths[] = {79, 80, 81, 95, 333, 1031};
    const int32_t heights[] = {1, 2, 3, 8, 37};
    const int threads[] = {2, 3, 8, 40};
    for (int32_t type : {3, 7, 8, 9})
        for (int32_t w : widths)
            for (int32_t h : heights) {
                const std::vector<uint8_t> px = Noise(size_t(w) * h, uint32_t(w * 131 + h + type));
                // A mid-gray ramp under the noise, so that errors run long.
                std::vector<uint8_t> gray(px.size());
                for (size_t i = 0; i < px.size(); ++i)
                    gray[i] = static_cast<uint8_t>((px[i] / 4 + (i % w) * 190 / w + 10) & 0xFF);
                rip::RenderParams params;
                params.renderType = type;
                params.intensity = 93;
                const rip::RowSource source = [&](int32_t i, rip::RowScratch&) {
                    return gray.data() + size_t(i) * w;
                };
                const size_t rowBytes = size_t(w) / 8 + 2;
                auto render = [&](int n) {
                    std::vector<uint8_t> out(rowBytes * h, 0xA5);
                    auto renderer = rip::BWRenderer::ForParams(params, w);
                    EXPECT_FALSE(renderer->RowsIndependent());
                    renderer->RenderRegion(
                        h, 0, 0, source,
                        [&](int32_t i, const uint8_t* packed) {
                            std::copy(packed, packed + (w + 7) / 8, &out[rowBytes * i]);
                        },
                        n);
                    return out;
                };
                const std::vector<uint8_t> serial = render(1);
                for (int n : threads)
                    EXPECT_EQ(render(n), serial)
                        << "type " << type << " " << w << "x" << h << " threads " << n;
            }
}

// The palette diffusions' wavefront against the rows rendered in order, for
// widths around its smallest, odd heights and more threads than rows.
TEST(Threads, PaletteDiffusionWavefrontEqualsTheSerialRender) {
    const int32_t widths[] = {63, 64, 65, 333};
    const int32_t heights[] = {1, 2, 3, 17};
    // Sixteen colours scattered over the cube, two of them close together.
    __RPALETTE* palette = RIPCreatePalette(RIP_PALETTE_RGB, 16);
    const std::vector<uint8_t> entries = Noise(16 * 3, 99);
    for (int i = 0; i < 16; ++i)
        RIPSetPaletteEntry(palette, i, entries[3 * i], entries[3 * i + 1],
                           i == 15 ? entries[2] + 3 : entries[3 * i + 2]);
    for (int32_t type : {3, 7, 8, 9})
        for (int32_t w : widths)
            for (int32_t h : heights) {
                std::vector<uint8_t> rgb = Noise(size_t(w) * h * 3, uint32_t(w * 7 + h + type));
                for (size_t i = 0; i < rgb.size(); ++i) // smooth ramps under noise: both kinds of areas
                    rgb[i] = static_cast<uint8_t>((i / 3) % w * 200 / w + ((i / 3 / w) % 2 ? rgb[i] / 8 : 0));
                rip::RenderParams params;
                params.renderType = type;
                params.intensity = 91;
                const rip::RowSource source = [&](int32_t i, rip::RowScratch&) {
                    return rgb.data() + size_t(i) * w * 3;
                };
                auto render = [&](int n) {
                    std::vector<uint8_t> out(size_t(w) * h, 0xA5);
                    auto renderer = rip::PaletteRenderer::ForParams(params, palette, w);
                    EXPECT_FALSE(renderer->RowsIndependent());
                    renderer->RenderRegion(
                        h, 0, 0, source,
                        [&](int32_t i, const uint8_t* indexes) {
                            std::copy(indexes, indexes + w, &out[size_t(w) * i]);
                        },
                        n);
                    return out;
                };
                const std::vector<uint8_t> serial = render(1);
                // Row by row through Row gives the same indexes.
                auto rows = rip::PaletteRenderer::ForParams(params, palette, w);
                std::vector<uint8_t> byRow(size_t(w) * h);
                for (int32_t i = 0; i < h; ++i)
                    rows->Row(rgb.data() + size_t(i) * w * 3, 0, i, &byRow[size_t(w) * i]);
                EXPECT_EQ(byRow, serial) << "type " << type << " " << w << "x" << h;
                for (int n : {2, 3, 8, 40})
                    EXPECT_EQ(render(n), serial)
                        << "type " << type << " " << w << "x" << h << " threads " << n;
            }
    RIPDestroyPalette(palette);
}

// Every conversion of a picture large enough to be split: the same result
// with one thread and with many.
TEST(Threads, StreamingConversionsEqualOneThread) {
    CapGuard guard;
    const int32_t w = 777, h = 301;
    const std::vector<uint8_t> px = Noise(size_t(w) * h * 3, 7);
    Image rgb = Make(RIP_TYPE_RGB, w, h, px.data());
    Image gray = Make(RIP_TYPE_GRAY8, w, h);
    ASSERT_EQ(RIPConvertImageToImage(nullptr, gray.get(), 0, 0, rgb.get(), 0, 0, w, h), 1);
    struct Case {
        uint32_t type;
        int32_t renderType;
    };
    const Case cases[] = {{RIP_TYPE_GRAY8, 1}, {RIP_TYPE_GRAY16, 1}, {RIP_TYPE_CMYK, 1}, {RIP_TYPE_HSB, 1},
                          {RIP_TYPE_RGB48, 1}, {RIP_TYPE_BW, 1},     {RIP_TYPE_BW, 2},   {RIP_TYPE_BW, 3},
                          {RIP_TYPE_BW, 4},    {RIP_TYPE_BW, 5},     {RIP_TYPE_BW, 9},   {RIP_TYPE_PAL8, 1},
                          {RIP_TYPE_PAL8, 2},  {RIP_TYPE_PAL8, 3},   {RIP_TYPE_PAL8, 7}, {RIP_TYPE_PAL8, 9}};
    auto convert = [&](const Case& c, int32_t cap, int32_t dx) {
        RIPSetMaxThreads(cap);
        Image dst = Make(c.type, w + 5, h);
        rt::Rs rs = rt::MakeRs(c.renderType, 80);
        EXPECT_EQ(RIPConvertImageToImage(rs.get(), dst.get(), dx, 0, rgb.get(), 0, 0, w, h), 1);
        return rt::Rows(dst.get());
    };
    for (const Case& c : cases)
        for (int32_t dx : {0, 3}) // a region that starts inside a byte of a 1-bit row
            EXPECT_EQ(convert(c, 1, dx), convert(c, 9, dx))
                << "type " << c.type << " render " << c.renderType;
    // The explicit threshold and the screens, from gray.
    auto bw = [&](int32_t cap, int32_t screen) {
        RIPSetMaxThreads(cap);
        Image dst = Make(RIP_TYPE_BW, w, h);
        if (screen == 0)
            EXPECT_EQ(RIPSetBWImgFromGrayImg(dst.get(), 0, 0, gray.get(), 0, 0, w, h, 77), 1);
        else
            EXPECT_EQ(RIPSetBWFromGrayWithHalftone(dst.get(), 0, 0, gray.get(), 0, 0, w, h, screen, 22, 7),
                      1);
        return rt::Rows(dst.get());
    };
    for (int32_t screen = 0; screen <= 4; ++screen)
        EXPECT_EQ(bw(1, screen), bw(6, screen)) << "screen " << screen;
}

} // namespace
