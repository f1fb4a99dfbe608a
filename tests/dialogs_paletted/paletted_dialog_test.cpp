// The paletted dialog run by the dialog manager and by its entry function,
// played through its registered names.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "preset_seed.h"

#include "dialogs/paletted/options_page.h"
#include "evk_entry.h"
#include "evk_manager.h"
#include "evk_params.h"
#include "evk_palette_chooser.h"
#include "evk_paletted.h"
#include "platform/imaging/imaging.h"
#include "platform/palettemgr/features.h"
#include "previews/pane_probe.h"
#include "support/test_app.h"

namespace {

using EVKD = CEVKDlgManagerBase::EVKD;
// The same identifier registers the player, selects the dialog to play and removes the player
// again.
const WCmnUI_Guid kDialog(PalettedDS::kDialogGuid);
constexpr const wchar_t* kOptions = L"PalettedOptionsPageDS";
constexpr const wchar_t* kMain = L"PalettedDS";

// Lets a unique_ptr free a palette through the library that made it.
struct PaletteDeleter {
    void operator()(__RPALETTE* p) const { RIPDestroyPalette(p); }
};
using PalettePtr = std::unique_ptr<__RPALETTE, PaletteDeleter>;

// Importance and the three tolerances are the values the range page resets to, so a record from
// here starts at the defaults.
ConvertToPalettedParams Record(int type, int colours, int dither = 0) {
    ConvertToPalettedParams r{};
    r.colors = colours;
    r.paletteType = type;
    r.ditherType = dither;
    r.ditherIntensity = 100;
    r.importance = 20;
    r.toleranceL = 500;
    r.toleranceA = 300;
    r.toleranceB = 300;
    return r;
}

// An image of exactly four colours in bands.
probe::ImagePtr FourColours(int w = 24, int h = 12) {
    // The colour index is (x / 3 + y / 4) % 4, which makes blocks 3 pixels wide and 4 high. The
    // pixel at x 7, y 5 gives 2 + 1 = 3, the last colour.
    const uint8_t colours[4][3] = {{200, 30, 40}, {20, 180, 60}, {30, 40, 220}, {250, 240, 10}};
    std::vector<uint8_t> px(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memcpy(&px[(size_t(y) * w + x) * 3], colours[(x / 3 + y / 4) % 4], 3);
    return probe::ImagePtr(RIPCreateImageEx2(RIP_TYPE_RGB, w, h, 0, 0, 1, nullptr, px.data(), nullptr));
}

// Every pixel shows the same colour (images of any types, one size).
bool SameColours(const _RIMAGE* a, const _RIMAGE* b) {
    // Both images are read as RGB rows, so a paletted image can equal a true-colour one. Different
    // sizes, or a row that cannot be read, count as different.
    const int32_t w = RIPGetWidth(a), h = RIPGetHeight(a);
    if (w != RIPGetWidth(b) || h != RIPGetHeight(b)) return false;
    std::vector<uint8_t> ra(size_t(w) * 3), rb(size_t(w) * 3);
    for (int32_t row = 0; row < h; ++row) {
        if (!RIPReadRowRGB(a, row, ra.data()) || !RIPReadRowRGB(b, row, rb.data()) || ra != rb) return false;
    }
    return true;
}

// The OK button: the data source's OK command, which closes the run with its identifier.
void Accept(DialogSession& s) {
    s.Call(L"OnOk", kMain);
    EXPECT_FALSE(s.IsOpen());
}

class PalettedDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = MakeScratchDir("paletted-dialog");
        // Set before the manager starts up, so that anything start-up reads from this folder
        // belongs to the test alone.
        setenv("EVK_HOME", home.c_str(), 1);
        CEVKDlgManager::Initialize();
        manager.emplace(app.GetAppDataContext());
    }
    void TearDown() override {
        // The registered player refers to a parameter of Run, which is gone by now, so it must not
        // stay registered.
        app.ui().UnregisterDialogPlayer(kDialog);
        // The manager goes before the library is shut down, the reverse of the order in SetUp.
        manager.reset();
        // Start-ups are counted, so one shutdown need not be enough; the loop runs until the count
        // is zero.
        while (CEVKDlgManagerBase::GetStartupCount() > 0)
            CEVKDlgManagerBase::ShutdownLib();
        std::filesystem::remove_all(home);
    }

    // Returns the dialog's result: 1 for an accepted run, 0 for any other. The player is captured
    // by reference, which holds because the dialog is played before this function returns.
    int Run(ConvertToPalettedParams* record, std::function<void(DialogSession&)> player,
            const _RIMAGE* source = nullptr) {
        app.ui().RegisterDialogPlayer(kDialog, [&](DialogSession& s) { player(s); });
        // Opening the dialog loads the last used preset over the record's values. Storing the same
        // values there first lets the test's record take effect.
        if (record) presetseed::StoreAsLastUsed(*record);
        EVKDlgInfo info{3, {0, 0, 0, 0, 0}, 1, record};
        return manager->DoDialogUI(CEVKDlgManagerBase::EVKD_CONVERT_TO_PALETTED,
                                   const_cast<_RIMAGE*>(source ? source : image.get()), nullptr, &info);
    }

    static PalettedDS* Main(DialogSession& s) {
        return DataSource<PalettedDS>::FromDataSource(s.Source(kMain));
    }

    std::filesystem::path home;
    TestApplication app;
    probe::ImagePtr image = probe::MakeTestImage(40, 24);
    // Declared after the application, and so destroyed before it, because it is built from the
    // application's context.
    std::optional<CEVKDlgManager> manager;
};

TEST_F(PalettedDialogTest, FourColoursConvertLosslesslyThroughTheWholeDialog) {
    probe::ImagePtr four = FourColours();
    auto record = Record(2, 256);
    // The checks inside the player count for nothing if it never runs, so the flag is checked
    // after the run.
    bool played = false;
    const int result = Run(
        &record,
        [&](DialogSession& s) {
            played = true;
            EXPECT_EQ(VtlStringT(s.Context()->GetName()), VtlStringT(PalettedDS::kContextName));
            // The pages the dialog has are present; the optimized palette is picked in the chooser.
            s.Put<double>(L"Colors", 16.0, kOptions);
            s.Put<WXmlNode>(
                L"SelectedPalette",
                s.Get<WXmlNode>(L"PaletteMethodList", L"WConvertToPalettedDialogDS").GetNode(L"itemData[2]"),
                L"WConvertToPalettedDialogDS");
            PalettedDS* ds = Main(s);
            ASSERT_NE(ds, nullptr);
            // XPath counts from 1, so itemData[2] is the second method in the list, and choosing
            // it gives palette type 3.
            EXPECT_EQ(ds->GetRecord()->paletteType, 3);
            EXPECT_EQ(ds->GetRecord()->colors, 16);
            // Sixteen entries are more than the four colours need, so no pixel may change.
            EXPECT_TRUE(SameColours(ds->GetResultImage(), four.get()));
            Accept(s);
        },
        four.get());
    EXPECT_TRUE(played);
    EXPECT_EQ(result, 1);
    ASSERT_NE(record.palette, nullptr);
    // The palette has the four colours the image uses, not the sixteen that were asked for.
    EXPECT_EQ(RIPGetPaletteSize(record.palette), 4u);
    // After the run the palette in the record belongs to the caller, who has to free it. The other
    // tests that pass a record do the same.
    RIPDestroyPalette(record.palette);
}

// The result of each dither type is the raster library's conversion under its render type.
TEST_F(PalettedDialogTest, DitherTypesMapToTheirRenderTypes) {
    // The values 5 and -1 lie outside the known types 0 to 4 and must fall back to the nearest
    // colour.
    const std::pair<int, int32_t> table[] = {
        {0, RIP_RENDER_NEAREST}, {1, RIP_RENDER_FLOYD},   {2, RIP_RENDER_STUCKI},  {3, RIP_RENDER_JARVIS},
        {4, RIP_RENDER_ORDERED}, {5, RIP_RENDER_NEAREST}, {-1, RIP_RENDER_NEAREST}};
    for (const auto& entry : table) {
        const int dither = entry.first;
        const int32_t renderType = entry.second;
        EXPECT_EQ(PalettedDS::RenderTypeOf(dither), renderType) << dither;
        auto record = Record(0, 16, dither);
        record.ditherIntensity = 70;
        Run(&record, [&](DialogSession& s) {
            PalettedDS* ds = Main(s);
            // the same conversion made directly
            probe::ImagePtr expected(RIPCreatePalettedImageEx2(RIPDuplicatePalette(ds->GetRecord()->palette),
                                                               40, 24, 8, 1, 0, 0, 1, nullptr, nullptr,
                                                               nullptr));
            _RS* rs = RIPCreateRS();
            RIPSetRenderType(rs, renderType);
            // The intensity must equal the record's, or the two conversions would differ for a
            // reason other than the render type.
            rs->intensity = 70;
            RIPConvertImageToImage(rs, expected.get(), 0, 0, image.get(), 0, 0, 40, 24);
            RIPDestroyRS(rs);
            EXPECT_TRUE(SameColours(ds->GetResultImage(), expected.get())) << dither;
            EXPECT_NE(RIPGetPalette(ds->GetResultImage()), nullptr);
        });
        RIPDestroyPalette(record.palette);
    }
}

TEST_F(PalettedDialogTest, TheCallersPaletteIsNeverChangedAndTheRecordEndsWithOneOfTheDialogs) {
    // The rule has to hold for a cancelled run as well as for an accepted one.
    for (bool accept : {true, false}) {
        PalettePtr callers(RIPCreatePalette(RIP_PALETTE_RGB, 3));
        RIPSetPaletteEntry(callers.get(), 1, 9, 8, 7);
        auto record = Record(5, 8);
        // The record borrows the palette, while the smart pointer stays its owner. If the dialog
        // freed it or kept it in the record, it would be destroyed twice.
        record.palette = callers.get();
        const int result = Run(&record, [&](DialogSession& s) {
            s.Put<double>(L"Colors", 4.0, kOptions);
            if (accept) Accept(s);
        });
        EXPECT_EQ(result, accept ? 1 : 0);
        ASSERT_NE(record.palette, nullptr);
        EXPECT_NE(record.palette, callers.get());
        EXPECT_EQ(RIPGetPaletteSize(record.palette), 4u); // regenerated with the page's count
        EXPECT_EQ(RIPGetPaletteSize(callers.get()), 3u);
        BYTE r, g, b;
        RIPGetPaletteEntry(callers.get(), 1, &r, &g, &b);
        // Entry 1 still has its red of 9, so the palette was not written to either.
        EXPECT_EQ(r, 9);
        RIPDestroyPalette(record.palette);
    }
}

TEST_F(PalettedDialogTest, AManagerMadeRecordAndItsPaletteGoWithTheCall) {
    // No record from the caller: the manager's own record, its generated
    // palette and every render's images are freed (the sanitizer build
    // reports any leak).
    EXPECT_EQ(Run(nullptr, [](DialogSession& s) { Accept(s); }), 1);
    // A player that returns without the OK command leaves the run cancelled, which gives 0.
    EXPECT_EQ(Run(nullptr, [](DialogSession&) {}), 0);
}

TEST_F(PalettedDialogTest, ARunThatClosesWithoutAnIdentifierIsNotAcceptedEvenAfterOk) {
    auto record = Record(0, 16);
    EXPECT_EQ(Run(&record,
                  [](DialogSession& s) {
                      // The run has already ended without an identifier
                      // when the OK command sets the dialog's own flag.
                      s.End(false);
                      s.Call(L"OnOk", kMain);
                  }),
              0);
    // A run that was not accepted still leaves a palette of the dialog's in the record.
    RIPDestroyPalette(record.palette);
}

TEST_F(PalettedDialogTest, PageValuesReachTheRecordTruncatedAndSaturated) {
    auto record = Record(3, 256);
    Run(&record, [](DialogSession& s) {
        // Fractions are cut toward zero, so 31.9 becomes 31 and -7.8 becomes -7, not -8. The 1e12
        // is beyond an int and ends at its maximum.
        s.Put<double>(L"Colors", 31.9, kOptions);
        s.Put<double>(L"DitherIntensity", 1e12, kOptions);
        s.Put<double>(L"Smoothing", -7.8, kOptions);
        s.Put<int>(L"ColorRange", 1, kOptions);
    });
    // The run was never accepted, yet the values are in the record: the pages write to it at once
    // and a cancel does not take them back.
    EXPECT_EQ(record.colors, 31);
    EXPECT_EQ(record.ditherIntensity, INT_MAX);
    EXPECT_EQ(record.smoothing, -7);
    EXPECT_EQ(record.colorSensitive, 1);
    RIPDestroyPalette(record.palette);
}

TEST_F(PalettedDialogTest, TabsAndBatchVisibility) {
    auto record = Record(2, 16);
    record.colorSensitive = 1;
    Run(&record, [](DialogSession& s) {
        EXPECT_EQ(s.Get<int>(L"IsBatchPageVisible", kMain), 0);
        EXPECT_EQ(s.Get<VtlStringT>(L"ActiveTab", kMain), VtlStringT(PalettedDS::kOptionsTab));
        s.ClearAnnouncements();
        // Writing the tab that is already active counts as no change and announces nothing.
        s.Put<VtlStringT>(L"ActiveTab", PalettedDS::kOptionsTab, kMain);
        EXPECT_TRUE(s.Announcements().empty());
        // Entering the colour-range tab: the record's most important colour
        // becomes the options page's active colour, and the result renders.
        CLR_COLORSPEC red;
        red.MakeRGB(255, 0, 0);
        s.Put<VtlUtils::Any>(L"ActiveColor", VtlUtils::Any(red), kOptions);
        PalettedDS* ds = Main(s);
        // Choosing the active colour does not reach the record by itself; entering the
        // colour-range tab does that.
        EXPECT_FALSE(ds->GetRecord()->mostImportantColor == red);
        s.ClearAnnouncements();
        s.Put<VtlStringT>(L"ActiveTab", PalettedDS::kColorRangeTab, kMain);
        EXPECT_TRUE(ds->GetRecord()->mostImportantColor == red);
        EXPECT_TRUE(probe::Announced(s, L"ResultPreviewImage,PreviewImageList"));
        EXPECT_TRUE(probe::Announced(s, L"ActiveTab"));
    });
    RIPDestroyPalette(record.palette);
}

TEST_F(PalettedDialogTest, ZoomToFitRerendersAndResetsBothViews) {
    auto record = Record(0, 16);
    Run(&record, [](DialogSession& s) {
        s.Call(L"OnZoom", 5.0, 5.0, 1, kMain);
        // Makes sure that there is a zoom to undo, or the checks for 1.0 below would prove
        // nothing.
        EXPECT_GT(probe::Result(s).zoom, 1.0);
        s.ClearAnnouncements();
        s.Call(L"ZoomToFitPreview", kMain);
        EXPECT_DOUBLE_EQ(probe::Result(s).zoom, 1.0);
        EXPECT_DOUBLE_EQ(probe::Source(s).zoom, 1.0);
        EXPECT_TRUE(probe::Announced(s, L"ResultPreviewImage,PreviewImageList"));
    });
    RIPDestroyPalette(record.palette);
}

TEST_F(PalettedDialogTest, SourcesOfEveryTypeRender) {
    // 1-bit through 8-bit gray, 48-bit through RGB, gray as it is: each renders
    // a result of the source's size.
    for (uint32_t type : {RIP_TYPE_BW, RIP_TYPE_RGB48, RIP_TYPE_GRAY16, RIP_TYPE_GRAY8, RIP_TYPE_CMYK}) {
        probe::ImagePtr src(RIPCreateImageEx2(type, 20, 10, 0, 0, 1, nullptr, nullptr, nullptr));
        // Fills the new image from the top left 20 by 10 pixels of the test image, converted to
        // the type under test.
        RIPConvertImageToImage(nullptr, src.get(), 0, 0, image.get(), 0, 0, 20, 10);
        // Type 5 with four colours gives evenly spaced grays, 255 / 3 = 85 apart: 0, 85, 170 and
        // 255.
        auto record = Record(5, 4);
        Run(
            &record,
            [&](DialogSession& s) {
                PalettedDS* ds = Main(s);
                EXPECT_EQ(RIPGetWidth(ds->GetResultImage()), 20);
                BYTE r = 1, g = 2, b = 3;
                // the result shows only the four grays of the palette
                std::vector<uint8_t> row(60);
                RIPReadRowRGB(ds->GetResultImage(), 0, row.data());
                for (int x = 0; x < 20; ++x) {
                    r = row[3 * x], g = row[3 * x + 1], b = row[3 * x + 2];
                    // Equal components make it a gray, and a multiple of 85 makes it one of the
                    // four.
                    EXPECT_TRUE(r == g && g == b && r % 85 == 0) << type << " " << int(r);
                }
            },
            src.get());
        RIPDestroyPalette(record.palette);
    }
}

// ---- entry function -----------------------------------------------------------

TEST_F(PalettedDialogTest, EntryFunctionReturnsTheRecordsPaletteOnlyWhenAccepted) {
    PalettePtr callers(RIPCreatePalette(RIP_PALETTE_RGB, 2));
    auto record = Record(1, 16);
    record.palette = callers.get();
    presetseed::StoreAsLastUsed(record);
    // The player does nothing, so the dialog ends without being accepted and the function returns
    // null.
    app.ui().RegisterDialogPlayer(kDialog, [](DialogSession&) {}); // cancelled
    EXPECT_EQ(EVKConvertToPaletted(app.GetAppDataContext(), &record, image.get()), nullptr);
    EXPECT_NE(record.palette, callers.get()); // the caller's own palette stays the caller's
    EXPECT_EQ(RIPGetPaletteSize(callers.get()), 2u);
    RIPDestroyPalette(record.palette);

    // The palette was freed just above, so the pointer must be cleared before the record is used
    // again.
    record.palette = nullptr;
    presetseed::StoreAsLastUsed(record);
    app.ui().RegisterDialogPlayer(kDialog, [](DialogSession& s) { Accept(s); });
    __RPALETTE* got = EVKConvertToPaletted(app.GetAppDataContext(), &record, image.get());
    // The returned pointer and the record's are the same object, so it is freed once and the
    // record's pointer is then cleared.
    EXPECT_EQ(got, record.palette);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(RIPGetPaletteSize(got), 16u);
    RIPDestroyPalette(got);
    record.palette = nullptr;

    // The accepting player is still registered, so null here comes from the missing image or
    // record and not from a cancelled run.
    EXPECT_EQ(EVKConvertToPaletted(app.GetAppDataContext(), &record, nullptr), nullptr);
    EXPECT_EQ(EVKConvertToPaletted(app.GetAppDataContext(), nullptr, image.get()), nullptr);
}

} // namespace
