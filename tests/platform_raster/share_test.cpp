// Images that share their pixels (RIPShareImage): every write through the
// library gives the written image pixels of its own, so each image sees only
// its own writes, exactly as if it had been a duplicate.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform_raster/raster_fixtures.h"

namespace {

using rt::Image;
using rt::Raw;

// An image of the type whose bytes all differ from a fresh fill: every
// packed byte (the unused bits of a last 1-bit byte too) from a pattern;
// with `mark`, byte r of each row r is that much different.
Image Patterned(uint32_t type, int32_t w, int32_t h, uint8_t mark = 0) {
    const RIPImageTypeInfo* info = RIPGetImageTypeInfo(type);
    const size_t row = (size_t(w) * info->bitsPerPixel + 7) / 8;
    std::vector<uint8_t> data(row * h);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(0x5B + 37 * i + (i >> 5));
    for (int32_t r = 0; r < h; ++r)
        data[size_t(r) * row + size_t(r) % row] ^= mark;
    return rt::Make(type, w, h, data.data());
}

struct Writer {
    const char* name;
    uint32_t type; // of the written image
    std::function<bool(_RIMAGE*)> write;
};

const Image& GraySource() {
    static const Image gray = rt::Gray(13, 7, [](int x, int r) { return 17 * x + 29 * r; });
    return gray;
}
const Image& RgbSource() {
    static const Image rgb = Patterned(RIP_TYPE_RGB, 13, 7);
    return rgb;
}

// The writes of the library into an image, whole and in part.
std::vector<Writer> Writers() {
    return {
        {"row pointer", RIP_TYPE_GRAY8,
         [](_RIMAGE* img) {
             uint8_t* p = RIPGetRowPtr(img, 3);
             if (!p) return false;
             p[4] ^= 0xFF;
             return true;
         }},
        {"whole conversion to gray", RIP_TYPE_GRAY8,
         [](_RIMAGE* img) {
             return RIPConvertImageToImage(nullptr, img, 0, 0, RgbSource().get(), 0, 0, 13, 7) != 0;
         }},
        {"part conversion to gray", RIP_TYPE_GRAY8,
         [](_RIMAGE* img) {
             return RIPConvertImageToImage(nullptr, img, 2, 1, RgbSource().get(), 0, 0, 5, 4) != 0;
         }},
        {"whole conversion to RGB", RIP_TYPE_RGB,
         [](_RIMAGE* img) {
             return RIPConvertImageToImage(nullptr, img, 0, 0, GraySource().get(), 0, 0, 13, 7) != 0;
         }},
        {"whole dither to 1 bit", RIP_TYPE_BW,
         [](_RIMAGE* img) {
             rt::Rs rs = rt::MakeRs(RIP_RENDER_FLOYD);
             return RIPConvertImageToImage(rs.get(), img, 0, 0, RgbSource().get(), 0, 0, 13, 7) != 0;
         }},
        {"whole threshold", RIP_TYPE_BW,
         [](_RIMAGE* img) {
             return RIPSetBWImgFromGrayImg(img, 0, 0, GraySource().get(), 0, 0, 13, 7, 100) != 0;
         }},
        {"part halftone", RIP_TYPE_BW,
         [](_RIMAGE* img) {
             return RIPSetBWFromGrayWithHalftone(img, 3, 2, GraySource().get(), 0, 0, 9, 4, RIP_SCREEN_ROUND,
                                                 45, 4) != 0;
         }},
        {"whole stretch", RIP_TYPE_GRAY8,
         [](_RIMAGE* img) {
             return RIPStretchBlitInContext(nullptr, img, 0, 0, 13, 7, nullptr, GraySource().get(), 0, 0, 7,
                                            4, nullptr, RIP_ROP_COPY) != 0;
         }},
        {"clipped stretch", RIP_TYPE_RGB,
         [](_RIMAGE* img) {
             const RECT clip{1, 5, 9, 2};
             return RIPStretchBlitInContext(nullptr, img, 0, 0, 13, 7, &clip, GraySource().get(), 0, 0, 13, 7,
                                            nullptr, RIP_ROP_COPY) != 0;
         }},
        {"index copy", RIP_TYPE_PAL8,
         [](_RIMAGE* img) {
             Image from = Patterned(RIP_TYPE_PAL8, 13, 7);
             for (int32_t r = 0; r < 7; ++r)
                 RIPGetRowPtr(from.get(), r)[r] ^= 0x0F;
             return RIPStretchBlitInContext(nullptr, img, 0, 0, 13, 7, nullptr, from.get(), 0, 0, 13, 7,
                                            nullptr, RIP_ROP_INDEXCOPY) != 0;
         }},
    };
}

} // namespace

// Either image of a shared pair may be written: the written one ends exactly
// as a duplicate written the same way, the other keeps every byte it had.
TEST(SharedImages, AWriteToEitherImageLeavesTheOtherAsItWas) {
    for (const Writer& w : Writers()) {
        for (const bool writeTheShare : {true, false}) {
            SCOPED_TRACE(std::string(w.name) +
                         (writeTheShare ? ", the share written" : ", the original written"));
            Image original = Patterned(w.type, 13, 7);
            Image share(RIPShareImage(original.get()));
            ASSERT_TRUE(share);
            EXPECT_EQ(RIPGetImageType(share.get()), w.type);
            EXPECT_EQ(RIPGetRowPtr(static_cast<const _RIMAGE*>(share.get()), 0),
                      RIPGetRowPtr(static_cast<const _RIMAGE*>(original.get()), 0))
                << "a share holds the same pixels until written";
            const std::vector<uint8_t> before = Raw(original.get());

            Image expected(RIPDuplicateImage(original.get()));
            ASSERT_TRUE(w.write(expected.get()));
            _RIMAGE* written = writeTheShare ? share.get() : original.get();
            _RIMAGE* kept = writeTheShare ? original.get() : share.get();
            ASSERT_TRUE(w.write(written));
            EXPECT_EQ(Raw(written), Raw(expected.get()));
            EXPECT_EQ(Raw(kept), before);
            ASSERT_NE(Raw(expected.get()), before) << "the write changes something";
        }
    }
}

TEST(SharedImages, ThreeHoldersAndAnyOrderOfDestruction) {
    Image original = Patterned(RIP_TYPE_BW, 21, 5);
    const std::vector<uint8_t> before = Raw(original.get());
    Image a(RIPShareImage(original.get()));
    Image b(RIPShareImage(a.get()));
    ASSERT_TRUE(a && b);
    original.reset(); // the others keep the pixels
    EXPECT_EQ(Raw(a.get()), before);
    ASSERT_TRUE(RIPSetBWImgFromGrayImg(
        a.get(), 0, 0, rt::Gray(21, 5, [](int x, int) { return 12 * x; }).get(), 0, 0, 21, 5, 128));
    EXPECT_NE(Raw(a.get()), before);
    EXPECT_EQ(Raw(b.get()), before);
    a.reset();
    EXPECT_EQ(Raw(b.get()), before);
    // The last holder writes without a copy of its own to make.
    uint8_t* row = RIPGetRowPtr(b.get(), 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row, RIPGetRowPtr(static_cast<const _RIMAGE*>(b.get()), 0));
}

TEST(SharedImages, PaletteResolutionAndAlphaBelongToEachImage) {
    Image original = Patterned(RIP_TYPE_PAL8, 6, 4);
    ASSERT_TRUE(RIPSetResolution(original.get(), 1000, 2000));
    Image alpha = rt::Gray(6, 4, [](int x, int r) { return 40 * x + r; });
    const std::vector<uint8_t> alphaBefore = Raw(alpha.get());
    ASSERT_TRUE(RIPSetAlpha(original.get(), alpha.release(), nullptr));
    Image share(RIPShareImage(original.get()));
    ASSERT_TRUE(share);
    EXPECT_EQ(RIPGetHRes(share.get()), 1000u);
    EXPECT_EQ(RIPGetVRes(share.get()), 2000u);
    ASSERT_NE(RIPGetPalette(share.get()), RIPGetPalette(original.get()));
    EXPECT_EQ(RIPDoesImageOwnPalette(share.get()), 1);
    ASSERT_TRUE(RIPSetPaletteEntry(RIPGetPalette(share.get()), 0, 1, 2, 3));
    BYTE r = 0, g = 0, b = 0;
    ASSERT_TRUE(RIPGetPaletteEntry(RIPGetPalette(original.get()), 0, &r, &g, &b));
    EXPECT_EQ(r + g + b, 0) << "the original's palette is its own";
    ASSERT_NE(RIPGetAlpha(share.get()), nullptr);
    ASSERT_NE(RIPGetAlpha(share.get()), RIPGetAlpha(original.get()));
    RIPGetRowPtr(RIPGetAlpha(original.get()), 0)[0] = 255;
    EXPECT_EQ(Raw(RIPGetAlpha(share.get())), alphaBefore);
    RIPSetResolution(share.get(), 5, 5);
    EXPECT_EQ(RIPGetHRes(original.get()), 1000u);
}

// Ready for a whole write in parts: the parts, written on threads of their
// own, leave the image as one whole write would (the unused bits of a last
// 1-bit byte and the padding as they were), and the other holder keeps its
// pixels. An image that holds its pixels alone keeps its buffer.
TEST(SharedImages, PreparedForAWholeWriteInPartsOnThreads) {
    const Image gray = rt::Gray(13, 7, [](int x, int r) { return 19 * x + 31 * r; });
    Image original = Patterned(RIP_TYPE_BW, 13, 7);
    const std::vector<uint8_t> before = Raw(original.get());
    Image expected(RIPDuplicateImage(original.get()));
    ASSERT_TRUE(RIPSetBWImgFromGrayImg(expected.get(), 0, 0, gray.get(), 0, 0, 13, 7, 120));

    Image share(RIPShareImage(original.get()));
    ASSERT_TRUE(share);
    ASSERT_EQ(RIPPrepareWholeWrite(share.get()), 1);
    EXPECT_NE(RIPGetRowPtr(static_cast<const _RIMAGE*>(share.get()), 0),
              RIPGetRowPtr(static_cast<const _RIMAGE*>(original.get()), 0));
    std::vector<std::thread> parts;
    for (int32_t y : {0, 3, 5})
        parts.emplace_back([&, y] {
            const int32_t rows = y == 0 ? 3 : 2;
            EXPECT_TRUE(RIPSetBWImgFromGrayImg(share.get(), 0, y, gray.get(), 0, y, 13, rows, 120));
        });
    for (std::thread& t : parts)
        t.join();
    EXPECT_EQ(Raw(share.get()), Raw(expected.get()));
    EXPECT_EQ(Raw(original.get()), before);

    const uint8_t* own = RIPGetRowPtr(static_cast<const _RIMAGE*>(original.get()), 0);
    share.reset();
    ASSERT_EQ(RIPPrepareWholeWrite(original.get()), 1);
    EXPECT_EQ(RIPGetRowPtr(static_cast<const _RIMAGE*>(original.get()), 0), own);
    EXPECT_EQ(Raw(original.get()), before);
    EXPECT_EQ(RIPPrepareWholeWrite(nullptr), 0);
}

// A whole image copied into a whole image of its type and layout holds the
// same pixels without a copy of them; written later, each keeps its own. Rows
// whose bytes past the pixels differ are copied as before, so the copy's
// bytes are those a copy gives.
TEST(SharedImages, AWholeCopyOfOneTypeSharesThePixels) {
    for (const uint32_t type : {RIP_TYPE_GRAY8, RIP_TYPE_RGB, RIP_TYPE_GRAY16, RIP_TYPE_PAL8}) {
        SCOPED_TRACE(type);
        // Other pixels, the same bytes past them.
        Image src = Patterned(type, 13, 7), dst = Patterned(type, 13, 7, 0x5A);
        const std::vector<uint8_t> before = Raw(src.get());
        ASSERT_EQ(RIPConvertImageToImage(nullptr, dst.get(), 0, 0, src.get(), 0, 0, 13, 7), 1);
        EXPECT_EQ(Raw(dst.get()), before);
        EXPECT_EQ(RIPGetRowPtr(static_cast<const _RIMAGE*>(dst.get()), 0),
                  RIPGetRowPtr(static_cast<const _RIMAGE*>(src.get()), 0));
        RIPGetRowPtr(dst.get(), 2)[1] ^= 0x3C;
        EXPECT_EQ(Raw(src.get()), before);
        RIPGetRowPtr(src.get(), 4)[0] ^= 0x11;
        EXPECT_NE(Raw(dst.get()), Raw(src.get()));
    }
    // Padding that differs: the copy writes the pixels only.
    // (Marked through a row pointer of an image given up after its share:
    // the share holds no pointer.)
    Image src = Patterned(RIP_TYPE_GRAY8, 13, 3), marked = Patterned(RIP_TYPE_GRAY8, 13, 3);
    ASSERT_GT(RIPGetBytesPerRow(marked.get()), 13u);
    RIPGetRowPtr(marked.get(), 1)[14] = 0x77;
    Image dst(RIPShareImage(marked.get()));
    marked.reset();
    ASSERT_EQ(RIPConvertImageToImage(nullptr, dst.get(), 0, 0, src.get(), 0, 0, 13, 3), 1);
    EXPECT_NE(RIPGetRowPtr(static_cast<const _RIMAGE*>(dst.get()), 0),
              RIPGetRowPtr(static_cast<const _RIMAGE*>(src.get()), 0));
    EXPECT_EQ(RIPGetRowPtr(static_cast<const _RIMAGE*>(dst.get()), 1)[14], 0x77);
    for (int32_t r = 0; r < 3; ++r)
        EXPECT_EQ(std::memcmp(RIPGetRowPtr(static_cast<const _RIMAGE*>(dst.get()), r),
                              RIPGetRowPtr(static_cast<const _RIMAGE*>(src.get()), r), 13),
                  0);
}
