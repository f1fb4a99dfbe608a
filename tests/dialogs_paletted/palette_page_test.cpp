// The paletted dialog's palette page and the palette manager's palette
// files, played through the page's registered names.
#include <fstream>

#include "dialogs/paletted/palette_page.h"
#include "paletted_pages_fixture.h"
#include "platform/colorui/color_table.h"
#include "platform/palettemgr/palettemgr.h"
#include "platform/resources/resources.h"
#include "platform/uiutils/filedlg.h"
#include "settings/evk_prefs.h"

namespace {

using namespace pages;

// Comparable as a whole, so a palette entry can be checked in one expectation.
struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
// The colour starts as black, so that is the result if the library writes nothing for the index.
Rgb Entry(const __RPALETTE* p, int i) {
    Rgb c{};
    RIPGetPaletteEntry(p, i, &c.r, &c.g, &c.b);
    return c;
}

class PalettePageTest : public PalettedRunTest {
protected:
    // The palette manager is one shared instance. Palettes left in it by another test would spoil
    // the counts and GUID lookups made here, so it is emptied before each test as well as after.
    void SetUp() override {
        PalettedRunTest::SetUp();
        WClrPaletteMgr::Instance().RemoveAll();
        // The texts expected below, such as "Index:   5", begin with these labels.
        Framework::Resources::AddString(PalettedPageDS::kIndexLabelKey, L"Index:");
        Framework::Resources::AddString(PalettedPageDS::kRGBLabelKey, L"RGB:");
        Framework::Resources::AddString(PalettedPageDS::kHexLabelKey, L"Hex:");
        // The log of file dialog calls is shared too; a test that expects exactly one call needs
        // it to start empty.
        VtlClearFileDlgCalls();
    }
    void TearDown() override {
        // The responders are global, and some capture locals of a test body by reference. They
        // must be gone before another test can trigger them.
        colorUI::SetColorTableResponder({});
        VtlSetFileDlgResponder({});
        WClrPaletteMgr::Instance().RemoveAll();
        Framework::Resources::Clear();
        PalettedRunTest::TearDown();
    }
    // Makes the record use the manager's palette and enters the palette tab.
    static void UseManaged(DialogSession& s, const WClrPalette* palette) {
        // Palette type 9 makes the record take its palette from the manager by GUID. Type and GUID
        // are both set before the tab is entered, so that the palette is in place once the tab is
        // open.
        Main(s)->GetRecord()->paletteType = 9;
        Main(s)->GetRecord()->paletteGuid = palette->GetGuid();
        s.Put<VtlStringT>(L"ActiveTab", PalettedDS::kPaletteTab, kMain);
    }
    // A selection (the list root with its first item) naming that colour.
    static WXmlNode SelectionOf(DialogSession& s, int colourId) {
        // Works on a deep copy, because changing the node itself could alter the page's own list.
        // The list must have at least one item, whose colour number is then overwritten.
        WXmlNode colours = s.Get<WXmlNode>(L"PaletteColors", kPalette).Clone(true);
        WXmlNode first = colours.GetNode(WXPath(L".//itemData"));
        // The number is not checked here, which lets a test select a colour the palette does not
        // have, such as 300.
        first.Attribute(L"itemColorID").SetInt(colourId);
        return colours;
    }
    // Creates the folder but not the file, and needs EVK_TEST_TMP to be set in the environment.
    std::filesystem::path Scratch(const char* name) {
        std::filesystem::path dir = std::filesystem::path(std::getenv("EVK_TEST_TMP")) / "palette-page";
        std::filesystem::create_directories(dir);
        return dir / name;
    }
};

TEST_F(PalettePageTest, ListsOneSwatchPerColourWithTheFirstSelected) {
    auto record = Record(0, 16);
    Run(record, [&](DialogSession& s) {
        s.Put<double>(L"Colors", 16.0, kOptions);
        // The size is taken from the palette and not assumed to be the 16 asked for, since an
        // image may need fewer colours.
        const uint32_t n = RIPGetPaletteSize(Main(s)->GetRecord()->palette);
        // An empty palette would let the loop below pass without checking anything.
        ASSERT_GT(n, 0u);
        const WXmlNodeList items =
            s.Get<WXmlNode>(L"PaletteColors", kPalette).GetNodes(WXPath(L".//itemData"));
        ASSERT_EQ(items.GetCount(), n);
        Framework::ImageList images = s.Get<Framework::ImageList>(L"PaletteImageList", kPalette);
        ASSERT_TRUE(images);
        EXPECT_EQ(images->GetCount(), n);
        for (size_t i = 0; i < items.GetCount(); ++i) {
            // An item's number is its position in the palette. The default of -1 keeps a missing
            // attribute from passing as colour 0.
            EXPECT_EQ(items.GetItem(i).Attribute(L"itemColorID").GetInt(-1), int(i));
            // The "icon" text is the key under which the swatch's image is stored, so each item
            // must find its image in the list.
            EXPECT_TRUE(images->HasItem(items.GetItem(i).Attribute(L"icon").GetString()));
        }
        const WXmlNodeList selected =
            s.Get<WXmlNode>(L"SelectedColors", kPalette).GetNodes(WXPath(L".//itemData"));
        ASSERT_EQ(selected.GetCount(), 1u);
        EXPECT_EQ(selected.GetItem(0).Attribute(L"itemColorID").GetInt(-1), 0);
        // The index is padded to three places after a space, which makes three spaces before a
        // single digit.
        EXPECT_EQ(s.Get<VtlStringT>(L"IndexText", kPalette), VtlStringT(L"Index:   0"));
        EXPECT_EQ(s.Get<int>(L"IsButtonEnabled", kPalette), 1);
    });
}

TEST_F(PalettePageTest, SelectionTextsAndIndicesOutsideThePalette) {
    // All entries are black except number 5, so reading any other index would give different RGB
    // and hex texts.
    std::vector<WClrColor> colours(8, WClrColor{0, 0, 0});
    colours[5] = {10, 200, 255};
    WClrPalette* managed =
        WClrPaletteMgr::Instance().AddPalette(VtlUtils::Guid::Generate(), L"eight", colours);
    auto record = Record(0, 16);
    Run(record, [&](DialogSession& s) {
        UseManaged(s, managed);
        EXPECT_EQ(RIPGetPaletteSize(Main(s)->GetRecord()->palette), 8u);
        s.Put<WXmlNode>(L"SelectedColors", SelectionOf(s, 5), kPalette);
        EXPECT_EQ(s.Get<VtlStringT>(L"IndexText", kPalette), VtlStringT(L"Index:   5"));
        EXPECT_EQ(s.Get<VtlStringT>(L"RGBText", kPalette), VtlStringT(L"RGB:  10, 200, 255"));
        // Each hex part is padded to two places with a space, not a zero: 10 becomes " A", while
        // 200 and 255 become C8 and FF.
        EXPECT_EQ(s.Get<VtlStringT>(L"HexText", kPalette), VtlStringT(L"Hex:  A, C8, FF"));
        // An index outside the palette is ignored.
        s.Put<WXmlNode>(L"SelectedColors", SelectionOf(s, 300), kPalette);
        // Still the text of colour 5: the refused index 300 neither clears nor moves the
        // selection.
        EXPECT_EQ(s.Get<VtlStringT>(L"IndexText", kPalette), VtlStringT(L"Index:   5"));
        // A node without children changes nothing but is announced.
        s.ClearAnnouncements();
        WXmlDoc doc = WXmlDoc::CreateFromString(L"<empty/>");
        s.Put<WXmlNode>(L"SelectedColors", doc.GetRootNode(), kPalette);
        EXPECT_TRUE(probe::Announced(s, L"SelectedColors"));
        // The announcement is made although the selection is still colour 5.
        EXPECT_EQ(s.Get<VtlStringT>(L"IndexText", kPalette), VtlStringT(L"Index:   5"));
        // A palette the manager does not know never replaces the record's.
        Main(s)->GetRecord()->paletteGuid = VtlUtils::Guid::Generate();
        s.Put<double>(L"Colors", 20.0, kOptions);
        // The type is still 9, so the count of 20 does not generate a new palette, and the unknown
        // GUID gives nothing to replace the old one with. The eight colours stay.
        EXPECT_EQ(RIPGetPaletteSize(Main(s)->GetRecord()->palette), 8u);
    });
}

TEST_F(PalettePageTest, AnAcceptedEditSurvivesTheNextRender) {
    // Plays the colour table dialog: it edits the palette in place, and returning true means the
    // user accepted.
    colorUI::SetColorTableResponder([](__RPALETTE*& p) {
        RIPSetPaletteEntry(p, 0, 1, 2, 3);
        return true;
    });
    auto record = Record(0, 16);
    Run(record, [&](DialogSession& s) {
        s.Call(L"OnEdit", kPalette);
        const ConvertToPalettedParams* r = Main(s)->GetRecord();
        // The record started with type 0. Left at that, the next render would generate a palette
        // again and lose the edit; type 9 with a GUID makes it use the edited one.
        EXPECT_EQ(r->paletteType, 9);
        EXPECT_FALSE(r->paletteGuid.IsNull());
        EXPECT_EQ(s.Get<int>(L"IsButtonEnabled", kPalette), 1);
        s.Put<double>(L"Smoothing", 1.0, kOptions); // renders
        // The palette is read through the record again after the render, because the render may
        // have put another object there.
        EXPECT_EQ(Entry(r->palette, 0), (Rgb{1, 2, 3}));
    });
    // A cancelled edit changes nothing.
    colorUI::SetColorTableResponder([](__RPALETTE*&) { return false; });
    auto other = Record(0, 16);
    Run(other, [&](DialogSession& s) {
        s.Call(L"OnEdit", kPalette);
        EXPECT_EQ(Main(s)->GetRecord()->paletteType, 0);
    });
}

TEST_F(PalettePageTest, ASavedPaletteIsWrittenReadBackAndKeptByTheNextRender) {
    const std::filesystem::path file = Scratch("saved.xml");
    // Removes what an earlier run may have left, so that finding the file afterwards proves this
    // save wrote it.
    std::filesystem::remove(file);
    VtlSetFileDlgResponder([&](VtlFileDlgKind, VtlFileDlgParams& p) {
        p.chosen = {VtlStringT(file.wstring())};
        return true;
    });
    // With no last folder set, the dialog has to start in the user's palette folder, which is
    // checked after the run.
    evk::Prefs::PaletteLastSaveDir().SetValue(VtlStringT());
    std::vector<Rgb> written;
    VtlUtils::Guid guid;
    auto record = Record(0, 16);
    Run(record, [&](DialogSession& s) {
        const ConvertToPalettedParams* r = Main(s)->GetRecord();
        s.Call(L"OnSave", kPalette);
        ASSERT_TRUE(std::filesystem::exists(file));
        // No file with ".tmp" added to the name may remain beside the finished one.
        EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
        EXPECT_EQ(r->paletteType, 9);
        guid = r->paletteGuid;
        // From GUID to palette and back: this holds if the manager knows the saved palette under
        // the GUID the record names.
        EXPECT_EQ(
            WClrPaletteMgr::Instance().GetPaletteGuid(WClrPaletteMgr::Instance().GetPaletteIDFromGuid(guid)),
            guid);
        // Takes the colours down before the next render, as the reference for that render and for
        // reading the file back.
        for (uint32_t i = 0; i < RIPGetPaletteSize(r->palette); ++i)
            written.push_back(Entry(r->palette, i));
        s.Put<double>(L"Smoothing", 1.0, kOptions); // renders with the saved palette
        ASSERT_EQ(RIPGetPaletteSize(r->palette), written.size());
        for (size_t i = 0; i < written.size(); ++i)
            EXPECT_EQ(Entry(r->palette, int(i)), written[i]);
        // Entering the options tab adopts it as the chosen palette.
        s.Put<VtlStringT>(L"ActiveTab", PalettedDS::kPaletteTab, kMain);
        s.Put<VtlStringT>(L"ActiveTab", PalettedDS::kOptionsTab, kMain);
        EXPECT_EQ(r->paletteGuid, guid);
    });
    const auto calls = VtlGetFileDlgCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].params.flags, 84u);
    EXPECT_EQ(calls[0].params.initialFolder, WClrPaletteMgr::GetUserCustomPalettesDir());
    EXPECT_EQ(evk::Prefs::PaletteLastSaveDir().GetValue(), VtlStringT(file.parent_path().wstring()));

    // Read back by a manager that has forgotten it.
    WClrPaletteMgr::Instance().RemoveAll();
    WClrPalette* read = WClrPaletteMgr::Instance().LoadPaletteFile(VtlStringT(file.wstring()));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetGuid(), guid);
    // The palette is named after the chosen file, without its extension.
    EXPECT_EQ(read->GetName(), VtlStringT(L"saved"));
    ASSERT_EQ(read->GetColors().size(), written.size());
    for (size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ((Rgb{read->GetColors()[i].red, read->GetColors()[i].green, read->GetColors()[i].blue}),
                  written[i]);
    std::filesystem::remove(file);
}

TEST_F(PalettePageTest, ASaveThatCannotBeWrittenOrIsCancelledChangesNothing) {
    // Scratch creates its own folder only, so this parent does not exist and writing into it
    // fails.
    const std::filesystem::path missing = Scratch("no-such-folder") / "p.xml";
    evk::Prefs::PaletteLastSaveDir().SetValue(VtlStringT(L"/somewhere"));
    // The cancelled run has to come first. The accepted one stores its folder as the last one
    // used, after which the dialog would no longer open in "/somewhere" as the last check expects.
    for (bool cancel : {true, false}) {
        VtlSetFileDlgResponder([&](VtlFileDlgKind, VtlFileDlgParams& p) {
            // The path is filled in for a cancelled dialog too, so the return value alone must
            // decide whether anything is saved.
            p.chosen = {VtlStringT(missing.wstring())};
            return !cancel;
        });
        auto record = Record(0, 16);
        Run(record, [&](DialogSession& s) {
            s.Call(L"OnSave", kPalette);
            EXPECT_EQ(Main(s)->GetRecord()->paletteType, 0) << cancel;
            PalettedPageDS* page = DataSource<PalettedPageDS>::FromDataSource(s.Source(kPalette));
            EXPECT_FALSE(page->Saved());
        });
        EXPECT_FALSE(std::filesystem::exists(missing));
        // The chosen folder is remembered once the dialog is accepted, even though the write then
        // fails.
        EXPECT_EQ(evk::Prefs::PaletteLastSaveDir().GetValue(),
                  cancel ? VtlStringT(L"/somewhere") : VtlStringT(missing.parent_path().wstring()));
        // the last folder saved in, while it is set
        EXPECT_EQ(VtlGetFileDlgCalls().back().params.initialFolder, VtlStringT(L"/somewhere"));
    }
}

TEST_F(PalettePageTest, BadPaletteFilesAreRefusedAndChangeNothing) {
    // A well-formed GUID for the cases that have one, so that each is refused for the defect it is
    // named after.
    const std::string guid = "guid=\"0b7f4f2e-5a1c-4d2b-9f3e-2c6a8e1d4b70\"";
    std::string many;
    // One colour more than the 256 that a palette may hold.
    for (int i = 0; i < 257; ++i)
        many += "<color r=\"1\" g=\"2\" b=\"3\"/>";
    const std::pair<const char*, std::string> cases[] = {
        {"not xml", "<palette " + guid + "><color r=\"1\""},
        {"no colours", "<palette " + guid + "/>"},
        {"257 colours", "<palette " + guid + ">" + many + "</palette>"},
        {"component 256", "<palette " + guid + "><color r=\"256\" g=\"0\" b=\"0\"/></palette>"},
        {"negative", "<palette " + guid + "><color r=\"-1\" g=\"0\" b=\"0\"/></palette>"},
        {"missing component", "<palette " + guid + "><color r=\"1\" g=\"0\"/></palette>"},
        {"no guid", "<palette><color r=\"1\" g=\"0\" b=\"0\"/></palette>"},
        {"other root", "<colors " + guid + "><color r=\"1\" g=\"0\" b=\"0\"/></colors>"}};
    WClrPaletteMgr& mgr = WClrPaletteMgr::Instance();
    // A palette that must survive: the count of 1 after each refusal shows that nothing was added
    // and nothing dropped.
    mgr.AddPalette(VtlUtils::Guid::Generate(), L"kept", {{9, 9, 9}});
    const std::filesystem::path file = Scratch("bad.xml");
    for (const auto& [what, text] : cases) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is loaded. Truncating drops the text of the case before.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        EXPECT_EQ(mgr.LoadPaletteFile(VtlStringT(file.wstring())), nullptr) << what;
        EXPECT_EQ(mgr.GetPalettes().size(), 1u) << what;
    }
    // The same file made good is read.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << "<palette name=\"ok\" " + guid + "><color r=\"255\" g=\"0\" b=\"7\"/></palette>";
    ASSERT_NE(mgr.LoadPaletteFile(VtlStringT(file.wstring())), nullptr);
    EXPECT_EQ(mgr.GetPalettes().size(), 2u);
    std::filesystem::remove(file);
}

// A GUID names one palette: a file with the GUID of a palette known under
// another file or name is refused and changes nothing; the file that gave a
// palette may read it again.
TEST_F(PalettePageTest, AFileWithTheGuidOfAnotherPaletteIsRefused) {
    WClrPaletteMgr& mgr = WClrPaletteMgr::Instance();
    const VtlUtils::Guid primaries = VtlUtils::Guid::Generate();
    ASSERT_NE(mgr.AddPalette(primaries, L"Primaries", {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}), nullptr);
    // Writes a four-colour file and returns its path. The red value tells afterwards which file a
    // palette was read from, and using a name again overwrites that file.
    auto file = [&](const char* name, const VtlUtils::Guid& guid, const char* paletteName, int red) {
        const std::filesystem::path path = Scratch(name);
        std::string colours;
        for (int i = 0; i < 4; ++i)
            colours += "<color r=\"" + std::to_string(red) + "\" g=\"" + std::to_string(i) + "\" b=\"0\"/>";
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            << "<palette name=\"" << paletteName << "\" guid=\"" << VtlPlatform::ToUtf8(guid.ToString().str())
            << "\">" << colours << "</palette>";
        return VtlStringT(path.wstring());
    };
    const VtlUtils::Guid own = VtlUtils::Guid::Generate();
    const VtlStringT a = file("a.xml", own, "Mine", 7);
    // Must be loaded before the table below is built, because building it rewrites "a.xml" under
    // the name "Renamed".
    ASSERT_NE(mgr.LoadPaletteFile(a), nullptr);
    const struct {
        const char* what;
        VtlStringT path;
        const char* known; // the palette the refusal names
    } refused[] = {
        {"a host palette's GUID", file("b.xml", primaries, "Primaries", 1), "Primaries"},
        {"another file's GUID", file("c.xml", own, "Mine", 2), "Mine"},
        {"the same file under another name", file("a.xml", own, "Renamed", 3), "Mine"},
    };
    for (const auto& c : refused) {
        VtlStringT why;
        EXPECT_EQ(mgr.LoadPaletteFile(c.path, &why), nullptr) << c.what;
        // The reason given must contain the name of the palette already known, in quotes. For the
        // renamed file that is "Mine", not the new name.
        EXPECT_NE(why.str().find(L"\"" + VtlStringT(VtlPlatform::FromUtf8(c.known)).str() + L"\""),
                  std::wstring::npos)
            << c.what;
        EXPECT_EQ(mgr.GetPalettes().size(), 2u) << c.what;
        // The refused files have four colours, so a count of three shows that the host's palette
        // was not overwritten.
        EXPECT_EQ(mgr.GetPaletteIDFromGuid(primaries)->GetColors().size(), 3u) << c.what;
        EXPECT_EQ(mgr.GetPaletteIDFromGuid(primaries)->GetColors()[0], (WClrColor{255, 0, 0})) << c.what;
        // Red is still 7 from the first load; a refused file would have brought 1, 2 or 3.
        EXPECT_EQ(mgr.GetPaletteIDFromGuid(own)->GetColors()[0].red, 7) << c.what;
    }
    // Read again from its own file (also by another spelling of the path).
    file("a.xml", own, "Mine", 9);
    // The extra "." gives the same file a different text, so comparing the path strings as they
    // are would take it for another file.
    const std::filesystem::path dotted = std::filesystem::path(a.str()).parent_path() / "." / "a.xml";
    WClrPalette* again = mgr.LoadPaletteFile(VtlStringT(dotted.wstring()));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetColors()[0].red, 9);
    // Reading again updates the palette already there instead of adding a third.
    EXPECT_EQ(mgr.GetPalettes().size(), 2u);
}

// A save to the path of an earlier save that cannot be written leaves the
// earlier palette (which the record names); one that can replaces it.
TEST_F(PalettePageTest, AFailedSaveOverAnEarlierOneKeepsTheEarlierPalette) {
    const std::filesystem::path file = Scratch("again.xml");
    // remove_all and not remove, because this test turns the path into a folder and an interrupted
    // run may have left it that way.
    std::filesystem::remove_all(file);
    VtlSetFileDlgResponder([&](VtlFileDlgKind, VtlFileDlgParams& p) {
        p.chosen = {VtlStringT(file.wstring())};
        return true;
    });
    WClrPaletteMgr& mgr = WClrPaletteMgr::Instance();
    auto record = Record(0, 16);
    Run(record, [&](DialogSession& s) {
        PalettedPageDS* page = DataSource<PalettedPageDS>::FromDataSource(s.Source(kPalette));
        const ConvertToPalettedParams* r = Main(s)->GetRecord();
        s.Call(L"OnSave", kPalette);
        ASSERT_TRUE(page->Saved());
        // GUID and colours are kept as copies, because the second successful save replaces the
        // palette they came from.
        const VtlUtils::Guid earlier = r->paletteGuid;
        const std::vector<WClrColor> colours = mgr.GetPaletteIDFromGuid(earlier)->GetColors();
        // The path becomes a folder with a file in it: the next write fails.
        std::filesystem::remove(file);
        // A folder that is not empty cannot be replaced by a file, which makes the next save fail.
        std::filesystem::create_directories(file / "inside");
        s.Call(L"OnSave", kPalette);
        EXPECT_EQ(page->SavedPalette(), nullptr);
        EXPECT_FALSE(std::filesystem::is_regular_file(file));
        // The record still names the earlier palette, so the manager must keep that one: dropping
        // it before the write had succeeded would leave the GUID without a palette.
        EXPECT_EQ(r->paletteGuid, earlier);
        ASSERT_NE(mgr.GetPaletteIDFromGuid(earlier), nullptr);
        EXPECT_EQ(mgr.GetPaletteIDFromGuid(earlier)->GetColors(), colours);
        EXPECT_EQ(mgr.GetPalettes().size(), 1u);
        WClrPalette* known = nullptr;
        // The manager also still finds the earlier palette by the file's path, so the failed save
        // has not broken that link either.
        EXPECT_EQ(mgr.GetPaletteID(VtlStringT(file.wstring()), known, false), 1);
        EXPECT_EQ(known, mgr.GetPaletteIDFromGuid(earlier));
        s.Put<double>(L"Smoothing", 1.0, kOptions); // renders with the earlier palette
        EXPECT_EQ(RIPGetPaletteSize(r->palette), colours.size());
        // Writable again: the new palette replaces the earlier one.
        std::filesystem::remove_all(file);
        s.Call(L"OnSave", kPalette);
        EXPECT_TRUE(page->Saved());
        EXPECT_NE(r->paletteGuid, earlier);
        // The new palette has the same path but its own GUID. The old GUID must be forgotten, and
        // the count stays at one.
        EXPECT_EQ(mgr.GetPaletteIDFromGuid(earlier), nullptr);
        EXPECT_EQ(mgr.GetPalettes().size(), 1u);
    });
    std::filesystem::remove_all(file);
}

} // namespace
