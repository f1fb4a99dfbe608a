// The crop-by-border-colour dialog's data source, driven by dialog players
// through its registered names, as its layout drives it.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include <cairo.h>

#include "dialogs/crop/crop_bcolor.h"
#include "platform/color/clrconvert.h"
#include "platform/color/colorcontext.h"
#include "platform/jmo/eyedropper.h"
#include "platform/jmo/swatches.h"
#include "platform/painting/painter.h"
#include "platform/resources/help.h"
#include "platform/skia/rsvdc.h"
#include "previews/pane_probe.h"
#include "support/test_app.h"

namespace {

const WCmnUI_Guid kDialog(WCropBColorDS::kDialogGuid);
// The three colour sources in the order of their list: paint is entry 0, paper 1 and custom 2. The
// lookups fall back to entry 0, so an unknown source means paint.
const VtlStringT kPaintGuid = L"c30949ed-7ef5-5b8c-49ec-e7ebba4b5cdc";
const VtlStringT kPaperGuid = L"48183580-33e6-71b0-4441-eb4f3dd05493";
const VtlStringT kCustomGuid = L"592ef50c-7c51-b78f-4e56-0ff3ba8b5319";
// The two modes, whose list positions 0 and 1 are the numbers stored in the record's mode field.
const VtlStringT kMode0Guid = L"7f619d86-ba8e-f28b-4f00-999b2e6fe7ea";
const VtlStringT kMode1Guid = L"a73603e7-3b85-2788-4730-4ec0c3f3371b";

using Player = std::function<void(DialogSession&)>;

// Components are cut to a byte, so they have to be given in the range 0 to 255.
CLR_COLORSPEC Rgb(int r, int g, int b) {
    return CLR_COLORSPEC().MakeRGB(uint8_t(r), uint8_t(g), uint8_t(b));
}
CLR_COLORSPEC Gray(int g) {
    return CLR_COLORSPEC().MakeGRAY(uint8_t(g));
}
// Reads the custom colour as the dialog shows it. It does not follow the chosen source: with paint
// selected it still returns the custom colour.
CLR_COLORSPEC Colour(DialogSession& s) {
    return VtlUtils::AnyCast<CLR_COLORSPEC>(s.Get<VtlUtils::Any>(L"SelectedColorSpec"));
}

// The four tolerances are all different, so a property bound to the wrong field would show up as a
// wrong number.
CropWClrParams Record(int mode, CLR_COLORSPEC colour) {
    CropWClrParams r{};
    r.mode = mode;
    r.normal = 4;
    r.hue = 5;
    r.saturation = 6;
    r.brightness = 7;
    r.color = colour;
    return r;
}

// Compares the whole structure, including fields the tests do not name. It is meant for a record
// and a copy taken from it before the dialog ran.
bool SameBytes(const CropWClrParams& a, const CropWClrParams& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class CropTest : public ::testing::Test {
protected:
    void SetUp() override { Open(); }
    void TearDown() override { app.ui().UnregisterDialogPlayer(kDialog); }
    // Also called inside tests that need an untouched data source for each case. The previous
    // context is dropped first, which makes older pointers to its data source invalid.
    void Open() {
        child.reset();
        child.emplace(app.GetAppDataContext(), WCropBColorDS::kContextName);
        ds = AdoptDataSource(child->Get(), DataSource<WCropBColorDS>::CreateDataSourceInstance(
                                               child->GetDataSourceProvider()));
        ASSERT_NE(ds, nullptr);
    }
    // Returns true when the dialog was accepted. The image type decides the colour model that
    // paint, paper and the custom colour are converted to; black paint and white paper are the
    // defaults the expectations below rely on.
    bool Run(CropWClrParams& record, uint32_t imageType, Player player, CLR_COLORSPEC paint = Rgb(0, 0, 0),
             CLR_COLORSPEC paper = Rgb(255, 255, 255)) {
        app.ui().RegisterDialogPlayer(kDialog, [&](DialogSession& s) { player(s); });
        return ds->ShowCropBColorDlg(paint, paper, imageType, &record);
    }

    TestApplication app;
    std::optional<DataContext> child;
    // Not owned here: it belongs to the context in "child" and is valid only as long as that
    // context lives.
    WCropBColorDS* ds = nullptr;
};

TEST_F(CropTest, RegistersItsPropertiesAndCommandsInOrder) {
    // The first flag marks the properties that can be written, the second the commands. The
    // comparison covers the order of registration as well as the names.
    const std::vector<probe::Registered> names = {
        {L"ColorSelection", true, false},
        {L"ModeSelection", true, false},
        {L"NormalToleranceValue", true, false},
        {L"HToleranceValue", true, false},
        {L"SToleranceValue", true, false},
        {L"BToleranceValue", true, false},
        {L"PaintColorPreviewXmlItem", false, false},
        {L"PaperColorPreviewXmlItem", false, false},
        {L"PreviewImageList", false, false},
        {L"ColorItem", false, false},
        {L"ColorImageList", false, false},
        {L"SelectedColorSpec", true, false},
        {L"ColorSelectionContext", false, false},
        {L"OnColorPick", false, true},
        {L"OnOk", false, true},
        {L"OnHelp", false, true},
    };
    EXPECT_EQ(ds->GetNames(), probe::StoreNames(ds, names));
    EXPECT_EQ(VtlStringT(ds->GetDataSourceName()), VtlStringT(L"WCropBColorDS"));
    // Tolerances are doubles to the layout although the record stores whole numbers, so the
    // setters have to round.
    EXPECT_EQ(*Binding::PropertyValueType(ds, L"NormalToleranceValue"), typeid(double));
    EXPECT_EQ(*Binding::PropertyValueType(ds, L"SelectedColorSpec"), typeid(VtlUtils::Any));
    EXPECT_EQ(*Binding::PropertyValueType(ds, L"ColorSelectionContext"), typeid(IDataContext*));
}

TEST_F(CropTest, TablesAndLookups) {
    ASSERT_EQ(CropModeItems().size(), 2u);
    ASSERT_EQ(CropColorSourceItems().size(), 3u);
    EXPECT_EQ(CropItemIndex(CropColorSourceItems(), kPaperGuid), 1);
    EXPECT_EQ(CropItemIndex(CropColorSourceItems(), kCustomGuid), 2);
    EXPECT_EQ(CropItemIndex(CropModeItems(), kMode1Guid), 1);
    // Exact, case-sensitive comparison; unlisted texts give the first entry.
    EXPECT_EQ(CropItemIndex(CropColorSourceItems(), L"48183580-33E6-71B0-4441-EB4F3DD05493"), 0);
    EXPECT_EQ(CropItemIndex(CropColorSourceItems(), L""), 0);
    EXPECT_EQ(CropItemGuid(CropModeItems(), 1), kMode1Guid);
    // An index past the end or below zero gives the first entry, just as an unknown text does. A
    // caller therefore cannot tell a failed lookup from the first entry.
    EXPECT_EQ(CropItemGuid(CropModeItems(), 7), kMode0Guid);
    EXPECT_EQ(CropItemGuid(CropColorSourceItems(), -1), kPaintGuid);
}

TEST_F(CropTest, ImageTypesConvertIntoTheirColourModel) {
    const auto* active = ColorSystem::ColorContext::GetActiveColorContext();
    const CLR_COLORSPEC in = Rgb(10, 20, 30);
    // Several image types share one model: 5, 14 and 99 all lead to 9. The numbers between them
    // are not all known, and 13 is among those tried as unlisted further down.
    struct Case {
        uint32_t type;
        uint32_t model;
    } cases[] = {{1, 5}, {8, 5}, {9, 5},  {10, 5}, {12, 5}, {2, 4}, {3, 3},
                 {4, 6}, {5, 9}, {14, 9}, {99, 9}, {6, 8},  {7, 7}, {11, 18}};
    for (const Case& c : cases) {
        // Starts as a colour that no case expects, so that a conversion which wrote nothing would
        // be noticed.
        CLR_COLORSPEC out = Gray(1);
        ConvertToImageColorModel(&out, &in, c.type, active);
        EXPECT_EQ(out.GetType(), c.model) << "type " << c.type;
        CLR_COLORSPEC expected;
        // The expected colour comes from converting directly with the same colour context, so the
        // test fixes the choice of model and not the conversion's arithmetic.
        WClrConvert::ConvertColorSpec(in, c.model, expected, active);
        EXPECT_EQ(out, expected) << "type " << c.type;
    }
    // A type outside the table keeps the input colour (not a default one).
    for (uint32_t type : {0u, 13u, 15u, 100u}) {
        CLR_COLORSPEC out = Gray(1);
        ConvertToImageColorModel(&out, &in, type, active);
        EXPECT_EQ(out, in) << "type " << type;
    }
    // In place, and missing colours.
    CLR_COLORSPEC c = Rgb(255, 255, 255);
    // Source and target may be the same object: white RGB becomes gray 255 in place.
    ConvertToImageColorModel(&c, &c, 5, active);
    EXPECT_EQ(c, Gray(255));
    // With either pointer null the call does nothing, so the colour keeps the gray 255 from the
    // step before.
    ConvertToImageColorModel(nullptr, &c, 5, active);
    ConvertToImageColorModel(&c, nullptr, 1, active);
    EXPECT_EQ(c, Gray(255));
}

TEST_F(CropTest, ToleranceSettersRoundFirstAndRefuseNonNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The cases run in this order and each starts from the value the one before left. 2.5 rounds
    // away from zero to 3 and is announced; 3.4 also rounds to 3, so nothing changes and nothing
    // is announced. NaN and the infinities are refused and leave -3, while 1e12 is finite and is
    // limited to the largest int.
    struct Case {
        double value;
        int stored;
        bool announced;
    } cases[] = {
        {2.5, 3, true},     {3.4, 3, false},         {-2.5, -3, true},
        {-3.49, -3, false}, {nan, -3, false},        {inf, -3, false},
        {-inf, -3, false},  {1e12, INT32_MAX, true}, {-1e12, INT32_MIN, true},
    };
    const wchar_t* names[] = {L"NormalToleranceValue", L"HToleranceValue", L"SToleranceValue",
                              L"BToleranceValue"};
    CropWClrParams record = Record(0, Rgb(1, 2, 3));
    Run(record, 1, [&](DialogSession& s) {
        for (const wchar_t* name : names) {
            // Comparing pointers is enough here, because "name" is itself taken from the array.
            EXPECT_DOUBLE_EQ(s.Get<double>(name), name == names[0]   ? 4
                                                  : name == names[1] ? 5
                                                  : name == names[2] ? 6
                                                                     : 7);
            for (const Case& c : cases) {
                // Cleared before each write, so the count below belongs to that single write.
                s.ClearAnnouncements();
                s.Put<double>(name, c.value);
                EXPECT_EQ(s.Get<double>(name), double(c.stored))
                    << VtlPlatform::ToUtf8(name) << " " << c.value;
                ASSERT_EQ(s.Announcements().size(), c.announced ? 1u : 0u) << c.value;
                if (c.announced) {
                    EXPECT_EQ(s.Announcements()[0].names, VtlStringT(name));
                }
            }
        }
        // After the loop each tolerance stands at the smallest int. Only this one is set again, so
        // the record must show 12 for it and still the extreme value for hue.
        s.Put<double>(L"NormalToleranceValue", 12.0);
        s.Call(L"OnOk");
    });
    EXPECT_EQ(record.normal, 12);
    EXPECT_EQ(record.hue, INT32_MIN);
}

// The record {mode 1, RGB 10,20,30} on a gray image, accepted untouched:
// the dialog shows the converted colour but writes back the record's own.
TEST_F(CropTest, AnUntouchedRecordComesBackUnconverted) {
    CropWClrParams record = Record(1, Rgb(10, 20, 30));
    const CropWClrParams before = record;
    EXPECT_TRUE(Run(record, 5, [](DialogSession& s) {
        EXPECT_EQ(VtlStringT(s.Context()->GetName()), VtlStringT(L"CropBorderColorDialog"));
        EXPECT_EQ(s.Get<VtlStringT>(L"ModeSelection"), kMode1Guid);
        EXPECT_EQ(s.Get<VtlStringT>(L"ColorSelection"), kCustomGuid);
        // The usual brightness weights give 0.299 x 10 + 0.587 x 20 + 0.114 x 30 = 18.15, which
        // agrees with the 18 expected.
        EXPECT_EQ(Colour(s), Gray(18)); // the custom colour in the image's model
        s.Call(L"OnOk");
    }));
    // The gray 18 was only for display. As the custom colour was not edited, accepting must leave
    // the RGB colour in the record, without the loss that a conversion to gray brings.
    EXPECT_TRUE(SameBytes(record, before));
    // Paint and paper, unlike the record's colour, are held in the image's model, and they can
    // still be read after the dialog has closed.
    EXPECT_EQ(ds->GetPaintColor(), Gray(0));
    EXPECT_EQ(ds->GetPaperColor(), Gray(255));
}

TEST_F(CropTest, PaintAndPaperAreConvertedIntoTheImagesModel) {
    struct Case {
        uint32_t type;
        // A null pointer stands for the case with a text that is in no list.
        const VtlStringT* source;
        CLR_COLORSPEC expected;
    } cases[] = {
        {1, &kPaintGuid, Rgb(0, 0, 0)},
        {1, &kPaperGuid, Rgb(255, 255, 255)},
        {2, &kPaintGuid, CLR_COLORSPEC().MakeCMYK255(0, 0, 0, 255)},
        {2, &kPaperGuid, CLR_COLORSPEC().MakeCMYK255(0, 0, 0, 0)},
        // an unknown colour-source text gives paint, and is kept as it was
        {2, nullptr, CLR_COLORSPEC().MakeCMYK255(0, 0, 0, 255)},
    };
    for (const Case& c : cases) {
        Open();
        // The starting colour is none of the expected ones, so a record that was not written
        // cannot pass.
        CropWClrParams record = Record(0, Rgb(9, 9, 9));
        const VtlStringT text = c.source ? *c.source : VtlStringT(L"no such source");
        EXPECT_TRUE(Run(record, c.type, [&](DialogSession& s) {
            s.Put<VtlStringT>(L"ColorSelection", text);
            // The property returns the text exactly as it was put, even an unknown one. The
            // fallback to paint happens only when the colour is worked out for the record.
            EXPECT_EQ(s.Get<VtlStringT>(L"ColorSelection"), text);
            ASSERT_EQ(s.Announcements().size(), 1u);
            EXPECT_EQ(s.Announcements()[0].names, VtlStringT(L"ColorSelection"));
            s.Call(L"OnOk");
        }));
        EXPECT_EQ(record.color, c.expected) << "type " << c.type << " " << VtlPlatform::ToUtf8(text.str());
    }
}

TEST_F(CropTest, ModeSelectionFallsBackToTheFirstMode) {
    // Starts in mode 1, so the 0 expected after the unlisted text must have been written by the
    // fallback.
    CropWClrParams record = Record(1, Rgb(9, 9, 9));
    Run(record, 1, [](DialogSession& s) {
        s.Put<VtlStringT>(L"ModeSelection", L"unlisted");
        EXPECT_EQ(s.Get<VtlStringT>(L"ModeSelection"), VtlStringT(L"unlisted"));
        EXPECT_EQ(s.Announcements().back().names, VtlStringT(L"ModeSelection"));
        s.Call(L"OnOk");
    });
    EXPECT_EQ(record.mode, 0);
    // The same data source can show its dialog again. This run starts from the mode 0 that the
    // first one stored, so the 1 afterwards comes from the selection.
    Run(record, 1, [](DialogSession& s) {
        s.Put<VtlStringT>(L"ModeSelection", kMode1Guid);
        s.Call(L"OnOk");
    });
    EXPECT_EQ(record.mode, 1);
}

TEST_F(CropTest, EyedropperPicks) {
    // While the source is custom, the pick becomes the colour written back.
    CropWClrParams record = Record(0, Rgb(9, 9, 9));
    Run(record, 5, [&](DialogSession& s) {
        // The command only activates the eyedropper. The colour arrives later, through SupplyPick,
        // which plays the part of the user's click.
        s.Call(L"OnColorPick");
        WJmoEyedropper* eyedropper = WJmoEyedropper::GetActive();
        ASSERT_EQ(eyedropper, ds->GetEyedropper());
        EXPECT_EQ(eyedropper->m_wSampleSize, 5);
        EXPECT_TRUE(eyedropper->LastActivationWasModal());
        s.ClearAnnouncements();
        ASSERT_TRUE(WJmoEyedropper::SupplyPick(Rgb(200, 100, 50)));
        // The pick is converted to the image's model like any other custom colour: 0.299 x 200 +
        // 0.587 x 100 + 0.114 x 50 = 124.2, in line with the gray 124.
        EXPECT_EQ(Colour(s), Gray(124));
        ASSERT_EQ(s.Announcements().size(), 1u);
        // Both names come in one announcement, because the colour and its swatch item change
        // together.
        EXPECT_EQ(s.Announcements()[0].names, VtlStringT(L"SelectedColorSpec,ColorItem"));
        s.Call(L"OnOk");
    });
    EXPECT_EQ(record.color, Gray(124));

    // While the source is paint, the pick changes only the custom colour.
    Run(record, 1, [&](DialogSession& s) {
        s.Put<VtlStringT>(L"ColorSelection", kPaintGuid);
        s.Call(L"OnColorPick");
        ASSERT_TRUE(WJmoEyedropper::SupplyPick(Rgb(1, 2, 3)));
        EXPECT_EQ(Colour(s), Rgb(1, 2, 3));
        s.Call(L"OnOk");
    });
    // The record gets the default black paint. The picked colour was kept as the custom one but is
    // not written while paint is the source.
    EXPECT_EQ(record.color, Rgb(0, 0, 0));
}

TEST_F(CropTest, SelectedColorSpecAndTheEmbeddedSelector) {
    CropWClrParams record = Record(0, Rgb(9, 9, 9));
    Run(record, 2, [&](DialogSession& s) {
        s.Put<VtlUtils::Any>(L"SelectedColorSpec", VtlUtils::Any(Rgb(255, 0, 0)));
        // Image type 2 is CMYK, so pure red is stored as full magenta and yellow.
        EXPECT_EQ(Colour(s), CLR_COLORSPEC().MakeCMYK255(0, 255, 255, 0));
        // Not a colour: std::bad_cast, nothing changes.
        s.ClearAnnouncements();
        // The value holds an int. The cast fails before anything is stored, which is why the
        // colour and the list of announcements stay as they were.
        EXPECT_THROW(s.Put<VtlUtils::Any>(L"SelectedColorSpec", VtlUtils::Any(7)), std::bad_cast);
        EXPECT_EQ(Colour(s), CLR_COLORSPEC().MakeCMYK255(0, 255, 255, 0));
        EXPECT_TRUE(s.Announcements().empty());

        // The selector's part of the dialog works in the published context,
        // which also reaches this data source.
        IDataContext* context = s.Get<IDataContext*>(L"ColorSelectionContext");
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->FindDataSource(L"WCropBColorDS"), ds);
        IDataSource* selector = context->FindDataSource(L"ColorSelector");
        ASSERT_NE(selector, nullptr);
        // The colour is set on the selector and not on the dialog's data source. It has to travel
        // back as a change report, be converted to CMYK and be announced like a direct edit.
        Binding::PutProperty<CLR_COLORSPEC>(selector, L"Color", Rgb(0, 0, 255));
        EXPECT_EQ(Colour(s), CLR_COLORSPEC().MakeCMYK255(255, 255, 0, 0));
        EXPECT_EQ(s.Announcements().back().names, VtlStringT(L"SelectedColorSpec,ColorItem"));
        s.ClearAnnouncements();
        // The selector already holds this blue. Staying silent on an equal value also keeps the
        // two sides from reporting to each other without need.
        Binding::PutProperty<CLR_COLORSPEC>(selector, L"Color", Rgb(0, 0, 255)); // no change: no report
        EXPECT_TRUE(s.Announcements().empty());
        s.Call(L"OnOk");
    });
    EXPECT_EQ(record.color, CLR_COLORSPEC().MakeCMYK255(255, 255, 0, 0));
}

// The edits are held in the data source and reach the record only through "OnOk". This differs
// from the 1-bit dialog, whose edits stay in the caller's record after a cancel.
TEST_F(CropTest, CancelLeavesTheRecordUntouched) {
    CropWClrParams record = Record(1, Rgb(10, 20, 30));
    const CropWClrParams before = record;
    EXPECT_FALSE(Run(record, 1, [](DialogSession& s) {
        s.Put<double>(L"HToleranceValue", 50.0);
        s.Put<VtlStringT>(L"ColorSelection", kPaperGuid);
        s.Put<VtlStringT>(L"ModeSelection", kMode0Guid);
        s.End(false);
    }));
    EXPECT_TRUE(SameBytes(record, before));
    EXPECT_FALSE(ds->IsAccepted());
}

TEST_F(CropTest, WithoutAUserInterfaceManagerNothingRuns) {
    // A root without a parent has no user interface manager to be found. It is declared before the
    // dialog's context, so the child is destroyed before its parent.
    DataContext lonely = DataContext::CreateRoot(L"no manager", nullptr);
    DataContext dialogContext(lonely.Get(), WCropBColorDS::kContextName);
    WCropBColorDS* alone = AdoptDataSource(
        dialogContext.Get(),
        DataSource<WCropBColorDS>::CreateDataSourceInstance(dialogContext.GetDataSourceProvider()));
    ASSERT_NE(alone, nullptr);
    CropWClrParams record = Record(1, Rgb(10, 20, 30));
    const CropWClrParams before = record;
    EXPECT_FALSE(alone->ShowCropBColorDlg(Rgb(0, 0, 0), Rgb(255, 255, 255), 1, &record));
    // A null record is accepted as well on this path and gives the same plain false.
    EXPECT_FALSE(alone->ShowCropBColorDlg(Rgb(0, 0, 0), Rgb(255, 255, 255), 1, nullptr));
    EXPECT_TRUE(SameBytes(record, before));
    // The fixture's application does have a manager, so its empty history shows that the call did
    // not turn to that one instead.
    EXPECT_TRUE(app.ui().RunHistory().empty());
}

// Type 13 is in no table, so no conversion takes place. The RGB custom colour is shown as it came,
// and the CMYK paint reaches the record with its 1, 2, 3, 4 unchanged.
TEST_F(CropTest, UnknownImageTypeShowsTheColoursAsGiven) {
    CropWClrParams record = Record(0, Rgb(10, 20, 30));
    Run(
        record, 13,
        [](DialogSession& s) {
            EXPECT_EQ(Colour(s), Rgb(10, 20, 30));
            s.Put<VtlStringT>(L"ColorSelection", kPaintGuid);
            s.Call(L"OnOk");
        },
        CLR_COLORSPEC().MakeCMYK(1, 2, 3, 4));
    EXPECT_EQ(record.color, CLR_COLORSPEC().MakeCMYK(1, 2, 3, 4));
}

TEST_F(CropTest, SwatchesAreRenewedAndItemsAreUnique) {
    CropWClrParams record = Record(0, Rgb(10, 20, 30));
    Framework::ImageList kept;
    Run(record, 1, [&](DialogSession& s) {
        // The icon attribute is the key under which the same swatch is found in the preview image
        // list.
        EXPECT_EQ(s.Get<WXmlNode>(L"PaintColorPreviewXmlItem").Attribute(L"icon").GetString(), kPaintGuid);
        EXPECT_EQ(s.Get<WXmlNode>(L"PaperColorPreviewXmlItem").Attribute(L"icon").GetString(), kPaperGuid);
        Framework::ImageList previews = s.Get<Framework::ImageList>(L"PreviewImageList");
        ASSERT_TRUE(previews);
        EXPECT_EQ(previews->GetCount(), 2u);
        // GetItem hands out a reference that the caller must release. The first image is held
        // until after the comparison, so the second cannot be given the same address by chance.
        Framework::IImage* first = previews->GetItem(kPaintGuid);
        Framework::ImageList again = s.Get<Framework::ImageList>(L"PreviewImageList");
        // Reading the property renews the images inside the list, while the list object itself
        // stays the same.
        EXPECT_EQ(again, previews);
        Framework::IImage* second = again->GetItem(kPaintGuid);
        EXPECT_NE(first, second); // replaced on every read
        EXPECT_EQ(static_cast<WColorImage*>(second)->GetColor(), Rgb(0, 0, 0));
        Framework::IImage* paper = again->GetItem(kPaperGuid);
        EXPECT_EQ(static_cast<WColorImage*>(paper)->GetColor(), Rgb(255, 255, 255));
        paper->Release();
        first->Release();
        second->Release();

        // Each "ColorItem" names a new swatch of the custom colour of the moment.
        Framework::ImageList swatches = s.Get<Framework::ImageList>(L"ColorImageList");
        // Only the icon name is kept. The colour is changed between the two reads, so the second
        // name must lead to the new green.
        const VtlStringT a = s.Get<WXmlNode>(L"ColorItem").Attribute(L"icon").GetString();
        s.Put<VtlUtils::Any>(L"SelectedColorSpec", VtlUtils::Any(Rgb(0, 255, 0)));
        const VtlStringT b = s.Get<WXmlNode>(L"ColorItem").Attribute(L"icon").GetString();
        EXPECT_NE(a, b);
        auto* swatch = static_cast<VtlJmo::SwatchImage*>(swatches->GetItem(b));
        ASSERT_NE(swatch, nullptr);
        EXPECT_EQ(swatch->GetColor(), Rgb(0, 255, 0));
        swatch->Release();
        // Carried out of the player so that the list outlives the dialog and, further down, the
        // data source too.
        kept = swatches;
    });
    // A copy kept after the data source is gone makes swatches of no colour.
    WXmlDoc doc = WXmlDoc::CreateFromString(L"<uiConfigData/>");
    // Dropping the context destroys the data source that the kept list took its colours from; "ds"
    // must not be used from here on.
    child.reset();
    auto* list = static_cast<VtlJmo::SwatchImageList*>(kept.get());
    Framework::IImage* late = list->GetItem(list->GenerateUniqueItem(doc).Attribute(L"icon").GetString());
    ASSERT_NE(late, nullptr);
    // The list still answers with an image and not with null, but the image's colour is not valid,
    // since there is no longer a source to ask.
    EXPECT_FALSE(static_cast<VtlJmo::SwatchImage*>(late)->GetColor().IsValid());
    late->Release();
}

TEST_F(CropTest, HelpShowsTheDialogsTopic) {
    // The calls are recorded outside the fixture, so anything left by other tests is cleared
    // before counting.
    HelpUtils::ClearHelpCalls();
    CropWClrParams record = Record(0, Rgb(1, 1, 1));
    Run(record, 1, [](DialogSession& s) { s.Call(L"OnHelp"); });
    ASSERT_EQ(HelpUtils::GetHelpCalls().size(), 1u);
    EXPECT_EQ(HelpUtils::GetHelpCalls()[0].context, 15);
    EXPECT_EQ(HelpUtils::GetHelpCalls()[0].topic, VtlStringT(L"IDDH_CROPWCLR"));
}

// The swatch: filled with the colour, framed in the scheme's entry 21,
// max(1, DPI / 96) pixels wide; read back from the PNG the drawing writes.
TEST(ColorImage, FrameWidthFollowsTheDpiAndTheFillIsTheColour) {
    const Framework::Theme::ARGB frame =
        Framework::WindowSchemeMgr::GetInstance().GetCurrentScheme().GetColor(21);
    const std::filesystem::path png = MakeScratchDir("crop-swatch") / "swatch.png";
    // The division is in whole numbers: 191 / 96 is 1 and 192 / 96 is 2, while 72 / 96 gives 0 and
    // is raised to 1. The cases sit on both sides of the step.
    struct Case {
        int dpi, width;
    } cases[] = {{72, 1}, {96, 1}, {191, 1}, {192, 2}, {288, 3}};
    for (const Case& c : cases) {
        {
            // The inner block ends the drawing context before the file is read back.
            Framework::ImageDC dc(20, 20, c.dpi);
            auto* image = new WColorImage(Gray(0x40));
            Framework::IImage::DrawParams params{};
            // Right and bottom lie just outside the rectangle, so its last column is 17 and its
            // last row 16. The checks below count inwards from those.
            params.rect = RECT{2, 3, 18, 17};
            params.metrics.dpi = c.dpi;
            image->Draw(Framework::MakeRSVCDC(dc.get()), params);
            image->Release();
            ASSERT_TRUE(Framework::WriteDCToPng(dc, png.wstring()));
        }
        cairo_surface_t* read = cairo_image_surface_create_from_png(png.c_str());
        ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
        const unsigned char* data = cairo_image_surface_get_data(read);
        const int stride = cairo_image_surface_get_stride(read);
        auto pixel = [&](int x, int y) {
            // Cairo stores a pixel as one native 32-bit number with alpha on top, and rows are
            // "stride" bytes apart, which may be more than four times the width.
            return *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x);
        };
        // Walks inwards from all four sides along the middle row and column, away from the
        // corners, where two sides meet.
        for (int i = 0; i < c.width; ++i) {
            EXPECT_EQ(pixel(2 + i, 10), frame.ToUint32()) << c.dpi << " left " << i;
            EXPECT_EQ(pixel(17 - i, 10), frame.ToUint32()) << c.dpi << " right " << i;
            EXPECT_EQ(pixel(10, 3 + i), frame.ToUint32()) << c.dpi << " top " << i;
            EXPECT_EQ(pixel(10, 16 - i), frame.ToUint32()) << c.dpi << " bottom " << i;
        }
        // The first pixel inside the frame must already be the fill: at 288 dpi the frame covers
        // columns 2 to 4 and column 5 is gray 0x40. This catches a frame that is too wide.
        EXPECT_EQ(pixel(2 + c.width, 10), 0xFF404040u) << c.dpi;
        EXPECT_EQ(pixel(10, 10), 0xFF404040u) << c.dpi;
        EXPECT_EQ(pixel(1, 10), 0u) << c.dpi; // nothing outside the rectangle
        cairo_surface_destroy(read);
    }
    std::filesystem::remove_all(png.parent_path());
}

// Destroying the data source while the selector reports a change: the data
// source's own announcement makes a listener drop the dialog's context, and
// nothing is reached afterwards (the sanitizer build checks the memory).
TEST_F(CropTest, DestroyingTheDataSourceWhileTheSelectorReports) {
    CropWClrParams record = Record(0, Rgb(9, 9, 9));
    // The dialog is run to its end first, so the change below reaches the data source while no
    // dialog is open.
    ASSERT_TRUE(Run(record, 1, [](DialogSession& s) { s.Call(L"OnOk"); }));
    colorUI::IColorSelector& selector = ds->GetColorUIContext()->GetColorSelector();
    int later = 0;
    // Counts the calls made to a listener further back in the selector's list. It is held by a
    // local shared pointer, so it lives through the whole test whatever happens to the selector.
    auto afterwards =
        std::make_shared<colorUI::IColorSelector::Listener>([&](colorUI::IColorSelector&, colorUI::Property) {
            ++later;
            return true;
        });
    selector.GetListeners().push_back(afterwards);
    bool dropped = false;
    ds->Register(ListenerDelegate::FromCallable([&](const VtlStringT&) {
                     // Acts once only, so a further announcement cannot start the teardown a
                     // second time.
                     if (dropped) return;
                     dropped = true;
                     // The pointer is cleared before the context goes, because resetting the
                     // context destroys the object it points to.
                     ds = nullptr;
                     child.reset();
                 }),
                 L"SelectedColorSpec");
    // One call runs the whole chain: the selector reports to the data source, which announces the
    // property, and the listener above destroys both the data source and its context before the
    // selector's own notification has returned.
    selector.SetColor(Rgb(1, 2, 3));
    EXPECT_TRUE(dropped);
    // The selector must stop its round once its owner is gone, so the listener added at the back
    // is not reached.
    EXPECT_EQ(later, 0);
    // Shows that the context was really destroyed and is not kept alive by a reference left over
    // from the interrupted notification.
    EXPECT_FALSE(DataContext::HasLiveChild(app.GetAppDataContext(), WCropBColorDS::kContextName));
}

} // namespace
