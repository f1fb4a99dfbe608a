// Render states: map modes, origins, coordinate conversions and pixel reading.
#include <gtest/gtest.h>

#include "raster_fixtures.h"

namespace {

using rt::Image;
using rt::Make;

// n window pixels show d image pixels: {2, 1} doubles the size, {1, 2} halves it.
struct Zoom {
    int32_t n, d;
};
// Whole and fractional factors in both directions; {150, 100} is 3:2 with its terms not reduced.
constexpr Zoom kZooms[] = {{1, 1}, {2, 1}, {16, 1}, {3, 2}, {1, 2}, {1, 32}, {2, 3}, {150, 100}};

// Builds a state in which device point dev falls on window point log. The negative y numerator
// turns the upward device axis into the downward window axis.
rt::Rs View(Zoom z, POINT dev, POINT log) {
    rt::Rs rs(RIPCreateRS());
    // EXPECT is needed here, since the ASSERT macros return without a value and cannot be used in
    // a function that returns one.
    EXPECT_EQ(RIPSetMapMode(rs.get(), z.n, -z.n, z.d, z.d), 1);
    RIPSetDevOriginPoint(rs.get(), &dev);
    RIPSetLogOriginPoint(rs.get(), &log);
    return rs;
}

TEST(RenderState, DefaultsAndSettings) {
    rt::Rs rs(RIPCreateRS());
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->renderType, RIP_RENDER_NEAREST);
    EXPECT_EQ(rs->intensity, 100);
    int32_t xn = 0, yn = 0, xd = 0, yd = 0;
    ASSERT_EQ(RIPGetMapMode(rs.get(), &xn, &yn, &xd, &yd), 1);
    // Four integers starting at 0 have the product 1 only if each one was written and is 1 or -1.
    EXPECT_EQ(xn * yn * xd * yd, 1);
    EXPECT_EQ(rs->foreground.GetRGB(), 0u);
    for (const RIPRenderTypeInfo& t : kRIPRenderTypes) {
        EXPECT_EQ(RIPSetRenderType(rs.get(), t.renderType), 1);
        EXPECT_EQ(rs->renderType, t.renderType);
    }
    ASSERT_EQ(RIPSetMapMode(rs.get(), 4, -4, 1, 1), 1);
    // Null may be passed for the terms the caller does not want.
    ASSERT_EQ(RIPGetMapMode(rs.get(), &xn, nullptr, &xd, nullptr), 1);
    EXPECT_EQ(xn, 4);
    EXPECT_EQ(xd, 1);
    CLR_COLORSPEC blue, previous;
    blue.MakeRGB(0, 0, 255);
    // The first argument receives the colour being replaced, here the default black.
    ASSERT_EQ(RIPSetForegroundClr(&previous, rs.get(), &blue), 1);
    EXPECT_EQ(previous.GetRGB(), 0u);
    EXPECT_EQ(rs->foreground, blue);
}

TEST(Coordinates, OneToOneFlipsTheYAxis) {
    rt::Rs rs = View({1, 1}, {10, 20}, {2, 101});
    POINT p{10, 20}, q;
    ASSERT_EQ(RIPDevPtToLogPt(rs.get(), &p, &q), 1);
    EXPECT_EQ(q.x, 2);
    EXPECT_EQ(q.y, 101);
    // Three to the right and five up from the origin: x = 2 + 3 and y = 101 - 5.
    p = {13, 25};
    RIPDevPtToLogPt(rs.get(), &p, &q);
    EXPECT_EQ(q.x, 5);
    EXPECT_EQ(q.y, 96); // up in the image is up in the window
}

TEST(Coordinates, ConversionsRoundTrip) {
    for (const Zoom& z : kZooms) {
        rt::Rs rs = View(z, {7, -3}, {40, 300});
        // The range crosses the origins, so negative offsets must round the same way as positive
        // ones; truncating towards zero would break the round trip there.
        for (int32_t v = -70; v <= 70; ++v) {
            const POINT p{v, 2 * v + 1};
            POINT q, back;
            // Only the trip that starts on the coarser grid is lossless. At 1:2 two image pixels
            // share a window pixel, so starting from the image could not return both.
            if (z.n >= z.d) {
                // every image pixel has window pixels: image -> window -> image
                RIPDevPtToLogPt(rs.get(), &p, &q);
                RIPLogPtToDevPt(rs.get(), &q, &back);
            } else {
                // every window pixel shows one image pixel: window -> image -> window
                RIPLogPtToDevPt(rs.get(), &p, &q);
                RIPDevPtToLogPt(rs.get(), &q, &back);
            }
            EXPECT_EQ(back.x, p.x) << z.n << ":" << z.d << " at " << v;
            EXPECT_EQ(back.y, p.y) << z.n << ":" << z.d << " at " << v;
        }
        // a point converted in place
        POINT p{5, 6};
        const POINT copy = p;
        POINT q;
        RIPDevPtToLogPt(rs.get(), &copy, &q);
        // Source and target are the same object; the result must match the conversion into a
        // separate point.
        RIPDevPtToLogPt(rs.get(), &p, &p);
        EXPECT_EQ(p.x, q.x);
        EXPECT_EQ(p.y, q.y);
    }
}

TEST(Coordinates, RectanglesAndTheLargestRectangle) {
    for (const Zoom& z : kZooms) {
        rt::Rs rs = View(z, {0, 0}, {2, 400});
        // Edges are included: columns 3 to 30 and rows 9 to 40, with top above bottom in the
        // upward device axis.
        const RECT dev{3, 40, 30, 9};
        RECT log, largest, back;
        ASSERT_EQ(RIPDevRectToLargestLogRect(rs.get(), &dev, &largest), 1);
        EXPECT_LE(largest.left, largest.right);
        EXPECT_LE(largest.top, largest.bottom);
        if (RIPDevRectToLogRect(rs.get(), &dev, &log)) {
            // the largest rectangle holds the plain one
            EXPECT_LE(largest.left, log.left);
            EXPECT_LE(largest.top, log.top);
            EXPECT_GE(largest.right, log.right);
            EXPECT_GE(largest.bottom, log.bottom);
            // the plain one shows exactly the device rectangle's pixels
            ASSERT_EQ(RIPLogRectToDevRect(rs.get(), &log, &back), 1);
            // When reducing, one window pixel stands for several image pixels, so converting back
            // need not reproduce the exact edges.
            if (z.n >= z.d) {
                EXPECT_EQ(RIPIsRRectEqual(&back, &dev), 1) << z.n << ":" << z.d;
            }
        }
        // every window pixel of the largest rectangle touches the device rectangle
        // and the ones just outside do not show any of it
        const int64_t num = z.n, den = z.d;
        // Rounds k * num / den up, and floorOf rounds it down. Both rely on k not being negative,
        // because integer division truncates towards zero.
        auto first = [&](int64_t k) { return (k * num + den - 1) / den; }; // k >= 0 here
        auto floorOf = [&](int64_t k) { return k * num / den; };
        // 31 and 41 are one past the right and top edges, hence the - 1 after rounding up. At 3:2
        // the left edge is 2 + 4 = 6, the right 2 + 47 - 1 = 48, the bottom 400 - 13 = 387 and the
        // top 400 - 61 = 339.
        EXPECT_EQ(largest.left, 2 + floorOf(3));
        EXPECT_EQ(largest.right, 2 + first(31) - 1);
        EXPECT_EQ(largest.bottom, 400 - floorOf(9));
        EXPECT_EQ(largest.top, 400 - (first(41) - 1));
    }
    // 1:1 with the image view's origin: the image's rectangle fills the window from its origin
    rt::Rs rs = View({1, 1}, {0, 0}, {2, 101});
    // A 200 x 100 image. Its top row 99 lands at 101 - 99 = 2 and its right column at 2 + 199 =
    // 201.
    const RECT whole{0, 99, 199, 0};
    RECT log;
    ASSERT_EQ(RIPDevRectToLogRect(rs.get(), &whole, &log), 1);
    EXPECT_EQ(log.left, 2);
    EXPECT_EQ(log.top, 2);
    EXPECT_EQ(log.right, 201);
    EXPECT_EQ(log.bottom, 101);
}

TEST(Pixels, TheColourUnderTheCurrentPosition) {
    const uint8_t rgb[] = {1, 2, 3, 40, 50, 60, 70, 80, 90, 100, 110, 120}; // 2 x 2, top row first
    Image img = Make(RIP_TYPE_RGB, 2, 2, rgb);
    // Device row 0, the bottom row, lies at window y = 1, which puts the top row at y = 0.
    rt::Rs rs = View({1, 1}, {0, 0}, {0, 1}); // window (0, 0) is the image's top-left pixel
    CLR_COLORSPEC c;
    POINT p{1, 0};
    RIPSetCurrentPosition(rs.get(), &p);
    ASSERT_EQ(RIPGetPixel(rs.get(), img.get(), &c), 1);
    EXPECT_EQ(c.GetType(), uint32_t(CLR_MODEL_RGB));
    EXPECT_EQ(c.GetRed(), 40);
    p = {0, 1};
    RIPSetCurrentPosition(rs.get(), &p);
    ASSERT_EQ(RIPGetPixel(rs.get(), img.get(), &c), 1);
    EXPECT_EQ(c.GetBlue(), 90);
    // Window y = 2 maps to device row 1 - 2 = -1, below the image, so the read must report
    // failure.
    p = {0, 2};
    RIPSetCurrentPosition(rs.get(), &p);
    EXPECT_EQ(RIPGetPixel(rs.get(), img.get(), &c), 0);

    // each type answers in its own colour model
    CLR_COLORSPEC orange;
    orange.MakeRGB(255, 128, 0);
    struct Case {
        uint32_t type, model;
    } cases[] = {{RIP_TYPE_GRAY8, CLR_MODEL_GRAY},  {RIP_TYPE_BW, CLR_MODEL_GRAY},
                 {RIP_TYPE_GRAY16, CLR_MODEL_GRAY}, {RIP_TYPE_PAL8, CLR_MODEL_RGB},
                 {RIP_TYPE_RGB48, CLR_MODEL_RGB},   {RIP_TYPE_CMYK, CLR_MODEL_CMYK},
                 {RIP_TYPE_HSB, CLR_MODEL_HSB},     {RIP_TYPE_HLS, CLR_MODEL_HLS}};
    p = {0, 0};
    RIPSetCurrentPosition(rs.get(), &p);
    // The colour comes back in the model of the image type, not in that of the fill. A paletted
    // pixel answers with the RGB colour of its entry, not with its index.
    for (const Case& k : cases) {
        Image one = Make(k.type, 2, 2, nullptr, &orange);
        ASSERT_EQ(RIPGetPixel(rs.get(), one.get(), &c), 1) << k.type;
        EXPECT_EQ(c.GetType(), k.model) << k.type;
    }
    Image hsb = Make(RIP_TYPE_HSB, 1, 1, nullptr, &orange);
    rt::Rs plain(RIPCreateRS());
    RIPSetCurrentPosition(plain.get(), &p);
    ASSERT_EQ(RIPGetPixel(plain.get(), hsb.get(), &c), 1);
    // The hue of (255, 128, 0) is 60 * 128 / 255, about 30.1 degrees; the tolerance allows for
    // rounding when it is stored in the pixel.
    EXPECT_NEAR(c.GetHue(), 30, 1);
    EXPECT_EQ(c.GetSaturation(), 100);
    EXPECT_EQ(c.GetBrightness(), 100);
}

} // namespace
