// The duotone dialog's types, inks, tabs, reset, ink colours and OK.
#include <cstring>

#include "dialogs_duotone/duotone_fixture.h"
#include "evk_entry.h"
#include "platform/resources/help.h"

namespace duo {
namespace {

// Scripted sessions play the user against the duotone dialog and check what it shows, announces
// and writes to the fixture's record. The lambda given to Run does the playing: Put sets a
// property, Call runs a command, and Get reads a value back. The dialog edits the record in place,
// so a starting state is set before Run, and edits can be checked inside the session or after it.
// Run returns 1 when OK accepted the dialog and 0 otherwise. The last tests register a player
// themselves, because there the dialog is opened by the entry function or the manager.
TEST_F(DuotoneTest, RegistersItsPropertiesAndCommandsInOrder) {
    Run([](DialogSession& s) {
        // In each row the first flag marks a property that can be set and the second marks a
        // command; no row has both. A name that is added, removed or moved in the data source
        // needs the same change here.
        const std::vector<probe::Registered> names = {
            {L"ActiveTab", true, false},
            {L"TypeList", false, false},
            {L"SelectedType", true, false},
            {L"ColorTypeList", false, false},
            {L"TypesImageList", false, false},
            {L"SelectedColorType", true, false},
            {L"PalettePreviewXmlItem", false, false},
            {L"PalettePreviewImage", false, false},
            {L"SourcePreviewImage", false, false},
            {L"ResultPreviewImage", false, false},
            {L"PreviewImageList", false, false},
            {L"ShowAll", true, false},
            {L"ImageList", false, false},
            {L"Content", false, false},
            {L"LineMarkers", true, false},
            {L"SelectedMarker", true, false},
            {L"DuotoneMarkers", true, false},
            {L"SelectedDuotoneMarkers", true, false},
            {L"ConstraintEnforcer", false, false},
            {L"DuotoneConstraintEnforcer", false, false},
            {L"NewMarkerHandler", false, false},
            {L"NewDuotoneMarkerHandler", false, false},
            {L"IsColorItemSelected", false, false},
            {L"ZoomInToolId", false, false},
            {L"ZoomOutToolId", false, false},
            {L"PanToolId", false, false},
            {L"ActiveToolCursor", false, false},
            {L"ActiveZoomPanTool", true, false},
            {L"OnCommitMarker", false, true},
            {L"OnCommitDuotoneMarker", false, true},
            {L"OnNull", false, true},
            {L"OnLoad", false, true},
            {L"OnSave", false, true},
            {L"OnEditColor", false, true},
            {L"OnReset", false, true},
            {L"OnOk", false, true},
            {L"OnHelp", false, true},
            {L"OnDeleteSelectedMarker", false, true},
            {L"OnZoom", false, true},
            {L"ZoomToFitPreview", false, true},
        };
        IDataSource* ds = s.Source(L"DuotoneDS");
        EXPECT_EQ(ds->GetNames(), probe::StoreNames(ds, names));
        // The overprint tab is a data source of its own. Some of its names, such as
        // PalettePreviewImage, also exist in DuotoneDS, so reading the tab's values means naming
        // the source.
        const std::vector<probe::Registered> tab = {
            {L"IsEnabled", false, false},
            {L"UseOverprint", true, false},
            {L"OverprintTypeList", false, false},
            {L"OverprintImageList", false, false},
            {L"SelectedOverprintType", true, false},
            {L"PalettePreviewXmlItem", false, false},
            {L"PalettePreviewImage", false, false},
            {L"IsOverprintVisible", false, false},
            {L"IsOveprintItemSelected", false, false},
            {L"OnEditOverprint", false, true},
            {L"OnResetCurrent", false, true},
            {L"OnResetAll", false, true},
        };
        IDataSource* op = s.Source(L"DuotoneOverprintDS");
        EXPECT_EQ(op->GetNames(), probe::StoreNames(op, tab));
    });
}

TEST_F(DuotoneTest, OpensOnTheRecordsTypeAndInks) {
    record->inkCount = 2;
    const int result = Run([&](DialogSession& s) {
        // Type items count from 0, so two inks select item 1. TypeList offers all four types
        // whatever the record holds, while ColorTypeList has just the inks in use.
        EXPECT_EQ(s.Get<WXmlNode>(L"SelectedType").Attribute(L"@index").GetInt(-1), 1);
        EXPECT_EQ(s.Get<WXmlNode>(L"TypeList").GetNumChildren(), 4u);
        WXmlNode inks = s.Get<WXmlNode>(L"ColorTypeList");
        ASSERT_EQ(inks.GetNumChildren(), 2u);
        EXPECT_EQ(Item(s, L"ColorTypeList", 0).Attribute(L"@text").GetString(), VtlStringT(L"Black"));
        EXPECT_EQ(Item(s, L"ColorTypeList", 1).Attribute(L"@text").GetString(), VtlStringT(L"Cyan"));
        EXPECT_EQ(Item(s, L"ColorTypeList", 1).Attribute(L"@icon").GetInt(-1), 1);
        EXPECT_EQ(s.Get<WXmlNode>(L"SelectedColorType").Attribute(L"@index").GetInt(-1), 0);
        Framework::ImageList swatches = s.Get<Framework::ImageList>(L"TypesImageList");
        EXPECT_TRUE(swatches->HasItem(L"0"));
        EXPECT_TRUE(swatches->HasItem(L"1"));
        EXPECT_EQ(s.Get<VtlStringT>(L"ActiveTab"), VtlStringT(L"curves_text"));
        EXPECT_EQ(s.Get<int>(L"IsColorItemSelected"), 1);
        Accept(s);
    });
    EXPECT_EQ(result, 1);
}

TEST_F(DuotoneTest, AnInkCountOutsideOneToFourIsBroughtIntoRange) {
    // The expected count is also the length of the ink list, and one less is the type's index: 9
    // becomes 4 inks and type 3. 255 is the largest value the uint8_t count can hold.
    for (const std::pair<int, int>& c : {std::pair{0, 1}, {9, 4}, {255, 4}}) {
        const int given = c.first, clamped = c.second;
        record->inkCount = uint8_t(given);
        Run([&](DialogSession& s) {
            EXPECT_EQ(s.Get<WXmlNode>(L"SelectedType").Attribute(L"@index").GetInt(-1), clamped - 1) << given;
            EXPECT_EQ(s.Get<WXmlNode>(L"ColorTypeList").GetNumChildren(), size_t(clamped)) << given;
        });
        // The corrected count is written back to the record, not just shown in the lists.
        EXPECT_EQ(record->inkCount, clamped);
    }
}

TEST_F(DuotoneTest, ChoosingATypeKeepsTheOtherInksAndIgnoresForeignItems) {
    record->inkCount = 4;
    // A single odd table value marks the fourth ink, so the last check can tell whether its data
    // outlived the time it was out of use.
    record->inks[3].table[10] = 77;
    Run([&](DialogSession& s) {
        // Starting from the last ink forces the type change to move the selection: with one ink
        // left, index 3 no longer exists and the current ink becomes 0.
        s.Put(L"SelectedColorType", Item(s, L"ColorTypeList", 3));
        EXPECT_EQ(DS(s).CurrentInk(), 3);
        s.ClearAnnouncements();
        s.Put(L"SelectedType", Item(s, L"TypeList", 0));
        EXPECT_EQ(DS(s).CurrentInk(), 0);
        EXPECT_EQ(record->inkCount, 1);
        // The whole list is compared, so the grouping into three announcements and their order
        // count as well as the names.
        EXPECT_EQ(probe::Names(s),
                  (std::vector<VtlStringT>{L"ResultPreviewImage,PreviewImageList",
                                           L"SelectedType,ColorTypeList,SelectedColorType",
                                           L"LineMarkers,ImageList,PalettePreviewImage,ResultPreviewImage"}));

        // Items from outside the lists change nothing.
        WXmlNode foreign = Item(s, L"TypeList", 2);
        // Index 7 would mean eight inks, so the record stays at one. The untouched item 2 is
        // accepted right after and gives three inks, which shows that the refusal came from the
        // index.
        foreign.Attribute(L"@index").SetInt(7);
        s.Put(L"SelectedType", foreign);
        EXPECT_EQ(record->inkCount, 1);
        s.Put(L"SelectedType", Item(s, L"TypeList", 2));
        EXPECT_EQ(record->inkCount, 3);
        WXmlNode ink = Item(s, L"ColorTypeList", 1);
        ink.Attribute(L"@index").SetInt(3); // an ink not in use
        s.ClearAnnouncements();
        // Three inks are in use here, so valid indices run from 0 to 2. Index 3 is refused without
        // an announcement, although the record still holds data for that ink.
        s.Put(L"SelectedColorType", ink);
        EXPECT_EQ(DS(s).CurrentInk(), 0);
        EXPECT_TRUE(s.Announcements().empty());
        // An empty node, unlike a foreign one, is taken as having no selection and turns
        // IsColorItemSelected off.
        s.Put(L"SelectedColorType", WXmlNode());
        EXPECT_EQ(s.Get<int>(L"IsColorItemSelected"), 0);
    });
    EXPECT_EQ(record->inks[3].table[10], 77);
}

TEST_F(DuotoneTest, ChangingTabHandsTheRecordToTheOverprintTab) {
    record->inkCount = 4;
    Run([&](DialogSession& s) {
        DuotoneOverprintDS* tab = DS(s).OverprintTab();
        ASSERT_NE(tab, nullptr);
        s.ClearAnnouncements();
        // The dialog already opens on this tab. Setting it again is announced, but it does not
        // count as a change that hands the record over, so the overprint tab stays disabled.
        s.Put(L"ActiveTab", VtlStringT(L"curves_text"));
        EXPECT_EQ(probe::Names(s), (std::vector<VtlStringT>{L"ActiveTab"}));
        EXPECT_EQ(s.Get<int>(L"IsEnabled", L"DuotoneOverprintDS"), 0); // not handed over yet

        s.Put(L"ActiveTab", VtlStringT(L"overprint_text"));
        // Four inks have 11 combinations of two or more: 6 pairs, 4 triples and 1 with all four.
        EXPECT_EQ(s.Get<WXmlNode>(L"OverprintTypeList", L"DuotoneOverprintDS").GetNumChildren(), 11u);
        // The tab works with the dialog's palette instead of one of its own.
        EXPECT_EQ(tab->Palette(), DS(s).Palette());
        s.Put(L"SelectedOverprintType", Item(s, L"OverprintTypeList", 5, L"DuotoneOverprintDS"),
              L"DuotoneOverprintDS");
        EXPECT_EQ(tab->CurrentIndex(), 5);

        // After a type change the next tab change starts the tab at 0; the one after does not.
        s.Put(L"SelectedType", Item(s, L"TypeList", 3));
        s.Put(L"ActiveTab", VtlStringT(L"curves_text"));
        EXPECT_EQ(tab->CurrentIndex(), 0);
        // A value other than 0 is needed here, or a second return to the start could not be told
        // from an index that was kept.
        tab->SetCurrentIndex(4);
        s.Put(L"ActiveTab", VtlStringT(L"overprint_text"));
        EXPECT_EQ(tab->CurrentIndex(), 4);
    });
}

TEST_F(DuotoneTest, ResetRestoresTheRecordAndSetsUpMissingOverprints) {
    record->inkCount = 2;
    record->inks[1].table[40] = 3;
    Run([&](DialogSession& s) {
        s.Put(L"SelectedType", Item(s, L"TypeList", 3));
        s.Put(L"SelectedColorType", Item(s, L"ColorTypeList", 2));
        s.Call(L"OnNull");
        // This edit goes straight to the record, past the dialog. The reset still has to bring
        // back black 100, so it cannot rely on undoing the dialog's own commands.
        record->inks[0].colour.MakeGRAY(9);
        s.ClearAnnouncements();
        s.Call(L"OnReset");
        EXPECT_EQ(record->inkCount, 2);
        EXPECT_EQ(record->inks[1].table[40], 3);
        EXPECT_EQ(record->inks[0].colour.GetBlack(), 100);
        EXPECT_EQ(record->overprintSetUp, 1);
        // Ink 2 was current, but the restored record has only inks 0 and 1, so the selection moves
        // to the last one left.
        EXPECT_EQ(DS(s).CurrentInk(), 1);
        // The curve has its own nodes, which must be rebuilt from the restored handles or the next
        // edit would start from the old shape.
        EXPECT_EQ(Nodes(DS(s).Curve(1)), Handles(record->inks[1]));
        EXPECT_TRUE(probe::Announced(
            s, L"SelectedColorType,ColorTypeList,TypeList,SelectedType,LineMarkers,ImageList"));
        EXPECT_TRUE(probe::Announced(s, L"PalettePreviewXmlItem,PalettePreviewImage,ResultPreviewImage"));
    });
}

TEST_F(DuotoneTest, CancellingKeepsTheEditsAndReturnsZero) {
    const int result = Run([&](DialogSession& s) {
        s.Put(L"SelectedType", Item(s, L"TypeList", 1));
        // The press adds one handle between the curve's two end points, which gives the count of 3
        // checked below.
        probe::Press(s, 0.5, 0.3, Framework::ModifierLeftButton);
        s.End(false);
    });
    EXPECT_EQ(result, 0);
    // Cancelling does not roll the record back. A caller that needs the old values after a cancel
    // has to keep a copy.
    EXPECT_EQ(record->inkCount, 2);
    EXPECT_EQ(record->inks[0].handleCount, 3);
}

TEST_F(DuotoneTest, OnlyOkAcceptsTheDialog) {
    EXPECT_EQ(Run([](DialogSession& s) { s.Call(L"OnOk"); }), 1); // OK closes the dialog itself
    // The run ended without an identifier before the OK command set the flag.
    EXPECT_EQ(Run([](DialogSession& s) {
                  s.End(false);
                  s.Call(L"OnOk");
              }),
              0);
    // The result depends on the OK command, not on the value the session ends with, so even
    // End(true) gives 0.
    EXPECT_EQ(Run([](DialogSession& s) { s.End(true); }), 0); // closed without OK
    EXPECT_EQ(Run([](DialogSession&) {}), 0);
}

TEST_F(DuotoneTest, HelpShowsTheDuotoneTopic) {
    // Help calls are collected outside the dialog, so earlier ones are dropped before counting.
    HelpUtils::ClearHelpCalls();
    Run([](DialogSession& s) { s.Call(L"OnHelp"); });
    ASSERT_EQ(HelpUtils::GetHelpCalls().size(), 1u);
    EXPECT_EQ(HelpUtils::GetHelpCalls()[0].topic, VtlStringT(L"IDDH_DUOTONE"));
}

// ---- ink colours ----------------------------------------------------------

TEST_F(DuotoneTest, AnAcceptedInkColourChangesTheInkItsOverprintsAndTheResult) {
    record->inkCount = 2;
    CLR_COLORSPEC chosen;
    chosen.MakeCMYK(0, 100, 0, 0);
    // The responder stands in for the colour selector: it checks the request, fills the output
    // colour and returns true to accept it.
    colorUI::SetModalColorResponder([&](const colorUI::ModalColorRequest& r, CLR_COLORSPEC& out) {
        EXPECT_EQ(r.selectorId, VtlStringT(DuotoneDS::kColorSelectorId));
        EXPECT_EQ(r.option, 3);
        EXPECT_EQ(r.color.GetCyan(), 100); // starts on ink 2's cyan
        EXPECT_EQ(r.originalColor, r.color);
        out = chosen;
        return true;
    });
    Run([&](DialogSession& s) {
        s.Put(L"SelectedColorType", Item(s, L"ColorTypeList", 1));
        // Entry 200 of the result palette serves as a sample. Turning the second ink from cyan to
        // magenta must change it, which proves that the result was computed again.
        const auto before = Entry(RIPGetPalette(DS(s).GetResultImage()), 200);
        s.ClearAnnouncements();
        s.Call(L"OnEditColor");
        EXPECT_EQ(record->inks[1].colour, chosen);
        EXPECT_EQ(Item(s, L"ColorTypeList", 1).Attribute(L"@text").GetString(), VtlStringT(L"Magenta"));
        // The curve has a colour field of its own, which has to follow the ink's colour.
        EXPECT_EQ(CLR_COLORSPEC(DS(s).Curve(1)->colour), chosen);
        EXPECT_EQ(record->overprintSetUp, 1);
        EXPECT_NE(Entry(RIPGetPalette(DS(s).GetResultImage()), 200), before);
        EXPECT_TRUE(probe::Announced(s, L"SelectedColorType,ColorTypeList,LineMarkers,ImageList"));
        EXPECT_TRUE(probe::Announced(s, L"ResultPreviewImage,PreviewImageList"));
    });
}

TEST_F(DuotoneTest, ACancelledOrImpossiblePickChangesNothing) {
    record->inkCount = 2;
    CLR_COLORSPEC gray;
    gray.MakeGRAY(30);
    // Setting an overprint colour by hand raises its userSet flag. The flag must survive the
    // cancelled picks, because a real ink change clears it.
    DUOSetOverPrintColor(record, 0, &gray, nullptr);
    Run([&](DialogSession& s) {
        s.ClearAnnouncements();
        s.Call(L"OnEditColor"); // no responder: the selector is cancelled
        colorUI::SetModalColorSelectorAvailable(false);
        s.Call(L"OnEditColor");
        EXPECT_TRUE(s.Announcements().empty());
    });
    // The cancelled selector counts as a run, but the call made while the selector is unavailable
    // does not.
    EXPECT_EQ(colorUI::GetModalColorRuns().size(), 1u);
    EXPECT_EQ(record->inks[0].colour.GetBlack(), 100);
    EXPECT_EQ(record->overprints[0].userSet, 1);
}

TEST_F(DuotoneTest, AnInvalidInkColourIsConvertedOnlyWhenTheUserSaysYes) {
    record->inkCount = 2;
    CLR_COLORSPEC gray;
    gray.MakeGRAY(30);
    CLR_COLORSPEC red;
    red.MakeRGB(255, 0, 0);
    colorUI::SetModalColorResponder([&](const colorUI::ModalColorRequest&, CLR_COLORSPEC& out) {
        out = red;
        return true;
    });
    // The refusal has to come first: it leaves the ink black, as its check expects. After an
    // accepted pass the ink would already be red.
    for (bool yes : {false, true}) {
        // Each pass clears the flag, so it is raised again here for the check at the end of the
        // loop.
        DUOSetOverPrintColor(record, 0, &gray, nullptr);
        VtlComponent::MessageMgr::ClearShownMessages();
        VtlComponent::MessageMgr::SetConfirmationResponder([&](const auto&) { return yes; });
        Run([&](DialogSession& s) { s.Call(L"OnEditColor"); });
        const auto shown = VtlComponent::MessageMgr::GetShownMessages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].style, 36u);
        EXPECT_EQ(shown[0].text, VtlStringT(L"6bea9126-b722-48b9-b90b-d7652f063d0a"));
        if (yes) {
            // Pure RGB red arrives as CMYK with full magenta and full yellow.
            EXPECT_EQ(record->inks[0].colour.GetType(), CLR_MODEL_CMYK);
            EXPECT_EQ(record->inks[0].colour.GetMagenta(), 100);
            EXPECT_EQ(record->inks[0].colour.GetYellow(), 100);
        } else {
            EXPECT_EQ(record->inks[0].colour.GetBlack(), 100);
        }
        // This holds for both answers: after a refusal the ink keeps its colour, yet its
        // overprints still lose the hand-set one. A cancelled selector leaves them alone.
        EXPECT_EQ(record->overprints[0].userSet, 0) << "the ink's overprints are computed again";
    }
}

// ---- the entry function ----------------------------------------------------

TEST_F(DuotoneTest, TheEntryFunctionReturnsTheFilledPaletteOfAnAcceptedDialog) {
    record->inkCount = 2;
    app.ui().RegisterDialogPlayer(kDialog, [&](DialogSession& s) {
        s.Put(L"SelectedType", Item(s, L"TypeList", 2));
        Accept(s);
    });
    __RPALETTE* palette = EVKCreateDuotonePalette(app.GetAppDataContext(), record, nullptr);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(record->inkCount, 3);
    // The expected palette is filled from the record as the dialog left it, with three inks, so
    // all 256 entries must match the returned one. The test destroys both palettes, the returned
    // one included.
    __RPALETTE* expected = RIPCreatePalette(4, 256);
    DUOCreateDuotoneTable(record, expected, nullptr);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(Entry(palette, i), Entry(expected, i)) << i;
    RIPDestroyPalette(expected);
    RIPDestroyPalette(palette);

    // A record whose palette cannot be filled gives no palette.
    app.ui().RegisterDialogPlayer(kDialog, [&](DialogSession& s) {
        Accept(s);
        // The count is zeroed after OK, past the point where the dialog would correct it. The
        // dialog is accepted, but the table cannot be filled.
        record->inkCount = 0;
    });
    EXPECT_EQ(EVKCreateDuotonePalette(app.GetAppDataContext(), record, image.get()), nullptr);
    app.ui().RegisterDialogPlayer(kDialog, [&](DialogSession& s) { s.End(false); });
    // A valid count is put back so that the null result can come only from the cancelled dialog.
    record->inkCount = 1;
    EXPECT_EQ(EVKCreateDuotonePalette(app.GetAppDataContext(), record, image.get()), nullptr);
}

} // namespace
} // namespace duo

namespace duo {
namespace {

// Without a caller's record the manager makes the default one and frees it.
TEST_F(DuotoneTest, TheManagerRunsTheDialogOnItsOwnRecord) {
    // This stays 0 unless the player really runs. The count is copied out because the manager's
    // record is gone once DoDialogUI returns.
    int inks = 0;
    app.ui().RegisterDialogPlayer(kDialog, [&](DialogSession& s) {
        inks = int(DS(s).GetRecord()->inkCount);
        EXPECT_EQ(DS(s).GetRecord()->inks[0].colour.GetBlack(), 100);
        EXPECT_EQ(RIPGetWidth(DS(s).GetResultImage()), 40);
        Accept(s);
    });
    EXPECT_EQ(manager->DoDialogUI(CEVKDlgManagerBase::EVKD_DUOTONE, image.get(), nullptr, nullptr), 1);
    EXPECT_EQ(inks, 1);
}

} // namespace
} // namespace duo
