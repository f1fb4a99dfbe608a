/*
 * Pins down the unit tables, the conversions between units, the value texts and the bounded string
 * helpers. Conversions go through the millimetre as base unit, and only pixels need the
 * resolution, given in dots per kilometre. Units are plain integers, and the lists of them end
 * with -1 instead of carrying a count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/units/units.h"
#include "platform/units/vtlutl.h"

namespace {
// 72 / 2.54 * 100000 is about 2834645.67, rounded here to a whole number. The relative error of
// roughly 1e-7 is why the pixel checks below allow 1e-4 or 1e-6.
constexpr double k72Dpi = 2834646.0; // 72 dots per inch in dots per kilometre
}

TEST(UnitsSet, SetTwoListsTheDocumentUnitsEndedByMinusOne) {
    std::vector<int> units;
    for (const int* u = UNITGetUnitArray(2); *u != -1; ++u)
        units.push_back(*u);
    EXPECT_EQ(units, (std::vector<int>{1, 2, 5, 3, 4, 12, 13, 6}));
    for (int u : units) {
        EXPECT_FALSE(UNITGetUnitAsString(u, 1).IsEmpty()) << u;
        EXPECT_FALSE(UNITGetUnitAsString(u, 2).IsEmpty()) << u;
    }
    // An unknown set still yields a list that can be walked: it ends at once.
    EXPECT_EQ(*UNITGetUnitArray(7), -1);
    EXPECT_EQ(UNITGetUnitAsString(6, 2), VtlStringT(L"px"));
    EXPECT_EQ(UNITGetUnitAsString(1, 1), VtlStringT(L"inches"));
    EXPECT_TRUE(UNITGetUnitAsString(99, 1).IsEmpty());
}

TEST(UnitsConvert, PixelsPerUnitAtAResolution) {
    // The target unit comes first and the source unit second: 1 inch becomes 72 pixels.
    EXPECT_NEAR(UNITConvertUnitToUnit(6, 1, k72Dpi, 1.0), 72.0, 1e-4);
    EXPECT_NEAR(UNITConvertUnitToUnit(6, 3, k72Dpi, 1.0), 1.0, 1e-6); // a point is a pixel at 72 dpi
    EXPECT_NEAR(UNITConvertUnitToUnit(6, 2, k72Dpi, 2.54), 72.0, 1e-4);
    EXPECT_NEAR(UNITConvertUnitToUnit(1, 6, k72Dpi, 144.0), 2.0, 1e-6);
    EXPECT_NEAR(UNITConvertUnitToUnit(4, 3, 0, 12.0), 1.0, 1e-12); // no pixel: the resolution is not used
    // Equal units return the value untouched, even at resolution 0, where converting a pixel to
    // the base would give zero.
    EXPECT_EQ(UNITConvertUnitToUnit(6, 6, 0, 5.0), 5.0);
}

TEST(UnitsConvert, RoundTripsThroughTheBaseUnit) {
    const double resolutions[] = {k72Dpi, 11811024.0 /* 300 dpi */, 1.0};
    const double values[] = {0.0, 1.0, 33.3, -7.25, 30000.0};
    for (const int* u = UNITGetUnitArray(2); *u != -1; ++u) {
        for (double r : resolutions) {
            for (double v : values) {
                double base = UNITConvertUnitToBase(*u, r, v);
                // The tolerance grows with the value: 1e-9 at zero, about 3e-5 at 30000.
                EXPECT_NEAR(UNITConvertBaseToUnit(*u, r, base), v, 1e-9 * (1 + std::fabs(v)))
                    << "unit " << *u << " res " << r;
            }
        }
    }
    EXPECT_DOUBLE_EQ(UNITConvertUnitToBase(1, 0, 1.0), 25.4); // base unit: the millimetre
}

// Each unit against its definition in another unit.
TEST(UnitsConvert, UnitsKeepTheirPhysicalRelations) {
    struct Case {
        int unit;
        double amount; // this many of `unit` ...
        int other;
        double equals; // ... are this many of `other`
    } cases[] = {
        {UNIT_INCH, 1, UNIT_MILLIMETER, 25.4}, {UNIT_CENTIMETER, 1, UNIT_MILLIMETER, 10},
        {UNIT_INCH, 1, UNIT_POINT, 72},        {UNIT_PICA, 1, UNIT_POINT, 12},
        {UNIT_CICERO, 1, UNIT_DIDOT, 12},      {UNIT_DIDOT, 1, UNIT_MILLIMETER, 0.376065},
        {UNIT_FOOT, 1, UNIT_INCH, 12},         {UNIT_YARD, 1, UNIT_FOOT, 3},
        {UNIT_MILE, 1, UNIT_YARD, 1760},       {UNIT_METER, 1, UNIT_CENTIMETER, 100},
        {UNIT_KILOMETER, 1, UNIT_METER, 1000}, {UNIT_INCH, 2, UNIT_PIXEL, 600}, // at 300 dpi
    };
    // Left unrounded because the check is relative to 1e-9. For 600 pixels it allows 6e-7, while
    // the whole number 11811024 would already be off by about 2e-5.
    const double dpi300 = 300 * 100000.0 / 2.54;
    for (const Case& c : cases)
        EXPECT_NEAR(UNITConvertUnitToUnit(c.other, c.unit, dpi300, c.amount), c.equals, 1e-9 * c.equals)
            << c.unit << " in " << c.other;
    EXPECT_EQ(UNITGetUnitAsString(UNIT_PERCENT, 1), VtlStringT(L"percent"));
    EXPECT_EQ(UNITGetUnitAsString(UNIT_PERCENT, 2), VtlStringT(L"%"));
}

TEST(UnitsConvert, PixelWithoutAUsableResolutionGivesZero) {
    // Zero, negative, infinite and NaN resolutions must all end in a plain zero, so that no
    // infinity or NaN spreads into later sums.
    for (double r : {0.0, -5.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_EQ(UNITConvertUnitToBase(6, r, 10.0), 0.0) << r;
        EXPECT_EQ(UNITConvertBaseToUnit(6, r, 10.0), 0.0) << r;
    }
    EXPECT_EQ(UNITConvertUnitToBase(17, 0, 12.5), 12.5); // a plain number stays
}

TEST(UnitsText, ValueWithUnitAndPrecision) {
    double base = UNITConvertUnitToBase(1, 0, 2.5);
    // With 1 as the last argument, inches get three decimals and percent two; with 0 there are
    // none.
    EXPECT_EQ(UNITConvToUnitAndString(base, 1, k72Dpi, 1), VtlStringT(L"2.500 in"));
    // 2.5 is a tie, and rounding half to even would give 2.
    EXPECT_EQ(UNITConvToUnitAndString(base, 1, k72Dpi, 0), VtlStringT(L"3 in")); // half away from zero
    EXPECT_EQ(UNITConvToUnitAndString(base, 6, k72Dpi, 0), VtlStringT(L"180 px"));
    EXPECT_EQ(UNITConvToUnitAndString(12.0, 17, 0, 1), VtlStringT(L"12.00 %"));
    EXPECT_EQ(UNITGetDefDecimalPrecision(6), 0u);
    EXPECT_EQ(UNITGetDefDecimalPrecision(1), 3u);
    EXPECT_EQ(UNITGetDefDecimalPrecision(42), 0u);
}

TEST(VtlUtlStrings, BoundedCopyAppendAndPrintfAlwaysTerminate) {
    // Room for five characters and the terminator; the size arguments count both.
    wchar_t buf[6];
    EXPECT_TRUE(VtlUtl::StringCopy(buf, 6, L"abc"));
    EXPECT_STREQ(buf, L"abc");
    EXPECT_TRUE(VtlUtl::StringAppend(buf, 6, L"de"));
    EXPECT_STREQ(buf, L"abcde");
    EXPECT_FALSE(VtlUtl::StringAppend(buf, 6, L"f")); // full
    EXPECT_STREQ(buf, L"abcde");
    // False reports the cut, yet the buffer holds the first five characters and stays terminated.
    EXPECT_FALSE(VtlUtl::StringCopy(buf, 6, L"0123456789"));
    EXPECT_STREQ(buf, L"01234");
    EXPECT_TRUE(VtlUtl::StringCopy(buf, 6, static_cast<const wchar_t*>(nullptr)));
    EXPECT_STREQ(buf, L"");
    // The full text "1234-xyz" needs nine places with its terminator, so it is cut after five
    // characters.
    EXPECT_FALSE(VtlUtl::StringPrintf(buf, 6, L"%d-%ls", 1234, L"xyz"));
    EXPECT_STREQ(buf, L"1234-");
    EXPECT_TRUE(VtlUtl::StringPrintf(buf, 6, L"%02i", 7));
    EXPECT_STREQ(buf, L"07");
    EXPECT_FALSE(VtlUtl::StringCopy(buf, 0, L"a"));

    // With no terminator inside the given size there is no end to append to, so the call must fail
    // and keep the last character.
    wchar_t unterminated[3] = {L'x', L'y', L'z'};
    EXPECT_FALSE(VtlUtl::StringAppend(unterminated, 3, L"a"));
    EXPECT_EQ(unterminated[2], L'z');
}

TEST(VtlUtlStrings, DataSizeTexts) {
    // KB and MB show one decimal, GB and EB two: 1536 / 1024 gives 1.5 KB. The largest 64-bit
    // count is one byte short of 16 EB and rounds up to it.
    struct Case {
        uint64_t bytes;
        const wchar_t* text;
    } cases[] = {
        {0, L"0 bytes"},          {1023, L"1023 bytes"}, {1536, L"1.5 KB"}, {1024ull * 1024 * 2, L"2.0 MB"},
        {3ull << 30, L"3.00 GB"}, {~0ull, L"16.00 EB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VtlPlatform::ToUtf8(VtlUtl::FormatDataSize(c.bytes).str()), VtlPlatform::ToUtf8(c.text));
}
