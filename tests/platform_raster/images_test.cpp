// Images and palettes: the type table, creation, queries, pixel access,
// alpha images, duplication and the ownership of palettes.
#include <gtest/gtest.h>

#include "raster_fixtures.h"

namespace {

using rt::Image;
using rt::Make;

// Drives the image, palette and rectangle calls and checks what they return and who frees what.
// Image objects own the handles put into them, while alpha images and palettes start as raw
// pointers and are released by the image that takes them or by an explicit destroy call. Much of
// the code therefore depends on order: a pointer may be used only until its owner replaces it or
// goes away. Rectangles have inclusive edges and rows counted upwards, so top is the larger
// number. The tests share no state.
TEST(ImageTypes, EveryTypeOfTheTableAndNoOtherCanBeMade) {
    // The colour model of each type agrees with the crop dialog's table.
    struct Case {
        uint32_t type, model, bitsPerPlane;
    } cases[] = {{1, 5, 24}, {2, 4, 32}, {4, 6, 24},  {5, 9, 8},   {6, 8, 1},
                 {7, 7, 24}, {8, 5, 8},  {12, 5, 48}, {14, 9, 16}};
    for (const Case& c : cases) {
        const RIPImageTypeInfo* info = RIPGetImageTypeInfo(c.type);
        // Stops the whole test, since the next line dereferences info.
        ASSERT_NE(info, nullptr) << c.type;
        EXPECT_EQ(info->colorModel, c.model) << c.type;
        Image img = Make(c.type, 3, 2);
        ASSERT_NE(img, nullptr) << c.type;
        EXPECT_EQ(RIPGetImageType(img.get()), c.type);
        EXPECT_EQ(RIPGetBitsPerPlane(img.get()), c.bitsPerPlane);
    }
    // The nine types above are distinct and all found, so equal counts mean the table holds no
    // further entry. A type added to the table needs a case here too.
    EXPECT_EQ(std::size(kRIPImageTypes), std::size(cases));
    // Zero, the gaps between the used numbers, and values past the last one, 14.
    for (uint32_t type : {0u, 3u, 9u, 10u, 11u, 13u, 99u, 1000u}) {
        EXPECT_EQ(RIPGetImageTypeInfo(type), nullptr) << type;
        EXPECT_EQ(Make(type, 3, 2), nullptr) << type;
    }
}

TEST(Images, QueriesDefaultsAndRows) {
    Image img = Make(RIP_TYPE_RGB, 5, 3);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(RIPGetWidth(img.get()), 5);
    EXPECT_EQ(RIPGetHeight(img.get()), 3);
    // The unit is dots per 1000 metres: 72 / 0.0254 is 2834.6457 per metre, which gives 2834646.
    EXPECT_EQ(RIPGetHRes(img.get()), 2834646u); // 72 dots per inch
    EXPECT_EQ(RIPGetVRes(img.get()), 2834646u);
    EXPECT_EQ(RIPGetAlpha(img.get()), nullptr);
    EXPECT_EQ(RIPGetAlphaRectPtr(img.get()), nullptr);
    EXPECT_EQ(RIPGetPalette(img.get()), nullptr);
    // Five pixels of three bytes need 15; a row may be longer through padding, so only the first
    // 15 bytes are compared below.
    EXPECT_GE(RIPGetBytesPerRow(img.get()), 15u);
    // a new image without fill colour is white
    for (int32_t r = 0; r < 3; ++r)
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(RIPGetRowPtr(img.get(), r)[i], 255);
    // Valid rows run from 0 to height - 1; a row on either side gives null.
    EXPECT_EQ(RIPGetRowPtr(img.get(), 3), nullptr);
    EXPECT_EQ(RIPGetRowPtr(img.get(), -1), nullptr);
    RECT whole;
    ASSERT_EQ(RIPSetDevRectFromImage(&whole, img.get()), 1);
    // Edges name the last pixel inside, so 5 by 3 gives right 4 and top 2, with bottom at row 0.
    EXPECT_EQ(whole.left, 0);
    EXPECT_EQ(whole.top, 2);
    EXPECT_EQ(whole.right, 4);
    EXPECT_EQ(whole.bottom, 0);

    // 300 by 150 dots per inch in the same unit. The 4 is the row alignment: two one-byte pixels
    // still take a multiple of four bytes.
    Image res(RIPCreateImageEx2(RIP_TYPE_GRAY8, 2, 2, 11811024, 5905512, 4, nullptr, nullptr, nullptr));
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(RIPGetHRes(res.get()), 11811024u);
    EXPECT_EQ(RIPGetVRes(res.get()), 5905512u);
    EXPECT_EQ(RIPGetBytesPerRow(res.get()) % 4, 0u);
    EXPECT_EQ(RIPSetResolution(res.get(), 100, 200), 1);
    EXPECT_EQ(RIPGetVRes(res.get()), 200u);
}

TEST(Images, DataAndFillColoursInEachType) {
    const uint8_t rgb[] = {10, 20, 30, 200, 100, 50};
    Image a = Make(RIP_TYPE_RGB, 2, 1, rgb);
    EXPECT_EQ(std::memcmp(RIPGetRowPtr(a.get(), 0), rgb, 6), 0);

    CLR_COLORSPEC red;
    red.MakeRGB(255, 0, 0);
    Image gray = Make(RIP_TYPE_GRAY8, 2, 2, nullptr, &red);
    // The last pixel of the last row, so the fill must reach beyond the first row.
    EXPECT_EQ(RIPGetRowPtr(gray.get(), 1)[1], RIPLuminance(255, 0, 0));
    Image bw = Make(RIP_TYPE_BW, 9, 1, nullptr, &red); // luminance 77: black
    EXPECT_EQ(rt::CountWhite(bw.get()), 0);
    Image pal = Make(RIP_TYPE_PAL8, 2, 1, nullptr, &red);
    BYTE r, g, b;
    // The pixel holds an index, so the colour is read through the palette; which index was chosen
    // doesn't matter.
    ASSERT_EQ(RIPGetPaletteEntry(RIPGetPalette(pal.get()), RIPGetRowPtr(pal.get(), 0)[0], &r, &g, &b), 1);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
    Image wide = Make(RIP_TYPE_RGB48, 1, 1, nullptr, &red);
    uint16_t w16[3];
    // Copied out because the row pointer is a byte pointer. Full red becomes 65535, the top of the
    // 16-bit range, not 255 * 256 = 65280.
    std::memcpy(w16, RIPGetRowPtr(wide.get(), 0), 6);
    EXPECT_EQ(w16[0], 65535);
    EXPECT_EQ(w16[1], 0);
    CLR_COLORSPEC ink;
    // Inks are given in percent and stored as 0 to 255: 50 gives 127.5, rounded to 128, and 20
    // gives 51.
    ink.MakeCMYK(100, 0, 50, 20);
    Image cmyk = Make(RIP_TYPE_CMYK, 1, 1, nullptr, &ink);
    const uint8_t* p = RIPGetRowPtr(cmyk.get(), 0);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 128);
    EXPECT_EQ(p[3], 51);
}

TEST(Images, AlphaImagesBelongToTheirImage) {
    Image img = Make(RIP_TYPE_RGB, 4, 3);
    _RIMAGE* alpha = RIPCreateImageEx2(RIP_TYPE_GRAY8, 2, 2, 0, 0, 1, nullptr, nullptr, nullptr);
    // Left 1, top 2, right 2, bottom 1: two columns by two rows, which the alpha image's size has
    // to match.
    RECT part{1, 2, 2, 1};
    // On success the image owns alpha, which is why it is not held in an Image of its own; that
    // would free it twice.
    ASSERT_EQ(RIPSetAlpha(img.get(), alpha, &part), 1);
    EXPECT_EQ(RIPGetAlpha(img.get()), alpha);
    ASSERT_NE(RIPGetAlphaRectPtr(img.get()), nullptr);
    EXPECT_EQ(RIPIsRRectEqual(RIPGetAlphaRectPtr(img.get()), &part), 1);
    // a wrong size or type is refused and stays with the caller
    Image wrongSize = Make(RIP_TYPE_GRAY8, 3, 3);
    EXPECT_EQ(RIPSetAlpha(img.get(), wrongSize.get(), &part), 0);
    Image wrongType = Make(RIP_TYPE_RGB, 2, 2);
    EXPECT_EQ(RIPSetAlpha(img.get(), wrongType.get(), &part), 0);
    RECT outside{3, 3, 4, 2};
    EXPECT_EQ(RIPSetAlpha(img.get(), wrongSize.get(), &outside), 0);
    // the duplicate has an alpha image of its own
    Image copy(RIPDuplicateImage(img.get()));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(RIPGetAlpha(copy.get()), nullptr);
    EXPECT_NE(RIPGetAlpha(copy.get()), alpha);
    EXPECT_EQ(RIPIsRRectEqual(RIPGetAlphaRectPtr(copy.get()), &part), 1);
    // replacing destroys the old one (the sanitizers check that it is freed once)
    ASSERT_EQ(RIPSetAlpha(img.get(),
                          RIPCreateImageEx2(RIP_TYPE_GRAY8, 4, 3, 0, 0, 1, nullptr, nullptr, nullptr),
                          nullptr),
              1);
    // Without a rectangle the alpha covers the whole image, whose last column is 3. The old alpha
    // pointer is dangling from here on.
    EXPECT_EQ(RIPGetAlphaRectPtr(img.get())->right, 3);
    EXPECT_EQ(RIPSetAlpha(img.get(), nullptr, nullptr), 1);
    EXPECT_EQ(RIPGetAlpha(img.get()), nullptr);
}

TEST(Palettes, EntriesAndDuplicates) {
    __RPALETTE* p = RIPCreatePalette(RIP_PALETTE_RGB, 4);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(RIPGetPaletteSize(p), 4u);
    // Starting at 1 shows that the call really writes the zeros.
    BYTE r = 1, g = 1, b = 1;
    ASSERT_EQ(RIPGetPaletteEntry(p, 3, &r, &g, &b), 1);
    EXPECT_EQ(r + g + b, 0); // new entries are black
    ASSERT_EQ(RIPSetPaletteEntry(p, 2, 9, 8, 7), 1);
    __RPALETTE* q = RIPDuplicatePalette(p);
    ASSERT_NE(q, nullptr);
    // Changing p after the copy proves that q has entries of its own.
    RIPSetPaletteEntry(p, 2, 0, 0, 0);
    ASSERT_EQ(RIPGetPaletteEntry(q, 2, &r, &g, &b), 1);
    EXPECT_EQ(r, 9);
    EXPECT_EQ(g, 8);
    EXPECT_EQ(b, 7);
    RIPDestroyPalette(p);
    RIPDestroyPalette(q);
    RIPDestroyPalette(nullptr);
}

TEST(Palettes, OwnershipRules) {
    Image pal = Make(RIP_TYPE_PAL8, 2, 2);
    __RPALETTE* own = RIPGetPalette(pal.get());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(RIPGetPaletteSize(own), 256u);
    EXPECT_EQ(RIPDoesImageOwnPalette(pal.get()), 1);

    // RIPSetPalette does not destroy the palette it replaces: the caller does
    // (a second free would show under the sanitizers).
    __RPALETTE* next = RIPCreatePalette(RIP_PALETTE_RGB, 16);
    ASSERT_EQ(RIPSetPalette(pal.get(), next), 1);
    EXPECT_EQ(RIPGetPalette(pal.get()), next);
    EXPECT_EQ(RIPDoesImageOwnPalette(pal.get()), 1);
    RIPDestroyPalette(own);
    // a paletted image cannot lose its palette
    EXPECT_EQ(RIPSetPalette(pal.get(), nullptr), 0);

    // a palette the image does not own survives it
    Image gray = Make(RIP_TYPE_GRAY8, 2, 2);
    __RPALETTE* shared = RIPCreatePalette(RIP_PALETTE_RGB, 256);
    ASSERT_EQ(RIPSetPalette(gray.get(), shared), 1);
    // Must come before the reset below, which would otherwise free shared while it is still
    // needed.
    ASSERT_EQ(RIPSetPaletteOwnership(gray.get(), 0), 1);
    EXPECT_EQ(RIPDoesImageOwnPalette(gray.get()), 0);
    gray.reset();
    EXPECT_EQ(RIPGetPaletteSize(shared), 256u);

    // handed over to a new paletted image, which frees it with itself
    Image onShared(RIPCreatePalettedImageEx2(shared, 3, 1, 8, 1, 0, 0, 1, nullptr, nullptr, nullptr));
    ASSERT_NE(onShared, nullptr);
    EXPECT_EQ(RIPGetPalette(onShared.get()), shared);
    EXPECT_EQ(RIPDoesImageOwnPalette(onShared.get()), 1);
    // Without data or a fill colour the pixels are index 0, whereas a new RGB image is white.
    EXPECT_EQ(RIPGetRowPtr(onShared.get(), 0)[2], 0);
    // the duplicate gets a copy
    Image copy(RIPDuplicateImage(onShared.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(RIPGetPalette(copy.get()), shared);
    EXPECT_EQ(RIPDoesImageOwnPalette(copy.get()), 1);
    // a refused paletted image destroys the palette it was given
    EXPECT_EQ(RIPCreatePalettedImageEx2(RIPCreatePalette(RIP_PALETTE_RGB, 2), 0, 1, 8, 1, 0, 0, 1, nullptr,
                                        nullptr, nullptr),
              nullptr);
    // Refused for its depth of 4 where 8 was accepted above; the call before it fails on a width
    // of 0. No pointer to either palette is kept, so only the callee can free it.
    EXPECT_EQ(RIPCreatePalettedImageEx2(RIPCreatePalette(RIP_PALETTE_RGB, 2), 2, 1, 4, 1, 0, 0, 1, nullptr,
                                        nullptr, nullptr),
              nullptr);
}

TEST(Rectangles, OffsetIntersectCompare) {
    RECT a, b, out{7, 7, 7, 7};
    RIPSetDevRect(&a, 0, 9, 9, 0);
    RIPSetDevRect(&b, 5, 3, 15, 12); // corners in another order
    // Columns 5 to 15 meet 0 to 9 in 5 to 9, and rows 3 to 12 meet 0 to 9 in 3 to 9.
    ASSERT_EQ(RIPIntersectRRect(&out, &a, &b), 1);
    EXPECT_EQ(out.left, 5);
    EXPECT_EQ(out.right, 9);
    EXPECT_EQ(out.bottom, 3);
    EXPECT_EQ(out.top, 9);
    RIPOffsetRRect(&b, 20, 0);
    const RECT before = out;
    // b now starts at column 25, past a's right edge of 9. An empty intersection returns 0 and
    // leaves out as it was.
    EXPECT_EQ(RIPIntersectRRect(&out, &a, &b), 0);
    EXPECT_EQ(RIPIsRRectEqual(&out, &before), 1);
    EXPECT_EQ(b.left, 25);
    EXPECT_EQ(RIPIsRRectEqual(&a, &b), 0);
    EXPECT_EQ(RIPIsRRectEqual(&a, nullptr), 0);
}

} // namespace
