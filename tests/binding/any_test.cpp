// Type-erased values: assignment with its type check, equality and ordering
// through the holder flags, typed access.
#include <gtest/gtest.h>

#include <typeinfo>
#include <unordered_set>
#include <vector>

#include "binding/any.h"
#include "platform/utils/guid.h"

using VtlUtils::Any;
using VtlUtils::AnyCast;

namespace {

struct Point {
    double x, y;
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
    bool operator<(const Point& o) const { return x != o.x ? x < o.x : y < o.y; }
};
using PointList = std::vector<Point>;

TEST(AnyTest, AssignmentKeepsTheHolderForTheSameTypeAndReplacesItOtherwise) {
    Any a(PointList{{1, 2}});
    Any b(PointList{{3, 4}, {5, 6}});
    const PointList* before = a.TryGet<PointList>();
    a = b;
    EXPECT_EQ(a.TryGet<PointList>(), before); // assigned in place
    EXPECT_EQ(AnyCast<PointList>(a).size(), 2u);

    Any i(7);
    i = b; // int replaced by a list
    EXPECT_EQ(i.Type(), typeid(PointList));
    EXPECT_EQ(AnyCast<PointList>(i), AnyCast<PointList>(b));

    Any e;
    e = i;
    EXPECT_TRUE(e == i);
    Any empty1, empty2;
    empty1 = empty2;
    EXPECT_TRUE(empty1.IsEmpty());
}

TEST(AnyTest, EqualityFollowsTypesAndHolderFlags) {
    std::unordered_set<VtlUtils::Guid> s1{
        VtlUtils::Guid::FromString(L"00000000-0000-0000-0000-000000000001")};
    auto s2 = s1;
    struct Case {
        Any a, b;
        int equal;
    };
    std::vector<Case> cases;
    cases.push_back({Any(), Any(), 1});
    cases.push_back({Any(), Any(1), 0});
    cases.push_back({Any(std::move(s1)), Any(std::move(s2)), 1});
    cases.push_back({Any(PointList{}), Any(std::vector<int>{}), 0}); // different types, both empty
    cases.push_back({Any(VtlStringT(L"abc")), Any(VtlStringT(L"abc")), 1});
    cases.push_back({Any(VtlStringT(L"abc")), Any(VtlStringT(L"abd")), 0});
    cases.push_back({Any(3), Any(3), 1});
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal) << i;
}

TEST(AnyTest, OrderingOfListsAndSetsHaveNone) {
    EXPECT_TRUE(Any(PointList{{1, 5}}) < Any(PointList{{1, 7}}));
    EXPECT_TRUE(Any(PointList{{1, 5}}) < Any(PointList{{1, 5}, {0, 0}}));
    EXPECT_FALSE(Any(PointList{{1, 7}}) < Any(PointList{{1, 5}}));
    std::unordered_set<VtlUtils::Guid> a, b{VtlUtils::Guid::Generate()};
    EXPECT_FALSE(Any(a) < Any(b));
    EXPECT_FALSE(Any(b) < Any(a));
    EXPECT_TRUE(Any(2) < Any(3));
}

TEST(AnyTest, TypedAccessThrowsBadCast) {
    Any empty;
    EXPECT_THROW(AnyCast<PointList>(empty), std::bad_cast);
    Any i(4);
    EXPECT_THROW(AnyCast<PointList>(i), std::bad_cast);
    EXPECT_EQ(AnyCast<int>(i), 4);
    EXPECT_EQ(AnyCast<int>(i), 4); // unchanged by the failed access
}

TEST(AnyTest, StringsSurviveMovesAndSwaps) {
    Any s(VtlStringT(std::wstring(100, L'x')));
    EXPECT_FALSE(s.IsOnHeap());
    Any moved(std::move(s));
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(AnyCast<VtlStringT>(moved).GetLength(), 100u);
    Any list(PointList{{1, 1}});
    moved.Swap(list);
    EXPECT_EQ(AnyCast<VtlStringT>(list).GetLength(), 100u);
    EXPECT_EQ(AnyCast<PointList>(moved).size(), 1u);
    std::vector<Any> many;
    for (int i = 0; i < 50; ++i)
        many.emplace_back(VtlStringT(std::to_wstring(i) + std::wstring(40, L'y')));
    EXPECT_EQ(AnyCast<VtlStringT>(many[37]), VtlStringT(L"37" + std::wstring(40, L'y')));
}

TEST(AnyTest, BoolAssignment) {
    Any a;
    a = true;
    EXPECT_TRUE(AnyCast<bool>(a));
    a = false;
    EXPECT_FALSE(AnyCast<bool>(a));
    Any b(PointList{});
    b = true;
    EXPECT_EQ(b.Type(), typeid(bool));
    EXPECT_TRUE(Any(false) < Any(true));
}

TEST(AnyTest, MovingAListInLeavesTheSourceEmpty) {
    PointList src{{1, 2}, {3, 4}};
    Any a(std::move(src));
    EXPECT_TRUE(src.empty());
    EXPECT_TRUE(a.IsOnHeap());
}

} // namespace
