// How often the paletted dialog renders its result: once when it opens and
// once for each value change, however many announcements and listeners a
// change passes through; what it announces and the pixels it shows stay
// those of a render of every trigger.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "paletted_pages_fixture.h"
#include "preset_seed.h"

#include "evk_palette_chooser.h"
#include "platform/palettemgr/features.h"

namespace {

using namespace pages;
namespace EightBit = Features::Color::Palettes::EightBit;
// Opens the paletted dialog in scripted sessions and compares its render counter, announcements,
// palette and result picture with values worked out beside it. SetUp stores one record as the
// last-used values and each test hands that record to Run, so every dialog opens from the same
// settings. A player then writes through the registered names and reads the outcome from the data
// source. In the table of changes all entries share one dialog, so each starts from the values the
// entries before it left.
constexpr const wchar_t* kChooser = L"WConvertToPalettedDialogDS";

// The record's palette is the one its values give the source.
bool PaletteOfValues(const _RIMAGE* source, ConvertToPalettedParams r) {
    // The parameters arrive by value, so whatever this call writes into them stays out of the
    // dialog's own record.
    __RPALETTE* fresh = IMGGetPalette(source, &r, nullptr, nullptr);
    const uint32_t n = RIPGetPaletteSize(fresh);
    // Unequal sizes clear the flag before the loop starts, so no entry is read past the end of the
    // shorter palette.
    bool same = n == RIPGetPaletteSize(r.palette);
    for (uint32_t i = 0; same && i < n; ++i) {
        BYTE a[3], b[3];
        RIPGetPaletteEntry(fresh, int32_t(i), &a[0], &a[1], &a[2]);
        RIPGetPaletteEntry(r.palette, int32_t(i), &b[0], &b[1], &b[2]);
        same = a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    }
    // Only the palette made here is destroyed; r.palette belongs to the record and is still in use
    // by the dialog.
    RIPDestroyPalette(fresh);
    return same;
}

std::vector<std::string> Texts(const DialogSession& s) {
    // One string stands for one announcement, with its names still joined. Comparing the whole
    // vector therefore checks the number, the order and the grouping of announcements at once.
    std::vector<std::string> out;
    for (const auto& a : s.Announcements())
        out.push_back(VtlPlatform::ToUtf8(a.source.c_str()) + ": " + VtlPlatform::ToUtf8(a.names.c_str()));
    return out;
}

WXmlNode ItemWithGuid(const Features::FeatureId& id) {
    // The document is static because the returned node lives in it and is used after this function
    // returns. Each call adds one more child to the same root.
    static WXmlDoc doc = WXmlDoc::CreateFromString(L"<items/>");
    WXmlNode item = doc.GetRootNode().CreateChild(L"itemData");
    item.Attribute(L"guid").SetString(id.guid);
    return item;
}

// These texts are compared character for character, so the order of the names inside an
// announcement counts too.
constexpr const char* kShown = "PalettedDS: ResultPreviewImage,PreviewImageList";
constexpr const char* kPaletteLists =
    "PalettedPageDS: PaletteColors,SelectedColors,PaletteImageList,IsButtonEnabled";
constexpr const char* kPaletteTexts = "PalettedPageDS: IndexText,RGBText,HexText";

class RenderOnceTest : public PalettedRunTest {
protected:
    void SetUp() override {
        PalettedRunTest::SetUp();
        image = probe::MakeTestImage(61, 37);
        // The last-used values: an optimized palette with Floyd-Steinberg.
        record = Record(3, 64);
        record.ditherType = 1;
        // Stored after ditherType is set; stored earlier, the last-used values would differ from
        // the record that the tests pass to Run.
        presetseed::StoreAsLastUsed(record);
    }
    ConvertToPalettedParams record;
};

TEST_F(RenderOnceTest, OpeningRendersOnceAndShowsTheOpeningValues) {
    Run(record, [&](DialogSession& s) {
        PalettedDS* ds = Main(s);
        // Read before the player writes anything, so the 1 is the opening render alone.
        EXPECT_EQ(ds->RenderCount(), 1u);
        // The record is captured by reference, so these two lines show that opening left the
        // caller's type and dithering as SetUp chose them.
        EXPECT_EQ(record.paletteType, 3);
        EXPECT_EQ(record.ditherType, 1);
        EXPECT_TRUE(SameColours(ds->GetResultImage(), Expected(image.get(), record).get()));
        s.End(false);
    });
}

// Each change: what it writes, the announcements it makes, and whether its
// values give another picture (a change that gives the same values, as
// "ZoomToFitPreview" does, renders nothing).
struct Change {
    const char* name;
    std::function<void(DialogSession&)> write;
    std::vector<std::string> announced;
    // An exact number, not an upper limit: a missing render fails as well as a second one.
    unsigned renders;
};

TEST_F(RenderOnceTest, EachValueChangeRendersOnceWithTheAnnouncementsOfEveryTrigger) {
    // The order matters, as every entry but the zoom has to be a real change. Colors goes from 64
    // to 20 and later back to 64, and Smoothing is raised to 40 before the last entry sets it to
    // 0.
    const std::vector<Change> changes = {
        {"Colors",
         [](DialogSession& s) { s.Put<double>(L"Colors", 20.0, kOptions); },
         {"PalettedOptionsPageDS: Colors", kPaletteLists, kPaletteTexts, kShown},
         1},
        {"DitherIntensity",
         [](DialogSession& s) { s.Put<double>(L"DitherIntensity", 45.0, kOptions); },
         {"PalettedOptionsPageDS: DitherIntensity", kPaletteLists, kPaletteTexts, kShown},
         1},
        {"SelectedDitherType (Stucki)",
         [](DialogSession& s) {
             // The node comes from the dialog's own list; XPath counts from 1, so this is the
             // third item.
             s.Put<WXmlNode>(L"SelectedDitherType",
                             s.Get<WXmlNode>(L"DitherItems", kOptions).GetNode(L"itemData[3]"), kOptions);
         },
         {"PalettedOptionsPageDS: SelectedDitherType,IsEnabledDitherIntensity", kPaletteLists, kPaletteTexts,
          kShown},
         1},
        {"Smoothing",
         [](DialogSession& s) { s.Put<double>(L"Smoothing", 40.0, kOptions); },
         {"PalettedOptionsPageDS: Smoothing", kPaletteLists, kPaletteTexts, kShown},
         1},
        {"SelectedPalette (adaptive)",
         [](DialogSession& s) {
             // Written to the chooser, not to the options page, which hears of it as a listener
             // and announces its switches first.
             s.Put<WXmlNode>(L"SelectedPalette", ItemWithGuid(EightBit::Adaptive), kChooser);
         },
         // the chooser's own announcement is heard after its listener's render
         {"PalettedOptionsPageDS: IsEnabledSmoothing,IsColorRangeEnabled,IsColorPickerEnabled", kPaletteLists,
          kPaletteTexts, kShown, "WConvertToPalettedDialogDS: SelectedPalette"},
         1},
        {"Colors back",
         [](DialogSession& s) { s.Put<double>(L"Colors", 64.0, kOptions); },
         {"PalettedOptionsPageDS: Colors", kPaletteLists, kPaletteTexts, kShown},
         1},
        {"ZoomToFitPreview",
         [](DialogSession& s) { s.Call(L"ZoomToFitPreview", kMain); },
         {kPaletteLists, kPaletteTexts, kShown, "PalettedDS: SourcePreviewImage"},
         0},
        {"Smoothing off",
         [](DialogSession& s) { s.Put<double>(L"Smoothing", 0.0, kOptions); },
         {"PalettedOptionsPageDS: Smoothing", kPaletteLists, kPaletteTexts, kShown},
         1},
    };
    Run(record, [&](DialogSession& s) {
        PalettedDS* ds = Main(s);
        for (const Change& c : changes) {
            SCOPED_TRACE(c.name);
            // The counter runs on through the session, so only the difference belongs to this
            // change: before the second entry it is already 2.
            const size_t before = ds->RenderCount();
            s.ClearAnnouncements();
            c.write(s);
            EXPECT_EQ(Texts(s), c.announced);
            EXPECT_EQ(ds->RenderCount() - before, c.renders);
            // Checked apart from the picture, so that a palette left over from the values before
            // the change is noticed by itself.
            EXPECT_TRUE(PaletteOfValues(image.get(), *ds->GetRecord()));
            EXPECT_TRUE(SameColours(ds->GetResultImage(), Expected(image.get(), *ds->GetRecord()).get()));
        }
        s.End(false);
    });
}

TEST_F(RenderOnceTest, AGrayAndASixteenBitSourceRenderAsTheirWorkingImages) {
    // 16-bit gray works as 8-bit gray: the render's image, the palette's and
    // the expected conversion's are that one.
    probe::ImagePtr gray16(RIPCreateImageEx2(RIP_TYPE_GRAY16, 30, 20, 0, 0, 1, nullptr, nullptr, nullptr));
    // The 30 x 20 area starts at the origin and fits inside the 61 x 37 source. The 8-bit image is
    // then made from this one, not from the colour image, so it starts from the 16-bit values the
    // dialog gets.
    RIPConvertImageToImage(nullptr, gray16.get(), 0, 0, image.get(), 0, 0, 30, 20);
    probe::ImagePtr gray8(RIPCreateImageEx2(RIP_TYPE_GRAY8, 30, 20, 0, 0, 1, nullptr, nullptr, nullptr));
    RIPConvertImageToImage(nullptr, gray8.get(), 0, 0, gray16.get(), 0, 0, 30, 20);
    // Has to follow both conversions: the first reads the old image and the second reads gray16,
    // which is given away here.
    image = std::move(gray16);
    Run(record, [&](DialogSession& s) {
        PalettedDS* ds = Main(s);
        s.Put<double>(L"Smoothing", 25.0, kOptions);
        // One render for opening and one for the new smoothing; the 16-bit source adds none.
        EXPECT_EQ(ds->RenderCount(), 2u);
        EXPECT_TRUE(SameColours(ds->GetResultImage(), Expected(gray8.get(), *ds->GetRecord()).get()));
        s.End(false);
    });
}

} // namespace
