// Whole-block fills and copies of images whose rows have no padding against
// the row-by-row forms of images whose rows do.
#include <gtest/gtest.h>

#include <vector>

#include "raster_fixtures.h"

namespace {

using rt::Image;
using rt::Make;

// Memory row r, byte i of a fixture image.
uint8_t Pattern(int32_t r, size_t i) {
    // The cast keeps the value modulo 256. Neighbouring bytes differ by 7 and the same byte of two
    // rows by 31 per row, so a copy that is shifted by a byte or takes the wrong row shows: row 0
    // starts 3, 10, 17 and row 1 starts 34, 41, 48.
    return static_cast<uint8_t>(r * 31 + i * 7 + 3);
}

// Writes the pattern over the pixel bytes only; padding stays as Make left it, so tests can tell
// the two apart.
Image Patterned(uint32_t type, int32_t w, int32_t h) {
    Image img = Make(type, w, h);
    // Packed row length in bytes, rounded up: 5 RGB pixels give (5 * 24 + 7) / 8 = 15.
    const size_t n = (size_t(w) * RIPGetImageTypeInfo(type)->bitsPerPixel + 7) / 8;
    for (int32_t r = 0; r < h; ++r)
        for (size_t i = 0; i < n; ++i)
            RIPGetRowPtr(img.get(), r)[i] = Pattern(r, i);
    return img;
}

struct Shape {
    uint32_t type;
    int32_t width; // 16 and 32 leave no row padding; 7 and 5 do
};
// The packed rows take 16, 7, 48, 15, 48, 14, 16 and 20 bytes. Keep both kinds of row when adding
// a type, because a padded image cannot be handled as one block.
constexpr Shape kShapes[] = {{RIP_TYPE_GRAY8, 16}, {RIP_TYPE_GRAY8, 7}, {RIP_TYPE_RGB, 16},
                             {RIP_TYPE_RGB, 5},    {RIP_TYPE_RGB48, 8}, {RIP_TYPE_GRAY16, 7},
                             {RIP_TYPE_CMYK, 4},   {RIP_TYPE_CMYK, 5}};

TEST(SameTypeCopy, WholeImagesAndRowBandsCopyTheirRowsOnly) {
    constexpr int32_t h = 5;
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(testing::Message() << "type " << s.type << " width " << s.width);
        Image src = Patterned(s.type, s.width, h);
        Image whole = Make(s.type, s.width, h);
        ASSERT_EQ(RIPConvertImageToImage(nullptr, whole.get(), 0, 0, src.get(), 0, 0, s.width, h), 1);
        // Rows drops the padding, so the comparison covers pixels alone.
        EXPECT_EQ(rt::Rows(whole.get()), rt::Rows(src.get()));

        // Device rows 0 .. h - 3 of the source onto device rows 1 .. h - 2:
        // memory rows 2 .. h - 1 onto memory rows 1 .. h - 2; rows 0 and h - 1 stay white.
        Image band = Make(s.type, s.width, h);
        // One untouched row of the same type and width serves as reference for both the blank
        // pixels and the padding.
        Image white = Make(s.type, s.width, 1);
        // Device rows count from the bottom, so device row d is memory row h - 1 - d: source
        // device row 0 (memory row 4) lands on device row 1 (memory row 3).
        ASSERT_EQ(RIPConvertImageToImage(nullptr, band.get(), 0, 1, src.get(), 0, 0, s.width, h - 2), 1);
        const std::vector<uint8_t> blank = rt::Rows(white.get()), all = rt::Rows(src.get());
        const std::vector<uint8_t> got = rt::Rows(band.get());
        // The white image has a single row, so its size is the packed row length by which the
        // other vectors are sliced.
        const size_t n = blank.size();
        for (int32_t r = 0; r < h; ++r) {
            const std::vector<uint8_t> row(got.begin() + r * n, got.begin() + (r + 1) * n);
            // Memory row r of the band holds source row r + 1. The last one copied is r = 3, whose
            // slice ends at 5 * n, the end of the source bytes.
            if (r == 0 || r == h - 1)
                EXPECT_EQ(row, blank) << "row " << r;
            else
                EXPECT_EQ(row, std::vector<uint8_t>(all.begin() + (r + 1) * n, all.begin() + (r + 2) * n))
                    << "row " << r;
        }
        // Padding bytes of the destination are not written.
        const size_t stride = RIPGetBytesPerRow(band.get());
        // Runs no iteration for shapes whose stride equals n.
        for (int32_t r = 0; r < h; ++r)
            for (size_t i = n; i < stride; ++i)
                EXPECT_EQ(RIPGetRowPtr(band.get(), r)[i], RIPGetRowPtr(white.get(), 0)[i])
                    << "row " << r << " byte " << i;
    }
}

TEST(SameTypeCopy, OneToOneBlitEqualsTheConversion) {
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(testing::Message() << "type " << s.type << " width " << s.width);
        Image src = Patterned(s.type, s.width, 3);
        Image blit = Make(s.type, s.width, 3);
        // Source and destination extents are equal, so nothing is scaled and the copy operation
        // must reproduce the source bytes.
        ASSERT_EQ(RIPStretchBlitInContext(nullptr, blit.get(), 0, 0, s.width, 3, nullptr, src.get(), 0, 0,
                                          s.width, 3, nullptr, RIP_ROP_COPY),
                  1);
        EXPECT_EQ(rt::Rows(blit.get()), rt::Rows(src.get()));
    }
}

TEST(NewImages, FillEveryPixelAndZeroThePadding) {
    CLR_COLORSPEC red, black;
    red.MakeRGB(255, 0, 0);
    black.MakeRGB(0, 0, 0);
    struct Case {
        const CLR_COLORSPEC* fill;
        uint8_t pixel[3];
    } cases[] = {{nullptr, {255, 255, 255}}, {&black, {0, 0, 0}}, {&red, {255, 0, 0}}};
    for (const Case& c : cases)
        for (int32_t w : {16, 5}) {
            SCOPED_TRACE(testing::Message() << "width " << w << " pixel " << int(c.pixel[1]));
            Image img = Make(RIP_TYPE_RGB, w, 3, nullptr, c.fill);
            const size_t stride = RIPGetBytesPerRow(img.get());
            for (int32_t r = 0; r < 3; ++r) {
                const uint8_t* p = RIPGetRowPtr(img.get(), r);
                // The first w * 3 bytes repeat the three channels; the rest of the stride must be
                // 0. At width 5 that boundary is byte 15. With a black fill both sides are 0, so
                // the white and red cases are what prove it.
                for (size_t i = 0; i < stride; ++i)
                    EXPECT_EQ(p[i], i < size_t(w) * 3 ? c.pixel[i % 3] : 0) << "row " << r << " byte " << i;
            }
        }
}

TEST(NewImages, AreWhiteAlsoWhereALargeImageWasBefore) {
    // Large enough that its memory may be handed to the next image of its size.
    constexpr int32_t w = 1024, h = 512;
    for (uint32_t type : {RIP_TYPE_RGB, RIP_TYPE_GRAY8}) {
        Image dark = Make(type, w, h);
        for (int32_t r = 0; r < h; ++r)
            std::memset(RIPGetRowPtr(dark.get(), r), 0x11, RIPGetBytesPerRow(dark.get()));
        // The dark image must be freed before the next one is made; while it lives, its memory
        // cannot be reused and the test would prove nothing.
        dark.reset();
        Image next = Make(type, w, h);
        ASSERT_TRUE(next);
        bool white = true;
        // One flag replaces over a million separate expectations per type. The scan covers the
        // whole stride, so the width must leave no padding, whose zero bytes would fail it; 1024
        // RGB pixels take 3072 bytes.
        for (int32_t r = 0; r < h && white; ++r)
            for (size_t i = 0; i < RIPGetBytesPerRow(next.get()); ++i)
                white = white && RIPGetRowPtr(next.get(), r)[i] == 0xFF;
        EXPECT_TRUE(white) << "type " << type;
    }
}

} // namespace
