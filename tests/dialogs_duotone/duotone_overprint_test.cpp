// The overprint tab: its list per ink count, the use-overprint switch, and
// editing and resetting the overprint colours.
#include "dialogs_duotone/duotone_fixture.h"
#include "platform/skia/rsvdc.h"

namespace duo {
namespace {

// Passed with a name to reach the overprint tab. Without it a name goes to the dialog itself, as
// "ActiveTab" and "SelectedType" do below.
constexpr const wchar_t* kTab = L"DuotoneOverprintDS";

// Indexed by ink combination, not by list position. Four inks have 6 pairs, 4 triples and 1 full
// set, so 11 keys. With 3 inks the list shows keys 0, 1, 3 and 6, so item 2 carries key 3.
const wchar_t* const kKeys[] = {
    L"1bdc037b-a9a2-4684-a1f3-8df4c0fc67c3", L"87d66a9d-c59b-4c49-9617-be1a27f4ebe1",
    L"36c940c2-e2c4-4e1e-b194-b4fba52b5a9c", L"81cc78d9-03a4-4ac0-b22d-3af4b0766f12",
    L"eb419361-6f7f-41e5-b5bd-f3e005ac4375", L"92ddd378-8d63-47e8-b532-b67d1343d52f",
    L"c42b0e67-392d-463b-8ae4-a1189ef5a748", L"c5a0506a-6d26-41a4-890a-17cd3e25caeb",
    L"e951b702-f5b6-477a-93d7-cf0bb21ca730", L"0c074b62-9da8-41e8-9fdd-3b625b84f688",
    L"becc7883-bfb4-490f-8a83-fbd5c406493d"};

class OverprintTest : public DuotoneTest {
protected:
    // Opens the dialog on `inks` inks, shows the overprint tab and plays on.
    void OnTab(int inks, Player player) {
        // The ink count goes into the record before the dialog runs, so the player finds the tab
        // already built for that count.
        record->inkCount = uint8_t(inks);
        Run([&](DialogSession& s) {
            s.Put(L"ActiveTab", VtlStringT(L"overprint_text"));
            player(s);
        });
    }
    // Returns the list node itself, which tests put back as "SelectedOverprintType". Inside this
    // class the name hides the palette reader of the same name, so palette entries are read as
    // duo::Entry.
    static WXmlNode Entry(DialogSession& s, int i) { return Item(s, L"OverprintTypeList", i, kTab); }
};

TEST_F(OverprintTest, TheListHoldsOneItemPerInkCombination) {
    struct Case {
        int inks;
        std::vector<int> keys;
    };
    // Expected keys by list position. With n inks the list has 2^n - 1 - n items: 0, 1, 4 and 11
    // for one to four inks.
    const Case cases[] = {{1, {}}, {2, {0}}, {3, {0, 1, 3, 6}}, {4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}};
    for (const Case& c : cases) {
        OnTab(c.inks, [&](DialogSession& s) {
            WXmlNode list = s.Get<WXmlNode>(L"OverprintTypeList", kTab);
            // A failed ASSERT leaves only this lambda, so the remaining ink counts are still
            // tried. It also keeps the loop below from reading items that are not there.
            ASSERT_EQ(list.GetNumChildren(), c.keys.size()) << c.inks;
            const int shown = c.keys.empty() ? 0 : 1;
            EXPECT_EQ(s.Get<int>(L"IsEnabled", kTab), shown);
            EXPECT_EQ(s.Get<int>(L"IsOverprintVisible", kTab), shown);
            EXPECT_EQ(s.Get<int>(L"IsOveprintItemSelected", kTab), shown);
            for (size_t i = 0; i < c.keys.size(); ++i) {
                WXmlNode item = Entry(s, int(i));
                // The icon is the position in the list and not the combination key: with 3 inks,
                // item 2 has icon 2 although its text uses key 3. The image list below names its
                // swatches by the same number.
                EXPECT_EQ(item.Attribute(L"@icon").GetInt(-1), int(i));
                CLR_COLORSPEC colour;
                DUOGetOverPrintColor(record, int(i), &colour);
                EXPECT_EQ(item.Attribute(L"@text").GetString(),
                          DUOGetColorName(colour) + L"      " + VtlStringT(kKeys[c.keys[i]]))
                    << c.inks << " inks, item " << i;
                EXPECT_TRUE(s.Get<Framework::ImageList>(L"OverprintImageList", kTab)
                                ->HasItem(VtlStringT::Formatted(L"%d", int(i))));
            }
        });
    }
}

TEST_F(OverprintTest, UseOverprintSwitchesThePaletteAndTheResult) {
    OnTab(2, [&](DialogSession& s) {
        CLR_COLORSPEC red;
        red.MakeRGB(255, 0, 0);
        // Written straight into the record while the switch is still off. Red makes the overprint
        // palette differ from the mixed one, so the comparison of entry 60 below can tell them
        // apart.
        DUOSetOverPrintColor(record, 0, &red, nullptr);
        s.ClearAnnouncements();
        // The switch is already 0, so this is no change and must not announce anything.
        s.Put(L"UseOverprint", 0, kTab);
        EXPECT_TRUE(s.Announcements().empty());
        // Holds the colour by value, so it keeps the mixed result after the palette is rebuilt.
        const auto mixed = duo::Entry(DS(s).Palette(), 60);
        s.Put(L"UseOverprint", 1, kTab);
        EXPECT_EQ(record->useOverprint, 1);
        EXPECT_NE(duo::Entry(DS(s).Palette(), 60), mixed);
        EXPECT_EQ(duo::Entry(RIPGetPalette(DS(s).GetResultImage()), 60), duo::Entry(DS(s).Palette(), 60));
        EXPECT_TRUE(probe::Announced(s, L"UseOverprint,PalettePreviewXmlItem,PalettePreviewImage"));
        EXPECT_TRUE(probe::Announced(s, L"ResultPreviewImage,PreviewImageList"));
    });
}

TEST_F(OverprintTest, EditingAnEntryStoresTheColourAndRendersTheResult) {
    CLR_COLORSPEC green;
    green.MakeRGB(0, 180, 0);
    OnTab(3, [&](DialogSession& s) {
        s.Put(L"UseOverprint", 1, kTab);
        // Item 2 of the three-ink list. The record is checked at the same position, overprints[2],
        // while the text is checked against key 3.
        s.Put(L"SelectedOverprintType", Entry(s, 2), kTab);
        // Stands in for the modal colour picker: returning true accepts the colour written to out.
        // The request is checked here because this is the one place where the test sees it.
        colorUI::SetModalColorResponder([&](const colorUI::ModalColorRequest& r, CLR_COLORSPEC& out) {
            EXPECT_EQ(r.option, 3);
            EXPECT_EQ(r.selectorId, VtlStringT(DuotoneDS::kColorSelectorId));
            out = green;
            return true;
        });
        // Taken with overprint on but before the edit, so it serves twice: the edit must move away
        // from it and the reset must return to it.
        const auto before = duo::Entry(RIPGetPalette(DS(s).GetResultImage()), 100);
        s.Call(L"OnEditOverprint", kTab);
        EXPECT_EQ(record->overprints[2].userSet, 1);
        EXPECT_EQ(record->overprints[2].colour, green);
        EXPECT_EQ(Entry(s, 2).Attribute(L"@text").GetString(),
                  DUOGetColorName(green) + L"      " + VtlStringT(kKeys[3]));
        EXPECT_NE(duo::Entry(RIPGetPalette(DS(s).GetResultImage()), 100), before);

        // A cancelled pick changes nothing and says nothing.
        colorUI::SetModalColorResponder({});
        s.ClearAnnouncements();
        s.Call(L"OnEditOverprint", kTab);
        EXPECT_TRUE(s.Announcements().empty());
        EXPECT_EQ(record->overprints[2].colour, green);

        s.Call(L"OnResetCurrent", kTab);
        EXPECT_EQ(record->overprints[2].userSet, 0);
        EXPECT_EQ(duo::Entry(RIPGetPalette(DS(s).GetResultImage()), 100), before);
    });
}

TEST_F(OverprintTest, ResetAllAndSelectionRules) {
    CLR_COLORSPEC gray;
    gray.MakeGRAY(70);
    // Marks each entry as set by the user before the dialog opens, so that the resets below have
    // something to clear.
    for (int e = 0; e < kDuotoneOverprints; ++e)
        DUOSetOverPrintColor(record, e, &gray, nullptr);
    OnTab(4, [&](DialogSession& s) {
        DuotoneOverprintDS* tab = DS(s).OverprintTab();
        s.Put(L"SelectedOverprintType", Entry(s, 7), kTab);
        EXPECT_EQ(tab->CurrentIndex(), 7);
        // An empty node clears the visible selection, but the tab keeps index 7 as its current
        // entry. The reset further down relies on that.
        s.Put(L"SelectedOverprintType", WXmlNode(), kTab);
        EXPECT_EQ(s.Get<int>(L"IsOveprintItemSelected", kTab), 0);
        EXPECT_EQ(tab->CurrentIndex(), 7);
        WXmlNode foreign = Entry(s, 1);
        // A node taken from the list but renumbered to 11, one past the last of the 11 items. It
        // is refused and index 7 stays.
        foreign.Attribute(L"@index").SetInt(11);
        s.Put(L"SelectedOverprintType", foreign, kTab);
        EXPECT_EQ(tab->CurrentIndex(), 7);
        s.Call(L"OnResetCurrent", kTab); // still the kept entry
        EXPECT_EQ(record->overprints[7].userSet, 0);
        // The neighbour is still set, which shows that the reset touched one entry and not the
        // whole table.
        EXPECT_EQ(record->overprints[6].userSet, 1);
        s.Call(L"OnResetAll", kTab);
        for (const auto& op : record->overprints)
            EXPECT_EQ(op.userSet, 0);
        EXPECT_EQ(tab->CurrentIndex(), 7);
    });
}

// The selection names an entry of the list shown: items past the list's end
// are refused with 2, 3 and 4 inks alike.
TEST_F(OverprintTest, TheSelectionStaysWithinTheListShown) {
    // Each pair is an ink count and its last list position, one less than the 1, 4 or 11 items
    // shown.
    for (auto [inks, last] : {std::pair{2, 0}, {3, 3}, {4, 10}}) {
        // The init captures copy the structured bindings, which a lambda cannot capture directly
        // before C++20.
        OnTab(inks, [&, inks = inks, last = last](DialogSession& s) {
            DuotoneOverprintDS* tab = DS(s).OverprintTab();
            s.Put(L"SelectedOverprintType", Entry(s, last), kTab);
            EXPECT_EQ(tab->CurrentIndex(), last) << inks;
            // With 2 inks, item 1 is a slot the record has but the list does not show, so the
            // bound must come from the list and not from the size of the record's table.
            for (int past : {last + 1, kDuotoneOverprints}) {
                WXmlNode item = Entry(s, 0);
                item.Attribute(L"@index").SetInt(past);
                s.Put(L"SelectedOverprintType", item, kTab);
                EXPECT_EQ(tab->CurrentIndex(), last) << inks << " inks, item " << past;
            }
        });
    }
}

// A colour the user chose for a combination of inks stays with those inks
// when the ink count changes, in the list and in the printed colours.
TEST_F(OverprintTest, AChosenColourStaysWithItsInksWhenTheCountChanges) {
    // Inks 1 and 4 print nothing: gray 0 is where inks 2 and 3 alone overlap.
    for (int ink : {0, 3})
        for (auto& v : record->inks[ink].table)
            v = 0;
    CLR_COLORSPEC rose; // no product of the process inks
    rose.MakeRGB(200, 30, 90);
    OnTab(3, [&](DialogSession& s) {
        s.Put(L"UseOverprint", 1, kTab);
        s.Put(L"SelectedOverprintType", Entry(s, 2), kTab); // inks 2+3
        colorUI::SetModalColorResponder([&](const colorUI::ModalColorRequest&, CLR_COLORSPEC& out) {
            out = rose;
            return true;
        });
        s.Call(L"OnEditOverprint", kTab);
        // At gray 0 only inks 2 and 3 print, so this entry is the chosen overprint colour itself,
        // unmixed.
        const auto printed = duo::Entry(RIPGetPalette(DS(s).GetResultImage()), 0);
        EXPECT_EQ(printed, (std::array<uint8_t, 3>{200, 30, 90}));

        // Item i of the list after each change of count, by combination key:
        // the chosen one shows on "Inks 2+3" (key 3) wherever the list has it.
        struct Step {
            int inks;
            std::vector<int> keys;
        };
        const std::vector<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        // Key 3 moves from item 2 to item 3 with four inks, vanishes with two, returns as item 2
        // with three, vanishes again with one and ends as item 3. The colour must survive the
        // counts that do not list it.
        const Step steps[] = {{4, all}, {2, {0}}, {3, {0, 1, 3, 6}}, {1, {}}, {4, all}};
        for (const Step& step : steps) {
            // The type list is ordered by ink count, so item 0 is one ink. The tab is then left
            // and entered again before its list is read for the new count.
            s.Put(L"SelectedType", Item(s, L"TypeList", step.inks - 1));
            s.Put(L"ActiveTab", VtlStringT(L"curves_text"));
            s.Put(L"ActiveTab", VtlStringT(L"overprint_text"));
            ASSERT_EQ(s.Get<WXmlNode>(L"OverprintTypeList", kTab).GetNumChildren(), step.keys.size());
            for (size_t i = 0; i < step.keys.size(); ++i) {
                CLR_COLORSPEC shown;
                DUOGetOverPrintColor(record, int(i), &shown);
                // Checks both directions: the chosen colour shows on key 3 and on no other item.
                EXPECT_EQ(shown == rose, step.keys[i] == 3) << step.inks << " inks, item " << i;
                EXPECT_EQ(Entry(s, int(i)).Attribute(L"@text").GetString(),
                          DUOGetColorName(shown) + L"      " + VtlStringT(kKeys[step.keys[i]]))
                    << step.inks << " inks, item " << i;
            }
            // With one or two inks, inks 2 and 3 cannot overlap, so there is no printed colour to
            // compare.
            if (step.inks > 2) {
                EXPECT_EQ(duo::Entry(RIPGetPalette(DS(s).GetResultImage()), 0), printed) << step.inks;
            }
        }
    });
}

TEST_F(OverprintTest, SwatchesAndStripDrawEvenWhenTiny) {
    OnTab(2, [&](DialogSession& s) {
        Framework::ImageList strips = s.Get<Framework::ImageList>(L"PalettePreviewImage", kTab);
        const VtlStringT name =
            s.Get<WXmlNode>(L"PalettePreviewXmlItem", kTab).Attribute(L"@icon").GetString();
        EXPECT_EQ(name, VtlStringT(L"223667c8-bca1-a588-4652-7d799b05a019"));
        // The one-pixel rectangles are the edge cases for dividing the palette over a length; the
        // last one fills the whole context.
        for (RECT r : {RECT{0, 0, 1, 1}, RECT{0, 0, 1, 5}, RECT{0, 0, 64, 8}}) {
            Framework::ImageDC dc(64, 8);
            Framework::IImage* strip = strips->GetItem(name);
            ASSERT_NE(strip, nullptr);
            strip->Draw(Framework::MakeRSVCDC(dc.get()), Framework::IImage::DrawParams{r});
            // GetItem hands out a reference that the caller must release, here once per drawing.
            strip->Release();
            EXPECT_EQ(dc.Pixel(0, 0) >> 24, 0xFFu) << r.right; // something drawn, nothing divided by zero
        }
        Framework::ImageDC dc(20, 16);
        Framework::IImage* swatch = s.Get<Framework::ImageList>(L"OverprintImageList", kTab)->GetItem(L"0");
        ASSERT_NE(swatch, nullptr);
        swatch->Draw(Framework::MakeRSVCDC(dc.get()), Framework::IImage::DrawParams{RECT{0, 0, 20, 16}});
        swatch->Release();
        EXPECT_EQ(dc.Pixel(10, 8), 0xFF000000u); // black and cyan overprint: black
        // Column 18 lies just outside the swatch, so it keeps the zero of an untouched pixel.
        EXPECT_EQ(dc.Pixel(18, 8), 0u);
    });
}

} // namespace
} // namespace duo
