// A paletted source image: the render smooths a copy of it on the source's
// own palette, each render with nothing left over (the leak sanitizer sees
// a palette a render keeps), and shows the colours of that conversion.
#include <vector>

#include <gtest/gtest.h>

#include "paletted_pages_fixture.h"
#include "preset_seed.h"

namespace {

using namespace pages;

class PalettedSourceTest : public PalettedRunTest {
protected:
    void SetUp() override {
        PalettedRunTest::SetUp();
        // The test picture on a palette of its own: 64 grays and colours.
        probe::ImagePtr rgb = probe::MakeTestImage(41, 29);
        __RPALETTE* palette = RIPCreatePalette(RIP_PALETTE_RGB, 64);
        for (int i = 0; i < 64; ++i)
            RIPSetPaletteEntry(palette, i, static_cast<BYTE>(4 * i), static_cast<BYTE>((i % 8) * 36),
                               static_cast<BYTE>((i / 8) * 36));
        image.reset(RIPCreatePalettedImageEx2(palette, 41, 29, 8, 1, 0, 0, 1, nullptr, nullptr, nullptr));
        ASSERT_EQ(RIPConvertImageToImage(nullptr, image.get(), 0, 0, rgb.get(), 0, 0, 41, 29), 1);
        record = Record(3, 16);
        record.ditherType = 1;
        presetseed::StoreAsLastUsed(record);
    }
    ConvertToPalettedParams record;
};

TEST_F(PalettedSourceTest, SmoothingRendersACopyOnTheSourcesPalette) {
    Run(record, [&](DialogSession& s) {
        PalettedDS* ds = Main(s);
        for (const double amount : {25.0, 60.0, 0.0, 10.0}) {
            SCOPED_TRACE(amount);
            s.Put<double>(L"Smoothing", amount, kOptions);
            EXPECT_EQ(ds->GetRecord()->smoothing, int(amount));
            EXPECT_TRUE(SameColours(ds->GetResultImage(), Expected(image.get(), *ds->GetRecord()).get()));
        }
        s.End(false);
    });
}

} // namespace
