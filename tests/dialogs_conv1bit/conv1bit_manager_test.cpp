// The 1-bit dialog run by the dialog manager (identifier 131): its context,
// the last-used settings around it and the manager's result codes.
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "evk_conv1bit.h"
#include "evk_manager.h"
#include "evk_params.h"
#include "platform/units/units.h"
#include "platform/win32/winbase.h"
#include "previews/pane_probe.h"
#include "support/test_app.h"

namespace {

using EVKD = CEVKDlgManagerBase::EVKD;
const WCmnUI_Guid kDialog(WConv1BitDS::kDialogGuid);

class Conv1BitManagerTest : public ::testing::Test {
protected:
    // EVK_HOME is pointed at a fresh directory before the library starts and the manager is built,
    // because the tests count on finding no settings saved by an earlier one.
    void SetUp() override {
        home = MakeScratchDir("conv1bit-manager");
        setenv("EVK_HOME", home.c_str(), 1);
        CEVKDlgManager::Initialize();
        manager.emplace(app.GetAppDataContext());
    }
    void TearDown() override {
        app.ui().UnregisterDialogPlayer(kDialog);
        manager.reset();
        // The manager goes first, then the library is shut down until its startup count is zero,
        // so that no start is carried over into the next test.
        while (CEVKDlgManagerBase::GetStartupCount() > 0)
            CEVKDlgManagerBase::ShutdownLib();
    }

    // Runs the dialog once through the manager and returns its result code: 1 after "onOK", 2 when
    // the dialog was cancelled or simply closed. The record may be null.
    int Run(EVK_CONV1BIT_PARAMS* record, std::function<void(DialogSession&)> player, uint32_t prefill = 1) {
        app.ui().RegisterDialogPlayer(kDialog, [&](DialogSession& s) { player(s); });
        EVKDlgInfo info{3, {1, 2, 0, 0, 0}, prefill, record};
        EVKD id = CEVKDlgManagerBase::EVKD_CONVERT_1BIT;
        return manager->DoDialogUI(id, image.get(), nullptr, &info);
    }
    // A missing key comes back as -99, a value the dialog is never given here. The profile call
    // returns an unsigned number, so the cast is what makes the fallback negative again.
    int Saved(const wchar_t* key) {
        return static_cast<int>(
            GetPrivateProfileIntW(L"EVK_Convert1Bit", key, -99, manager->GetIniFileName()));
    }

    std::filesystem::path home;
    TestApplication app;
    probe::ImagePtr image = probe::MakeTestImage(50, 30);
    // Optional because it can be built only after Initialize in SetUp. It uses the context of the
    // application, which must therefore outlive it.
    std::optional<CEVKDlgManager> manager;
};

TEST_F(Conv1BitManagerTest, CancelledDialogKeepsItsEditsAndSavesNothing) {
    EVK_CONV1BIT_PARAMS record{3, 0, 30, 4, 90, 50, UNIT_INCH, 2834646.0};
    int runs = 0;
    const int result = Run(&record, [&](DialogSession& s) {
        ++runs;
        // The data source lives in its own child context of the application's.
        EXPECT_EQ(VtlStringT(s.Context()->GetName()), VtlStringT(L"WConv1BitDS"));
        EXPECT_EQ(s.Context()->GetParentContext(), app.GetAppDataContext());
        s.Put<double>(L"AngleVal", 20.0);
        s.Put<double>(L"ThresholdValue", 77.0);
        s.End(false);
    });
    // Shows that the player really ran, so the 2 below comes from a cancelled dialog and not from
    // one that never opened.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(result, 2);
    // The dialog works on the caller's record itself: cancelling does not bring back the 30 and 90
    // it was called with.
    EXPECT_EQ(record.angle, 20);
    EXPECT_EQ(record.threshold, 77);
    EXPECT_EQ(Saved(L"ANGLE"), -99); // nothing written
}

TEST_F(Conv1BitManagerTest, LastUsedSettingsReplaceTheCallersAndAcceptanceSavesThem) {
    // An empty settings file: the dialog opens with the section's defaults.
    EVK_CONV1BIT_PARAMS record{3, 0, 30, 4, 90, 50, UNIT_CENTIMETER, 2834646.0};
    const int result = Run(&record, [&](DialogSession& s) {
        EXPECT_DOUBLE_EQ(s.Get<double>(L"AngleVal"), 45.0);
        EXPECT_DOUBLE_EQ(s.Get<double>(L"ThresholdValue"), 128.0);
        EXPECT_DOUBLE_EQ(s.Get<double>(L"IntensityValue"), 100.0);
        s.Get<WXmlNode>(L"ConvMethodList");
        EXPECT_EQ(s.Get<WXmlNode>(L"ConvMethod").Attribute(L"@itemID").GetInt(-1), 5);
        // Only angle and intensity are edited. The 128 found under THRESHOLD afterwards shows that
        // values left alone are saved too.
        s.Put<double>(L"AngleVal", 15.0);
        s.Put<double>(L"IntensityValue", 70.0);
        s.Call(L"onOK");
        s.End(true);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(record.unit, UNIT_CENTIMETER); // the settings file keeps only the first six fields
    EXPECT_EQ(Saved(L"RENDERMODE"), 1);
    EXPECT_EQ(Saved(L"HALFTONE"), 1);
    EXPECT_EQ(Saved(L"ANGLE"), 15);
    EXPECT_EQ(Saved(L"WIDTH"), record.cellSize);
    EXPECT_EQ(Saved(L"THRESHOLD"), 128);
    EXPECT_EQ(Saved(L"INTENSITY"), 70);

    // The next call opens with what was saved, again over the caller's values.
    EVK_CONV1BIT_PARAMS next{2, 0, 0, 9, 10, 10, UNIT_INCH, 2834646.0};
    // Neither 15 nor 70 occurs in this record, so they can only come from the accepted run before
    // it.
    Run(&next, [&](DialogSession& s) {
        EXPECT_DOUBLE_EQ(s.Get<double>(L"AngleVal"), 15.0);
        EXPECT_DOUBLE_EQ(s.Get<double>(L"IntensityValue"), 70.0);
        s.End(false);
    });
}

TEST_F(Conv1BitManagerTest, WithoutACallersRecordTheDialogStillRunsAndSaves) {
    const int result = Run(nullptr, [](DialogSession& s) {
        s.Put<double>(L"AngleVal", 60.0);
        s.Call(L"onOK");
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Saved(L"ANGLE"), 60);
    // A player that does nothing counts as a cancel, even though the run before was accepted.
    EXPECT_EQ(Run(
                  nullptr, [](DialogSession&) {}, 0),
              2); // closed without "onOK"
}

} // namespace
