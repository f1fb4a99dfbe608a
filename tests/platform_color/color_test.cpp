/*
 * Checks how a colour specification is built, compared, stored and converted between colour
 * models. The ColorSpec tests work on the value type itself: make a colour, read it back through
 * its getters, order it, and pass it through the 12-byte stored form. The ColorConvert tests send
 * colours through WClrConvert, mostly by way of the Convert helper, and compare either exact
 * results or round trips with a tolerance in RGB levels. Refused conversions go to WClrConvert
 * directly, because Convert counts a refusal as a failure. The last test covers the shared colour
 * contexts that the conversions take as an argument.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "platform/color/clrconvert.h"
#include "platform/color/colorcontext.h"
#include "platform/color/colorspec.h"

namespace {

// Takes ints so that loop variables fit without a cast at each call. The narrowing keeps only the
// low 8 bits, so 256 would become 0; callers stay within 0..255.
CLR_COLORSPEC Rgb(int r, int g, int b) {
    return CLR_COLORSPEC().MakeRGB(uint8_t(r), uint8_t(g), uint8_t(b));
}

// Uses EXPECT_TRUE because a fatal ASSERT_ needs a void function. After a refusal the helper still
// returns out, and the caller's own comparison then runs on that value.
CLR_COLORSPEC Convert(const CLR_COLORSPEC& c, uint32_t model) {
    CLR_COLORSPEC out;
    EXPECT_TRUE(
        WClrConvert::ConvertColorSpec(c, model, out, ColorSystem::ColorContext::GetActiveColorContext()));
    return out;
}

TEST(ColorSpec, DefaultAndZeroFilledAreInvalid) {
    CLR_COLORSPEC d;
    EXPECT_EQ(d.GetType(), CLR_MODEL_INVALID);
    EXPECT_FALSE(d.IsValid());
    CLR_COLORSPEC zeroed;
    // The cast to void* keeps compilers from warning about memset on a class type. The test pins
    // that zeroed memory and a default-constructed colour are equal, so the invalid model must
    // stay 0.
    std::memset(static_cast<void*>(&zeroed), 0, sizeof zeroed);
    EXPECT_EQ(zeroed, d);
    EXPECT_EQ(Rgb(1, 2, 3).MakeInvalid(), d);
    EXPECT_EQ(d.GetRGB(), 0u);
}

TEST(ColorSpec, MakeAndGetters) {
    CLR_COLORSPEC c;
    c.MakeCMYK(1, 2, 3, 4);
    // Model numbers are written as literals here, not as CLR_MODEL_ names, so renumbering the
    // constants fails the test. SaveIn12 stores this same number in its model field.
    EXPECT_EQ(c.GetType(), 2u);
    // Comparing vectors of int checks the components in one step and prints them all on a
    // mismatch.
    EXPECT_EQ((std::vector<int>{c.GetCyan(), c.GetMagenta(), c.GetYellow(), c.GetBlack()}),
              (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(c.GetRed(), 0); // getters of another model read 0

    c.MakeRGB(10, 20, 30);
    EXPECT_EQ(c.GetType(), 5u);
    EXPECT_EQ((std::vector<int>{c.GetRed(), c.GetGreen(), c.GetBlue(), c.GetCyan()}),
              (std::vector<int>{10, 20, 30, 0}));
    // Red sits in the lowest byte: 10, 20, 30 packs to 0x1E140A, not 0x0A141E.
    EXPECT_EQ(c.GetRGB(), 10u | 20u << 8 | 30u << 16);

    c.MakeHSB(-20, 50, 60);
    EXPECT_EQ(c.GetType(), 6u);
    // A negative hue is kept as given when a colour is made; wrapping into the circle is left to
    // conversion. HSB and HLS have separate hue getters, so GetHLSHue reads 0 here.
    EXPECT_EQ((std::vector<int>{c.GetHue(), c.GetSaturation(), c.GetBrightness(), c.GetHLSHue()}),
              (std::vector<int>{-20, 50, 60, 0}));

    c.MakeHLS(300, 40, 70);
    EXPECT_EQ(c.GetType(), 7u);
    EXPECT_EQ((std::vector<int>{c.GetHLSHue(), c.GetHLSLightness(), c.GetHLSSaturation(), c.GetHue()}),
              (std::vector<int>{300, 40, 70, 0}));

    c.MakeGRAY(128);
    EXPECT_EQ(c.GetType(), 9u);
    EXPECT_EQ(c.GetGray(), 128);
    // GetRGB repeats the gray level in the three channels: 128 is 0x80, giving 0x808080.
    EXPECT_EQ(c.GetRGB(), 0x808080u);
}

TEST(ColorSpec, EqualityAndOrdering) {
    EXPECT_EQ(Rgb(1, 2, 3), Rgb(1, 2, 3));
    EXPECT_NE(Rgb(1, 2, 3), Rgb(1, 2, 4));
    // Same component values in another model are another colour.
    EXPECT_NE(CLR_COLORSPEC().MakeGRAY(7), Rgb(7, 0, 0));
    // A model switch leaves no components of the old model behind.
    EXPECT_EQ(CLR_COLORSPEC().MakeCMYK(9, 9, 9, 9).MakeGRAY(7), CLR_COLORSPEC().MakeGRAY(7));

    // The entries are pairwise different, and chosen so that one detail decides: the last
    // component (3 against 4), the first component, the sign of a hue, or only the model, as with
    // the gray, CMYK and default entries whose components are zero.
    std::vector<CLR_COLORSPEC> all = {Rgb(1, 2, 3),
                                      Rgb(1, 2, 4),
                                      Rgb(0, 9, 9),
                                      CLR_COLORSPEC().MakeGRAY(0),
                                      CLR_COLORSPEC().MakeCMYK(0, 0, 0, 0),
                                      CLR_COLORSPEC(),
                                      CLR_COLORSPEC().MakeHSB(-1, 0, 0),
                                      CLR_COLORSPEC().MakeHSB(1, 0, 0)};
    // Checks the rules that sorted containers need from operator<: nothing is less than itself,
    // two colours are not each less than the other, and the order is transitive over all triples.
    for (const auto& a : all) {
        EXPECT_FALSE(a < a);
        for (const auto& b : all) {
            bool equal = a == b;
            // Equality must agree with the ordering. If two unequal colours were unordered,
            // std::set would treat them as one and drop the second.
            EXPECT_EQ(equal, !(a < b) && !(b < a));
            if (a < b) {
                EXPECT_FALSE(b < a);
            }
            for (const auto& c : all) {
                if (a < b && b < c) {
                    EXPECT_TRUE(a < c);
                }
            }
        }
    }
    // The set keeps one entry per group of equivalent colours, so equal sizes mean that none of
    // the eight was merged with another.
    std::set<CLR_COLORSPEC> set(all.begin(), all.end());
    EXPECT_EQ(set.size(), all.size());
}

TEST(ColorSpec, SaveIn12RoundTrip) {
    const std::vector<CLR_COLORSPEC> colours = {Rgb(10, 20, 30),
                                                CLR_COLORSPEC().MakeCMYK(0, 100, 50, 7),
                                                CLR_COLORSPEC().MakeHSB(-20, 50, 60),
                                                CLR_COLORSPEC().MakeHLS(359, 1, 2),
                                                CLR_COLORSPEC().MakeGRAY(255),
                                                CLR_COLORSPEC()};
    for (const auto& c : colours) {
        CLR_COLORSPEC_125X stored;
        // The 0xAB fill makes a component that SaveIn12 leaves unwritten show up as a wrong value;
        // a zeroed buffer could hide it.
        std::memset(&stored, 0xAB, sizeof stored);
        ASSERT_TRUE(c.SaveIn12(&stored, ColorSystem::ColorContext::GetActiveColorContext(), false));
        EXPECT_EQ(stored.model, c.GetType());
        EXPECT_EQ(CLR_COLORSPEC(stored), c);
    }
    EXPECT_FALSE(Rgb(1, 2, 3).SaveIn12(nullptr, nullptr, false));

    CLR_COLORSPEC_125X stored{};
    // With true as the last argument the colour is stored as RGB instead of its own model, so gray
    // 128 loads as (128, 128, 128). A null context is accepted here.
    ASSERT_TRUE(CLR_COLORSPEC().MakeGRAY(128).SaveIn12(&stored, nullptr, true));
    EXPECT_EQ(CLR_COLORSPEC(stored), Rgb(128, 128, 128));
}

TEST(ColorSpec, LoadFrom12RefusesUnknownModel) {
    CLR_COLORSPEC_125X stored{};
    stored.model = 11;
    stored.components[0] = 5;
    // Starts from a valid colour to show that a refused load resets the object to the invalid
    // colour and does not keep the old value.
    CLR_COLORSPEC c = Rgb(1, 2, 3);
    EXPECT_FALSE(c.LoadFrom12(stored));
    EXPECT_EQ(c, CLR_COLORSPEC());
}

// One conversion with its exact result. There is no tolerance, so an expected value has to include
// the converter's rounding.
struct ConversionCase {
    CLR_COLORSPEC from;
    uint32_t model;
    CLR_COLORSPEC expected;
};

// Gray truncates after adding 128: pure green gives (150 * 255 + 128) / 256 = 149.9, so 149. For
// percent CMYK, black comes from the largest channel and the inks are relative to it: (128, 64, 0)
// has black 1 - 128/255, about 50, and magenta (128 - 64) / 128 = 50. Going back, 255 * 0.5 =
// 127.5 rounds to 128, and half of that brightness, 63.75, to 64.
TEST(ColorConvert, KnownValues) {
    // Further traces for the rows below. Hue: (255, 0, 128) lies about 30 degrees before red,
    // hence 330. HLS (0, 50, 50) spans 25 to 75 percent, so 63.75 and 191.25 round to 64 and 191.
    // CMYK255 for (128, 64, 0): black is 255 - 128 = 127, and magenta 64/128 of 255 = 127.5 rounds
    // to 128. Between the CMYK models, 50 percent is 127.5, stored as 128, and 128 reads back as
    // 50.2, so 50. Pure red turns black in CLR_MODEL_BW because its luminance of 77 is under 128.
    const std::vector<ConversionCase> cases = {
        // luminance (77 R + 150 G + 29 B + 128) / 256, the raster library's
        {Rgb(255, 0, 0), CLR_MODEL_GRAY, CLR_COLORSPEC().MakeGRAY(77)},
        {Rgb(0, 255, 0), CLR_MODEL_GRAY, CLR_COLORSPEC().MakeGRAY(149)},
        {Rgb(0, 0, 255), CLR_MODEL_GRAY, CLR_COLORSPEC().MakeGRAY(29)},
        {Rgb(10, 20, 30), CLR_MODEL_GRAY, CLR_COLORSPEC().MakeGRAY(18)}, // 18.6
        {Rgb(255, 255, 255), CLR_MODEL_GRAY, CLR_COLORSPEC().MakeGRAY(255)},
        {CLR_COLORSPEC().MakeGRAY(77), CLR_MODEL_RGB, Rgb(77, 77, 77)},
        // CMYK in percent
        {Rgb(255, 0, 0), CLR_MODEL_CMYK, CLR_COLORSPEC().MakeCMYK(0, 100, 100, 0)},
        {Rgb(0, 0, 0), CLR_MODEL_CMYK, CLR_COLORSPEC().MakeCMYK(0, 0, 0, 100)},
        {Rgb(255, 255, 255), CLR_MODEL_CMYK, CLR_COLORSPEC().MakeCMYK(0, 0, 0, 0)},
        {Rgb(128, 64, 0), CLR_MODEL_CMYK, CLR_COLORSPEC().MakeCMYK(0, 50, 100, 50)},
        {CLR_COLORSPEC().MakeCMYK(0, 0, 0, 100), CLR_MODEL_RGB, Rgb(0, 0, 0)},
        {CLR_COLORSPEC().MakeCMYK(100, 0, 0, 0), CLR_MODEL_RGB, Rgb(0, 255, 255)},
        {CLR_COLORSPEC().MakeCMYK(0, 50, 100, 50), CLR_MODEL_RGB, Rgb(128, 64, 0)},
        {CLR_COLORSPEC().MakeCMYK(0, 0, 0, 50), CLR_MODEL_GRAY, CLR_COLORSPEC().MakeGRAY(128)},
        {CLR_COLORSPEC().MakeGRAY(128), CLR_MODEL_CMYK, CLR_COLORSPEC().MakeCMYK(0, 0, 0, 50)},
        // HSB
        {Rgb(255, 0, 0), CLR_MODEL_HSB, CLR_COLORSPEC().MakeHSB(0, 100, 100)},
        {Rgb(0, 0, 255), CLR_MODEL_HSB, CLR_COLORSPEC().MakeHSB(240, 100, 100)},
        {Rgb(255, 0, 128), CLR_MODEL_HSB, CLR_COLORSPEC().MakeHSB(330, 100, 100)},
        {Rgb(128, 128, 128), CLR_MODEL_HSB, CLR_COLORSPEC().MakeHSB(0, 0, 50)},
        {CLR_COLORSPEC().MakeHSB(120, 100, 100), CLR_MODEL_RGB, Rgb(0, 255, 0)},
        {CLR_COLORSPEC().MakeHSB(60, 50, 100), CLR_MODEL_RGB, Rgb(255, 255, 128)},
        {CLR_COLORSPEC().MakeHSB(-120, 100, 100), CLR_MODEL_RGB, Rgb(0, 0, 255)}, // hue wraps
        {CLR_COLORSPEC().MakeHSB(0, 200, 100), CLR_MODEL_RGB, Rgb(255, 0, 0)},    // percent clamps
        // HLS
        {Rgb(255, 0, 0), CLR_MODEL_HLS, CLR_COLORSPEC().MakeHLS(0, 50, 100)},
        {Rgb(255, 255, 255), CLR_MODEL_HLS, CLR_COLORSPEC().MakeHLS(0, 100, 0)},
        {Rgb(0, 128, 128), CLR_MODEL_HLS, CLR_COLORSPEC().MakeHLS(180, 25, 100)},
        {Rgb(191, 64, 64), CLR_MODEL_HLS, CLR_COLORSPEC().MakeHLS(0, 50, 50)},
        {CLR_COLORSPEC().MakeHLS(0, 50, 50), CLR_MODEL_RGB, Rgb(191, 64, 64)},
        {CLR_COLORSPEC().MakeHLS(240, 25, 100), CLR_MODEL_RGB, Rgb(0, 0, 128)},
        // between non-RGB models (through RGB)
        {CLR_COLORSPEC().MakeHSB(0, 100, 100), CLR_MODEL_HLS, CLR_COLORSPEC().MakeHLS(0, 50, 100)},
        {CLR_COLORSPEC().MakeHLS(120, 50, 100), CLR_MODEL_CMYK, CLR_COLORSPEC().MakeCMYK(100, 0, 100, 0)},
        // CMY and CMYK with 0..255 inks
        {Rgb(10, 20, 30), CLR_MODEL_CMY, CLR_COLORSPEC().MakeCMY(245, 235, 225)},
        {CLR_COLORSPEC().MakeCMY(0, 255, 128), CLR_MODEL_RGB, Rgb(255, 0, 127)},
        {Rgb(128, 64, 0), CLR_MODEL_CMYK255, CLR_COLORSPEC().MakeCMYK255(0, 128, 255, 127)},
        {Rgb(0, 0, 0), CLR_MODEL_CMYK255, CLR_COLORSPEC().MakeCMYK255(0, 0, 0, 255)},
        {CLR_COLORSPEC().MakeCMYK255(255, 0, 0, 0), CLR_MODEL_RGB, Rgb(0, 255, 255)},
        {CLR_COLORSPEC().MakeCMYK255(0, 128, 255, 127), CLR_MODEL_RGB, Rgb(128, 64, 0)},
        // the two CMYK models rescale without going through RGB (black stays black)
        {CLR_COLORSPEC().MakeCMYK(50, 0, 0, 50), CLR_MODEL_CMYK255,
         CLR_COLORSPEC().MakeCMYK255(128, 0, 0, 128)},
        {CLR_COLORSPEC().MakeCMYK255(128, 0, 0, 128), CLR_MODEL_CMYK, CLR_COLORSPEC().MakeCMYK(50, 0, 0, 50)},
        // black and white: luminance threshold 128
        {Rgb(128, 128, 128), CLR_MODEL_BW, CLR_COLORSPEC().MakeBW(true)},
        {Rgb(127, 127, 127), CLR_MODEL_BW, CLR_COLORSPEC().MakeBW(false)},
        {Rgb(255, 0, 0), CLR_MODEL_BW, CLR_COLORSPEC().MakeBW(false)},
        {CLR_COLORSPEC().MakeBW(true), CLR_MODEL_GRAY, CLR_COLORSPEC().MakeGRAY(255)},
        {CLR_COLORSPEC().MakeBW(false), CLR_MODEL_RGB, Rgb(0, 0, 0)},
        {CLR_COLORSPEC().MakeLab(10000, 0, 0), CLR_MODEL_RGB, Rgb(255, 255, 255)},
        {CLR_COLORSPEC().MakeLab(0, 0, 0), CLR_MODEL_RGB, Rgb(0, 0, 0)},
        {CLR_COLORSPEC().MakeLab(5324, 8009, 6720), CLR_MODEL_RGB, Rgb(255, 0, 0)},
        // same model: unchanged, even out of range
        {CLR_COLORSPEC().MakeHSB(400, 200, 7), CLR_MODEL_HSB, CLR_COLORSPEC().MakeHSB(400, 200, 7)},
    };
    for (const auto& k : cases) {
        // The failing line number is the same for the whole table, so the trace names the two
        // models to lead back to the row.
        SCOPED_TRACE(testing::Message() << "from model " << k.from.GetType() << " to " << k.model);
        EXPECT_EQ(Convert(k.from, k.model), k.expected);
    }
}

// CIE L*a*b* under D65, against published values of the sRGB primaries and
// of the white point (hundredths; within 0.02).
TEST(ColorConvert, LabReferenceValues) {
    // Components are given as plain ints so that EXPECT_NEAR can allow 2 hundredths; an exact
    // CLR_COLORSPEC comparison would fail on the last digit.
    struct {
        CLR_COLORSPEC rgb;
        int l, a, b;
    } cases[] = {{Rgb(255, 255, 255), 10000, 0, 0},    {Rgb(0, 0, 0), 0, 0, 0},
                 {Rgb(255, 0, 0), 5324, 8009, 6720},   {Rgb(0, 255, 0), 8773, -8618, 8318},
                 {Rgb(0, 0, 255), 3230, 7919, -10786}, {Rgb(119, 119, 119), 5003, 0, 0}};
    for (const auto& k : cases) {
        CLR_COLORSPEC lab = Convert(k.rgb, CLR_MODEL_LAB);
        // Getters of another model read 0, so a result of the wrong type would pass the black row
        // unnoticed. The fatal check stops that.
        ASSERT_EQ(lab.GetType(), uint32_t(CLR_MODEL_LAB));
        // The streamed value is the packed source colour in decimal and identifies the row: 255 is
        // red, 65280 is green.
        EXPECT_NEAR(lab.GetLabL(), k.l, 2) << k.rgb.GetRGB();
        EXPECT_NEAR(lab.GetLabA(), k.a, 2) << k.rgb.GetRGB();
        EXPECT_NEAR(lab.GetLabB(), k.b, 2) << k.rgb.GetRGB();
    }
}

TEST(ColorConvert, GrayAndHsbRoundTrips) {
    for (int g = 0; g < 256; ++g) {
        // The luminance weights add up to 256 (77 + 150 + 29), so equal channels give (256 g +
        // 128) / 256, which truncates to g exactly.
        EXPECT_EQ(Convert(Rgb(g, g, g), CLR_MODEL_GRAY), CLR_COLORSPEC().MakeGRAY(uint8_t(g)));
        // every HSB/HLS value read back lands within rounding of the original
        CLR_COLORSPEC back = Convert(Convert(Rgb(g, 255 - g, g / 2), CLR_MODEL_HSB), CLR_MODEL_RGB);
        // HSB is held in whole degrees and percents, and one percent is 2.55 levels. For g = 100
        // the largest channel is 155, or 60.8 percent; kept as 61 it reads back as 155.55, so 156.
        // Three levels leave room for the rounding of several components together.
        EXPECT_NEAR(back.GetRed(), g, 3);
        EXPECT_NEAR(back.GetGreen(), 255 - g, 3);
        EXPECT_NEAR(back.GetBlue(), g / 2, 3);
    }
}

// Models that hold 8 bits a channel of RGB information come back within one
// RGB through each model and back: the 0..255 ink models and Lab (in
// hundredths) come back within one level, the percent models within their step.
TEST(ColorConvert, RoundTripsThroughEveryModel) {
    // The step sizes 15, 17 and 51 all divide 255, so the grid contains both 0 and 255 in each
    // channel: 18 * 16 * 6 = 1728 colours per model. A new step should divide 255 too, or the
    // brightest values drop out.
    struct Case {
        uint32_t model;
        int tolerance; // RGB levels
    } cases[] = {{CLR_MODEL_RGB, 0}, {CLR_MODEL_CMY, 0}, {CLR_MODEL_CMYK255, 1}, {CLR_MODEL_CMYK, 2},
                 {CLR_MODEL_HSB, 3}, {CLR_MODEL_HLS, 3}, {CLR_MODEL_LAB, 3}};
    for (const Case& k : cases) {
        // Collects the largest error for a model, so a bad conversion gives one message instead of
        // one for each colour and channel.
        int worst = 0;
        for (int r = 0; r < 256; r += 15)
            for (int g = 0; g < 256; g += 17)
                for (int b = 0; b < 256; b += 51) {
                    CLR_COLORSPEC there = Convert(Rgb(r, g, b), k.model);
                    // Without this check a converter that handed back the RGB colour unchanged
                    // would pass with an error of 0.
                    ASSERT_EQ(there.GetType(), k.model);
                    CLR_COLORSPEC back = Convert(there, CLR_MODEL_RGB);
                    // The loop variables are ints, so the differences are signed and std::abs sees
                    // the true distance; 8-bit arithmetic would wrap below zero.
                    worst = std::max({worst, std::abs(back.GetRed() - r), std::abs(back.GetGreen() - g),
                                      std::abs(back.GetBlue() - b)});
                }
        EXPECT_LE(worst, k.tolerance) << "model " << k.model;
    }
    // The other way round: every 0..255 ink and gray value comes back exactly
    // or within one level.
    for (int v = 0; v < 256; ++v) {
        // The loop counts in int because a uint8_t counter would wrap from 255 to 0 and never end
        // the loop.
        const uint8_t u = uint8_t(v);
        EXPECT_EQ(Convert(Convert(CLR_COLORSPEC().MakeGRAY(u), CLR_MODEL_RGB), CLR_MODEL_GRAY),
                  CLR_COLORSPEC().MakeGRAY(u));
        // CMY is the plain complement, 255 minus the channel, so this trip is exact where the
        // models with a black component need a tolerance.
        EXPECT_EQ(Convert(Convert(CLR_COLORSPEC().MakeCMY(u, 255 - u, u / 2), CLR_MODEL_RGB), CLR_MODEL_CMY),
                  CLR_COLORSPEC().MakeCMY(u, 255 - u, u / 2));
        // With only cyan inked, green and blue stay at 255. Black therefore comes back as 0 and
        // the red channel alone carries the cyan amount.
        CLR_COLORSPEC k =
            Convert(Convert(CLR_COLORSPEC().MakeCMYK255(u, 0, 0, 0), CLR_MODEL_RGB), CLR_MODEL_CMYK255);
        EXPECT_NEAR(k.GetCMYK255Cyan(), v, 1);
        // The same model must skip the trip through RGB. With u = 255 full black would turn the
        // colour into (0, 0, 0) and the cyan and magenta amounts would be lost.
        EXPECT_EQ(Convert(CLR_COLORSPEC().MakeCMYK255(u, u, 0, u), CLR_MODEL_CMYK255),
                  CLR_COLORSPEC().MakeCMYK255(u, u, 0, u));
    }
    for (int pct = 0; pct <= 100; ++pct) { // percent to 0..255 and back is exact
        const uint8_t p = uint8_t(pct);
        // Rounding to 0..255 moves a value by at most half a level, about 0.2 percent, so it
        // rounds back to the same percent: 33 becomes 84.15, stored as 84, which is 32.9 and reads
        // as 33.
        EXPECT_EQ(
            Convert(Convert(CLR_COLORSPEC().MakeCMYK(p, 0, 100 - p, p), CLR_MODEL_CMYK255), CLR_MODEL_CMYK),
            CLR_COLORSPEC().MakeCMYK(p, 0, uint8_t(100 - p), p));
    }
}

TEST(ColorSpec, NewModelsMakeGetAndStore) {
    CLR_COLORSPEC c;
    c.MakeCMY(1, 2, 3);
    EXPECT_EQ(c.GetType(), 3u);
    // GetCyan belongs to the percent CMYK model and reads 0 on a CMY colour. The ink models have
    // their own getters, so callers must pick the one that matches GetType.
    EXPECT_EQ((std::vector<int>{c.GetCMYCyan(), c.GetCMYMagenta(), c.GetCMYYellow(), c.GetCyan()}),
              (std::vector<int>{1, 2, 3, 0}));
    c.MakeCMYK255(4, 5, 6, 7);
    EXPECT_EQ(c.GetType(), 4u);
    EXPECT_EQ((std::vector<int>{c.GetCMYK255Cyan(), c.GetCMYK255Magenta(), c.GetCMYK255Yellow(),
                                c.GetCMYK255Black(), c.GetBlack()}),
              (std::vector<int>{4, 5, 6, 7, 0}));
    c.MakeBW(true);
    EXPECT_EQ(c.GetType(), 8u);
    EXPECT_TRUE(c.IsWhite());
    // IsWhite answers for the black and white model only; a gray of 255 looks white but is not
    // counted.
    EXPECT_FALSE(CLR_COLORSPEC().MakeGRAY(255).IsWhite());
    c.MakeLab(4000, -2000, 10000);
    EXPECT_EQ(c.GetType(), 18u);
    // Lab components are signed hundredths: 4000 is L* 40.00 and -2000 is a* -20.00.
    EXPECT_EQ((std::vector<int>{c.GetLabL(), c.GetLabA(), c.GetLabB(), c.GetGray()}),
              (std::vector<int>{4000, -2000, 10000, 0}));

    // GetRGB from every model
    struct {
        // Expected values are packed with red lowest, so they read backwards: HSB hue 240 is blue,
        // 0xFF0000, and CMY (0, 255, 255) is red, 0x0000FF.
        CLR_COLORSPEC colour;
        uint32_t rgb;
    } rgbCases[] = {
        {CLR_COLORSPEC().MakeCMY(0, 255, 255), 0x0000FFu},
        {CLR_COLORSPEC().MakeCMYK255(0, 0, 255, 0), 0x00FFFFu},
        {CLR_COLORSPEC().MakeBW(true), 0xFFFFFFu},
        {CLR_COLORSPEC().MakeBW(false), 0u},
        {CLR_COLORSPEC().MakeLab(10000, 0, 0), 0xFFFFFFu},
        {CLR_COLORSPEC().MakeGRAY(0x40), 0x404040u},
        {CLR_COLORSPEC().MakeCMYK(0, 0, 100, 0), 0x00FFFFu},
        {CLR_COLORSPEC().MakeHSB(240, 100, 100), 0xFF0000u},
        {CLR_COLORSPEC().MakeHLS(120, 50, 100), 0x00FF00u},
        {Rgb(1, 2, 3), 0x030201u},
    };
    for (const auto& k : rgbCases)
        EXPECT_EQ(k.colour.GetRGB(), k.rgb) << "model " << k.colour.GetType();

    // the 12-byte form keeps every model, signed components included
    for (const CLR_COLORSPEC& colour :
         {CLR_COLORSPEC().MakeCMY(1, 2, 3), CLR_COLORSPEC().MakeCMYK255(4, 5, 6, 7),
          CLR_COLORSPEC().MakeBW(true), CLR_COLORSPEC().MakeLab(4000, -2000, -12800)}) {
        CLR_COLORSPEC_125X stored{};
        ASSERT_TRUE(colour.SaveIn12(&stored, nullptr, false));
        CLR_COLORSPEC back;
        // Checks the return value as well, the counterpart of the refused load of model 11. The
        // -12800 in the Lab entry would come back positive if a component were stored unsigned.
        EXPECT_TRUE(back.LoadFrom12(stored));
        EXPECT_EQ(back, colour);
    }
}

TEST(ColorConvert, InPlaceAndRefusals) {
    CLR_COLORSPEC c = Rgb(255, 0, 0);
    // Source and destination are the same object, so the converter has to finish reading the
    // source components before it writes the result. The context argument is left to its default
    // here.
    EXPECT_TRUE(WClrConvert::ConvertColorSpec(c, CLR_MODEL_CMYK, c));
    EXPECT_EQ(c, CLR_COLORSPEC().MakeCMYK(0, 100, 100, 0));

    // A known colour goes in first, so that the final comparison can show that none of the five
    // refusals wrote to the output. This differs from LoadFrom12, which resets its object when it
    // refuses.
    CLR_COLORSPEC out = Rgb(1, 2, 3);
    EXPECT_FALSE(WClrConvert::ConvertColorSpec(CLR_COLORSPEC(), CLR_MODEL_RGB, out));
    EXPECT_FALSE(WClrConvert::ConvertColorSpec(Rgb(9, 9, 9), 11, out));
    EXPECT_FALSE(WClrConvert::ConvertColorSpec(Rgb(9, 9, 9), 1, out));
    EXPECT_FALSE(WClrConvert::ConvertColorSpec(CLR_COLORSPEC().MakeInvalid(), CLR_MODEL_LAB, out));
    EXPECT_FALSE(WClrConvert::ConvertColorSpec(Rgb(9, 9, 9), CLR_MODEL_INVALID, out));
    EXPECT_EQ(out, Rgb(1, 2, 3));
}

TEST(ColorConvert, Duotone) {
    // Of the colours tried here, CMYK and gray pass, while RGB, HLS and the invalid colour do not.
    EXPECT_TRUE(IsValidDuotoneColor(CLR_COLORSPEC().MakeCMYK(0, 10, 20, 30)));
    EXPECT_TRUE(IsValidDuotoneColor(CLR_COLORSPEC().MakeGRAY(30)));
    EXPECT_FALSE(IsValidDuotoneColor(Rgb(0, 0, 255)));
    EXPECT_FALSE(IsValidDuotoneColor(CLR_COLORSPEC().MakeHLS(0, 1, 2)));
    EXPECT_FALSE(IsValidDuotoneColor(CLR_COLORSPEC()));

    CLR_COLORSPEC c = Rgb(0, 0, 255);
    // Converts in place. Blue has a channel at 255, so black is 0, and the missing red and green
    // become full cyan and magenta.
    EXPECT_TRUE(WClrConvert::ConvertToValidDuotone(c));
    EXPECT_EQ(c, CLR_COLORSPEC().MakeCMYK(100, 100, 0, 0));
    EXPECT_TRUE(IsValidDuotoneColor(c));

    CLR_COLORSPEC gray = CLR_COLORSPEC().MakeGRAY(30);
    // A colour that is already valid keeps its model; gray is not turned into CMYK.
    EXPECT_TRUE(WClrConvert::ConvertToValidDuotone(gray));
    EXPECT_EQ(gray, CLR_COLORSPEC().MakeGRAY(30));

    CLR_COLORSPEC invalid;
    // An invalid colour has nothing to convert, so the call reports failure and leaves it invalid.
    EXPECT_FALSE(WClrConvert::ConvertToValidDuotone(invalid));
    EXPECT_FALSE(invalid.IsValid());
}

TEST(ColorContext, ProcessWideContextsAndProfiles) {
    using ColorSystem::ColorContext;
    ColorContext* active = ColorContext::GetActiveColorContext();
    ASSERT_NE(active, nullptr);
    // Repeated calls must return the same object; other tests fetch the pointer on each call and
    // do not release it.
    EXPECT_EQ(active, ColorContext::GetActiveColorContext());
    // Leaving out the display index means display 0.
    EXPECT_EQ(ColorContext::GetDisplayColorContext(0), ColorContext::GetDisplayColorContext());
    EXPECT_EQ(ColorContext::GetApplicationDefaultColorContext(),
              ColorContext::GetApplicationDefaultColorContext());

    auto profile = ColorContext::GetApplicationDefaultColorContext()->GetGrayscaleColorProfile();
    // Fatal on purpose, since the next line dereferences the profile.
    ASSERT_NE(profile, nullptr);
    EXPECT_FALSE(profile->GetName().IsEmpty());
    // A missing grayscale profile is a normal state: display contexts return null, so callers have
    // to test the pointer before use.
    EXPECT_EQ(ColorContext::GetDisplayColorContext()->GetGrayscaleColorProfile(), nullptr);

    // A context can also be built locally. With a null second argument it has a name but no
    // grayscale profile.
    ColorContext own(L"mine", nullptr);
    EXPECT_EQ(own.GetGrayscaleColorProfile(), nullptr);
    EXPECT_EQ(own.GetName(), VtlStringT(L"mine"));
}

} // namespace
