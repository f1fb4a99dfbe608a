/*
 * Exercises the platform painting layer through its public calls: image lists and their images,
 * drawing into in-memory device contexts, the colour scheme, markers, timers, the cursor and PNG
 * output. Ownership is checked by letting objects count their own destructions in an int held by
 * the test, and drawing is checked by reading single pixels back. The scheme manager, the timer
 * clock and the cursor state are shared by the whole process, so tests compare against a value
 * read at the start or put the old value back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/painting/cursor.h"
#include "platform/painting/dc.h"
#include "platform/painting/image.h"
#include "platform/painting/imagelist.h"
#include "platform/painting/marker.h"
#include "platform/painting/painter.h"
#include "platform/painting/timer.h"

using namespace Framework;

namespace {

// An image that counts its destructions.
class CountedImage : public FlexibleImage {
public:
    // Keeps only the pointer, so the counter must outlive the last reference to the image.
    explicit CountedImage(int* deleted) : deleted_(deleted) {}
    ~CountedImage() override { ++*deleted_; }

private:
    int* deleted_;
};

// Same counting as for images, one level up: shows when the last handle gives up the list itself.
class CountedList : public ImageListBase {
public:
    explicit CountedList(int* deleted) : deleted_(deleted) {}
    ~CountedList() override { ++*deleted_; }

private:
    int* deleted_;
};

// Pixels read back as 0xAARRGGBB, so these two are opaque white and opaque red.
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000;
// The same colour as kRed in the type the painter takes, with alpha first.
constexpr Theme::ARGB kOpaqueRed(255, 255, 0, 0);

} // namespace

TEST(PaintingImageListHandle, CopiesShareOneListAndTheLastReleaseDeletesIt) {
    // Declared outside the block so that it is still there when the handles' destructors run; the
    // check after the block then proves that emptied handles do not delete the list again.
    int deleted = 0;
    {
        ImageList a(new CountedList(&deleted));
        EXPECT_EQ(a.GetUseCount(), 1u);
        ImageList b(a);
        ImageList c;
        c = b;
        EXPECT_EQ(a.GetUseCount(), 3u);
        EXPECT_EQ(c.get(), a.get());
        b.Release(); // an earlier copy only counts down
        EXPECT_EQ(deleted, 0);
        EXPECT_EQ(a.GetUseCount(), 2u);
        EXPECT_EQ(b.get(), nullptr);
        EXPECT_EQ(b.GetUseCount(), 0u);
        c.Release();
        EXPECT_EQ(deleted, 0);
        a.Release(); // the last use
        EXPECT_EQ(deleted, 1);
        a.Release(); // an empty handle does nothing
    }
    EXPECT_EQ(deleted, 1);
}

TEST(PaintingImageListHandle, AssigningAnotherListGivesUpTheOldOne) {
    int deletedA = 0, deletedB = 0;
    ImageList a(new CountedList(&deletedA));
    ImageList keep(a);
    ImageList b(new CountedList(&deletedB));
    // The first list drops from two uses to one and survives, while the second goes from one to
    // two.
    a = b; // a leaves the first list, which `keep` still uses
    EXPECT_EQ(deletedA, 0);
    EXPECT_EQ(keep.GetUseCount(), 1u);
    EXPECT_EQ(b.GetUseCount(), 2u);
    keep = ImageList(); // a fresh handle without a list
    EXPECT_EQ(deletedA, 1);
    // A default-made handle reports one use although it holds no list, whereas a handle emptied by
    // Release reports zero. Test the handle itself, not its count, to learn whether there is a
    // list.
    EXPECT_EQ(keep.GetUseCount(), 1u);
    EXPECT_FALSE(keep);
    ImageList& same = a;
    a = same; // self-assignment keeps the count
    EXPECT_EQ(b.GetUseCount(), 2u);
    // Moving hands over the use that `a` had, so the count stays at 2 (`b` and `moved`) and `a`
    // ends up empty.
    ImageList moved(std::move(a));
    EXPECT_EQ(b.GetUseCount(), 2u);
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(deletedB, 0);
}

TEST(PaintingImageListBase, SetItemTakesAReferenceAndReplacingReleasesTheOld) {
    int deleted = 0;
    // A maximum of 0 does not mean room for nothing: two names are stored at once further down.
    ImageList list(new ImageListBase(0));
    auto* first = new CountedImage(&deleted);
    ASSERT_TRUE(list->SetItem(L"a", first));
    first->Release(); // the creator's reference; the list keeps the image
    EXPECT_EQ(deleted, 0);

    // GetItem adds a reference for the caller, which must be released. That reference is what
    // keeps the first image alive when its name is given to the second one below.
    IImage* got = list->GetItem(L"a");
    ASSERT_EQ(got, first);
    EXPECT_EQ(list->GetItem(L"A"), nullptr); // names are case-sensitive
    EXPECT_EQ(list->GetItem(L"missing"), nullptr);

    auto* second = new CountedImage(&deleted);
    ASSERT_TRUE(list->SetItem(L"a", second));
    second->Release();
    EXPECT_EQ(list->GetCount(), 1u);
    EXPECT_EQ(deleted, 0); // `got` still holds the first image
    got->Release();
    EXPECT_EQ(deleted, 1);

    auto* third = new CountedImage(&deleted);
    ASSERT_TRUE(list->SetItem(L"b", third));
    third->Release();
    list->DeleteAllItems();
    // One from the replaced first image, plus the second under "a" and the third under "b", whose
    // only references were the list's.
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(list->GetCount(), 0u);
}

TEST(PaintingImageListBase, ListDeletionReleasesItsImagesAndMaxSizeIsKept) {
    int deleted = 0;
    {
        ImageList list(new ImageListBase(2));
        // With a maximum of 2, "x" and "y" fit and the third name is refused. SetItem takes no
        // reference when it refuses, so the Release below destroys that image at once.
        for (const wchar_t* name : {L"x", L"y", L"z"}) {
            auto* img = new CountedImage(&deleted);
            bool stored = list->SetItem(name, img);
            EXPECT_EQ(stored, std::wstring(name) != L"z") << name;
            img->Release();
        }
        EXPECT_EQ(deleted, 1);                     // "z" was refused and went with its creator's reference
        EXPECT_TRUE(list->SetItem(L"x", nullptr)); // null removes
        EXPECT_EQ(deleted, 2);
        EXPECT_FALSE(list->HasItem(L"x"));
    }
    // "y" was still stored and goes with the list, after the refused "z" and the removed "x".
    EXPECT_EQ(deleted, 3);
}

TEST(PaintingDrawParams, SanitizeNeedsADeviceContextAndTheRequiredSize) {
    ImageDC dc(20, 20);
    // The deleter frees only the small holder; the device context stays owned by `dc`, which is
    // declared first and so outlives it.
    RSVCDC ref(new __RSVDC{dc.get(), nullptr}, [](__RSVDC* p) { delete p; });
    RSVCDC empty(new __RSVDC, [](__RSVDC* p) { delete p; });
    // Width and height must both be positive and reach the requirement. A 2 by 3 rectangle passes
    // for 2, but 1 by 5 fails on its width, and right 5 with left 9 fails even for 0. A negative
    // origin does not matter: -5 to 0 is a size of 5.
    struct Case {
        RECT rect;
        int requirement;
        bool ok;
    } cases[] = {
        {{0, 0, 10, 10}, 1, true}, {{0, 0, 10, 10}, 10, true}, {{0, 0, 10, 10}, 11, false},
        {{5, 5, 5, 9}, 1, false},  {{9, 0, 5, 5}, 0, false},   {{0, 0, 2, 3}, 2, true},
        {{0, 0, 1, 5}, 2, false},  {{-5, -5, 0, 0}, 1, true},
    };
    for (const auto& c : cases) {
        IImage::DrawParams p{c.rect, {}, 0};
        EXPECT_EQ(IImage::SanitizeDrawParams(ref, p, c.requirement), c.ok)
            << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom << " req "
            << c.requirement;
        EXPECT_FALSE(IImage::SanitizeDrawParams(empty, p, c.requirement));
        EXPECT_FALSE(IImage::SanitizeDrawParams(RSVCDC(), p, c.requirement));
    }
}

TEST(PaintingPainter, FillFrameAndLinesArePixelExact) {
    ImageDC dc(12, 12);
    ClearDC(dc, kWhite);
    Painter painter(dc.get(), WindowMetrics{});
    painter.FrameRectangle(RECT{1, 1, 6, 6}, kOpaqueRed);
    EXPECT_EQ(dc.Pixel(1, 1), kRed);
    EXPECT_EQ(dc.Pixel(5, 5), kRed); // right and bottom are exclusive: the frame ends at 5
    EXPECT_EQ(dc.Pixel(6, 6), kWhite);
    EXPECT_EQ(dc.Pixel(3, 3), kWhite); // inside stays
    EXPECT_EQ(dc.Pixel(0, 0), kWhite);

    // Covers x 7 and 8 in row 7 only, since right 9 and bottom 8 are exclusive.
    painter.FillSolidRect(RECT{7, 7, 9, 8}, Theme::ARGB(255, 0, 0, 255));
    EXPECT_EQ(dc.Pixel(7, 7), 0xFF0000FFu);
    EXPECT_EQ(dc.Pixel(8, 7), 0xFF0000FFu);
    EXPECT_EQ(dc.Pixel(9, 7), kWhite);
    EXPECT_EQ(dc.Pixel(7, 8), kWhite);

    // Lines leave out their end point, in every direction.
    painter.DrawLine(0, 10, 4, 10, kOpaqueRed);
    EXPECT_EQ(dc.Pixel(0, 10), kRed);
    EXPECT_EQ(dc.Pixel(3, 10), kRed);
    EXPECT_EQ(dc.Pixel(4, 10), kWhite);
    // Drawn upwards: rows 11, 10 and 9 are painted and row 8, the end point, is not.
    painter.DrawLine(11, 11, 11, 8, kOpaqueRed);
    EXPECT_EQ(dc.Pixel(11, 11), kRed);
    EXPECT_EQ(dc.Pixel(11, 9), kRed);
    EXPECT_EQ(dc.Pixel(11, 8), kWhite);
    painter.DrawLine(7, 0, 10, 3, kOpaqueRed); // diagonal
    EXPECT_EQ(dc.Pixel(7, 0), kRed);
    EXPECT_EQ(dc.Pixel(9, 2), kRed);
    EXPECT_EQ(dc.Pixel(10, 3), kWhite);

    // Half-transparent colours blend.
    painter.FillSolidRect(RECT{3, 3, 4, 4}, Theme::ARGB(128, 0, 0, 0));
    // This pixel was still white, being inside the frame. Black at alpha 128 leaves 255 * (255 -
    // 128) / 255 = 127 of each colour channel, and the opaque background keeps alpha at 255. The
    // tolerance of 1 allows for rounding.
    uint32_t p = dc.Pixel(3, 3);
    EXPECT_EQ(p >> 24, 0xFFu);
    EXPECT_NEAR(double((p >> 16) & 0xFF), 127.0, 1.0);
}

TEST(PaintingPainter, ExtremeCoordinatesDrawOnlyTheVisiblePart) {
    ImageDC dc(4, 4);
    ClearDC(dc, kWhite);
    Painter painter(dc.get(), WindowMetrics{});
    // The width of this rectangle does not fit in a signed 32-bit integer, so it has to be clipped
    // without computing right minus left in that type.
    painter.FillSolidRect(RECT{INT32_MIN, INT32_MIN, INT32_MAX, 2}, kOpaqueRed);
    EXPECT_EQ(dc.Pixel(3, 1), kRed);
    EXPECT_EQ(dc.Pixel(3, 2), kWhite);
    painter.FrameRectangle(RECT{0, 0, 4, 4}, kOpaqueRed, 0); // no width, no frame
    // Lies on the left and bottom edges of the rectangle but below the red rows 0 and 1, so a
    // drawn frame would show here.
    EXPECT_EQ(dc.Pixel(0, 3), kWhite);
    Painter none(static_cast<HDC>(nullptr), WindowMetrics{});
    none.FillSolidRect(RECT{0, 0, 4, 4}, kOpaqueRed); // no device context: nothing
}

TEST(PaintingWindowScheme, CurrentSchemeCanBeReplaced) {
    auto& mgr = WindowSchemeMgr::GetInstance();
    // The manager is a single shared instance; the saved scheme is put back at the end so that
    // other tests see the one they expect.
    WindowScheme saved = mgr.GetCurrentScheme();
    WindowScheme s;
    s.SetColor(21, Theme::ARGB(255, 1, 2, 3));
    s.SetColor(99, Theme::ARGB(255, 9, 9, 9)); // outside the table: ignored
    mgr.SetCurrentScheme(s);
    EXPECT_EQ(mgr.GetCurrentScheme().GetColor(21), Theme::ARGB(255, 1, 2, 3));
    // Reading an index outside the table gives opaque black, not the colour that was offered for
    // it.
    EXPECT_EQ(mgr.GetCurrentScheme().GetColor(99), Theme::ARGB(255, 0, 0, 0));
    mgr.SetCurrentScheme(saved);
}

TEST(PaintingMarker, EqualityComparesEveryFieldAndOrderingUsesThePosition) {
    Marker a;
    a.id = VtlUtils::Guid::FromString(L"aa115e65-a551-492b-8af6-60390379c741");
    a.x = 1;
    a.y = 5;
    Marker b = a;
    EXPECT_EQ(a, b);
    b.points.push_back({0.5, 0.5});
    EXPECT_NE(a, b);
    b = a;
    b.movable = 1;
    EXPECT_NE(a, b);
    b = a;
    // The copy below has the very same fields, yet compares unequal, because equality follows
    // floating-point rules rather than comparing bytes.
    b.x = std::numeric_limits<double>::quiet_NaN();
    Marker c = b;
    EXPECT_NE(b, c); // NaN never matches

    Marker at17 = a;
    at17.y = 7;
    EXPECT_TRUE(a < at17);
    EXPECT_FALSE(at17 < a);
    // Has the smaller x but the larger y and still sorts first: x decides, and y counts only when
    // x is equal, as for `at17`.
    Marker at05 = a;
    at05.x = 0;
    at05.y = 9;
    EXPECT_TRUE(at05 < a);
}

TEST(PaintingWTimer, FiresOnlyWhileRunning) {
    struct Counter {
        int calls = 0;
        WTimer* timer = nullptr;
        bool stopOnFire = false;
        void OnTick() {
            ++calls;
            // Stops the timer from inside its own callback, which firing has to tolerate.
            if (stopOnFire) timer->Stop();
        }
    } counter;
    WTimer timer;
    counter.timer = &timer;
    VtlUtils::Delegate<void()> tick(&counter, &Counter::OnTick);
    timer.Subscribe(tick);
    timer.Subscribe(tick); // once only
    EXPECT_FALSE(timer.Fire());
    timer.Start(1000);
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_EQ(timer.GetInterval(), 1000u);
    EXPECT_TRUE(timer.Fire());
    EXPECT_TRUE(timer.Fire()); // keeps firing until stopped
    EXPECT_EQ(counter.calls, 2);

    counter.stopOnFire = true;
    // Never started, so it must not add to the number of fired timers returned below.
    WTimer idle;
    EXPECT_EQ(WTimer::FireRunningTimers(), 1);
    EXPECT_EQ(WTimer::FireRunningTimers(), 0); // stopped by its subscriber
    EXPECT_EQ(counter.calls, 3);
    timer.Unsubscribe(tick);
    // Running again but without a subscriber, so the call count stays at 3. The start count
    // reaches 2 because stopping does not reset it.
    timer.Start(10);
    timer.Fire();
    EXPECT_EQ(counter.calls, 3);
    EXPECT_EQ(timer.GetStartCount(), 2u);
}

// Timers fire on the headless clock each time their interval has passed,
// earliest first; a restart starts the countdown afresh.
TEST(PaintingWTimer, FiresWhenTheClockPassesItsDueTime) {
    struct Log {
        std::vector<std::pair<char, uint64_t>> firings;
        WTimer* once = nullptr;
        void A() { firings.push_back({'a', WTimer::Now()}); }
        void B() {
            firings.push_back({'b', WTimer::Now()});
            once->Stop();
        }
    } log;
    WTimer a, b;
    log.once = &b;
    a.Subscribe(VtlUtils::Delegate<void()>(&log, &Log::A));
    b.Subscribe(VtlUtils::Delegate<void()>(&log, &Log::B));
    // The clock is shared and may already have moved, so expected times are relative to this
    // reading.
    const uint64_t t0 = WTimer::Now();
    a.Start(300);
    b.Start(500);
    EXPECT_EQ(WTimer::AdvanceClock(299), 0);
    EXPECT_EQ(WTimer::AdvanceClock(1), 1);
    a.Start(300); // afresh: due 300 ms from now, not from the first start
    // Goes from 300 to 1000: `b` fires at 500 and stops itself, `a` at 600 and 900. One advance
    // can fire the same timer repeatedly, and during a callback Now gives that firing's due time,
    // not the end of the step.
    EXPECT_EQ(WTimer::AdvanceClock(700), 3);
    const std::vector<std::pair<char, uint64_t>> expected = {
        {'a', t0 + 300}, {'b', t0 + 500}, {'a', t0 + 600}, {'a', t0 + 900}};
    EXPECT_EQ(log.firings, expected);
    EXPECT_EQ(WTimer::Now(), t0 + 1000);
    a.Stop();
    EXPECT_EQ(WTimer::AdvanceClock(10000), 0);
}

TEST(PaintingCursor, SetCursorRecordsNameAndWindow) {
    // A made-up handle that is only stored and compared.
    HWND w = reinterpret_cast<HWND>(0x1234);
    unsigned before = GetCursorSetCount();
    EXPECT_TRUE(SetCursor(L"a9fca923-6e3c-d5ab-4c2f-5b039ee2e21e", PEHandle(w, 1)));
    EXPECT_EQ(GetCurrentCursor(), VtlStringT(L"a9fca923-6e3c-d5ab-4c2f-5b039ee2e21e"));
    EXPECT_EQ(GetCurrentCursorWindow(), w);
    EXPECT_FALSE(SetCursor(L"", PEHandle(w, 1)));
    // Only the accepted call raises the count.
    EXPECT_EQ(GetCursorSetCount(), before + 1);

    POINT p;
    UICUR_SetCursorPos(-3, 40);
    ASSERT_TRUE(UICUR_GetCursorPos(&p));
    EXPECT_EQ(p.x, -3);
    EXPECT_EQ(p.y, 40);
    EXPECT_FALSE(UICUR_GetCursorPos(nullptr));
}

TEST(PaintingDeviceContext, WritesAPng) {
    const char* tmp = std::getenv("EVK_TEST_TMP");
    std::string dir = tmp ? tmp : "/tmp";
    std::string cmd = "mkdir -p '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string path = dir + "/painting_dc.png";
    ImageDC dc(3, 2, 144);
    EXPECT_EQ(dc.get()->dpi, 144);
    EXPECT_EQ(GetDCWidth(dc), 3);
    EXPECT_EQ(GetDCHeight(dc), 2);
    EXPECT_EQ(dc.Pixel(0, 0), 0u); // starts transparent
    EXPECT_EQ(dc.Pixel(3, 0), 0u); // outside
    ClearDC(dc, kRed);
    ASSERT_TRUE(WriteDCToPng(dc, VtlPlatform::FromUtf8(path)));
    std::ifstream in(path, std::ios::binary);
    char sig[8] = {};
    in.read(sig, 8);
    // A PNG file starts with a non-text byte followed by the letters PNG, hence the offset of 1.
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
    EXPECT_FALSE(WriteDCToPng(nullptr, L"/tmp/never.png"));
    std::remove(path.c_str());
}
