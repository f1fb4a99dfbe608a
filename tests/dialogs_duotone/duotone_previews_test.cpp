// The curve graph, the palette strip, the ink swatches and the result
// rendered through the duotone palette, drawn and read back pixel by pixel.
#include "dialogs_duotone/duotone_fixture.h"
#include "platform/skia/rsvdc.h"

namespace duo {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kGrid = 0xFFCCCCCC;

// Draws the image of a list under its name into a new device context.
std::unique_ptr<Framework::ImageDC> DrawItem(Framework::ImageList list, const VtlStringT& name, RECT rect,
                                             int width, int height) {
    auto dc = std::make_unique<Framework::ImageDC>(width, height);
    Framework::IImage* image = list->GetItem(name);
    EXPECT_NE(image, nullptr);
    if (!image) return dc;
    Framework::RSVCDC rsv = Framework::MakeRSVCDC(dc->get());
    Framework::IImage::DrawParams params{rect};
    image->Draw(rsv, params);
    image->Release();
    return dc;
}

std::unique_ptr<Framework::ImageDC> Graph(DialogSession& s, RECT rect = {0, 0, 102, 102}, int size = 102) {
    return DrawItem(s.Get<Framework::ImageList>(L"ImageList"), s.Get<VtlStringT>(L"Content"), rect, size,
                    size);
}

bool Dark(uint32_t pixel) {
    return ((pixel >> 16) & 0xFF) < 90 && ((pixel >> 8) & 0xFF) < 90 && (pixel & 0xFF) < 90;
}

TEST_F(DuotoneTest, TheGraphDrawsFrameGridCurveAndTheCurrentNode) {
    Run([&](DialogSession& s) {
        auto dc = Graph(s);
        EXPECT_EQ(dc->Pixel(0, 0), 0u);       // outside R: untouched
        EXPECT_EQ(dc->Pixel(1, 50), kBlack);  // frame
        EXPECT_EQ(dc->Pixel(5, 30), kWhite);  // background
        EXPECT_EQ(dc->Pixel(11, 30), kGrid);  // vertical grid line at 1 + 10
        EXPECT_EQ(dc->Pixel(30, 91), kGrid);  // horizontal grid line at 1 + 90
        EXPECT_TRUE(Dark(dc->Pixel(51, 51))); // the straight black curve
        EXPECT_EQ(dc->Pixel(45, 20), kWhite);

        // A new node at the middle: its circle is white inside, black around.
        probe::Press(s, 0.5, 0.5, Framework::ModifierLeftButton);
        dc = Graph(s);
        EXPECT_EQ(dc->Pixel(51, 51), kWhite);
        EXPECT_TRUE(Dark(dc->Pixel(51, 47)));
        // Another node once the selection moves on is filled black.
        probe::Press(s, 0.2, 0.8, Framework::ModifierLeftButton);
        dc = Graph(s);
        EXPECT_TRUE(Dark(dc->Pixel(51, 51)));
    });
}

TEST_F(DuotoneTest, ShowAllDrawsTheOtherInksUnderTheCurrentOne) {
    record->inkCount = 2;
    // Ink 2 (cyan) prints fully everywhere: its curve runs along the top.
    record->inks[1].handles->y = 255;
    for (int& v : record->inks[1].table)
        v = 255;
    Run([&](DialogSession& s) {
        EXPECT_EQ(Graph(s)->Pixel(55, 1), kBlack); // the frame only
        s.Put(L"ShowAll", 1);
        const uint32_t top = Graph(s)->Pixel(55, 1);
        EXPECT_EQ(top & 0xFF, 0xFFu);         // blue
        EXPECT_EQ((top >> 8) & 0xFF, 0xFFu);  // green
        EXPECT_LT((top >> 16) & 0xFF, 0x60u); // little red: cyan
        s.ClearAnnouncements();
        s.Put(L"ShowAll", 5); // still on
        EXPECT_TRUE(s.Announcements().empty());
    });
}

TEST_F(DuotoneTest, RectanglesTooSmallDrawNothing) {
    Run([&](DialogSession& s) {
        for (RECT r : {RECT{0, 0, 2, 2}, RECT{0, 0, 1, 40}, RECT{5, 5, 5, 9}}) {
            auto dc = Graph(s, r, 8);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    ASSERT_EQ(dc->Pixel(x, y), 0u) << r.right << "x" << r.bottom;
        }
    });
}

TEST_F(DuotoneTest, ThePaletteStripRunsFromTheLastEntryToTheFirst) {
    Run([&](DialogSession& s) {
        const VtlStringT name = s.Get<WXmlNode>(L"PalettePreviewXmlItem").Attribute(L"@icon").GetString();
        EXPECT_EQ(name, VtlStringT(DuotoneDS::kPalettePreviewName));
        Framework::ImageList list = s.Get<Framework::ImageList>(L"PalettePreviewImage");
        s.Get<Framework::ImageList>(L"PalettePreviewImage");
        EXPECT_EQ(list->GetCount(), 1u);

        // One black ink on a straight curve: entry e is gray e.
        auto wide = DrawItem(list, name, RECT{0, 0, 256, 16}, 256, 16);
        EXPECT_EQ(wide->Pixel(0, 8), kWhite);        // entry 255
        EXPECT_EQ(wide->Pixel(255, 8), kBlack);      // entry 0
        EXPECT_EQ(wide->Pixel(128, 8), 0xFF7F7F7Fu); // entry 127
        auto tall = DrawItem(list, name, RECT{0, 0, 16, 256}, 16, 257);
        EXPECT_EQ(tall->Pixel(8, 256), kWhite);   // entry 255 at the bottom
        EXPECT_EQ(tall->Pixel(8, 1), 0xFF000000); // entry 0 at the top
    });
}

TEST_F(DuotoneTest, InkSwatchesShowTheInkColours) {
    record->inkCount = 2;
    Run([&](DialogSession& s) {
        Framework::ImageList swatches = s.Get<Framework::ImageList>(L"TypesImageList");
        auto cyan = DrawItem(swatches, L"1", RECT{0, 0, 20, 16}, 20, 16);
        EXPECT_EQ(cyan->Pixel(10, 8), 0xFF00FFFFu);
        EXPECT_EQ(cyan->Pixel(2, 8), kBlack); // the frame of (2, 2, 18, 14)
        EXPECT_EQ(cyan->Pixel(17, 8), kBlack);
        EXPECT_EQ(cyan->Pixel(1, 8), 0u);
        EXPECT_EQ(cyan->Pixel(18, 8), 0u);
    });
}

TEST_F(DuotoneTest, TheResultShowsTheSourceGraysThroughTheDuotonePalette) {
    record->inkCount = 2;
    Run([&](DialogSession& s) {
        _RIMAGE* result = DS(s).GetResultImage();
        ASSERT_EQ(RIPGetImageType(result), RIP_TYPE_GRAY8);
        __RPALETTE* palette = RIPGetPalette(result);
        ASSERT_NE(palette, nullptr);
        EXPECT_EQ(RIPDoesImageOwnPalette(result), 1);
        for (int e : {0, 60, 200, 255})
            EXPECT_EQ(Entry(palette, e), Entry(DS(s).Palette(), e)) << e;
        // The gray levels are the source's.
        probe::ImagePtr gray(RIPCreateImageEx2(RIP_TYPE_GRAY8, 40, 24, 0, 0, 1, nullptr, nullptr, nullptr));
        RIPConvertImageToImage(nullptr, gray.get(), 0, 0, image.get(), 0, 0, 40, 24);
        EXPECT_EQ(std::memcmp(RIPGetRowPtr(result, 3), RIPGetRowPtr(gray.get(), 3), 40), 0);
        // Later renders keep the palette and change its colours.
        probe::Press(s, 0.5, 0.9, Framework::ModifierLeftButton);
        s.Call(L"OnCommitMarker");
        EXPECT_EQ(RIPGetPalette(result), palette);
        EXPECT_EQ(Entry(palette, 128), Entry(DS(s).Palette(), 128));
    });
}

} // namespace
} // namespace duo
