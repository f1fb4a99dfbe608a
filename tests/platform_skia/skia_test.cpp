/*
 * Draws rectangles, paths, lines, points and circles through the Skia canvas onto small in-memory
 * contexts, then reads single pixels back to pin down which ones each shape covers. The canvas is
 * reached either through a wrapper around the device context or by constructing it on the context
 * directly. Most checks sit on a shape's edge and just beyond it, where an error of one pixel
 * would show.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "platform/painting/dc.h"
#include "platform/skia/rsvdc.h"
#include "platform/skia/skia.h"

using Framework::ImageDC;

namespace {
// Colours carry alpha in the top byte, so opaque black differs from the 0 of a pixel that was
// never drawn.
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kGrid = 0xFFCCCCCC;

// The default stroke width of 0 means a hairline, one pixel wide, not an invisible line.
SkPaint Paint(SkPaint::Style style, SkColor color, SkScalar width = 0, bool aa = false) {
    SkPaint p;
    p.setStyle(style);
    p.setColor(color);
    p.setStrokeWidth(width);
    p.setAntiAlias(aa);
    return p;
}
} // namespace

TEST(SkiaCanvas, FilledRectHairlineFrameAndGridPath) {
    ImageDC dc(110, 110);
    Framework::RSVCDC ref = Framework::MakeRSVCDC(dc);
    SkCanvas* canvas = ref->getSkCanvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas, ref->getSkCanvas()); // one canvas per wrapper
    SkRect r = SkRect::MakeLTRB(1, 1, 101, 101);

    // A fill leaves out its right and bottom edges: 1 to 101 covers pixels 1 to 100.
    canvas->drawRect(r, Paint(SkPaint::kFill_Style, SK_ColorWHITE));
    EXPECT_EQ(dc.Pixel(1, 1), kWhite);
    EXPECT_EQ(dc.Pixel(100, 100), kWhite);
    EXPECT_EQ(dc.Pixel(101, 50), 0u);
    EXPECT_EQ(dc.Pixel(0, 50), 0u);

    // A hairline frame does mark the far edges, so it reaches pixel 101, one beyond the fill.
    canvas->drawRect(r, Paint(SkPaint::kStroke_Style, SK_ColorBLACK));
    EXPECT_EQ(dc.Pixel(1, 50), kBlack);
    EXPECT_EQ(dc.Pixel(101, 50), kBlack);
    EXPECT_EQ(dc.Pixel(50, 1), kBlack);
    EXPECT_EQ(dc.Pixel(50, 101), kBlack);
    EXPECT_EQ(dc.Pixel(2, 50), kWhite);
    EXPECT_EQ(dc.Pixel(0, 50), 0u);

    SkPath grid;
    for (int i = 1; i <= 9; ++i) {
        // The division is done in integers before the sum becomes a float: i = 1 gives 105 / 10 =
        // 10 and x = 11, and i = 9 gives x = 91.
        float x = 1.0f + (100 * i + 5) / 10;
        grid.moveTo(x, 1).lineTo(x, 101);
        float y = 1.0f + (100 * i + 5) / 10;
        grid.moveTo(1, y).lineTo(101, y);
    }
    // Nine rounds add two lines of two points each; every moveTo starts a new contour, so the
    // lines are not joined.
    EXPECT_EQ(grid.countPoints(), 36);
    canvas->drawPath(grid, Paint(SkPaint::kStroke_Style, kGrid));
    EXPECT_EQ(dc.Pixel(11, 50), kGrid);
    EXPECT_EQ(dc.Pixel(91, 50), kGrid);
    EXPECT_EQ(dc.Pixel(10, 50), kWhite);
    EXPECT_EQ(dc.Pixel(12, 50), kWhite);
    EXPECT_EQ(dc.Pixel(50, 21), kGrid);
    EXPECT_EQ(dc.Pixel(50, 22), kWhite);
}

TEST(SkiaCanvas, WideAntiAliasedLinesAndLinesModePoints) {
    ImageDC dc(20, 20);
    Framework::ClearDC(dc, kWhite);
    SkCanvas canvas(dc);
    SkPaint red = Paint(SkPaint::kFill_Style, 0xFFFF0000, 2.0f, true); // lines ignore the fill style
    canvas.drawLine(2, 10, 18, 10, red);
    EXPECT_EQ(dc.Pixel(10, 9), 0xFFFF0000u); // width 2 centred on y = 10 covers rows 9 and 10
    EXPECT_EQ(dc.Pixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(dc.Pixel(10, 11), kWhite);
    EXPECT_EQ(dc.Pixel(1, 10), kWhite); // butt ends

    SkPoint pts[4] = {{3, 2}, {3, 8}, {15, 2}, {15, 8}};
    canvas.drawPoints(SkCanvas::kLines_PointMode, 4, pts, Paint(SkPaint::kStroke_Style, SK_ColorBLACK));
    EXPECT_EQ(dc.Pixel(3, 5), kBlack);
    EXPECT_EQ(dc.Pixel(15, 5), kBlack);
    EXPECT_EQ(dc.Pixel(9, 5), kWhite); // pairs: no line between the two segments

    // Pixel (9, 9) has its centre at (9.5, 9.5), exactly on this diagonal, where x + y = 19. Its
    // shade depends on the anti-aliasing, so the test only asks that it changed.
    SkPoint diag[2] = {{0, 19}, {19, 0}};
    SkPaint aa = Paint(SkPaint::kStroke_Style, SK_ColorBLACK, 0, true);
    canvas.drawPoints(SkCanvas::kLines_PointMode, 2, diag, aa);
    uint32_t mid = dc.Pixel(9, 9);
    EXPECT_NE(mid, kWhite); // the anti-aliased hairline touches the middle
}

TEST(SkiaCanvas, CirclesInEveryStyle) {
    ImageDC dc(30, 12);
    Framework::ClearDC(dc, 0xFF808080);
    SkCanvas canvas(dc);
    canvas.drawCircle(5, 5, 3, Paint(SkPaint::kFill_Style, SK_ColorWHITE, 0, true));
    EXPECT_EQ(dc.Pixel(5, 5), kWhite);
    EXPECT_EQ(dc.Pixel(5, 10), 0xFF808080u);

    canvas.drawCircle(15, 5, 3, Paint(SkPaint::kStroke_Style, SK_ColorBLACK, 0, false));
    EXPECT_EQ(dc.Pixel(15, 5), 0xFF808080u); // a ring: the centre stays
    // The ring's rightmost point is at 15 + 3 = 18.
    EXPECT_EQ(dc.Pixel(18, 5), kBlack);

    // The fill alone would stop at pixel 27; the hairline stroke adds pixel 28.
    canvas.drawCircle(25, 5, 3, Paint(SkPaint::kStrokeAndFill_Style, SK_ColorBLACK, 0, false));
    EXPECT_EQ(dc.Pixel(25, 5), kBlack);
    EXPECT_EQ(dc.Pixel(28, 5), kBlack);

    // The paint is black and the centre is white from the first circle, so a dot drawn here would
    // be seen.
    canvas.drawCircle(5, 5, -2, Paint(SkPaint::kFill_Style, SK_ColorBLACK)); // radius 0: nothing
    canvas.drawOval(SkRect::MakeLTRB(NAN, 0, 4, 4), Paint(SkPaint::kFill_Style, SK_ColorBLACK));
    EXPECT_EQ(dc.Pixel(5, 5), kWhite);
}

TEST(SkiaRsvdc, EmptyWrapperDrawsNothingAndAttachLeavesTheContextOpen) {
    // Attaching to a null context gives no wrapper at all, while MakeRSVCDC gives one whose canvas
    // can still be called.
    EXPECT_EQ(RsvAttachHDC(nullptr), nullptr);
    Framework::RSVCDC empty = Framework::MakeRSVCDC(nullptr);
    ASSERT_TRUE(empty);
    EXPECT_EQ(Framework::GetHDC(empty), nullptr);
    SkCanvas* c = empty->getSkCanvas();
    ASSERT_NE(c, nullptr);
    c->drawRect(SkRect::MakeLTRB(0, 0, 5, 5), SkPaint()); // no target: no effect, no crash

    ImageDC dc(4, 4);
    __RSVDC* rsv = RsvAttachHDC(dc);
    ASSERT_NE(rsv, nullptr);
    EXPECT_EQ(rsv->GetHDC(), dc.get());
    // A default SkPaint fills with opaque black, which is what the pixel check after the detach
    // expects.
    rsv->getSkCanvas()->drawRect(SkRect::MakeLTRB(0, 0, 4, 4), SkPaint());
    // The wrapper and its canvas must not be used after this call; the context still belongs to
    // dc.
    RsvDetachHDC(rsv);
    EXPECT_EQ(dc.Pixel(2, 2), kBlack); // the context is still usable
    SkCanvas after(dc);
    // The temporary array lives until the end of the whole call, so its data pointer stays valid.
    // The point (1.5, 2.5) is the centre of pixel (1, 2).
    after.drawPoints(SkCanvas::kPoints_PointMode, 1, std::array<SkPoint, 1>{{{1.5f, 2.5f}}}.data(),
                     Paint(SkPaint::kFill_Style, SK_ColorWHITE));
    EXPECT_EQ(dc.Pixel(1, 2), kWhite);
}
