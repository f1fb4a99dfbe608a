// The "effects.ini" classes: defaults from an empty file, clamps, the colour
// text, the factory, and an object with no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "evk_params.h"
#include "platform/imaging/imaging.h"
#include "platform/win32/winbase.h"
#include "settings/colortext.h"
#include "settings/evk_inifile.h"
#include "support/test_app.h"

namespace {

using EVKD = CEVKDlgManagerBase::EVKD;

// SetUp builds the path but writes no settings, so a test that puts nothing in the file reads the
// defaults.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeScratchDir("settings");
        ini = VtlPlatform::FromUtf8((dir / "effects.ini").string());
    }
    // The factory hands over a raw pointer that the caller must delete; this wraps it. It suits
    // only identifiers that have an object: 130 and 132 also give the result 1, but the pointer
    // returned here would be null.
    std::unique_ptr<CEVKInifile> Make(int id) {
        CEVKInifile* obj = nullptr;
        EXPECT_EQ(CreateDlgIniFile(EVKD(id), ini.c_str(), &obj), 1);
        return std::unique_ptr<CEVKInifile>(obj);
    }
    void Put(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
        ASSERT_TRUE(WritePrivateProfileStringW(section, key, value, ini.c_str()));
    }
    std::filesystem::path dir;
    std::wstring ini;
};

TEST_F(SettingsTest, OneBitDefaultsAndRoundTrip) {
    auto s = Make(131);
    EVK_CONV1BIT_PARAMS p{};
    p.unit = 77;
    ASSERT_EQ(s->LoadSettings(&p), 1);
    EXPECT_EQ(p.renderType, 1);
    EXPECT_EQ(p.screenType, 1);
    EXPECT_EQ(p.angle, 45);
    EXPECT_EQ(p.cellSize, 2);
    EXPECT_EQ(p.threshold, 128);
    EXPECT_EQ(p.intensity, 100);
    EXPECT_EQ(p.unit, 77); // not kept in the file

    EVK_CONV1BIT_PARAMS q{3, 0, -15, 9, 200, 55, 1, 0};
    EXPECT_EQ(s->SaveSettings(&q), 1);
    EVK_CONV1BIT_PARAMS r{};
    // A second object does the reading, so the values must have come from the file and not from
    // memory kept in the first one.
    Make(131)->LoadSettings(&r);
    EXPECT_EQ(r.renderType, 3);
    EXPECT_EQ(r.angle, -15);
    EXPECT_EQ(r.intensity, 55);
    wchar_t buf[32];
    GetPrivateProfileStringW(L"EVK_Convert1Bit", L"ANGLE", L"", buf, 32, ini.c_str());
    EXPECT_STREQ(buf, L"-15");
    EXPECT_EQ(s->LoadSettings(nullptr), 0);
    EXPECT_EQ(s->SaveSettings(nullptr), 0);
}

TEST_F(SettingsTest, GrayDefaults) {
    BWLensParams p{};
    Make(136)->LoadSettings(&p);
    EXPECT_EQ(p.reds, 40);
    EXPECT_EQ(p.yellows, 90);
    EXPECT_EQ(p.greens, 75);
    EXPECT_EQ(p.cyans, 60);
    EXPECT_EQ(p.blues, 20);
    EXPECT_EQ(p.magentas, 40);
}

// Put writes past the class, so the file can hold values out of range and the limits have to act
// on reading: 7 becomes 1, 250 becomes 100 and -4 becomes 0. Hue starts at 33 to show that a
// missing key still overwrites the field.
TEST_F(SettingsTest, CropValuesAreClampedWhenRead) {
    Put(L"EVK_CropWithColor", L"Mode", L"7");
    Put(L"EVK_CropWithColor", L"Brightness", L"250");
    Put(L"EVK_CropWithColor", L"Normal", L"-4");
    CropWClrParams p{};
    p.hue = 33;
    Make(133)->LoadSettings(&p);
    EXPECT_EQ(p.mode, 1);
    EXPECT_EQ(p.brightness, 100);
    EXPECT_EQ(p.normal, 0);
    EXPECT_EQ(p.hue, 0); // missing: the reader's default
    EXPECT_EQ(p.color.GetType(), uint32_t(CLR_MODEL_RGB));
    EXPECT_EQ(p.color.GetRed(), 255);
}

TEST_F(SettingsTest, ColourTextTable) {
    CLR_COLORSPEC white;
    white.MakeRGB(255, 255, 255);
    CLR_COLORSPEC rgb, cmyk, gray, hsb;
    rgb.MakeRGB(10, 20, 30);
    cmyk.MakeCMYK(0, 0, 0, 100);
    gray.MakeGRAY(128);
    hsb.MakeHSB(300, 50, 60);
    // The first number chooses the colour model and the rest are its components. RGB components
    // wrap at 256, so 266, 276 and 286 read as 10, 20 and 30. A blank after a comma is accepted,
    // one before a comma is not, and a number too long to hold fails. On failure the result is 0
    // and the colour is the caller's default, here white. A leading 12 counts as success, yet
    // gives a default-constructed colour instead of white.
    struct Case {
        const wchar_t* text; // null: key missing
        int result;
        CLR_COLORSPEC expected;
    } cases[] = {
        {L"5,10,20,30", 1, rgb},
        {L"2,0,0,0,100", 1, cmyk},
        {L"9,128", 1, gray},
        {L"6,300,50,60", 1, hsb},
        {L"5,10,20", 0, white},
        {L"Failed", 0, white},
        {L"fAILED", 0, white},
        {L"12,1,2,3", 1, CLR_COLORSPEC()},
        {L"", 0, white},
        {nullptr, 0, white},
        {L"5,266,276,286", 1, rgb},
        {L"5, 10, 20, 30", 1, rgb},
        {L"5,10 ,20,30", 0, white},
        {L"x5,10,20,30", 0, white},
        {L"5,99999999999999999999999,1,1", 0, white},
    };
    int n = 0;
    for (const auto& c : cases) {
        auto s = Make(133);
        const wchar_t* key = L"Color";
        // A null value removes the key, which the row before may have left in the file.
        if (c.text)
            Put(L"EVK_CropWithColor", key, c.text);
        else
            WritePrivateProfileStringW(L"EVK_CropWithColor", key, nullptr, ini.c_str());
        CLR_COLORSPEC out;
        EXPECT_EQ(s->ReadColor(L"EVK_CropWithColor", key, &white, &out), c.result) << n;
        EXPECT_TRUE(out == c.expected) << n;
        ++n;
    }
}

TEST_F(SettingsTest, HandEditedComponentIsCutToItsWidth) {
    CLR_COLORSPEC out, def;
    ASSERT_TRUE(evk::ParseColorText(L"5,300,1,2", &out));
    // A red of 300 keeps its low eight bits: 300 - 256 = 44.
    EXPECT_EQ(out.GetRed(), 44);
    EXPECT_FALSE(evk::ParseColorText(L"   ", &def));
}

TEST_F(SettingsTest, WriteColorText) {
    auto s = Make(133);
    CLR_COLORSPEC rgb;
    rgb.MakeRGB(10, 20, 30);
    EXPECT_NE(s->WriteColor(L"EVK_CropWithColor", L"Color", rgb), 0);
    wchar_t buf[32];
    GetPrivateProfileStringW(L"EVK_CropWithColor", L"Color", L"", buf, 32, ini.c_str());
    EXPECT_STREQ(buf, L"5,10,20,30");
    EXPECT_EQ(s->WriteColor(L"EVK_CropWithColor", L"Other", CLR_COLORSPEC()), 0); // no text form
    // Getting the fallback back shows that the refused write left no key behind.
    GetPrivateProfileStringW(L"EVK_CropWithColor", L"Other", L"none", buf, 32, ini.c_str());
    EXPECT_STREQ(buf, L"none");
}

TEST_F(SettingsTest, FactoryPerIdentifier) {
    // The result says whether the identifier is known, not whether an object was made: 130 and 132
    // give 1 and a null pointer. Callers have to test the pointer as well.
    struct Case {
        int id, result;
        bool object;
    } cases[] = {{74, 1, true},  {130, 1, false}, {131, 1, true},  {132, 1, false},
                 {133, 1, true}, {136, 1, true},  {137, 1, true},  {75, 0, false},
                 {73, 0, false}, {134, 0, false}, {138, 0, false}, {1, 0, false}};
    for (const auto& c : cases) {
        CEVKInifile* obj = nullptr;
        EXPECT_EQ(CreateDlgIniFile(EVKD(c.id), ini.c_str(), &obj), c.result) << c.id;
        EXPECT_EQ(obj != nullptr, c.object) << c.id;
        if (obj) {
            EXPECT_EQ(obj->GetFile(), VtlStringT(ini));
        }
        delete obj;
    }
    CEVKInifile* gray = nullptr;
    CreateDlgIniFile(EVKD(137), ini.c_str(), &gray);
    EXPECT_NE(dynamic_cast<WFXIniConvertGray*>(gray), nullptr);
    delete gray;
    // The test itself writes nothing, so the file exists because the factory made it.
    EXPECT_TRUE(std::filesystem::exists(dir / "effects.ini"));
}

// Without a path the object is bound to no file. The 7 put in the real file is therefore not seen,
// and saving 12 does not replace it. SaveSettings still returns 1, so its result does not prove a
// write, while WriteInt returns 0.
TEST_F(SettingsTest, UnboundObjectReadsDefaultsAndWritesNothing) {
    CEVKInifile* s = nullptr;
    ASSERT_EQ(CreateDlgIniFile(EVKD(131), nullptr, &s), 1);
    Put(L"EVK_Convert1Bit", L"ANGLE", L"7");
    EVK_CONV1BIT_PARAMS p{};
    EXPECT_EQ(s->LoadSettings(&p), 1);
    EXPECT_EQ(p.angle, 45);
    p.angle = 12;
    EXPECT_EQ(s->SaveSettings(&p), 1);
    EXPECT_EQ(GetPrivateProfileIntW(L"EVK_Convert1Bit", L"ANGLE", 0, ini.c_str()), 7u);
    EXPECT_EQ(s->WriteInt(L"EVK_Convert1Bit", L"ANGLE", 5), 0);
    delete s;
}

TEST_F(SettingsTest, PalettedSectionRoundTripAndNullSection) {
    auto s = Make(74);
    ConvertToPalettedParams p{};
    p.colors = 16;
    p.ditherType = 3;
    p.toleranceL = 123;
    p.paletteGuid = VtlUtils::Guid::FromString(L"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
    p.mostImportantColor.MakeGRAY(77);
    EXPECT_EQ(s->SaveSettingsIn(&p, L"EVK_ConvPal Mine"), 1);
    ConvertToPalettedParams q{};
    // The colour starts as RGB so that the load has to change its model as well as its value.
    q.mostImportantColor.MakeRGB(1, 2, 3);
    EXPECT_EQ(s->LoadSettingsFrom(&q, L"EVK_ConvPal Mine"), 1);
    EXPECT_EQ(q.colors, 16);
    EXPECT_EQ(q.ditherType, 3);
    EXPECT_EQ(q.toleranceL, 123);
    EXPECT_EQ(q.ditherIntensity, p.ditherIntensity);
    EXPECT_TRUE(q.paletteGuid == p.paletteGuid);
    EXPECT_EQ(q.mostImportantColor.GetGray(), 77);

    ConvertToPalettedParams d{};
    d.colors = 5;
    // A null section gives the defaults and still returns 1: colors goes from 5 to 256, not to the
    // 16 saved in the named section.
    EXPECT_EQ(s->LoadSettingsFrom(&d, nullptr), 1);
    EXPECT_EQ(d.colors, 256);
    EXPECT_EQ(d.importance, 20);
    EXPECT_TRUE(d.paletteGuid.IsNull());
}

} // namespace
