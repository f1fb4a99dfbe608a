/*
 * Checks the window layer's classes, messages, timers, capture, focus and painting through Win32
 * calls. The fixture resets the layer, registers the class "Rec" and creates a visible 100 by 80
 * window whose procedure is Recorder. Recorder stores what it receives in the list behind Seen(),
 * and the tests read that list directly or through Count. Layer and list are shared by the whole
 * process, so the fixture resets the layer before and after a test and empties the list before it.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/win32/wingdi.h"
#include "platform/win32/winuser.h"

namespace {

std::vector<MSG>& Seen() {
    static std::vector<MSG> seen;
    return seen;
}

// Stores the message before acting on it, so a handler that throws is still counted. WM_USER + 1
// throws, and WM_USER + 2 answers 42, which tells a delivered message from the 0 that a send to
// nobody returns.
LRESULT Recorder(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    MSG m;
    m.hwnd = h;
    m.message = msg;
    m.wParam = wp;
    m.lParam = lp;
    m.time = GetTickCount();
    Seen().push_back(m);
    if (msg == WM_USER + 1) throw std::runtime_error("handler failure");
    if (msg == WM_USER + 2) return 42;
    return DefWindowProcW(h, msg, wp, lp);
}

class WindowLayer : public ::testing::Test {
protected:
    void SetUp() override {
        EvkResetWindowLayer();
        // Emptied after the reset and before the window exists, so messages sent while top is
        // created do count.
        Seen().clear();
        WNDCLASSW wc{};
        wc.lpfnWndProc = Recorder;
        wc.hInstance = reinterpret_cast<HINSTANCE>(2);
        wc.lpszClassName = L"Rec";
        // Win32 lets a class give a system colour index plus one in place of a brush; the one
        // keeps colour 0 apart from a null brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
        ASSERT_NE(RegisterClassW(&wc), 0);
        top = CreateWindowExW(0, L"Rec", L"", WS_VISIBLE, 0, 0, 100, 80, nullptr, nullptr, wc.hInstance,
                              nullptr);
        ASSERT_TRUE(top);
    }
    void TearDown() override { EvkResetWindowLayer(); }
    size_t Count(UINT msg) const {
        size_t n = 0;
        for (const MSG& m : Seen())
            n += m.message == msg;
        return n;
    }
    HWND top = nullptr;
};

TEST_F(WindowLayer, ClassesAreKnownOnceAndFoundByInstance) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Recorder;
    wc.hInstance = reinterpret_cast<HINSTANCE>(2);
    wc.lpszClassName = L"Rec";
    EXPECT_EQ(RegisterClassW(&wc), 0) << "already registered";
    WNDCLASSW info;
    EXPECT_TRUE(GetClassInfoW(reinterpret_cast<HINSTANCE>(2), L"Rec", &info));
    EXPECT_FALSE(GetClassInfoW(nullptr, L"Rec", &info)) << "not a global class";
    EXPECT_TRUE(GetClassInfoW(nullptr, L"Button", &info));
    EXPECT_FALSE(UnregisterClassW(L"Rec", reinterpret_cast<HINSTANCE>(2))) << "a window of it exists";
    DestroyWindow(top);
    EXPECT_TRUE(UnregisterClassW(L"Rec", reinterpret_cast<HINSTANCE>(2)));
    EXPECT_EQ(CreateWindowExW(0, L"Rec", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(WindowLayer, MessagesToGoneOrMadeUpWindowsReachNobody) {
    HWND child = CreateWindowExW(0, L"Rec", L"", WS_CHILD | WS_VISIBLE, 5, 5, 10, 10, top,
                                 reinterpret_cast<HMENU>(7), reinterpret_cast<HINSTANCE>(2), nullptr);
    EXPECT_EQ(GetDlgItem(top, 7), child);
    EXPECT_EQ(SendMessageW(child, WM_USER + 2, 0, 0), 42);
    DestroyWindow(top);
    EXPECT_FALSE(IsWindow(child)) << "children go with their parent";
    // A destroyed parent, its destroyed child, a handle that was never created, and null.
    for (HWND h : {top, child, reinterpret_cast<HWND>(12345), static_cast<HWND>(nullptr)}) {
        EXPECT_EQ(SendMessageW(h, WM_USER + 2, 0, 0), 0);
        EXPECT_FALSE(PostMessageW(h, WM_USER, 0, 0));
        // Windows would create a timer without a window for null; this layer is expected to refuse
        // it.
        EXPECT_EQ(SetTimer(h, 1, 10, nullptr), 0u);
    }
    EXPECT_EQ(EvkPumpMessages(), 0);
}

TEST_F(WindowLayer, AnExceptionEndsWithItsHandler) {
    EXPECT_EQ(SendMessageW(top, WM_USER + 1, 0, 0), 0);
    // The throwing message is queued first, so the second one arrives only if the pump carries on
    // after the exception.
    PostMessageW(top, WM_USER + 1, 0, 0);
    PostMessageW(top, WM_USER + 2, 0, 0);
    EXPECT_NO_THROW(EvkPumpMessages());
    EXPECT_EQ(Count(WM_USER + 2), 1u) << "the queue goes on";
}

TEST_F(WindowLayer, TimersRunOnTheTestClock) {
    SetTimer(top, 1, 100, nullptr);
    SetTimer(top, 2, 250, nullptr);
    EvkAdvanceClock(99);
    EXPECT_EQ(Count(WM_TIMER), 0u);
    // 99 + 401 brings the clock to 500, the moment both timers are due.
    EvkAdvanceClock(401);
    std::vector<std::pair<WPARAM, DWORD>> ticks;
    for (const MSG& m : Seen())
        if (m.message == WM_TIMER) ticks.push_back({m.wParam, m.time});
    // One advance delivers each period separately, in order of due time and stamped with that
    // time, not with 500. At 500 both are due and timer 1 comes first.
    const std::vector<std::pair<WPARAM, DWORD>> expect = {{1, 100}, {1, 200}, {2, 250}, {1, 300},
                                                          {1, 400}, {1, 500}, {2, 500}};
    EXPECT_EQ(ticks, expect);
    EXPECT_TRUE(KillTimer(top, 1));
    EXPECT_FALSE(KillTimer(top, 1));
    EXPECT_FALSE(EvkIsTimerRunning(top, 1));
    EXPECT_TRUE(EvkIsTimerRunning(top, 2));
}

TEST_F(WindowLayer, CaptureAndFocusChangesAreAnnounced) {
    HWND other = CreateWindowExW(0, L"Rec", L"", 0, 0, 0, 5, 5, nullptr, nullptr,
                                 reinterpret_cast<HINSTANCE>(2), nullptr);
    SetCapture(top);
    SetCapture(other);
    // The first SetCapture has no earlier holder to tell. The second tells top, with the new
    // holder in lParam.
    ASSERT_EQ(Count(WM_CAPTURECHANGED), 1u);
    EXPECT_EQ(Seen().back().hwnd, top);
    EXPECT_EQ(reinterpret_cast<HWND>(Seen().back().lParam), other);
    DestroyWindow(other);
    EXPECT_EQ(GetCapture(), nullptr) << "a destroyed holder loses the capture";
    SetFocus(top);
    EXPECT_EQ(GetFocus(), top);
    EXPECT_EQ(Count(WM_SETFOCUS), 1u);
}

TEST_F(WindowLayer, PaintingRasterOperationsAndScrolling) {
    HDC dc = GetDC(top);
    RECT all{0, 0, 100, 80};
    SetBkColor(dc, RGB(0, 0, 255));
    // With no text, ETO_OPAQUE just fills the rectangle with the background colour, here blue.
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
    struct Case {
        int rop;
        COLORREF pen;
        uint32_t expect; // 0xRRGGBB on blue
    } cases[] = {{R2_COPYPEN, RGB(255, 0, 0), 0xFF0000}, {R2_BLACK, RGB(255, 0, 0), 0x000000},
                 {R2_WHITE, RGB(0, 0, 0), 0xFFFFFF},     {R2_NOT, 0, 0xFFFF00},
                 {R2_XORPEN, RGB(0, 0, 255), 0x000000},  {R2_NOP, RGB(255, 0, 0), 0x0000FF},
                 {R2_MERGEPEN, RGB(255, 0, 0), 0xFF00FF}};
    int y = 1;
    for (const Case& c : cases) {
        HPEN pen = CreatePen(PS_SOLID, 1, c.pen);
        HGDIOBJ old = SelectObject(dc, pen);
        SetROP2(dc, c.rop);
        MoveToEx(dc, 10, y, nullptr);
        LineTo(dc, 20, y);
        EXPECT_EQ(EvkGetWindowPixel(top, 10, y) & 0xFFFFFF, c.expect) << c.rop;
        EXPECT_EQ(EvkGetWindowPixel(top, 20, y) & 0xFFFFFF, 0x0000FFu) << "the end point is not drawn";
        // The old pen goes back first, because a pen must not be deleted while a DC has it
        // selected.
        SelectObject(dc, old);
        DeleteObject(pen);
        y += 2;
    }
    EXPECT_EQ(SetROP2(dc, 0), 0) << "out of range";
    SetROP2(dc, R2_COPYPEN);
    // Scrolling moves the pixels and invalidates what was uncovered.
    ValidateRect(top, nullptr);
    ScrollWindowEx(top, 5, 0, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
    EXPECT_EQ(EvkGetWindowPixel(top, 15, 1) & 0xFFFFFF, 0xFF0000u);
    RECT update;
    ASSERT_TRUE(GetUpdateRect(top, &update, FALSE));
    // Moving right by 5 uncovers columns 0 to 4, and the right edge is exclusive. The ValidateRect
    // before the scroll keeps older damage out of this rectangle.
    EXPECT_EQ(update.left, 0);
    EXPECT_EQ(update.right, 5);
    // A paint DC touches nothing outside the update rectangle.
    InvalidateRect(top, &all, FALSE);
    ValidateRect(top, nullptr);
    RECT part{0, 0, 10, 10};
    // The update region was emptied just before, so it is now exactly this 10 by 10 part. The fill
    // below asks for the whole window, yet pixel (9, 9) is the last to turn green and (10, 10)
    // stays blue.
    InvalidateRect(top, &part, FALSE);
    PAINTSTRUCT ps;
    HDC pdc = BeginPaint(top, &ps);
    SetBkColor(pdc, RGB(0, 255, 0));
    ExtTextOutW(pdc, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
    EndPaint(top, &ps);
    EXPECT_EQ(EvkGetWindowPixel(top, 9, 9) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(EvkGetWindowPixel(top, 10, 10) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(WindowLayer, ZeroSizeWindowsPaintNothingAndKeepWorking) {
    // The negative width is expected to become 0, not to be kept or wrapped.
    HWND empty = CreateWindowExW(0, L"Rec", L"", WS_CHILD | WS_VISIBLE, 0, 0, -5, 0, top, nullptr,
                                 reinterpret_cast<HINSTANCE>(2), nullptr);
    RECT r;
    GetClientRect(empty, &r);
    EXPECT_EQ(r.right, 0);
    EXPECT_EQ(r.bottom, 0);
    InvalidateRect(empty, nullptr, TRUE);
    EvkPumpMessages();
    EXPECT_EQ(EvkGetWindowPixel(empty, 0, 0), 0u);
    // ScrollWindowEx returns 0 for an error, so this must succeed even with no pixels to move.
    EXPECT_NE(ScrollWindowEx(empty, 3, 3, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE), 0);
}

} // namespace
