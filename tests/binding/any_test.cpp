// Type-erased values: assignment with its type check, equality and ordering
// through the holder flags, typed access.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <typeinfo>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "binding/any.h"
#include "platform/utils/guid.h"

using VtlUtils::Any;
using VtlUtils::AnyCast;

namespace {

// Exercises Any through its public surface: assignment, comparison, typed access, moves, swaps and
// construction that throws. Point lists serve as values held on the heap; strings and the
// specialised failing type serve as values held inside the Any, so both storage forms are covered.
// Pointers from TryGet are compared before and after an operation to tell whether a holder was
// reused or handed over, while Type and IsEmpty show what an operation left behind. Each test
// builds its own values and shares no state with the others.
struct Point {
    double x, y;
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
    // y only breaks ties on x, so {1, 5} sorts before {1, 7}; the list ordering test depends on
    // this.
    bool operator<(const Point& o) const { return x != o.x ? x < o.x : y < o.y; }
};
using PointList = std::vector<Point>;

// A value whose copy fails partway, as a failed allocation inside a copy
// would; moves do not throw. One form lives inside the Any, one on the heap.
template <int Tag> struct FailingCopy {
    FailingCopy() = default;
    FailingCopy(const FailingCopy&) { throw std::bad_alloc(); }
    FailingCopy(FailingCopy&&) noexcept = default;
    // No move assignment is declared, so assigning even from an rvalue picks this overload and
    // throws.
    FailingCopy& operator=(const FailingCopy&) { throw std::bad_alloc(); }
    bool operator==(const FailingCopy&) const { return true; }
    bool operator<(const FailingCopy&) const { return false; }
    int word = 0;
};
using InlineFailing = FailingCopy<0>;
using HeapFailing = FailingCopy<1>;

} // namespace

// The specialisation must be seen before anything instantiates the trait for this type, and it
// cannot sit in the unnamed namespace because the template belongs to VtlUtils. HeapFailing gets
// none and keeps the default.
template <> struct VtlUtils::AnyIsInline<InlineFailing> : std::true_type {};

namespace {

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
    // The copy is taken before s1 is moved into the table, so both sides of that row hold the same
    // single guid.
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
    // The first points are equal, so the shorter list is the lesser one; that {0, 0} sorts below
    // {1, 5} plays no part.
    EXPECT_TRUE(Any(PointList{{1, 5}}) < Any(PointList{{1, 5}, {0, 0}}));
    EXPECT_FALSE(Any(PointList{{1, 7}}) < Any(PointList{{1, 5}}));
    // An empty and a one-element set differ, yet neither is less than the other. For a type
    // without ordering, "not less" both ways therefore does not mean equal.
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
    // The flag speaks of the holder, not of the characters: a string of 100 characters still
    // counts as held inside the Any.
    EXPECT_FALSE(s.IsOnHeap());
    Any moved(std::move(s));
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(AnyCast<VtlStringT>(moved).GetLength(), 100u);
    Any list(PointList{{1, 1}});
    moved.Swap(list);
    EXPECT_EQ(AnyCast<VtlStringT>(list).GetLength(), 100u);
    EXPECT_EQ(AnyCast<PointList>(moved).size(), 1u);
    // Nothing is reserved, so growing to 50 elements relocates earlier ones and puts the move
    // constructor to work on inline strings.
    std::vector<Any> many;
    for (int i = 0; i < 50; ++i)
        many.emplace_back(VtlStringT(std::to_wstring(i) + std::wstring(40, L'y')));
    EXPECT_EQ(AnyCast<VtlStringT>(many[37]), VtlStringT(L"37" + std::wstring(40, L'y')));
}

TEST(AnyTest, AConstructionThatThrowsLeavesTheAnyEmpty) {
    // Both values are passed on as const lvalues, so Emplace has to copy them and meets the
    // throwing constructor; creating them here does not throw.
    const InlineFailing inlineValue;
    const HeapFailing heapValue;
    struct Case {
        const char* name;
        Any start;
        std::function<void(Any&)> emplace;
    };
    Case cases[] = {
        {"inline into empty", Any(), [&](Any& a) { a.Emplace<InlineFailing>(inlineValue); }},
        {"inline over a string", Any(VtlStringT(L"old")),
         [&](Any& a) { a.Emplace<InlineFailing>(inlineValue); }},
        {"inline over a list", Any(PointList{{1, 2}}),
         [&](Any& a) { a.Emplace<InlineFailing>(inlineValue); }},
        {"heap into empty", Any(), [&](Any& a) { a.Emplace<HeapFailing>(heapValue); }},
        {"heap over an int", Any(7), [&](Any& a) { a.Emplace<HeapFailing>(heapValue); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Any& a = c.start;
        EXPECT_THROW(c.emplace(a), std::bad_alloc);
        // The old string, list or int is not restored: once Emplace has failed, the previous value
        // is gone.
        EXPECT_TRUE(a.IsEmpty());
        EXPECT_EQ(a.Type(), typeid(Any::null_holder_type));
        // Still usable afterwards; its destructor frees nothing it does not own.
        a = Any(42);
        EXPECT_EQ(AnyCast<int>(a), 42);
    }
    // A copy of a value that cannot be copied leaves the target empty too.
    Any src;
    // Without arguments the value is default-constructed in place, so no copy is made and nothing
    // throws.
    src.Emplace<InlineFailing>();
    Any dst(VtlStringT(L"x"));
    // Unlike a failed Emplace, this failed assignment keeps the old value: the throw comes before
    // anything is exchanged, so dst still holds its string.
    EXPECT_THROW(dst = src, std::bad_alloc);
    EXPECT_EQ(dst.Type(), typeid(VtlStringT)) << "a different type is copied aside before the swap";
}

TEST(AnyTest, MovesAndSwapsHandOverHeapHoldersWithoutAllocating) {
    // std::vector moves copyable elements during growth only if their move constructor cannot
    // throw; otherwise it would copy each Any.
    static_assert(std::is_nothrow_move_constructible_v<Any>);
    static_assert(std::is_nothrow_move_assignable_v<Any>);
    static_assert(noexcept(std::declval<Any&>().Swap(std::declval<Any&>())));

    Any list(PointList{{1, 2}});
    const PointList* held = list.TryGet<PointList>();
    Any moved(std::move(list));
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(moved.TryGet<PointList>(), held) << "the holder changes hands";

    // A value that cannot be copied still moves and swaps, inline or on heap.
    Any heap;
    heap.Emplace<HeapFailing>();
    Any small;
    small.Emplace<InlineFailing>();
    Any other(VtlStringT(L"s"));
    // Copying a HeapFailing throws, so a swap that does not throw has moved the value or handed
    // over its holder.
    EXPECT_NO_THROW(heap.Swap(other));
    EXPECT_EQ(heap.Type(), typeid(VtlStringT));
    EXPECT_EQ(other.Type(), typeid(HeapFailing));
    // After the first swap, other holds the HeapFailing, so this one trades a heap holder against
    // an inline value: small gets the former, other the latter.
    EXPECT_NO_THROW(small.Swap(other));
    EXPECT_EQ(small.Type(), typeid(HeapFailing));
    EXPECT_EQ(other.Type(), typeid(InlineFailing));
    EXPECT_FALSE(other.IsOnHeap());
    Any target(PointList{});
    EXPECT_NO_THROW(target = std::move(other));
    EXPECT_EQ(target.Type(), typeid(InlineFailing));
    EXPECT_TRUE(other.IsEmpty());
    EXPECT_EQ(small.TryGet<HeapFailing>() != nullptr, true);
    std::swap(small, target);
    EXPECT_EQ(small.Type(), typeid(InlineFailing));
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
    // Move construction of a std::vector leaves the source empty, so this shows that the list was
    // moved, not copied, into the Any.
    EXPECT_TRUE(src.empty());
    EXPECT_TRUE(a.IsOnHeap());
}

} // namespace
