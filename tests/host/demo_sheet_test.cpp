// The demo's contact sheet: captions stay within their tile.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/demo_common.h"
#include "support/test_app.h"

namespace {

using evkhost::kThumbW;

// Checks how captions are shortened, first on the text and then on the drawn sheet. The first test
// passes strings to FitText and uses this measuring context and ValidUtf8 to verify that the
// result fits, is a clean prefix plus an ellipsis and wastes no room. The second writes a sheet
// with WriteSheet, reads the PNG back and counts dark pixels on either side of the first tile's
// right edge.
struct Cairo {
    evkhost::SurfacePtr surface{cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8)};
    // Declared after the surface because members are initialised in that order and the context is
    // created on it. The destructor body drops the context before the surface member is released.
    cairo_t* cr = cairo_create(surface.get());
    Cairo() {
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 13);
    }
    ~Cairo() { cairo_destroy(cr); }
    double Width(const std::string& s) const {
        cairo_text_extents_t e;
        cairo_text_extents(cr, s.c_str(), &e);
        // The advance counts trailing blanks, which leave no ink, while bearing plus width counts
        // ink that reaches past the advance. The larger of the two is the room the text needs.
        return std::max(e.x_advance, e.x_bearing + e.width);
    }
};

bool ValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the sequence length: 0xC3 >> 5 is 6, so two bytes, and 0xE2 >> 4 is
        // 14, so three. A continuation byte in lead position matches none of the patterns and
        // gives 0, which is rejected.
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

TEST(DemoSheet, CaptionsThatDoNotFitAreCutWithAnEllipsis) {
    Cairo c;
    const std::string ellipsis = "\xE2\x80\xA6";
    // Two-byte characters make a cut in the middle of a character show up as invalid UTF-8.
    std::string accents;
    for (int i = 0; i < 200; ++i)
        accents += "\xC3\xA9"; // e acute
    const struct {
        std::string text;
        bool cut;
    } cases[] = {
        {"Floyd-Steinberg, 0.12 s", false},
        {"", false},
        {std::string(300, 'W'), true},
        {accents, true},
        {"dither " + std::string(80, ' ') + std::string(200, 'x'), true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text.substr(0, 20));
        const std::string fitted = evkhost::FitText(c.cr, k.text, kThumbW);
        EXPECT_LE(c.Width(fitted), kThumbW);
        EXPECT_TRUE(ValidUtf8(fitted)) << fitted;
        if (!k.cut) {
            EXPECT_EQ(fitted, k.text);
            continue;
        }
        ASSERT_GE(fitted.size(), ellipsis.size());
        EXPECT_EQ(fitted.substr(fitted.size() - ellipsis.size()), ellipsis);
        const std::string kept = fitted.substr(0, fitted.size() - ellipsis.size());
        EXPECT_EQ(k.text.compare(0, kept.size(), kept), 0) << "not a prefix: " << fitted;
        EXPECT_FALSE(!kept.empty() && kept.back() == ' ') << fitted;
        // As much as fits: one more character would not (where no blanks were trimmed).
        size_t next = kept.size() + 1;
        // Moves on to the end of a whole character. With 10 bytes of accents kept, next starts at
        // 11, finds a continuation byte there and stops at 12.
        while (next < k.text.size() && (static_cast<unsigned char>(k.text[next]) & 0xC0) == 0x80)
            ++next;
        // Texts with blanks are left out because trimming them can free enough room for another
        // character.
        if (k.text.find(' ') == std::string::npos) {
            EXPECT_GT(c.Width(k.text.substr(0, next) + ellipsis), kThumbW) << fitted;
        }
    }
    // A very narrow width keeps the ellipsis alone.
    EXPECT_EQ(evkhost::FitText(c.cr, std::string(50, 'W'), 1), ellipsis);
}

// A long caption of the first tile does not run into the second tile.
TEST(DemoSheet, ALongCaptionStaysInItsTile) {
    const std::filesystem::path dir = MakeScratchDir("demo-sheet");
    // A one-pixel white thumbnail adds no dark pixels of its own to the count.
    auto white = [] {
        evkhost::SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
        cairo_t* cr = cairo_create(s.get());
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_destroy(cr);
        return s;
    };
    std::vector<evkhost::SheetRow> rows(1);
    rows[0].title = "row";
    rows[0].tiles.push_back({std::string(200, 'W'), "second line " + std::string(200, 'M'), white()});
    // The second tile has empty captions, so dark pixels found there must come from the first
    // tile's text.
    rows[0].tiles.push_back({"", "", white()});
    ASSERT_TRUE(evkhost::WriteSheet(rows, dir / "sheet.png"));
    evkhost::SurfacePtr sheet(cairo_image_surface_create_from_png((dir / "sheet.png").c_str()));
    ASSERT_EQ(cairo_surface_status(sheet.get()), CAIRO_STATUS_SUCCESS);
    const int w = cairo_image_surface_get_width(sheet.get()), h = cairo_image_surface_get_height(sheet.get());
    const int stride = cairo_image_surface_get_stride(sheet.get());
    const unsigned char* data = cairo_image_surface_get_data(sheet.get());
    auto dark = [&](int x, int y) {
        // Rows are found by the stride, which may exceed the width times four. The mask drops the
        // top byte, which holds no colour.
        const uint32_t p = *reinterpret_cast<const uint32_t*>(data + size_t(y) * stride + size_t(x) * 4);
        return (p & 0xFFFFFF) != 0xFFFFFF;
    };
    // Below the thumbnails' middle only the captions are drawn: the first
    // tile's within its 20-pixel margin and its width, none beyond.
    const int tileRight = 20 + kThumbW;
    int inside = 0, beyond = 0;
    for (int y = evkhost::kThumbH; y < h; ++y)
        for (int x = 0; x < w; ++x)
            (x < tileRight ? inside : beyond) += dark(x, y);
    // Without this check a sheet with no captions drawn at all would pass the next one.
    EXPECT_GT(inside, 0);
    EXPECT_EQ(beyond, 0);
}

} // namespace
