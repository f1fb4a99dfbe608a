// Nearest-neighbour stretching between images, its clip rectangles and
// raster operations.
#include <gtest/gtest.h>

#include "raster_fixtures.h"

namespace {

using rt::Image;
using rt::Make;

// Gray level at device (x, y) of a gray image.
uint8_t At(const _RIMAGE* img, int32_t x, int32_t y) {
    // Device y counts up from the bottom while rows are stored from the top, so y is flipped: in
    // an image 5 high, y = 0 reads row 4 and y = 4 reads row 0.
    return RIPGetRowPtr(img, RIPGetHeight(img) - 1 - y)[x];
}

TEST(Stretch, NearestNeighbourBothWays) {
    // The six source values 0, 10, 20, 100, 110 and 120 all differ, so a pixel taken from the
    // wrong column or row shows up.
    Image src = rt::Gray(3, 2, [](int x, int r) { return 10 * x + 100 * r; });
    Image big = Make(RIP_TYPE_GRAY8, 7, 5);
    ASSERT_EQ(
        RIPStretchBlitInContext(nullptr, big.get(), 0, 0, 7, 5, nullptr, src.get(), 0, 0, 3, 2, nullptr, 0),
        1);
    // Each destination pixel reads the source at its own position scaled down and truncated.
    // Columns 0 to 2 take source column 0, columns 3 and 4 take 1, and columns 5 and 6 take 2. The
    // lowest three device rows read source y 0 and the upper two read y 1.
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x)
            EXPECT_EQ(At(big.get(), x, y), At(src.get(), x * 3 / 7, y * 2 / 5)) << x << "," << y;
    Image small = Make(RIP_TYPE_GRAY8, 2, 1);
    ASSERT_EQ(
        RIPStretchBlitInContext(nullptr, small.get(), 0, 0, 2, 1, nullptr, big.get(), 0, 0, 7, 5, nullptr, 0),
        1);
    // Shrinking uses the same rule and does no averaging: column 1 of 2 reads 1 * 7 / 2 = 3, and
    // the single row reads y 0, the bottom one.
    EXPECT_EQ(At(small.get(), 0, 0), At(big.get(), 0, 0));
    EXPECT_EQ(At(small.get(), 1, 0), At(big.get(), 3, 0));
}

TEST(Stretch, OneToOneIsTheConversion) {
    std::vector<uint8_t> px(3 * 20 * 9);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = static_cast<uint8_t>(i * 37 % 251);
    Image rgb = Make(RIP_TYPE_RGB, 20, 9, px.data());
    for (uint32_t type : {RIP_TYPE_GRAY8, RIP_TYPE_BW, RIP_TYPE_PAL8, RIP_TYPE_RGB48}) {
        for (int32_t renderType : {1, 2, 3}) {
            rt::Rs rs = rt::MakeRs(renderType);
            Image a = Make(type, 20, 9), b = Make(type, 20, 9);
            ASSERT_EQ(RIPStretchBlitInContext(rs.get(), a.get(), 0, 0, 20, 9, nullptr, rgb.get(), 0, 0, 20, 9,
                                              nullptr, 0),
                      1);
            ASSERT_EQ(RIPConvertImageToImage(rs.get(), b.get(), 0, 0, rgb.get(), 0, 0, 20, 9), 1);
            // Twenty 1-bit pixels end in the middle of the third byte, so these images are
            // compared by their bits and the other types by whole rows.
            if (type == RIP_TYPE_BW)
                EXPECT_EQ(rt::Bits(a.get()), rt::Bits(b.get())) << renderType;
            else
                EXPECT_EQ(rt::Rows(a.get()), rt::Rows(b.get())) << type << " " << renderType;
        }
    }
}

TEST(Stretch, ClipsLimitTheWrittenPixels) {
    // Source values run from 1 to 16, so a 0 left in the destination can only mean that the pixel
    // was not written.
    Image src = rt::Gray(4, 4, [](int x, int r) { return 1 + x + 4 * r; });
    Image dst = rt::Gray(8, 8, [](int, int) { return 0; });
    // The fields are left, top, right, bottom with y up, so top is the larger number. The
    // expectations below count both edges as inside: rows 1 and 5 are both written.
    RECT dclip{2, 5, 6, 1}; // device x 2..6, y 1..5
    RECT sclip{0, 3, 1, 0}; // source x 0..1, every row
    ASSERT_EQ(
        RIPStretchBlitInContext(nullptr, dst.get(), 0, 0, 8, 8, &dclip, src.get(), 0, 0, 4, 4, &sclip, 0), 1);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            // Both clips apply at once: the destination clip allows x from 2 and the source clip
            // ends at x 3, which leaves two columns.
            const bool written = x >= 2 && x <= 3 && y >= 1 && y <= 5; // source x 0..1 is destination x 0..3
            // The clips do not move or rescale the picture. Pixel (3, 5) still reads source (1,
            // 2), as it would without them.
            EXPECT_EQ(At(dst.get(), x, y), written ? At(src.get(), x / 2, y / 2) : 0) << x << "," << y;
        }
    // a source size of 0 by 0 takes the source clip as the source rectangle
    Image part = Make(RIP_TYPE_GRAY8, 2, 4);
    // The clip holds 2 columns and 4 rows, the size of the destination, so the result is an
    // unscaled copy.
    ASSERT_EQ(
        RIPStretchBlitInContext(nullptr, part.get(), 0, 0, 2, 4, nullptr, src.get(), 0, 0, 0, 0, &sclip, 0),
        1);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 2; ++x)
            EXPECT_EQ(At(part.get(), x, y), At(src.get(), x, y));
}

TEST(Stretch, IndexCopyKeepsPaletteIndexes) {
    // The plain palette has red at 0 and green at 1; the swapped one has them the other way round.
    // An index copy and a colour copy therefore give different bytes.
    auto palette = [](bool swapped) {
        __RPALETTE* p = RIPCreatePalette(RIP_PALETTE_RGB, 2);
        RIPSetPaletteEntry(p, swapped ? 1 : 0, 255, 0, 0);
        RIPSetPaletteEntry(p, swapped ? 0 : 1, 0, 255, 0);
        return p;
    };
    const uint8_t idx[] = {0, 1, 1, 0};
    Image src(RIPCreatePalettedImageEx2(palette(false), 4, 1, 8, 1, 0, 0, 1, nullptr, idx, nullptr));
    Image colour(RIPCreatePalettedImageEx2(palette(true), 4, 1, 8, 1, 0, 0, 1, nullptr, nullptr, nullptr));
    Image index(RIPCreatePalettedImageEx2(palette(true), 4, 1, 8, 1, 0, 0, 1, nullptr, nullptr, nullptr));
    ASSERT_EQ(RIPStretchBlitInContext(nullptr, colour.get(), 0, 0, 4, 1, nullptr, src.get(), 0, 0, 4, 1,
                                      nullptr, RIP_ROP_COPY),
              1);
    ASSERT_EQ(RIPStretchBlitInContext(nullptr, index.get(), 0, 0, 4, 1, nullptr, src.get(), 0, 0, 4, 1,
                                      nullptr, RIP_ROP_INDEXCOPY),
              1);
    // The source reads red, green, green, red. Red is entry 1 in the swapped palette, so matching
    // by colour turns 0, 1, 1, 0 into 1, 0, 0, 1.
    EXPECT_EQ(rt::Rows(colour.get()), (std::vector<uint8_t>{1, 0, 0, 1})); // same colours
    EXPECT_EQ(rt::Rows(index.get()), (std::vector<uint8_t>{0, 1, 1, 0}));  // same indexes
    // between other types both operations copy colours
    Image rgb1 = Make(RIP_TYPE_RGB, 4, 1), rgb2 = Make(RIP_TYPE_RGB, 4, 1);
    RIPStretchBlitInContext(nullptr, rgb1.get(), 0, 0, 4, 1, nullptr, src.get(), 0, 0, 4, 1, nullptr,
                            RIP_ROP_COPY);
    RIPStretchBlitInContext(nullptr, rgb2.get(), 0, 0, 4, 1, nullptr, src.get(), 0, 0, 4, 1, nullptr,
                            RIP_ROP_INDEXCOPY);
    EXPECT_EQ(rt::Rows(rgb1.get()), rt::Rows(rgb2.get()));
    // Byte 3 starts the second pixel, whose index 1 is green in the source palette: its first byte
    // is 0 and its middle byte 255.
    EXPECT_EQ(RIPGetRowPtr(rgb1.get(), 0)[3], 0);
    EXPECT_EQ(RIPGetRowPtr(rgb1.get(), 0)[4], 255);
}

TEST(Stretch, OneBitImagesStretchTheirBits) {
    Image gray = rt::Gray(5, 3, [](int x, int r) { return (x + r) % 2 ? 255 : 0; });
    Image bw = Make(RIP_TYPE_BW, 5, 3);
    ASSERT_EQ(RIPConvertImageToImage(nullptr, bw.get(), 0, 0, gray.get(), 0, 0, 5, 3), 1);
    Image big = Make(RIP_TYPE_BW, 15, 9);
    ASSERT_EQ(
        RIPStretchBlitInContext(nullptr, big.get(), 0, 0, 15, 9, nullptr, bw.get(), 0, 0, 5, 3, nullptr, 0),
        1);
    // The factor is exactly 3 both ways, so counting rows from the top gives the same mapping as
    // device y. Columns 6 to 8 form one block that crosses a byte boundary.
    for (int32_t r = 0; r < 9; ++r)
        for (int32_t x = 0; x < 15; ++x)
            EXPECT_EQ(rt::Bit(big.get(), x, r), rt::Bit(bw.get(), x / 3, r / 3));
}

} // namespace
