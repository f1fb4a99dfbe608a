// The exported entry functions' result rules.
#include <gtest/gtest.h>

#include <cstdlib>

#include "evk_dlgbase.h"
#include "evk_entry.h"
#include "evk_params.h"
#include "platform/imaging/imaging.h"
#include "platform/raster/rip.h"
#include "support/test_app.h"

namespace {

// Gives each test a scratch home directory, an application and an image, and ends any startups the
// test left open.
class EntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = MakeScratchDir("entry");
        // The final 1 overwrites a value that is already set, so an earlier test's directory is
        // not used again.
        setenv("EVK_HOME", home.c_str(), 1);
        image = RIPCreateImageEx2(1, 20, 10, 0, 0, 1, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        RIPDestroyImage(image);
        // The startup count is static and outlives the fixture. One test leaves a startup open on
        // purpose, and another expects a count of 0.
        while (CEVKDlgManagerBase::GetStartupCount() > 0)
            CEVKDlgManagerBase::ShutdownLib();
    }
    std::filesystem::path home;
    TestApplication app;
    _RIMAGE* image = nullptr;
};

TEST_F(EntryTest, NullRecordGivesTheEmptyResultWithoutStarting) {
    // The empty result is 0 for the functions that return a number and a null pointer for those
    // that return a palette.
    EXPECT_EQ(EVKBlackAndWhite(app.GetAppDataContext(), nullptr, image), 0);
    EXPECT_EQ(EVKResample(app.GetAppDataContext(), nullptr, image), 0);
    EXPECT_EQ(EVKConvertToPaletted(app.GetAppDataContext(), nullptr, image), nullptr);
    EXPECT_EQ(EVKCreateDuotonePalette(app.GetAppDataContext(), nullptr, image), nullptr);
    EXPECT_EQ(CEVKDlgManagerBase::GetStartupCount(), 0u);
    EXPECT_TRUE(app.ui().RunHistory().empty());
}

TEST_F(EntryTest, NullImageRunsNoDialog) {
    EVK_CONV1BIT_PARAMS bw{};
    // A valid record without an image gives 2, which tells this case from the 0 for a null record.
    EXPECT_EQ(EVKBlackAndWhite(app.GetAppDataContext(), &bw, nullptr), 2);
    auto* pal = static_cast<ConvertToPalettedParams*>(IMGCreateEffectParams(74));
    EXPECT_EQ(EVKConvertToPaletted(app.GetAppDataContext(), pal, nullptr), nullptr);
    // The record still belongs to the caller after the call and is deleted under the number it was
    // created with.
    IMGDeleteEffectParams(74, pal);
    EXPECT_TRUE(app.ui().RunHistory().empty());
}

TEST_F(EntryTest, ResampleAlwaysConvertsTheResolutions) {
    // The conversion must happen with an image and without one.
    for (_RIMAGE* img : {image, static_cast<_RIMAGE*>(nullptr)}) {
        EVK_RESAMPLE_PARAMS r{};
        r.horizontalRes = 300;
        r.verticalRes = 150;
        EXPECT_EQ(EVKResample(app.GetAppDataContext(), &r, img), 0);
        // The factor turns a count per inch into one per 100000 cm, and 0.5 rounds to nearest: 300
        // gives 11811024 and 150 gives 5905512.
        EXPECT_EQ(r.horizontalRes, static_cast<int32_t>(300 * 100000 / 2.54 + 0.5));
        EXPECT_EQ(r.verticalRes, static_cast<int32_t>(150 * 100000 / 2.54 + 0.5));
    }
    EVK_RESAMPLE_PARAMS big{};
    big.horizontalRes = 2000000000; // saturates rather than overflowing
    big.verticalRes = -2000000000;
    EVKResample(app.GetAppDataContext(), &big, nullptr);
    EXPECT_EQ(big.horizontalRes, INT32_MAX);
    EXPECT_EQ(big.verticalRes, INT32_MIN);
}

TEST_F(EntryTest, StartupCountIsBackWhereItWas) {
    CEVKDlgManagerBase::StartupLib();
    EVK_CONV1BIT_PARAMS bw{};
    EVKBlackAndWhite(app.GetAppDataContext(), &bw, image);
    EVK_RESAMPLE_PARAMS r{};
    EVKResample(app.GetAppDataContext(), &r, image);
    // The test's own startup accounts for the 1: the calls may neither end it nor leave one of
    // theirs behind.
    EXPECT_EQ(CEVKDlgManagerBase::GetStartupCount(), 1u);
}

TEST_F(EntryTest, DuotoneWithoutImageUsesAndFreesASubstitute) {
    DUOTONEEVK* duo = DUOCreateDuotone(nullptr);
    // no accepted dialog: no palette; the stand-in image is gone again
    // (the sanitizer build reports it otherwise)
    EXPECT_EQ(EVKCreateDuotonePalette(app.GetAppDataContext(), duo, nullptr), nullptr);
    DUODeleteDuotone(&duo);
}

} // namespace
