// Effect blocks, the per-hue grayscale and smoothing effects, and the
// duotone record's life.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/imaging/imaging.h"

namespace {

// Returns a raw pointer that the caller must pass to RIPDestroyImage. The vector has to hold w * h
// * 3 bytes, since its size is not checked here.
_RIMAGE* RgbImage(int w, int h, const std::vector<uint8_t>& rgb) {
    return RIPCreateImageEx2(RIP_TYPE_RGB, w, h, 0, 0, 1, nullptr, rgb.data(), nullptr);
}

TEST(EffectBlocks, Defaults) {
    // The effect number decides the type behind the void pointer: 127 gives BWLensParams, 74 gives
    // ConvertToPalettedParams and 46 a single int32_t. The cast has to match the number.
    auto* bw = static_cast<BWLensParams*>(IMGCreateEffectParams(127));
    ASSERT_NE(bw, nullptr);
    EXPECT_EQ(bw->reds, 40);
    EXPECT_EQ(bw->yellows, 90);
    EXPECT_EQ(bw->greens, 75);
    EXPECT_EQ(bw->cyans, 60);
    EXPECT_EQ(bw->blues, 20);
    EXPECT_EQ(bw->magentas, 40);
    EXPECT_EQ(bw->useDefaultProfile, 1);
    IMGDeleteEffectParams(127, bw);

    auto* pal = static_cast<ConvertToPalettedParams*>(IMGCreateEffectParams(74));
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(pal->colors, 256);
    EXPECT_EQ(pal->ditherIntensity, 100);
    EXPECT_EQ(pal->importance, 20);
    EXPECT_EQ(pal->toleranceL, 500);
    EXPECT_EQ(pal->toleranceA, 300);
    EXPECT_EQ(pal->toleranceB, 300);
    EXPECT_EQ(pal->palette, nullptr);
    pal->palette = RIPCreatePalette(4, 16); // freed with the block
    IMGDeleteEffectParams(74, pal);

    auto* smooth = static_cast<int32_t*>(IMGCreateEffectParams(46));
    ASSERT_NE(smooth, nullptr);
    EXPECT_EQ(*smooth, 0);
    IMGDeleteEffectParams(46, smooth);

    for (int effect : {1, 5, 51, 52, 50, 129, 132, 0}) {
        void* b = IMGCreateEffectParams(effect);
        EXPECT_NE(b, nullptr) << effect;
        IMGDeleteEffectParams(effect, b);
    }
    // A number without a block gives null, negative ones included.
    for (int effect : {7, 10, 84, 200, -1})
        EXPECT_EQ(IMGCreateEffectParams(effect), nullptr) << effect;
    // Deleting a null block is allowed, so callers need no check of their own.
    IMGDeleteEffectParams(5, nullptr);
}

TEST(PerHueGray, WeightsMoveSaturatedPixelsOnly) {
    // pure red, gray 100, pure blue
    std::vector<uint8_t> px = {255, 0, 0, 100, 100, 100, 0, 0, 255};
    BWLensParams p{50, 50, 50, 50, 50, 50, 0, 0};
    // The effect adds (weight - 50) / 100 of the colour spread to the luminance. For the clamped
    // cases that means 77 - 127.5 for red at weight 0, and 77 + 637.5 at weight 300; the gray
    // pixel has no spread and stays at 100.
    struct Case {
        int32_t reds, blues;
        int red, gray, blue;
    } cases[] = {
        {50, 50, 77, 100, 29},   // weight 50: the luminance
        {100, 50, 205, 100, 29}, // reds 100: 77 + 255 * 0.5, rounded half up
        {0, -100, 0, 100, 0},    // clamped at 0
        {300, 50, 255, 100, 29}, // clamped at 255
    };
    for (const auto& c : cases) {
        // The effect overwrites its input, so each case needs a fresh image.
        _RIMAGE* img = RgbImage(3, 1, px);
        p.reds = c.reds;
        p.blues = c.blues;
        ASSERT_EQ(IMGDoEffect(127, &p, img, nullptr, nullptr, img, nullptr, nullptr, nullptr, nullptr), 1);
        // Pixels are three bytes wide, so offsets 0, 3 and 6 are the first channels of the red,
        // gray and blue pixels.
        const uint8_t* row = RIPGetRowPtr(static_cast<const _RIMAGE*>(img), 0);
        EXPECT_EQ(row[0], c.red) << c.reds;
        EXPECT_EQ(row[1], c.red);
        EXPECT_EQ(row[3], c.gray);
        EXPECT_EQ(row[6], c.blue) << c.blues;
        RIPDestroyImage(img);
    }
}

TEST(PerHueGray, HueBetweenCentresInterpolates) {
    // orange (hue 30) lies half way between reds and yellows
    std::vector<uint8_t> px = {255, 128, 0};
    BWLensParams p{0, 100, 50, 50, 50, 50, 0, 0};
    _RIMAGE* img = RgbImage(1, 1, px);
    // Green is 128 of a spread of 255, so the weight is about 100 * 128 / 255 = 50.2. The result
    // is 153 against a luminance of 152, inside the tolerance of 2.
    ASSERT_EQ(IMGDoEffect(127, &p, img, nullptr, nullptr, img, nullptr, nullptr, nullptr, nullptr), 1);
    int lum = RIPLuminance(255, 128, 0);
    EXPECT_NEAR(RIPGetRowPtr(static_cast<const _RIMAGE*>(img), 0)[0], lum, 2); // weight ~50
    RIPDestroyImage(img);
}

TEST(Smoothing, AmountZeroCopiesAndFullAmountAverages) {
    std::vector<uint8_t> px(3 * 3 * 3, 0);
    // Pixel 4 of the nine is row 1, column 1.
    px[3 * 4] = px[3 * 4 + 1] = px[3 * 4 + 2] = 90; // centre pixel
    _RIMAGE* src = RgbImage(3, 3, px);
    _RIMAGE* dst = RIPCreateImageEx2(RIP_TYPE_RGB, 3, 3, 0, 0, 1, nullptr, nullptr, nullptr);
    int32_t amount = 0;
    ASSERT_EQ(IMGDoEffect(46, &amount, src, nullptr, nullptr, dst, nullptr, nullptr, nullptr, nullptr), 1);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(std::memcmp(RIPGetRowPtr(static_cast<const _RIMAGE*>(dst), r), px.data() + 9 * r, 9), 0);
    amount = 100;
    ASSERT_EQ(IMGDoEffect(46, &amount, src, nullptr, nullptr, dst, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(RIPGetRowPtr(static_cast<const _RIMAGE*>(dst), 1)[3], 10); // 90 / 9
    // Only four of the nine positions around a corner lie inside the image, yet the divisor stays
    // 9: 90 / 4 would give 22.
    EXPECT_EQ(RIPGetRowPtr(static_cast<const _RIMAGE*>(dst), 0)[0], 10);
    // wrong types or sizes are refused
    _RIMAGE* small = RIPCreateImageEx2(RIP_TYPE_RGB, 2, 2, 0, 0, 1, nullptr, nullptr, nullptr);
    // One call each for a destination of another size, a missing parameter block and an effect
    // number that is not accepted. All return 0.
    EXPECT_EQ(IMGDoEffect(46, &amount, src, nullptr, nullptr, small, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(IMGDoEffect(46, nullptr, src, nullptr, nullptr, dst, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(IMGDoEffect(99, &amount, src, nullptr, nullptr, dst, nullptr, nullptr, nullptr, nullptr), 0);
    RIPDestroyImage(small);
    RIPDestroyImage(src);
    RIPDestroyImage(dst);
}

TEST(DuotoneRecord, CreateDuplicateCopyDelete) {
    DUOTONEEVK* a = DUOCreateDuotone(nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->inkCount, 1);
    EXPECT_EQ(a->inks[0].handleCount, 2);
    EXPECT_EQ(a->inks[0].table[200], 200);
    EXPECT_EQ(a->inks[0].colour.GetBlack(), 100);
    // The record is changed away from its defaults first; otherwise a duplicate that was merely
    // newly created would pass as well.
    a->inkCount = 3;
    a->inks[1].table[10] = 99;
    DUOTONEEVK* b = DUODuplicateDuotone(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->inkCount, 3);
    EXPECT_EQ(b->inks[1].table[10], 99);
    EXPECT_NE(b->inks[0].handles, a->inks[0].handles); // deep
    EXPECT_EQ(b->inks[0].handles->next->x, 255);
    DUOTONEEVK* c = DUOCreateDuotone(nullptr);
    EXPECT_EQ(DUOCopyDuotone(c, b), 1);
    EXPECT_EQ(c->inkCount, 3);
    // Copying a record onto itself succeeds, so the copy must not lose the source's handle lists
    // by freeing the destination's first.
    EXPECT_EQ(DUOCopyDuotone(c, c), 1);
    EXPECT_EQ(DUOCopyDuotone(nullptr, c), 0);
    DUODeleteDuotone(&a);
    DUODeleteDuotone(&b);
    DUODeleteDuotone(&c);
    EXPECT_EQ(a, nullptr);
    // a is already null here, so this checks that a second delete does no harm; the next line
    // passes no pointer at all.
    DUODeleteDuotone(&a);
    DUODeleteDuotone(nullptr);
}

} // namespace
