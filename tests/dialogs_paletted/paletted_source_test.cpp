// A paletted source image: the render smooths a copy of it on the source's
// own palette, each render with nothing left over (the leak sanitizer sees
// a palette a render keeps), and shows the colours of that conversion.
#include <vector>

#include <gtest/gtest.h>

#include "paletted_pages_fixture.h"
#include "preset_seed.h"

namespace {

using namespace pages;

bool SameColours(const _RIMAGE* a, const _RIMAGE* b) {
    const int32_t w = RIPGetWidth(a), h = RIPGetHeight(a);
    if (w != RIPGetWidth(b) || h != RIPGetHeight(b)) return false;
    std::vector<uint8_t> ra(size_t(w) * 3), rb(size_t(w) * 3);
    for (int32_t row = 0; row < h; ++row)
        if (!RIPReadRowRGB(a, row, ra.data()) || !RIPReadRowRGB(b, row, rb.data()) || ra != rb) return false;
    return true;
}

// The smoothing of a copy of the source on its palette, then the record's
// palette with the dither's render type.
probe::ImagePtr Expected(const _RIMAGE* source, const ConvertToPalettedParams& r) {
    const int32_t w = RIPGetWidth(source), h = RIPGetHeight(source);
    probe::ImagePtr working(RIPDuplicateImage(source));
    void* block = IMGCreateEffectParams(PalettedDS::kSmoothingEffect);
    static_cast<IMGSmoothParams*>(block)->amount = r.smoothing;
    EXPECT_EQ(IMGDoEffect(PalettedDS::kSmoothingEffect, block, const_cast<_RIMAGE*>(source), nullptr, nullptr,
                          working.get(), nullptr, nullptr, nullptr, nullptr),
              1);
    IMGDeleteEffectParams(PalettedDS::kSmoothingEffect, block);
    probe::ImagePtr out(RIPCreatePalettedImageEx2(RIPDuplicatePalette(r.palette), w, h, 8, 1, 0, 0, 1,
                                                  nullptr, nullptr, nullptr));
    _RS* rs = RIPCreateRS();
    RIPSetRenderType(rs, PalettedDS::RenderTypeOf(r.ditherType));
    rs->intensity = r.ditherIntensity;
    EXPECT_EQ(RIPConvertImageToImage(rs, out.get(), 0, 0, working.get(), 0, 0, w, h), 1);
    RIPDestroyRS(rs);
    return out;
}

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
