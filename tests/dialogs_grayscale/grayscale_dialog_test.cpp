// The grayscale dialog, driven by dialog players through the registered
// names, as its layout drives it.
#include <cstdlib>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "evk_grayscale.h"
#include "platform/color/colorcontext.h"
#include "platform/imaging/imaging.h"
#include "platform/resources/help.h"
#include "platform/resources/resources.h"
#include "previews/pane_probe.h"
#include "settings/evk_prefs.h"
#include "support/test_app.h"

namespace {

// Runs during static initialisation, before a test body starts, so that preferences are written to
// a scratch directory and not to the user's own. setenv returns 0 on success; SetUp stops the test
// if it failed.
const bool kScratchHome = [] {
    return setenv("EVK_HOME", MakeScratchDir("grayscale-home").c_str(), 1) == 0;
}();

const WCmnUI_Guid kDialog(WConvGrayscale8or16BitsDS::kDialogGuid);
// The names announced together when the result is rendered. Tests expect this string as an entry
// of its own, next to what a setter announces.
const VtlStringT kResult = L"ResultPreviewImage,PreviewImageList";

using Player = std::function<void(DialogSession&)>;

// Aggregate initialisation follows the member order, with reds (40) first and the profile flag
// last. The weights are the ones ResetConversion must restore.
BWLensParams Defaults(int useProfile = 1) {
    return BWLensParams{40, 90, 75, 60, 20, 40, 0, useProfile};
}

// The raster library's gray of the source, and of the source with the six
// weights applied.
probe::ImagePtr PlainGray(const _RIMAGE* src) {
    // Always 8-bit gray at the size of the source, the same type the dialog's result has, so the
    // two can be compared pixel by pixel.
    probe::ImagePtr gray(RIPCreateImageEx2(RIP_TYPE_GRAY8, RIPGetWidth(src), RIPGetHeight(src), 0, 0, 1,
                                           nullptr, nullptr, nullptr));
    EXPECT_TRUE(
        RIPConvertImageToImage(nullptr, gray.get(), 0, 0, src, 0, 0, RIPGetWidth(src), RIPGetHeight(src)));
    return gray;
}

// Takes the weights by value, so switching the profile flag off below does not reach the caller's
// record, which the dialog may still be using.
probe::ImagePtr WeightedGray(const _RIMAGE* src, BWLensParams weights) {
    // The effect works in place, with the same image as source and destination, so it gets a
    // duplicate and the test's source stays unchanged.
    probe::ImagePtr rgb(RIPDuplicateImage(src));
    // The corners are inclusive and top holds the last row: for the 71 by 43 source this is {0,
    // 42, 70, 0}.
    const RECT whole{0, RIPGetHeight(src) - 1, RIPGetWidth(src) - 1, 0};
    weights.useDefaultProfile = 0;
    EXPECT_TRUE(IMGDoEffect(127, &weights, rgb.get(), &whole, &whole, rgb.get(), nullptr, nullptr, nullptr,
                            ColorSystem::ColorContext::GetActiveColorContext()));
    // The weighted picture goes through the same gray conversion as the plain one, so the weights
    // are the only difference between the two.
    return PlainGray(rgb.get());
}

class GrayscaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kScratchHome);
        // The preference overrides the record's flag when the dialog opens, so it is set to a
        // known value before each test.
        evk::Prefs::UseGrayscaleColorProfile().SetValue(true);
        Open();
    }
    void TearDown() override {
        // Run registers a lambda that refers to its own parameter, so the registration must not be
        // used once Run has returned.
        app.ui().UnregisterDialogPlayer(kDialog);
        evk::Prefs::UseGrayscaleColorProfile().SetValue(true);
    }
    // Starts over with a new data context and data source. Pointers taken from an earlier ds are
    // stale afterwards. A test that replaces the source must call this before Run, because the
    // data source was given a raw pointer to the old image.
    void Open() {
        child.reset();
        child.emplace(app.GetAppDataContext(), L"WConvGrayscale8or16BitsDS");
        ds = AdoptDataSource(child->Get(), DataSource<WConvGrayscale8or16BitsDS>::CreateDataSourceInstance(
                                               child->GetDataSourceProvider()));
        ASSERT_NE(ds, nullptr);
        ds->SetSrcImage(source.get());
    }
    // Returns what the dialog returns: 0 when the player called onOK, 1 when it ended without. The
    // record is edited in place while the player runs, so expectations can be computed from it
    // inside the player too.
    int Run(BWLensParams& record, Player player, bool sixteen = false) {
        app.ui().RegisterDialogPlayer(kDialog, [&](DialogSession& s) { player(s); });
        return ds->ShowConvGrayscale8or16BitsDlg(&record, sixteen);
    }

    // Members are destroyed in reverse order, so the data context goes before the source image and
    // the application it was built from.
    TestApplication app;
    probe::ImagePtr source = probe::MakeTestImage(71, 43);
    std::optional<DataContext> child;
    WConvGrayscale8or16BitsDS* ds = nullptr;
};

TEST_F(GrayscaleTest, RegistersItsPropertiesAndCommandsInOrder) {
    // The order counts, because the whole list is compared with the registered names. The first
    // flag is set on the names that accept a value, the second on the commands.
    const std::vector<probe::Registered> names = {
        {L"ConvGrayscaleDlgCaption8or16Bits", false, false},
        {L"DefaultColorProfileTitle", false, false},
        {L"SourcePreviewImage", false, false},
        {L"ResultPreviewImage", false, false},
        {L"PreviewImageList", false, false},
        {L"ConstraintEnforcer", false, false},
        {L"NewMarkerHandler", false, false},
        {L"ZoomInToolId", false, false},
        {L"ZoomOutToolId", false, false},
        {L"PanToolId", false, false},
        {L"ActiveToolCursor", false, false},
        {L"ActiveZoomPanTool", true, false},
        {L"UseDefaultColorProfile", true, false},
        {L"Markers", true, false},
        {L"SelectedMarkers", true, false},
        {L"RedsValue", true, false},
        {L"YellowsValue", true, false},
        {L"GreenValue", true, false},
        {L"CyansValue", true, false},
        {L"BluesValue", true, false},
        {L"MagentasValue", true, false},
        {L"onOK", false, true},
        {L"OnHelp", false, true},
        {L"ResetConversion", false, true},
        {L"OnCommitMarker", false, true},
        {L"OnZoom", false, true},
        {L"ZoomToFitPreview", false, true},
    };
    EXPECT_EQ(ds->GetNames(), probe::StoreNames(ds, names));
    EXPECT_FALSE(ds->IsProperty(L"Preview"));
    // Weights are exposed as double although the record stores int32_t, which is why the setters
    // have to round.
    EXPECT_EQ(*Binding::PropertyValueType(ds, L"RedsValue"), typeid(double));
    EXPECT_EQ(*Binding::PropertyValueType(ds, L"UseDefaultColorProfile"), typeid(int));
}

TEST_F(GrayscaleTest, WeightSettersCompareBeforeRounding) {
    // NaN compares unequal to everything, so a plain inequality would take it for a change. The
    // table expects it to be ignored.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The new value is compared with the stored one before rounding, so 40.4 against 40 is
    // announced even though 40 is stored again. Halves round away from zero (-2.5 to -3, 2.5 to
    // 3), and 1e10 is held at the largest int32_t. Values are not limited to 100: 250 is kept.
    struct Case {
        const wchar_t* property;
        int32_t BWLensParams::*field;
        double value;
        int32_t stored;
        bool announced;
    } cases[] = {
        {L"RedsValue", &BWLensParams::reds, 40.4, 40, true}, // rounds back to 40, still a change
        {L"RedsValue", &BWLensParams::reds, 40.0, 40, false},
        {L"RedsValue", &BWLensParams::reds, nan, 40, false},
        {L"YellowsValue", &BWLensParams::yellows, -2.5, -3, true},
        {L"GreenValue", &BWLensParams::greens, 2.5, 3, true},
        {L"CyansValue", &BWLensParams::cyans, 61.5, 62, true},
        {L"BluesValue", &BWLensParams::blues, 1e10, 2147483647, true},
        {L"MagentasValue", &BWLensParams::magentas, 250.0, 250, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << VtlPlatform::ToUtf8(c.property) << " " << c.value);
        // A new data source and a new record for each case, so that no value carries over and each
        // comparison starts from the defaults.
        Open();
        BWLensParams record = Defaults();
        Run(record, [&](DialogSession& s) {
            s.Put<double>(c.property, c.value);
            // The render is announced first and the property second, so a listener that reads the
            // preview on the second announcement finds the new picture.
            if (c.announced)
                EXPECT_EQ(probe::Names(s), (std::vector<VtlStringT>{kResult, VtlStringT(c.property) +
                                                                                 L",ResultPreviewImage"}));
            else
                EXPECT_TRUE(s.Announcements().empty());
            // The property reads back the rounded integer, not the number that was put.
            EXPECT_DOUBLE_EQ(s.Get<double>(c.property), static_cast<double>(c.stored));
        });
        EXPECT_EQ(record.*c.field, c.stored);
    }
}

TEST_F(GrayscaleTest, PreviewIsTheRastersGrayOrTheWeightedGray) {
    BWLensParams record = Defaults();
    Run(record, [&](DialogSession& s) {
        // With the default profile the weights are stored but do not act.
        probe::ImagePtr plain = PlainGray(source.get());
        EXPECT_TRUE(probe::SamePixels(ds->GetResultImage(), plain.get()));
        // Stored in the record without changing the picture. It takes effect once the profile is
        // switched off, which is why the weighted picture below includes 95.
        s.Put<double>(L"RedsValue", 95.0);
        EXPECT_TRUE(probe::SamePixels(ds->GetResultImage(), plain.get()));

        s.ClearAnnouncements();
        s.Put<int>(L"UseDefaultColorProfile", 0);
        EXPECT_EQ(probe::Names(s),
                  (std::vector<VtlStringT>{kResult, L"UseDefaultColorProfile,ResultPreviewImage"}));
        probe::ImagePtr weighted = WeightedGray(source.get(), record);
        // Guards the next check: if both pictures were equal, it would pass even with the switch
        // ignored.
        EXPECT_FALSE(probe::SamePixels(weighted.get(), plain.get()));
        EXPECT_TRUE(probe::SamePixels(ds->GetResultImage(), weighted.get()));
        s.Put<double>(L"BluesValue", 80.0);
        weighted = WeightedGray(source.get(), record);
        EXPECT_TRUE(probe::SamePixels(ds->GetResultImage(), weighted.get()));
    });
    // The result image outlives the dialog run and can still be read here.
    EXPECT_EQ(RIPGetImageType(ds->GetResultImage()), RIP_TYPE_GRAY8);
    EXPECT_EQ(record.reds, 95);
    EXPECT_EQ(record.blues, 80);
}

TEST_F(GrayscaleTest, TallPicturesGiveTheWeightedGrayOfTheWholePicture) {
    // Taller than one band of the render, with a short last band.
    source = probe::MakeTestImage(37, 2100);
    // The data source made in SetUp still refers to the replaced image, so it is made again.
    Open();
    BWLensParams record = Defaults();
    Run(record, [&](DialogSession& s) {
        s.Put<int>(L"UseDefaultColorProfile", 0);
        EXPECT_TRUE(probe::SamePixels(ds->GetResultImage(), WeightedGray(source.get(), record).get()));
        // A second change renders again over an existing result, so a band left out would still
        // show the old weights.
        s.Put<double>(L"CyansValue", 3.0);
        EXPECT_TRUE(probe::SamePixels(ds->GetResultImage(), WeightedGray(source.get(), record).get()));
    });
}

TEST_F(GrayscaleTest, EveryThreadCountGivesTheWeightedGrayOfTheWholePicture) {
    // Wide enough for the bands to be shared among the threads, with a short
    // last band; each change renders into a result its view shares.
    source = probe::MakeTestImage(2001, 300);
    for (int threads : {1, 3, 7}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        // The thread count is a setting of the raster library and not of this dialog, so it
        // outlasts the loop and is put back to 0 at the end.
        ASSERT_TRUE(RIPSetMaxThreads(threads));
        Open();
        BWLensParams record = Defaults();
        Run(record, [&](DialogSession& s) {
            s.Put<int>(L"UseDefaultColorProfile", 0);
            EXPECT_TRUE(probe::SamePixels(ds->GetResultImage(), WeightedGray(source.get(), record).get()));
            // Weights far outside 0 to 100, one negative and one above 200, push sums past both
            // ends of the gray range.
            s.Put<double>(L"RedsValue", -150.0);
            s.Put<double>(L"BluesValue", 230.0);
            probe::ImagePtr want = WeightedGray(source.get(), record);
            EXPECT_TRUE(probe::SamePixels(ds->GetResultImage(), want.get()));
            probe::WithView(s, L"ResultPreviewImage", [&](VtlGfxView::BitmapViewImage& view) {
                // First and last row and column plus the middle, so that both edges of the picture
                // and the short last band are sampled.
                for (int32_t row : {0, 149, 150, 299})
                    for (int32_t x : {0, 1000, 2000}) {
                        const uint8_t g = RIPGetRowPtr(static_cast<const _RIMAGE*>(want.get()), row)[x];
                        // Multiplying by 0x010101 copies the gray into the three colour bytes:
                        // 0x7F gives 0x7F7F7F, and with full alpha 0xFF7F7F7F.
                        EXPECT_EQ(view.GetPixel(x, row), 0xFF000000u | g * 0x010101u) << row << ", " << x;
                    }
            });
        });
    }
    RIPSetMaxThreads(0);
}

TEST_F(GrayscaleTest, ResetAlwaysRestoresAnnouncesAndRenders) {
    BWLensParams record = Defaults();
    Run(record, [&](DialogSession& s) {
        s.Call(L"ResetConversion"); // already at the defaults: still announced
        // One announcement for the flag and the six weights together, then the render, then the
        // preview. A reset does not compare values first, so the sequence is the same whether or
        // not anything changed.
        const std::vector<VtlStringT> announced{
            L"UseDefaultColorProfile,RedsValue,YellowsValue,GreenValue,CyansValue,BluesValue,MagentasValue",
            kResult, L"ResultPreviewImage"};
        EXPECT_EQ(probe::Names(s), announced);
        s.Put<int>(L"UseDefaultColorProfile", 0);
        s.Put<double>(L"GreenValue", 3.0);
        // Drops what the two edits announced, so that only the second reset is compared.
        s.ClearAnnouncements();
        s.Call(L"ResetConversion");
        EXPECT_EQ(probe::Names(s), announced);
    });
    const BWLensParams d = Defaults();
    EXPECT_EQ(record.reds, d.reds);
    EXPECT_EQ(record.greens, d.greens);
    EXPECT_EQ(record.magentas, d.magentas);
    EXPECT_EQ(record.useDefaultProfile, 1);
    EXPECT_TRUE(evk::Prefs::UseGrayscaleColorProfile().GetValue()); // reset leaves the preference alone
}

TEST_F(GrayscaleTest, ThePreferenceOpensTheFlagAndOkWritesItBack) {
    // Opening copies the preference into the record, whatever the record held.
    for (bool pref : {false, true}) {
        Open();
        evk::Prefs::UseGrayscaleColorProfile().SetValue(pref);
        // The record starts with the opposite of the preference (7 for false, 0 for true), so a
        // flag that was not copied would show.
        BWLensParams record = Defaults(pref ? 0 : 7);
        Run(record,
            [&](DialogSession& s) { EXPECT_EQ(s.Get<int>(L"UseDefaultColorProfile"), pref ? 1 : 0); });
        EXPECT_EQ(record.useDefaultProfile, pref ? 1 : 0);
    }

    // "onOK" writes the record's flag (any non-zero value is true).
    Open();
    evk::Prefs::UseGrayscaleColorProfile().SetValue(false);
    BWLensParams record = Defaults();
    EXPECT_EQ(Run(record,
                  [](DialogSession& s) {
                      s.Put<int>(L"UseDefaultColorProfile", 0); // its current value: nothing happens
                      EXPECT_TRUE(s.Announcements().empty());
                      // The number is stored as given and not reduced to 1; only the preference
                      // turns it into true.
                      s.Put<int>(L"UseDefaultColorProfile", 2);
                      EXPECT_EQ(s.Get<int>(L"UseDefaultColorProfile"), 2);
                      s.Call(L"onOK");
                  }),
              0);
    EXPECT_TRUE(evk::Prefs::UseGrayscaleColorProfile().GetValue());
    EXPECT_EQ(record.useDefaultProfile, 2);

    // A cancelled dialog keeps its edits in the record and leaves the preference.
    Open();
    // The OK above left the preference true, so this run opens with the flag at 1 and putting 0 is
    // a real change.
    record = Defaults();
    EXPECT_EQ(Run(record,
                  [](DialogSession& s) {
                      s.Put<int>(L"UseDefaultColorProfile", 0);
                      s.Put<double>(L"CyansValue", 12.0);
                  }),
              1);
    EXPECT_EQ(record.useDefaultProfile, 0);
    EXPECT_EQ(record.cyans, 12);
    EXPECT_TRUE(evk::Prefs::UseGrayscaleColorProfile().GetValue());
}

TEST_F(GrayscaleTest, CaptionsAndTheProfileTitle) {
    Framework::Resources::AddCaption(L"e2417e67-e9f8-37a7-4cab-86fc131ba059",
                                     L"Convert to Grayscale (8-bit)");
    Framework::Resources::AddCaption(L"1528662f-59d9-6681-4064-f386c86f66dd",
                                     L"Convert to Grayscale (16-bit)");
    // The expected name is read from the application's colour context, so the test does not depend
    // on which gray profile is set.
    const VtlStringT profile =
        ColorSystem::ColorContext::GetApplicationDefaultColorContext()->GetGrayscaleColorProfile()->GetName();

    // The title is built by a small formatter of its own. In "%%s %5s %s%" the "%%" gives "%" and
    // leaves the s as text, "%5s" stays because it has a width, "%s" takes the profile name, and
    // the lone "%" at the end stays.
    struct Case {
        bool sixteen;
        const wchar_t* format;
        VtlStringT caption;
        VtlStringT title;
    } cases[] = {
        {false, L"Use %s", L"Convert to Grayscale (8-bit)", VtlStringT(L"Use ") + profile},
        // "%%" gives "%"; only the first string conversion takes the name,
        // every other conversion stays as it is.
        {true, L"100%% %d %s and %s", L"Convert to Grayscale (16-bit)",
         VtlStringT(L"100% %d ") + profile + L" and %s"},
        {false, L"%ls: %ls", L"Convert to Grayscale (8-bit)", profile + L": %ls"},
        {false, L"%%s %5s %s%", L"Convert to Grayscale (8-bit)", VtlStringT(L"%s %5s ") + profile + L"%"},
        {false, L"No profile named", L"Convert to Grayscale (8-bit)", L"No profile named"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VtlPlatform::ToUtf8(c.format));
        // The format is replaced before the data source is made, so each case builds its title
        // from its own string.
        Framework::Resources::AddString(L"fab20f8e-fab8-4bce-81b7-b9bb091c25bf", c.format);
        Open();
        BWLensParams record = Defaults();
        Run(
            record,
            [&](DialogSession& s) {
                EXPECT_EQ(s.Get<VtlStringT>(L"ConvGrayscaleDlgCaption8or16Bits"), c.caption);
                EXPECT_EQ(s.Get<VtlStringT>(L"DefaultColorProfileTitle"), c.title);
            },
            c.sixteen);
        EXPECT_EQ(RIPGetImageType(ds->GetResultImage()), RIP_TYPE_GRAY8); // also for 16 bits
    }
}

TEST_F(GrayscaleTest, WithoutRecordNothingRunsAndNothingIsRead) {
    const size_t runs = app.ui().RunHistory().size();
    // Without a record the call returns 1, the same as a cancelled dialog, and the run history
    // shows that no dialog was started.
    EXPECT_EQ(ds->ShowConvGrayscale8or16BitsDlg(nullptr, true), 1);
    EXPECT_EQ(app.ui().RunHistory().size(), runs);

    // Built directly on the data context, since no dialog run provides a session. Getters must
    // then give zeros, and setters and commands must do nothing, not even announce.
    DialogSession s(app.ui(), kDialog, child->Get());
    EXPECT_DOUBLE_EQ(s.Get<double>(L"RedsValue"), 0.0);
    EXPECT_EQ(s.Get<int>(L"UseDefaultColorProfile"), 0);
    s.Put<double>(L"RedsValue", 3.0);
    s.Put<int>(L"UseDefaultColorProfile", 1);
    s.Call(L"ResetConversion");
    s.Call(L"onOK");
    EXPECT_TRUE(s.Announcements().empty());
}

TEST_F(GrayscaleTest, HelpAndZoomToFit) {
    // The list of help calls is shared by the whole process, so it is emptied for the count of one
    // below.
    HelpUtils::ClearHelpCalls();
    BWLensParams record = Defaults();
    Run(record, [&](DialogSession& s) {
        s.Call(L"OnHelp");
        // Zooms in one step at the centre of the picture, doubling the zoom from 1 to 2.
        s.Call(L"OnZoom", 0.5, 0.5, 1);
        EXPECT_DOUBLE_EQ(probe::Source(s).zoom, 2.0);
        s.ClearAnnouncements();
        s.Call(L"ZoomToFitPreview");
        EXPECT_DOUBLE_EQ(probe::Source(s).zoom, 1.0);
        // Both panes go back to fit, although only the source pane was checked after zooming in.
        EXPECT_DOUBLE_EQ(probe::Result(s).zoom, 1.0);
        EXPECT_EQ(probe::Names(s), (std::vector<VtlStringT>{kResult, L"SourcePreviewImage"}));
    });
    auto calls = HelpUtils::GetHelpCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].topic, VtlStringT(L"IDDH_CONVGRAY"));
    EXPECT_EQ(calls[0].context, 15);
}

} // namespace
