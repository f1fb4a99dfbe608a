// The paletted dialog's options page and its palette chooser, played through
// their registered names inside a dialog run.
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "preset_seed.h"

#include "dialogs/paletted/options_page.h"
#include "evk_manager.h"
#include "evk_palette_chooser.h"
#include "evk_paletted.h"
#include "evk_params.h"
#include "platform/imaging/imaging.h"
#include "platform/palettemgr/features.h"
#include "platform/palettemgr/palette_service.h"
#include "previews/pane_probe.h"
#include "support/test_app.h"

namespace {

namespace EightBit = Features::Color::Palettes::EightBit;
const WCmnUI_Guid kDialog(PalettedDS::kDialogGuid);
constexpr const wchar_t* kOptions = L"PalettedOptionsPageDS";
constexpr const wchar_t* kChooser = L"WConvertToPalettedDialogDS";
const VtlUtils::Guid kHostPalette = VtlUtils::Guid::FromString(L"0badcafe-1111-2222-3333-444455556666");

// Turns the guid text of a built-in palette's feature id into a Guid value, so that the tests
// compare guids as values and not by the spelling of their text.
VtlUtils::Guid G(const Features::FeatureId& id) {
    return VtlUtils::Guid::FromString(id.guid);
}

// Renders of the result (each ends in this announcement of the main data source).
int Renders(const DialogSession& s) {
    // The names must match as one whole string, so an announcement of ResultPreviewImage alone, or
    // of the two names in the other order, is not counted as a render.
    int n = 0;
    for (const auto& a : s.Announcements())
        if (a.source == VtlStringT(L"PalettedDS") &&
            a.names == VtlStringT(L"ResultPreviewImage,PreviewImageList"))
            ++n;
    return n;
}
// Source and names are both compared exactly: names announced together, such as
// "ActiveColor,ColorItem", have to be asked for as that one string, and asking for "ActiveColor"
// alone would not find them.
int Count(const DialogSession& s, const wchar_t* source, const wchar_t* names) {
    int n = 0;
    for (const auto& a : s.Announcements())
        if (a.source == VtlStringT(source) && a.names == VtlStringT(names)) ++n;
    return n;
}

// Makes an item that carries nothing but a guid, which is enough for a write of SelectedPalette
// and allows choosing palettes that PaletteMethodList does not hold. The document is static so
// that it outlives the returned node; each call adds one more child to the same root, which leaves
// earlier items untouched.
WXmlNode ItemWithGuid(const VtlUtils::Guid& guid) {
    static WXmlDoc doc = WXmlDoc::CreateFromString(L"<items/>");
    WXmlNode item = doc.GetRootNode().CreateChild(L"itemData");
    item.Attribute(L"guid").SetString(guid.ToString().c_str());
    return item;
}

// Fixture for one paletted dialog per Play call. A test changes record first, plays its steps
// through the session, and may read record again afterwards, since the dialog works on that same
// record. The fixture owns record.palette at the end of the test and frees it in TearDown.
class OptionsChooserTest : public ::testing::Test {
protected:
    // EVK_HOME points at the scratch folder before the library starts, so that a lookup during or
    // after startup finds the test's own folder. The manager comes after Initialize, which is why
    // it is held in an optional and not built with the fixture.
    void SetUp() override {
        home = MakeScratchDir("paletted-options");
        setenv("EVK_HOME", home.c_str(), 1);
        CEVKDlgManager::Initialize();
        manager.emplace(app.GetAppDataContext());
        record = ConvertToPalettedParams{};
        record.colors = 16;
        record.ditherIntensity = 100;
        record.toleranceL = 500;
        record.toleranceA = record.toleranceB = 300;
    }
    // Undoes SetUp in reverse: the player goes first because it refers to objects of a finished
    // Play, then the manager, then the library. The loop runs until the startup count is zero, so
    // a start made elsewhere during the test cannot leak into the next one. The service is
    // unregistered before it is destroyed, so that the context does not keep a pointer to a dead
    // object.
    void TearDown() override {
        app.ui().UnregisterDialogPlayer(kDialog);
        manager.reset();
        while (CEVKDlgManagerBase::GetStartupCount() > 0)
            CEVKDlgManagerBase::ShutdownLib();
        RIPDestroyPalette(record.palette);
        WClrPaletteMgr::Instance().RemoveAll();
        if (service) app.GetAppDataContext()->UnregisterService(IPaletteMgrService::kServiceName);
        if (service) service->Destroy();
        std::filesystem::remove_all(home);
    }
    // Registers a palette service whose manager knows one palette, "Host", of pure red and pure
    // blue. A test that wants the dialog to find the service calls this before Play; tests that
    // skip it run without the service and with kHostPalette unknown.
    void InstallService() {
        WClrPaletteMgr::Instance().AddPalette(kHostPalette, L"Host", {{255, 0, 0}, {0, 0, 255}});
        service = new StandardPaletteMgrService();
        app.GetAppDataContext()->RegisterService(IPaletteMgrService::kServiceName, service);
    }
    // Runs the dialog once with the given steps. The outer lambda drops the announcements made
    // while the dialog was opening, so counts in a player start at zero. The played flag matters
    // because a dialog that failed to open would otherwise skip each expectation in the player and
    // let the test pass.
    void Play(std::function<void(DialogSession&)> player) {
        bool played = false;
        app.ui().RegisterDialogPlayer(kDialog, [&](DialogSession& s) {
            played = true;
            s.ClearAnnouncements();
            player(s);
        });
        // The record is also stored as the last used settings, so that what the dialog finds
        // stored agrees with the record passed in through info.
        presetseed::StoreAsLastUsed(record);
        EVKDlgInfo info{3, {0, 0, 0, 0, 0}, 1, &record};
        manager->DoDialogUI(CEVKDlgManagerBase::EVKD_CONVERT_TO_PALETTED, image.get(), nullptr, &info);
        EXPECT_TRUE(played);
    }
    // Gives the page object behind the registered name, for values that tests read through C++
    // methods such as ActiveColor, DitherType and Chooser.
    static PalettedOptionsPageDS* Page(DialogSession& s) {
        return DataSource<PalettedOptionsPageDS>::FromDataSource(s.Source(kOptions));
    }

    std::filesystem::path home;
    TestApplication app;
    probe::ImagePtr image = probe::MakeTestImage(30, 20);
    std::optional<CEVKDlgManager> manager;
    ConvertToPalettedParams record;
    // Null until InstallService; TearDown uses that to tell whether there is a service to
    // unregister and destroy.
    StandardPaletteMgrService* service = nullptr;
};

// Covers both sides of the setters' change check: writing back the value just read must not
// render, and adding 1 must render exactly once.
TEST_F(OptionsChooserTest, NumberSettersRenderOnlyOnChange) {
    Play([](DialogSession& s) {
        for (const wchar_t* name : {L"Smoothing", L"DitherIntensity", L"Colors"}) {
            const double now = s.Get<double>(name, kOptions);
            s.ClearAnnouncements();
            s.Put<double>(name, now, kOptions);
            EXPECT_EQ(Renders(s), 0) << VtlPlatform::ToUtf8(name);
            // The announcements are not cleared between the two writes, so the counts below cover
            // both: 0 from the unchanged value plus 1 from the new one. An announcement wrongly
            // made by the first write would turn the count of the name into 2.
            s.Put<double>(name, now + 1, kOptions);
            EXPECT_EQ(Renders(s), 1) << VtlPlatform::ToUtf8(name);
            EXPECT_EQ(Count(s, kOptions, name), 1);
        }
    });
}

// Checks which writes are compared with the current value and which are not. The dither selection
// and the active colour announce even when the same value is written, while ColorRange stays
// silent on an equal value.
TEST_F(OptionsChooserTest, DitherSelectionColourRangeAndActiveColourAnnounceAsTheyShould) {
    Play([](DialogSession& s) {
        EXPECT_EQ(s.Get<WXmlNode>(L"DitherItems", kOptions).GetNumChildren(), 5u);
        EXPECT_EQ(s.Get<int>(L"IsEnabledDitherIntensity", kOptions), 0);
        // the item already selected still announces and renders once
        s.Put<WXmlNode>(L"SelectedDitherType", s.Get<WXmlNode>(L"SelectedDitherType", kOptions), kOptions);
        EXPECT_EQ(Count(s, kOptions, L"SelectedDitherType,IsEnabledDitherIntensity"), 1);
        EXPECT_EQ(Renders(s), 1);
        // Node paths count from 1, while dither types count from 0: itemData[4] is the fourth of
        // the five items and gives type 3. That type uses the intensity, so the field that was
        // disabled at the start becomes enabled.
        s.Put<WXmlNode>(L"SelectedDitherType",
                        s.Get<WXmlNode>(L"DitherItems", kOptions).GetNode(L"itemData[4]"), kOptions);
        EXPECT_EQ(Page(s)->DitherType(), 3);
        EXPECT_EQ(s.Get<int>(L"IsEnabledDitherIntensity", kOptions), 1);

        // This write puts the range on, and its announcements are cleared so that the next check
        // sees just the repeated write.
        s.Put<int>(L"ColorRange", 1, kOptions);
        s.ClearAnnouncements();
        s.Put<int>(L"ColorRange", 1, kOptions); // on already: nothing
        EXPECT_TRUE(s.Announcements().empty());
        s.Put<int>(L"ColorRange", 2, kOptions); // compared as 0 or 1 against 2: announces, stays on
        EXPECT_EQ(Count(s, kOptions, L"ColorRange,IsColorPickerEnabled"), 1);
        EXPECT_EQ(s.Get<int>(L"ColorRange", kOptions), 1);

        s.ClearAnnouncements();
        // The colour is written back unchanged, and one announcement and one render are still
        // expected; this setter does not filter equal values as the number setters do.
        s.Put<VtlUtils::Any>(L"ActiveColor", s.Get<VtlUtils::Any>(L"ActiveColor", kOptions), kOptions);
        EXPECT_EQ(Count(s, kOptions, L"ActiveColor,ColorItem"), 1);
        EXPECT_EQ(Renders(s), 1);
        // a value that is not a colour is refused before anything changes
        s.ClearAnnouncements();
        EXPECT_THROW(s.Put<VtlUtils::Any>(L"ActiveColor", VtlUtils::Any(5), kOptions), std::bad_cast);
        EXPECT_TRUE(s.Announcements().empty());
    });
}

// Walks through three palette types in one run: adaptive (2) from the record, then optimized, then
// Standard VGA. Smoothing is enabled for the adaptive type and disabled for Standard VGA; the
// colour range needs the optimized type, and the picker needs both that type and the range
// switched on.
TEST_F(OptionsChooserTest, EnablementFollowsThePaletteType) {
    record.colorSensitive = 1;
    record.paletteType = 2;
    Play([](DialogSession& s) {
        EXPECT_EQ(s.Get<int>(L"IsEnabledSmoothing", kOptions), 1);
        EXPECT_EQ(s.Get<int>(L"IsColorRangeEnabled", kOptions), 0);
        EXPECT_EQ(s.Get<int>(L"IsColorPickerEnabled", kOptions), 0); // range on, but not optimized
        // The range flag was on from the start through colorSensitive, so changing the palette
        // type is enough to enable the picker; nothing writes ColorRange here.
        s.Put<WXmlNode>(L"SelectedPalette", ItemWithGuid(G(EightBit::Optimized)), kChooser);
        EXPECT_EQ(s.Get<int>(L"IsColorRangeEnabled", kOptions), 1);
        EXPECT_EQ(s.Get<int>(L"IsColorPickerEnabled", kOptions), 1);
        s.Put<WXmlNode>(L"SelectedPalette", ItemWithGuid(G(EightBit::StandardVGA)), kChooser);
        EXPECT_EQ(s.Get<int>(L"IsEnabledSmoothing", kOptions), 0);
        EXPECT_EQ(s.Get<int>(L"IsColorPickerEnabled", kOptions), 0);
    });
    // Standard VGA, the last choice, arrives as type 1 although the player never pressed OK: the
    // page's choices go into the caller's record while the dialog runs.
    EXPECT_EQ(record.paletteType, 1);
}

// Two runs over one record show when opening the dialog overwrites mostImportantColor. Teal stays
// with range on and type 3; with type 2 it is replaced, both on the page and in the record.
TEST_F(OptionsChooserTest, InitKeepsOrReplacesTheMostImportantColour) {
    CLR_COLORSPEC teal;
    teal.MakeRGB(0, 128, 128);
    // range on with an optimized palette: the record's colour stays
    record.colorSensitive = 1;
    record.paletteType = 3;
    record.mostImportantColor = teal;
    Play([&](DialogSession& s) { EXPECT_TRUE(Page(s)->ActiveColor() == teal); });
    EXPECT_TRUE(record.mostImportantColor == teal);
    RIPDestroyPalette(record.palette); // the record's holder's, after the call
    record.palette = nullptr;
    // with an adaptive palette: the middle entry of a 256-colour adaptive palette of the source
    record.paletteType = 2;
    // The expected colour is worked out apart from the dialog. The count is 256 although the
    // record asks for 16, because the replacement colour does not depend on the record's own
    // number of colours.
    ConvertToPalettedParams local{};
    local.colors = 256;
    local.paletteType = 2;
    __RPALETTE* adaptive = IMGGetPalette(image.get(), &local, nullptr, nullptr);
    BYTE r, g, b;
    // The size is taken from the palette and not assumed: a full palette of 256 gives entry 128,
    // while a source with fewer distinct colours may give a shorter palette, where a fixed index
    // could fall outside.
    RIPGetPaletteEntry(adaptive, int32_t(RIPGetPaletteSize(adaptive) / 2), &r, &g, &b);
    // The entry's components are already copied into r, g and b, so the palette can go before the
    // colour is built from them.
    RIPDestroyPalette(adaptive);
    CLR_COLORSPEC middle;
    middle.MakeRGB(r, g, b);
    Play([&](DialogSession& s) { EXPECT_TRUE(Page(s)->ActiveColor() == middle); });
    EXPECT_TRUE(record.mostImportantColor == middle);
}

// Checks the link between page and picker in both directions: a colour set in the picker reaches
// the page, and a reset of the page reaches the picker.
TEST_F(OptionsChooserTest, TheColourPickerActsAsAWriteOfTheActiveColour) {
    Play([](DialogSession& s) {
        // The picker lives in a data context of its own, handed out by the page, so its selector
        // is looked up in that context and not among the dialog's sources. A failed ASSERT leaves
        // just the player; the dialog run then ends normally.
        IDataContext* picker = s.Get<IDataContext*>(L"ColorSelectionContext", kOptions);
        ASSERT_NE(picker, nullptr);
        auto* selectorDs = picker->FindDataSource(colorUI::IColorUIContext::kSelectorDataSourceName);
        ASSERT_NE(selectorDs, nullptr);
        CLR_COLORSPEC green;
        green.MakeRGB(0, 200, 0);
        // the picker's own selector changes its colour, as its layout would
        s.ClearAnnouncements();
        // The write goes to the selector and not to the page, so the page's new colour and the
        // single announcement and render below can come only through the link between them.
        Binding::PutProperty<CLR_COLORSPEC>(selectorDs, L"Color", green);
        EXPECT_TRUE(Page(s)->ActiveColor() == green);
        EXPECT_EQ(Count(s, kOptions, L"ActiveColor,ColorItem"), 1);
        EXPECT_EQ(Renders(s), 1);
        // OnReset gives the picker the default colour again
        s.Call(L"OnReset", kOptions);
        EXPECT_FALSE(Page(s)->ActiveColor() == green);
        // Compares the two sides with each other, because a reset that changed the page alone
        // would leave the picker showing green.
        EXPECT_TRUE(Binding::GetProperty<CLR_COLORSPEC>(selectorDs, L"Color") == Page(s)->ActiveColor());
    });
}

// InstallService is not called, so the guid of the type 9 record leads nowhere. The chooser then
// selects uniform colours, and the record follows with type 0, so that the two do not disagree.
TEST_F(OptionsChooserTest, AnUnknownManagerPaletteFallsBackToUniformColours) {
    record.paletteType = 9;
    record.paletteGuid = kHostPalette; // the manager does not know it
    Play([](DialogSession& s) {
        EXPECT_EQ(Page(s)->Chooser()->GetSelectedPaletteGuid(), G(EightBit::UniformColors));
    });
    EXPECT_EQ(record.paletteType, 0);
}

// Runs a second dialog inside the first: the player for more palettes is registered while the main
// dialog is open, and the chooser's command runs it before returning. Choose takes the part of the
// user picking a palette there.
TEST_F(OptionsChooserTest, AHostPaletteIsChosenAndConvertedWith) {
    InstallService();
    record.paletteType = 2;
    Play([&](DialogSession& s) {
        // the host's palette, through the dialog with more palettes
        app.ui().RegisterDialogPlayer(WCmnUI_Guid(WConvertToPalettedDialogDS::kMorePalettesDialog),
                                      [&](DialogSession&) { service->Choose(kHostPalette); });
        s.Call(L"OnShowMorePalettesDialog", kChooser);
        PalettedDS* ds = DataSource<PalettedDS>::FromDataSource(s.Source(L"PalettedDS"));
        // The record is read during the run: a palette from the manager is stored as type 9 plus
        // the guid that names it.
        EXPECT_EQ(ds->GetRecord()->paletteType, 9);
        EXPECT_EQ(ds->GetRecord()->paletteGuid, kHostPalette);
        EXPECT_EQ(s.Get<WXmlNode>(L"SelectedPalette", kChooser).Attribute(L"text").GetString(),
                  VtlStringT(L"Host"));
        // the result shows only the host palette's two colours
        std::vector<uint8_t> row(30 * 3);
        // Each of the 30 by 20 pixels must be red without blue or blue without red. Anything else
        // would mean the result was converted with a palette other than the host's two entries.
        for (int y = 0; y < 20; ++y) {
            RIPReadRowRGB(ds->GetResultImage(), y, row.data());
            for (int x = 0; x < 30; ++x)
                EXPECT_TRUE((row[3 * x] == 255 && row[3 * x + 2] == 0) ||
                            (row[3 * x] == 0 && row[3 * x + 2] == 255));
        }
        // Optimized afterwards: type 3, the GUID stays
        s.Put<WXmlNode>(L"SelectedPalette",
                        s.Get<WXmlNode>(L"PaletteMethodList", kChooser).GetNode(L"itemData[2]"), kChooser);
        EXPECT_EQ(ds->GetRecord()->paletteType, 3);
        EXPECT_EQ(ds->GetRecord()->paletteGuid, kHostPalette);
    });
    // TearDown removes just the main dialog's player, so this one, which refers to the fixture,
    // has to be removed here.
    app.ui().UnregisterDialogPlayer(WCmnUI_Guid(WConvertToPalettedDialogDS::kMorePalettesDialog));
}

// Covers the chooser without a palette service: its list of two methods, the silent C++ setter
// against the announcing property, and which guids a write accepts.
TEST_F(OptionsChooserTest, ChooserListsAndSelection) {
    Play([](DialogSession& s) {
        WXmlNode methods = s.Get<WXmlNode>(L"PaletteMethodList", kChooser);
        // An ASSERT, since the lines below read the guids of the first and second item and need
        // both to exist.
        ASSERT_EQ(methods.GetNumChildren(), 2u);
        EXPECT_EQ(VtlUtils::Guid::FromString(
                      methods.GetNode(L"itemData[1]").Attribute(L"guid").GetString().c_str()),
                  G(EightBit::Adaptive));
        EXPECT_EQ(VtlUtils::Guid::FromString(
                      methods.GetNode(L"itemData[2]").Attribute(L"guid").GetString().c_str()),
                  G(EightBit::Optimized));
        EXPECT_TRUE(s.Get<WXmlNode>(L"PaletteMethodList", kChooser) == methods); // built once
        WConvertToPalettedDialogDS* chooser = Page(s)->Chooser();
        s.ClearAnnouncements();
        // Setting the guid through the method announces nothing, in contrast to the property write
        // further down, so code that calls this method has to announce the change itself if the
        // layout should follow.
        chooser->SetSelectedPaletteGuid(WConvertToPalettedDialogDS::s_kCustomPaletteGuid);
        EXPECT_TRUE(s.Announcements().empty());
        EXPECT_EQ(s.Get<WXmlNode>(L"SelectedPalette", kChooser).Attribute(L"guid").GetString(),
                  VtlStringT(L"8783dcad-e13f-448b-b1f0-e9cd01925eef"));
        // the item already selected announces again
        s.Put<WXmlNode>(L"SelectedPalette", s.Get<WXmlNode>(L"SelectedPalette", kChooser), kChooser);
        EXPECT_EQ(Count(s, kChooser, L"SelectedPalette"), 1);
        // without the host's service only the built-in types are taken
        s.ClearAnnouncements();
        s.Put<WXmlNode>(L"SelectedPalette", ItemWithGuid(kHostPalette), kChooser);
        EXPECT_TRUE(s.Announcements().empty());
        s.Put<WXmlNode>(L"SelectedPalette", ItemWithGuid(G(EightBit::BlackBody)), kChooser);
        EXPECT_EQ(VtlUtils::Guid::FromString(
                      s.Get<WXmlNode>(L"SelectedPalette", kChooser).Attribute(L"guid").GetString().c_str()),
                  G(EightBit::BlackBody));
        s.Call(L"OnShowMorePalettesDialog", kChooser); // no dialog without the service
    });
    // Black body, the last guid accepted, ends as type 4; the refused host guid left no trace in
    // the record.
    EXPECT_EQ(record.paletteType, 4);
    // The history lists the dialogs that were run, so a missing entry proves that the command
    // returned without opening the dialog for more palettes.
    for (const auto& g : app.ui().RunHistory())
        EXPECT_FALSE(g == WCmnUI_Guid(WConvertToPalettedDialogDS::kMorePalettesDialog));
}

// Looks the chooser up by name in two sibling contexts. The first lookup creates it, a second
// lookup in the same context returns the same object, and the other context gets one of its own,
// so two dialogs would not share a selection.
TEST_F(OptionsChooserTest, TheChooserIsMadeOncePerContextByItsFactory) {
    DataContext a(app.GetAppDataContext(), L"A"), b(app.GetAppDataContext(), L"B");
    IDataSource* first = a.FindDataSource(L"WConvertToPalettedDialogDS");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(a.FindDataSource(L"WConvertToPalettedDialogDS"), first);
    IDataSource* other = b.FindDataSource(L"WConvertToPalettedDialogDS");
    EXPECT_NE(other, first);
    auto* chooser = DataSource<WConvertToPalettedDialogDS>::FromDataSource(first);
    ASSERT_NE(chooser, nullptr);
    // Outside a dialog no record has set the selection, so this is the chooser's own starting
    // value.
    EXPECT_EQ(chooser->GetSelectedPaletteGuid(), G(EightBit::UniformColors));
    // the dialog's page uses the chooser of the dialog's own context
    Play([](DialogSession& s) {
        // The cast brings the chooser to its IDataSource base, so that both pointers are compared
        // as the same type.
        EXPECT_EQ(static_cast<IDataSource*>(Page(s)->Chooser()), s.Source(kChooser));
    });
}

// Needs no fixture, as the guid constant and ParseHex work without the application.
TEST(PaletteChooserGuid, HexadecimalParsing) {
    EXPECT_EQ(WConvertToPalettedDialogDS::s_kCustomPaletteGuid.ToString(),
              VtlStringT(L"8783dcad-e13f-448b-b1f0-e9cd01925eef"));
    // The arguments are the text, the number of digits and a starting value that the digits are
    // appended to. From 1 the value grows to 0x1f, 0x1ff, 0x1ff0 and 0x1ff09, and upper and lower
    // case digits count the same.
    EXPECT_EQ(WConvertToPalettedDialogDS::ParseHex(L"fF09", 4, 1), 0x1ff09u);
    try {
        // The third character is not a digit. The try block is used instead of EXPECT_THROW
        // because the message is checked too, and ADD_FAILURE is reached only if nothing was
        // thrown.
        WConvertToPalettedDialogDS::ParseHex(L"12g4", 4, 0);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid hexadecimal digit used");
    }
    // Four digits are asked for but the text has one: the terminating zero counts as an invalid
    // digit, so parsing ends there and does not read past the text.
    EXPECT_THROW(WConvertToPalettedDialogDS::ParseHex(L"1", 4, 0), std::runtime_error); // stops at the end
}

} // namespace
