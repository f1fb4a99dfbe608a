// The convert-to-1-bit dialog, driven by dialog players through the
// registered names, as its layout drives it.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "evk_conv1bit.h"
#include "platform/resources/help.h"
#include "platform/resources/resources.h"
#include "platform/units/units.h"
#include "previews/pane_probe.h"
#include "support/test_app.h"

namespace {

// No test touches the real home.
const bool kScratchHome = [] {
    return setenv("EVK_HOME", MakeScratchDir("conv1bit-home").c_str(), 1) == 0;
}();

// The resolution is counted per kilometre: 72 * 100000 / 2.54 = 2834645.7, rounded up.
constexpr double kDpkm72 = 2834646.0; // 72 dots per inch
const WCmnUI_Guid kDialog(WConv1BitDS::kDialogGuid);

using Player = std::function<void(DialogSession&)>;

EVK_CONV1BIT_PARAMS Record(int renderType = 1, int screenType = 1, int cellSize = 2, int unit = UNIT_INCH,
                           double resolution = kDpkm72) {
    // The values are positional. The fixed ones are angle 45, threshold 128 and intensity 100,
    // which are also what a reset restores, so a test changes just the field it is about.
    return EVK_CONV1BIT_PARAMS{renderType, screenType, 45, cellSize, 128, 100, unit, resolution};
}

// A node that stands for the list entry with that @itemID.
WXmlNode Entry(int itemId) {
    // The entry carries no text or guid, because the setters find the selection by @itemID alone.
    WXmlDoc doc;
    WXmlNode node = doc.CreateNode(L"itemData");
    node.Attribute(L"@itemID").SetInt(itemId);
    return node;
}

int SelectedId(DialogSession& s, const wchar_t* property) {
    // Gives -1 when the node has no @itemID, which cannot be confused with the valid index 0.
    return s.Get<WXmlNode>(property).Attribute(L"@itemID").GetInt(-1);
}

class Conv1BitTest : public ::testing::Test {
protected:
    // Also called by hand inside tests to start again with a fresh data source. emplace destroys
    // the previous context before it builds the new one, so pointers taken from the old data
    // source are no longer valid, and ds is replaced here.
    void SetUp() override {
        ASSERT_TRUE(kScratchHome);
        child.emplace(app.GetAppDataContext(), L"WConv1BitDS");
        ds = AdoptDataSource(
            child->Get(), DataSource<WConv1BitDS>::CreateDataSourceInstance(child->GetDataSourceProvider()));
        ASSERT_NE(ds, nullptr);
        ds->SetSrcImage(source.get());
    }
    void TearDown() override { app.ui().UnregisterDialogPlayer(kDialog); }

    // Shows the dialog on the record with the player; the show function's result.
    int Run(EVK_CONV1BIT_PARAMS& record, Player player) {
        // The lambda refers to the player and the caller's locals by reference, so it is meant for
        // the show call below and nothing later; TearDown unregisters it.
        app.ui().RegisterDialogPlayer(kDialog, [&](DialogSession& s) {
            player(s);
            // Ends the session once the player is done. This true does not make the result an OK:
            // the show function still returns 1 unless the player has called onOK, which gives 0.
            s.End(true);
        });
        return ds->ShowConvertBW1BitDlg(&record);
    }
    // Opens the dialog as a layout does: reads the three lists first.
    static void ReadLists(DialogSession& s) {
        s.Get<WXmlNode>(L"ConvMethodList");
        s.Get<WXmlNode>(L"ScreenTypeList");
        s.Get<WXmlNode>(L"UnitsList");
    }

    // The order of the members matters. They are destroyed in reverse, so the context with the
    // data source goes before the image it was given, and the application goes last.
    TestApplication app;
    probe::ImagePtr source = probe::MakeTestImage(61, 37);
    std::optional<DataContext> child;
    WConv1BitDS* ds = nullptr;
};

TEST_F(Conv1BitTest, RegistersItsPropertiesAndCommandsInOrder) {
    // The first flag marks a property that can be set, the second a command. The comparison
    // includes the order, so a newly registered name needs its row at the same position here.
    const std::vector<probe::Registered> names = {
        {L"IsLineArt", false, false},
        {L"IsHalftone", false, false},
        {L"IsNotFixed", false, false},
        {L"SourcePreviewImage", false, false},
        {L"ResultPreviewImage", false, false},
        {L"PreviewImageList", false, false},
        {L"ConvMethodList", false, false},
        {L"ConvMethod", true, false},
        {L"Markers", true, false},
        {L"SelectedMarkers", true, false},
        {L"ConstraintEnforcer", false, false},
        {L"NewMarkerHandler", false, false},
        {L"ZoomInToolId", false, false},
        {L"ZoomOutToolId", false, false},
        {L"PanToolId", false, false},
        {L"ActiveToolCursor", false, false},
        {L"ActiveZoomPanTool", true, false},
        {L"ScreenTypeList", false, false},
        {L"ScreenType", true, false},
        {L"UnitsList", false, false},
        {L"UnitVal", true, false},
        {L"ThresholdValue", true, false},
        {L"IntensityValue", true, false},
        {L"AngleVal", true, false},
        {L"WidthPerUnitVal", true, false},
        {L"Preview", true, false},
        {L"onOK", false, true},
        {L"OnHelp", false, true},
        {L"OnZoom", false, true},
        {L"ResetConversion", false, true},
        {L"ZoomToFitPreview", false, true},
        {L"OnCommitMarker", false, true},
    };
    EXPECT_EQ(ds->GetNames(), probe::StoreNames(ds, names));
    // The value types are part of what a layout binds to: the lists are nodes, and Preview is an
    // int rather than a bool.
    EXPECT_EQ(*Binding::PropertyValueType(ds, L"ConvMethodList"), typeid(WXmlNode));
    EXPECT_EQ(*Binding::PropertyValueType(ds, L"WidthPerUnitVal"), typeid(double));
    EXPECT_EQ(*Binding::PropertyValueType(ds, L"Preview"), typeid(int));
}

// How a record opens (method, screen, flags) and how it is written back once
// the lists have been read.
TEST_F(Conv1BitTest, RecordOpensAsTheMatchingSelectionsAndIsWrittenBack) {
    // Render type 1 stands for two methods. Screen type 0 opens as method 0, and 1 to 4 open as
    // method 5 with screen index 0 to 3; an unknown 9 falls back to index 0 and is written back as
    // 1. Render types 4 and 5 are method 5 as well, with screens 4 and 5, the two rows where
    // IsNotFixed is 0. The unknown render types 0 and 6 open as method 0 and come back as 1. A
    // screen type with another method, as in {3, 2}, is shown but written back as 0.
    struct Case {
        int renderType, screenType;
        int method, screen;
        int lineArt, halftone, notFixed;
        int backRender, backScreen;
    } cases[] = {
        {1, 0, 0, 0, 1, 0, 1, 1, 0}, {1, 1, 5, 0, 0, 1, 1, 1, 1}, {1, 2, 5, 1, 0, 1, 1, 1, 2},
        {1, 3, 5, 2, 0, 1, 1, 1, 3}, {1, 4, 5, 3, 0, 1, 1, 1, 4}, {1, 9, 5, 0, 0, 1, 1, 1, 1},
        {2, 0, 4, 0, 0, 0, 1, 2, 0}, {3, 0, 1, 0, 0, 0, 1, 3, 0}, {4, 0, 5, 4, 0, 1, 0, 4, 0},
        {5, 0, 5, 5, 0, 1, 0, 5, 0}, {6, 0, 0, 0, 1, 0, 1, 1, 0}, {7, 0, 3, 0, 0, 0, 1, 7, 0},
        {8, 0, 2, 0, 0, 0, 1, 8, 0}, {9, 0, 6, 0, 0, 0, 1, 9, 0}, {3, 2, 1, 1, 0, 0, 1, 3, 0},
        {0, 0, 0, 0, 1, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "render " << c.renderType << " screen " << c.screenType);
        SetUp();
        EVK_CONV1BIT_PARAMS record = Record(c.renderType, c.screenType);
        Run(record, [&](DialogSession& s) {
            ReadLists(s);
            EXPECT_EQ(SelectedId(s, L"ConvMethod"), c.method);
            EXPECT_EQ(SelectedId(s, L"ScreenType"), c.screen);
            EXPECT_EQ(s.Get<int>(L"IsLineArt"), c.lineArt);
            EXPECT_EQ(s.Get<int>(L"IsHalftone"), c.halftone);
            EXPECT_EQ(s.Get<int>(L"IsNotFixed"), c.notFixed);
        });
        EXPECT_EQ(record.renderType, c.backRender);
        EXPECT_EQ(record.screenType, c.backScreen);
    }
}

TEST_F(Conv1BitTest, SelectionsWriteTheRecord) {
    // The reverse mapping. For method 5, screens 0 to 3 become render type 1 with screen type
    // index + 1, while screens 4 and 5 become render types 4 and 5 with screen type 0. The other
    // methods write screen type 0.
    struct Case {
        int method, screen; // screen -1: not selected
        int renderType, screenType;
    } cases[] = {
        {0, -1, 1, 0}, {1, -1, 3, 0}, {2, -1, 8, 0}, {3, -1, 7, 0}, {4, -1, 2, 0}, {6, -1, 9, 0},
        {5, 0, 1, 1},  {5, 1, 1, 2},  {5, 2, 1, 3},  {5, 3, 1, 4},  {5, 4, 4, 0},  {5, 5, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "method " << c.method << " screen " << c.screen);
        SetUp();
        EVK_CONV1BIT_PARAMS record = Record(3, 0); // opens with method 1
        Run(record, [&](DialogSession& s) {
            ReadLists(s);
            // The screen is chosen while method 1 is still active, so it has to be remembered
            // until method 5 makes it count: screen 3 followed by method 5 gives render type 1 and
            // screen type 4.
            if (c.screen >= 0) s.Put<WXmlNode>(L"ScreenType", Entry(c.screen));
            s.Put<WXmlNode>(L"ConvMethod", Entry(c.method));
            EXPECT_EQ(SelectedId(s, L"ConvMethod"), c.method);
        });
        EXPECT_EQ(record.renderType, c.renderType);
        EXPECT_EQ(record.screenType, c.screenType);
    }
}

TEST_F(Conv1BitTest, FrequencyAndCellSizeFollowTheResolutionInTheUnit) {
    // r = 72 pixels per inch: cell size 2 opens as frequency 36.
    EVK_CONV1BIT_PARAMS record = Record(1, 1, 2);
    Run(record, [&](DialogSession& s) {
        EXPECT_DOUBLE_EQ(s.Get<double>(L"WidthPerUnitVal"), 36.0);
        // The cell size is the pixels per unit divided by the frequency, rounded: 72 / 10 = 7.2
        // gives 7. At 1000 the quotient would round to 0 and is raised to 1.
        s.Put<double>(L"WidthPerUnitVal", 10.0);
        EXPECT_EQ(record.cellSize, 7);
        s.Put<double>(L"WidthPerUnitVal", 1000.0);
        EXPECT_EQ(record.cellSize, 1); // never 0
        s.Put<double>(L"WidthPerUnitVal", 0.0);
        EXPECT_DOUBLE_EQ(s.Get<double>(L"WidthPerUnitVal"), 1.0); // below 1 is taken as 1
        EXPECT_EQ(record.cellSize, 72);
        s.Put<double>(L"WidthPerUnitVal", -40.0);
        EXPECT_DOUBLE_EQ(s.Get<double>(L"WidthPerUnitVal"), 1.0);
    });

    // Opening converts the cell size to a frequency held within 1 to 999, and the show function
    // converts it back, so an extreme size does not survive. Size 1 at 2000 dpi would be 2000, is
    // cut to 999 and returns as 2000 / 999 = 2. Size 1000 at 72 dpi is raised to frequency 1 and
    // returns as 72. Sizes 0 and -5 open like size 1.
    struct Case {
        int cellSize;
        double dotsPerInch;
        double frequency;
        int cellWritten; // what the show function writes back
    } cases[] = {
        {2, 72.0, 36.0, 2}, {1, 2000.0, 999.0, 2}, {1000, 72.0, 1.0, 72},
        {0, 72.0, 72.0, 1}, {-5, 72.0, 72.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cell " << c.cellSize << " at " << c.dotsPerInch << " dpi");
        SetUp();
        // Turns dots per inch into dots per kilometre, the measure the record uses.
        EVK_CONV1BIT_PARAMS r = Record(1, 1, c.cellSize, UNIT_INCH, c.dotsPerInch * 100000.0 / 2.54);
        Run(r, [&](DialogSession& s) { EXPECT_DOUBLE_EQ(s.Get<double>(L"WidthPerUnitVal"), c.frequency); });
        EXPECT_EQ(r.cellSize, c.cellWritten);
    }
}

TEST_F(Conv1BitTest, UnitListHoldsTheDocumentUnitsAndKeepsTheCallersUnit) {
    EVK_CONV1BIT_PARAMS record = Record(1, 1, 2, UNIT_CENTIMETER);
    Run(record, [&](DialogSession& s) {
        // The method list, read first, does not replace the caller's unit.
        s.Get<WXmlNode>(L"ConvMethodList");
        EXPECT_EQ(record.unit, UNIT_CENTIMETER);
        WXmlNode units = s.Get<WXmlNode>(L"UnitsList");
        // The unit codes end with -1. An entry's @itemID is its position in this array, not the
        // unit code, so Entry(0) below means the first unit, inches.
        const int* codes = UNITGetUnitArray(2);
        size_t i = 0;
        for (const WXmlNode& item : units.GetChildren()) {
            // Stops the player before the index can run past the -1, should the list hold more
            // entries than the array.
            ASSERT_NE(codes[i], -1);
            EXPECT_EQ(item.Attribute(L"@text").GetString(), UNITGetUnitAsString(codes[i], 2));
            EXPECT_EQ(item.Attribute(L"@itemID").GetInt(-1), static_cast<int>(i));
            ++i;
        }
        EXPECT_EQ(codes[i], -1);
        EXPECT_EQ(s.Get<WXmlNode>(L"UnitVal").Attribute(L"@text").GetString(), VtlStringT(L"cm"));
        // Choosing inches keeps the frequency and recomputes the cell size.
        const double frequency = s.Get<double>(L"WidthPerUnitVal");
        // Cell size 2 at 28.3 pixels per centimetre is a frequency of about 14. The same number
        // per inch needs 72 / 14, so the cell size becomes 5.
        s.Put<WXmlNode>(L"UnitVal", Entry(0));
        EXPECT_EQ(record.unit, UNIT_INCH);
        EXPECT_DOUBLE_EQ(s.Get<double>(L"WidthPerUnitVal"), frequency);
        EXPECT_EQ(record.cellSize, static_cast<int>(std::lround(72.0 / frequency)));
    });
    EXPECT_EQ(record.unit, UNIT_INCH);
}

TEST_F(Conv1BitTest, ListsAreBuiltOnceFromTheEntryCaptions) {
    // The caption has to be there before the dialog runs, because the list takes its texts when it
    // is built and is then kept.
    Framework::Resources::AddCaption(L"d5da13f4-f5c2-5180-4625-e4f76c81edf0", L"Floyd-Steinberg");
    EVK_CONV1BIT_PARAMS record = Record();
    Run(record, [&](DialogSession& s) {
        WXmlNode first = s.Get<WXmlNode>(L"ConvMethodList");
        EXPECT_EQ(first.GetNumChildren(), 7u);
        WXmlNode entry = first.GetNodeNoThrow(WXPath(L"itemData[@itemID='1']"));
        EXPECT_EQ(entry.Attribute(L"@guid").GetString(), VtlStringT(L"d5da13f4-f5c2-5180-4625-e4f76c81edf0"));
        EXPECT_EQ(entry.Attribute(L"@text").GetString(), VtlStringT(L"Floyd-Steinberg"));
        // Drops whatever the first read announced, so that a second build of the list would show
        // up in the check below.
        s.ClearAnnouncements();
        WXmlNode second = s.Get<WXmlNode>(L"ConvMethodList");
        EXPECT_EQ(second.GetXml(), first.GetXml());
        EXPECT_TRUE(s.Announcements().empty()); // not built again
        EXPECT_EQ(s.Get<WXmlNode>(L"ScreenTypeList").GetNumChildren(), 6u);
    });
}

// The exact announcements of every setter, and the changes that are none.
TEST_F(Conv1BitTest, SettersAnnounceExactlyTheirNames) {
    // A change that takes effect announces the result images first and then its own name together
    // with the result. Changing the method or the screen adds a second round, because the flags
    // that enable the controls may change with it.
    const VtlStringT kResult = L"ResultPreviewImage,PreviewImageList";
    const VtlStringT kControls = L"IsLineArt,IsHalftone,IsNotFixed,ResultPreviewImage";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Numbers are rounded before they are compared with the current value, halves away from zero:
    // 50.5 becomes 51 and -2.5 becomes -3. So 44.6 over 45 is no change and stays silent. A value
    // too large for an int is held at 2147483647, while NaN and infinity are ignored. An index
    // outside its list changes nothing and announces nothing.
    struct Case {
        const char* what;
        std::function<void(DialogSession&)> change;
        std::vector<VtlStringT> announced;
        std::function<void(const EVK_CONV1BIT_PARAMS&)> check;
    } cases[] = {
        {"threshold 12.6 over 13",
         [](DialogSession& s) { s.Put<double>(L"ThresholdValue", 12.6); },
         {kResult, L"ThresholdValue,ResultPreviewImage"},
         [](auto& r) { EXPECT_EQ(r.threshold, 13); }},
        {"threshold 128 over 128",
         [](DialogSession& s) { s.Put<double>(L"ThresholdValue", 128.0); },
         {},
         [](auto& r) { EXPECT_EQ(r.threshold, 128); }},
        {"threshold NaN",
         [&](DialogSession& s) { s.Put<double>(L"ThresholdValue", nan); },
         {},
         [](auto& r) { EXPECT_EQ(r.threshold, 128); }},
        {"intensity 50.5",
         [](DialogSession& s) { s.Put<double>(L"IntensityValue", 50.5); },
         {kResult, L"IntensityValue,ResultPreviewImage"},
         [](auto& r) { EXPECT_EQ(r.intensity, 51); }},
        {"intensity -2.5",
         [](DialogSession& s) { s.Put<double>(L"IntensityValue", -2.5); },
         {kResult, L"IntensityValue,ResultPreviewImage"},
         [](auto& r) { EXPECT_EQ(r.intensity, -3); }},
        {"intensity huge",
         [](DialogSession& s) { s.Put<double>(L"IntensityValue", 1e12); },
         {kResult, L"IntensityValue,ResultPreviewImage"},
         [](auto& r) { EXPECT_EQ(r.intensity, 2147483647); }},
        {"intensity infinite",
         [&](DialogSession& s) { s.Put<double>(L"IntensityValue", -inf); },
         {},
         [](auto& r) { EXPECT_EQ(r.intensity, 100); }},
        {"angle 44.6 over 45",
         [](DialogSession& s) { s.Put<double>(L"AngleVal", 44.6); },
         {},
         [](auto& r) { EXPECT_EQ(r.angle, 45); }},
        {"angle 30",
         [](DialogSession& s) { s.Put<double>(L"AngleVal", 30.0); },
         {kResult, L"AngleVal,ResultPreviewImage"},
         [](auto& r) { EXPECT_EQ(r.angle, 30); }},
        {"frequency 36.4 over 36",
         [](DialogSession& s) { s.Put<double>(L"WidthPerUnitVal", 36.4); },
         {},
         [](auto& r) { EXPECT_EQ(r.cellSize, 2); }},
        {"frequency 24",
         [](DialogSession& s) { s.Put<double>(L"WidthPerUnitVal", 24.0); },
         {kResult, L"WidthPerUnitVal,ResultPreviewImage"},
         [](auto& r) { EXPECT_EQ(r.cellSize, 3); }},
        {"preview 5",
         [](DialogSession& s) {
             s.Put<int>(L"Preview", 5);
             EXPECT_EQ(s.Get<int>(L"Preview"), 1);
         },
         {},
         nullptr},
        {"method 3",
         [](DialogSession& s) { s.Put<WXmlNode>(L"ConvMethod", Entry(3)); },
         {kResult, L"ConvMethod,ResultPreviewImage", kResult, kControls},
         [](auto& r) { EXPECT_EQ(r.renderType, 7); }},
        {"method again", [](DialogSession& s) { s.Put<WXmlNode>(L"ConvMethod", Entry(5)); }, {}, nullptr},
        {"method outside the list",
         [](DialogSession& s) { s.Put<WXmlNode>(L"ConvMethod", Entry(7)); },
         {},
         [](auto& r) { EXPECT_EQ(r.renderType, 1); }},
        {"method -1", [](DialogSession& s) { s.Put<WXmlNode>(L"ConvMethod", Entry(-1)); }, {}, nullptr},
        {"screen 4",
         [](DialogSession& s) { s.Put<WXmlNode>(L"ScreenType", Entry(4)); },
         {kResult, L"ScreenType,ResultPreviewImage", kResult, kControls},
         [](auto& r) { EXPECT_EQ(r.renderType, 4); }},
        {"screen outside the list",
         [](DialogSession& s) { s.Put<WXmlNode>(L"ScreenType", Entry(6)); },
         {},
         nullptr},
        {"unit 1",
         [](DialogSession& s) { s.Put<WXmlNode>(L"UnitVal", Entry(1)); },
         {kResult, L"UnitVal,ResultPreviewImage"},
         [](auto& r) { EXPECT_EQ(r.unit, UNIT_CENTIMETER); }},
        {"unit outside the list",
         [](DialogSession& s) { s.Put<WXmlNode>(L"UnitVal", Entry(8)); },
         {},
         [](auto& r) { EXPECT_EQ(r.unit, UNIT_INCH); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        EVK_CONV1BIT_PARAMS record = Record();
        Run(record, [&](DialogSession& s) {
            ReadLists(s);
            // Reading the lists may announce names of its own; they are dropped so that the
            // comparison sees the one change.
            s.ClearAnnouncements();
            c.change(s);
            EXPECT_EQ(probe::Names(s), c.announced);
        });
        // Runs after the dialog has closed, so it sees the record as written back. Rows with
        // nullptr hold an empty function, which must not be called.
        if (c.check) c.check(record);
    }
}

TEST_F(Conv1BitTest, ResetRestoresTheDefaultsOnlyWhenSomethingDiffers) {
    // Only the resolution differs from the defaults: nothing to reset.
    EVK_CONV1BIT_PARAMS atDefaults = Record(1, 1, 2, UNIT_CENTIMETER, 150.0 * 100000.0 / 2.54);
    // The resolution belongs to the image and takes no part in the comparison with the defaults,
    // so 150 dpi does not count as a difference.
    Run(atDefaults, [&](DialogSession& s) {
        s.Call(L"ResetConversion");
        EXPECT_TRUE(s.Announcements().empty());
    });

    SetUp();
    EVK_CONV1BIT_PARAMS record = Record(3, 0, 5, UNIT_CENTIMETER);
    record.threshold = 7;
    record.intensity = 33;
    record.angle = 12;
    Run(record, [&](DialogSession& s) {
        ReadLists(s);
        // Moves the unit away from the one the dialog opened with, so the reset has a unit to
        // bring back as well.
        s.Put<WXmlNode>(L"UnitVal", Entry(0)); // inches
        s.ClearAnnouncements();
        s.Call(L"ResetConversion");
        // A reset touches many properties at once, so it announces "*" in place of their names,
        // followed by the result images.
        EXPECT_EQ(probe::Names(s), (std::vector<VtlStringT>{L"*", L"ResultPreviewImage,PreviewImageList"}));
        EXPECT_EQ(SelectedId(s, L"ConvMethod"), 5);
        EXPECT_EQ(SelectedId(s, L"ScreenType"), 0);
        EXPECT_EQ(SelectedId(s, L"UnitVal"), 1); // the unit the dialog opened with
        EXPECT_DOUBLE_EQ(s.Get<double>(L"ThresholdValue"), 128.0);
    });
    const EVK_CONV1BIT_PARAMS expected = Record(1, 1, 2, UNIT_CENTIMETER);
    EXPECT_EQ(record.renderType, expected.renderType);
    EXPECT_EQ(record.screenType, expected.screenType);
    EXPECT_EQ(record.angle, 45);
    EXPECT_EQ(record.cellSize, 2);
    EXPECT_EQ(record.threshold, 128);
    EXPECT_EQ(record.intensity, 100);
    EXPECT_EQ(record.unit, UNIT_CENTIMETER);
    // The resolution keeps the caller's value through both the reset and the write-back.
    EXPECT_DOUBLE_EQ(record.resolution, kDpkm72);
}

TEST_F(Conv1BitTest, OkDecidesTheResultAndEditsStayInTheRecord) {
    EVK_CONV1BIT_PARAMS record = Record();
    // Setters write straight into the caller's record, so a caller that needs the old values after
    // a cancel has to keep its own copy.
    EXPECT_EQ(Run(record, [](DialogSession& s) { s.Put<double>(L"AngleVal", 20.0); }), 1);
    EXPECT_EQ(record.angle, 20); // a cancelled dialog keeps its edits in the record

    SetUp();
    EXPECT_EQ(Run(record, [](DialogSession& s) { s.Call(L"onOK"); }), 0);

    // Without a record nothing runs.
    SetUp();
    // The length of the run history shows that no dialog was opened; the result 1 alone would look
    // the same as a cancelled one.
    const size_t runs = app.ui().RunHistory().size();
    EXPECT_EQ(ds->ShowConvertBW1BitDlg(nullptr), 1);
    EXPECT_EQ(app.ui().RunHistory().size(), runs);
}

TEST_F(Conv1BitTest, WithoutRecordGettersReadZeroAndSettersDoNothing) {
    // The session is built directly on the data source, because the show function does not open a
    // dialog without a record. The getters and setters must therefore cope with having none.
    DialogSession s(app.ui(), kDialog, child->Get());
    EXPECT_DOUBLE_EQ(s.Get<double>(L"ThresholdValue"), 0.0);
    EXPECT_DOUBLE_EQ(s.Get<double>(L"AngleVal"), 0.0);
    s.Put<double>(L"ThresholdValue", 10.0);
    s.Put<double>(L"WidthPerUnitVal", 10.0);
    s.Put<WXmlNode>(L"ConvMethod", Entry(2));
    s.Call(L"ResetConversion");
    EXPECT_FALSE(s.Get<WXmlNode>(L"ConvMethodList").IsValid());
    // The method index is still 1 after the attempt to select entry 2, so the setter has kept
    // nothing for later.
    EXPECT_EQ(ds->GetMethodIndex(), 1);
    // The frequency reads 1 rather than 0 because 1 is its lower limit, even with no record behind
    // it.
    EXPECT_DOUBLE_EQ(s.Get<double>(L"WidthPerUnitVal"), 1.0);
    EXPECT_TRUE(s.Announcements().empty());
}

TEST_F(Conv1BitTest, HelpShowsTheDialogsTopic) {
    // The list of help calls is shared through static functions, so calls from earlier tests are
    // cleared before the count is checked.
    HelpUtils::ClearHelpCalls();
    EVK_CONV1BIT_PARAMS record = Record();
    Run(record, [](DialogSession& s) { s.Call(L"OnHelp"); });
    auto calls = HelpUtils::GetHelpCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].topic, VtlStringT(L"IDDH_CONV1BIT"));
    EXPECT_EQ(calls[0].context, 15);
}

TEST_F(Conv1BitTest, WithoutSourceImageNothingIsRenderedButChangesAreAnnounced) {
    // Repeats the steps of SetUp without SetSrcImage, since the fixture has already given its data
    // source an image. The old context is released first, and the old data source with it.
    child.reset();
    child.emplace(app.GetAppDataContext(), L"WConv1BitDS");
    ds = AdoptDataSource(child->Get(),
                         DataSource<WConv1BitDS>::CreateDataSourceInstance(child->GetDataSourceProvider()));
    ASSERT_EQ(ds->GetResultImage(), nullptr);
    EVK_CONV1BIT_PARAMS record = Record();
    Run(record, [](DialogSession& s) {
        // The announcements are the same as with an image, and the edit still reaches the record;
        // only the result image is missing.
        s.Put<double>(L"AngleVal", 10.0);
        EXPECT_EQ(probe::Names(s), (std::vector<VtlStringT>{L"ResultPreviewImage,PreviewImageList",
                                                            L"AngleVal,ResultPreviewImage"}));
    });
    EXPECT_EQ(record.angle, 10);
}

} // namespace
