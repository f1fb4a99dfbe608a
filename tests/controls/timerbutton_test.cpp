#include <memory>

#include "evk_timerbutton.h"
#include "harness.h"

namespace {

namespace In = VtlCtl::Input;
using In::Button;
constexpr int kId = 400;

class TimerButtonTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        parent = std::make_unique<ParentWindow>();
        button = std::make_unique<CTimerButton>();
        ASSERT_TRUE(button->Create(L"+", WS_VISIBLE, CRect(10, 10, 40, 30), parent->Wnd(), kId));
    }
    void TearDown() override {
        // The button goes first, while its parent window still exists, because destroying a parent
        // window destroys its children too.
        button.reset();
        parent.reset();
        WindowTest::TearDown();
    }
    std::vector<int> Counts() const {
        std::vector<int> out;
        for (const Recorded& r : ParentWindow::Codes(25))
            out.push_back(r.As<NMTIMERBUTTON>().count);
        return out;
    }
    std::unique_ptr<ParentWindow> parent;
    std::unique_ptr<CTimerButton> button;
};

TEST_F(TimerButtonTest, HoldingCountsTicksOnTheClock) {
    struct Case {
        // The holds lie on both sides of the 100 ms tick: 99 ms gives no count, and 350 ms gives
        // those at 100, 200 and 300.
        DWORD hold;
        std::vector<int> counts;
    } cases[] = {{50, {}}, {99, {}}, {100, {1}}, {350, {1, 2, 3}}, {1000, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hold);
        ParentWindow::Log().clear();
        In::MouseDown(button->m_hWnd, Button::Left, 5, 5);
        EXPECT_EQ(GetCapture(), button->m_hWnd) << "pressed as usual";
        In::Wait(c.hold);
        In::MouseUp(button->m_hWnd, Button::Left, 5, 5);
        In::Wait(1000);
        EXPECT_EQ(Counts(), c.counts);
        EXPECT_FALSE(EvkIsTimerRunning(button->m_hWnd, CTimerButton::kTimerId))
            << "the tick after release stops it";
        EXPECT_EQ(button->GetRepeatCount(), 0);
    }
    // The loop clears the log only at the start of a pass, so the records of the 1000 ms hold are
    // still there for back().
    const NMTIMERBUTTON rec = ParentWindow::Codes(25).back().As<NMTIMERBUTTON>();
    EXPECT_EQ(rec.hdr.hwndFrom, button->m_hWnd);
    EXPECT_EQ(rec.hdr.idFrom, static_cast<UINT_PTR>(kId));
}

TEST_F(TimerButtonTest, LeavingTheButtonStopsTheTicksForGood) {
    In::MouseDown(button->m_hWnd, Button::Left, 5, 5);
    In::Wait(250);
    In::MouseMove(button->m_hWnd, 100, 5); // off the button, still held
    // The tick due at 300 ms falls within this wait, with the pointer outside, and ends the
    // repeat.
    In::Wait(100);
    In::MouseMove(button->m_hWnd, 5, 5); // back over it
    In::Wait(500);
    In::MouseUp(button->m_hWnd, Button::Left, 5, 5);
    EXPECT_EQ(Counts(), (std::vector<int>{1, 2}));
}

TEST_F(TimerButtonTest, ANewPressCountsFromOne) {
    // Released between two ticks and pressed again before the next one: the
    // timer did not see the release, the press starts the count again.
    In::MouseDown(button->m_hWnd, Button::Left, 5, 5);
    In::Wait(250);
    In::MouseUp(button->m_hWnd, Button::Left, 5, 5);
    In::Wait(10);
    EXPECT_EQ(button->GetRepeatCount(), 2);
    In::MouseDown(button->m_hWnd, Button::Left, 5, 5);
    EXPECT_EQ(button->GetRepeatCount(), 0);
    In::Wait(250);
    In::MouseUp(button->m_hWnd, Button::Left, 5, 5);
    In::Wait(500);
    EXPECT_EQ(Counts(), (std::vector<int>{1, 2, 1, 2}));
}

// The parent deletes the button inside a tick's notification or its click;
// under the address sanitizer any use of the freed object fails the test.
TEST_F(TimerButtonTest, ParentDeletesTheButton) {
    for (bool onClick : {false, true}) {
        SCOPED_TRACE(onClick);
        const HWND h = button->m_hWnd;
        int deleted = 0;
        auto drop = [&] {
            if (button) {
                button.reset();
                ++deleted;
            }
        };
        if (onClick)
            ParentWindow::OnMessage() = [&](UINT msg, WPARAM wp) {
                if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) drop();
            };
        else
            ParentWindow::OnNotify() = [&](const NMHDR&) { drop(); };
        In::MouseDown(h, Button::Left, 5, 5);
        In::Wait(onClick ? 50 : 150);
        In::MouseUp(h, Button::Left, 5, 5);
        In::Wait(500);
        EXPECT_EQ(deleted, 1);
        EXPECT_FALSE(IsWindow(h));
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_FALSE(EvkIsTimerRunning(h, CTimerButton::kTimerId));
        EXPECT_EQ(Counts().size(), onClick ? 0u : 1u);
        TearDown();
        SetUp();
    }
}

TEST_F(TimerButtonTest, OtherTimersAndAClickStayOrdinary) {
    button->SetTimer(7, 50, nullptr);
    In::Wait(200);
    EXPECT_TRUE(ParentWindow::Log().empty());
    button->KillTimer(7);
    SendMessageW(button->m_hWnd, WM_TIMER, CTimerButton::kTimerId, 0); // a stray tick: not held
    EXPECT_TRUE(ParentWindow::Log().empty());
    In::MouseDown(button->m_hWnd, Button::Left, 5, 5);
    In::MouseUp(button->m_hWnd, Button::Left, 5, 5);
    In::Wait(500);
    EXPECT_TRUE(ParentWindow::Codes(25).empty());
}

TEST_F(TimerButtonTest, ParentGoneMidHold) {
    In::MouseDown(button->m_hWnd, Button::Left, 5, 5);
    In::Wait(150);
    DestroyWindow(parent->hwnd);
    In::Wait(500); // the button went with its parent: nothing fires
    EXPECT_EQ(button->m_hWnd, nullptr);
}

} // namespace
