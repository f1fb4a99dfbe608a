#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/bitmapview/bitmapview.h"
#include "platform/painting/dc.h"
#include "platform/raster/rip.h"
#include "platform/skia/rsvdc.h"

using Framework::ImageDC;
using VtlGfxView::BitmapViewImage;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;

// The colour of fixture pixel (x, row), row 0 at the top.
uint32_t FixtureColor(int x, int row) {
    return 0xFF000000u | (uint32_t(40 + 50 * x) << 16) | (uint32_t(30 + 70 * row) << 8) |
           uint32_t(7 * (x + row));
}

struct ImageDeleter {
    void operator()(_RIMAGE* p) const { RIPDestroyImage(p); }
};
using ImagePtr = std::unique_ptr<_RIMAGE, ImageDeleter>;

// An RGB image whose pixels are FixtureColor.
ImagePtr MakeFixture(int w, int h) {
    std::vector<uint8_t> data;
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            uint32_t c = FixtureColor(x, row);
            data.push_back(uint8_t(c >> 16));
            data.push_back(uint8_t(c >> 8));
            data.push_back(uint8_t(c));
        }
    return ImagePtr(RIPCreateImageEx2(RIP_TYPE_RGB, w, h, 0, 0, 1, nullptr, data.data(), nullptr));
}

// Draws the view into a white w x h device context over the whole area.
void DrawInto(BitmapViewImage& view, ImageDC& dc, int w, int h) {
    Framework::ClearDC(dc, kWhite);
    Framework::RSVCDC ref = Framework::MakeRSVCDC(dc);
    Framework::IImage::DrawParams params{RECT{0, 0, w, h}, {}, 0};
    view.Draw(ref, params);
}

} // namespace

TEST(BitmapView, CopiesTheRasterImage) {
    BitmapViewImage view;
    EXPECT_FALSE(view.CopyFromRIMAGE(nullptr, false));
    EXPECT_FALSE(view.HasPicture());
    ImagePtr img = MakeFixture(3, 2);
    ASSERT_TRUE(img);
    ASSERT_TRUE(view.CopyFromRIMAGE(img.get(), false));
    img.reset(); // the view keeps its own copy
    EXPECT_EQ(view.GetWidth(), 3);
    EXPECT_EQ(view.GetHeight(), 2);
    EXPECT_EQ(view.GetPixel(0, 0), FixtureColor(0, 0));
    EXPECT_EQ(view.GetPixel(2, 1), FixtureColor(2, 1));

    ImagePtr g(RIPCreateImageEx2(RIP_TYPE_GRAY8, 2, 2, 0, 0, 1, nullptr,
                                 std::vector<uint8_t>{10, 20, 30, 40}.data(), nullptr));
    ASSERT_TRUE(view.CopyFromRIMAGE(g.get(), false));
    EXPECT_EQ(view.GetWidth(), 2);
    EXPECT_EQ(view.GetPixel(1, 1), 0xFF282828u); // 40
}

TEST(BitmapView, DecodesOneBitAndGrayRowsOfAnyWidth) {
    // Widths around the eight pixels of a 1-bit byte and the sixteen of a
    // gray block; odd widths also start rows at unaligned picture addresses.
    for (int w : {1, 7, 8, 9, 15, 16, 17, 33, 45}) {
        SCOPED_TRACE(w);
        constexpr int h = 3;
        auto level = [](int x, int row) { return uint8_t(x * 37 + row * 101 + 5); };
        auto set = [](int x, int row) { return ((x * 5 + row * 3) % 7) < 3; };
        std::vector<uint8_t> gray, bits;
        const int bytes = (w + 7) / 8;
        for (int row = 0; row < h; ++row) {
            for (int x = 0; x < w; ++x)
                gray.push_back(level(x, row));
            for (int i = 0; i < bytes; ++i) {
                uint8_t b = 0;
                for (int k = 0; k < 8 && 8 * i + k < w; ++k)
                    if (set(8 * i + k, row)) b |= uint8_t(0x80 >> k);
                bits.push_back(b);
            }
        }
        ImagePtr g(RIPCreateImageEx2(RIP_TYPE_GRAY8, w, h, 0, 0, 1, nullptr, gray.data(), nullptr));
        ImagePtr bw(RIPCreateImageEx2(RIP_TYPE_BW, w, h, 0, 0, 1, nullptr, bits.data(), nullptr));
        BitmapViewImage view;
        // The first copy makes the picture, the second decodes into it in place.
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_TRUE(view.CopyFromRIMAGE(g.get(), false));
            for (int row = 0; row < h; ++row)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(view.GetPixel(x, row), 0xFF000000u | uint32_t(level(x, row)) * 0x010101u)
                        << "gray " << x << "," << row;
        }
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_TRUE(view.CopyFromRIMAGE(bw.get(), false));
            for (int row = 0; row < h; ++row)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(view.GetPixel(x, row), set(x, row) ? kWhite : 0xFF000000u)
                        << "1-bit " << x << "," << row;
        }
    }
}

// A gray image with a palette shows its levels through the palette, as the
// raster library's RGB rows do; levels past a short palette are black.
TEST(BitmapView, GrayRowsThroughAPaletteMatchTheRasterRows) {
    for (uint32_t entries : {256u, 100u}) {
        for (int w : {1, 3, 4, 5, 17, 38}) {
            SCOPED_TRACE(std::to_string(entries) + " entries, width " + std::to_string(w));
            constexpr int h = 4;
            std::vector<uint8_t> gray;
            for (int i = 0; i < w * h; ++i)
                gray.push_back(uint8_t(i * 53 + 11));
            ImagePtr g(RIPCreateImageEx2(RIP_TYPE_GRAY8, w, h, 0, 0, 1, nullptr, gray.data(), nullptr));
            __RPALETTE* palette = RIPCreatePalette(4, entries);
            for (uint32_t e = 0; e < entries; ++e)
                RIPSetPaletteEntry(palette, int32_t(e), BYTE(e), BYTE(255 - e), BYTE(e * 7));
            ASSERT_EQ(RIPSetPalette(g.get(), palette), 1);
            BitmapViewImage view;
            ASSERT_TRUE(view.CopyFromRIMAGE(g.get(), false));
            std::vector<uint8_t> rgb(size_t(w) * 3);
            for (int row = 0; row < h; ++row) {
                ASSERT_EQ(RIPReadRowRGB(g.get(), row, rgb.data()), 1);
                for (int x = 0; x < w; ++x) {
                    const uint8_t* p = &rgb[size_t(x) * 3];
                    ASSERT_EQ(view.GetPixel(x, row),
                              0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2])
                        << x << "," << row;
                }
            }
        }
    }
}

TEST(BitmapView, ZoomStaysInsideItsLimits) {
    BitmapViewImage view;
    view.ClampZoom(1.0, 5.0);
    struct Step {
        int steps;
        double zoom;
    } steps[] = {{1, 2.0},   {1, 4.0},  {1, 5.0},  {3, 5.0}, {-1, 2.5},
                 {-1, 1.25}, {-1, 1.0}, {-4, 1.0}, {0, 1.0}};
    for (const auto& s : steps) {
        view.Zoom(s.steps);
        EXPECT_DOUBLE_EQ(view.GetZoom(), s.zoom) << s.steps;
    }
    view.ResetZoom(10);
    EXPECT_DOUBLE_EQ(view.GetZoom(), 5.0);
    view.ResetZoom(0.2);
    EXPECT_DOUBLE_EQ(view.GetZoom(), 1.0);
    view.ResetZoom(NAN);
    EXPECT_DOUBLE_EQ(view.GetZoom(), 1.0);

    view.ResetZoom(4);
    view.ClampZoom(1.0, 3.0); // narrowing the limits brings the zoom in
    EXPECT_DOUBLE_EQ(view.GetZoom(), 3.0);
    for (auto bad : {std::pair{5.0, 1.0}, std::pair{0.0, 2.0}, std::pair{1.0, double(INFINITY)}}) {
        view.ClampZoom(bad.first, bad.second);
        EXPECT_DOUBLE_EQ(view.GetMinZoom(), 1.0);
        EXPECT_DOUBLE_EQ(view.GetMaxZoom(), 3.0);
    }
}

TEST(BitmapView, PanIsCentredAtFitAndFollowsThePointerWhenZoomed) {
    ImagePtr img = MakeFixture(4, 4);
    BitmapViewImage a, b;
    for (BitmapViewImage* v : {&a, &b}) {
        v->ClampZoom(1.0, 5.0);
        ASSERT_TRUE(v->CopyFromRIMAGE(img.get(), false));
    }
    a.ResetPan(0.3, -0.3); // at zoom 1 the whole picture shows: nothing to pan
    EXPECT_EQ(a.GetPanX(), 0.0);
    EXPECT_EQ(a.GetPanY(), 0.0);

    // Two views given the same gesture move together.
    for (BitmapViewImage* v : {&a, &b}) {
        v->MouseMove(1.0, 0.5); // zoom about the right edge: the edge stays
        v->Zoom(1);
        v->MouseMove(0.5, 0.5);
        v->StartPan();
        v->MouseMove(0.6, NAN); // ignored
        v->MouseMove(0.6, 0.4); // drag left-up by a tenth of the view
        v->StopPan();
        v->MouseMove(0.0, 0.0); // not panning any more
    }
    EXPECT_DOUBLE_EQ(a.GetZoom(), 2.0);
    EXPECT_DOUBLE_EQ(a.GetPanX(), 0.25 - 0.05);
    EXPECT_DOUBLE_EQ(a.GetPanY(), 0.05);
    EXPECT_EQ(a.GetZoom(), b.GetZoom());
    EXPECT_EQ(a.GetPanX(), b.GetPanX());
    EXPECT_EQ(a.GetPanY(), b.GetPanY());

    a.ResetPan(1.0, -1.0); // limited: the picture keeps covering the view
    EXPECT_DOUBLE_EQ(a.GetPanX(), 0.25);
    EXPECT_DOUBLE_EQ(a.GetPanY(), -0.25);
    a.ResetPan(INFINITY, 0);
    EXPECT_DOUBLE_EQ(a.GetPanX(), 0.25);
    a.ResetZoom(1.0);
    EXPECT_EQ(a.GetPanX(), 0.0);
    ASSERT_TRUE(b.CopyFromRIMAGE(img.get(), true)); // reset
    EXPECT_EQ(b.GetZoom(), 1.0);
    EXPECT_EQ(b.GetPanY(), 0.0);
}

TEST(BitmapView, DrawFitsThePictureAtZoomOne) {
    ImagePtr img = MakeFixture(4, 2);
    BitmapViewImage view;
    ASSERT_TRUE(view.CopyFromRIMAGE(img.get(), false));
    ImageDC dc(8, 8);
    DrawInto(view, dc, 8, 8); // scale 2, centred: picture rows 2 ... 5
    EXPECT_EQ(dc.Pixel(0, 1), kWhite);
    EXPECT_EQ(dc.Pixel(0, 2), FixtureColor(0, 0));
    EXPECT_EQ(dc.Pixel(1, 3), FixtureColor(0, 0));
    EXPECT_EQ(dc.Pixel(2, 3), FixtureColor(1, 0));
    EXPECT_EQ(dc.Pixel(7, 5), FixtureColor(3, 1));
    EXPECT_EQ(dc.Pixel(4, 4), FixtureColor(2, 1));
    EXPECT_EQ(dc.Pixel(7, 6), kWhite);
}

TEST(BitmapView, DrawAtZoomTwoAndPanned) {
    ImagePtr img = MakeFixture(4, 4);
    BitmapViewImage view;
    ASSERT_TRUE(view.CopyFromRIMAGE(img.get(), false));
    view.ResetZoom(2.0);
    ImageDC dc(8, 8);
    DrawInto(view, dc, 8, 8); // scale 4: the middle pixels 1 and 2 of each axis
    EXPECT_EQ(dc.Pixel(0, 0), FixtureColor(1, 1));
    EXPECT_EQ(dc.Pixel(3, 3), FixtureColor(1, 1));
    EXPECT_EQ(dc.Pixel(4, 3), FixtureColor(2, 1));
    EXPECT_EQ(dc.Pixel(7, 7), FixtureColor(2, 2));

    view.ResetPan(0.25, -0.25); // the top-right quarter
    DrawInto(view, dc, 8, 8);
    EXPECT_EQ(dc.Pixel(0, 0), FixtureColor(2, 0));
    EXPECT_EQ(dc.Pixel(7, 7), FixtureColor(3, 1));

    // An offset target rectangle: nothing is drawn outside it.
    Framework::ClearDC(dc, kWhite);
    view.ResetPan(0, 0);
    Framework::RSVCDC ref = Framework::MakeRSVCDC(dc);
    view.Draw(ref, Framework::IImage::DrawParams{RECT{4, 4, 8, 8}, {}, 0});
    EXPECT_EQ(dc.Pixel(3, 3), kWhite);
    EXPECT_EQ(dc.Pixel(4, 4), FixtureColor(1, 1));
    EXPECT_EQ(dc.Pixel(7, 7), FixtureColor(2, 2));
    view.Draw(Framework::MakeRSVCDC(nullptr), Framework::IImage::DrawParams{RECT{0, 0, 8, 8}, {}, 0});
}

namespace {

// A 1-bit picture: white where set(x, row).
template <class F> ImagePtr MakeBits(int w, int h, F set) {
    ImagePtr img(RIPCreateImageEx2(RIP_TYPE_BW, w, h, 0, 0, 1, nullptr, nullptr, nullptr));
    for (int row = 0; row < h; ++row) {
        uint8_t* p = RIPGetRowPtr(img.get(), row);
        for (int x = 0; x < w; ++x)
            if (set(x, row))
                p[x >> 3] |= uint8_t(0x80 >> (x & 7));
            else
                p[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
    }
    return img;
}

} // namespace

TEST(BitmapView, ReducedPicturesShowTheMeanOfTheirPixels) {
    // A 1-bit checkerboard reduced four times is an even gray, not black or
    // white pixels picked out of it.
    ImagePtr checker = MakeBits(64, 64, [](int x, int row) { return (x + row) % 2 == 0; });
    BitmapViewImage view;
    ASSERT_TRUE(view.CopyFromRIMAGE(checker.get(), false));
    ImageDC dc(16, 16);
    DrawInto(view, dc, 16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(dc.Pixel(x, y), 0xFF808080u) << x << "," << y;

    // A quarter of white pixels (one of each 2 x 2 block) at half size: 64,
    // the rounded mean 63.75.
    ImagePtr sparse = MakeBits(32, 32, [](int x, int row) { return x % 2 == 0 && row % 2 == 0; });
    ASSERT_TRUE(view.CopyFromRIMAGE(sparse.get(), false));
    DrawInto(view, dc, 16, 16);
    EXPECT_EQ(dc.Pixel(5, 9), 0xFF404040u);

    // A colour picture at half size: each screen pixel is the mean of its
    // 2 x 2 block, channel by channel.
    ImagePtr img = MakeFixture(4, 4);
    ASSERT_TRUE(view.CopyFromRIMAGE(img.get(), false));
    ImageDC small(2, 2);
    DrawInto(view, small, 2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            uint32_t want = 0xFF000000u;
            for (int shift : {16, 8, 0}) {
                uint32_t sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += (FixtureColor(2 * x + dx, 2 * y + dy) >> shift) & 0xFF;
                want |= ((sum + 2) / 4) << shift;
            }
            EXPECT_EQ(small.Pixel(x, y), want) << x << "," << y;
        }
}

TEST(BitmapView, CopiesOfOneTypeAndSizeReplaceThePicture) {
    // The picture is kept in its own type; a second copy of the same size
    // and type shows the new pixels, another type is taken as it comes.
    ImagePtr black = MakeBits(20, 10, [](int, int) { return false; });
    ImagePtr white = MakeBits(20, 10, [](int, int) { return true; });
    BitmapViewImage view;
    ASSERT_TRUE(view.CopyFromRIMAGE(black.get(), false));
    EXPECT_EQ(view.GetPixel(19, 9), 0xFF000000u);
    ASSERT_TRUE(view.CopyFromRIMAGE(white.get(), false));
    EXPECT_EQ(view.GetPixel(19, 9), kWhite);
    ImagePtr img = MakeFixture(20, 10);
    ASSERT_TRUE(view.CopyFromRIMAGE(img.get(), false));
    EXPECT_EQ(view.GetPixel(7, 3), FixtureColor(7, 3));
    // The source may go away: the view has its own copy.
    img.reset();
    EXPECT_EQ(view.GetPixel(7, 3), FixtureColor(7, 3));
}

TEST(BitmapView, TheCopyKeepsItsPixelsWhenTheImageIsWrittenLater) {
    // The view shares the image's pixels; writes to the image after the copy,
    // whole or through a row, do not reach the view.
    ImagePtr img = MakeFixture(20, 10);
    BitmapViewImage view;
    ASSERT_TRUE(view.CopyFromRIMAGE(img.get(), false));
    RIPGetRowPtr(img.get(), 3)[3 * 7] ^= 0xFF;
    EXPECT_EQ(view.GetPixel(7, 3), FixtureColor(7, 3));
    ImagePtr black = MakeBits(20, 10, [](int, int) { return false; });
    ASSERT_TRUE(RIPConvertImageToImage(nullptr, img.get(), 0, 0, black.get(), 0, 0, 20, 10));
    EXPECT_EQ(view.GetPixel(19, 9), FixtureColor(19, 9));
    EXPECT_EQ(view.GetPixel(0, 0), FixtureColor(0, 0));
    // A new copy shows the image as it is now.
    ASSERT_TRUE(view.CopyFromRIMAGE(img.get(), false));
    EXPECT_EQ(view.GetPixel(19, 9), 0xFF000000u);
}
