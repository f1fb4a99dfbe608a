// Conversions between image types under the render types, the explicit
// threshold and the halftone screens.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>

#include "platform/raster/rip_dither.h"
#include "raster_fixtures.h"

namespace {

using rt::Image;
using rt::Make;

constexpr int32_t kRenderTypes[] = {1, 2, 3, 4, 5, 7, 8, 9};
// The part of the render types that hands the error of a pixel on to its neighbours. The tests
// below expect these to keep the mean brightness and to render two rows at once.
constexpr int32_t kDiffusion[] = {3, 7, 8, 9};

// A horizontal gray ramp with some texture.
Image Ramp(int32_t w, int32_t h) {
    // The ramp runs from 0 to 255 and the texture adds 0 to 4, so the bright end can wrap: with w
    // = 37, x = 36 and r = 0 the sum is 255 + 2 = 257, which gives 1. The width must be above 1,
    // as w - 1 is a divisor.
    return rt::Gray(w, h, [&](int x, int r) { return (x * 255 / (w - 1) + (x * 7 + r * 13) % 5) % 256; });
}

Image ToBW(const _RIMAGE* src, int32_t renderType, int32_t intensity = 100) {
    Image bw = Make(RIP_TYPE_BW, RIPGetWidth(src), RIPGetHeight(src));
    rt::Rs rs = rt::MakeRs(renderType, intensity);
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and this function has
    // to return an image.
    EXPECT_EQ(
        RIPConvertImageToImage(rs.get(), bw.get(), 0, 0, src, 0, 0, RIPGetWidth(src), RIPGetHeight(src)), 1);
    return bw;
}

TEST(OneBit, ThresholdAt128IsThePlainConversion) {
    Image gray = Ramp(37, 11);
    Image plain = ToBW(gray.get(), RIP_RENDER_NEAREST);
    Image explicitBw = Make(RIP_TYPE_BW, 37, 11);
    // The threshold itself counts as white: a gray of 128 sets the bit and 127 does not.
    ASSERT_EQ(RIPSetBWImgFromGrayImg(explicitBw.get(), 0, 0, gray.get(), 0, 0, 37, 11, 128), 1);
    EXPECT_EQ(rt::Bits(plain.get()), rt::Bits(explicitBw.get()));
    for (int32_t r = 0; r < 11; ++r)
        for (int32_t x = 0; x < 37; ++x)
            EXPECT_EQ(rt::Bit(plain.get(), x, r), RIPGetRowPtr(gray.get(), r)[x] >= 128 ? 1 : 0);
    // another threshold moves the edge
    ASSERT_EQ(RIPSetBWImgFromGrayImg(explicitBw.get(), 0, 0, gray.get(), 0, 0, 37, 11, 200), 1);
    // Grays from 128 to 199 turn from white to black. The ramp has such pixels, so the count must
    // fall strictly.
    EXPECT_LT(rt::CountWhite(explicitBw.get()), rt::CountWhite(plain.get()));
    // No gray lies below 0, so all 37 * 11 = 407 pixels become white.
    ASSERT_EQ(RIPSetBWImgFromGrayImg(explicitBw.get(), 0, 0, gray.get(), 0, 0, 37, 11, 0), 1);
    EXPECT_EQ(rt::CountWhite(explicitBw.get()), 37 * 11);
}

TEST(OneBit, FromRgbGoesThroughTheLuminance) {
    // The three primaries, a gray that lies exactly on the threshold, and two mixed colours.
    const uint8_t px[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 128, 128, 128, 200, 150, 20, 60, 70, 250};
    Image rgb = Make(RIP_TYPE_RGB, 6, 1, px);
    Image gray = Make(RIP_TYPE_GRAY8, 6, 1);
    ASSERT_EQ(RIPConvertImageToImage(nullptr, gray.get(), 0, 0, rgb.get(), 0, 0, 6, 1), 1);
    Image bw = ToBW(rgb.get(), RIP_RENDER_NEAREST);
    for (int i = 0; i < 6; ++i) {
        // The expected value comes from the same luminance function for the gray and the one-bit
        // image, so a direct way from RGB to one bit that weighs the channels differently would
        // show.
        const uint32_t y = RIPLuminance(px[3 * i], px[3 * i + 1], px[3 * i + 2]);
        EXPECT_EQ(RIPGetRowPtr(gray.get(), 0)[i], y) << i;
        EXPECT_EQ(rt::Bit(bw.get(), i, 0), y >= 128 ? 1 : 0) << i;
    }
    // the same formula at 16 bits and through a palette
    Image gray16 = Make(RIP_TYPE_GRAY16, 6, 1);
    ASSERT_EQ(RIPConvertImageToImage(nullptr, gray16.get(), 0, 0, rgb.get(), 0, 0, 6, 1), 1);
    // Copied out of the row, since a byte pointer is not to be read as 16-bit values directly.
    uint16_t g16[6];
    std::memcpy(g16, RIPGetRowPtr(gray16.get(), 0), sizeof g16);
    // The factor 257 spreads 8 bits over 16 without a gap at the end: 257 * 255 = 65535.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(g16[i], 257 * RIPLuminance(px[3 * i], px[3 * i + 1], px[3 * i + 2]));
    // Entry i has the colour of pixel i and the indices run from 0 to 5, so the paletted image
    // shows the same six pixels and must give the same grays.
    __RPALETTE* p = RIPCreatePalette(RIP_PALETTE_RGB, 6);
    const uint8_t idx[] = {0, 1, 2, 3, 4, 5};
    for (int i = 0; i < 6; ++i)
        RIPSetPaletteEntry(p, i, px[3 * i], px[3 * i + 1], px[3 * i + 2]);
    Image pal(RIPCreatePalettedImageEx2(p, 6, 1, 8, 1, 0, 0, 1, nullptr, idx, nullptr));
    Image gray2 = Make(RIP_TYPE_GRAY8, 6, 1);
    ASSERT_EQ(RIPConvertImageToImage(nullptr, gray2.get(), 0, 0, pal.get(), 0, 0, 6, 1), 1);
    EXPECT_EQ(rt::Rows(gray2.get()), rt::Rows(gray.get()));
}

TEST(OneBit, OrderedDitherOfHalfGraySetsHalfOfEveryBlock) {
    // The size is a whole number of 8 by 8 blocks, 4 across and 3 down, so no block is cut off at
    // an edge.
    Image gray = rt::Gray(32, 24, [](int, int) { return 128; });
    Image bw = ToBW(gray.get(), RIP_RENDER_ORDERED);
    for (int32_t by = 0; by < 24; by += 8)
        for (int32_t bx = 0; bx < 32; bx += 8) {
            // A gray of 128 is half of 256 levels, so 32 of a block's 64 pixels have to be white,
            // in every block and not just on average.
            int white = 0;
            for (int32_t r = by; r < by + 8; ++r)
                for (int32_t x = bx; x < bx + 8; ++x)
                    white += rt::Bit(bw.get(), x, r);
            EXPECT_EQ(white, 32) << bx << "," << by;
        }
    // black and white stay as they are
    EXPECT_EQ(rt::CountWhite(ToBW(rt::Gray(16, 8, [](int, int) { return 0; }).get(), 2).get()), 0);
    EXPECT_EQ(rt::CountWhite(ToBW(rt::Gray(16, 8, [](int, int) { return 255; }).get(), 2).get()), 16 * 8);
}

// The mean brightness of an image's inner part, away from the edges where
// errors leave the image (and where the first dot takes its time).
double InnerMean(const _RIMAGE* img, int32_t margin) {
    // A set bit counts as 255, which puts one-bit and gray images on the same scale.
    const bool bits = RIPGetImageType(img) == RIP_TYPE_BW;
    double sum = 0;
    int64_t n = 0;
    for (int32_t r = margin; r < RIPGetHeight(img) - margin; ++r)
        for (int32_t x = margin; x < RIPGetWidth(img) - margin; ++x, ++n)
            sum += bits ? 255.0 * rt::Bit(img, x, r) : RIPGetRowPtr(img, r)[x];
    // The margin must leave at least one pixel, or n stays 0 and the result is no number.
    return sum / n;
}

TEST(OneBit, ErrorDiffusionKeepsTheMeanBrightness) {
    // The levels reach from dark to bright, because sparse dots near either end are harder to keep
    // in balance than the mix at 128. A margin of 10 leaves 140 * 100 = 14000 pixels, where a
    // tolerance of 1.0 is worth about 55 dots.
    for (int level : {30, 77, 128, 200, 241}) {
        Image gray = rt::Gray(160, 120, [&](int, int) { return level; });
        for (int32_t type : kDiffusion)
            EXPECT_NEAR(InnerMean(ToBW(gray.get(), type).get(), 10), level, 1.0)
                << "type " << type << " level " << level;
    }
    // a textured picture too
    Image ramp = Ramp(203, 45);
    // The ramp has no single level to compare with, so its own mean over the same inner part is
    // the measure.
    for (int32_t type : kDiffusion)
        EXPECT_NEAR(InnerMean(ToBW(ramp.get(), type).get(), 8), InnerMean(ramp.get(), 8), 1.5) << type;
}

TEST(OneBit, EveryRenderTypeIsItsOwnMethod) {
    Image gray = Ramp(64, 48);
    // Equal results fall together in the set, so its size reaches the number of types only if no
    // two types agree.
    std::set<std::vector<uint8_t>> results;
    for (int32_t type : kRenderTypes) {
        Image a = ToBW(gray.get(), type);
        // Rendered a second time with fresh parameters, to show that nothing random and nothing
        // left over from the first run enters the result.
        Image b = ToBW(gray.get(), type);
        EXPECT_EQ(rt::Bits(a.get()), rt::Bits(b.get())) << "deterministic: " << type;
        results.insert(rt::Bits(a.get()));
    }
    EXPECT_EQ(results.size(), std::size(kRenderTypes));
}

TEST(OneBit, IntensityScalesTheEffect) {
    Image gray = Ramp(64, 32);
    const std::vector<uint8_t> plain = rt::Bits(ToBW(gray.get(), RIP_RENDER_NEAREST).get());
    for (int32_t type : kRenderTypes) {
        // At intensity 0 every method has to come down to the plain threshold, and a negative
        // intensity has to count as 0.
        EXPECT_EQ(rt::Bits(ToBW(gray.get(), type, 0).get()), plain) << type;
        EXPECT_EQ(rt::Bits(ToBW(gray.get(), type, -20).get()), plain) << "clamped: " << type;
        // The nearest method has no effect to scale: its difference is 0 at every intensity, and
        // the strict comparison below would fail.
        if (type == RIP_RENDER_NEAREST) continue;
        // more intensity, more pixels unlike the plain threshold
        auto differ = [&](int32_t intensity) {
            const std::vector<uint8_t> bits = rt::Bits(ToBW(gray.get(), type, intensity).get());
            int n = 0;
            for (size_t i = 0; i < bits.size(); ++i)
                n += bits[i] != plain[i];
            return n;
        };
        EXPECT_LT(differ(25), differ(100)) << type;
        // Intensities above 100 count as 100, so 250 changes nothing more.
        EXPECT_EQ(differ(100), differ(250)) << "clamped: " << type;
    }
}

TEST(OneBit, TwoRowsAtOnceEqualOneRowAtATime) {
    // The error diffusion renders row pairs together; the result must be that
    // of the rows one by one.
    const int32_t w = 301;
    Image gray = Ramp(w, 6);
    for (int32_t type : kDiffusion) {
        rip::RenderParams params;
        params.renderType = type;
        // A partial intensity, so that the scaled errors are compared as well and not just the
        // full ones.
        params.intensity = 85;
        auto pairs = rip::BWRenderer::ForParams(params, w);
        // Each way gets its own renderer, as the errors carried from row to row belong to one run
        // down the image and must not mix.
        auto single = rip::BWRenderer::ForParams(params, w);
        ASSERT_EQ(pairs->RowsAtOnce(), 2);
        // A row of 301 pixels needs 38 bytes at one bit each. The buffers give it 40, and the
        // bytes not written stay zero in both, so the whole vectors can be compared.
        std::vector<uint8_t> a(6 * 40), b(6 * 40);
        for (int32_t r = 0; r < 6; r += 2) {
            const uint8_t* rows[2] = {RIPGetRowPtr(gray.get(), r), RIPGetRowPtr(gray.get(), r + 1)};
            uint8_t* out[2] = {&a[40 * r], &a[40 * (r + 1)]};
            pairs->Rows(rows, 2, 0, r, out);
            // The same two rows one after the other, in the order from the top, because the second
            // takes up the errors of the first.
            single->Row(rows[0], 0, r, &b[40 * r]);
            single->Row(rows[1], 0, r + 1, &b[40 * (r + 1)]);
        }
        EXPECT_EQ(a, b) << type;
    }
}

TEST(OneBit, RegionsWriteOnlyTheirPixels) {
    Image gray = Ramp(40, 20);
    for (int32_t type : kRenderTypes) {
        Image bw = Make(RIP_TYPE_BW, 40, 20); // white
        rt::Rs rs = rt::MakeRs(type);
        // device region x 3..22, y 5..14 from source x 10.., y 2..
        ASSERT_EQ(RIPConvertImageToImage(rs.get(), bw.get(), 3, 5, gray.get(), 10, 2, 20, 10), 1) << type;
        for (int32_t r = 0; r < 20; ++r)
            for (int32_t x = 0; x < 40; ++x) {
                // Device y counts from the bottom while rows count from the top: in an image of 20
                // rows, row 0 is y 19.
                const int32_t y = 19 - r;
                // The region starts at 3, 5 and is 20 by 10, so it covers x up to 22 and y up to
                // 14. Everything outside must still have the white it was made with.
                if (x < 3 || x >= 23 || y < 5 || y >= 15) {
                    EXPECT_EQ(rt::Bit(bw.get(), x, r), 1) << type;
                }
            }
        // Only the plain threshold can be foretold pixel by pixel. The loop checks j = 2: device y
        // 7 is row 19 - 7 = 12, and source y 4 is row 19 - 4 = 15.
        if (type == RIP_RENDER_NEAREST) {
            // a pixel inside: device (3 + i, 5 + j) shows source (10 + i, 2 + j)
            for (int i = 0; i < 20; ++i)
                EXPECT_EQ(rt::Bit(bw.get(), 3 + i, 19 - 7),
                          RIPGetRowPtr(gray.get(), 19 - 4)[10 + i] >= 128 ? 1 : 0);
        }
    }
}

// The tolerance for the tone follows from the cell: 8 by 8 pixels give steps of 255 / 64, about 4,
// and 2 more are allowed for cells that the image's edge cuts.
TEST(Halftone, FourScreenShapes) {
    Image gray = rt::Gray(96, 96, [](int, int) { return 96; });
    std::set<std::vector<uint8_t>> shapes;
    for (int32_t screen = 1; screen <= 4; ++screen) {
        Image bw = Make(RIP_TYPE_BW, 96, 96);
        ASSERT_EQ(RIPSetBWFromGrayWithHalftone(bw.get(), 0, 0, gray.get(), 0, 0, 96, 96, screen, 30, 8), 1);
        shapes.insert(rt::Bits(bw.get()));
        // the tone is kept: a cell of n pixels has n + 1 levels
        EXPECT_NEAR(255.0 * rt::CountWhite(bw.get()) / (96 * 96), 96, 255.0 / 64 + 2) << screen;
        // and it changes with the angle and the cell size
        Image other = Make(RIP_TYPE_BW, 96, 96);
        // Only the angle differs from the first image here, and only the cell size in the next
        // call, so each parameter is shown to matter by itself.
        ASSERT_EQ(RIPSetBWFromGrayWithHalftone(other.get(), 0, 0, gray.get(), 0, 0, 96, 96, screen, 0, 8), 1);
        EXPECT_NE(rt::Bits(other.get()), rt::Bits(bw.get())) << screen;
        ASSERT_EQ(RIPSetBWFromGrayWithHalftone(other.get(), 0, 0, gray.get(), 0, 0, 96, 96, screen, 30, 5),
                  1);
        EXPECT_NE(rt::Bits(other.get()), rt::Bits(bw.get())) << screen;
    }
    // One flat gray with the same angle and cell size went through all four screens, so four
    // different results can only come from the shapes.
    EXPECT_EQ(shapes.size(), 4u);
}

TEST(Halftone, ScreensAreLatticesOfCells) {
    // At 0 degrees a cell of s pixels repeats every s pixels on both axes up
    // to the cells' turns, which repeat every 8 cells.
    Image flat = rt::Gray(96, 96, [](int, int) { return 150; });
    for (int32_t screen = 1; screen <= 4; ++screen)
        for (int32_t cell : {4, 5}) {
            // That is 32 pixels for cells of 4 and 40 for cells of 5, both well inside the 96
            // pixels, so there are pairs to compare.
            const int32_t period = 8 * cell;
            Image bw = Make(RIP_TYPE_BW, 96, 96);
            ASSERT_EQ(RIPSetBWFromGrayWithHalftone(bw.get(), 0, 0, flat.get(), 0, 0, 96, 96, screen, 0, cell),
                      1);
            // Counts the pixels that differ from the one a period to the right and from the one a
            // period further down. A single count for both axes is enough, because it has to be 0.
            int differ = 0;
            for (int32_t r = 0; r + period < 96; ++r)
                for (int32_t x = 0; x + period < 96; ++x)
                    differ += (rt::Bit(bw.get(), x, r) != rt::Bit(bw.get(), x + period, r)) +
                              (rt::Bit(bw.get(), x, r) != rt::Bit(bw.get(), x, r + period));
            EXPECT_EQ(differ, 0) << "screen " << screen << " cell " << cell;
        }
    // huge cells are taken as the largest cell
    Image big = Make(RIP_TYPE_BW, 48, 24);
    // Only the success of the call is checked: such a size must neither fail nor overflow.
    EXPECT_EQ(RIPSetBWFromGrayWithHalftone(big.get(), 0, 0, flat.get(), 0, 0, 48, 24, 1, 17, 1 << 30), 1);
}

TEST(Paletted, NearestColourOfAFourColourImageIsLossless) {
    const uint8_t colours[4][3] = {{255, 0, 0}, {0, 128, 255}, {250, 250, 250}, {10, 10, 10}};
    // The pattern (i * 7 / 3) % 4 starts 0, 2, 0, 3, 1, so all four colours occur and neighbours
    // differ.
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 8 * 5; ++i)
        rgb.insert(rgb.end(), colours[(i * 7 / 3) % 4], colours[(i * 7 / 3) % 4] + 3);
    Image src = Make(RIP_TYPE_RGB, 8, 5, rgb.data());
    __RPALETTE* p = RIPCreatePalette(RIP_PALETTE_RGB, 16);
    // The colours go to entries 3, 6, 9 and 12, so an index is not the number of its colour, and
    // the search has to go beyond the first entries.
    for (int i = 0; i < 4; ++i)
        RIPSetPaletteEntry(p, 3 + 3 * i, colours[i][0], colours[i][1], colours[i][2]);
    Image pal(RIPCreatePalettedImageEx2(p, 8, 5, 8, 1, 0, 0, 1, nullptr, nullptr, nullptr));
    // Every type has to accept the conversion, but only the nearest colour is bound to return the
    // picture exactly; the others may mix entries.
    for (int32_t type : kRenderTypes) {
        rt::Rs rs = rt::MakeRs(type);
        ASSERT_EQ(RIPConvertImageToImage(rs.get(), pal.get(), 0, 0, src.get(), 0, 0, 8, 5), 1);
        Image back = Make(RIP_TYPE_RGB, 8, 5);
        ASSERT_EQ(RIPConvertImageToImage(nullptr, back.get(), 0, 0, pal.get(), 0, 0, 8, 5), 1);
        if (type == RIP_RENDER_NEAREST) {
            EXPECT_EQ(rt::Rows(back.get()), rgb);
        }
    }
    // the default palette picks the nearest of its colours
    Image def = Make(RIP_TYPE_PAL8, 1, 1);
    // The expected colour 255, 153, 0 is off by 5, 23 and 10 in the three channels.
    const uint8_t orange[] = {250, 130, 10};
    Image one = Make(RIP_TYPE_RGB, 1, 1, orange);
    ASSERT_EQ(RIPConvertImageToImage(nullptr, def.get(), 0, 0, one.get(), 0, 0, 1, 1), 1);
    BYTE r, g, b;
    // The index is looked up in the image's own palette, so the test depends on the colour and not
    // on the order of the default palette.
    RIPGetPaletteEntry(RIPGetPalette(def.get()), RIPGetRowPtr(def.get(), 0)[0], &r, &g, &b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 153);
    EXPECT_EQ(b, 0);
}

TEST(Paletted, DitheringMixesNeighbouringColours) {
    // A flat mid gray onto a black and white palette: every method but the
    // nearest colour mixes the two entries in about equal parts.
    Image gray = rt::Gray(64, 32, [](int, int) { return 128; });
    for (int32_t type : kRenderTypes) {
        __RPALETTE* p = RIPCreatePalette(RIP_PALETTE_RGB, 2);
        // Only the white is set; the test counts on entry 0 being black from the start.
        RIPSetPaletteEntry(p, 1, 255, 255, 255);
        Image pal(RIPCreatePalettedImageEx2(p, 64, 32, 8, 1, 0, 0, 1, nullptr, nullptr, nullptr));
        rt::Rs rs = rt::MakeRs(type);
        ASSERT_EQ(RIPConvertImageToImage(rs.get(), pal.get(), 0, 0, gray.get(), 0, 0, 64, 32), 1);
        // White is index 1 and black is index 0, so the sum of the indices is the number of white
        // pixels. Mixing methods have to come within 204 of 1024.
        int ones = 0;
        for (uint8_t v : rt::Rows(pal.get()))
            ones += v;
        if (type == RIP_RENDER_NEAREST)
            EXPECT_EQ(ones, 64 * 32) << "128 is nearer to white";
        else
            EXPECT_NEAR(ones, 64 * 32 / 2, 64 * 32 / 10) << type;
    }
}

// A gray palette of the given levels.
__RPALETTE* GrayPalette(std::initializer_list<int> levels) {
    __RPALETTE* p = RIPCreatePalette(RIP_PALETTE_RGB, static_cast<int32_t>(levels.size()));
    // Entries follow the order of the list, so with {0, 85, 170, 255} the index 2 stands for 170.
    int32_t i = 0;
    for (int v : levels)
        RIPSetPaletteEntry(p, i++, v, v, v);
    return p;
}

TEST(Paletted, ErrorThePaletteCannotMixStopsAtASharpEdge) {
    // White beside black onto {black, dark gray}: white lies far outside the
    // palette, so its error can never be paid back. It is limited to the
    // palette's spacing, so past the edge the black field is exact after a
    // pixel or two instead of showing a band of dark gray dots.
    constexpr int32_t kW = 64, kH = 32, kEdge = 32;
    Image src = rt::Gray(kW, kH, [](int x, int) { return x < kEdge ? 255 : 0; });
    for (int32_t type : {RIP_RENDER_FLOYD, RIP_RENDER_JARVIS, RIP_RENDER_STUCKI, RIP_RENDER_SIERRA}) {
        Image pal(RIPCreatePalettedImageEx2(GrayPalette({0, 32}), kW, kH, 8, 1, 0, 0, 1, nullptr, nullptr,
                                            nullptr));
        rt::Rs rs = rt::MakeRs(type);
        ASSERT_EQ(RIPConvertImageToImage(rs.get(), pal.get(), 0, 0, src.get(), 0, 0, kW, kH), 1);
        // Both are sums of indices, where 1 is the dark gray and 0 the black. The white side must
        // be dark gray throughout, 32 * 32 = 1024, and the black side must add nothing.
        int bleeding = 0, left = 0;
        for (int32_t r = 0; r < kH; ++r) {
            const uint8_t* row = RIPGetRowPtr(pal.get(), r);
            for (int32_t x = 0; x < kW; ++x) {
                // The first three columns past the edge, 32 to 34, are left out of both sums,
                // since some error may still be spent there.
                if (x < kEdge)
                    left += row[x];
                else if (x >= kEdge + 3)
                    bleeding += row[x];
            }
        }
        EXPECT_EQ(left, kEdge * kH) << type << ": the white side takes the nearest entry";
        EXPECT_EQ(bleeding, 0) << type << ": the error bleeds past 3 pixels";
    }
}

TEST(Paletted, ErrorThePaletteCannotMixStaysOutOfASmoothRamp) {
    // A smooth ramp from white down to black onto {black, dark gray}: the
    // bright part lies beyond the palette, and its error, passed on whole,
    // would pile into the dark end, which the palette can mix, as a band too
    // bright. Limited to the palette's spacing, the dark end keeps its mean.
    constexpr int32_t kW = 256, kH = 48;
    Image src = rt::Gray(kW, kH, [](int x, int) { return 255 - x; });
    for (int32_t type : kDiffusion) {
        Image pal(RIPCreatePalettedImageEx2(GrayPalette({0, 32}), kW, kH, 8, 1, 0, 0, 1, nullptr, nullptr,
                                            nullptr));
        rt::Rs rs = rt::MakeRs(type);
        ASSERT_EQ(RIPConvertImageToImage(rs.get(), pal.get(), 0, 0, src.get(), 0, 0, kW, kH), 1);
        double got = 0, want = 0;
        for (int32_t r = 0; r < kH; ++r) {
            const uint8_t* row = RIPGetRowPtr(pal.get(), r);
            for (int32_t x = kW - 32; x < kW; ++x) { // sources 31 down to 0
                got += 32 * row[x];
                want += 255 - x;
            }
        }
        EXPECT_NEAR(got / (32 * kH), want / (32 * kH), 2.0) << type;
    }
}

TEST(Paletted, AColourThePaletteCannotMixIsNotSpeckled) {
    // A flat dark blue onto black, mid gray and white: no mix of them makes
    // it. Its whole error would pile up until gray dots broke out all over the
    // field; limited to the palette's spacing, the field stays black.
    constexpr int32_t kW = 64, kH = 64;
    std::vector<uint8_t> px(size_t(kW) * kH * 3, 0);
    for (size_t i = 2; i < px.size(); i += 3)
        px[i] = 128;
    Image src = Make(RIP_TYPE_RGB, kW, kH, px.data());
    for (int32_t type : kDiffusion) {
        Image pal(RIPCreatePalettedImageEx2(GrayPalette({0, 128, 255}), kW, kH, 8, 1, 0, 0, 1, nullptr,
                                            nullptr, nullptr));
        rt::Rs rs = rt::MakeRs(type);
        ASSERT_EQ(RIPConvertImageToImage(rs.get(), pal.get(), 0, 0, src.get(), 0, 0, kW, kH), 1);
        int dots = 0;
        for (uint8_t i : rt::Rows(pal.get()))
            dots += i != 0;
        EXPECT_EQ(dots, 0) << type;
    }
}

TEST(Paletted, LimitedDiffusionKeepsTheMeanOfFlatFields) {
    // Flat grays between the levels of a four-level palette still dither to
    // their own mean, under every kernel and at half intensity.
    constexpr int32_t kW = 96, kH = 64;
    // Turns an index back into its gray, so it has to list the same levels in the same order as
    // the palette made below.
    const int levels[] = {0, 85, 170, 255};
    for (int32_t type : {RIP_RENDER_FLOYD, RIP_RENDER_JARVIS, RIP_RENDER_STUCKI, RIP_RENDER_SIERRA}) {
        // None of these grays is itself a level of the palette; one that was would need a single
        // entry and could not use two.
        for (int gray : {20, 64, 100, 128, 200, 240}) {
            Image src = rt::Gray(kW, kH, [&](int, int) { return gray; });
            Image pal(RIPCreatePalettedImageEx2(GrayPalette({0, 85, 170, 255}), kW, kH, 8, 1, 0, 0, 1,
                                                nullptr, nullptr, nullptr));
            rt::Rs rs = rt::MakeRs(type);
            ASSERT_EQ(RIPConvertImageToImage(rs.get(), pal.get(), 0, 0, src.get(), 0, 0, kW, kH), 1);
            double sum = 0;
            std::set<int> used;
            for (uint8_t i : rt::Rows(pal.get())) {
                sum += levels[i];
                used.insert(i);
            }
            // A gray of 100 lies 15 above 85 on the way to 170, so about 15 / 85, or 18 percent,
            // of the pixels must take the brighter entry. The count of used entries then rules out
            // that the mean comes from levels further away.
            EXPECT_NEAR(sum / (kW * kH), gray, 1.0) << type << " gray " << gray;
            EXPECT_EQ(used.size(), 2u) << type << " gray " << gray << ": mixes its two neighbouring levels";
        }
    }
}

// A palette of the given colours.
__RPALETTE* ColourPalette(const std::vector<std::array<int, 3>>& colours) {
    __RPALETTE* p = RIPCreatePalette(RIP_PALETTE_RGB, static_cast<int32_t>(colours.size()));
    for (size_t i = 0; i < colours.size(); ++i)
        RIPSetPaletteEntry(p, static_cast<int32_t>(i), static_cast<BYTE>(colours[i][0]),
                           static_cast<BYTE>(colours[i][1]), static_cast<BYTE>(colours[i][2]));
    return p;
}

TEST(Paletted, AnImageOfPaletteColoursConvertsExactlyUnderEveryRenderType) {
    // 256 colours, spread unevenly (some a level or two apart, some far),
    // each an entry of the palette, in a scattered order: nothing is left
    // to mix, so every method, ordered dither and the screens too, keeps
    // every pixel, on one thread and on several.
    constexpr int32_t kW = 64, kH = 64;
    uint32_t seed = 2024;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 24;
    };
    std::vector<std::array<int, 3>> colours;
    for (int i = 0; i < 256; ++i) {
        if (i % 4 == 3) {
            const auto& c = colours.back();
            colours.push_back({std::min(c[0] + 1, 255), c[1], std::max(c[2] - 2, 0)});
        } else {
            colours.push_back({static_cast<int>(next()), static_cast<int>(next()), static_cast<int>(next())});
        }
    }
    std::vector<uint8_t> rgb;
    for (int32_t i = 0; i < kW * kH; ++i) {
        const auto& c = colours[(i * 37 + i / kW * 11) % 256];
        rgb.insert(rgb.end(), {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])});
    }
    Image src = Make(RIP_TYPE_RGB, kW, kH, rgb.data());
    for (int threads : {1, 7}) {
        RIPSetMaxThreads(threads);
        for (int32_t type : kRenderTypes) {
            Image pal(RIPCreatePalettedImageEx2(ColourPalette(colours), kW, kH, 8, 1, 0, 0, 1, nullptr,
                                                nullptr, nullptr));
            rt::Rs rs = rt::MakeRs(type);
            ASSERT_EQ(RIPConvertImageToImage(rs.get(), pal.get(), 0, 0, src.get(), 0, 0, kW, kH), 1);
            Image back = Make(RIP_TYPE_RGB, kW, kH);
            ASSERT_EQ(RIPConvertImageToImage(nullptr, back.get(), 0, 0, pal.get(), 0, 0, kW, kH), 1);
            const std::vector<uint8_t> got = rt::Rows(back.get());
            int changed = 0;
            for (size_t i = 0; i < got.size(); i += 3)
                changed += got[i] != rgb[i] || got[i + 1] != rgb[i + 1] || got[i + 2] != rgb[i + 2];
            EXPECT_EQ(changed, 0) << "render type " << type << ", " << threads << " threads";
        }
    }
    RIPSetMaxThreads(0);
}

TEST(Paletted, EveryColourTwoEntriesBracketKeepsItsMeanUnderEveryDiffusion) {
    // Flat fields between unevenly spaced entries: the eight grays an
    // optimized palette gives a gray photograph at 8 colours, and coloured
    // entries, some close together and some far apart. Wherever entries lie
    // on either side of a colour, the diffusion mixes them in the colour's
    // own proportions, however near the entry on the other side of the one
    // it is nearest to: each field's mean within a level of its colour, also
    // with a grain of a level or two, as a photograph's sky has.
    const std::vector<std::array<int, 3>> grays = {{9, 9, 9},       {29, 29, 29},    {72, 72, 72},
                                                   {125, 125, 125}, {149, 149, 149}, {166, 166, 166},
                                                   {199, 199, 199}, {214, 214, 214}};
    // Browns along one line, (30, 20, 10) + k (4, 3, 2), unevenly spaced,
    // with a green and a blue off it.
    std::vector<std::array<int, 3>> colours;
    for (int k : {0, 5, 15, 27, 33, 36, 45, 50})
        colours.push_back({30 + 4 * k, 20 + 3 * k, 10 + 2 * k});
    colours.push_back({40, 160, 60});
    colours.push_back({60, 60, 200});
    auto brown = [](int k) { return std::array<int, 3>{30 + 4 * k, 20 + 3 * k, 10 + 2 * k}; };
    struct Field {
        const std::vector<std::array<int, 3>>* palette;
        std::array<int, 3> colour;
        int grain = 0; // each pixel +-grain levels (all channels alike), at random
    };
    const Field fields[] = {
        {&grays, {190, 190, 190}},    {&grays, {175, 175, 175}},    {&grays, {180, 180, 180}},
        {&grays, {160, 160, 160}},    {&grays, {137, 137, 137}},    {&grays, {100, 100, 100}},
        {&grays, {45, 45, 45}},       {&grays, {18, 18, 18}},       {&grays, {207, 207, 207}},
        {&grays, {190, 190, 190}, 1}, {&grays, {175, 175, 175}, 2}, {&colours, brown(43)},
        {&colours, brown(39)},        {&colours, brown(20)},        {&colours, brown(31)},
        {&colours, brown(2)},         {&colours, brown(48)},        {&colours, brown(10)},
        {&colours, brown(43), 1},
    };
    constexpr int32_t kW = 256, kH = 64;
    for (int32_t type : kDiffusion) {
        for (const Field& f : fields) {
            std::vector<uint8_t> px;
            uint32_t seed = 7;
            for (int32_t i = 0; i < kW * kH; ++i) {
                seed = seed * 1664525u + 1013904223u;
                const int g = f.grain ? static_cast<int>(seed >> 24) % (2 * f.grain + 1) - f.grain : 0;
                for (int c : f.colour)
                    px.push_back(static_cast<uint8_t>(c + g));
            }
            Image src = Make(RIP_TYPE_RGB, kW, kH, px.data());
            Image pal(RIPCreatePalettedImageEx2(ColourPalette(*f.palette), kW, kH, 8, 1, 0, 0, 1, nullptr,
                                                nullptr, nullptr));
            rt::Rs rs = rt::MakeRs(type);
            ASSERT_EQ(RIPConvertImageToImage(rs.get(), pal.get(), 0, 0, src.get(), 0, 0, kW, kH), 1);
            double sum[3] = {0, 0, 0};
            for (uint8_t i : rt::Rows(pal.get()))
                for (int c = 0; c < 3; ++c)
                    sum[c] += (*f.palette)[i][c];
            double want[3] = {0, 0, 0};
            for (size_t i = 0; i < px.size(); ++i)
                want[i % 3] += px[i];
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(sum[c] / (kW * kH), want[c] / (kW * kH), 1.0)
                    << "type " << type << " colour " << f.colour[0] << "," << f.colour[1] << ","
                    << f.colour[2] << " grain " << f.grain << " channel " << c;
        }
    }
}

TEST(Paletted, AColourNearItsEntryIsNotMixedFromDotsOfAFarColour) {
    // A blue a little lighter than the lighter of two close blues, onto
    // those and a far cream that lies in the direction of its error: cream
    // dots one pixel in fifteen would keep the mean, as a speckle of bright
    // dots across a sky. An entry more than four times as far as the
    // blues' own spacing is not taken to mix with them: the field stays
    // blue, within its colour's own error of the source.
    constexpr int32_t kW = 128, kH = 64;
    const std::vector<std::array<int, 3>> palette = {{50, 70, 100}, {70, 90, 120}, {230, 214, 174}};
    std::vector<uint8_t> px;
    for (int32_t i = 0; i < kW * kH; ++i)
        px.insert(px.end(), {80, 98, 126});
    Image src = Make(RIP_TYPE_RGB, kW, kH, px.data());
    for (int32_t type : kDiffusion) {
        Image pal(RIPCreatePalettedImageEx2(ColourPalette(palette), kW, kH, 8, 1, 0, 0, 1, nullptr, nullptr,
                                            nullptr));
        rt::Rs rs = rt::MakeRs(type);
        ASSERT_EQ(RIPConvertImageToImage(rs.get(), pal.get(), 0, 0, src.get(), 0, 0, kW, kH), 1);
        int cream = 0;
        for (uint8_t i : rt::Rows(pal.get()))
            cream += i == 2;
        EXPECT_EQ(cream, 0) << type;
    }
}

TEST(Paletted, AColourBesideTheLineOfTwoEntriesKeepsItsToneAlongTheLine) {
    // Grays with a tint, a little off the line between a dark and a reddish
    // gray, onto those two and two far colours: the tint, across the line,
    // is what no mix reaches and piles up until it is dropped; dropping it
    // must not drop the error along the line with it, so the red of each
    // field keeps its mean (green and blue, beyond the entries, take theirs).
    constexpr int32_t kW = 256, kH = 64;
    const std::vector<std::array<int, 3>> palette = {
        {100, 100, 100}, {140, 100, 100}, {30, 200, 30}, {220, 40, 220}};
    const std::array<int, 3> fields[] = {{120, 106, 100}, {110, 104, 104}, {130, 110, 96}};
    for (const auto& colour : fields) {
        std::vector<uint8_t> px;
        for (int32_t i = 0; i < kW * kH; ++i)
            for (int c : colour)
                px.push_back(static_cast<uint8_t>(c));
        Image src = Make(RIP_TYPE_RGB, kW, kH, px.data());
        for (int32_t type : kDiffusion) {
            Image pal(RIPCreatePalettedImageEx2(ColourPalette(palette), kW, kH, 8, 1, 0, 0, 1, nullptr,
                                                nullptr, nullptr));
            rt::Rs rs = rt::MakeRs(type);
            ASSERT_EQ(RIPConvertImageToImage(rs.get(), pal.get(), 0, 0, src.get(), 0, 0, kW, kH), 1);
            double red = 0;
            for (uint8_t i : rt::Rows(pal.get()))
                red += palette[i][0];
            EXPECT_NEAR(red / (kW * kH), colour[0], 1.5)
                << "type " << type << " colour " << colour[0] << "," << colour[1] << "," << colour[2];
        }
    }
}

// The image's pixels through the palette of a paletted image, as gray levels
// (the red byte of each entry).
std::vector<int> Levels(const _RIMAGE* pal) {
    std::vector<int> out;
    for (uint8_t i : rt::Rows(pal)) {
        BYTE r, g, b;
        RIPGetPaletteEntry(RIPGetPalette(pal), i, &r, &g, &b);
        out.push_back(r);
    }
    return out;
}

// The 16 grays 0, 17, ..., 255.
__RPALETTE* SixteenGrays() {
    __RPALETTE* p = RIPCreatePalette(RIP_PALETTE_RGB, 16);
    for (int i = 0; i < 16; ++i)
        RIPSetPaletteEntry(p, i, uint8_t(17 * i), uint8_t(17 * i), uint8_t(17 * i));
    return p;
}

TEST(Paletted, DitheredRampKeepsEveryBlockMeanWithTheLevelsAroundIt) {
    // A smooth ramp over 0..255 onto 16 grays: ordered dither and every
    // diffusion mix the two levels around each gray in its own proportions,
    // whatever the spacing of the palette (here 17, not a colour cube's).
    constexpr int32_t kW = 512, kH = 64;
    Image ramp = rt::Gray(kW, kH, [](int x, int) { return x / 2; });
    for (int32_t type :
         {RIP_RENDER_ORDERED, RIP_RENDER_FLOYD, RIP_RENDER_JARVIS, RIP_RENDER_STUCKI, RIP_RENDER_SIERRA}) {
        Image pal(
            RIPCreatePalettedImageEx2(SixteenGrays(), kW, kH, 8, 1, 0, 0, 1, nullptr, nullptr, nullptr));
        rt::Rs rs = rt::MakeRs(type);
        ASSERT_EQ(RIPConvertImageToImage(rs.get(), pal.get(), 0, 0, ramp.get(), 0, 0, kW, kH), 1);
        const std::vector<int> levels = Levels(pal.get());
        const std::vector<uint8_t> src = rt::Rows(ramp.get());
        double worst = 0;
        size_t most = 0;
        for (int32_t by = 8; by < kH; by += 8) // the first rows of a diffusion are still settling
            for (int32_t bx = 0; bx < kW; bx += 8) {
                double diff = 0;
                std::set<int> used;
                for (int32_t r = by; r < by + 8; ++r)
                    for (int32_t x = bx; x < bx + 8; ++x) {
                        diff += levels[size_t(r) * kW + x] - src[size_t(r) * kW + x];
                        used.insert(levels[size_t(r) * kW + x]);
                    }
                worst = std::max(worst, std::fabs(diff / 64));
                most = std::max(most, used.size());
            }
        EXPECT_LE(worst, 2.0) << type << ": a block's mean is off by more than 2 levels";
        if (type == RIP_RENDER_ORDERED) {
            EXPECT_LE(most, 3u) << "a block mixes more levels than those around it";
        }
    }
}

TEST(Paletted, DiffusionAddsNoNoiseWhereThePictureHasItsOwn) {
    // Coarse noise onto 16 grays: the picture's own detail hides the palette's
    // steps, so the diffused result is about as close to the source as the
    // nearest colours are (a plain diffusion would be about 1.5 dB worse),
    // while a smooth ramp keeps its full diffusion (the test above).
    constexpr int32_t kW = 256, kH = 128;
    uint32_t seed = 12345;
    Image noise = rt::Gray(kW, kH, [&](int, int) {
        seed = seed * 1664525u + 1013904223u;
        return 60 + static_cast<int>(seed >> 24) / 2;
    });
    auto psnr = [&](int32_t type) {
        Image pal(
            RIPCreatePalettedImageEx2(SixteenGrays(), kW, kH, 8, 1, 0, 0, 1, nullptr, nullptr, nullptr));
        rt::Rs rs = rt::MakeRs(type);
        EXPECT_EQ(RIPConvertImageToImage(rs.get(), pal.get(), 0, 0, noise.get(), 0, 0, kW, kH), 1);
        const std::vector<int> levels = Levels(pal.get());
        const std::vector<uint8_t> src = rt::Rows(noise.get());
        double se = 0;
        for (size_t i = 0; i < src.size(); ++i)
            se += (levels[i] - src[i]) * (levels[i] - src[i]);
        return 10 * std::log10(255.0 * 255.0 * src.size() / se);
    };
    const double nearest = psnr(RIP_RENDER_NEAREST);
    for (int32_t type : kDiffusion)
        EXPECT_GT(psnr(type), nearest - 0.5) << type;
}

TEST(Conversions, EveryPairOfTypes) {
    // Colours that every type can hold survive the way there and back.
    const uint8_t px[] = {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    // Black, white, red, green, blue and yellow: each channel is either 0 or 255.
    Image rgb = Make(RIP_TYPE_RGB, 6, 1, px);
    for (const RIPImageTypeInfo& to : kRIPImageTypes) {
        Image mid = Make(to.type, 6, 1);
        ASSERT_EQ(RIPConvertImageToImage(nullptr, mid.get(), 0, 0, rgb.get(), 0, 0, 6, 1), 1) << to.name;
        // From the middle type to every type only the success of the call is checked; the values
        // are compared after the way back to RGB.
        for (const RIPImageTypeInfo& back : kRIPImageTypes) {
            Image out = Make(back.type, 6, 1);
            ASSERT_EQ(RIPConvertImageToImage(nullptr, out.get(), 0, 0, mid.get(), 0, 0, 6, 1), 1)
                << to.name << " -> " << back.name;
        }
        Image again = Make(RIP_TYPE_RGB, 6, 1);
        ASSERT_EQ(RIPConvertImageToImage(nullptr, again.get(), 0, 0, mid.get(), 0, 0, 6, 1), 1);
        const bool gray = to.kind == RIPPixelKind::Gray || to.kind == RIPPixelKind::BlackWhite;
        // 256 hues do not hold 120 and 240 degrees exactly
        const int tolerance = to.kind == RIPPixelKind::HSB || to.kind == RIPPixelKind::HLS ? 3 : 0;
        for (int i = 0; i < 6; ++i) {
            const uint8_t* a = RIPGetRowPtr(again.get(), 0) + 3 * i;
            const uint32_t y = RIPLuminance(px[3 * i], px[3 * i + 1], px[3 * i + 2]);
            for (int c = 0; c < 3; ++c) {
                uint32_t expect = gray ? y : px[3 * i + c];
                // Has to follow the line above, because the one-bit types count as gray too and
                // their luminance is then replaced by black or white.
                if (to.kind == RIPPixelKind::BlackWhite) expect = y >= 128 ? 255 : 0;
                EXPECT_NEAR(a[c], expect, tolerance) << to.name << " pixel " << i;
            }
        }
    }
    // 8 bits to 16 and back is exact, 16 to 8 rounds
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<uint8_t>(i);
    Image g8 = Make(RIP_TYPE_GRAY8, 256, 1, all.data());
    Image g16 = Make(RIP_TYPE_GRAY16, 256, 1);
    Image g8b = Make(RIP_TYPE_GRAY8, 256, 1);
    ASSERT_EQ(RIPConvertImageToImage(nullptr, g16.get(), 0, 0, g8.get(), 0, 0, 256, 1), 1);
    ASSERT_EQ(RIPConvertImageToImage(nullptr, g8b.get(), 0, 0, g16.get(), 0, 0, 256, 1), 1);
    EXPECT_EQ(rt::Rows(g8b.get()), all);
    // Each value is divided by 257 and rounded: 128 gives 0.498 and so 0, 129 gives 0.502 and so
    // 1, 385 gives 1.498 and so 1, and 65535 gives exactly 255.
    const uint16_t odd[] = {128, 129, 385, 65535};
    Image w = Make(RIP_TYPE_GRAY16, 4, 1, odd);
    Image n = Make(RIP_TYPE_GRAY8, 4, 1);
    ASSERT_EQ(RIPConvertImageToImage(nullptr, n.get(), 0, 0, w.get(), 0, 0, 4, 1), 1);
    EXPECT_EQ(rt::Rows(n.get()), (std::vector<uint8_t>{0, 1, 1, 255}));
}

TEST(Conversions, SameImageRegionsMayOverlap) {
    Image gray = Ramp(16, 4);
    // Copied first, since the conversion overwrites its own source.
    const std::vector<uint8_t> before = rt::Rows(gray.get());
    // Moves the picture two pixels to the right within itself. A plain copy from left to right
    // would read pixel 2 for pixel 4 after it was overwritten, and so repeat the first two pixels
    // along the row.
    ASSERT_EQ(RIPConvertImageToImage(nullptr, gray.get(), 2, 0, gray.get(), 0, 0, 14, 4), 1);
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t x = 2; x < 16; ++x)
            EXPECT_EQ(RIPGetRowPtr(gray.get(), r)[x], before[16 * r + x - 2]);
}

} // namespace
