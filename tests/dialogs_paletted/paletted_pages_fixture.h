// A paletted dialog run through the dialog manager, for the tests of its
// pages and presets: a scratch home, the manager, and a player per run.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "evk_manager.h"
#include "evk_params.h"
#include "evk_paletted.h"
#include "platform/imaging/imaging.h"
#include "previews/pane_probe.h"
#include "support/test_app.h"

namespace pages {

inline const WCmnUI_Guid kDialog(PalettedDS::kDialogGuid);
// kMain to kPalette name the data sources of the dialog and its pages. Players pass them to Get,
// Put, Call and Source to say which one they address.
constexpr const wchar_t* kMain = L"PalettedDS";
constexpr const wchar_t* kOptions = L"PalettedOptionsPageDS";
constexpr const wchar_t* kRange = L"PalettedRangePageDS";
constexpr const wchar_t* kBatch = L"PalettedBatchPageDS";
constexpr const wchar_t* kPalette = L"PalettedPageDS";

// The empty braces value-initialise the record, so fields not set here, such as smoothing and the
// palette pointer, don't start with leftover memory.
inline ConvertToPalettedParams Record(int type = 0, int colours = 16) {
    ConvertToPalettedParams r{};
    r.colors = colours;
    r.paletteType = type;
    r.ditherIntensity = 100;
    r.importance = 20;
    r.toleranceL = 500;
    r.toleranceA = 300;
    r.toleranceB = 300;
    return r;
}

class PalettedRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = MakeScratchDir("paletted-pages");
        // Set before the manager is initialised and built, so code that reads the variable from
        // there on finds the scratch home. The last argument 1 replaces a value inherited from the
        // shell.
        setenv("EVK_HOME", home.c_str(), 1);
        CEVKDlgManager::Initialize();
        manager.emplace(app.GetAppDataContext());
    }
    void TearDown() override {
        app.ui().UnregisterDialogPlayer(kDialog);
        manager.reset();
        // Shuts down until the startup count is 0, however many startups a test caused, so the
        // next test starts from a fresh count.
        while (CEVKDlgManagerBase::GetStartupCount() > 0)
            CEVKDlgManagerBase::ShutdownLib();
        std::filesystem::remove_all(home);
    }

    // Runs the dialog on the record (its palette is freed afterwards unless kept).
    int Run(ConvertToPalettedParams& record, std::function<void(DialogSession&)> player,
            bool keepPalette = false) {
        // The wrapper holds player by reference, so it may run only until Run returns.
        app.ui().RegisterDialogPlayer(kDialog, [&](DialogSession& s) { player(s); });
        EVKDlgInfo info{3, {0, 0, 0, 0, 0}, 1, &record};
        const int result =
            manager->DoDialogUI(CEVKDlgManagerBase::EVKD_CONVERT_TO_PALETTED, image.get(), nullptr, &info);
        // The pointer is cleared after the free, so the same record can go into Run again. With
        // keepPalette the caller owns the palette and must free it.
        if (!keepPalette) {
            RIPDestroyPalette(record.palette);
            record.palette = nullptr;
        }
        return result;
    }

    static PalettedDS* Main(DialogSession& s) {
        return DataSource<PalettedDS>::FromDataSource(s.Source(kMain));
    }

    std::filesystem::path home;
    TestApplication app;
    probe::ImagePtr image = probe::MakeTestImage(32, 20);
    std::optional<CEVKDlgManager> manager;
};

// The conversion of the record's values done by hand: smoothing of a copy of
// the source, then the record's palette with the dither's render type.
inline probe::ImagePtr Expected(const _RIMAGE* source, const ConvertToPalettedParams& r) {
    const int32_t w = RIPGetWidth(source), h = RIPGetHeight(source);
    probe::ImagePtr working(RIPDuplicateImage(source));
    probe::ImagePtr copy(RIPDuplicateImage(source));
    void* block = IMGCreateEffectParams(PalettedDS::kSmoothingEffect);
    static_cast<IMGSmoothParams*>(block)->amount = r.smoothing;
    EXPECT_EQ(IMGDoEffect(PalettedDS::kSmoothingEffect, block, copy.get(), nullptr, nullptr, working.get(),
                          nullptr, nullptr, nullptr, nullptr),
              1);
    IMGDeleteEffectParams(PalettedDS::kSmoothingEffect, block);
    probe::ImagePtr out(RIPCreatePalettedImageEx2(RIPDuplicatePalette(r.palette), w, h, 8, 1, 0, 0, 1,
                                                  nullptr, nullptr, nullptr));
    _RS* rs = RIPCreateRS();
    RIPSetRenderType(rs, PalettedDS::RenderTypeOf(r.ditherType));
    rs->intensity = r.ditherIntensity;
    EXPECT_EQ(RIPConvertImageToImage(rs, out.get(), 0, 0, working.get(), 0, 0, w, h), 1);
    RIPDestroyRS(rs);
    return out;
}

// Whether the two images show the same colours at every pixel.
inline bool SameColours(const _RIMAGE* a, const _RIMAGE* b) {
    const int32_t w = RIPGetWidth(a), h = RIPGetHeight(a);
    if (w != RIPGetWidth(b) || h != RIPGetHeight(b)) return false;
    std::vector<uint8_t> ra(size_t(w) * 3), rb(size_t(w) * 3);
    for (int32_t row = 0; row < h; ++row)
        if (!RIPReadRowRGB(a, row, ra.data()) || !RIPReadRowRGB(b, row, rb.data()) || ra != rb) return false;
    return true;
}

} // namespace pages
