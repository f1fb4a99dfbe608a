// The crop dialog in the host: its script steps (colour source, embedded
// selector, eyedropper pick at an image position), the paint and paper
// options, the drawn swatches, and bad input that leaves "effects.ini" alone.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/crop_host.h"
#include "host/imageio.h"
#include "host/run.h"
#include "in_process.h"
#include "platform/painting/painter.h"
#include "platform/raster/rip.h"
#include "support/test_app.h"

using namespace evkhost;

namespace {

// Drives the crop dialog from the command line and checks what the host prints, draws and saves.
// The fixture writes an RGB picture and its gray copy into a scratch directory, and Run puts the
// common arguments, with a home and an output folder in that directory, before those of the test.
// Runs within one test therefore share one "effects.ini", while TearDown removes it before the
// next test. The last test needs no dialog and calls the pixel reading function directly.
class CropHost : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeScratchDir("crop-host");
        // A 40 x 30 picture: a mid-gray inside, a border of rgb(46,120,180)
        // five pixels wide.
        RasterPtr rgb = MakeImageFromPixels(RIP_TYPE_RGB, 40, 30, kDefaultDotsPerKm, [](int x, int y) {
            // Columns 0 to 4 and 35 to 39 and rows 0 to 4 and 25 to 29 are border, so a pick at 2,
            // 3 hits the border colour and one at 20, 15 would hit the gray.
            bool border = x < 5 || y < 5 || x >= 35 || y >= 25;
            return border ? 0xFF2E78B4u : 0xFF808080u;
        });
        WritePngFile(rgb.get(), dir / "rgb.png");
        // The gray picture is converted from the RGB one so that both have the same border
        // geometry. The border's rgb(46,120,180) comes out as gray 105, the value the eyedropper
        // test expects.
        RasterPtr gray(RIPCreateImageEx2(RIP_TYPE_GRAY8, 40, 30, 0, 0, 1, nullptr, nullptr, nullptr));
        RIPConvertImageToImage(nullptr, gray.get(), 0, 0, rgb.get(), 0, 0, 40, 30);
        WritePngFile(gray.get(), dir / "gray.png");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    InProcessRun Run(std::vector<std::string> args) {
        // The common arguments go in front, with the program name first as in a real argument
        // vector, so the test's own arguments follow in the order given. That order matters
        // because the "-e" steps build on one another.
        args.insert(args.begin(), {"evkhost", "--dialog", "crop", "--home", (dir / "home").string(), "--out",
                                   (dir / "out").string()});
        return RunHostMain(std::move(args));
    }
    std::filesystem::path Ini() { return dir / "home" / "config" / "effects.ini"; }

    std::filesystem::path dir;
};

TEST_F(CropHost, EyedropperOnTheBorderOfAGrayImageAndTheSelector) {
    // The pick is reported as rgb(105,105,105), but the selected colour is expected as gray(105),
    // in the image's own colour type. The selector's red is likewise expected as gray(77). It is
    // chosen while the source is paper, and after "source custom" the accepted record must still
    // hold gray(77), not the earlier pick.
    InProcessRun r =
        Run({(dir / "gray.png").string(), "-e", "set ModeSelection a73603e7-3b85-2788-4730-4ec0c3f3371b",
             "-e", "set NormalToleranceValue 12.5", "-e", "eyedropper 2 3", "-e",
             "check SelectedColorSpec gray(105)", "-e", "source paper", "-e", "selector rgb(255,0,0)", "-e",
             "check SelectedColorSpec gray(77)", "-e", "source custom", "-e", "ok"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "picked rgb(105,105,105) at 2, 3")) << r.out;
    // The mode set by its GUID appears in the record as the number 1, and the tolerance 12.5 as
    // the whole number 13, so the half is rounded up and not cut off.
    EXPECT_TRUE(Contains(r.out, "  mode = 1\n  normal = 13\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "  color = gray(77)")) << r.out;
    const std::string ini = ReadBytes(Ini());
    EXPECT_FALSE(ini.empty());
}

TEST_F(CropHost, PaintAndPaperOptionsAndDrawnSwatches) {
    // Both previews are drawn before "ok", while the dialog still runs. The paper colour is given
    // in gray on an RGB picture, so its swatch also covers the conversion to rgb(64,64,64).
    InProcessRun r = Run({(dir / "rgb.png").string(), "--paint", "rgb(10,20,30)", "--paper", "gray(64)", "-e",
                          "draw PaintColorPreviewXmlItem paint.png 20 16 from PreviewImageList", "-e",
                          "draw PaperColorPreviewXmlItem paper.png 20 16 from PreviewImageList", "-e",
                          "source paint", "-e", "ok"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "  color = rgb(10,20,30)")) << r.out;
    // The drawn PNG: the frame in the scheme's entry 21, one pixel wide at 96
    // dots per inch, the fill the (converted) colour.
    const Framework::Theme::ARGB frame =
        Framework::WindowSchemeMgr::GetInstance().GetCurrentScheme().GetColor(21);
    struct {
        const char* file;
        uint8_t fill[3];
    } swatches[] = {{"paint.png", {10, 20, 30}}, {"paper.png", {64, 64, 64}}};
    for (const auto& s : swatches) {
        RasterPtr png = ReadImageFile(dir / "out" / s.file);
        // The byte offsets below assume three bytes per pixel and at least 20 pixels in a row, so
        // a wrong type or width must stop the test before the rows are read.
        ASSERT_EQ(RIPGetImageType(png.get()), uint32_t(RIP_TYPE_RGB)) << s.file;
        ASSERT_EQ(RIPGetWidth(png.get()), 20);
        const uint8_t* top = RIPGetRowPtr(const_cast<const _RIMAGE*>(png.get()), 0);
        // Row 8 is halfway down the 16 rows, clear of the top and bottom frame.
        const uint8_t* middle = RIPGetRowPtr(const_cast<const _RIMAGE*>(png.get()), 8);
        // Bytes 30 to 32 are pixel 10 of the top row, the middle of the upper frame line.
        EXPECT_EQ((std::vector<int>{top[30], top[31], top[32]}),
                  (std::vector<int>{frame.r, frame.g, frame.b}))
            << s.file;
        EXPECT_EQ((std::vector<int>{middle[0], middle[1], middle[2]}),
                  (std::vector<int>{frame.r, frame.g, frame.b}))
            << s.file;
        // Pixel 1 must already have the fill colour while pixel 0 has the frame's, which proves
        // that the frame is exactly one pixel wide on the left.
        EXPECT_EQ((std::vector<int>{middle[3], middle[4], middle[5]}),
                  (std::vector<int>{s.fill[0], s.fill[1], s.fill[2]}))
            << s.file;
    }
}

// The mode and the colour source are offered by their captions: --list shows
// them under the two selection texts, and a script picks them by caption (or
// still by the item GUID), as the dialog's lists would.
TEST_F(CropHost, CaptionsPickTheModeAndTheColourSource) {
    InProcessRun list = Run({"--list", (dir / "rgb.png").string()});
    ASSERT_EQ(list.code, 0) << list.err;
    // Each expected part is one string over several lines, so the check covers the order of the
    // values and that nothing stands between them, not just their presence.
    for (const char* part : {"    property ColorSelection : text\n"
                             "      value c30949ed-7ef5-5b8c-49ec-e7ebba4b5cdc @text=\"Paint colour\"\n"
                             "      value 48183580-33e6-71b0-4441-eb4f3dd05493 @text=\"Paper colour\"\n"
                             "      value 592ef50c-7c51-b78f-4e56-0ff3ba8b5319 @text=\"Custom colour\"\n",
                             "    property ModeSelection : text\n"
                             "      value 7f619d86-ba8e-f28b-4f00-999b2e6fe7ea @text=\"Crop mode 1\"\n"
                             "      value a73603e7-3b85-2788-4730-4ec0c3f3371b @text=\"Crop mode 2\"\n"})
        EXPECT_TRUE(Contains(list.out, part)) << part << "\n" << list.out;

    // The second case first moves to mode 2 by GUID and then back by caption. Its "mode = 0"
    // therefore shows that the caption took effect, which an untouched starting value would not.
    struct {
        std::vector<std::string> steps;
        const char* record; // in the accepted record
    } cases[] = {
        {{"set ModeSelection @text=\"Crop mode 2\"",
          "check ModeSelection a73603e7-3b85-2788-4730-4ec0c3f3371b"},
         "  mode = 1\n"},
        {{"set ModeSelection a73603e7-3b85-2788-4730-4ec0c3f3371b", "set ModeSelection @text=\"Crop mode 1\"",
          "check ModeSelection @text=\"Crop mode 1\""},
         "  mode = 0\n"},
        {{"set ColorSelection @text=\"Paper colour\"", "check ColorSelection @text=\"Paper colour\""},
         "  color = rgb(64,64,64)\n"},
        {{"set ColorSelection @text=\"Paint colour\""}, "  color = rgb(10,20,30)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps.front());
        // Paint and paper get different colours, so the record tells which source the caption
        // picked. The paper's gray(64) is expected as rgb(64,64,64) because the picture is RGB.
        std::vector<std::string> args = {(dir / "rgb.png").string(), "--paint", "rgb(10,20,30)", "--paper",
                                         "gray(64)"};
        for (const std::string& step : c.steps)
            args.insert(args.end(), {"-e", step});
        // The "ok" comes last because the checks read the accepted record.
        args.insert(args.end(), {"-e", "ok"});
        InProcessRun r = Run(args);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(Contains(r.out, c.record)) << r.out;
    }
}

// Bad input from a script or the command line: a clear message, exit code 2,
// and the settings of an earlier accepted run stay as they were.
TEST_F(CropHost, BadInputLeavesTheSettingsAlone) {
    // This accepted run creates the settings that the bad runs are compared with. If the file were
    // empty here, the later comparisons could pass without proving anything.
    ASSERT_EQ(Run({(dir / "rgb.png").string(), "-e", "set HToleranceValue 7", "-e", "ok"}).code, 0);
    const std::string before = ReadBytes(Ini());
    ASSERT_FALSE(before.empty());
    // Each case ends in "ok", so a host that merely skipped the bad input would go on to accept
    // the dialog and fail the exit code check. The case with tolerance 5 has a valid change before
    // the bad pick, and that change must not be saved either. Column 40 is the first one outside a
    // picture 40 pixels wide.
    struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"-e", "source nowhere", "-e", "ok"}, "unknown colour source \"nowhere\""},
        {{"-e", "set NormalToleranceValue nan", "-e", "ok"}, "\"nan\" is not a number"},
        {{"-e", "set NormalToleranceValue 5", "-e", "eyedropper 40 3", "-e", "ok"},
         "40, 3 is outside the image (40 x 30)"},
        {{"-e", "eyedropper -1 0", "-e", "ok"}, "is outside the image"},
        {{"-e", "selector rgb(1,2)", "-e", "ok"}, "selector takes one colour"},
        {{"--paint", "purple", "-e", "ok"}, "--paint \"purple\" is not a colour"},
        // A caption that names no value: the captions, and the nearest of them.
        {{"-e", "set ModeSelection @text=\"Crop mode 3\"", "-e", "ok"},
         "no value of ModeSelection has the caption \"Crop mode 3\" (captions: \"Crop mode 1\", \"Crop mode "
         "2\"; nearest: \"Crop mode 1\", \"Crop mode 2\")"},
        {{"-e", "set ColorSelection @text=\"Paper color\"", "-e", "ok"},
         "no value of ColorSelection has the caption \"Paper color\" (captions: \"Paint colour\", \"Paper "
         "colour\", \"Custom colour\"; nearest: \"Paper colour\")"},
        {{"-e", "set ColorSelection @text=Sky", "-e", "ok"},
         "has the caption \"Sky\" (captions: \"Paint colour\", \"Paper colour\", \"Custom colour\")"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {(dir / "rgb.png").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        InProcessRun r = Run(args);
        EXPECT_EQ(r.code, 2) << c.message << "\n" << r.out << r.err;
        EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
        EXPECT_EQ(ReadBytes(Ini()), before) << c.message;
    }
}

// The two rows differ, 0x10 (16) above and 0xF0 (240) below, so a reader that counted from the
// bottom would swap the results. In this 3 x 2 image column 3 and row 2 are the first positions
// outside, and they must give false, as must a null image.
TEST(CropHostPixels, ScreenColourOfAPixelCountsRowsFromTheTop) {
    RasterPtr img = MakeImageFromPixels(RIP_TYPE_GRAY8, 3, 2, kDefaultDotsPerKm,
                                        [](int x, int y) { return y == 0 ? 0xFF101010u : 0xFFF0F0F0u; });
    CLR_COLORSPEC c;
    ASSERT_TRUE(ScreenColourOfPixel(img.get(), 2, 0, c));
    EXPECT_EQ(c, CLR_COLORSPEC().MakeRGB(16, 16, 16));
    ASSERT_TRUE(ScreenColourOfPixel(img.get(), 0, 1, c));
    EXPECT_EQ(c, CLR_COLORSPEC().MakeRGB(240, 240, 240));
    EXPECT_FALSE(ScreenColourOfPixel(img.get(), 3, 0, c));
    EXPECT_FALSE(ScreenColourOfPixel(img.get(), 0, 2, c));
    EXPECT_FALSE(ScreenColourOfPixel(nullptr, 0, 0, c));
}

} // namespace
