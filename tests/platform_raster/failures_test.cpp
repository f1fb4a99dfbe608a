// Bad input: every function gives its failure result and writes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "raster_fixtures.h"

namespace {

using rt::Image;
using rt::Make;

// The objects a case may work on, all 8 x 6 so that one region size fits them all. The palette
// pointer is read from pal, so pal has to stay declared before it: members are initialized in
// order of declaration.
struct Fixture {
    Image rgb = Make(RIP_TYPE_RGB, 8, 6);
    // The largest level is 7 * 30 + 5 = 215, so the values fit a byte without wrapping.
    Image gray = rt::Gray(8, 6, [](int x, int r) { return x * 30 + r; });
    Image bw = Make(RIP_TYPE_BW, 8, 6);
    Image pal = Make(RIP_TYPE_PAL8, 8, 6);
    rt::Rs rs{RIPCreateRS()};
    __RPALETTE* palette = RIPGetPalette(pal.get());
};

// A case folds everything it checks into one number. Pointers become 0 or 1, and side conditions
// such as a changed output are added on top, so 0 means that each part behaved as expected.
struct Case {
    const char* what;
    std::function<int64_t(Fixture&)> call; // the result; 0 (or null) is the failure
};

// The cases are data and one loop at the end runs them. Where possible a case spoils a single
// argument of an otherwise valid call, so that a failure result can be traced to that argument.
TEST(BadInput, FailsWithoutWriting) {
    const int32_t big = std::numeric_limits<int32_t>::max();
    const Case cases[] = {
        {"create: zero width",
         [](Fixture&) {
             return int64_t(RIPCreateImageEx2(1, 0, 5, 0, 0, 1, nullptr, nullptr, nullptr) != nullptr);
         }},
        {"create: negative height",
         [](Fixture&) {
             return int64_t(RIPCreateImageEx2(5, 5, -1, 0, 0, 1, nullptr, nullptr, nullptr) != nullptr);
         }},
        {"create: byte count overflows",
         [&](Fixture&) {
             // Both sides are 2147483647, so the pixel count alone is about 4.6e18 before any
             // bytes per pixel are applied.
             return int64_t(RIPCreateImageEx2(12, big, big, 0, 0, 1, nullptr, nullptr, nullptr) != nullptr);
         }},
        {"create: too large",
         [&](Fixture&) {
             // About 1.4e14 pixels still fit a 64-bit count, so this must be refused for its size
             // and not through an overflow check.
             return int64_t(RIPCreateImageEx2(1, big, 1 << 16, 0, 0, 1, nullptr, nullptr, nullptr) !=
                            nullptr);
         }},
        {"create: row alignment not a power of two",
         [](Fixture&) {
             return int64_t(RIPCreateImageEx2(1, 4, 4, 0, 0, 3, nullptr, nullptr, nullptr) != nullptr);
         }},
        {"create: unknown type",
         [](Fixture&) {
             return int64_t(RIPCreateImageEx2(3, 4, 4, 0, 0, 1, nullptr, nullptr, nullptr) != nullptr);
         }},
        {"paletted: null palette",
         [](Fixture&) {
             return int64_t(RIPCreatePalettedImageEx2(nullptr, 4, 4, 8, 1, 0, 0, 1, nullptr, nullptr,
                                                      nullptr) != nullptr);
         }},
        {"duplicate: null", [](Fixture&) { return int64_t(RIPDuplicateImage(nullptr) != nullptr); }},
        {"queries: null",
         [](Fixture&) {
             // Twelve getters share one sum: a single nonzero answer fails the case, though the
             // message does not tell which getter gave it.
             return int64_t(RIPGetWidth(nullptr) + RIPGetHeight(nullptr) + RIPGetImageType(nullptr) +
                            RIPGetHRes(nullptr) + RIPGetVRes(nullptr) + RIPGetBitsPerPlane(nullptr) +
                            RIPGetBytesPerRow(nullptr) + (RIPGetAlpha(nullptr) != nullptr) +
                            (RIPGetAlphaRectPtr(nullptr) != nullptr) + (RIPGetPalette(nullptr) != nullptr) +
                            RIPDoesImageOwnPalette(nullptr) + RIPGetPaletteSize(nullptr));
         }},
        {"row: null image",
         [](Fixture&) { return int64_t(RIPGetRowPtr(static_cast<_RIMAGE*>(nullptr), 0) != nullptr); }},
        {"read row: out of range",
         [](Fixture& f) {
             // Rows run from 0 to 5, so 6 is the first one past the end. The buffer would hold a
             // full row of 8 * 3 = 24 bytes.
             uint8_t buf[64];
             return int64_t(RIPReadRowRGB(f.rgb.get(), 6, buf));
         }},
        {"resolution: zero", [](Fixture& f) { return int64_t(RIPSetResolution(f.rgb.get(), 0, 5)); }},
        {"palette: kind 3", [](Fixture&) { return int64_t(RIPCreatePalette(3, 16) != nullptr); }},
        {"palette: 0 entries", [](Fixture&) { return int64_t(RIPCreatePalette(4, 0) != nullptr); }},
        {"palette: 257 entries", [](Fixture&) { return int64_t(RIPCreatePalette(4, 257) != nullptr); }},
        {"palette entry: index 256",
         [](Fixture& f) {
             // The 7 is a marker: the second term adds 1 if the failed call stored something else
             // in its outputs.
             BYTE r = 7;
             return int64_t(RIPGetPaletteEntry(f.palette, 256, &r, &r, &r) + (r != 7));
         }},
        {"palette entry: index -1",
         [](Fixture& f) { return int64_t(RIPSetPaletteEntry(f.palette, -1, 1, 2, 3)); }},
        {"palette entry: null palette",
         [](Fixture&) { return int64_t(RIPSetPaletteEntry(nullptr, 0, 1, 2, 3)); }},
        {"set palette: null image", [](Fixture&) { return int64_t(RIPSetPalette(nullptr, nullptr)); }},
        {"ownership: no palette", [](Fixture& f) { return int64_t(RIPSetPaletteOwnership(f.rgb.get(), 1)); }},
        {"render type 6",
         [](Fixture& f) { return int64_t(RIPSetRenderType(f.rs.get(), 6) + (f.rs->renderType != 1)); }},
        {"render type: null state", [](Fixture&) { return int64_t(RIPSetRenderType(nullptr, 1)); }},
        {"map mode: zero numerator",
         [](Fixture& f) { return int64_t(RIPSetMapMode(f.rs.get(), 0, 1, 1, 1)); }},
        {"map mode: negative denominator",
         [](Fixture& f) { return int64_t(RIPSetMapMode(f.rs.get(), 1, 1, -1, 1)); }},
        {"points: null",
         [](Fixture& f) {
             POINT p;
             // Four calls, each with a different argument missing: the input point, the render
             // state, a new origin, and the output of a getter.
             return int64_t(RIPLogPtToDevPt(f.rs.get(), nullptr, &p) + RIPDevPtToLogPt(nullptr, &p, &p) +
                            RIPSetDevOriginPoint(f.rs.get(), nullptr) +
                            RIPGetLogOriginPoint(f.rs.get(), nullptr));
         }},
        {"rectangles: null",
         [](Fixture& f) {
             RECT r{};
             return int64_t(RIPLogRectToDevRect(f.rs.get(), nullptr, &r) +
                            RIPDevRectToLogRect(f.rs.get(), &r, nullptr) +
                            RIPSetDevRectFromImage(&r, nullptr) + RIPOffsetRRect(nullptr, 1, 1) +
                            RIPIntersectRRect(&r, &r, nullptr));
         }},
        {"pixel: outside the image",
         [](Fixture& f) {
             // Columns end at 7, so x = 8 is just outside. The position goes through the render
             // state, since RIPGetPixel takes no coordinates of its own.
             POINT p{8, 0};
             RIPSetCurrentPosition(f.rs.get(), &p);
             CLR_COLORSPEC c;
             // The colour must also stay invalid, so a caller that checks only the colour is not
             // misled.
             return int64_t(RIPGetPixel(f.rs.get(), f.rgb.get(), &c) + c.IsValid());
         }},
        {"pixel: null image",
         [](Fixture& f) {
             CLR_COLORSPEC c;
             return int64_t(RIPGetPixel(f.rs.get(), nullptr, &c));
         }},
        {"convert: null source",
         [](Fixture& f) {
             return int64_t(RIPConvertImageToImage(nullptr, f.bw.get(), 0, 0, nullptr, 0, 0, 8, 6));
         }},
        {"convert: source region too wide",
         [](Fixture& f) {
             // The source starts at column 1 and 1 + 8 = 9 exceeds the width of 8, while the
             // destination region fits exactly.
             return int64_t(RIPConvertImageToImage(nullptr, f.bw.get(), 0, 0, f.gray.get(), 1, 0, 8, 6));
         }},
        {"convert: destination region outside",
         [](Fixture& f) {
             // Here the source fits and the destination does not: 1 + 6 = 7 rows in an image of 6.
             return int64_t(RIPConvertImageToImage(nullptr, f.bw.get(), 0, 1, f.gray.get(), 0, 0, 8, 6));
         }},
        {"convert: negative origin",
         [](Fixture& f) {
             // The region is only 2 x 2, so nothing but the negative origin can be the reason for
             // the failure.
             return int64_t(RIPConvertImageToImage(nullptr, f.bw.get(), -1, 0, f.gray.get(), 0, 0, 2, 2));
         }},
        {"convert: zero size",
         [](Fixture& f) {
             return int64_t(RIPConvertImageToImage(nullptr, f.bw.get(), 0, 0, f.gray.get(), 0, 0, 0, 6));
         }},
        {"convert: overflowing size",
         [&](Fixture& f) {
             // 4 + 2147483647 wraps to a negative number in 32 bits and would then pass a plain
             // comparison with the width; the bounds check must not add in that way.
             return int64_t(RIPConvertImageToImage(nullptr, f.bw.get(), 4, 0, f.gray.get(), 4, 0, big, 6));
         }},
        {"threshold: source not gray",
         [](Fixture& f) {
             return int64_t(RIPSetBWImgFromGrayImg(f.bw.get(), 0, 0, f.rgb.get(), 0, 0, 8, 6, 128));
         }},
        {"threshold: destination not 1-bit",
         [](Fixture& f) {
             return int64_t(RIPSetBWImgFromGrayImg(f.pal.get(), 0, 0, f.gray.get(), 0, 0, 8, 6, 128));
         }},
        {"threshold: region outside",
         [](Fixture& f) {
             // The source region fits; the destination would need 4 + 8 = 12 columns.
             return int64_t(RIPSetBWImgFromGrayImg(f.bw.get(), 4, 0, f.gray.get(), 0, 0, 8, 6, 128));
         }},
        {"halftone: screen 0",
         [](Fixture& f) {
             return int64_t(
                 RIPSetBWFromGrayWithHalftone(f.bw.get(), 0, 0, f.gray.get(), 0, 0, 8, 6, 0, 45, 4));
         }},
        {"halftone: screen 5",
         [](Fixture& f) {
             return int64_t(
                 RIPSetBWFromGrayWithHalftone(f.bw.get(), 0, 0, f.gray.get(), 0, 0, 8, 6, 5, 45, 4));
         }},
        {"halftone: cell 0",
         [](Fixture& f) {
             // Screen 1 is used here so that the cell size of 0 is the only bad argument; the two
             // cases before vary the screen and keep the cell at 4.
             return int64_t(
                 RIPSetBWFromGrayWithHalftone(f.bw.get(), 0, 0, f.gray.get(), 0, 0, 8, 6, 1, 45, 0));
         }},
        {"stretch: null destination",
         [](Fixture& f) {
             return int64_t(RIPStretchBlitInContext(nullptr, nullptr, 0, 0, 8, 6, nullptr, f.gray.get(), 0, 0,
                                                    8, 6, nullptr, 0));
         }},
        {"stretch: unknown raster operation",
         [](Fixture& f) {
             // The other stretch cases pass 0 as the last argument, so here the raster operation
             // alone is at fault.
             return int64_t(RIPStretchBlitInContext(nullptr, f.rgb.get(), 0, 0, 8, 6, nullptr, f.gray.get(),
                                                    0, 0, 8, 6, nullptr, 0xCC0020));
         }},
        {"stretch: destination rectangle outside",
         [](Fixture& f) {
             return int64_t(RIPStretchBlitInContext(nullptr, f.rgb.get(), 1, 0, 8, 6, nullptr, f.gray.get(),
                                                    0, 0, 8, 6, nullptr, 0));
         }},
        {"stretch: source rectangle outside",
         [](Fixture& f) {
             // The source is 8 columns wide and 9 are asked for. It must fail and not shrink the
             // rectangle to fit.
             return int64_t(RIPStretchBlitInContext(nullptr, f.rgb.get(), 0, 0, 8, 6, nullptr, f.gray.get(),
                                                    0, 0, 9, 6, nullptr, 0));
         }},
        {"stretch: negative source size",
         [](Fixture& f) {
             // A negative size is refused; it is not taken as a request to mirror.
             return int64_t(RIPStretchBlitInContext(nullptr, f.rgb.get(), 0, 0, 8, 6, nullptr, f.gray.get(),
                                                    0, 0, -8, 6, nullptr, 0));
         }},
        {"stretch: zero destination size",
         [](Fixture& f) {
             return int64_t(RIPStretchBlitInContext(nullptr, f.rgb.get(), 0, 0, 0, 6, nullptr, f.gray.get(),
                                                    0, 0, 8, 6, nullptr, 0));
         }},
        {"stretch: clip outside the destination rectangle",
         [](Fixture& f) {
             // The order is left, top, right, bottom, and top is above bottom in value. Columns 20
             // to 25 have nothing in common with the destination's 0 to 7, and an empty
             // intersection counts as a failure.
             RECT clip{20, 30, 25, 20};
             return int64_t(RIPStretchBlitInContext(nullptr, f.rgb.get(), 0, 0, 8, 6, &clip, f.gray.get(), 0,
                                                    0, 8, 6, nullptr, 0));
         }},
        {"stretch: source clip rectangle outside the source",
         [](Fixture& f) {
             // Rows 0 to 5 lie inside the source but columns 9 to 12 do not, so the rectangle
             // misses the image on one axis only.
             RECT clip{9, 5, 12, 0};
             return int64_t(RIPStretchBlitInContext(nullptr, f.rgb.get(), 0, 0, 8, 6, nullptr, f.gray.get(),
                                                    0, 0, 0, 0, &clip, 0));
         }},
        {"offset: an edge past the 32-bit maximum",
         [&](Fixture&) {
             // The right edge is at the maximum and cannot move by 1, while the left edge could.
             // The comparison with the copy shows that the call leaves the whole rectangle alone
             // and does not move half of it.
             RECT r{0, big, big, 0};
             const RECT before = r;
             return int64_t(RIPOffsetRRect(&r, 1, 0) + !RIPIsRRectEqual(&r, &before));
         }},
        {"offset: an edge past the 32-bit minimum",
         [&](Fixture&) {
             // -big is one above the 32-bit minimum, so an offset of -1 would still fit and -2 is
             // the first that does not.
             RECT r{-big, 0, 0, -big};
             const RECT before = r;
             return int64_t(RIPOffsetRRect(&r, 0, -2) + !RIPIsRRectEqual(&r, &before));
         }},
        {"display: null device context",
         [](Fixture& f) { return int64_t(RIPInitializeDisplayEx(nullptr) != nullptr); }},
        {"display: no display",
         [](Fixture& f) {
             // The render state and the image are valid; the display and the device context are
             // both null.
             return int64_t(
                 RIPDisplay(f.rs.get(), nullptr, nullptr, f.rgb.get(), nullptr, nullptr, nullptr, nullptr));
         }},
        {"display dimensions: null source",
         [](Fixture& f) { return int64_t(RIPCalcDispContext(f.rs.get(), nullptr).valid); }},
    };
    for (const Case& c : cases) {
        // Each case gets new objects, so whatever an earlier case did to an image, a palette or
        // the render state cannot affect the next one.
        Fixture f;
        // The contents are copied before the call and compared after it. The three images cover
        // those passed as destinations; gray only ever serves as a source.
        const std::vector<uint8_t> rgb = rt::Rows(f.rgb.get()), bw = rt::Bits(f.bw.get()),
                                   pal = rt::Rows(f.pal.get());
        // EXPECT rather than ASSERT, so the contents are still compared and the remaining cases
        // still run after a failure.
        EXPECT_EQ(c.call(f), 0) << c.what;
        EXPECT_EQ(rt::Rows(f.rgb.get()), rgb) << c.what;
        EXPECT_EQ(rt::Bits(f.bw.get()), bw) << c.what;
        EXPECT_EQ(rt::Rows(f.pal.get()), pal) << c.what;
    }
    // Null is allowed where something is freed.
    RIPDestroyImage(nullptr);
    // There is no result to compare: the check is that the calls return.
    RIPDestroyRS(nullptr);
    RIPShutdownDisplay(nullptr);
}

// Extreme map modes, origins and edges: the conversions neither overflow nor
// fail; what lies outside the 32-bit range is clamped to its nearest end.
TEST(HostileCoordinates, MapExtremesWithoutOverflow) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
    // Names the conversion a row exercises. The last two take a point and not a rectangle.
    enum Call { kDevToLog, kDevToLargestLog, kDispContext, kLogToDev, kDevPtToLog, kLogPtToDev };
    // One conversion with its map mode, given as numerators and denominators per axis, and both
    // origins. For the point calls only left and top of in and out carry values, and the other two
    // edges are 0.
    struct Row {
        const char* what;
        Call call;
        int32_t xNum, yNum, xDen, yDen;
        POINT dev, log;
        RECT in;
        RECT out; // expected
    };
    // Device to logical is (value - device origin) * numerator / denominator + logical origin. In
    // the first row that is 4294967295 * -2147483648, about -9.2e18, which is clamped to the
    // minimum. The row with 1:1 in huge terms is not clamped at all: x is 4294967295 - 2147483648
    // = 2147483647 exactly, so intermediate values must be wide enough to keep every bit. Going
    // from logical to device swaps the roles of numerator and denominator.
    const Row rows[] = {
        {"device to logical, numerator INT_MIN, device origin INT_MIN, edge INT_MAX",
         kDevToLog,
         kMin,
         kMin,
         1,
         1,
         {kMin, kMin},
         {0, 0},
         {kMax, kMax, kMax, kMax},
         {kMin, kMin, kMin, kMin}},
        {"largest logical, the same",
         kDevToLargestLog,
         kMin,
         kMin,
         1,
         1,
         {kMin, kMin},
         {0, 0},
         {kMax, kMax, kMax, kMax},
         {kMin, kMin, kMin, kMin}},
        {"display context, the same",
         kDispContext,
         kMin,
         kMin,
         1,
         1,
         {kMin, kMin},
         {0, 0},
         {kMax, kMax, kMax, kMax},
         {kMin, kMin, kMin, kMin}},
        {"device to logical, numerator INT_MAX, whole range",
         kDevToLog,
         kMax,
         kMax,
         1,
         1,
         {kMin, kMin},
         {kMin, kMin},
         {kMin, kMax, kMax, kMin},
         {kMin, kMin, kMax, kMax}},
        {"device to logical, 1:1 in huge terms",
         kDevToLog,
         kMax,
         -kMax,
         kMax,
         kMax,
         {kMin, kMin},
         {kMin, kMax},
         {kMax, kMax, kMax, kMax},
         {kMax, kMin, kMax, kMin}},
        {"largest logical, denominator INT_MAX",
         kDevToLargestLog,
         1,
         1,
         kMax,
         kMax,
         {kMax, kMax},
         {kMin, kMin},
         {kMin, kMin, kMin, kMin},
         {kMin, kMin, kMin, kMin}},
        {"logical to device, denominator INT_MAX",
         kLogToDev,
         1,
         -1,
         kMax,
         kMax,
         {kMax, kMin},
         {kMin, kMax},
         {kMax, kMin, kMax, kMin},
         {kMax, kMax, kMax, kMax}},
        {"device point to logical",
         kDevPtToLog,
         kMin,
         kMin,
         1,
         1,
         {kMin, kMax},
         {kMax, kMin},
         {kMax, kMin, 0, 0},
         {kMin, kMax, 0, 0}},
        {"logical point to device",
         kLogPtToDev,
         1,
         1,
         kMax,
         kMax,
         {kMax, kMin},
         {kMin, kMax},
         {kMax, kMin, 0, 0},
         {kMax, kMin, 0, 0}},
    };
    for (const Row& r : rows) {
        // Adds the row's description to any failure below, as the checks themselves show only bare
        // numbers.
        SCOPED_TRACE(r.what);
        // A new render state for each row, so no origin or map mode carries over.
        rt::Rs rs(RIPCreateRS());
        // Extreme numerators must be accepted here, INT_MIN included; only a zero numerator or a
        // negative denominator is among the bad input above. A failure ends the whole test, since
        // the conversion would then run with another mapping.
        ASSERT_EQ(RIPSetMapMode(rs.get(), r.xNum, r.yNum, r.xDen, r.yDen), 1);
        RIPSetDevOriginPoint(rs.get(), &r.dev);
        RIPSetLogOriginPoint(rs.get(), &r.log);
        // None of 1 to 4 occurs among the expected edges, so a conversion that reports success
        // without writing its output is caught.
        RECT out{1, 2, 3, 4};
        int result = 0;
        // The result starts at 0, so a row whose call had no branch here would fail the check
        // below and not pass unnoticed.
        switch (r.call) {
        case kDevToLog:
            result = RIPDevRectToLogRect(rs.get(), &r.in, &out);
            break;
        case kDevToLargestLog:
            result = RIPDevRectToLargestLogRect(rs.get(), &r.in, &out);
            break;
        case kDispContext: {
            const RIPDISPCONTEXT ctx = RIPCalcDispContext(rs.get(), &r.in);
            // The display context reports success through its own field, and only its window
            // rectangle is compared with the expected edges.
            result = ctx.valid;
            out = ctx.logRect;
            break;
        }
        case kLogToDev:
            result = RIPLogRectToDevRect(rs.get(), &r.in, &out);
            break;
        case kDevPtToLog:
        case kLogPtToDev: {
            // The point travels in the left and top edges of the row's rectangle.
            const POINT p{r.in.left, r.in.top};
            POINT q{};
            result =
                r.call == kDevPtToLog ? RIPDevPtToLogPt(rs.get(), &p, &q) : RIPLogPtToDevPt(rs.get(), &p, &q);
            // The point is put back into rectangle form, with zeros that match the table, so one
            // set of comparisons serves every kind of call.
            out = {q.x, q.y, 0, 0};
            break;
        }
        }
        // Clamping is not a failure: the call must report success even when each edge ended up at
        // a limit.
        EXPECT_EQ(result, 1);
        EXPECT_EQ(out.left, r.out.left);
        EXPECT_EQ(out.top, r.out.top);
        EXPECT_EQ(out.right, r.out.right);
        EXPECT_EQ(out.bottom, r.out.bottom);
    }
}

} // namespace
