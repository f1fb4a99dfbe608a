// The paletted dialog's batch and colour-range pages, played through their
// registered names.
#include <climits>
#include <cwchar>
#include <vector>

#include "dialogs/paletted/range_page.h"
#include "paletted_pages_fixture.h"
#include "platform/painting/dc.h"
#include "platform/skia/rsvdc.h"

namespace {

using namespace pages;

// A host list of documents with the given names and states.
struct Documents {
    // The vector gets its full size before any address is taken, because the entries link to each
    // other by address. Growing it later would leave the next pointers dangling, and a copy of
    // this struct would link into the original's entries.
    explicit Documents(std::vector<std::pair<const wchar_t*, int>> docs) : entries(docs.size()) {
        for (size_t i = 0; i < docs.size(); ++i) {
            // wcsncpy pads a short name with zeros up to its count and does not touch the last
            // element, so the terminator of a name that fills the field comes from the entry's own
            // initialisation.
            std::wcsncpy(entries[i].name, docs[i].first, BatchDocEntry::kNameLength - 1);
            entries[i].state = docs[i].second;
            // With three documents the links run 0 to 1 to 2 and end in null.
            entries[i].next = i + 1 < docs.size() ? &entries[i + 1] : nullptr;
        }
    }
    // Null for an empty vector, where taking the address of element 0 would be undefined.
    BatchDocEntry* first() { return entries.empty() ? nullptr : &entries[0]; }
    // Reads the states from the entries themselves. The record points at these same entries, so
    // the result shows what the dialog's commands wrote.
    std::vector<int> states() const {
        std::vector<int> out;
        for (const auto& e : entries)
            out.push_back(e.state);
        return out;
    }
    std::vector<BatchDocEntry> entries;
};

// Collects the texts at any depth below the node in document order, so comparing two results
// checks order as well as content. A list without items gives an empty vector.
std::vector<VtlStringT> Texts(const WXmlNode& list) {
    std::vector<VtlStringT> out;
    for (const WXmlNode& n : list.GetNodes(WXPath(L".//itemData")))
        out.push_back(n.Attribute(L"text").GetString());
    return out;
}

// Reads the list property anew on each call, so the item comes from the list as it stands after
// earlier commands. With equal names the first one is returned.
WXmlNode ItemNamed(DialogSession& s, const wchar_t* list, const wchar_t* text) {
    for (const WXmlNode& n : s.Get<WXmlNode>(list, kBatch).GetNodes(WXPath(L".//itemData")))
        if (n.Attribute(L"text").GetString() == VtlStringT(text)) return n;
    // No match gives an empty node, and writing that as a selection selects nothing.
    return WXmlNode();
}

// The defaulted comparison lets one check cover all four buttons. The order is add, add all,
// remove, remove all, so {0, 1, 0, 1} means that just the two "all" commands are available.
struct Enablement {
    int add, addAll, remove, removeAll;
    bool operator==(const Enablement&) const = default;
};
Enablement Enabled(DialogSession& s) {
    return {s.Get<int>(L"IsAddEnabled", kBatch), s.Get<int>(L"IsAddAllEnabled", kBatch),
            s.Get<int>(L"IsRemoveEnabled", kBatch), s.Get<int>(L"IsRemoveAllEnabled", kBatch)};
}

using BatchPageTest = PalettedRunTest;

TEST_F(BatchPageTest, ListsFollowTheStatesAndTheCommandsMoveDocuments) {
    // State 0 puts a document in "ListFrom", while states 1 and 2 put it in "ListTo". State 2 also
    // keeps it from being removed.
    Documents docs({{L"one", 0}, {L"two", 1}, {L"*three", 2}, {L"four", 0}});
    auto record = Record();
    record.documents = docs.first();
    Run(record, [&](DialogSession& s) {
        // The page is visible because the record carries a document list; the test without one
        // expects 0.
        EXPECT_EQ(s.Get<int>(L"IsBatchPageVisible", kMain), 1);
        EXPECT_EQ(Texts(s.Get<WXmlNode>(L"ListFrom", kBatch)), (std::vector<VtlStringT>{L"one", L"four"}));
        EXPECT_EQ(Texts(s.Get<WXmlNode>(L"ListTo", kBatch)), (std::vector<VtlStringT>{L"two", L"*three"}));
        EXPECT_EQ(Texts(s.Get<WXmlNode>(L"PreviewImageItems", kBatch)),
                  (std::vector<VtlStringT>{L"two", L"*three"}));
        EXPECT_EQ(s.Get<WXmlNode>(L"SelectedPreviewItem", kBatch).Attribute(L"text").GetString(),
                  VtlStringT(L"two"));
        // Nothing is selected yet, so both single commands are off. Each list holds two items,
        // which is enough for both "all" commands.
        EXPECT_EQ(Enabled(s), (Enablement{0, 1, 0, 1}));

        // Add: the selected document moves; the selection of "ListFrom" is cleared.
        s.Put<WXmlNode>(L"SelectedListFromItem", ItemNamed(s, L"ListFrom", L"four"), kBatch);
        EXPECT_EQ(Enabled(s), (Enablement{1, 1, 0, 1}));
        // Drops the announcements made by the selection above, so the checks below see what
        // "OnAdd" itself announces.
        s.ClearAnnouncements();
        s.Call(L"OnAdd", kBatch);
        // Only the last entry, "four", went from 0 to 1.
        EXPECT_EQ(docs.states(), (std::vector<int>{0, 1, 2, 1}));
        EXPECT_TRUE(probe::Announced(s, L"ListFrom,ListTo,SelectedListFromItem,SelectedListToItem"));
        EXPECT_TRUE(probe::Announced(s, L"IsAddEnabled,IsAddAllEnabled,IsRemoveEnabled,IsRemoveAllEnabled"));
        EXPECT_FALSE(s.Get<WXmlNode>(L"SelectedListFromItem", kBatch).IsValid());
        // The states 0, 1, 2, 1 leave three entries that are not 0.
        EXPECT_EQ(Texts(s.Get<WXmlNode>(L"ListTo", kBatch)).size(), 3u);
        EXPECT_EQ(Enabled(s).add, 0);

        // An always-selected document cannot be removed; a selected one can.
        s.Put<WXmlNode>(L"SelectedListToItem", ItemNamed(s, L"ListTo", L"*three"), kBatch);
        EXPECT_EQ(Enabled(s).remove, 0);
        s.Put<WXmlNode>(L"SelectedListToItem", ItemNamed(s, L"ListTo", L"two"), kBatch);
        EXPECT_EQ(Enabled(s).remove, 1);
        s.Call(L"OnRemove", kBatch);
        EXPECT_EQ(docs.states(), (std::vector<int>{0, 0, 2, 1}));
        EXPECT_FALSE(s.Get<WXmlNode>(L"SelectedListToItem", kBatch).IsValid());

        // All of them, both ways; state 2 never changes.
        s.Call(L"OnAddAll", kBatch);
        // The two entries in state 0 become 1. "*three" stays at 2 and is not lowered to 1, which
        // would make it removable.
        EXPECT_EQ(docs.states(), (std::vector<int>{1, 1, 2, 1}));
        EXPECT_EQ(Texts(s.Get<WXmlNode>(L"ListFrom", kBatch)).size(), 0u);
        EXPECT_EQ(Texts(s.Get<WXmlNode>(L"ListTo", kBatch)).size(), 4u);
        // "ListFrom" is empty, so adding all is off. "ListTo" holds four items, so removing all is
        // on.
        EXPECT_EQ(Enabled(s), (Enablement{0, 0, 0, 1}));
        s.Call(L"OnRemoveAll", kBatch);
        EXPECT_EQ(docs.states(), (std::vector<int>{0, 0, 2, 0}));
        EXPECT_EQ(Texts(s.Get<WXmlNode>(L"ListFrom", kBatch)).size(), 3u);
        EXPECT_EQ(Texts(s.Get<WXmlNode>(L"ListTo", kBatch)), (std::vector<VtlStringT>{L"*three"}));
        // one item in "ListTo" is not enough to remove all
        EXPECT_EQ(Enabled(s), (Enablement{0, 1, 0, 0}));
        // The preview items keep the documents selected at opening.
        EXPECT_EQ(Texts(s.Get<WXmlNode>(L"PreviewImageItems", kBatch)),
                  (std::vector<VtlStringT>{L"two", L"*three"}));
    });
}

TEST_F(BatchPageTest, NamesMatchIgnoringCaseAndOnlyTheFirstInTheRequiredState) {
    Documents docs({{L"PHOTO1", 0}, {L"photo1", 0}, {L"x", 0}});
    auto record = Record();
    record.documents = docs.first();
    Run(record, [&](DialogSession& s) {
        // Whichever of the two spellings is selected, "OnAdd" searches the documents by name from
        // the front and ignores case, so "PHOTO1" at index 0 is the one that moves.
        WXmlNode item = ItemNamed(s, L"ListFrom", L"photo1");
        // Stops here on an empty node, since "OnAdd" would then do nothing and the state check
        // would fail for a misleading reason.
        ASSERT_TRUE(item.IsValid());
        s.Put<WXmlNode>(L"SelectedListFromItem", item, kBatch);
        s.Call(L"OnAdd", kBatch);
        EXPECT_EQ(docs.states(), (std::vector<int>{1, 0, 0}));
        // the same name again reaches the second entry
        s.Put<WXmlNode>(L"SelectedListFromItem", ItemNamed(s, L"ListFrom", L"photo1"), kBatch);
        s.Call(L"OnAdd", kBatch);
        // Entry 0 is already in state 1, so the search for a document in state 0 passes over it
        // and stops at entry 1.
        EXPECT_EQ(docs.states(), (std::vector<int>{1, 1, 0}));
        // Without a selection "OnAdd" does nothing and announces nothing.
        s.ClearAnnouncements();
        s.Call(L"OnAdd", kBatch);
        s.Call(L"OnRemove", kBatch);
        EXPECT_TRUE(s.Announcements().empty());
        // Writing an empty node, or the one held, announces nothing.
        s.Put<WXmlNode>(L"SelectedListFromItem", WXmlNode(), kBatch);
        EXPECT_TRUE(s.Announcements().empty());
    });
}

TEST_F(BatchPageTest, NamesWithoutTerminatorAreReadWithinTheirField) {
    Documents docs({{L"a", 0}});
    // Overwrites the whole field including its last element, so no terminator is left.
    for (wchar_t& c : docs.entries[0].name)
        c = L'n';
    auto record = Record();
    record.documents = docs.first();
    Run(record, [&](DialogSession& s) {
        const auto texts = Texts(s.Get<WXmlNode>(L"ListFrom", kBatch));
        ASSERT_EQ(texts.size(), 1u);
        // The length equals the field's size: reading stopped at the end of the array and did not
        // run on into the members after it.
        EXPECT_EQ(texts[0].GetLength(), size_t(BatchDocEntry::kNameLength));
        s.Put<WXmlNode>(L"SelectedListFromItem", ItemNamed(s, L"ListFrom", texts[0].c_str()), kBatch);
        s.Call(L"OnAdd", kBatch);
        // The search by name has to respect the same bound, or the full-length text would not
        // match its entry.
        EXPECT_EQ(docs.entries[0].state, 1);
    });
}

TEST_F(BatchPageTest, NoListGivesEmptyListsAndNothingEnabled) {
    auto record = Record();
    Run(record, [&](DialogSession& s) {
        EXPECT_EQ(s.Get<int>(L"IsBatchPageVisible", kMain), 0);
        EXPECT_EQ(Texts(s.Get<WXmlNode>(L"ListFrom", kBatch)).size(), 0u);
        EXPECT_EQ(Texts(s.Get<WXmlNode>(L"ListTo", kBatch)).size(), 0u);
        EXPECT_EQ(Enabled(s), (Enablement{0, 0, 0, 0}));
        // With no list to walk, both commands must return without effect.
        s.Call(L"OnAddAll", kBatch);
        s.Call(L"OnRemoveAll", kBatch);
        EXPECT_EQ(Enabled(s), (Enablement{0, 0, 0, 0}));
    });
}

using RangePageTest = PalettedRunTest;

TEST_F(RangePageTest, LimitsValuesAndResets) {
    auto record = Record(3, 16);
    record.importance = 40;
    record.toleranceL = 600;
    Run(record, [&](DialogSession& s) {
        // Importance has a range of its own that reaches below zero; the three tolerances share
        // 100 to 1000.
        const std::pair<const wchar_t*, int> limits[] = {{L"MinImportance", -100}, {L"MaxImportance", 500},
                                                         {L"MinLightness", 100},   {L"MaxLightness", 1000},
                                                         {L"MinGreenRed", 100},    {L"MaxGreenRed", 1000},
                                                         {L"MinBlueYellow", 100},  {L"MaxBlueYellow", 1000}};
        for (const auto& [name, value] : limits)
            EXPECT_EQ(s.Get<int>(name, kRange), value) << name;
        PalettedDS* ds = Main(s);
        // Write values first: the opening loaded a preset (the readers' defaults).
        s.Put<double>(L"Importance", 40.0, kRange);
        EXPECT_EQ(ds->GetRecord()->importance, 40);
        s.Get<double>(L"Lightness", kRange);
        // Equal value: no announcement, no render.
        s.Put<double>(L"Lightness", 500.0, kRange);
        // The write above brings the value to 500 whatever it was before. After this clearing, the
        // next write is sure to be an equal one.
        s.ClearAnnouncements();
        s.Put<double>(L"Lightness", 500.0, kRange);
        EXPECT_TRUE(s.Announcements().empty());
        // A reset always announces and renders.
        s.Call(L"OnResetLightness", kRange);
        // The value was already 500, which is also the reset value, so this announcement comes
        // without any change.
        EXPECT_TRUE(probe::Announced(s, L"Lightness"));
        EXPECT_TRUE(probe::Announced(s, L"ResultPreviewImage,PreviewImageList"));
        // No clamping; the record gets the value truncated and saturated.
        s.Put<double>(L"Importance", -250.9, kRange);
        s.Put<double>(L"GreenRedAxis", 1e30, kRange);
        s.Put<double>(L"BlueYellowAxis", -1e30, kRange);
        // The page keeps the number as written, although it lies below the minimum of -100. The
        // record holds an int and gets -250, cut toward zero.
        EXPECT_EQ(s.Get<double>(L"Importance", kRange), -250.9);
        EXPECT_EQ(ds->GetRecord()->importance, -250);
        // Converting 1e30 straight to int would be undefined behaviour, so the value has to be
        // limited to the int range first.
        EXPECT_EQ(ds->GetRecord()->toleranceA, INT_MAX);
        EXPECT_EQ(ds->GetRecord()->toleranceB, INT_MIN);
        s.ClearAnnouncements();
        s.Call(L"OnResetAll", kRange);
        // The four values are announced together and before the render.
        EXPECT_EQ(s.Announcements().front().names,
                  VtlStringT(L"Importance,Lightness,GreenRedAxis,BlueYellowAxis"));
        // Counts the render announcements: resetting four values must cost one render, not four.
        size_t renders = 0;
        for (const auto& a : s.Announcements())
            renders += a.names == L"ResultPreviewImage,PreviewImageList";
        EXPECT_EQ(renders, 1u);
        const auto* r = ds->GetRecord();
        EXPECT_EQ((std::vector<int>{r->importance, r->toleranceL, r->toleranceA, r->toleranceB}),
                  (std::vector<int>{20, 500, 300, 300}));
    });
}

TEST_F(RangePageTest, EnabledOnlyWithColourRangeAndAnOptimizedPalette) {
    // Palette type 3 with the colour range switched on is the one enabled combination; each of the
    // other two rows breaks one of the conditions.
    const struct {
        int type;
        int colourRange;
        int enabled;
    } cases[] = {{3, 1, 1}, {2, 1, 0}, {3, 0, 0}};
    for (const auto& c : cases) {
        auto record = Record(c.type, 16);
        Run(record, [&](DialogSession& s) {
            s.Put<int>(L"ColorRange", c.colourRange, kOptions);
            // Written to the record directly, so the case holds whatever type the opening left
            // there.
            Main(s)->GetRecord()->paletteType = c.type;
            // Even the first case reads 0 here, because the colour-range tab has not been entered
            // yet.
            EXPECT_EQ(s.Get<int>(L"IsEnabled", kRange), 0);
            s.Put<VtlStringT>(L"ActiveTab", PalettedDS::kColorRangeTab, kMain);
            EXPECT_EQ(s.Get<int>(L"IsEnabled", kRange), c.enabled) << c.type << c.colourRange;
            EXPECT_EQ(s.Get<int>(L"IsColorEnabled", kRange), c.enabled);
        });
    }
}

TEST_F(RangePageTest, TheSwatchShowsTheRecordsColourAtDrawingTime) {
    auto record = Record(3, 16);
    Run(record, [&](DialogSession& s) {
        WXmlNode item = s.Get<WXmlNode>(L"ColorPreviewXmlItem", kRange);
        EXPECT_EQ(item.Attribute(L"icon").GetString(), VtlStringT(PalettedRangePageDS::kColorPreviewKey));
        Framework::ImageList list = s.Get<Framework::ImageList>(L"ColorPreviewImage", kRange);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->GetCount(), 1u);
        s.Get<Framework::ImageList>(L"ColorPreviewImage", kRange);
        EXPECT_EQ(list->GetCount(), 1u); // replaced, not added
        // The colour is set after the image list was made, so a swatch that had stored its colour
        // would paint the old one.
        Main(s)->GetRecord()->mostImportantColor.MakeRGB(10, 200, 30);
        Framework::IImage* swatch = list->GetItem(PalettedRangePageDS::kColorPreviewKey);
        ASSERT_NE(swatch, nullptr);
        Framework::ImageDC dc(8, 6);
        Framework::IImage::DrawParams params{};
        params.rect = RECT{0, 0, 8, 6};
        swatch->Draw(Framework::MakeRSVCDC(dc.get()), params);
        swatch->Release();
        // 10, 200, 30 is 0A, C8, 1E in hexadecimal, with red in the highest of the three bytes.
        // The mask drops the byte above them.
        EXPECT_EQ(dc.Pixel(4, 3) & 0xFFFFFFu, 0x0AC81Eu);
    });
}

// The swatch covers its rectangle exactly: right and bottom lie outside it.
TEST_F(RangePageTest, TheSwatchPaintsExactlyItsRectangle) {
    auto record = Record(3, 16);
    Run(record, [&](DialogSession& s) {
        Framework::ImageList list = s.Get<Framework::ImageList>(L"ColorPreviewImage", kRange);
        Main(s)->GetRecord()->mostImportantColor.MakeRGB(10, 200, 30);
        Framework::IImage* swatch = list->GetItem(PalettedRangePageDS::kColorPreviewKey);
        ASSERT_NE(swatch, nullptr);
        // A square away from the origin, a single pixel and an oblong one; the oblong one would
        // show width and height being mixed up.
        const RECT rects[] = {{3, 4, 13, 14}, {0, 0, 1, 1}, {5, 2, 17, 9}};
        for (const RECT& r : rects) {
            // A new surface for each rectangle, or the paint of the previous one would count as
            // outside.
            Framework::ImageDC dc(20, 16);
            Framework::IImage::DrawParams params{};
            params.rect = r;
            swatch->Draw(Framework::MakeRSVCDC(dc.get()), params);
            int inside = 0, outside = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 20; ++x) {
                    const bool painted = (dc.Pixel(x, y) & 0xFFFFFFu) == 0x0AC81Eu;
                    // Left and top belong to the rectangle, right and bottom do not. {3, 4, 13,
                    // 14} covers x 3 to 12 and y 4 to 13, which is 100 pixels.
                    const bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                    inside += painted && in;
                    outside += painted && !in;
                }
            EXPECT_EQ(inside, (r.right - r.left) * (r.bottom - r.top)) << r.left << "," << r.top;
            EXPECT_EQ(outside, 0) << r.left << "," << r.top;
        }
        // One reference from GetItem serves all three drawings, so it is given back once, after
        // the loop.
        swatch->Release();
    });
}

} // namespace
