// The resample dialog in the host: a value the dialog ignores (a size, a
// percentage or a resolution of 0 or below, a super-resolution mode without an
// enlargement) is told, the run goes on, and the record keeps the old value.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/imageio.h"
#include "host/run.h"
#include "in_process.h"
#include "platform/raster/rip.h"
#include "support/test_app.h"

using namespace evkhost;

namespace {

class ResampleHost : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeScratchDir("resample-host");
        // 400 x 300 pixels at 72 dots per inch.
        RasterPtr gray =
            MakeImageFromPixels(RIP_TYPE_GRAY8, 400, 300, 0, [](int, int) { return 0xFF808080u; });
        WritePngFile(gray.get(), dir / "in.png");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    InProcessRun Run(const std::vector<std::string>& steps) {
        std::vector<std::string> args = {
            "evkhost", "--dialog", "resample", "--home", (dir / "home").string(), (dir / "in.png").string()};
        for (const std::string& s : steps)
            args.insert(args.end(), {"-e", s});
        args.insert(args.end(), {"-e", "ok"});
        return RunHostMain(std::move(args));
    }

    std::filesystem::path dir;
};

TEST_F(ResampleHost, IgnoredValuesAreToldAndTheRecordKeepsTheOldOnes) {
    struct Case {
        std::vector<std::string> steps;
        const char* told; // null: nothing is told
        const char* record;
    } cases[] = {
        {{"set WidthPercent 0"},
         "  the dialog kept its value (100): WidthPercent takes only values above 0\n",
         "  width = 400\n  height = 300\n"},
        {{"set HeightPercent -12.5"},
         "  the dialog kept its value (100): HeightPercent takes only values above 0\n",
         "  width = 400\n  height = 300\n"},
        {{"set HorizontalRes 0"},
         "  the dialog kept its value (72): HorizontalRes takes only values above 0\n",
         "  horizontalRes = 72\n  verticalRes = 72\n"},
        {{"set AspectRatio 0", "set VerticalRes -1"},
         "  the dialog kept its value (72): VerticalRes takes only values above 0\n",
         "  verticalRes = 72\n"},
        {{"set Width 0"}, "  the dialog kept its value (", "  width = 400\n"},
        {{"width 0"},
         "  the dialog kept its width (400 px): it takes only sizes above 0\n",
         "  width = 400\n"},
        {{"height -2 in"},
         "  the dialog kept its height (4.16667 in): it takes only sizes above 0\n",
         "  height = 300\n"},
        {{"resample-mode photograph"},
         "  the dialog kept its mode (abe94907-024d-4c02-be29-2dc2456b3efe)",
         "  mode = 0\n"},
        // Values the dialog takes, or the one it holds, pass without a word.
        {{"set WidthPercent 50"}, nullptr, "  width = 200\n  height = 150\n"},
        {{"set WidthPercent 0.5"}, nullptr, "  width = 4\n"}, // at least 1 %
        {{"set HorizontalRes 144"}, nullptr, "  horizontalRes = 144\n"},
        {{"set WidthPercent 100"}, nullptr, "  width = 400\n"},
        {{"width 200"}, nullptr, "  width = 200\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps.back());
        InProcessRun r = Run(c.steps);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        if (c.told) {
            EXPECT_TRUE(Contains(r.out, c.told)) << r.out;
        } else {
            EXPECT_FALSE(Contains(r.out, "the dialog kept")) << r.out;
        }
        EXPECT_TRUE(Contains(r.out, c.record)) << r.out;
    }
}

} // namespace
