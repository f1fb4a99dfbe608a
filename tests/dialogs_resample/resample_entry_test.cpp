// The resample dialog through the dialog manager and its entry function.
#include "evk_entry.h"
#include "evk_manager.h"
#include "platform/raster/rip.h"
#include "platform/units/vtlutl.h"
#include "resample_fixture.h"

namespace resample_test {
namespace {

// No test touches the real home.
const bool kScratchHome = [] {
    // Runs during static initialization. The last argument replaces an EVK_HOME that is already
    // set, and setenv returns 0 on success, so the constant is true only if the redirection
    // worked. Each test asserts it before opening a dialog.
    return setenv("EVK_HOME", MakeScratchDir("resample-home").c_str(), 1) == 0;
}();

// Lets the unique_ptr free the image on every exit, including the early return of a failed ASSERT.
struct ImageDeleter {
    void operator()(_RIMAGE* i) const { RIPDestroyImage(i); }
};
using ImagePtr = std::unique_ptr<_RIMAGE, ImageDeleter>;

ImagePtr MakeImage(int w, int h) {
    return ImagePtr(RIPCreateImageEx2(RIP_TYPE_RGB, w, h, 0, 0, 1, nullptr, nullptr, nullptr));
}

const int32_t kDpkm300 = 11811024; // 300 * 100000 / 2.54 + 0.5, truncated
// 150 * 100000 / 2.54 is 5905511.81; adding 0.5 and truncating gives 5905512.
const int32_t kDpkm150 = 5905512;

TEST_F(ResampleTest, EntryFunctionConvertsTheResolutionsWhateverTheResult) {
    ASSERT_TRUE(kScratchHome);
    ImagePtr image = MakeImage(40, 30);
    struct Case {
        const char* what;
        bool accept;
        bool withImage;
        // In the last case the player would accept, so the 0 comes from the null image and not
        // from a cancel.
        int result;
    } cases[] = {{"cancelled", false, true, 0}, {"accepted", true, true, 1}, {"no image", true, false, 0}};
    for (const Case& c : cases) {
        app.ui().RegisterDialogPlayer(WCmnUI_Guid(BaseResampleDialogDS::kDialogGuid), [&](DialogSession& s) {
            if (c.accept) Ok(s);
        });
        // Built afresh for each case because the call overwrites the resolutions in place; a
        // reused record would go in already converted.
        EVK_RESAMPLE_PARAMS record = Record(40, 30, 300, 150);
        EXPECT_EQ(EVKResample(app.GetAppDataContext(), &record, c.withImage ? image.get() : nullptr),
                  c.result)
            << c.what;
        EXPECT_EQ(record.horizontalRes, kDpkm300) << c.what;
        EXPECT_EQ(record.verticalRes, kDpkm150) << c.what;
        EXPECT_EQ(record.width, 40);
    }
    EXPECT_EQ(EVKResample(app.GetAppDataContext(), nullptr, image.get()), 0);
}

TEST_F(ResampleTest, ManagerRunsTheHostsDataSourceFoundByName) {
    ASSERT_TRUE(kScratchHome);
    ImagePtr image = MakeImage(40, 30);
    CEVKDlgManager manager(app.GetAppDataContext());
    const CEVKDlgManagerBase::EVKD id = CEVKDlgManagerBase::EVKD_RESAMPLE;

    app.ui().RegisterDialogPlayer(WCmnUI_Guid(BaseResampleDialogDS::kDialogGuid), [&](DialogSession& s) {
        EXPECT_EQ(GetT(s, L"OriginalPixelSizeText"), VtlStringT(L"40 x 30 px"));
        // Only the width is set, yet the height follows: 50 percent of 40 x 30 gives the 20 x 15
        // checked below.
        PutD(s, L"WidthPercent", 50);
        Ok(s);
    });
    EVK_RESAMPLE_PARAMS record = Record(40, 30, 72, 72);
    EVKDlgInfo info{};
    info.record = &record;
    EXPECT_EQ(manager.DoDialogUI(id, image.get(), nullptr, &info), 1);
    EXPECT_EQ(record.width, 20);
    EXPECT_EQ(record.height, 15);
    // a record of its own, made from the image, freed again; its data sizes
    // count all three channels of the RGB image, rows in 4-byte words
    app.ui().RegisterDialogPlayer(WCmnUI_Guid(BaseResampleDialogDS::kDialogGuid), [&](DialogSession& s) {
        // 40 pixels of 3 bytes make a 120-byte row, already a multiple of 4, so no padding is
        // added. At half size, 20 pixels make 60 bytes, again without padding.
        EXPECT_EQ(GetT(s, L"OriginalSizeText"), VtlUtl::FormatDataSize(uint64_t(120) * 30));
        PutD(s, L"WidthPercent", 50);
        EXPECT_EQ(GetT(s, L"NewSizeText"), VtlUtl::FormatDataSize(uint64_t(60) * 15));
        Ok(s);
    });
    EXPECT_EQ(manager.DoDialogUI(id, image.get(), nullptr, nullptr), 1);

    // A player that returns without Ok counts as a cancel, hence the 0.
    app.ui().RegisterDialogPlayer(WCmnUI_Guid(BaseResampleDialogDS::kDialogGuid), [](DialogSession& s) {});
    EXPECT_EQ(manager.DoDialogUI(id, image.get(), nullptr, &info), 0); // cancelled

    DestroyDataSource(); // no "ResampleDialogDS": the manager fails
    // 2 tells a failure to run the dialog from a cancel (0) and an acceptance (1).
    EXPECT_EQ(manager.DoDialogUI(id, image.get(), nullptr, &info), 2);
    // Gives the fixture a data source again after the deliberate removal.
    ds = MakeDataSource();
}

} // namespace
} // namespace resample_test
