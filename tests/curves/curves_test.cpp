/*
 * Checks the lookup tables that LINEDATA curves compute from their node lists, and the handling of
 * those lists. A test creates a curve with Make, shapes it with SetNodes, runs one of three
 * updates (interpolated curve, straight segments or gamma) and compares the table with literal
 * values or with LagrangeReference, a separate calculation in double. A node with level -1 is
 * inactive: it stays in the list and in nodeCount, but the updates pass over it. Changing nodes
 * leaves the table as it was until an update or a switch of mode recomputes it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "curves/line_internal.h"
#include "evk_curves.h"

namespace {

// Lets unique_ptr release a curve through LINEDestroy, together with the nodes linked into it. The
// deleter is not run for a null pointer, so a refused LINECreate needs no special care.
struct CurveDeleter {
    void operator()(LINEDATA* c) const { LINEDestroy(c); }
};
using Curve = std::unique_ptr<LINEDATA, CurveDeleter>;

Curve Make(int width, int height, int mode, int gamma = 100) {
    return Curve(LINECreate(width, height, nullptr, gamma, mode, 0));
}

// Sets the end levels and adds the inner nodes in order.
void SetNodes(LINEDATA* c, const std::vector<std::pair<int, int>>& nodes) {
    // LINECreate has already made both end nodes, so only their levels are set here and the x
    // values of the first and last pairs are ignored. They still have to read 0 and width - 1,
    // because tests pass the same list to LagrangeReference. A failing ASSERT leaves this helper,
    // not the calling test.
    c->first->y = nodes.front().second;
    c->last->y = nodes.back().second;
    for (size_t i = 1; i + 1 < nodes.size(); ++i) {
        POINT p{nodes[i].first, nodes[i].second};
        ASSERT_NE(LINEAddNode(c, &p), nullptr);
    }
}

int Update(LINEDATA* c) {
    // Picks the update by the mode the curve was created with and calls it directly. Going through
    // LINEConvToDrawMode instead could move the nodes that the test has just placed.
    switch (c->drawMode) {
    case 0:
        return LINEUpdateFromCurve(c);
    case 1:
        return LINEUpdateFromStraight(c);
    default:
        return LINEUpdateFromGamma(c);
    }
}

std::vector<std::pair<int, int>> Nodes(const LINEDATA* c) {
    std::vector<std::pair<int, int>> out;
    for (const LINENODE* n = c->first; n; n = n->next)
        out.emplace_back(n->x, n->y);
    return out;
}

// The curve's Lagrange interpolation with double products: exact while the
// products stay below 2^53.
std::vector<int> LagrangeReference(const std::vector<std::pair<int, int>>& p, int width, int height) {
    // Each x is interpolated through a window of k neighbouring nodes starting at s, with k at
    // most 4. The window moves on by one node once x passes node s + half, and stops at the last
    // full window. With nodes at 0, 64, 128, 192 and 255, half is 2, so x = 129 is the first to
    // use nodes 1 to 4.
    const int n = static_cast<int>(p.size()), k = std::min(n, 4), half = k / 2;
    std::vector<int> table(width);
    int s = 0;
    for (int x = 0; x < width; ++x) {
        if (p[s + half].first < x) ++s;
        if (s > n - k) s = n - k;
        double value = 0;
        // Sums the Lagrange terms. For nodes (0, 0), (64, 128) and (255, 255) at x = 32, the
        // middle node gives 32 * -223 / (64 * -191) * 128 = 74.7 and the last one gives -5.4; the
        // sum 69.4 is stored as 69.
        for (int j = 0; j < k; ++j) {
            double num = 1, den = 1;
            for (int i = 0; i < k; ++i) {
                if (i == j) continue;
                num *= double(x) - p[s + i].first;
                double f = double(p[s + j].first) - p[s + i].first;
                // Two nodes with the same x would make this factor zero, so it is left out of the
                // divisor.
                if (f != 0) den *= f;
            }
            value += num / den * p[s + j].second;
        }
        // Adding 0.5 before truncating rounds to the nearest level. The outer clamp then keeps a
        // curve that swings past its nodes within 0 to height - 1.
        table[x] =
            std::clamp(static_cast<int>(std::trunc(std::clamp(value + 0.5, -1.0, 1e18))), 0, height - 1);
    }
    return table;
}

TEST(LineCreate, EndNodesAndTable) {
    Curve c = Make(256, 256, 0);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->nodeCount, 2);
    // Both ends start at half the top level, (256 - 1) / 2 = 127. Creation fills just their two
    // table entries, and those between stay 0 until an update runs.
    EXPECT_EQ(Nodes(c.get()), (std::vector<std::pair<int, int>>{{0, 127}, {255, 127}}));
    EXPECT_EQ(c->first->prev, nullptr);
    EXPECT_EQ(c->last->prev, c->first);
    EXPECT_EQ(c->current, c->first);
    EXPECT_EQ(c->table[0], 127);
    EXPECT_EQ(c->table[255], 127);
    for (int x = 1; x < 255; ++x)
        ASSERT_EQ(c->table[x], 0) << x;
    EXPECT_EQ(c->gamma, 100);
    EXPECT_EQ(c->userValue, 0);

    // A null colour is black; a given colour is kept.
    EXPECT_EQ(CLR_COLORSPEC(c->colour), CLR_COLORSPEC().MakeRGB(0, 0, 0));
    CLR_COLORSPEC ink;
    ink.MakeCMYK(10, 20, 30, 40);
    Curve coloured(LINECreate(16, 4, &ink, 250, 3, 77));
    ASSERT_TRUE(coloured);
    EXPECT_EQ(CLR_COLORSPEC(coloured->colour), ink);
    EXPECT_EQ(coloured->userValue, 77);
    EXPECT_EQ(Nodes(coloured.get()), (std::vector<std::pair<int, int>>{{0, 1}, {15, 1}}));

    // The smallest curve: both end nodes share x = 0 and the single entry, and the starting level
    // is (1 - 1) / 2 = 0.
    Curve one = Make(1, 1, 0);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->table[0], 0);
}

TEST(LineCreate, RefusesEmptySizes) {
    for (auto [w, h] : std::vector<std::pair<int, int>>{{0, 256}, {256, 0}, {-5, 10}, {10, -1}})
        EXPECT_EQ(LINECreate(w, h, nullptr, 100, 0, 0), nullptr) << w << " x " << h;
}

// One row of the table test below. The expected pairs are spot checks, while identity and
// saturatedFrom extend the check over a whole range of entries.
struct TableCase {
    const char* name;
    int mode;
    int gamma;
    std::vector<std::pair<int, int>> nodes;    // end nodes included
    std::vector<std::pair<int, int>> expected; // (x, table[x])
    int identity = 0;                          // non-zero: table[x] == x everywhere
    int saturatedFrom = -1;                    // table is height - 1 from here on
};

TEST(LineUpdate, Tables) {
    // The straight and gamma rows truncate where the curve rounds. Gamma uses 255 * (x / 255) ^
    // (100 / gamma): for gamma 200 and x = 64 that is 127.75, stored as 127. The straight line
    // truncates the step, not the sum: from (3, 254) to (255, 0) the step at x = 4 is -1.008, cut
    // to -1, which gives 253. Where two nodes share an x, the later one sets that entry, here 200.
    const std::vector<TableCase> cases = {
        {"curve, two nodes", 0, 100, {{0, 0}, {255, 255}}, {}, 1},
        {"straight, two nodes", 1, 100, {{0, 0}, {255, 255}}, {}, 1},
        {"gamma 100", 3, 100, {{0, 50}, {255, 50}}, {}, 1},
        {"quadratic rises above the top",
         0,
         100,
         {{0, 0}, {64, 128}, {255, 255}},
         {{32, 69}, {64, 128}, {128, 213}, {189, 254}},
         0,
         190},
        {"cubic dips below zero, window slides at 129",
         0,
         100,
         {{0, 0}, {64, 32}, {128, 160}, {192, 224}, {255, 255}},
         {{0, 0}, {32, 0}, {96, 94}, {128, 160}, {129, 161}, {160, 198}, {224, 242}, {255, 255}}},
        {"inactive node is skipped by the curve",
         0,
         100,
         {{0, 0}, {64, 128}, {100, -1}, {255, 255}},
         {{32, 69}, {64, 128}, {100, 181}, {128, 213}},
         0,
         190},
        {"straight truncates",
         1,
         100,
         {{0, 0}, {100, 50}, {255, 255}},
         {{1, 0}, {2, 1}, {3, 1}, {99, 49}, {100, 50}, {101, 51}}},
        {"straight truncates toward zero going down",
         1,
         100,
         {{0, 255}, {3, 254}, {255, 0}},
         {{1, 255}, {2, 255}, {3, 254}, {4, 253}, {255, 0}}},
        {"inactive node is skipped by the straight line", 1, 100, {{0, 0}, {100, -1}, {255, 255}}, {}, 1},
        {"nodes sharing an x",
         1,
         100,
         {{0, 0}, {100, 10}, {100, 200}, {255, 255}},
         {{50, 5}, {100, 200}, {101, 200}}},
        {"gamma 200",
         3,
         200,
         {{0, 0}, {255, 255}},
         {{0, 0}, {1, 15}, {64, 127}, {128, 180}, {254, 254}, {255, 255}}},
        {"gamma 50", 3, 50, {{0, 0}, {255, 255}}, {{1, 0}, {64, 16}, {128, 64}, {254, 253}, {255, 255}}},
        {"gamma 0", 3, 0, {{0, 0}, {255, 255}}, {{0, 0}, {254, 0}, {255, 255}}},
        {"negative gamma: infinite at 0, clamped above",
         3,
         -100,
         {{0, 0}, {255, 255}},
         {{0, 0}, {1, 255}, {255, 255}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Curve c = Make(256, 256, k.mode, k.gamma);
        ASSERT_TRUE(c);
        // Gamma rows get nodes as well, although their levels have no effect on the table: "gamma
        // 100" has both ends at 50 and still yields table[x] == x.
        SetNodes(c.get(), k.nodes);
        EXPECT_EQ(Update(c.get()), 1);
        for (auto [x, v] : k.expected)
            EXPECT_EQ(c->table[x], v) << "x = " << x;
        for (int x = 0; x < 256; ++x) {
            ASSERT_GE(c->table[x], 0);
            ASSERT_LE(c->table[x], 255);
            if (k.identity) {
                ASSERT_EQ(c->table[x], x) << "x = " << x;
            }
        }
        if (k.saturatedFrom >= 0) {
            // The entry just before must still lie below the top, which pins the start of the flat
            // part exactly: 254 at x = 189, then 255 from 190 on.
            EXPECT_LT(c->table[k.saturatedFrom - 1], 255);
            for (int x = k.saturatedFrom; x < 256; ++x)
                ASSERT_EQ(c->table[x], 255) << "x = " << x;
        }
        // Inactive nodes are counted too, and an update neither adds nor drops nodes.
        EXPECT_EQ(c->nodeCount, static_cast<int>(k.nodes.size()));
    }
}

TEST(LineUpdate, GammaOnlyInGammaMode) {
    // On a curve in another mode the gamma update returns 0 and writes nothing, which the marker
    // 99 shows.
    Curve c = Make(256, 256, 0);
    c->table[10] = 99;
    EXPECT_EQ(LINEUpdateFromGamma(c.get()), 0);
    EXPECT_EQ(c->table[10], 99);

    // With width 1 the span width - 1 is zero, yet the update succeeds and sets the one entry to
    // 0.
    Curve one = Make(1, 256, 3);
    one->table[0] = 42;
    EXPECT_EQ(LINEUpdateFromGamma(one.get()), 1);
    EXPECT_EQ(one->table[0], 0);
}

TEST(LineUpdate, StraightStaysInsideTheTable) {
    // Nodes edited by hand outside the curve's ranges: the line is cut to the
    // table and its values to the output range.
    Curve c = Make(64, 32, 1);
    SetNodes(c.get(), {{0, 0}, {20, 10}, {40, 5}, {63, 31}});
    c->first->next->y = 1000;      // above the top
    c->first->next->next->x = 500; // past the end
    c->last->y = -1;               // an inactive end node: stop there all the same
    // The nodes now run (0, 0), (20, 1000), (500, 5), (63, -1). The first segment reaches 500 at x
    // = 10, and the second is still near 998 at x = 21, so both entries are clamped to 31. The
    // second segment also has to stop at x = 63, where the table ends.
    EXPECT_EQ(LINEUpdateFromStraight(c.get()), 1);
    for (int x = 0; x < 64; ++x) {
        EXPECT_GE(c->table[x], 0) << x;
        EXPECT_LE(c->table[x], 31) << x;
    }
    EXPECT_EQ(c->table[0], 0);
    EXPECT_EQ(c->table[10], 31); // 500 / 1, clamped
    EXPECT_EQ(c->table[21], 31);

    Curve neg = Make(16, 16, 1);
    SetNodes(neg.get(), {{0, 15}, {5, 0}, {15, 15}});
    neg->first->x = -10; // a first node moved left of the table
    EXPECT_EQ(LINEUpdateFromStraight(neg.get()), 1);
    EXPECT_EQ(neg->table[0], 5); // the segment from (-10, 15) to (5, 0), seen from x = 0
    EXPECT_EQ(neg->table[5], 0);
}

// Requires equality in every entry, not just closeness. A cubic term multiplies three differences
// of up to 4095, about 6.9e10, which is beyond 32 bits but well below 2^53, so the products in the
// reference are exact.
TEST(LineUpdate, WideCurvesMatchDoublePrecision) {
    struct {
        int width;
        std::vector<std::pair<int, int>> nodes;
    } cases[] = {
        {2000, {{0, 0}, {300, 900}, {700, 400}, {1200, 1500}, {1600, 1000}, {1999, 1999}}},
        {4096, {{0, 4095}, {1000, 100}, {3000, 3000}, {4095, 0}}},
        {4096, {{0, 0}, {17, 4000}, {4000, 17}, {4095, 4095}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.width);
        Curve c = Make(k.width, k.width, 0);
        ASSERT_TRUE(c);
        SetNodes(c.get(), k.nodes);
        EXPECT_EQ(LINEUpdateFromCurve(c.get()), 1);
        std::vector<int> reference = LagrangeReference(k.nodes, k.width, k.width);
        EXPECT_EQ(std::vector<int>(c->table, c->table + k.width), reference);
    }
}

TEST(LineUpdate, VeryWideCurveStaysFinite) {
    // Products beyond 64 bits: the result follows the double reference within rounding.
    const int width = 3000000;
    const std::vector<std::pair<int, int>> nodes = {
        {0, 0}, {1000000, 900}, {2000000, 100}, {width - 1, 1000}};
    Curve c = Make(width, 1001, 0);
    ASSERT_TRUE(c);
    SetNodes(c.get(), nodes);
    EXPECT_EQ(LINEUpdateFromCurve(c.get()), 1);
    std::vector<int> reference = LagrangeReference(nodes, width, 1001);
    // Samples about 300 of the three million entries. The tolerance of 1 allows for values next to
    // a rounding boundary; at the node itself the level must be exact.
    for (int x = 0; x < width; x += 9973)
        ASSERT_NEAR(c->table[x], reference[x], 1) << x;
    EXPECT_EQ(c->table[1000000], 900);
}

TEST(LineNodes, AddNode) {
    Curve c = Make(256, 256, 1);
    c->table[7] = 5;
    // An inner node has to lie strictly between the end nodes, so 0 and 255 are refused along with
    // the values outside the table.
    for (int x : {-1, 0, 255, 256}) {
        POINT p{x, 10};
        EXPECT_EQ(LINEAddNode(c.get(), &p), nullptr) << x;
    }
    EXPECT_EQ(LINEAddNode(c.get(), nullptr), nullptr);
    EXPECT_EQ(LINEAddNode(nullptr, nullptr), nullptr);
    EXPECT_EQ(c->nodeCount, 2);

    // The nodes are added out of order on purpose: 50 comes after 100 and must still be linked
    // before it.
    POINT a{100, 1}, b{50, 2}, same{100, 3}, inactive{100, -1};
    LINENODE* na = LINEAddNode(c.get(), &a);
    LINENODE* nb = LINEAddNode(c.get(), &b);
    LINENODE* ns = LINEAddNode(c.get(), &same);
    LINENODE* ni = LINEAddNode(c.get(), &inactive);
    ASSERT_TRUE(na && nb && ns && ni);
    // Equal x goes after the nodes already there; an inactive one counts like any other.
    EXPECT_EQ(Nodes(c.get()), (std::vector<std::pair<int, int>>{
                                  {0, 127}, {50, 2}, {100, 1}, {100, 3}, {100, -1}, {255, 127}}));
    EXPECT_EQ(c->nodeCount, 6);
    EXPECT_EQ(ns->prev, na);
    EXPECT_EQ(ni->next, c->last);
    EXPECT_EQ(c->last->prev, ni);
    EXPECT_EQ(c->current, c->first);
    EXPECT_EQ(c->table[7], 5); // adding does not recompute
}

TEST(LineNodes, DeleteNode) {
    Curve c = Make(256, 256, 1);
    SetNodes(c.get(), {{0, 0}, {50, 50}, {100, 100}, {255, 255}});
    LINENODE* inner = c->first->next;
    // The current node is set to a neighbour of the node to be deleted, so the later check shows
    // that a deletion returns current to the first node even when current itself survives.
    c->current = inner->next;

    EXPECT_EQ(LINEDeleteNode(c.get(), c->first), 0);
    EXPECT_EQ(LINEDeleteNode(c.get(), c->last), 0);
    EXPECT_EQ(c->current, inner->next); // unchanged by a refusal
    EXPECT_EQ(c->nodeCount, 4);

    Curve other = Make(256, 256, 1);
    POINT p{10, 10};
    // A node from another curve must be recognised as foreign and refused, which leaves both lists
    // and their counts intact.
    LINENODE* foreign = LINEAddNode(other.get(), &p);
    EXPECT_EQ(LINEDeleteNode(c.get(), foreign), 0);
    EXPECT_EQ(other->nodeCount, 3);

    // From here on inner points to a deleted node and must not be read again.
    EXPECT_EQ(LINEDeleteNode(c.get(), inner), 1);
    EXPECT_EQ(c->nodeCount, 3);
    EXPECT_EQ(c->current, c->first);
    EXPECT_EQ(Nodes(c.get()), (std::vector<std::pair<int, int>>{{0, 0}, {100, 100}, {255, 255}}));
    EXPECT_EQ(c->first->next->prev, c->first);

    c->current = c->last;
    // A null node counts as success: nothing is removed, but current still goes back to the first
    // node.
    EXPECT_EQ(LINEDeleteNode(c.get(), nullptr), 1);
    EXPECT_EQ(c->current, c->first);
    EXPECT_EQ(c->nodeCount, 3);
    EXPECT_EQ(LINEDeleteNode(nullptr, nullptr), 0);
}

TEST(LineMode, SwitchSeedsNodesFromTheTable) {
    Curve c = Make(256, 256, 3, 200);
    SetNodes(c.get(), {{0, 0}, {10, 10}, {20, -1}, {255, 255}});
    ASSERT_EQ(LINEUpdateFromGamma(c.get()), 1);

    EXPECT_EQ(LINEConvToDrawMode(c.get(), 0), 1);
    EXPECT_EQ(c->drawMode, 0);
    // Inner nodes spread at (width - 1) k / 3, levels read from the gamma table;
    // the inactive one becomes active.
    EXPECT_EQ(Nodes(c.get()), (std::vector<std::pair<int, int>>{{0, 0}, {85, 147}, {170, 208}, {255, 255}}));
    EXPECT_EQ(c->table[85], 147);
    // The switch recomputes the table at once, here as a cubic through the four seeded nodes.
    EXPECT_EQ(std::vector<int>(c->table, c->table + 256),
              LagrangeReference({{0, 0}, {85, 147}, {170, 208}, {255, 255}}, 256, 256));

    // Between curve and straight the nodes stay.
    c->first->next->x = 40;
    EXPECT_EQ(LINEConvToDrawMode(c.get(), 1), 1);
    EXPECT_EQ(c->first->next->x, 40);
    EXPECT_EQ(c->table[20], 20 * 147 / 40);
}

// Links an inner node right after the first node, bypassing LINEAddNode's
// range check (which refuses every inner node on curves this narrow).
void InsertAfterFirst(LINEDATA* c, int x, int y) {
    auto* n = static_cast<LINENODE*>(calloc(1, sizeof(LINENODE)));
    ASSERT_NE(n, nullptr);
    n->x = x;
    n->y = y;
    // The node is linked fully before first->next is overwritten, since that pointer is the way to
    // the old neighbour. Once linked, the node belongs to the curve and is released with it, and
    // nodeCount has to be raised by hand.
    n->prev = c->first;
    n->next = c->first->next;
    c->first->next->prev = n;
    c->first->next = n;
    ++c->nodeCount;
}

TEST(LineMode, NarrowCurvesKeepInnerNodesWhereAddNodeWouldPutThem) {
    using Nodes_ = std::vector<std::pair<int, int>>;
    struct Row {
        int width;
        std::vector<int> innerX; // inner nodes before the switch
        Nodes_ after;            // nodes after gamma (100) -> straight
        std::vector<int> table;
    };
    // Even spacing (width - 1) * k / (inner + 1) puts three inner nodes on width 3 at 0, 1 and 1;
    // the 0 is raised to 1, the lowest inner x. Four on width 4 come to 0, 1, 1 and 2, and end at
    // 1, 1, 1 and 2. The levels come from the gamma table, those of the end nodes included, which
    // is why the ends no longer hold their starting 127.
    const Row rows[] = {
        {3, {1, 1, 1}, {{0, 0}, {1, 127}, {1, 127}, {1, 127}, {2, 255}}, {0, 127, 255}},
        {4, {1, 2, 2, 2}, {{0, 0}, {1, 85}, {1, 85}, {1, 85}, {2, 170}, {3, 255}}, {0, 85, 170, 255}},
        // No inner level at all: the inner nodes are made inactive.
        {2, {0}, {{0, 0}, {0, -1}, {1, 255}}, {0, 255}},
        {1, {0, 0}, {{0, 0}, {0, -1}, {0, -1}, {0, 0}}, {0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.width);
        Curve c = Make(r.width, 256, 3);
        // Each insertion lands right behind the first node, so going through innerX backwards
        // leaves the nodes in the order written in the row.
        for (auto it = r.innerX.rbegin(); it != r.innerX.rend(); ++it)
            InsertAfterFirst(c.get(), *it, 5);
        ASSERT_EQ(LINEUpdateFromGamma(c.get()), 1);
        ASSERT_EQ(LINEConvToDrawMode(c.get(), 1), 1);
        EXPECT_EQ(Nodes(c.get()), r.after);
        EXPECT_EQ(std::vector<int>(c->table, c->table + r.width), r.table);
        for (const LINENODE* n = c->first->next; n != c->last; n = n->next)
            if (n->y != -1) {
                EXPECT_TRUE(n->x > c->first->x && n->x < c->last->x) << n->x;
            }
    }
}

TEST(LineUpdate, StraightWritesTheOneEntryOfAWidthOneCurve) {
    struct Row {
        int firstY, lastY, height, expected;
    };
    // Both end nodes sit at x = 0 and compete for one entry. The last node wins, so levels 30 and
    // 100 give 100, and the result is clamped to 0 to height - 1.
    const Row rows[] = {{100, 100, 256, 100}, {30, 100, 256, 100}, {300, 300, 256, 255}, {-5, -5, 256, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.lastY);
        Curve c = Make(1, r.height, 3);
        ASSERT_EQ(LINEUpdateFromGamma(c.get()), 1);
        ASSERT_EQ(c->table[0], 0); // the earlier mode's value
        ASSERT_EQ(LINEConvToDrawMode(c.get(), 1), 1);
        // Set after the switch, because leaving gamma mode overwrites the end levels with those of
        // the table.
        c->first->y = r.firstY;
        c->last->y = r.lastY;
        EXPECT_EQ(LINEUpdateFromStraight(c.get()), 1);
        EXPECT_EQ(c->table[0], r.expected);
        // A curve of two active nodes goes the same way.
        c->table[0] = 7;
        EXPECT_EQ(LINEUpdateFromCurve(c.get()), 1);
        EXPECT_EQ(c->table[0], r.expected);
    }
}

TEST(LineMode, SameNegativeAndOtherModes) {
    Curve c = Make(256, 256, 1);
    SetNodes(c.get(), {{0, 0}, {100, 30}, {255, 255}});
    // A straight update would put 5 * 30 / 100 = 1 here, so the 99 shows that nothing was
    // recomputed.
    c->table[5] = 99;
    EXPECT_EQ(LINEConvToDrawMode(c.get(), 1), 1); // same mode: nothing at all
    EXPECT_EQ(c->table[5], 99);

    EXPECT_EQ(LINEConvToDrawMode(c.get(), -4), 1); // stored, nothing computed
    EXPECT_EQ(c->drawMode, -4);
    EXPECT_EQ(c->table[5], 99);

    EXPECT_EQ(LINEConvToDrawMode(c.get(), 2), 1); // not recomputed
    EXPECT_EQ(c->table[5], 99);

    EXPECT_EQ(LINEConvToDrawMode(c.get(), 3), 1);
    EXPECT_EQ(c->table[5], 5); // gamma 100

    // From gamma to straight with three nodes: the inner one moves to 127.
    EXPECT_EQ(LINEConvToDrawMode(c.get(), 1), 1);
    EXPECT_EQ(Nodes(c.get()), (std::vector<std::pair<int, int>>{{0, 0}, {127, 127}, {255, 255}}));
    EXPECT_EQ(LINEConvToDrawMode(nullptr, 1), 0);
}

TEST(LineUpdate, CurveHandsOverToStraightAndRejectsNull) {
    Curve c = Make(256, 256, 0);
    // With the inner node inactive just two nodes count, and the curve update passes the work to
    // the straight one: 12800 / 255 gives 50.
    SetNodes(c.get(), {{0, 0}, {128, -1}, {255, 100}});
    EXPECT_EQ(LINEUpdateFromCurve(c.get()), 1);
    EXPECT_EQ(c->table[128], 128 * 100 / 255);
    EXPECT_EQ(LINEUpdateFromCurve(nullptr), 0);
    EXPECT_EQ(LINEUpdateFromStraight(nullptr), 0);
    EXPECT_EQ(LINEUpdateFromGamma(nullptr), 0);
    EXPECT_EQ(LINEDestroy(nullptr), 0);
}

} // namespace
