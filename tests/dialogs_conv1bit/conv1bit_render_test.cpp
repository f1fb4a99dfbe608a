// The 1-bit result preview is the raster library's conversion of the source
// under the chosen method, and the result view shows exactly that image.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "evk_conv1bit.h"
#include "platform/units/units.h"
#include "previews/pane_probe.h"
#include "support/test_app.h"

namespace {

// Compares the result preview of the 1-bit conversion dialog with reference images made by direct
// calls to the raster library. The fixture hands a source image to the data source and runs the
// dialog on a parameter record; a player then changes values by name and checks the result image
// and the view while the dialog is running. The references come in three kinds: a conversion by
// render type, a cut at an explicit threshold and a halftone screen. EVK_HOME is set here during
// static initialisation, before a test builds its application object.
const bool kScratchHome = [] {
    return setenv("EVK_HOME", MakeScratchDir("conv1bit-render-home").c_str(), 1) == 0;
}();

const WCmnUI_Guid kDialog(WConv1BitDS::kDialogGuid);

// Lets a unique_ptr give the render settings back through the library's own call on every way out
// of a function.
struct RSDeleter {
    void operator()(_RS* rs) const { RIPDestroyRS(rs); }
};

// Takes only the size from the given image; the caller fills in the pixels.
probe::ImagePtr NewBits(const _RIMAGE* like) {
    return probe::ImagePtr(RIPCreateImageEx2(RIP_TYPE_BW, RIPGetWidth(like), RIPGetHeight(like), 0, 0, 1,
                                             nullptr, nullptr, nullptr));
}

// The raster library's own conversion of the source to 1 bit.
probe::ImagePtr Converted(const _RIMAGE* src, int renderType, int intensity) {
    std::unique_ptr<_RS, RSDeleter> rs(RIPCreateRS());
    RIPSetRenderType(rs.get(), renderType);
    rs->intensity = intensity;
    probe::ImagePtr out = NewBits(src);
    EXPECT_TRUE(
        RIPConvertImageToImage(rs.get(), out.get(), 0, 0, src, 0, 0, RIPGetWidth(src), RIPGetHeight(src)));
    return out;
}

// The threshold and halftone calls below take 8-bit gray, so the source goes through this step
// first. No render settings are passed.
probe::ImagePtr Gray(const _RIMAGE* src) {
    probe::ImagePtr gray(RIPCreateImageEx2(RIP_TYPE_GRAY8, RIPGetWidth(src), RIPGetHeight(src), 0, 0, 1,
                                           nullptr, nullptr, nullptr));
    EXPECT_TRUE(
        RIPConvertImageToImage(nullptr, gray.get(), 0, 0, src, 0, 0, RIPGetWidth(src), RIPGetHeight(src)));
    return gray;
}

// Makes gray first, then cuts it at the threshold. The cast to a byte wraps outside 0 to 255 (300
// becomes 44), so callers pass the value they expect to be used after clipping.
probe::ImagePtr Thresholded(const _RIMAGE* src, int threshold) {
    probe::ImagePtr gray = Gray(src), out = NewBits(src);
    EXPECT_TRUE(RIPSetBWImgFromGrayImg(out.get(), 0, 0, gray.get(), 0, 0, RIPGetWidth(src), RIPGetHeight(src),
                                       static_cast<BYTE>(threshold)));
    return out;
}

// Screens the whole picture in one call starting at row 0, which makes it a reference for a render
// that works in bands.
probe::ImagePtr Screened(const _RIMAGE* src, int screen, int angle, int cell) {
    probe::ImagePtr gray = Gray(src), out = NewBits(src);
    EXPECT_TRUE(RIPSetBWFromGrayWithHalftone(out.get(), 0, 0, gray.get(), 0, 0, RIPGetWidth(src),
                                             RIPGetHeight(src), screen, angle, cell));
    return out;
}

// Walks the image row by row as RGB and compares each pixel with the view at the same position, up
// to the first difference. Only the area of the image is compared.
bool ViewShows(DialogSession& s, const _RIMAGE* image) {
    bool same = true;
    std::vector<uint8_t> rgb(static_cast<size_t>(RIPGetWidth(image)) * 3);
    probe::WithView(s, L"ResultPreviewImage", [&](VtlGfxView::BitmapViewImage& view) {
        // The break below leaves only the inner loop, so the flag is tested here as well to end
        // the outer one.
        for (int32_t row = 0; row < RIPGetHeight(image) && same; ++row) {
            RIPReadRowRGB(image, row, rgb.data());
            for (int32_t x = 0; x < RIPGetWidth(image); ++x) {
                const uint8_t* p = &rgb[static_cast<size_t>(x) * 3];
                // Packs the bytes as opaque alpha, red, green, blue: black is 0xFF000000 and white
                // 0xFFFFFFFF.
                const uint32_t want = 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
                if (view.GetPixel(x, row) != want) {
                    same = false;
                    break;
                }
            }
        }
    });
    return same;
}

class Conv1BitRenderTest : public ::testing::Test {
protected:
    // The previous child context is dropped before another of the same name is made under the
    // application's context, so one test can open several images or cases in turn. The pointer in
    // ds is renewed with it.
    void Open(_RIMAGE* image) {
        child.reset();
        child.emplace(app.GetAppDataContext(), L"WConv1BitDS");
        ds = AdoptDataSource(
            child->Get(), DataSource<WConv1BitDS>::CreateDataSourceInstance(child->GetDataSourceProvider()));
        ASSERT_NE(ds, nullptr);
        ds->SetSrcImage(image);
    }
    // The player runs inside ShowConvertBW1BitDlg, so it sees the live record and the current
    // result image. It is unregistered before the next run registers its own.
    int Run(EVK_CONV1BIT_PARAMS& record, std::function<void(DialogSession&)> player) {
        app.ui().RegisterDialogPlayer(kDialog, [&](DialogSession& s) { player(s); });
        const int r = ds->ShowConvertBW1BitDlg(&record);
        app.ui().UnregisterDialogPlayer(kDialog);
        return r;
    }

    // Members are destroyed in reverse order, so the child context goes before the source image
    // and before the application whose context is its parent.
    TestApplication app;
    probe::ImagePtr source = probe::MakeTestImage(97, 53);
    std::optional<DataContext> child;
    WConv1BitDS* ds = nullptr;
};

TEST_F(Conv1BitRenderTest, ResultAfterAMethodChangeIsTheRastersConversion) {
    ASSERT_TRUE(kScratchHome);
    const _RIMAGE* src = source.get();
    // Pairs the dialog's numbers with the library's, which differ: method 2 is render type 8, and
    // under method 5 the screens 0 to 3 are halftone screens 1 to 4, while 4 and 5 are render
    // types of the same number. Method 0 expects intensity 100 although the record says 60.
    struct Case {
        int method, screen; // screen -1: the method alone
        int intensity;
        // Called inside the player, so each case builds its reference only when it runs.
        std::function<probe::ImagePtr()> expected;
    } cases[] = {
        {0, -1, 60, [&] { return Converted(src, 1, 100); }},
        {1, -1, 60, [&] { return Converted(src, 3, 60); }},
        {2, -1, 60, [&] { return Converted(src, 8, 60); }},
        {3, -1, 60, [&] { return Converted(src, 7, 60); }},
        {4, -1, 60, [&] { return Converted(src, 2, 60); }},
        {6, -1, 60, [&] { return Converted(src, 9, 60); }},
        {1, -1, 0, [&] { return Converted(src, 1, 100); }}, // intensity 0: no dither
        {5, 0, 60, [&] { return Screened(src, 1, 30, 4); }},
        {5, 1, 60, [&] { return Screened(src, 2, 30, 4); }},
        {5, 2, 60, [&] { return Screened(src, 3, 30, 4); }},
        {5, 3, 60, [&] { return Screened(src, 4, 30, 4); }},
        {5, 4, 60, [&] { return Converted(src, 4, 60); }},
        {5, 5, 60, [&] { return Converted(src, 5, 60); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "method " << c.method << " screen " << c.screen << " intensity " << c.intensity);
        Open(source.get());
        // Opens as Floyd-Steinberg (method 1) with a 30 degree screen, cell 4 at 72 dpi.
        EVK_CONV1BIT_PARAMS record{3, 0, 30, 4, 128, c.intensity, UNIT_INCH, 2834646.0};
        Run(record, [&](DialogSession& s) {
            s.Get<WXmlNode>(L"ConvMethodList");
            s.Get<WXmlNode>(L"ScreenTypeList");
            // The screen is chosen before the method, so the method change further down already
            // renders with it.
            if (c.screen >= 0) {
                WXmlDoc doc;
                WXmlNode screen = doc.CreateNode(L"itemData");
                screen.Attribute(L"@itemID").SetInt(c.screen);
                s.Put<WXmlNode>(L"ScreenType", screen);
            }
            // Move away and back, so that every case is a change of method.
            WXmlDoc doc;
            WXmlNode away = doc.CreateNode(L"itemData"), method = doc.CreateNode(L"itemData");
            // The detour is 0, or 2 when 0 is the target, so it differs from the target in every
            // case. Without it, the cases for method 1 would put the method the dialog opened with
            // and change nothing.
            away.Attribute(L"@itemID").SetInt(c.method == 0 ? 2 : 0);
            method.Attribute(L"@itemID").SetInt(c.method);
            s.Put<WXmlNode>(L"ConvMethod", away);
            s.Put<WXmlNode>(L"ConvMethod", method);
            probe::ImagePtr want = c.expected();
            EXPECT_TRUE(probe::SamePixels(ds->GetResultImage(), want.get()));
            // The first check covers the render, this one that the view has picked up the same
            // image.
            EXPECT_TRUE(ViewShows(s, ds->GetResultImage()));
        });
    }
}

TEST_F(Conv1BitRenderTest, ThresholdOtherThan128ChoosesTheExplicitThreshold) {
    // A uniform gray of 127: black under the plain conversion (threshold 128),
    // white under the explicit threshold 127.
    const int w = 40, h = 30;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3, 127);
    probe::ImagePtr gray127(RIPCreateImageEx2(RIP_TYPE_RGB, w, h, 0, 0, 1, nullptr, rgb.data(), nullptr));
    const CLR_COLORSPEC white = [] {
        CLR_COLORSPEC c;
        c.MakeRGB(255, 255, 255);
        return c;
    }();
    probe::ImagePtr allWhite(RIPCreateImageEx2(RIP_TYPE_BW, w, h, 0, 0, 1, &white, nullptr, nullptr));
    // Gray 127 lies below 255, so the cut turns every pixel black. This gives a black reference
    // that does not rest on the plain conversion.
    probe::ImagePtr allBlack = Thresholded(gray127.get(), 255);

    Open(gray127.get());
    EVK_CONV1BIT_PARAMS record{1, 0, 45, 2, 128, 100, UNIT_INCH, 2834646.0};
    Run(record, [&](DialogSession& s) {
        EXPECT_TRUE(probe::SamePixels(ds->GetResultImage(), allBlack.get()));
        probe::ImagePtr plain = Converted(gray127.get(), 1, 100);
        EXPECT_TRUE(probe::SamePixels(ds->GetResultImage(), plain.get()));
        // A pixel is white once its gray reaches the threshold: 127 passes at 127 but not at 128.
        // Going back to 128 afterwards must turn the picture black again.
        s.Put<double>(L"ThresholdValue", 127.0);
        EXPECT_TRUE(probe::SamePixels(ds->GetResultImage(), allWhite.get()));
        s.Put<double>(L"ThresholdValue", 128.0);
        EXPECT_TRUE(probe::SamePixels(ds->GetResultImage(), allBlack.get()));
    });

    // On a picture with every gray level the explicit threshold is the raster's.
    Open(source.get());
    // The 90 is in the record from the start and the player changes nothing, so the render made on
    // opening must already use it.
    EVK_CONV1BIT_PARAMS r2{1, 0, 45, 2, 90, 100, UNIT_INCH, 2834646.0};
    Run(r2, [&](DialogSession&) {
        probe::ImagePtr want = Thresholded(source.get(), 90);
        EXPECT_TRUE(probe::SamePixels(ds->GetResultImage(), want.get()));
    });
}

// Each reference is made in one call over all 2077 rows, so a screen that started afresh at a
// band's edge would differ from it there.
TEST_F(Conv1BitRenderTest, TallPicturesGetTheThresholdAndScreensOfTheWholePicture) {
    // Taller than one band of the render's gray, with a short last band; the
    // screens' cells cross the bands' edges.
    probe::ImagePtr tall = probe::MakeTestImage(61, 2077);
    struct Case {
        int screenType, angle, cellSize, threshold;
    };
    // Screen type 0 is the plain threshold, so only that case has a threshold other than 128; the
    // others vary angle and cell size.
    for (const Case c : {Case{0, 45, 2, 77}, Case{1, 30, 7, 128}, Case{2, 45, 5, 128}, Case{3, 0, 9, 128},
                         Case{4, 60, 11, 128}}) {
        SCOPED_TRACE(::testing::Message() << "screen " << c.screenType << ", threshold " << c.threshold);
        Open(tall.get());
        EVK_CONV1BIT_PARAMS record{1, c.screenType, c.angle, c.cellSize, c.threshold, 100, UNIT_INCH, 2834646.0};
        Run(record, [&](DialogSession&) {
            // The cell size as the dialog keeps it (through its frequency).
            probe::ImagePtr want = c.screenType == 0
                                       ? Thresholded(tall.get(), c.threshold)
                                       : Screened(tall.get(), c.screenType, c.angle, record.cellSize);
            EXPECT_TRUE(probe::SamePixels(ds->GetResultImage(), want.get()));
        });
    }
}

// Every byte of the rows' pixels, the last byte's bits past the width too.
bool SameBytes(const _RIMAGE* a, const _RIMAGE* b) {
    // The row comparison below needs equal sizes, or it would read past the smaller image.
    if (RIPGetWidth(a) != RIPGetWidth(b) || RIPGetHeight(a) != RIPGetHeight(b)) return false;
    // Rounds the width up to whole bytes: 6001 pixels give (6001 + 7) / 8 = 751 bytes, the last of
    // them holding a single pixel. Row padding beyond these bytes is not compared.
    const size_t packed = (static_cast<size_t>(RIPGetWidth(a)) + 7) / 8;
    for (int32_t row = 0; row < RIPGetHeight(a); ++row)
        if (std::memcmp(RIPGetRowPtr(a, row), RIPGetRowPtr(b, row), packed) != 0) return false;
    return true;
}

TEST_F(Conv1BitRenderTest, EveryThreadCountGivesThePixelsOfTheWholePicture) {
    // Wide enough for the bands to be shared among the threads, a short last
    // band, and a width that ends inside a byte.
    probe::ImagePtr wide = probe::MakeTestImage(6001, 300);
    struct Case {
        int renderType, screenType, angle, cellSize, threshold;
    };
    for (int threads : {1, 3, 7}) {
        ASSERT_TRUE(RIPSetMaxThreads(threads));
        // The first three cases share render type 1 and are told apart by their screen type; the
        // last has render type 2, where the expected image depends on the intensity.
        for (const Case c : {Case{1, 0, 45, 2, 77}, Case{1, 1, 30, 7, 128}, Case{1, 4, 60, 11, 128},
                             Case{2, 0, 45, 2, 128}}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads, render " << c.renderType << " screen "
                                              << c.screenType << ", threshold " << c.threshold);
            Open(wide.get());
            EVK_CONV1BIT_PARAMS record{c.renderType, c.screenType, c.angle, c.cellSize, c.threshold, 60,
                                       UNIT_INCH,    2834646.0};
            Run(record, [&](DialogSession& s) {
                // A render into a result the view shares, as every change after the first.
                s.Put<double>(L"IntensityValue", 70.0);
                // Uses the intensity 70 just put, not the 60 the record started with.
                probe::ImagePtr want = c.renderType == 2   ? Converted(wide.get(), 2, 70)
                                       : c.screenType == 0 ? Thresholded(wide.get(), c.threshold)
                                                           : Screened(wide.get(), c.screenType, c.angle,
                                                                      record.cellSize);
                EXPECT_TRUE(SameBytes(ds->GetResultImage(), want.get()));
                EXPECT_TRUE(ViewShows(s, ds->GetResultImage()));
            });
        }
    }
    // The limit belongs to the library and not to the fixture, so it would stay at 7 for the tests
    // that run later.
    RIPSetMaxThreads(0);
}

TEST_F(Conv1BitRenderTest, AFailedRenderLeavesTheResultAndItsViewAsTheyWere) {
    // The record is live: a screen type the raster library does not know
    // makes the halftone fail on every band.
    probe::ImagePtr wide = probe::MakeTestImage(6001, 300);
    for (int threads : {1, 4}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        ASSERT_TRUE(RIPSetMaxThreads(threads));
        Open(wide.get());
        EVK_CONV1BIT_PARAMS record{1, 1, 45, 5, 128, 100, UNIT_INCH, 2834646.0};
        Run(record, [&](DialogSession& s) {
            // Two good renders come first, so the failing one meets a result that has already been
            // rendered again since the dialog opened.
            s.Put<double>(L"AngleVal", 30.0);
            s.Put<double>(L"AngleVal", 60.0);
            // A copy of the pixels is needed, because the pointer alone would later compare the
            // result image with itself.
            probe::ImagePtr shown(RIPDuplicateImage(ds->GetResultImage()));
            record.screenType = 9;
            // Drops the names from the good renders, so the list below belongs to the failing
            // change alone.
            s.ClearAnnouncements();
            s.Put<double>(L"AngleVal", 10.0);
            // The angle and the preview are announced even though the render failed, so a view
            // that reads the image again must still find the old pixels.
            EXPECT_EQ(probe::Names(s), (std::vector<VtlStringT>{L"ResultPreviewImage,PreviewImageList",
                                                                L"AngleVal,ResultPreviewImage"}));
            EXPECT_TRUE(SameBytes(ds->GetResultImage(), shown.get()));
            EXPECT_TRUE(ViewShows(s, shown.get()));
            // The next good render is whole again.
            record.screenType = 1;
            s.Put<double>(L"AngleVal", 20.0);
            // The reference has the angle 20 of the last put; the 10 from the failed render leaves
            // no trace.
            probe::ImagePtr want = Screened(wide.get(), 1, 20, record.cellSize);
            EXPECT_TRUE(SameBytes(ds->GetResultImage(), want.get()));
        });
    }
    RIPSetMaxThreads(0);
}

TEST_F(Conv1BitRenderTest, ThresholdsOutsideTheByteRangeClipInsteadOfWrapping) {
    // The record keeps what the user typed; the rendering uses the nearest
    // threshold a byte can hold (300 used to act as 44, -5 as 251).
    struct Case {
        // The first number goes into the record, the second is the cut the reference is made with.
        // The values 255 and 0 are the edges that pass unchanged.
        int threshold, used;
    } cases[] = {{256, 255}, {300, 255}, {100000, 255}, {-5, 0}, {-300, 0}, {255, 255}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "threshold " << c.threshold);
        Open(source.get());
        EVK_CONV1BIT_PARAMS record{1, 0, 45, 2, c.threshold, 100, UNIT_INCH, 2834646.0};
        Run(record, [&](DialogSession& s) {
            probe::ImagePtr want = Thresholded(source.get(), c.used);
            EXPECT_TRUE(probe::SamePixels(ds->GetResultImage(), want.get()));
            EXPECT_DOUBLE_EQ(s.Get<double>(L"ThresholdValue"), c.threshold);
        });
        // Checked once more after the dialog has ended, so a clipped value written back at the end
        // would show.
        EXPECT_EQ(record.threshold, c.threshold);
    }
}

TEST_F(Conv1BitRenderTest, TheSourceIsNeverChanged) {
    // Taken before the dialog gets the image, so it holds the untouched pixels.
    probe::ImagePtr copy(RIPDuplicateImage(source.get()));
    Open(source.get());
    EVK_CONV1BIT_PARAMS record{1, 1, 45, 2, 128, 100, UNIT_INCH, 2834646.0};
    Run(record, [&](DialogSession& s) {
        s.Put<double>(L"AngleVal", 10.0);
        s.Call(L"ZoomToFitPreview");
    });
    EXPECT_TRUE(probe::SamePixels(source.get(), copy.get()));
    // The data source hands back the very image it was given, not a copy.
    EXPECT_EQ(ds->GetSrcImage(), source.get());
}

} // namespace
