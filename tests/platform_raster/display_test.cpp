// Display of images on a device context (a cairo image surface).
#include <gtest/gtest.h>

#include <cairo.h>

#include "raster_fixtures.h"

namespace {

using rt::Image;
using rt::Make;

// The alpha is full and the three colour bytes all differ, so a swapped channel or a lost alpha
// shows up in a comparison with this value.
constexpr uint32_t kBackground = 0xFF102030;

class Display : public ::testing::Test {
protected:
    // The 40 x 30 size is repeated as plain numbers in Clear and in the loops of the tests, so a
    // change here has to be made there too. If the assertion at the end fails, the test body is
    // skipped but TearDown still runs, with a null display.
    void SetUp() override {
        dc.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 30);
        dc.cr = cairo_create(dc.surface);
        Clear();
        display = RIPInitializeDisplayEx(&dc);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        // The display goes first, while the context and surface it was created from still exist.
        RIPShutdownDisplay(display);
        cairo_destroy(dc.cr);
        cairo_surface_destroy(dc.surface);
    }
    void Clear() {
        // Cairo wants a flush before its pixels are touched directly and a mark_dirty after they
        // are written; without the pair, pending drawing or cached content could hide the new
        // values.
        cairo_surface_flush(dc.surface);
        auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(dc.surface));
        // The stride is in bytes and may include padding, so it is divided by 4 to step through
        // 32-bit pixels.
        const int stride = cairo_image_surface_get_stride(dc.surface) / 4;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                data[y * stride + x] = kBackground;
        cairo_surface_mark_dirty(dc.surface);
    }
    // Reads one pixel as a native 32-bit ARGB word. The coordinates are not checked: x must be 0
    // to 39 and y 0 to 29.
    uint32_t Pixel(int x, int y) {
        cairo_surface_flush(dc.surface);
        const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(dc.surface));
        return data[y * (cairo_image_surface_get_stride(dc.surface) / 4) + x];
    }
    // Packs three bytes in the order R, G, B into an opaque word, for example 250, 10, 10 into
    // 0xFFFA0A0A.
    static uint32_t Argb(const uint8_t* rgb) { return 0xFF000000u | rgb[0] << 16 | rgb[1] << 8 | rgb[2]; }

    HDC__ dc;
    _RDISPLAY* display = nullptr;
};

// A 4 x 3 RGB picture, every pixel different.
Image Picture() {
    std::vector<uint8_t> px;
    // No value leaves the byte range: the last pixel, i = 11, is (220, 35, 77).
    for (int i = 0; i < 12; ++i)
        px.insert(px.end(), {uint8_t(20 * i), uint8_t(255 - 20 * i), uint8_t(7 * i)});
    return Make(RIP_TYPE_RGB, 4, 3, px.data());
}

TEST_F(Display, UprightIntoTheWindowRectangleOnly) {
    Image img = Picture();
    const RECT dst{5, 6, 8, 8}; // 4 x 3 window pixels
    ASSERT_EQ(RIPDisplay(nullptr, display, &dc, img.get(), nullptr, nullptr, &dst, nullptr), 1);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // The edges of the rectangle are inclusive, so 5 to 8 is four columns and 6 to 8 is
            // three rows. The scan covers the whole surface, which also catches stray writes.
            const bool inside = x >= 5 && x <= 8 && y >= 6 && y <= 8;
            const uint32_t expect = inside ? Argb(RIPGetRowPtr(img.get(), y - 6) + 3 * (x - 5)) : kBackground;
            EXPECT_EQ(Pixel(x, y), expect) << x << "," << y;
        }
}

TEST_F(Display, ClipAndStretch) {
    Image img = Picture();
    const RECT dst{0, 0, 7, 5}; // twice the size
    // The clip is in window pixels and only hides; it does not shift or rescale the picture.
    // Window pixel (2, 1) therefore still shows image column 1 of row 0.
    const RECT clip{2, 1, 5, 3};
    ASSERT_EQ(RIPDisplay(nullptr, display, &dc, img.get(), nullptr, &clip, &dst, nullptr), 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 2 && x <= 5 && y >= 1 && y <= 3;
            const uint32_t expect = inside ? Argb(RIPGetRowPtr(img.get(), y / 2) + 3 * (x / 2)) : kBackground;
            EXPECT_EQ(Pixel(x, y), expect) << x << "," << y;
        }
}

TEST_F(Display, ThroughTheRenderStateOfAView) {
    // 2:1 with the image's lower-left pixel at window (10, 20)
    Image img = Picture();
    rt::Rs rs(RIPCreateRS());
    // The window is the logical side and the image the device side: x is doubled, and the negative
    // y numerator turns the image's upward y into the window's downward y.
    RIPSetMapMode(rs.get(), 2, -2, 1, 1);
    const POINT dev{0, 0}, log{10, 20};
    RIPSetDevOriginPoint(rs.get(), &dev);
    RIPSetLogOriginPoint(rs.get(), &log);
    RECT whole;
    RIPSetDevRectFromImage(&whole, img.get());
    const RIPDISPCONTEXT ctx = RIPCalcDispContext(rs.get(), &whole);
    ASSERT_EQ(ctx.valid, 1);
    // The context supplies both rectangles: logRect says where in the window to draw, devRect
    // which part of the image to take.
    ASSERT_EQ(RIPDisplay(rs.get(), display, &dc, img.get(), nullptr, nullptr, &ctx.logRect, &ctx.devRect), 1);
    // The image covers x 10 to 17 and y 15 to 20; the loops go one pixel further on each side to
    // see the background.
    for (int y = 14; y <= 21; ++y)
        for (int x = 9; x <= 18; ++x) {
            POINT w{x, y}, p;
            RIPLogPtToDevPt(rs.get(), &w, &p);
            const bool inside = p.x >= 0 && p.x < 4 && p.y >= 0 && p.y < 3;
            // Device y counts from the bottom while row pointers count from the top, so p.y = 0 is
            // row 2.
            const uint32_t expect = inside ? Argb(RIPGetRowPtr(img.get(), 2 - p.y) + 3 * p.x) : kBackground;
            EXPECT_EQ(Pixel(x, y), expect) << x << "," << y;
        }
    // without a window rectangle the render state places the image
    Clear();
    // The surface was cleared just before, as the first drawing would otherwise satisfy these
    // checks by itself.
    ASSERT_EQ(RIPDisplay(rs.get(), display, &dc, img.get(), nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(Pixel(10, 20), Argb(RIPGetRowPtr(img.get(), 2)));
    // Column (17 - 10) / 2 = 3 starts at byte 9, and (20 - 15) / 2 = 2 rows up from the bottom is
    // row 0.
    EXPECT_EQ(Pixel(17, 15), Argb(RIPGetRowPtr(img.get(), 0) + 9));
    EXPECT_EQ(Pixel(18, 15), kBackground);
}

TEST_F(Display, AlphaLaysTheImageOver) {
    const uint8_t white[] = {255, 255, 255, 255, 255, 255, 255, 255, 255};
    Image img = Make(RIP_TYPE_RGB, 3, 1, white);
    const uint8_t a[] = {0, 128, 255};
    Image alpha = Make(RIP_TYPE_GRAY8, 3, 1, a);
    const RECT dst{0, 0, 2, 0};
    ASSERT_EQ(RIPDisplay(nullptr, display, &dc, img.get(), alpha.get(), nullptr, &dst, nullptr), 1);
    EXPECT_EQ(Pixel(0, 0), kBackground);
    EXPECT_EQ(Pixel(2, 0), 0xFFFFFFFFu);
    const uint32_t mid = Pixel(1, 0);
    EXPECT_EQ(mid >> 24, 0xFFu);
    // Red blends to (32640 + 2032) / 255 = 135; the tolerance of 1 leaves room for either
    // rounding.
    EXPECT_NEAR(int((mid >> 16) & 0xFF), (255 * 128 + 0x10 * 127) / 255, 1);
    EXPECT_NEAR(int(mid & 0xFF), (255 * 128 + 0x30 * 127) / 255, 1);
    // An alpha image 2 pixels wide does not match the 3 pixel image, and the call must refuse it.
    Image wrong = Make(RIP_TYPE_GRAY8, 2, 1);
    EXPECT_EQ(RIPDisplay(nullptr, display, &dc, img.get(), wrong.get(), nullptr, &dst, nullptr), 0);
}

TEST_F(Display, OneBitInkAndGrayPalettes) {
    Image bw = rt::Gray(2, 1, [](int x, int) { return x ? 255 : 0; });
    Image bits = Make(RIP_TYPE_BW, 2, 1);
    RIPConvertImageToImage(nullptr, bits.get(), 0, 0, bw.get(), 0, 0, 2, 1);
    rt::Rs rs(RIPCreateRS());
    CLR_COLORSPEC blue;
    blue.MakeRGB(0, 0, 200);
    RIPSetForegroundClr(nullptr, rs.get(), &blue);
    const RECT dst{0, 0, 1, 0};
    ASSERT_EQ(RIPDisplay(rs.get(), display, &dc, bits.get(), nullptr, nullptr, &dst, nullptr), 1);
    // The black pixel takes the foreground colour, 200 being 0xC8, while the white pixel is drawn
    // white and does not let the background through.
    EXPECT_EQ(Pixel(0, 0), 0xFF0000C8u);
    EXPECT_EQ(Pixel(1, 0), 0xFFFFFFFFu);
    // a gray image with a palette shows its levels through the palette
    Image gray = rt::Gray(2, 1, [](int x, int) { return x; });
    __RPALETTE* p = RIPCreatePalette(RIP_PALETTE_RGB, 256);
    RIPSetPaletteEntry(p, 1, 250, 10, 10);
    RIPSetPalette(gray.get(), p);
    ASSERT_EQ(RIPDisplay(nullptr, display, &dc, gray.get(), nullptr, nullptr, &dst, nullptr), 1);
    // Entry 0 is not set by this test, so the check relies on a new palette giving black there.
    // Level 1 comes out as the entry set above, not as a near-black gray.
    EXPECT_EQ(Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(Pixel(1, 0), 0xFFFA0A0Au);
}

} // namespace
