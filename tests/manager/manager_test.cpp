// The dialog manager's result codes, its size test and the start-up count.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "evk_manager.h"
#include "evk_params.h"
#include "manager/imaging_table.h"
#include "platform/raster/rip.h"
#include "support/test_app.h"

namespace {

using EVKD = CEVKDlgManagerBase::EVKD;

// Drives the dialog manager as a host would and checks what comes back: result codes, the stored
// image and rectangle, the settings file, saved records and the imaging function table. Each test
// works on a 40 x 30 image and a scratch home made for it. The start-up count is shared by the
// whole process, so whatever a test leaves of it is wound down again before the next one.
class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = MakeScratchDir("manager");
        setenv("EVK_HOME", home.c_str(), 1);
        image = RIPCreateImageEx2(1, 40, 30, 0, 0, 1, nullptr, nullptr, nullptr);
        ASSERT_NE(image, nullptr);
    }
    void TearDown() override {
        RIPDestroyImage(image);
        // StartupCounting ends with a count of 1. Left standing, it would break the expected 0 at
        // the start of that test when the tests are repeated.
        while (CEVKDlgManagerBase::GetStartupCount() > 0)
            CEVKDlgManagerBase::ShutdownLib();
    }
    std::filesystem::path home;
    TestApplication app;
    _RIMAGE* image = nullptr;
};

TEST_F(ManagerTest, ConstructionMakesTheSettingsFile) {
    CEVKDlgManager mgr(app.GetAppDataContext());
    std::filesystem::path ini = VtlPlatform::ToUtf8(mgr.GetIniFileName());
    EXPECT_EQ(ini.filename(), "effects.ini");
    EXPECT_TRUE(std::filesystem::exists(ini));
    EXPECT_EQ(mgr.GetDataContext(), app.GetAppDataContext());
    EXPECT_EQ(mgr.GetStoredImage(), nullptr);
}

TEST_F(ManagerTest, NullImageFailsWithoutTouchingTheStoredCall) {
    CEVKDlgManager mgr(app.GetAppDataContext());
    // Inclusive corners spanning 40 x 30, an exact fit, so the null image alone causes the
    // failure. Top is 29 so that a stored copy would differ from the 0 checked below.
    RECT r{0, 29, 39, 0};
    EVKD id = EVKD(1);
    EXPECT_EQ(mgr.DoDialogUI(id, nullptr, &r, nullptr), 2);
    EXPECT_EQ(mgr.GetStoredImage(), nullptr);
    EXPECT_EQ(mgr.GetStoredRect().top, 0);
}

TEST_F(ManagerTest, RectangleSizeTest) {
    // Identifier 1 is an imaging effect: a rectangle that passes the size
    // test still ends in 2, so the stored rectangle tells whether it passed.
    struct Case {
        // Both corners count: 139 - 100 + 1 = 40 and 229 - 200 + 1 = 30 fit the image, while 0 to
        // 40 gives 41 and fails.
        RECT rect;
        bool passes;
    } cases[] = {
        {{0, 29, 39, 0}, true},                        // exactly the image
        {{0, 30, 39, 0}, false},                       // one pixel taller
        {{0, 29, 40, 0}, false},                       // one pixel wider
        {{39, 0, 0, 29}, true},                        // corners reversed
        {{100, 200, 139, 229}, true},                  // anywhere: only the size counts
        {{INT_MIN, INT_MAX, INT_MAX, INT_MIN}, false}, // extreme corners do not overflow
        {{INT_MAX, 0, INT_MAX - 39, 29}, true},
    };
    for (const auto& c : cases) {
        // A new manager for each case, because one that kept the image of an earlier passing case
        // would make a failing one look passed.
        CEVKDlgManager mgr(app.GetAppDataContext());
        RECT r = c.rect;
        EVKD id = EVKD(1);
        EXPECT_EQ(mgr.DoDialogUI(id, image, &r, nullptr), 2);
        EXPECT_EQ(mgr.GetStoredImage() == image, c.passes) << c.rect.left << "," << c.rect.top;
    }
    CEVKDlgManager mgr(app.GetAppDataContext());
    EVKD id = EVKD(1);
    EXPECT_EQ(mgr.DoDialogUI(id, image, nullptr, nullptr), 2); // no rectangle: no test
    EXPECT_EQ(mgr.GetStoredImage(), image);
}

TEST_F(ManagerTest, IdentifiersWithoutADialogFail) {
    CEVKDlgManager mgr(app.GetAppDataContext());
    for (int v : {0, 1, 46, 74 + 1, 128, 134, 135, 136, 137, 138, -1, 9999}) {
        EVKD id = EVKD(v);
        EXPECT_EQ(mgr.DoDialogUI(id, image, nullptr, nullptr), 2) << v;
    }
    // Code 2 also comes back for a null image, so the empty history is what shows that no dialog
    // was run.
    EXPECT_TRUE(app.ui().RunHistory().empty());
}

TEST_F(ManagerTest, LoadAndSaveNeedARecordAndASettingsObject) {
    CEVKDlgManager mgr(app.GetAppDataContext());
    EVK_CONV1BIT_PARAMS p{};
    EXPECT_EQ(mgr.LoadDlgParams(EVKD(131), nullptr), 0);
    EXPECT_EQ(mgr.LoadDlgParams(EVKD(130), &p), 0);
    EXPECT_EQ(mgr.LoadDlgParams(EVKD(5), &p), 0);
    // 33 is neither the zero q starts with nor the default angle of 45, so only a real round trip
    // can produce it.
    p.angle = 33;
    EXPECT_EQ(mgr.SaveDlgParams(EVKD(131), &p), 1);
    EVK_CONV1BIT_PARAMS q{};
    EXPECT_EQ(mgr.LoadDlgParams(EVKD(131), &q), 1);
    EXPECT_EQ(q.angle, 33);
}

TEST_F(ManagerTest, StartupCounting) {
    EXPECT_EQ(CEVKDlgManagerBase::GetStartupCount(), 0u);
    EXPECT_EQ(CEVKDlgManager::Initialize(), 1);
    EXPECT_EQ(CEVKDlgManagerBase::GetStartupCount(), 1u);
    EXPECT_NE(GetImagingFunctionTable().DUOCopyDuotone, nullptr);
    EXPECT_EQ(CEVKDlgManager::Initialize(), 1);
    // The 0 is no failure: the call still raises the count to 3, as the next check shows.
    EXPECT_EQ(CEVKDlgManagerBase::StartupLib(), 0); // not the first start
    EXPECT_EQ(CEVKDlgManagerBase::GetStartupCount(), 3u);
    CEVKDlgManager mgr(app.GetAppDataContext());
    for (int i = 0; i < 5; ++i)
        mgr.Shutdown(); // more often than started
    EXPECT_EQ(CEVKDlgManagerBase::GetStartupCount(), 0u);
    CEVKDlgManagerBase::ShutdownLib();
    EXPECT_EQ(CEVKDlgManagerBase::GetStartupCount(), 0u);
    // the kept entries survive the stop
    EXPECT_NE(GetImagingFunctionTable().IMGDoEffect, nullptr);
    // a second first start builds the table again and reports success
    EXPECT_NE(CEVKDlgManagerBase::StartupLib(), 0);
    EXPECT_EQ(CEVKDlgManagerBase::GetStartupCount(), 1u);
}

TEST_F(ManagerTest, ImagingTableRefusesMissingEntries) {
    evk::ImagingEntry table[evk::kStartupTableSize];
    evk::FillStartupTable(table);
    EXPECT_EQ(evk::SetImagingFunctionTable(nullptr), 0);
    table[15] = nullptr; // passed, not tested
    EXPECT_EQ(evk::SetImagingFunctionTable(table), 1);
    // Entry 15 is still null from the accepted call, so entry 3 alone turns the result to 0.
    table[3] = nullptr;
    EXPECT_EQ(evk::SetImagingFunctionTable(table), 0);
}

TEST_F(ManagerTest, PaintAndPaperColours) {
    struct Probe : CEVKDlgManager {
        using CEVKDlgManager::CEVKDlgManager;
        using CEVKDlgManager::GetPaintColor;
        using CEVKDlgManager::GetPaperColor;
    } mgr(app.GetAppDataContext());
    CLR_COLORSPEC c;
    mgr.GetPaintColor(&c);
    EXPECT_EQ(c.GetRGB(), 0u);
    mgr.GetPaperColor(&c);
    // c still holds black from the call before, so a red of 255 can only come from this one.
    EXPECT_EQ(c.GetRed(), 255);
    mgr.GetPaintColor(nullptr); // nothing happens
}

} // namespace
