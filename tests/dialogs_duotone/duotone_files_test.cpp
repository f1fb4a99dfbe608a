// Loading and saving duotone and ink files from the dialog.
#include <climits>
#include <fstream>

#include "dialogs_duotone/duotone_fixture.h"
#include "platform/config/config.h"
#include "platform/resources/resources.h"
#include "platform/utils/systemio.h"

namespace duo {
namespace {

// Runs the dialog's OnLoad and OnSave commands on whole duotones (cpd) and single inks (cik).
// Choose sets the answer of the file dialogs, so it must come before the command it is meant for,
// and it stays in force until the next Choose. Files come from the dialog's own save, from the
// DUOSave functions or from plain text written by a test. After a load the tests compare the
// record with what the dialog derives from it: lists, curves, palettes and announcements.
class DuotoneFileTest : public DuotoneTest {
protected:
    // The file dialogs answer with this path (or cancel when it is empty).
    void Choose(const std::wstring& path) {
        // The path is captured by value because the responder is called after Choose has returned.
        // It ignores the kind of dialog, so one answer serves both opening and saving.
        VtlSetFileDlgResponder([path](VtlFileDlgKind, VtlFileDlgParams& p) {
            if (path.empty()) return false;
            p.chosen = {VtlStringT(path)};
            return true;
        });
    }
    std::wstring File(const std::string& name) const { return (home / name).wstring(); }
};

TEST_F(DuotoneFileTest, TheDialogsAskWithTheirFoldersAndFlags) {
    Choose(L"");
    VtlClearFileDlgCalls();
    Run([&](DialogSession& s) {
        s.Call(L"OnLoad");
        s.Call(L"OnSave");
        // Loading starts in the shared custom folder, while saving, checked below, starts in the
        // user's own.
        EXPECT_EQ(VtlStringT(DS(s).LoadFolder()),
                  VtlStringT(INIGetCustomDir().c_str()) +
                      Framework::Resources::GetString(L"63e6e6f0-2ff2-41ef-a05a-2a64c9afbc84"));
    });
    const auto calls = VtlGetFileDlgCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, VtlFileDlgKind::Open);
    EXPECT_EQ(calls[0].params.flags, 2u);
    EXPECT_EQ(calls[0].params.defaultExtension, VtlStringT(L"cpd"));
    EXPECT_EQ(calls[0].params.filterIndex, 1);
    EXPECT_EQ(calls[1].kind, VtlFileDlgKind::Save);
    EXPECT_EQ(calls[1].params.flags, 64u);
    const VtlStringT saveFolder = SystemIO::Path::Combine(GetUserProfileCustomDir().c_str(), L"Duotone");
    EXPECT_EQ(calls[1].params.initialFolder, saveFolder);
    // The folder is there even though the save was cancelled.
    EXPECT_TRUE(SystemIO::Folder::Exists(saveFolder.c_str()));
}

TEST_F(DuotoneFileTest, ADuotoneFileSavedAndLoadedBringsTheRecordBack) {
    record->inkCount = 3;
    Run([&](DialogSession& s) {
        probe::Press(s, 0.4, 0.2, Framework::ModifierLeftButton);
        Choose(File("mine.cpd"));
        s.Call(L"OnSave");
        // Dropping to one ink and calling OnNull takes the record away from what was saved, so the
        // checks after the load cannot pass on leftover values.
        s.Put(L"SelectedType", Item(s, L"TypeList", 0));
        s.Call(L"OnNull");
        Choose(File("MINE.CPD")); // the extension in another case
        // This needs a file system that tells upper and lower case apart. Elsewhere both names
        // mean the same file and copy_file throws.
        std::filesystem::copy_file(home / "mine.cpd", home / "MINE.CPD");
        s.ClearAnnouncements();
        s.Call(L"OnLoad");
        EXPECT_EQ(record->inkCount, 3);
        EXPECT_EQ(record->inks[0].handleCount, 3);
        EXPECT_EQ(Nodes(DS(s).Curve(0)), Handles(record->inks[0]));
        EXPECT_EQ(s.Get<WXmlNode>(L"ColorTypeList").GetNumChildren(), 3u);
        EXPECT_EQ(probe::Names(s),
                  (std::vector<VtlStringT>{
                      L"ResultPreviewImage,PreviewImageList",
                      L"SelectedColorType,ColorTypeList,TypeList,SelectedType,LineMarkers,ImageList",
                      L"PalettePreviewXmlItem,PalettePreviewImage,ResultPreviewImage"}));
    });
}

TEST_F(DuotoneFileTest, AnInkFileReplacesOnlyTheCurrentInk) {
    record->inkCount = 3;
    Run([&](DialogSession& s) {
        s.Put(L"SelectedColorType", Item(s, L"ColorTypeList", 2)); // magenta
        Choose(File("magenta.cik"));
        s.Call(L"OnSave");
        s.Put(L"SelectedColorType", Item(s, L"ColorTypeList", 1));
        // Taken before the load, to show that an ink file leaves the handles of the other inks
        // alone.
        const auto ink0 = Handles(record->inks[0]);
        s.Call(L"OnLoad");
        EXPECT_EQ(record->inks[1].colour.GetMagenta(), 100);
        EXPECT_EQ(Item(s, L"ColorTypeList", 1).Attribute(L"@text").GetString(), VtlStringT(L"Magenta"));
        EXPECT_EQ(CLR_COLORSPEC(DS(s).Curve(1)->colour).GetMagenta(), 100);
        // The ink the file was saved from keeps its colour, so inks 1 and 2 are now both magenta.
        EXPECT_EQ(record->inks[2].colour.GetMagenta(), 100);
        EXPECT_EQ(record->inks[0].colour.GetBlack(), 100);
        EXPECT_EQ(Handles(record->inks[0]), ink0);
    });
    // A save under cik writes one ink, whatever the dialog offered.
    std::ifstream in(home / "magenta.cik");
    std::string first;
    in >> first;
    EXPECT_EQ(first, "EVK-INK");
}

TEST_F(DuotoneFileTest, LoadingFewerInksMovesTheCurrentInkAndOverprintEntry) {
    DUOTONEEVK* two = DUOCreateDuotone(nullptr);
    two->inkCount = 2;
    ASSERT_EQ(DUOSaveDuotoneFile(two, File("two.cpd").c_str(), nullptr), 1);
    DUODeleteDuotone(&two);
    record->inkCount = 4;
    Run([&](DialogSession& s) {
        s.Put(L"SelectedColorType", Item(s, L"ColorTypeList", 3));
        s.Put(L"ActiveTab", VtlStringT(L"overprint"));
        // Entry 9 exists among the 11 overprints of four inks, but two inks have only one
        // combination. The entry therefore goes back to 0, while the current ink moves from 3 to
        // 1, the last ink left.
        DS(s).OverprintTab()->SetCurrentIndex(9);
        Choose(File("two.cpd"));
        s.Call(L"OnLoad");
        EXPECT_EQ(DS(s).CurrentInk(), 1);
        EXPECT_EQ(DS(s).OverprintTab()->CurrentIndex(), 0);
        EXPECT_EQ(s.Get<WXmlNode>(L"SelectedColorType").Attribute(L"@index").GetInt(-1), 1);
    });
}

// After a load the dialog's palette, which the palette strip and the
// overprint tab show, is the loaded record's duotone palette.
TEST_F(DuotoneFileTest, ALoadRefreshesThePalette) {
    DUOTONEEVK* made = DUOCreateDuotone(nullptr);
    made->inkCount = 2;
    made->inks[1].colour.MakeCMYK(0, 80, 40, 0);
    // The table falls from 255 at level 0 to 128 at level 255, the reverse of a rising curve, so a
    // palette that was not refreshed stands out.
    for (int i = 0; i < 256; ++i)
        made->inks[1].table[i] = 255 - i / 2;
    ASSERT_EQ(DUOSaveDuotoneFile(made, File("rose.cpd").c_str(), nullptr), 1);
    ASSERT_EQ(DUOSaveInkFile(&made->inks[1], File("rose.cik").c_str(), nullptr), 1);
    DUODeleteDuotone(&made);
    // Both files carry the same second ink, and that ink is selected before loading, so the whole
    // duotone and the single ink must lead to the same palette.
    for (const char* name : {"rose.cpd", "rose.cik"}) {
        record->inkCount = 2;
        // The colour goes back to cyan before each pass, or the second load would find the magenta
        // of the first already in place.
        record->inks[1].colour.MakeCMYK(100, 0, 0, 0);
        Run([&](DialogSession& s) {
            s.Put(L"SelectedColorType", Item(s, L"ColorTypeList", 1));
            // Opening the overprint tab first gives it a palette before the load, so the load has
            // to reach a tab that is already set up.
            s.Put(L"ActiveTab", VtlStringT(L"overprint_text"));
            Choose(File(name));
            s.Call(L"OnLoad");
            ASSERT_EQ(record->inks[1].colour.GetMagenta(), 80) << name;
            __RPALETTE* want = RIPCreatePalette(4, 256);
            ASSERT_EQ(DUOCreateDuotoneTable(record, want, nullptr), 1);
            for (int g = 0; g < 256; ++g) {
                // Three places are checked at every gray level: the dialog's palette, the one the
                // overprint tab uses and the one attached to the result image.
                ASSERT_EQ(duo::Entry(DS(s).Palette(), g), duo::Entry(want, g)) << name << ", gray " << g;
                ASSERT_EQ(duo::Entry(DS(s).OverprintTab()->Palette(), g), duo::Entry(want, g)) << name;
                ASSERT_EQ(duo::Entry(RIPGetPalette(DS(s).GetResultImage()), g), duo::Entry(want, g)) << name;
            }
            RIPDestroyPalette(want);
        });
    }
}

// Handles that share an x in a file are read one level apart, so the
// curve's next table passes through them.
TEST_F(DuotoneFileTest, HandlesOnOneLevelInAFileAreSetApart) {
    DUOTONEEVK* made = DUOCreateDuotone(nullptr);
    ASSERT_EQ(DUOAddHandle(&made->inks[0], HANDLEPOINT{150, 200}), 1);
    // Both handles sit at x 150, and DUOAddHandle accepts the second as well, so the saved file
    // really holds the clash.
    ASSERT_EQ(DUOAddHandle(&made->inks[0], HANDLEPOINT{150, 120}), 1);
    ASSERT_EQ(DUOSaveInkFile(&made->inks[0], File("steps.cik").c_str(), nullptr), 1);
    DUODeleteDuotone(&made);
    Run([&](DialogSession& s) {
        Choose(File("steps.cik"));
        s.Call(L"OnLoad");
        const LINEDATA* L = DS(s).Curve(0);
        // The first handle keeps 150 and the second moves to 151, in the order they were added.
        // The end points at 0 and 255 stay put.
        EXPECT_EQ(Nodes(L), (std::vector<std::pair<int, int>>{{0, 0}, {150, 200}, {151, 120}, {255, 255}}));
        EXPECT_EQ(Handles(record->inks[0]), Nodes(L));
        probe::Press(s, 0.9, 0.5, Framework::ModifierLeftButton); // the table is made again
        // A table has one value per x. With both handles at 150, table[150] could not be 200 and
        // 120 at once, so this check needs them apart.
        for (const LINENODE* n = L->first; n; n = n->next)
            EXPECT_EQ(L->table[n->x], n->y) << n->x;
    });
}

TEST_F(DuotoneFileTest, OtherEndingsAndBadFilesChangeNothing) {
    {
        // A count of 9 in a file makes the load fail, whereas the dialog brings the same count in
        // a record down to 4.
        std::ofstream(home / "bad.cpd") << "EVK-DUOTONE 1\ninkcount 9\n";
        std::ofstream(home / "x.crv") << "whatever";
    }
    record->inkCount = 2;
    std::filesystem::path longPath = home;
    // Six folder names of 50 letters, each with its separator, add 306 characters to the path,
    // while every single name stays short enough for the file system.
    for (int i = 0; i < 6; ++i) longPath /= std::string(50, char('a' + i));
    std::filesystem::create_directories(longPath);
    longPath /= "long.cpd";
    ASSERT_GT(longPath.string().size(), 300u);
    Run([&](DialogSession& s) {
        // Besides a broken file and a foreign ending, the names cover two without a dot, where the
        // trailing letters do not count as an extension, and a file that does not exist.
        for (const char* name : {"bad.cpd", "x.crv", "nodotcpd", "cpd", "missing.cik"}) {
            Choose(File(name));
            s.ClearAnnouncements();
            s.Call(L"OnLoad");
            EXPECT_TRUE(s.Announcements().empty()) << name;
            EXPECT_EQ(record->inkCount, 2) << name;
        }
        // A chosen path longer than the system's path limit counts as
        // cancelled; a long one within it is saved.
        Choose(L"/" + std::wstring(PATH_MAX + 10, L'a') + L".cpd");
        s.Call(L"OnSave");
        Choose(longPath.wstring());
        s.Call(L"OnSave");
        Choose(File("nothing.txt"));
        s.Call(L"OnSave");
    });
    EXPECT_FALSE(std::filesystem::exists(home / "nothing.txt"));
    EXPECT_TRUE(std::filesystem::exists(longPath));
    // None of these cases shows a message, neither the rejected loads nor the save under an
    // unknown ending.
    EXPECT_TRUE(VtlComponent::MessageMgr::GetShownMessages().empty());
}

TEST_F(DuotoneFileTest, AFailedSaveShowsAWarning) {
    Run([&](DialogSession& s) {
        // The ending is valid but the folder does not exist, so the failure comes from writing the
        // file.
        Choose(File("no/such/folder/x.cpd"));
        s.Call(L"OnSave");
    });
    const auto shown = VtlComponent::MessageMgr::GetShownMessages();
    ASSERT_EQ(shown.size(), 1u);
    // The warning is a plain notice, not a question, and its text names the file.
    EXPECT_FALSE(shown[0].confirmation);
    EXPECT_NE(shown[0].text.Find(L"x.cpd"), -1);
}

} // namespace
} // namespace duo
