// The exact nearest-colour search against a plain scan of every entry.
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "platform/raster/rip_nearest.h"

namespace {

// Lowest squared distance, lowest index on a tie.
uint8_t Scan(const uint8_t (*rgb)[3], uint32_t n, int r, int g, int b) {
    int best = 0, bestD = INT_MAX;
    for (uint32_t i = 0; i < n; ++i) {
        const int dr = rgb[i][0] - r, dg = rgb[i][1] - g, db = rgb[i][2] - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestD) {
            bestD = d;
            best = static_cast<int>(i);
        }
    }
    return static_cast<uint8_t>(best);
}

struct PaletteCase {
    const char* name;
    uint32_t count;
    int spread; // entries drawn from 0 .. spread - 1 on each channel (small: many ties)
};

class NearestColourTest : public testing::TestWithParam<PaletteCase> {};

TEST_P(NearestColourTest, AgreesWithAFullScanOnEveryProbe) {
    const PaletteCase& pc = GetParam();
    std::mt19937 gen(pc.count * 31 + pc.spread);
    uint8_t rgb[256][3];
    for (uint32_t i = 0; i < pc.count; ++i)
        for (int c = 0; c < 3; ++c)
            rgb[i][c] = static_cast<uint8_t>(gen() % pc.spread * (256 / pc.spread));
    rip::NearestColour search(rgb, pc.count);
    // Every 7th level on each axis (cell corners and insides), then random colours.
    for (int r = 0; r < 256; r += 7)
        for (int g = 0; g < 256; g += 7)
            for (int b = 0; b < 256; b += 7)
                ASSERT_EQ(search.Find(r, g, b), Scan(rgb, pc.count, r, g, b)) << r << "," << g << "," << b;
    for (int k = 0; k < 20000; ++k) {
        const int r = gen() % 256, g = gen() % 256, b = gen() % 256;
        ASSERT_EQ(search.Find(r, g, b), Scan(rgb, pc.count, r, g, b)) << r << "," << g << "," << b;
        ASSERT_EQ(search.FindInCell(r, g, b), Scan(rgb, pc.count, r, g, b)) << r << "," << g << "," << b;
    }
    // Every colour of a few whole blocks, twice (a block's second search
    // answers from what its first worked out).
    for (int pass = 0; pass < 2; ++pass)
        for (int r = 120; r < 136; ++r)
            for (int g = 60; g < 76; ++g)
                for (int b = 200; b < 216; ++b)
                    ASSERT_EQ(search.Find(r, g, b), Scan(rgb, pc.count, r, g, b))
                        << r << "," << g << "," << b;
}

INSTANTIATE_TEST_SUITE_P(Palettes, NearestColourTest,
                         testing::Values(PaletteCase{"one", 1, 256}, PaletteCase{"two", 2, 256},
                                         PaletteCase{"sixteen", 16, 256}, PaletteCase{"full", 256, 256},
                                         PaletteCase{"fullCoarse", 256, 4}, PaletteCase{"duplicates", 64, 2}),
                         [](const auto& info) { return info.param.name; });

TEST(NearestColour, TiesGoToTheLowestIndex) {
    // 10 and 30 are both at distance 100 from 20; the duplicate of entry 1 loses to it.
    const uint8_t rgb[4][3] = {{30, 0, 0}, {10, 0, 0}, {10, 0, 0}, {200, 200, 200}};
    rip::NearestColour search(rgb, 4);
    EXPECT_EQ(search.Find(20, 0, 0), 0);
    EXPECT_EQ(search.Find(10, 0, 0), 1);
    EXPECT_EQ(search.Find(255, 255, 255), 3);
}

TEST(NearestColour, EmptyPaletteGivesIndexZero) {
    rip::NearestColour search(nullptr, 0);
    EXPECT_EQ(search.Find(1, 2, 3), 0);
}

} // namespace
