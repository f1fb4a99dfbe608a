// The host's controls mode: each control in a headless window, played by its
// script, reporting to its parent and painted to a PNG file.
#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "in_process.h"
#include "support/test_app.h"

namespace {

// Runs the host once in controls mode through RunHostMain, then judges the run by two results: the
// text it printed and the PNG files in the "out" folder of a scratch directory. A nonzero exit
// code ends the test before either is looked at.
TEST(ControlsHost, PlaysEachControlAndWritesItsWindow) {
    const std::filesystem::path dir = MakeScratchDir("controls-host");
    const InProcessRun r = RunHostMain({"evkhost", "--controls", "--out", (dir / "out").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string& text = r.out;
    for (const char* expect : {"RIVN_VIEWSETTLED", "RIVN_PANNED", "RIVN_CENTERMARK", "RIVN_PIXELPICKED",
                               "zoom 2:1", "range low 33 high 70", "range low 60 high 87", "repeat 3",
                               "list notification 1029", "Choose a folder location", "(missing)"})
        EXPECT_NE(text.find(expect), std::string::npos) << expect << "\n" << text;
    EXPECT_EQ(text.find("repeat 4"), std::string::npos) << "the release stops the ticks";
    for (const char* png :
         {"controls-view.png", "controls-range.png", "controls-button.png", "controls-columns.png"}) {
        // When a file is missing or broken, cairo returns an error surface and not null, so the
        // failure shows in the status below and the destroy call is valid either way.
        cairo_surface_t* s = cairo_image_surface_create_from_png((dir / "out" / png).c_str());
        EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << png;
        cairo_surface_destroy(s);
    }
    std::filesystem::remove_all(dir);
}

} // namespace
