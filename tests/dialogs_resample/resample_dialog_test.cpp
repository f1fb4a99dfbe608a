// The resample dialog's sizes, percentages, resolutions, units, switches and
// modes, driven by players through the registered names.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "platform/units/vtlutl.h"
#include "resample_fixture.h"

namespace resample_test {
namespace {

// Plays edits into the resample dialog and checks the values, texts and announcements it gives
// back, then the record it leaves. A test builds a record, Run opens the dialog on it and calls
// the player, and Ok inside the player accepts; a player that returns without Ok leaves the dialog
// cancelled. Writes in one player build on each other, so their order is part of the test. Sizes
// are written and read as lengths in a base unit, which PixelsToBase gives for a pixel count at a
// resolution. Loops over cases call Fresh before each Run.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Infinity passes a check for "above 0" and NaN fails every comparison, so a setter that only
// tests v <= 0 would let both through.
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST_F(ResampleTest, RegistersItsPropertiesAndCommandsInOrder) {
    std::vector<std::wstring> bare;
    for (const VtlStringT& n : ds->GetNames()) {
        std::wstring s = n.str();
        // rfind with start position 0 can match only at the beginning, so this is a prefix test.
        // It drops the accessor names and leaves one bare name for each property or command.
        if (s.rfind(L"get_", 0) == 0 || s.rfind(L"put_", 0) == 0) continue;
        bare.push_back(s);
    }
    // Compared as a whole vector: a renamed, added, missing or moved name fails.
    const std::vector<std::wstring> expected = {L"WidthText",
                                                L"HeightText",
                                                L"HorizontalText",
                                                L"VerticalText",
                                                L"OriginalSizeText",
                                                L"NewSizeText",
                                                L"OriginalPixelSizeText",
                                                L"NewPixelSizeText",
                                                L"EstimatedTimeStamp",
                                                L"Width",
                                                L"WidthMinValue",
                                                L"WidthMaxValue",
                                                L"WidthDisplayUnit",
                                                L"WidthResolution",
                                                L"WidthDecimalPlaces",
                                                L"Height",
                                                L"HeightMinValue",
                                                L"HeightMaxValue",
                                                L"HeightDisplayUnit",
                                                L"HeightResolution",
                                                L"HeightDecimalPlaces",
                                                L"WidthPercent",
                                                L"WidthPercentMinValue",
                                                L"WidthPercentMaxValue",
                                                L"WidthPercentDisplayUnit",
                                                L"HeightPercent",
                                                L"HeightPercentMinValue",
                                                L"HeightPercentMaxValue",
                                                L"HeightPercentDisplayUnit",
                                                L"IsEnabled",
                                                L"HorizontalRes",
                                                L"HorizontalResMinValue",
                                                L"HorizontalResMaxValue",
                                                L"HorizontalResDisplayUnit",
                                                L"VerticalRes",
                                                L"VerticalResMinValue",
                                                L"VerticalResMaxValue",
                                                L"VerticalResDisplayUnit",
                                                L"UnitsList",
                                                L"SelectedUnitType",
                                                L"IdenticalValues",
                                                L"IsIdenticalEnabled",
                                                L"AspectRatio",
                                                L"OriginalSize",
                                                L"NoiseReductionMin",
                                                L"NoiseReductionMax",
                                                L"NoiseReductionValue",
                                                L"NoiseReductionEnabled",
                                                L"CurrentMode",
                                                L"IsUpscaling",
                                                L"IsEstimatedTextVisible",
                                                L"OnOK",
                                                L"OnReset",
                                                L"OnHelp"};
    EXPECT_EQ(bare, expected);
    const wchar_t* writable[] = {
        L"Width",         L"Height",       L"WidthPercent",        L"HeightPercent",
        L"HorizontalRes", L"VerticalRes",  L"SelectedUnitType",    L"IdenticalValues",
        L"AspectRatio",   L"OriginalSize", L"NoiseReductionValue", L"CurrentMode"};
    // The count and the list below work together. Twelve of the registered names are writable and
    // each of the twelve listed is one of them, so no other name can be writable unnoticed.
    int writableCount = 0;
    for (const auto& n : expected)
        if (ds->IsWritableProperty(VtlStringT(n.c_str()))) ++writableCount;
    EXPECT_EQ(writableCount, 12);
    for (const wchar_t* w : writable)
        EXPECT_TRUE(ds->IsWritableProperty(w)) << VtlPlatform::ToUtf8(w);
}

// What Init derives from the record: the limits of the percentages and of the
// resolutions, and the two switches when the resolutions agree.
TEST_F(ResampleTest, LimitsFollowTheRecordIn64BitsWithoutDividingByZero) {
    // The maxima come from a limit of 30000 pixels. For 1000 x 800 at 300 the percentages are
    // 30000 * 100 / 1000 = 3000 and 3750, each with a half added, and the resolutions are 300 *
    // 30000 / 1000 = 9000 and 11250, the latter cut to 10000. Equal resolutions then share the
    // smaller maximum, 9000. A side of 1 gives 3000000 without the half.
    struct Case {
        int w, h, hres, vres;
        double widthPctMax, heightPctMax, hresMax, vresMax;
        int linked;
    } cases[] = {
        {1000, 800, 300, 300, 3000.5, 3750.5, 9000, 9000,
         1}, // the vertical 11250 is clamped, then the smaller
        {1000, 800, 300, 150, 3000.5, 3750.5, 9000, 5625, 0}, // differing: each its own, switches kept
        {1, 1, 72, 72, 3000000, 3000000, 10000, 10000, 1},    // a width of 1
        {0, 0, 300, 300, 1.0, 1.0, 10, 10, 1},                // no size: the smallest maxima
        {1000, 1000, 100000, 100000, 3000.5, 3000.5, 10000, 10000, 1}, // 3e9 needs 64 bits
        {1000, 800, 1, 1, 3000.5, 3750.5, 30, 30, 1},                  // 30 and 37: the smaller
        {30000, 3000, 1, 2, 100.5, 1000.5, 10, 20, 0},                 // 1 is raised to the least, 10
    };
    for (const Case& c : cases) {
        Fresh();
        EVK_RESAMPLE_PARAMS record = Record(c.w, c.h, c.hres, c.vres);
        Run(record, [&](DialogSession& s) {
            // The trace names the case in every failure below, since the same checks run for each
            // record.
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.hres << "/" << c.vres);
            EXPECT_DOUBLE_EQ(GetD(s, L"WidthPercentMaxValue"), c.widthPctMax);
            EXPECT_DOUBLE_EQ(GetD(s, L"HeightPercentMaxValue"), c.heightPctMax);
            EXPECT_DOUBLE_EQ(GetD(s, L"HorizontalResMaxValue"), c.hresMax);
            EXPECT_DOUBLE_EQ(GetD(s, L"VerticalResMaxValue"), c.vresMax);
            // One expected value serves both switches: equal resolutions turn both on, and for
            // differing ones the record's values, here off, stay.
            EXPECT_EQ(GetI(s, L"IdenticalValues"), c.linked);
            EXPECT_EQ(GetI(s, L"AspectRatio"), c.linked);
            // Holds for the 0 x 0 record too, whose published maximum is 1.0: opening does not cut
            // the percentage down to its maximum.
            EXPECT_EQ(GetD(s, L"WidthPercent"), 100.0);
            EXPECT_EQ(GetD(s, L"HorizontalResMinValue"), 10.0);
            EXPECT_EQ(GetD(s, L"WidthPercentMinValue"), 1.0);
            EXPECT_EQ(GetI(s, L"WidthPercentDisplayUnit"), 17);
            EXPECT_EQ(GetI(s, L"HorizontalResDisplayUnit"), 17);
        });
    }
}

TEST_F(ResampleTest, TextsShowTheOriginalAndFollowTheNewSize) {
    EVK_RESAMPLE_PARAMS record = Record(1000, 800, 300, 150, UNIT_INCH);
    Run(record, [](DialogSession& s) {
        // 1000 px at 300 dpi are 3.333 in, and 800 px at 150 dpi are 5.333 in: each text uses the
        // resolution of its own axis.
        EXPECT_EQ(GetT(s, L"WidthText"), VtlStringT(L"3.333 in"));
        EXPECT_EQ(GetT(s, L"HeightText"), VtlStringT(L"5.333 in"));
        EXPECT_EQ(GetT(s, L"HorizontalText"), VtlStringT(L"300"));
        EXPECT_EQ(GetT(s, L"VerticalText"), VtlStringT(L"150"));
        EXPECT_EQ(GetT(s, L"OriginalPixelSizeText"), VtlStringT(L"1000 x 800 px"));
        // Rows are padded to 32 bits. 1000 pixels of 24 bits fill 750 words of 4 bytes, so the
        // image takes 3000 * 800 = 2400000 bytes.
        const VtlStringT original = VtlUtl::FormatDataSize(uint64_t(750) * 800 * 4);
        EXPECT_EQ(GetT(s, L"OriginalSizeText"), original);
        EXPECT_EQ(GetT(s, L"NewSizeText"), original);
        EXPECT_EQ(GetT(s, L"EstimatedTimeStamp"), VtlStringT()); // no estimate: no "-1" text

        // The resolutions differ, so the aspect ratio is off and the height stays at 800.
        PutD(s, L"WidthPercent", 250);
        EXPECT_EQ(GetT(s, L"NewPixelSizeText"), VtlStringT(L"2500 x 800 px"));
        // The same row rule at the new width: (60000 + 31) / 32 = 1875 words in whole-number
        // division, 7500 bytes a row. The cast makes the product 64 bits wide from its first
        // factor on.
        EXPECT_EQ(GetT(s, L"NewSizeText"), VtlUtl::FormatDataSize(uint64_t((24 * 2500 + 31) / 32) * 800 * 4));
        EXPECT_EQ(GetT(s, L"OriginalSizeText"), original);
        EXPECT_TRUE(Announced(s, L"NewSizeText"));

        // the texts keep the original resolution, also in pixels
        s.Put<WXmlNode>(L"SelectedUnitType", UnitItem(s, UNIT_PIXEL), kName);
        PutD(s, L"HorizontalRes", 600);
        PutD(s, L"VerticalRes", 600);
        EXPECT_EQ(GetT(s, L"WidthText"), VtlStringT(L"1000 px"));
        EXPECT_EQ(GetT(s, L"HeightText"), VtlStringT(L"800 px"));
        // HorizontalRes is 600 by now; this text belongs to the original image and stays at 300.
        EXPECT_EQ(GetT(s, L"HorizontalText"), VtlStringT(L"300"));
        s.Put<WXmlNode>(L"SelectedUnitType", UnitItem(s, UNIT_INCH), kName);
        // Back in inches the text is again 1000 / 300. Had it followed the new 600 dpi, it would
        // read 1.667 in.
        EXPECT_EQ(GetT(s, L"WidthText"), VtlStringT(L"3.333 in"));

        // points, pixels and didots show whole numbers
        s.Put<WXmlNode>(L"SelectedUnitType", UnitItem(s, UNIT_POINT), kName);
        // 3.333 in times 72 points are exactly 240.
        EXPECT_EQ(GetT(s, L"WidthText"), VtlStringT(L"240 pt"));
        s.Put<WXmlNode>(L"SelectedUnitType", UnitItem(s, UNIT_PIXEL), kName);
        EXPECT_EQ(GetT(s, L"WidthText"), VtlStringT(L"1000 px"));
    });
}

// The data size of the largest record a 32-bit size can hold, at 48 bits a
// pixel, is past 64 bits: it shows the largest size rather than a wrapped one.
TEST_F(ResampleTest, ADataSizePast64BitsSaturates) {
    EVK_RESAMPLE_PARAMS record = Record(INT32_MAX, INT32_MAX);
    // The depth matters as much as the size. At 24 bits the product is about 1.4e19 bytes and
    // still fits into 64 bits; at 48 bits it is about 2.8e19, past the largest value of about
    // 1.8e19.
    record.bitsPerPlane = 48;
    Run(record, [](DialogSession& s) {
        EXPECT_EQ(GetT(s, L"OriginalSizeText"), VtlUtl::FormatDataSize(UINT64_MAX));
        EXPECT_EQ(GetT(s, L"NewSizeText"), VtlUtl::FormatDataSize(UINT64_MAX));
    });
}

TEST_F(ResampleTest, UnitListOffersSetTwoAndSelectingAUnitOnlyChangesTheDisplay) {
    EVK_RESAMPLE_PARAMS record = Record(1000, 800, 300, 300, UNIT_PIXEL);
    Run(record, [](DialogSession& s) {
        WXmlNode list = s.Get<WXmlNode>(L"UnitsList", kName);
        size_t i = 0;
        // The array ends with -1. The counter goes along so that the number of children can be
        // compared afterwards; without that, surplus items in the list would go unnoticed.
        for (const int* u = UNITGetUnitArray(2); *u != -1; ++u, ++i) {
            WXmlNode item = list.GetNodeNoThrow(MakeItemIndexXPath(*u));
            // A failed assertion leaves the player at once, so the text is not read from a node
            // that was not found.
            ASSERT_TRUE(item.IsValid()) << *u;
            EXPECT_EQ(item.Attribute(L"@text").GetString(), UNITGetUnitAsString(*u, 1));
        }
        EXPECT_EQ(list.GetNumChildren(), i);
        EXPECT_EQ(s.Get<WXmlNode>(L"SelectedUnitType", kName).Attribute(L"@index").GetInt(), UNIT_PIXEL);

        // Kept from before the unit changes. Width is a length in the base unit, so choosing
        // another display unit must give the same number again.
        const double width = GetD(s, L"Width");
        s.Put<WXmlNode>(L"SelectedUnitType", UnitItem(s, UNIT_CENTIMETER), kName);
        EXPECT_EQ(GetI(s, L"WidthDisplayUnit"), UNIT_CENTIMETER);
        EXPECT_EQ(GetI(s, L"HeightDisplayUnit"), UNIT_CENTIMETER);
        EXPECT_EQ(s.Get<unsigned>(L"WidthDecimalPlaces", kName), 2u);
        EXPECT_NEAR(GetD(s, L"Width"), width, 1e-9); // same physical size
        // In centimetres the resolution is still the record's 300; only how the length is shown
        // has changed.
        EXPECT_NEAR(GetD(s, L"WidthResolution"), Dpkm(300), 1e-9);
        // The maximum is the 30000 pixel limit turned into a length at 300 dpi, which is 100 in.
        EXPECT_NEAR(GetD(s, L"WidthMaxValue"), PixelsToBase(30000, 300), 1e-9);
        EXPECT_EQ(GetT(s, L"NewPixelSizeText"), VtlStringT(L"1000 x 800 px"));

        // an empty node and a unit that the list does not offer change nothing
        s.ClearAnnouncements();
        s.Put<WXmlNode>(L"SelectedUnitType", WXmlNode(), kName);
        WXmlDoc doc;
        // Built with the element name and the attribute of a real item, so only its index, 99,
        // sets it apart. The document is declared outside the node's use, as the node lives in it.
        WXmlNode stranger = doc.CreateNode(L"itemData");
        stranger.Attribute(L"@index").SetInt(99);
        s.Put<WXmlNode>(L"SelectedUnitType", stranger, kName);
        // A refused unit is silent as well as without effect.
        EXPECT_TRUE(s.Announcements().empty());
        EXPECT_EQ(GetI(s, L"WidthDisplayUnit"), UNIT_CENTIMETER);
    });
}

// Writing 33.3 % sets the size from 33 % while the field keeps 33.3; with the
// aspect ratio on the height follows.
TEST_F(ResampleTest, PercentagesSetTheSizeFromTheWholePercentage) {
    // Run in a length unit and in pixels, because the two take different paths when resolutions
    // change, yet a percentage must give the same pixels in both.
    for (int unit : {UNIT_INCH, UNIT_PIXEL}) {
        Fresh();
        EVK_RESAMPLE_PARAMS record = Record(1000, 800, 300, 300, unit);
        Run(record, [&](DialogSession& s) {
            SCOPED_TRACE(unit);
            PutD(s, L"WidthPercent", 33.3);
            // The field shows what was written, while the size below comes from 33: 1000 * 0.33 =
            // 330 and 800 * 0.33 = 264. From 33.3 the width would be 333.
            EXPECT_DOUBLE_EQ(GetD(s, L"WidthPercent"), 33.3);
            EXPECT_DOUBLE_EQ(GetD(s, L"HeightPercent"), 33.3);
            EXPECT_EQ(GetT(s, L"NewPixelSizeText"), VtlStringT(L"330 x 264 px"));
            // Only the width percentage was written; the height is announced because the aspect
            // ratio links it.
            EXPECT_TRUE(Announced(s, L"Height"));

            PutI(s, L"AspectRatio", 0);
            // Unlinked now, so 50 % gives 800 / 2 = 400 for the height while the width keeps its
            // 330 pixels and its shown 33.3.
            PutD(s, L"HeightPercent", 50);
            EXPECT_EQ(GetT(s, L"NewPixelSizeText"), VtlStringT(L"330 x 400 px"));
            EXPECT_DOUBLE_EQ(GetD(s, L"WidthPercent"), 33.3);
        });
    }
}

// The new size is the whole shown percentage of the original pixels, rounded
// half away from zero, without a detour through a length: exact halves stay
// halves.
TEST_F(ResampleTest, ANewSizeFromAPercentageRoundsItsHalvesAwayFromZero) {
    // Two roundings follow each other, first the percentage and then the pixels. 33.5 becomes 34
    // and 1000 px give 340; 50 % of 1001 is 500.5 and gives 501. A resolution acts as a percentage
    // in inches: 150 of 300 dpi is 50 %. 0.4 would round to 0 and is raised to 1 %, so 1000 x 800
    // gives 10 x 8.
    struct Case {
        int w, h, unit;
        const wchar_t* property;
        double value;
        const wchar_t* pixels;
    } cases[] = {
        {1001, 667, UNIT_PIXEL, L"WidthPercent", 50, L"501 x 334 px"},   // 500.5 and 333.5
        {1001, 667, UNIT_INCH, L"WidthPercent", 50, L"501 x 334 px"},
        {1001, 667, UNIT_MILLIMETER, L"HeightPercent", 250, L"2503 x 1668 px"}, // 2502.5 and 1667.5
        {1001, 667, UNIT_INCH, L"HorizontalRes", 150, L"501 x 334 px"},        // the size follows 150 dpi
        {1001, 667, UNIT_INCH, L"HorizontalRes", 450, L"1502 x 1001 px"},      // 1501.5 and 1000.5
        {1001, 667, UNIT_INCH, L"Width", 1501.5, L"1502 x 1001 px"},           // the height from 150 %
        {1000, 611, UNIT_PIXEL, L"Width", 1500, L"1500 x 917 px"},             // 916.5
        {1000, 800, UNIT_INCH, L"WidthPercent", 33.5, L"340 x 272 px"},        // the percentage: 34
        {1000, 800, UNIT_PIXEL, L"HeightPercent", 66.5, L"670 x 536 px"},      // 67
        {1000, 800, UNIT_INCH, L"WidthPercent", 33.49, L"330 x 264 px"},       // 33
        {1000, 800, UNIT_INCH, L"WidthPercent", 0.4, L"10 x 8 px"},            // at least 1
    };
    for (const Case& c : cases) {
        Fresh();
        EVK_RESAMPLE_PARAMS record = Record(c.w, c.h, 300, 300, c.unit);
        Run(record, [&](DialogSession& s) {
            // The view compares characters; comparing the two pointers would depend on whether
            // equal literals share an address.
            const bool length = std::wstring_view(c.property) == L"Width";
            // The table gives widths in pixels, while the property takes a length, so those are
            // converted at the record's 300 dpi. Percentages and resolutions go in as they are.
            PutD(s, c.property, length ? PixelsToBase(c.value, 300) : c.value); // a width: in pixels
            EXPECT_EQ(GetT(s, L"NewPixelSizeText"), VtlStringT(c.pixels))
                << c.w << "x" << c.h << " unit " << c.unit << " " << VtlPlatform::ToUtf8(c.property) << " "
                << c.value;
            // Accepting lets the same expected text be checked against the record below, so the
            // shown size and the stored one cannot drift apart.
            Ok(s);
        });
        EXPECT_EQ(VtlStringT::Formatted(L"%d x %d px", record.width, record.height), VtlStringT(c.pixels));
    }
}

// With the aspect ratio on, a percentage written to one axis shows on the
// other at that axis' own resolutions, so a later resolution change keeps it.
TEST_F(ResampleTest, ALinkedPercentageHoldsForTheOtherAxisAtItsOwnResolution) {
    // Both directions are played, once with the width leading and once with the height.
    for (bool width : {true, false}) {
        Fresh();
        EVK_RESAMPLE_PARAMS record = Record(6000, 4000, 300, 300, UNIT_PIXEL);
        Run(record, [&](DialogSession& s) {
            SCOPED_TRACE(width ? "width" : "height");
            // The aspect ratio has to go off first. Turning it off turns identical values on, so
            // in the opposite order the next resolution would be copied to the other axis.
            PutI(s, L"AspectRatio", 0);
            PutI(s, L"IdenticalValues", 0);
            // In pixels the size follows the resolution, so this doubles one axis: 6000 becomes
            // 12000, or 4000 becomes 8000.
            PutD(s, width ? L"HorizontalRes" : L"VerticalRes", 600);
            PutI(s, L"AspectRatio", 1);
            // 100 % brings the doubled axis back to its original pixels at 600 dpi. The linked
            // axis, still at 300 dpi, must get 100 % of its own pixels and not a value reckoned
            // with the 600.
            PutD(s, width ? L"WidthPercent" : L"HeightPercent", 100);
            EXPECT_EQ(GetT(s, L"NewPixelSizeText"), VtlStringT(L"6000 x 4000 px"));
            EXPECT_DOUBLE_EQ(GetD(s, L"WidthPercent"), 100.0);
            EXPECT_DOUBLE_EQ(GetD(s, L"HeightPercent"), 100.0);
            // writing the other resolution unchanged changes nothing
            PutD(s, width ? L"VerticalRes" : L"HorizontalRes", 300);
            // Had the linked percentage been kept for the wrong resolution, rewriting the same 300
            // would recompute that axis and change its pixels.
            EXPECT_EQ(GetT(s, L"NewPixelSizeText"), VtlStringT(L"6000 x 4000 px"));
            Ok(s);
        });
        // The accepted record has to agree with the shown text, for either leading axis.
        EXPECT_EQ(record.width, 6000);
        EXPECT_EQ(record.height, 4000);
    }
}

TEST_F(ResampleTest, PixelUnitsShowThePixelPercentageAndFollowTheResolution) {
    EVK_RESAMPLE_PARAMS record = Record(1000, 800, 300, 300, UNIT_PIXEL);
    Run(record, [](DialogSession& s) {
        PutD(s, L"HorizontalRes", 600); // identical values: both move
        EXPECT_EQ(GetD(s, L"VerticalRes"), 600.0);
        // In pixels a new resolution scales the count: 1000 * 600 / 300 = 2000, and likewise 800
        // becomes 1600. That is why the percentages read 200 here, where a length unit would leave
        // them at 100.
        EXPECT_EQ(GetT(s, L"NewPixelSizeText"), VtlStringT(L"2000 x 1600 px"));
        EXPECT_NEAR(GetD(s, L"WidthPercent"), 200.0, 1e-9);
        EXPECT_NEAR(GetD(s, L"HeightPercent"), 200.0, 1e-9);
        // the pixel fields keep the original resolution
        EXPECT_NEAR(GetD(s, L"WidthResolution"), Dpkm(300), 1e-9);
        // The length is that of 2000 pixels at the original 300 dpi, not at 600. A player that
        // writes a width in pixels must convert with 300 as well.
        EXPECT_NEAR(GetD(s, L"Width"), PixelsToBase(2000, 300), 1e-9);

        // a width in pixels at the same resolution
        PutD(s, L"Width", PixelsToBase(1500, 300));
        // 1500 of the original 1000 pixels are 150 %, and the linked height is 800 * 1.5 = 1200.
        EXPECT_EQ(GetT(s, L"NewPixelSizeText"), VtlStringT(L"1500 x 1200 px"));
        EXPECT_NEAR(GetD(s, L"WidthPercent"), 150.0, 1e-9);
        Ok(s);
    });
    EXPECT_EQ(record.width, 1500);
    EXPECT_EQ(record.height, 1200);
    // Writing the width changed the pixels only, so the 600 dpi written before it is what gets
    // stored.
    EXPECT_EQ(record.horizontalRes, 600);
    EXPECT_EQ(record.verticalRes, 600);
}

TEST_F(ResampleTest, PhysicalUnitsKeepTheSizeWhenTheResolutionChanges) {
    EVK_RESAMPLE_PARAMS record = Record(1000, 800, 300, 300, UNIT_INCH);
    Run(record, [](DialogSession& s) {
        const double width = GetD(s, L"Width");
        PutD(s, L"HorizontalRes", 150);
        // The picture stays 3.333 in wide, so half the resolution needs half the pixels: 1000 *
        // 150 / 300 = 500, and 400 for the linked height.
        EXPECT_EQ(GetT(s, L"NewPixelSizeText"), VtlStringT(L"500 x 400 px"));
        // (the half dot per kilometre of the conversion shows far behind the point)
        EXPECT_NEAR(GetD(s, L"Width"), width, 1e-4);
        EXPECT_DOUBLE_EQ(GetD(s, L"WidthPercent"), 100.0);
        // the display resolution is the new one
        EXPECT_NEAR(GetD(s, L"WidthResolution"), Dpkm(150), 1e-9);

        // without identical values each axis has its own
        PutI(s, L"AspectRatio", 0);
        // Written after the aspect ratio, which turns this switch on when it goes off. Left on, it
        // would make the next write move both resolutions.
        PutI(s, L"IdenticalValues", 0);
        PutD(s, L"VerticalRes", 600);
        EXPECT_EQ(GetD(s, L"HorizontalRes"), 150.0);
        // Only the height moves: 800 * 600 / 300 = 1600, while the width keeps its 500 pixels at
        // 150 dpi.
        EXPECT_EQ(GetT(s, L"NewPixelSizeText"), VtlStringT(L"500 x 1600 px"));
    });
}

// With original size on the pixel count stays and size changes move the
// resolutions; accepting leaves the record's pixel size alone.
TEST_F(ResampleTest, OriginalSizeMovesOnlyTheResolutions) {
    EVK_RESAMPLE_PARAMS record = Record(1000, 800, 300, 300, UNIT_INCH);
    Run(record, [](DialogSession& s) {
        // Gives 500 x 400 first, so the next checks show that turning original size on really
        // brings back the pixels and the 100 %.
        PutD(s, L"WidthPercent", 50);
        PutI(s, L"OriginalSize", 1);
        EXPECT_EQ(GetT(s, L"NewPixelSizeText"), VtlStringT(L"1000 x 800 px"));
        EXPECT_DOUBLE_EQ(GetD(s, L"WidthPercent"), 100.0);
        EXPECT_EQ(GetI(s, L"IsEnabled"), 1); // inches stay editable
        EXPECT_TRUE(Announced(s, L"IsEnabled"));

        // The pixels are fixed, so twice the length leaves half the density: 1000 pixels on 6.667
        // in are 150 dpi. The linked height takes the vertical resolution along.
        PutD(s, L"Width", 2 * GetD(s, L"Width"));
        // (the half dot per kilometre of the conversion shows far behind the point)
        EXPECT_NEAR(GetD(s, L"HorizontalRes"), 150.0, 1e-4);
        EXPECT_NEAR(GetD(s, L"VerticalRes"), 150.0, 1e-4);
        EXPECT_EQ(GetT(s, L"NewPixelSizeText"), VtlStringT(L"1000 x 800 px"));
        EXPECT_NEAR(GetD(s, L"WidthPercent"), 200.0, 1e-9);
        EXPECT_NEAR(GetD(s, L"HeightPercent"), 200.0, 1e-9);
        EXPECT_EQ(GetI(s, L"IsUpscaling"), 0); // original size never enlarges

        // in pixels the size fields are disabled and show the original pixels
        s.Put<WXmlNode>(L"SelectedUnitType", UnitItem(s, UNIT_PIXEL), kName);
        // The pixel count is fixed in this mode, so in pixels there is nothing left to edit; in
        // inches the fields stayed enabled because a length can still change the resolution.
        EXPECT_EQ(GetI(s, L"IsEnabled"), 0);
        Ok(s);
    });
    EXPECT_EQ(record.width, 1000);
    EXPECT_EQ(record.height, 800);
    // The shown value may lie up to 1e-4 beside 150; the record holds it rounded to a whole
    // number.
    EXPECT_EQ(record.horizontalRes, 150);
    EXPECT_EQ(record.verticalRes, 150);
    // The unit chosen in the dialog is stored on accepting, replacing the inches it was opened
    // with.
    EXPECT_EQ(record.unit, UNIT_PIXEL);
}

// Original size keeps the pixels at the new resolutions: the percentages
// shown are those of the size shown.
TEST_F(ResampleTest, OriginalSizeShowsThePercentagesOfTheSizeShown) {
    EVK_RESAMPLE_PARAMS record = Record(6000, 4000, 300, 300, UNIT_INCH);
    Run(record, [](DialogSession& s) {
        // In inches with original size still off this keeps 20 in and halves the pixels to 3000 x
        // 2000. The next write brings the 6000 x 4000 back, which at 150 dpi cover 40 in, or 200 %
        // of the original length.
        PutD(s, L"HorizontalRes", 150);
        PutI(s, L"OriginalSize", 1);
        EXPECT_EQ(GetT(s, L"NewPixelSizeText"), VtlStringT(L"6000 x 4000 px"));
        EXPECT_NEAR(GetD(s, L"Width"), PixelsToBase(6000, 150), 1e-9); // 40 in
        EXPECT_NEAR(GetD(s, L"WidthPercent"), 200.0, 1e-4);
        EXPECT_NEAR(GetD(s, L"HeightPercent"), 200.0, 1e-4);
        // in pixels the original pixel count is 100 %, at any resolution
        s.Put<WXmlNode>(L"SelectedUnitType", UnitItem(s, UNIT_PIXEL), kName);
        EXPECT_NEAR(GetD(s, L"WidthPercent"), 100.0, 1e-9);
        EXPECT_NEAR(GetD(s, L"HeightPercent"), 100.0, 1e-9);
        PutD(s, L"HorizontalRes", 600); // identical values: both
        EXPECT_NEAR(GetD(s, L"WidthPercent"), 100.0, 1e-9);
        EXPECT_NEAR(GetD(s, L"HeightPercent"), 100.0, 1e-9);
        // Aspect ratio first, then identical values, as turning the former off turns the latter
        // on. Only then can the vertical resolution be 300 beside a horizontal 600.
        PutI(s, L"AspectRatio", 0);
        PutI(s, L"IdenticalValues", 0);
        PutD(s, L"VerticalRes", 300);
        EXPECT_NEAR(GetD(s, L"HeightPercent"), 100.0, 1e-9);
        // Copies the horizontal 600 over the vertical 300. The percentage must not follow, since
        // in pixels it compares counts and those have not changed.
        PutI(s, L"IdenticalValues", 1); // 600 both ways again
        EXPECT_NEAR(GetD(s, L"HeightPercent"), 100.0, 1e-9);
        // and in inches the same pixels at 600 dpi are 10 in of 20, 50 %
        s.Put<WXmlNode>(L"SelectedUnitType", UnitItem(s, UNIT_INCH), kName);
        EXPECT_NEAR(GetD(s, L"WidthPercent"), 50.0, 1e-4);
        EXPECT_NEAR(GetD(s, L"HeightPercent"), 50.0, 1e-4);
        EXPECT_NEAR(GetD(s, L"Width"), PixelsToBase(6000, 600), 1e-9);
    });
}

// Announcements in the order the setters make them, as a layout hears them.
TEST_F(ResampleTest, SettersAnnounceInTheirOrder) {
    using Names = std::vector<std::wstring>;
    // Each string in the expected list is one announcement with its names joined by commas, so
    // both the grouping and the order are fixed. Derived and linked values come before the
    // property written. With original size on, the size texts are absent from the height case,
    // because the pixel count does not move.
    struct Case {
        const char* what;
        // The two cases that turn identical values on open with 300 and 150. With equal
        // resolutions the switch would be on already and writing 1 would be no change.
        int hres, vres, unit;
        // The first player brings the dialog into the state the case needs, and the second makes
        // the one edit whose announcements are compared.
        std::function<void(DialogSession&)> before, edit;
        Names expected;
    } cases[] = {
        {"original size on", 300, 300, UNIT_INCH, [](DialogSession&) {},
         [](DialogSession& s) { PutI(s, L"OriginalSize", 1); },
         {L"WidthPercent", L"IsUpscaling,NoiseReductionEnabled", L"HeightPercent",
          L"IsUpscaling,NoiseReductionEnabled", L"Width,Height,WidthPercent,HeightPercent",
          L"NewSizeText,NewPixelSizeText", L"OriginalSize,IsEnabled"}},
        {"original size off", 300, 300, UNIT_INCH, [](DialogSession& s) { PutI(s, L"OriginalSize", 1); },
         [](DialogSession& s) { PutI(s, L"OriginalSize", 0); }, {L"OriginalSize,IsEnabled"}},
        {"identical values on with original size, inches", 300, 150, UNIT_INCH,
         [](DialogSession& s) { PutI(s, L"OriginalSize", 1); },
         [](DialogSession& s) { PutI(s, L"IdenticalValues", 1); },
         {L"VerticalRes", L"WidthPercent", L"IsUpscaling,NoiseReductionEnabled", L"HeightPercent",
          L"IsUpscaling,NoiseReductionEnabled", L"Height,Width", L"IdenticalValues"}},
        {"identical values on with original size, pixels", 300, 150, UNIT_PIXEL,
         [](DialogSession& s) { PutI(s, L"OriginalSize", 1); },
         [](DialogSession& s) { PutI(s, L"IdenticalValues", 1); },
         {L"VerticalRes", L"WidthPercent", L"IsUpscaling,NoiseReductionEnabled", L"HeightPercent",
          L"IsUpscaling,NoiseReductionEnabled", L"IdenticalValues"}},
        {"width percentage, linked", 300, 300, UNIT_INCH, [](DialogSession&) {},
         [](DialogSession& s) { PutD(s, L"WidthPercent", 50); },
         {L"Height,HeightPercent", L"NewSizeText,NewPixelSizeText", L"Width,WidthPercent",
          L"IsUpscaling,NoiseReductionEnabled", L"IsEstimatedTextVisible"}},
        {"height with original size, linked", 300, 300, UNIT_INCH,
         [](DialogSession& s) { PutI(s, L"OriginalSize", 1); },
         [](DialogSession& s) { PutD(s, L"Height", PixelsToBase(1600, 300)); },
         {L"HeightPercent", L"IsUpscaling,NoiseReductionEnabled", L"WidthPercent",
          L"IsUpscaling,NoiseReductionEnabled", L"HorizontalRes", L"Width,WidthPercent", L"VerticalRes",
          L"Height,HeightPercent", L"IsEstimatedTextVisible"}},
        {"horizontal resolution, identical", 300, 300, UNIT_INCH, [](DialogSession&) {},
         [](DialogSession& s) { PutD(s, L"HorizontalRes", 150); },
         {L"VerticalRes", L"Width,WidthPercent", L"IsUpscaling,NoiseReductionEnabled", L"Height,HeightPercent",
          L"IsUpscaling,NoiseReductionEnabled", L"NewSizeText,NewPixelSizeText", L"HorizontalRes",
          L"IsEstimatedTextVisible"}},
        {"reset", 300, 300, UNIT_INCH, [](DialogSession& s) { PutD(s, L"WidthPercent", 50); },
         [](DialogSession& s) { s.Call(L"OnReset", kName); },
         {L"CurrentMode,NoiseReductionEnabled", L"IsEstimatedTextVisible",
          L"Width,Height,WidthPercent,HeightPercent,HorizontalRes,VerticalRes",
          L"SelectedUnitType,WidthDisplayUnit,HeightDisplayUnit",
          L"OriginalSize,IdenticalValues,AspectRatio,NewSizeText,NewPixelSizeText,IsIdenticalEnabled",
          L"IsUpscaling,NoiseReductionEnabled", L"NoiseReductionValue,CurrentMode"}},
    };
    for (const Case& c : cases) {
        Fresh();
        EVK_RESAMPLE_PARAMS record = Record(1000, 800, c.hres, c.vres, c.unit);
        Run(record, [&](DialogSession& s) {
            c.before(s);
            // Between the two players, so that nothing announced while preparing is counted.
            s.ClearAnnouncements();
            c.edit(s);
            // Only the names are collected, not the source. A name announced twice appears twice,
            // as IsUpscaling,NoiseReductionEnabled does for the two axes.
            Names heard;
            for (const auto& a : s.Announcements())
                heard.push_back(a.names.str());
            EXPECT_EQ(heard, c.expected) << c.what;
        });
    }
}

TEST_F(ResampleTest, TurningTheAspectRatioOffTurnsIdenticalValuesOn) {
    // Differing resolutions open the dialog with both switches off, which the steps below start
    // from.
    EVK_RESAMPLE_PARAMS record = Record(1000, 800, 300, 150, UNIT_INCH);
    Run(record, [](DialogSession& s) {
        EXPECT_EQ(GetI(s, L"AspectRatio"), 0);
        EXPECT_EQ(GetI(s, L"IdenticalValues"), 0);
        EXPECT_EQ(GetI(s, L"IsIdenticalEnabled"), 1);
        PutI(s, L"AspectRatio", 1);
        // While the aspect ratio is on, the other switch is disabled but keeps its value; turning
        // it off is what sets the value to 1.
        EXPECT_EQ(GetI(s, L"IsIdenticalEnabled"), 0);
        EXPECT_EQ(GetI(s, L"IdenticalValues"), 0);
        PutI(s, L"AspectRatio", 0);
        EXPECT_EQ(GetI(s, L"IdenticalValues"), 1);
        EXPECT_EQ(GetI(s, L"IsIdenticalEnabled"), 1);
        // identical values turned on gives the vertical resolution the horizontal one
        EXPECT_EQ(GetD(s, L"VerticalRes"), 300.0);
        // The height stays 5.333 in while its resolution goes from 150 to 300, so its pixels
        // double from 800 to 1600.
        EXPECT_EQ(GetT(s, L"NewPixelSizeText"), VtlStringT(L"1000 x 1600 px"));
        EXPECT_TRUE(Announced(s, L"IsIdenticalEnabled"));
        Ok(s);
    });
    // Both effects reach the record: the switch that was written, and the resolution that changed
    // only as a consequence of it.
    EXPECT_EQ(record.keepAspectRatio, 0);
    EXPECT_EQ(record.verticalRes, 300);
}

// Sizes, percentages and resolutions that are not finite or not above 0 are
// refused: nothing changes and nothing is announced.
TEST_F(ResampleTest, SettersRefuseValuesThatAreNotFiniteOrNotPositive) {
    const wchar_t* properties[] = {L"Width",         L"Height",        L"WidthPercent",
                                   L"HeightPercent", L"HorizontalRes", L"VerticalRes"};
    // Longer than the list of written properties by the noise level, which has a rule of its own:
    // 0 and negative numbers are valid there.
    const wchar_t* readBack[] = {L"Width",         L"Height",      L"WidthPercent",       L"HeightPercent",
                                 L"HorizontalRes", L"VerticalRes", L"NoiseReductionValue"};
    EVK_RESAMPLE_PARAMS record = Record(1000, 800, 300, 300, UNIT_INCH);
    Run(record, [&](DialogSession& s) {
        // The values are kept as read and compared exactly later, so even a tiny recomputation
        // after a refused write would show.
        std::vector<double> before;
        for (const wchar_t* p : readBack)
            before.push_back(GetD(s, p));
        const VtlStringT pixels = GetT(s, L"NewPixelSizeText");
        // Cleared after the reads and before the first refused write, so whatever is left in the
        // list comes from a value that should have been refused.
        s.ClearAnnouncements();
        for (const wchar_t* p : properties)
            for (double v : {kNaN, kInf, -kInf, 0.0, -3.0})
                PutD(s, p, v);
        // Only values that are not finite are tried here, because 0 and -3 would be taken and
        // change the level.
        for (double v : {kNaN, kInf, -kInf})
            PutD(s, L"NoiseReductionValue", v);
        EXPECT_TRUE(s.Announcements().empty());
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(GetD(s, readBack[i]), before[i]) << VtlPlatform::ToUtf8(readBack[i]);
        EXPECT_EQ(GetT(s, L"NewPixelSizeText"), pixels);
    });
}

// The accepted record holds the pixel size and the resolutions the dialog
// shows, rounded, also beyond the maxima published for the layout; the noise
// level is clamped, then truncated.
TEST_F(ResampleTest, AcceptingWritesWhatTheDialogShows) {
    // Worked through: 750.5 % rounds to 751, and 6000 * 7.51 = 45060. With original size, 1 % of
    // 20 in is 0.2 in, so 6000 pixels need 30000 dpi; 3000 % at 72 dpi gives 72 / 30 = 2.4, stored
    // as 2.
    struct Case {
        const char* what;
        int w, h, dpi, unit;
        std::function<void(DialogSession&)> edit;
        int width, height, hres, vres;
    } cases[] = {
        {"the height's own percentage maximum", 6000, 4000, 300, UNIT_PIXEL,
         [](DialogSession& s) { PutD(s, L"HeightPercent", 750.5); }, 45060, 30040, 300, 300},
        {"the width's percentage maximum", 6000, 4000, 300, UNIT_PIXEL,
         [](DialogSession& s) { PutD(s, L"WidthPercent", 500.5); }, 30060, 20040, 300, 300},
        {"original size at 1 %", 6000, 4000, 300, UNIT_INCH,
         [](DialogSession& s) {
             PutI(s, L"OriginalSize", 1);
             PutD(s, L"WidthPercent", 1);
         },
         6000, 4000, 30000, 30000},
        {"original size at 3000 % of 72 dpi", 6000, 4000, 72, UNIT_INCH,
         [](DialogSession& s) {
             PutI(s, L"OriginalSize", 1);
             PutD(s, L"WidthPercent", 3000);
         },
         6000, 4000, 2, 2},
        {"resolutions beyond both published limits", 1000, 800, 300, UNIT_PIXEL,
         [](DialogSession& s) {
             PutI(s, L"AspectRatio", 0);
             PutI(s, L"IdenticalValues", 0);
             // The maxima and minima are for the layout to show; the setter takes values outside
             // them, and so does the record.
             PutD(s, L"HorizontalRes", 20000); // above the maximum 9000
             PutD(s, L"VerticalRes", 5);       // below the minimum 10
             PutD(s, L"Width", PixelsToBase(40000, 300));
         },
         40000, 13, 20000, 5}, // the height follows 5 dpi: 800 x 5 / 300
    };
    for (const Case& c : cases) {
        Fresh();
        EVK_RESAMPLE_PARAMS record = Record(c.w, c.h, c.dpi, c.dpi, c.unit);
        // Declared outside the player because they are compared with the record after the dialog
        // has closed.
        VtlStringT shownPixels;
        double shownH = 0, shownV = 0;
        EXPECT_TRUE(Run(record, [&](DialogSession& s) {
            c.edit(s);
            // Read before accepting, so that a change made while accepting would differ from it.
            shownPixels = GetT(s, L"NewPixelSizeText");
            shownH = GetD(s, L"HorizontalRes");
            shownV = GetD(s, L"VerticalRes");
            Ok(s);
            EXPECT_EQ(GetT(s, L"NewPixelSizeText"), shownPixels) << c.what; // nothing moved on OK
        }));
        SCOPED_TRACE(c.what);
        EXPECT_EQ(record.width, c.width);
        EXPECT_EQ(record.height, c.height);
        EXPECT_EQ(record.horizontalRes, c.hres);
        EXPECT_EQ(record.verticalRes, c.vres);
        EXPECT_EQ(shownPixels, VtlStringT::Formatted(L"%d x %d px", c.width, c.height));
        // Ties the record to the value on screen as well as to the table: 2.4 shown must be 2
        // stored.
        EXPECT_EQ(record.horizontalRes, std::lround(shownH));
        EXPECT_EQ(record.verticalRes, std::lround(shownV));
        // The depth is input only; the data sizes are computed from it and accepting leaves it
        // alone.
        EXPECT_EQ(record.bitsPerPlane, 24); // never written
    }

    struct Noise {
        // The range is -1 to 3 and the fraction is cut toward zero: 2.9 gives 2, not 3, and -0.5
        // gives 0, not -1. 7.0 and -4.0 are brought to the nearest end.
        double noise;
        int expected;
    } noises[] = {{2.9, 2}, {-0.5, 0}, {7.0, 3}, {-4.0, -1}, {1.0, 1}};
    for (const Noise& c : noises) {
        Fresh();
        EVK_RESAMPLE_PARAMS record = Record(1000, 800, 300, 300, UNIT_PIXEL);
        EXPECT_TRUE(Run(record, [&](DialogSession& s) {
            PutD(s, L"NoiseReductionValue", c.noise);
            Ok(s);
        }));
        EXPECT_EQ(record.noiseReduction, c.expected) << c.noise;
    }
}

// Values the record cannot hold are settled on OK and shown before the dialog
// closes: a size scaled on both axes together past the 32-bit range, at least
// one pixel on each axis, a resolution within 1 ... 2147483647.
TEST_F(ResampleTest, AcceptingSettlesWhatTheRecordCannotHold) {
    // Linked sizes shrink together. 5e7 % of 6000 x 4000 is 3e9 x 2e9; the width is cut to
    // 2147483647 and the height becomes two thirds of it, 1431655765, although 2e9 alone would
    // have fit.
    struct Case {
        const char* what;
        std::function<void(DialogSession&)> edit;
        int width, height;
        // Cases that leave this out keep the record's 300, and the check on the resolution
        // announcements relies on that.
        int resolution = 300;
    } cases[] = {
        {"linked, past the 32-bit range", [](DialogSession& s) { PutD(s, L"WidthPercent", 5e7); }, INT32_MAX,
         1431655765},
        {"unlinked, one axis past it and one below a pixel",
         [](DialogSession& s) {
             // Unlinked, each axis is settled alone: 3e9 is cut to the largest value and 0.3 is
             // raised to 1, with no common scale.
             PutI(s, L"AspectRatio", 0);
             PutD(s, L"Width", PixelsToBase(3e9, 300));
             PutD(s, L"Height", PixelsToBase(0.3, 300));
         },
         INT32_MAX, 1},
        {"original size at a resolution below one dot per inch", // 6000 px on 1e5 in
         [](DialogSession& s) {
             s.Put<WXmlNode>(L"SelectedUnitType", UnitItem(s, UNIT_INCH), kName);
             PutI(s, L"OriginalSize", 1);
             // 6000 pixels on 100000 in are 0.06 dpi, which would round to 0; the record gets 1
             // instead.
             PutD(s, L"Width", UNITConvertUnitToBase(UNIT_INCH, 0, 1e5));
         },
         6000, 4000, 1},
        {"a resolution past the 32-bit range", [](DialogSession& s) { PutD(s, L"HorizontalRes", 3e9); },
         INT32_MAX, 1431655765, INT32_MAX}, // 6e10 x 4e10 px scaled
    };
    for (const Case& c : cases) {
        Fresh();
        EVK_RESAMPLE_PARAMS record = Record(6000, 4000, 300, 300, UNIT_PIXEL);
        EXPECT_TRUE(Run(record, [&](DialogSession& s) {
            c.edit(s);
            GetT(s, L"NewPixelSizeText"); // bound, as a layout shows it
            // Cleared between the edit and OK, so an announcement found afterwards was made by the
            // settling itself.
            s.ClearAnnouncements();
            Ok(s);
            EXPECT_TRUE(Announced(s, L"NewPixelSizeText")) << c.what;
            // Both resolutions are announced just when settling moved them; for cases that stay at
            // 300 at least one of them must be missing.
            EXPECT_EQ(Announced(s, L"HorizontalRes") && Announced(s, L"VerticalRes"), c.resolution != 300)
                << c.what;
            EXPECT_EQ(GetT(s, L"NewPixelSizeText"), VtlStringT::Formatted(L"%d x %d px", c.width, c.height))
                << c.what;
            // Read after OK: the dialog itself shows the settled value, not only the record.
            EXPECT_EQ(GetD(s, L"HorizontalRes"), double(c.resolution)) << c.what;
        }));
        EXPECT_EQ(record.width, c.width) << c.what;
        EXPECT_EQ(record.height, c.height) << c.what;
        EXPECT_EQ(record.horizontalRes, c.resolution) << c.what;
        EXPECT_EQ(record.verticalRes, c.resolution) << c.what;
    }
}

TEST_F(ResampleTest, CancellingLeavesTheRecordAsItWas) {
    EVK_RESAMPLE_PARAMS record = Record(1000, 800, 300, 150, UNIT_INCH, 0, 0);
    // Set so that the comparison of the whole record below also covers a field the player does not
    // write.
    record.estimatedSeconds = 77;
    const EVK_RESAMPLE_PARAMS before = record;
    // The player edits but does not accept, so Run reports false.
    EXPECT_FALSE(Run(record, [](DialogSession& s) {
        PutD(s, L"WidthPercent", 50);
        PutD(s, L"HorizontalRes", 72);
        PutI(s, L"OriginalSize", 1);
    }));
    // Compares every byte with the copy taken before opening, so a write to any field would be
    // found, not only to those edited here.
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    // a dialog ended without a result is not accepted, whatever the data source did
    EXPECT_FALSE(Run(record, [](DialogSession& s) { s.End(false); }));
}

TEST_F(ResampleTest, ModesAreSelectedOnlyWhileTheImageIsEnlarged) {
    const VtlStringT scaleAA(BaseResampleDialogDS::kModeScaleAntiAliased);
    const VtlStringT scalePlain(BaseResampleDialogDS::kModeScalePlain);
    const VtlStringT photo(BaseResampleDialogDS::kModePhotograph);
    const VtlStringT noise(BaseResampleDialogDS::kModeNoiseReduction);

    // The record's super-resolution mode opens as the anti-aliased scale mode.
    EVK_RESAMPLE_PARAMS record = Record(1000, 800, 300, 300, UNIT_PIXEL, 2);
    Run(record, [&](DialogSession& s) {
        EXPECT_EQ(GetT(s, L"CurrentMode"), scaleAA);
        // At 100 % nothing is enlarged, and this mode needs an enlargement, so the earlier mode
        // stays.
        PutMode(s, photo.c_str()); // no enlargement: refused
        EXPECT_EQ(GetT(s, L"CurrentMode"), scaleAA);
        EXPECT_EQ(GetI(s, L"NoiseReductionEnabled"), 0);

        // 200 % makes 2000 x 1600 pixels. This has to come before the next mode is written, which
        // would be refused otherwise.
        PutD(s, L"WidthPercent", 200);
        EXPECT_EQ(GetI(s, L"IsUpscaling"), 1);
        PutMode(s, noise.c_str());
        EXPECT_EQ(GetT(s, L"CurrentMode"), noise);
        EXPECT_EQ(GetI(s, L"NoiseReductionEnabled"), 1);
        EXPECT_EQ(GetI(s, L"IsEstimatedTextVisible"), 1);

        // an unknown text changes nothing but is announced
        s.ClearAnnouncements();
        // Two kinds of unknown text: one that is no identifier at all, and one in the right form
        // that names no mode.
        PutMode(s, L"not a mode");
        PutMode(s, L"00000000-0000-0000-0000-000000000001");
        EXPECT_EQ(GetT(s, L"CurrentMode"), noise);
        EXPECT_TRUE(Announced(s, L"CurrentMode"));

        // shrinking falls back to the anti-aliased scale mode
        PutD(s, L"WidthPercent", 80);
        // At 80 % the image gets smaller, so the noise reduction mode can no longer stand and is
        // replaced without a write to CurrentMode.
        EXPECT_EQ(GetT(s, L"CurrentMode"), scaleAA);
        EXPECT_EQ(GetI(s, L"IsEstimatedTextVisible"), 0);

        // Accepted although the image is being shrunk: the scale modes do not depend on an
        // enlargement.
        PutMode(s, scalePlain.c_str());
        Ok(s);
    });
    // The plain scale mode is stored as mode 0 with antiAlias 0, replacing the mode 2 the record
    // was opened with.
    EXPECT_EQ(record.mode, 0);
    EXPECT_EQ(record.antiAlias, 0);

    // A plain-scale record opens in the plain scale mode; photograph accepted.
    record = Record(1000, 800, 300, 300, UNIT_PIXEL, 0, 0);
    Run(record, [&](DialogSession& s) {
        EXPECT_EQ(GetT(s, L"CurrentMode"), scalePlain);
        // The aspect ratio is on, so both axes grow, to 1500 x 1200, and the photograph mode may
        // be chosen.
        PutD(s, L"HeightPercent", 150);
        PutMode(s, photo.c_str());
        EXPECT_EQ(GetT(s, L"CurrentMode"), photo);
        s.End(false); // cancelled: no estimate is waited for
    });

    // More than 1431655765 new pixels is not an enlargement.
    record = Record(30000, 30000, 300, 300, UNIT_PIXEL);
    Run(record, [&](DialogSession& s) {
        PutD(s, L"WidthPercent", 130); // 39000 x 39000
        EXPECT_EQ(GetT(s, L"NewPixelSizeText"), VtlStringT(L"39000 x 39000 px"));
        // 39000 * 39000 is 1521000000 pixels, above the limit, so the larger size does not count
        // as enlarging and the photograph mode is refused below.
        EXPECT_EQ(GetI(s, L"IsUpscaling"), 0);
        PutMode(s, photo.c_str());
        EXPECT_EQ(GetT(s, L"CurrentMode"), scaleAA);
    });
}

TEST_F(ResampleTest, ResetRestoresTheRecordsValues) {
    EVK_RESAMPLE_PARAMS record = Record(1000, 800, 300, 300, UNIT_INCH);
    Run(record, [](DialogSession& s) {
        // The edits touch the size, resolution, switches, unit and noise level, so that a value
        // left out of the reset would stay visibly changed.
        PutD(s, L"WidthPercent", 200);
        PutD(s, L"HorizontalRes", 72);
        PutI(s, L"OriginalSize", 1);
        s.Put<WXmlNode>(L"SelectedUnitType", UnitItem(s, UNIT_PIXEL), kName);
        // Turned off last; the reset has to turn it on again and restore identical values with it.
        PutI(s, L"AspectRatio", 0);
        PutD(s, L"NoiseReductionValue", 2);
        // Drops what the edits announced, so the two announcements checked below can only come
        // from the reset.
        s.ClearAnnouncements();
        s.Call(L"OnReset", kName);
        EXPECT_EQ(GetI(s, L"OriginalSize"), 0);
        EXPECT_EQ(GetI(s, L"AspectRatio"), 1);
        EXPECT_EQ(GetI(s, L"IdenticalValues"), 1);
        EXPECT_EQ(GetI(s, L"WidthDisplayUnit"), UNIT_INCH);
        EXPECT_EQ(GetD(s, L"HorizontalRes"), 300.0);
        EXPECT_EQ(GetD(s, L"WidthPercent"), 100.0);
        // The level goes back to the record's -1, the lowest one, and not to 0.
        EXPECT_EQ(GetD(s, L"NoiseReductionValue"), -1.0);
        EXPECT_EQ(GetT(s, L"NewPixelSizeText"), VtlStringT(L"1000 x 800 px"));
        EXPECT_TRUE(Announced(s, L"SelectedUnitType"));
        EXPECT_TRUE(Announced(s, L"NoiseReductionValue"));
        // Accepting right after the reset shows that the restored values are what gets stored, not
        // just what is displayed.
        Ok(s);
    });
    EXPECT_EQ(record.width, 1000);
    EXPECT_EQ(record.horizontalRes, 300);
    EXPECT_EQ(record.noiseReduction, -1);
}

} // namespace
} // namespace resample_test
