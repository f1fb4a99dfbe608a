// The crop-by-border-colour dialog run by the dialog manager (identifier 133).
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "dialogs/crop/crop_bcolor.h"
#include "evk_manager.h"
#include "evk_params.h"
#include "platform/raster/rip.h"
#include "platform/win32/winbase.h"
#include "previews/pane_probe.h"
#include "support/test_app.h"

namespace {

// Runs the crop-by-border-colour dialog through the manager's DoDialogUI and checks its result,
// the caller's record and the settings file. Each test gets its own scratch home and a freshly
// started manager, which are taken down afterwards. A player acts as the user: it reads and puts
// dialog values by name and then accepts or cancels. Accepting returns 1 and writes the settings,
// and the record too if there is one; cancelling returns 2 and changes neither.
const CEVKDlgManagerBase::EVKD kCrop = CEVKDlgManagerBase::EVKD_CROP_BORDER_COLOR;
const WCmnUI_Guid kDialog(WCropBColorDS::kDialogGuid);
const VtlStringT kPaperGuid = L"48183580-33e6-71b0-4441-eb4f3dd05493";
const VtlStringT kPaintGuid = L"c30949ed-7ef5-5b8c-49ec-e7ebba4b5cdc";

CLR_COLORSPEC Rgb(int r, int g, int b) {
    return CLR_COLORSPEC().MakeRGB(uint8_t(r), uint8_t(g), uint8_t(b));
}

// A host's manager that offers its own paint and paper colours.
class ColouredManager : public CEVKDlgManager {
public:
    using CEVKDlgManager::CEVKDlgManager;
    // An empty value falls back to the base manager's colour, so a test sets only the ones it
    // cares about.
    std::optional<CLR_COLORSPEC> paint, paper;

protected:
    void GetPaintColor(CLR_COLORSPEC* out) override {
        if (paint && out)
            *out = *paint;
        else
            CEVKDlgManager::GetPaintColor(out);
    }
    void GetPaperColor(CLR_COLORSPEC* out) override {
        if (paper && out)
            *out = *paper;
        else
            CEVKDlgManager::GetPaperColor(out);
    }
};

class CropManagerTest : public ::testing::Test {
protected:
    // The home directory is set before the library starts and before the manager is built, so both
    // find it in place.
    void SetUp() override {
        home = MakeScratchDir("crop-manager");
        setenv("EVK_HOME", home.c_str(), 1);
        CEVKDlgManager::Initialize();
        manager.emplace(app.GetAppDataContext());
    }
    // Takes things down in reverse: the manager, then the library, and the directory last, when
    // nothing needs its files.
    void TearDown() override {
        app.ui().UnregisterDialogPlayer(kDialog);
        manager.reset();
        // Counts down to 0 however many startups there were, so the next test's Initialize starts
        // from nothing.
        while (CEVKDlgManagerBase::GetStartupCount() > 0)
            CEVKDlgManagerBase::ShutdownLib();
        std::filesystem::remove_all(home);
    }

    // The record may be null. Then prefill decides what the dialog opens with: 1 for the last-used
    // settings, 0 for the defaults. With a record, its values are used in either case.
    int Run(_RIMAGE* img, CropWClrParams* record, uint32_t prefill,
            std::function<void(DialogSession&)> player) {
        app.ui().RegisterDialogPlayer(kDialog, [&](DialogSession& s) { player(s); });
        EVKDlgInfo info{0, {0, 0, 0, 0, 0}, prefill, record};
        return manager->DoDialogUI(kCrop, img, nullptr, &info);
    }
    // The fallback text tells a missing key from one that is there but empty.
    VtlStringT Saved(const wchar_t* key) {
        wchar_t buf[64] = {};
        GetPrivateProfileStringW(L"EVK_CropWithColor", key, L"(none)", buf, 64, manager->GetIniFileName());
        return buf;
    }
    // The settings file's bytes (empty when there is none).
    std::string IniBytes() {
        std::ifstream in(std::filesystem::path(manager->GetIniFileName()), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path home;
    TestApplication app;
    probe::ImagePtr image = probe::MakeTestImage(40, 30);
    // Optional, because it can only be built in SetUp, after the home directory has been set.
    std::optional<ColouredManager> manager;
};

TEST_F(CropManagerTest, AcceptedDialogWritesTheRecordAndSavesOnce) {
    // The numbers are mode 1, normal 2, hue 3, saturation 4 and brightness 5. They all differ, so
    // a value saved under the wrong key shows up.
    CropWClrParams record{1, 2, 3, 4, 5, Rgb(10, 20, 30)};
    const std::string before = IniBytes();
    const int result = Run(image.get(), &record, 0, [&](DialogSession& s) {
        EXPECT_EQ(VtlStringT(s.Context()->GetName()), VtlStringT(L"CropBorderColorDialog"));
        EXPECT_EQ(s.Context()->GetParentContext(), app.GetAppDataContext()); // the manager's own context
        // The caller's record, whatever the Prefill flag.
        EXPECT_DOUBLE_EQ(s.Get<double>(L"SToleranceValue"), 4.0);
        // The record holds whole numbers, so 40.4 is expected back as 40.
        s.Put<double>(L"NormalToleranceValue", 40.4);
        // This test sets no paper colour on the manager, so the base class supplies it, and the
        // record ends up with white.
        s.Put<VtlStringT>(L"ColorSelection", kPaperGuid);
        EXPECT_EQ(IniBytes(), before); // nothing saved while the dialog runs
        s.Call(L"OnOk");
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(record.normal, 40);
    EXPECT_EQ(record.mode, 1);
    EXPECT_EQ(record.color, Rgb(255, 255, 255));
    EXPECT_EQ(Saved(L"Normal"), VtlStringT(L"40"));
    EXPECT_EQ(Saved(L"Mode"), VtlStringT(L"1"));
    // each tolerance under its own key in the file's text
    EXPECT_EQ(Saved(L"Hue"), VtlStringT(L"3"));
    EXPECT_EQ(Saved(L"Saturation"), VtlStringT(L"4"));
    EXPECT_EQ(Saved(L"Brightness"), VtlStringT(L"5"));
    const std::string bytes = IniBytes();
    std::wstring text;
    // Joins two bytes, low one first: 0x48 and 0x00 give 0x0048, an H. The loop's bound leaves out
    // an odd last byte.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += wchar_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8); // UTF-16LE
    // The leading newline ties each key to the start of a line, so it cannot match inside another
    // one.
    for (const wchar_t* line : {L"\nHue=3", L"\nSaturation=4", L"\nBrightness=5"})
        EXPECT_NE(text.find(line), std::wstring::npos) << VtlPlatform::ToUtf8(line + 1);
    EXPECT_EQ(Saved(L"Color"), VtlStringT(L"5,255,255,255"));
    EXPECT_FALSE(DataContext::HasLiveChild(app.GetAppDataContext(), L"CropBorderColorDialog"));
}

TEST_F(CropManagerTest, CancelLeavesRecordAndSettingsUntouched) {
    CropWClrParams record{1, 2, 3, 4, 5, Rgb(10, 20, 30)};
    CropWClrParams before = record;
    const std::string ini = IniBytes();
    const int result = Run(image.get(), &record, 1, [](DialogSession& s) {
        // Two values are changed first, so that cancelling has something to throw away.
        s.Put<double>(L"HToleranceValue", 77.0);
        s.Put<VtlStringT>(L"ColorSelection", kPaintGuid);
        s.End(false);
    });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    EXPECT_EQ(IniBytes(), ini);
}

TEST_F(CropManagerTest, PaintAndPaperComeFromTheManager) {
    // Neither colour is given as RGB, so the conversion is tested as well: full magenta becomes
    // (255, 0, 255) and gray 200 becomes (200, 200, 200).
    manager->paint = CLR_COLORSPEC().MakeCMYK(0, 100, 0, 0);
    manager->paper = CLR_COLORSPEC().MakeGRAY(200);
    CropWClrParams record{0, 0, 0, 0, 0, Rgb(1, 2, 3)};
    Run(image.get(), &record, 0, [](DialogSession& s) {
        s.Put<VtlStringT>(L"ColorSelection", kPaintGuid);
        s.Call(L"OnOk");
    });
    EXPECT_EQ(record.color, Rgb(255, 0, 255)); // in the RGB image's model
    // Runs on the same record, which now holds the paint colour, so the check below shows the
    // paper colour replacing it.
    Run(image.get(), &record, 0, [](DialogSession& s) {
        s.Put<VtlStringT>(L"ColorSelection", kPaperGuid);
        s.Call(L"OnOk");
    });
    EXPECT_EQ(record.color, Rgb(200, 200, 200));
}

// A CMYK image's colours are in a model without a text form: the settings
// keep their RGB conversion rather than losing the colour.
TEST_F(CropManagerTest, AColourWithoutATextFormIsSavedAsRgb) {
    probe::ImagePtr cmyk(RIPCreateImageEx2(RIP_TYPE_CMYK, 8, 8, 0, 0, 1, nullptr, nullptr, nullptr));
    ASSERT_NE(cmyk, nullptr);
    CropWClrParams record{0, 0, 0, 0, 0, Rgb(1, 2, 3)};
    EXPECT_EQ(Run(cmyk.get(), &record, 0,
                  [](DialogSession& s) {
                      s.Put<VtlStringT>(L"ColorSelection", kPaintGuid);
                      s.Call(L"OnOk");
                  }),
              1);
    // With no paint set, the base manager's black is used. The record keeps it in the image's CMYK
    // model, while the file gets it as RGB 0, 0, 0.
    EXPECT_EQ(record.color, CLR_COLORSPEC().MakeCMYK255(0, 0, 0, 255));
    EXPECT_EQ(Saved(L"Color"), VtlStringT(L"5,0,0,0"));
}

TEST_F(CropManagerTest, WithoutARecordTheLastUsedSettingsOpenTheDialog) {
    CropWClrParams first{1, 9, 8, 7, 6, Rgb(10, 20, 30)};
    // This run only fills the settings file for the next one, hence the assertion: without it the
    // later checks mean nothing.
    ASSERT_EQ(Run(image.get(), &first, 0, [](DialogSession& s) { s.Call(L"OnOk"); }), 1);

    // No record, prefill on: the last-used settings; accepted returns 1 and
    // leaves the values only in the settings file.
    EXPECT_EQ(Run(image.get(), nullptr, 1,
                  [](DialogSession& s) {
                      EXPECT_DOUBLE_EQ(s.Get<double>(L"NormalToleranceValue"), 9.0);
                      // The identifier stands for mode 1, which the first run saved.
                      EXPECT_EQ(s.Get<VtlStringT>(L"ModeSelection"),
                                VtlStringT(L"a73603e7-3b85-2788-4730-4ec0c3f3371b"));
                      s.Put<double>(L"BToleranceValue", 50.0);
                      s.Call(L"OnOk");
                  }),
              1);
    EXPECT_EQ(Saved(L"Brightness"), VtlStringT(L"50"));

    // No record, prefill off: the defaults (all zero, white).
    EXPECT_EQ(Run(image.get(), nullptr, 0,
                  [](DialogSession& s) {
                      // The file still holds 9 from the earlier runs, and with prefill off it must
                      // not appear. The player returns without OnOk, so the run counts as
                      // cancelled and gives 2.
                      EXPECT_DOUBLE_EQ(s.Get<double>(L"NormalToleranceValue"), 0.0);
                      EXPECT_EQ(VtlUtils::AnyCast<CLR_COLORSPEC>(s.Get<VtlUtils::Any>(L"SelectedColorSpec")),
                                Rgb(255, 255, 255));
                  }),
              2);
}

} // namespace
