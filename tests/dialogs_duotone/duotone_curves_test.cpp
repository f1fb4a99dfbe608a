// Editing an ink's curve through the graph's markers: nodes, table and the
// record's handles stay in step.
#include <cstring>

#include "dialogs_duotone/duotone_fixture.h"

namespace duo {
namespace {

using NodeList = std::vector<std::pair<int, int>>;

// Returns a copy of the graph's markers. Changing it has no effect on the dialog until it is put
// back under LineMarkers.
DuotoneDS::MarkerList Markers(DialogSession& s) {
    return VtlUtils::AnyCast<DuotoneDS::MarkerList>(s.Get<VtlUtils::Any>(L"LineMarkers"));
}

// Moves the current node by the graph's constraint; returns the marker as
// the constraint left it.
Framework::Marker Drag(DialogSession& s, double x, double y) {
    // The value needs a name of its own because d is a reference into it and must not outlive it.
    VtlUtils::Any any = s.Get<VtlUtils::Any>(L"ConstraintEnforcer");
    auto& d = VtlUtils::AnyCast<PreviewPane::ConstraintDelegate>(any);
    // The old marker keeps its default values; only the moved one carries the wanted position.
    // Positions run from 0 to 1 with y pointing down, so y 0.2 stands for the curve value 204,
    // which is 0.8 * 255.
    Framework::Marker old, moved;
    moved.x = x;
    moved.y = y;
    d(old, moved);
    return moved;
}

// The curve's table and the record's ink agree: handles are the nodes,
// the ink's table is the curve's.
void ExpectInStep(DialogSession& s, int ink) {
    // Call it after an edit, not just after opening: a record can come in with a count or table
    // that differs from the curve until an edit writes it back.
    const LINEDATA* L = DS(s).Curve(ink);
    const LINEINFODUO& r = DS(s).GetRecord()->inks[ink];
    EXPECT_EQ(Handles(r), Nodes(L));
    // The count is a field of its own beside the linked handles and can disagree with them, so it
    // is checked separately.
    EXPECT_EQ(r.handleCount, L->nodeCount);
    EXPECT_EQ(std::memcmp(r.table, L->table, sizeof r.table), 0);
}

TEST_F(DuotoneTest, APressAddsANodeUnlessOneIsNear) {
    Run([&](DialogSession& s) {
        // A refused press returns false; the right button adds nothing.
        EXPECT_FALSE(probe::Press(s, 0.5, 0.5, Framework::ModifierRightButton));
        s.ClearAnnouncements();
        EXPECT_TRUE(probe::Press(s, 0.5, 0.5, Framework::ModifierLeftButton));
        const LINEDATA* L = DS(s).Curve(0);
        // The middle of the graph is 0.5 * 255 = 127.5, which rounds to 128 on both axes. The new
        // node is placed in order of x, between the two ends.
        EXPECT_EQ(Nodes(L), (NodeList{{0, 0}, {128, 128}, {255, 255}}));
        ASSERT_NE(L->current, nullptr);
        EXPECT_EQ(L->current->x, 128);
        EXPECT_EQ(Markers(s).size(), 3u);
        EXPECT_EQ(probe::Names(s),
                  (std::vector<VtlStringT>{L"LineMarkers,PalettePreviewXmlItem,PalettePreviewImage"}));
        ExpectInStep(s, 0);
        // 0.51 * 255 is about 130, two steps from the node at 128, so this press counts as near it
        // and adds nothing.
        EXPECT_FALSE(probe::Press(s, 0.51, 0.5, Framework::ModifierLeftButton));
        // A double click adds a node just as a left press does, here at x = 204, far from the
        // others.
        EXPECT_TRUE(probe::Press(s, 0.8, 0.5, Framework::ModifierDoubleClick));
        EXPECT_EQ(DS(s).Curve(0)->nodeCount, 4);
    });
    // The player never accepted the dialog, yet the fourth handle is in the record, because edits
    // are written to it as they happen.
    EXPECT_EQ(record->inks[0].handleCount, 4);
}

TEST_F(DuotoneTest, APressOutsideTheEndsLeavesNoCurrentNodeAndTheDragCreatesOne) {
    Run([&](DialogSession& s) {
        // The press is at (0, 128): in the first node's column but far from it in height. It
        // returns true although no node is added, so true does not by itself mean that there is a
        // new node.
        EXPECT_TRUE(probe::Press(s, 0, 0.5, Framework::ModifierLeftButton));
        EXPECT_EQ(DS(s).Curve(0)->nodeCount, 2);
        EXPECT_EQ(DS(s).Curve(0)->current, nullptr);
        // With no current node the drag makes one at its own position: x 127.5 rounds to 128, and
        // y is 0.8 * 255 = 204.
        const Framework::Marker m = Drag(s, 0.5, 0.2);
        EXPECT_EQ(Nodes(DS(s).Curve(0)), (NodeList{{0, 0}, {128, 204}, {255, 255}}));
        // The marker is moved onto the node's whole-number position, so it comes back as 128 /
        // 255, about 0.502, and not the 0.5 asked for.
        EXPECT_DOUBLE_EQ(m.x, 128 / 255.0);
        EXPECT_DOUBLE_EQ(m.y, 1 - 204 / 255.0);
        ExpectInStep(s, 0);
        // Positions off the graph are taken at its edge.
        EXPECT_FALSE(probe::Press(s, -4, 9, Framework::ModifierLeftButton)); // (0, 0): the first node is near
        EXPECT_EQ(DS(s).Curve(0)->nodeCount, 3);
    });
}

TEST_F(DuotoneTest, AnEndNodeMovesOnlyUpAndDown) {
    Run([&](DialogSession& s) {
        probe::Press(s, 0.5, 0.5, Framework::ModifierLeftButton);
        // select the last node's marker
        DuotoneDS::MarkerSet pick{Markers(s).back().id};
        s.Put(L"SelectedMarker", VtlUtils::Any(pick));
        // Compares pointers: the current node is the list's own last node, not a copy. The drag
        // below relies on that selection.
        ASSERT_EQ(DS(s).Curve(0)->current, DS(s).Curve(0)->last);
        // The x of 0.7 is ignored and the node stays at 255, while y becomes 0.9 * 255 = 229.5,
        // rounded to 230. The marker is put back to x = 1.0 to match.
        const Framework::Marker m = Drag(s, 0.7, 0.1);
        EXPECT_EQ(DS(s).Curve(0)->last->x, 255);
        EXPECT_EQ(DS(s).Curve(0)->last->y, 230);
        EXPECT_DOUBLE_EQ(m.x, 1.0);
        ExpectInStep(s, 0);
    });
}

TEST_F(DuotoneTest, AnInnerNodeMovesBetweenItsNeighboursOrIsPutBackInOrder) {
    Run([&](DialogSession& s) {
        // Dividing by 255 puts the nodes exactly at x = 100 and x = 150, far enough apart for the
        // second press to add its own node.
        probe::Press(s, 100 / 255.0, 0.5, Framework::ModifierLeftButton);
        probe::Press(s, 150 / 255.0, 0.5, Framework::ModifierLeftButton);
        // Markers come in the order of the nodes, so index 1 is the node at 100. The second press
        // had left the one at 150 current.
        DuotoneDS::MarkerSet pick{Markers(s)[1].id};
        s.Put(L"SelectedMarker", VtlUtils::Any(pick));
        ASSERT_EQ(DS(s).Curve(0)->current->x, 100);
        // 0.55 * 255 = 140.25 gives x = 140, still left of the neighbour at 150, so the order does
        // not change.
        Drag(s, 0.55, 0.5);
        EXPECT_EQ(Nodes(DS(s).Curve(0)), (NodeList{{0, 0}, {140, 128}, {150, 128}, {255, 255}}));
        // 0.6 * 255 = 153 passes the neighbour at 150. The node is moved behind it in the list,
        // which keeps x ascending, and it stays the current node.
        Drag(s, 0.6, 0.5);
        EXPECT_EQ(Nodes(DS(s).Curve(0)), (NodeList{{0, 0}, {150, 128}, {153, 128}, {255, 255}}));
        EXPECT_EQ(DS(s).Curve(0)->current->x, 153);
        ExpectInStep(s, 0);
        // The drag waits for the release to render the result.
        s.ClearAnnouncements();
        s.Call(L"OnCommitMarker");
        EXPECT_EQ(probe::Names(s), (std::vector<VtlStringT>{L"ResultPreviewImage,PreviewImageList"}));
    });
}

TEST_F(DuotoneTest, NullStraightensTheCurrentInk) {
    record->inkCount = 2;
    Run([&](DialogSession& s) {
        // Edits go to the selected ink, so the presses and OnNull below work on the second one.
        s.Put(L"SelectedColorType", Item(s, L"ColorTypeList", 1));
        probe::Press(s, 0.3, 0.1, Framework::ModifierLeftButton);
        probe::Press(s, 0.7, 0.9, Framework::ModifierLeftButton);
        s.Call(L"OnNull");
        const LINEDATA* L = DS(s).Curve(1);
        EXPECT_EQ(Nodes(L), (NodeList{{0, 0}, {255, 255}}));
        // A straight line from (0, 0) to (255, 255) maps each x to itself.
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(L->table[x], x);
        EXPECT_EQ(Markers(s).size(), 2u);
        ExpectInStep(s, 1);
    });
    EXPECT_EQ(record->inks[1].handleCount, 2);
    // The first ink still has just its two ends, so neither press reached it.
    EXPECT_EQ(record->inks[0].handleCount, 2);
}

TEST_F(DuotoneTest, DeletingNeedsANodeNearTheCurrentOneAndSparesTheEnds) {
    Run([&](DialogSession& s) {
        probe::Press(s, 0.5, 0.5, Framework::ModifierLeftButton);
        // The press above left its new node current, so the command removes that one and only the
        // two ends remain.
        s.Call(L"OnDeleteSelectedMarker");
        EXPECT_EQ(DS(s).Curve(0)->nodeCount, 2);
        ExpectInStep(s, 0);

        // A selected marker that lies far from every node selects none.
        probe::Press(s, 0.5, 0.5, Framework::ModifierLeftButton);
        // Moves only the marker to x = 0.25, about 64, while its node stays at 128. Selecting goes
        // by the marker's position, finds no node near it and leaves none current.
        DuotoneDS::MarkerList moved = Markers(s);
        moved[1].x = 0.25;
        s.Put(L"LineMarkers", VtlUtils::Any(moved));
        s.Put(L"SelectedMarker", VtlUtils::Any(DuotoneDS::MarkerSet{moved[1].id}));
        EXPECT_EQ(DS(s).Curve(0)->current, nullptr);
        s.ClearAnnouncements();
        s.Call(L"OnDeleteSelectedMarker");
        EXPECT_EQ(DS(s).Curve(0)->nodeCount, 3);
        EXPECT_TRUE(s.Announcements().empty());

        // An end node current: nothing is deleted, the change is announced.
        s.Put(L"SelectedMarker", VtlUtils::Any(DuotoneDS::MarkerSet{Markers(s).front().id}));
        // Unlike the case with no current node, this one announces a change although the count
        // stays at 3.
        s.Call(L"OnDeleteSelectedMarker");
        EXPECT_EQ(DS(s).Curve(0)->nodeCount, 3);
        EXPECT_TRUE(probe::Announced(
            s, L"LineMarkers,ImageList,PalettePreviewXmlItem,PalettePreviewImage,ResultPreviewImage"));
    });
}

TEST_F(DuotoneTest, WrongValueTypesAreRefused) {
    Run([&](DialogSession& s) {
        EXPECT_THROW(s.Put(L"LineMarkers", VtlUtils::Any(3)), std::bad_cast);
        // A list of markers and a set of marker ids are different types, and neither is converted
        // to the other. The cast's exception reaches the caller of Put.
        EXPECT_THROW(s.Put(L"SelectedMarker", VtlUtils::Any(DuotoneDS::MarkerList{})), std::bad_cast);
    });
}

// Handles from the record go onto the curve within the curve's rules, and a
// handle count that disagrees with the list is walked safely.
TEST_F(DuotoneTest, HostileHandlesAreClampedOntoTheCurve) {
    LINEINFODUO& ink = record->inks[0];
    ASSERT_EQ(DUOAddHandle(&ink, HANDLEPOINT{1, 0}), 1);
    ASSERT_EQ(DUOAddHandle(&ink, HANDLEPOINT{2, 0}), 1);
    LINEHANDLE* h = ink.handles;
    h->x = 40; // the first node stays at 0
    h->y = -7;
    h->next->x = 300;
    h->next->y = 999;
    h->next->next->x = -20;
    h->next->next->y = 17;
    h->next->next->next->x = 3;
    h->next->next->next->y = 255;
    ink.table[5] = 4000;
    ink.handleCount = 9; // more than the list holds
    Run([&](DialogSession& s) {
        const LINEDATA* L = DS(s).Curve(0);
        const NodeList nodes = Nodes(L);
        ASSERT_EQ(nodes.size(), 4u);
        EXPECT_EQ(nodes.front(), (std::pair{0, 0}));
        EXPECT_EQ(nodes[1], (std::pair{253, 255})); // a level left for the node after it
        EXPECT_EQ(nodes[2], (std::pair{254, 17}));
        EXPECT_EQ(nodes.back().first, 255);
        for (size_t k = 1; k < nodes.size(); ++k)
            EXPECT_GT(nodes[k].first, nodes[k - 1].first);
        EXPECT_EQ(L->table[5], 255);
        probe::Press(s, 0.5, 0.5, Framework::ModifierLeftButton);
        ExpectInStep(s, 0);
    });
}

// The curve passes through its nodes only while no two share an x: a press,
// a drag or a record never puts a node on another node's level.
TEST_F(DuotoneTest, NodesNeverShareALevel) {
    auto passesThroughItsNodes = [](const LINEDATA* L) {
        for (const LINENODE* n = L->first; n; n = n->next)
            if (n->next && n->next->x <= n->x) return false;
        for (const LINENODE* n = L->first; n; n = n->next)
            if (L->table[n->x] != n->y) return false;
        return true;
    };
    Run([&](DialogSession& s) {
        const LINEDATA* L = DS(s).Curve(0);
        probe::Press(s, 150 / 255.0, 1 - 200 / 255.0, Framework::ModifierLeftButton);
        probe::Press(s, 100 / 255.0, 1 - 120 / 255.0, Framework::ModifierLeftButton);
        ASSERT_EQ(L->current->x, 100);
        // Dragged onto the neighbour's level, the node stays where it was.
        Drag(s, 150 / 255.0, 1 - 120 / 255.0);
        EXPECT_EQ(Nodes(L), (NodeList{{0, 0}, {100, 120}, {150, 200}, {255, 255}}));
        EXPECT_TRUE(passesThroughItsNodes(L));
        Drag(s, 151 / 255.0, 1 - 120 / 255.0);
        EXPECT_EQ(Nodes(L), (NodeList{{0, 0}, {150, 200}, {151, 120}, {255, 255}}));
        EXPECT_TRUE(passesThroughItsNodes(L));
        ExpectInStep(s, 0);

        // A press on a node's level, far from it in y, adds nothing.
        EXPECT_FALSE(probe::Press(s, 150 / 255.0, 1 - 20 / 255.0, Framework::ModifierLeftButton));
        EXPECT_EQ(L->nodeCount, 4);
        // Nor does a drag that starts without a current node.
        EXPECT_TRUE(probe::Press(s, 0, 0.5, Framework::ModifierLeftButton));
        ASSERT_EQ(L->current, nullptr);
        Drag(s, 150 / 255.0, 1 - 20 / 255.0);
        EXPECT_EQ(L->nodeCount, 4);
        Drag(s, 60 / 255.0, 1 - 20 / 255.0);
        EXPECT_EQ(Nodes(L), (NodeList{{0, 0}, {60, 20}, {150, 200}, {151, 120}, {255, 255}}));
        EXPECT_TRUE(passesThroughItsNodes(L));
        ExpectInStep(s, 0);
    });
}

// An ink holds at most 255 nodes: a press on a free level of a full curve
// adds none, and the record keeps the 255 handles.
TEST_F(DuotoneTest, APressOnAFullCurveAddsNoNode) {
    LINEINFODUO& ink = record->inks[0];
    while (ink.handleCount < DuotoneDS::kMaxNodes)
        ASSERT_EQ(DUOAddHandle(&ink, HANDLEPOINT{1, 0}), 1);
    int x = 0;
    for (LINEHANDLE* h = ink.handles; h->next; h = h->next)
        h->x = int16_t(x++), h->y = 0; // 0 ... 253, then 255: level 254 is free
    Run([&](DialogSession& s) {
        const LINEDATA* L = DS(s).Curve(0);
        ASSERT_EQ(L->nodeCount, DuotoneDS::kMaxNodes);
        probe::Press(s, 254 / 255.0, 0.5, Framework::ModifierLeftButton);
        EXPECT_EQ(L->nodeCount, DuotoneDS::kMaxNodes);
        EXPECT_EQ(Nodes(L).size(), size_t(DuotoneDS::kMaxNodes));
        ExpectInStep(s, 0);
    });
    EXPECT_EQ(record->inks[0].handleCount, DuotoneDS::kMaxNodes);
    EXPECT_EQ(Handles(record->inks[0]).size(), size_t(DuotoneDS::kMaxNodes));
}

} // namespace
} // namespace duo
