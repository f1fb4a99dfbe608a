// The grayscale dialogs run by the dialog manager (identifiers 136 and 137).
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "evk_grayscale.h"
#include "evk_manager.h"
#include "evk_params.h"
#include "platform/imaging/imaging.h"
#include "platform/resources/resources.h"
#include "platform/win32/winbase.h"
#include "previews/pane_probe.h"
#include "settings/evk_prefs.h"
#include "support/test_app.h"

namespace {

using EVKD = CEVKDlgManagerBase::EVKD;
const WCmnUI_Guid kDialog(WConvGrayscale8or16BitsDS::kDialogGuid);

// The manager is held in an optional so that it can be built after the library is initialized and
// destroyed before the library is shut down.
class GrayscaleManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = MakeScratchDir("grayscale-manager");
        // The variable is set before the preference is written and the manager is created.
        setenv("EVK_HOME", home.c_str(), 1);
        evk::Prefs::UseGrayscaleColorProfile().SetValue(true);
        CEVKDlgManager::Initialize();
        manager.emplace(app.GetAppDataContext());
    }
    void TearDown() override {
        app.ui().UnregisterDialogPlayer(kDialog);
        manager.reset();
        evk::Prefs::UseGrayscaleColorProfile().SetValue(true);
        // Shuts down as often as startups were counted, so the next test begins from zero.
        while (CEVKDlgManagerBase::GetStartupCount() > 0)
            CEVKDlgManagerBase::ShutdownLib();
    }

    // The manager reports 1 for an accepted dialog and 2 for a cancelled one or a missing record,
    // unlike the data source's own 0 and 1.
    int Run(EVKD id, BWLensParams* record, std::function<void(DialogSession&)> player) {
        app.ui().RegisterDialogPlayer(kDialog, [&](DialogSession& s) { player(s); });
        EVKDlgInfo info{3, {1, 2, 0, 0, 0}, 1, record};
        return manager->DoDialogUI(id, image.get(), nullptr, &info);
    }
    int Saved(const wchar_t* key) {
        // The fallback of -99 marks a key that is not in the file. The API returns an unsigned
        // value, so the cast is needed to turn 4294967197 back into -99.
        return static_cast<int>(
            GetPrivateProfileIntW(L"EVK_ConvertGray", key, -99, manager->GetIniFileName()));
    }

    std::filesystem::path home;
    TestApplication app;
    probe::ImagePtr image = probe::MakeTestImage(50, 30);
    std::optional<CEVKDlgManager> manager;
};

TEST_F(GrayscaleManagerTest, WithoutARecordNothingIsShown) {
    for (EVKD id : {CEVKDlgManagerBase::EVKD_CONVERT_GRAY8, CEVKDlgManagerBase::EVKD_CONVERT_GRAY16}) {
        // The player fails the test if it is ever run, so the check covers both the result and the
        // absence of a dialog.
        EXPECT_EQ(Run(id, nullptr, [](DialogSession&) { ADD_FAILURE() << "shown"; }), 2);
    }
    EXPECT_TRUE(app.ui().RunHistory().empty());
}

TEST_F(GrayscaleManagerTest, AcceptedSixteenBitDialogSavesWeightsAndPreference) {
    Framework::Resources::AddCaption(L"1528662f-59d9-6681-4064-f386c86f66dd", L"Sixteen");
    // The preference disagrees with the record's flag of 1, so reading 0 in the dialog shows which
    // of the two wins.
    evk::Prefs::UseGrayscaleColorProfile().SetValue(false);
    BWLensParams record{1, 2, 3, 4, 5, 6, 0, 1};
    const int result = Run(CEVKDlgManagerBase::EVKD_CONVERT_GRAY16, &record, [](DialogSession& s) {
        EXPECT_EQ(VtlStringT(s.Context()->GetName()), VtlStringT(L"WConvGrayscale8or16BitsDS"));
        EXPECT_EQ(s.Get<VtlStringT>(L"ConvGrayscaleDlgCaption8or16Bits"), VtlStringT(L"Sixteen"));
        // The settings file's defaults replaced the caller's weights; the flag
        // came from the preference.
        EXPECT_DOUBLE_EQ(s.Get<double>(L"RedsValue"), 40.0);
        EXPECT_DOUBLE_EQ(s.Get<double>(L"MagentasValue"), 40.0);
        EXPECT_EQ(s.Get<int>(L"UseDefaultColorProfile"), 0);
        s.Put<double>(L"GreenValue", 12.0);
        s.Put<int>(L"UseDefaultColorProfile", 1);
        s.Call(L"onOK");
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(record.greens, 12);
    EXPECT_EQ(Saved(L"GREEN"), 12);
    // An untouched weight is saved as well, with the 40 loaded from the settings and not the
    // caller's 1.
    EXPECT_EQ(Saved(L"RED"), 40);
    EXPECT_TRUE(evk::Prefs::UseGrayscaleColorProfile().GetValue());
}

TEST_F(GrayscaleManagerTest, CancelledDialogReturnsTwoAndKeepsItsEdits) {
    BWLensParams record{40, 90, 75, 60, 20, 40, 0, 1};
    const int result = Run(CEVKDlgManagerBase::EVKD_CONVERT_GRAY8, &record, [](DialogSession& s) {
        s.Put<double>(L"BluesValue", 33.0);
        s.End(false);
    });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(record.blues, 33);
    // Cancelling leaves the key absent from the file, although the record keeps the 33.
    EXPECT_EQ(Saved(L"BLUE"), -99);
}

} // namespace
