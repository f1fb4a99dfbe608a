/*
 * Exercises a slider with a low and a high pointer, both through its setters and through mouse
 * messages sent to its window. A press picks a drag mode from the pointer positions and the Ctrl
 * key, moves then change the values under that mode, and the parent window records notifications
 * carrying both values. Tests that need several sliders in turn tear the fixture down and set it
 * up again between them. With the usual size and range the track runs from x = 9 to x = 209, so a
 * value v lies at x = 9 + 2v.
 */
#include <memory>

#include "evk_rangectrl.h"
#include "harness.h"
#include "platform/win32/winbase.h"

namespace {

namespace In = VtlCtl::Input;
using In::Button;
constexpr int kId = 300;

class RangeTest : public WindowTest {
protected:
    // A slider 218 pixels wide and 10 high (pointer half-width 9) on 0..100.
    void Make(int w = 218, int h = 10, int min = 0, int max = 100) {
        // The class has to be registered before a window of it can be created, and the pointer
        // width is computed last, from the attached window's height. An ASSERT that fails here
        // leaves Make only, not the calling test.
        ASSERT_NE(CRangeCtrl::RegisterControlClass(), 0);
        parent = std::make_unique<ParentWindow>();
        hwnd = parent->Child(CRangeCtrl::kClassName, kId, 20, 20, w, h);
        ASSERT_TRUE(hwnd);
        EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 1)
            << "answered by the class until an object is attached";
        range = std::make_unique<CRangeCtrl>();
        ASSERT_TRUE(range->Attach(hwnd));
        range->SetRange(min, max);
        range->CalcPtrWidth();
    }
    // The slider object goes before the parent of its window. Tests register the class a varying
    // number of times, so it is unregistered until the count is 0, after the windows using it are
    // gone.
    void TearDown() override {
        range.reset();
        parent.reset();
        while (CRangeCtrl::GetRegistrationCount() > 0)
            CRangeCtrl::UnRegisterControlClass();
        WindowTest::TearDown();
    }
    std::pair<int, int> Pos() const { return {range->GetLowEndPos(), range->GetHighEndPos()}; }
    // No test expects the pair of -999, so a notification that did not come fails the comparison.
    std::pair<int, int> LastNotified() const {
        const auto n = ParentWindow::Codes(CRangeCtrl::kNotifyCode);
        if (n.empty()) return {-999, -999};
        const NMRANGECTRL r = n.back().As<NMRANGECTRL>();
        return {r.low, r.high};
    }

    std::unique_ptr<ParentWindow> parent;
    HWND hwnd = nullptr;
    std::unique_ptr<CRangeCtrl> range;
};

TEST_F(RangeTest, CoordinateMapping) {
    Make();
    EXPECT_EQ(range->GetPointerWidth(), 9);
    const std::pair<int, int> toX[] = {{50, 109}, {0, 9}, {100, 209}, {1, 11}, {99, 207}};
    for (auto [v, x] : toX)
        EXPECT_EQ(range->GetDeviceCoord(v), x) << v;
    // The inverse is (x - 9) / 2 with halves rounded away from zero: 10 gives 0.5 and so 1, 8
    // gives -0.5 and so -1. The result is not limited to the range, as 218 gives 105.
    const std::pair<int, int> toValue[] = {{10, 1},    {9, 0},     {8, -1},  {7, -1},
                                           {209, 100}, {218, 105}, {109, 50}};
    for (auto [x, v] : toValue)
        EXPECT_EQ(range->GetRangeCoord(x), v) << x;
}

TEST_F(RangeTest, Setters) {
    Make();
    // The moved pointer stops one short of the other: low 95 against high 90 becomes 89, and high
    // 5 against low 10 becomes 11. When both are set the high value wins, so 70,30 gives 29,30,
    // except at the minimum, where 0,0 has to become 0,1.
    struct Case {
        int lo, hi;   // starting pointers
        int which;    // 0 low, 1 high, 2 both
        int a, b;     // arguments
        int elo, ehi; // result
    } cases[] = {
        {10, 90, 0, 50, 0, 50, 90},  {10, 90, 0, 95, 0, 89, 90},     {10, 90, 0, -5, 0, 0, 90},
        {10, 90, 1, 50, 0, 10, 50},  {10, 90, 1, 5, 0, 10, 11},      {10, 90, 1, 500, 0, 10, 100},
        {10, 90, 2, 40, 40, 39, 40}, {10, 90, 2, 0, 0, 0, 1},        {10, 90, 2, -10, 200, 0, 100},
        {10, 90, 2, 70, 30, 29, 30}, {10, 90, 2, 100, 100, 99, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.which << " " << c.a << "," << c.b);
        range->SetRange(0, 100);
        range->SetLowAndHighEndPos(c.lo, c.hi);
        if (c.which == 0) range->SetLowEndPos(c.a);
        if (c.which == 1) range->SetHighEndPos(c.a);
        if (c.which == 2) range->SetLowAndHighEndPos(c.a, c.b);
        EXPECT_EQ(Pos(), std::make_pair(c.elo, c.ehi));
        EXPECT_LT(range->GetLowEndPos(), range->GetHighEndPos());
    }
    EXPECT_TRUE(ParentWindow::Log().empty()) << "setters do not notify";
}

TEST_F(RangeTest, ClickBesideThePointersMakesTheNearerOneJump) {
    Make();
    // Low 20 and high 80 lie at x = 49 and 169, so x = 109 is exactly between them and the tie
    // goes to the low pointer. x = 150 is value 70.5, rounded to 71.
    struct Case {
        int lo, hi, x;
        std::pair<int, int> expect;
        int mode;
    } cases[] = {
        {20, 80, 109, {50, 80}, CRangeCtrl::ModeLow},  // halfway: the low pointer
        {20, 80, 150, {20, 71}, CRangeCtrl::ModeHigh}, // nearer the high pointer
        {20, 80, 30, {11, 80}, CRangeCtrl::ModeLow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        range->SetLowAndHighEndPos(c.lo, c.hi);
        ParentWindow::Log().clear();
        In::MouseDown(hwnd, Button::Left, c.x, 5);
        EXPECT_EQ(Pos(), c.expect);
        EXPECT_EQ(range->GetMode(), c.mode);
        EXPECT_EQ(LastNotified(), c.expect);
        EXPECT_EQ(GetCapture(), hwnd);
        In::MouseUp(hwnd, Button::Left, c.x, 5);
        EXPECT_EQ(range->GetMode(), CRangeCtrl::ModeIdle);
        EXPECT_EQ(GetCapture(), nullptr);
    }
    const NMRANGECTRL rec = ParentWindow::Codes(25).back().As<NMRANGECTRL>();
    EXPECT_EQ(rec.hdr.hwndFrom, hwnd);
    EXPECT_EQ(rec.hdr.idFrom, static_cast<UINT_PTR>(kId));
}

TEST_F(RangeTest, DraggingAPointerPastTheOtherPushesIt) {
    Make();
    // The pointer under the press leads and the other gives way by one. Dragging low 20 to x = 129
    // puts it at 60 and pushes high from 40 to 61; at x = 214 the value would pass 100, so low
    // stops at 99 to leave room for high.
    struct Case {
        int lo, hi;
        int from, to; // x of the press and of the move
        std::pair<int, int> expect;
    } cases[] = {
        {20, 40, 49, 129, {60, 61}}, {20, 40, 49, 214, {99, 100}}, {60, 80, 169, 29, {9, 10}},
        {60, 80, 169, 0, {0, 1}},    {20, 40, 49, 69, {30, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        range->SetLowAndHighEndPos(c.lo, c.hi);
        ParentWindow::Log().clear();
        In::MouseDown(hwnd, Button::Left, c.from, 5);
        EXPECT_TRUE(ParentWindow::Log().empty()) << "a press on a pointer does not notify";
        In::MouseMove(hwnd, c.to, 5);
        EXPECT_EQ(Pos(), c.expect);
        EXPECT_EQ(LastNotified(), c.expect);
        In::MouseMove(hwnd, c.to, 5);
        EXPECT_EQ(ParentWindow::Codes(25).size(), 2u) << "every move notifies, also without a change";
        In::MouseUp(hwnd, Button::Left, c.to, 5);
    }
}

TEST_F(RangeTest, BothPointersUnderThePressFollowTheFirstMove) {
    Make();
    // The pointers sit at x = 109 and 111, so a press at 110 hits both. The direction of the first
    // move decides which one follows: right to 149 takes the high one to 70, left to 69 takes the
    // low one to 30.
    range->SetLowAndHighEndPos(50, 51);
    In::MouseDown(hwnd, Button::Left, 110, 5);
    EXPECT_EQ(range->GetMode(), CRangeCtrl::ModeBoth);
    In::MouseMove(hwnd, 149, 5);
    EXPECT_EQ(range->GetMode(), CRangeCtrl::ModeHigh);
    EXPECT_EQ(Pos(), std::make_pair(50, 70));
    In::MouseUp(hwnd, Button::Left, 149, 5);
    range->SetLowAndHighEndPos(50, 51);
    In::MouseDown(hwnd, Button::Left, 110, 5);
    In::MouseMove(hwnd, 69, 5);
    EXPECT_EQ(range->GetMode(), CRangeCtrl::ModeLow);
    EXPECT_EQ(Pos(), std::make_pair(30, 51));
    In::MouseUp(hwnd, Button::Left, 69, 5);
}

TEST_F(RangeTest, BandDragKeepsItsWidth) {
    Make();
    // The band shifts by the distance moved: from x = 109 to 69 is -20, so 40..60 becomes 20..40.
    // Moving to 209 would give 90..110, which does not fit, so nothing changes. In the first case
    // the low setter alone would have stopped at 42, one below high 43.
    struct Case {
        int lo, hi, press, move;
        std::pair<int, int> expect;
    } cases[] = {
        {40, 43, 89, 129, {60, 63}}, // the narrow band moves whole (not squeezed by the low setter)
        {40, 60, 109, 69, {20, 40}}, {40, 60, 109, 209, {40, 60}}, // past the maximum: stays
        {40, 60, 109, 9, {40, 60}},                                // past the minimum: stays
        {40, 60, 69, 209, {40, 60}},                               // the press outside the band: no band drag
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.press << " -> " << c.move);
        range->SetLowAndHighEndPos(c.lo, c.hi);
        ParentWindow::Log().clear();
        EvkSetKeyDown(VK_CONTROL, true);
        In::MouseDown(hwnd, Button::Left, c.press, 5);
        In::MouseMove(hwnd, c.move, 5);
        EvkSetKeyDown(VK_CONTROL, false);
        EXPECT_EQ(Pos(), c.expect);
        EXPECT_EQ(range->GetHighEndPos() - range->GetLowEndPos(), c.hi - c.lo);
        // The press at 69 is value 30, outside 40..60; with Ctrl held it neither drags nor makes a
        // pointer jump. The moves that do not fit still notify once, as their own value (0 or 100)
        // is inside the range.
        const bool band = c.press != 69;
        EXPECT_EQ(ParentWindow::Codes(25).size(), band ? 1u : 0u);
        In::MouseUp(hwnd, Button::Left, c.move, 5);
    }
}

TEST_F(RangeTest, BandMovesOutsideTheRangeAreIgnored) {
    Make();
    // x = 218 is value 105 and is skipped without moving the drag's reference point. Going back to
    // 129, value 60, then counts from the press at 50, so the band moves by 10 to 50..70. From 209
    // the shift of 50 does not fit and the band stays.
    struct Case {
        int out; // x of a move whose value is outside the range
        int back;
        std::pair<int, int> expect; // after the move back
    } cases[] = {{218, 129, {50, 70}}, {-20, 89, {30, 50}}, {32767, 109, {40, 60}}, {-32768, 209, {40, 60}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        range->SetLowAndHighEndPos(40, 60);
        ParentWindow::Log().clear();
        EvkSetKeyDown(VK_CONTROL, true);
        In::MouseDown(hwnd, Button::Left, 109, 5); // value 50, inside the band
        ASSERT_EQ(range->GetMode(), CRangeCtrl::ModeBand);
        In::MouseMove(hwnd, c.out, 5);
        EXPECT_EQ(Pos(), std::make_pair(40, 60));
        EXPECT_TRUE(ParentWindow::Log().empty()) << "no notification";
        // The band still moves from where it was last inside the range.
        In::MouseMove(hwnd, c.back, 5);
        EvkSetKeyDown(VK_CONTROL, false);
        EXPECT_EQ(Pos(), c.expect);
        EXPECT_EQ(LastNotified(), c.expect);
        EXPECT_EQ(ParentWindow::Log().size(), 1u);
        In::MouseUp(hwnd, Button::Left, c.back, 5);
    }
}

// The parent deletes the slider inside its notification (its window goes
// with it): the handler that sent it touches nothing of the object after it
// (under the address sanitizer a use of the freed object fails the test).
TEST_F(RangeTest, ParentDeletesTheSliderInsideANotification) {
    struct Case {
        bool ctrl;
        int press, move; // move 0: the press itself notifies
        int lo, hi;
    } cases[] = {
        {false, 150, 0, 20, 80},   // a jump
        {false, 49, 120, 20, 80},  // the low pointer
        {false, 169, 30, 20, 80},  // the high pointer, pushing the low one
        {false, 110, 150, 50, 51}, // both under the press
        {true, 109, 129, 40, 60},  // the band
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.press << " -> " << c.move);
        Make();
        range->SetLowAndHighEndPos(c.lo, c.hi);
        int deleted = 0;
        // reset empties range before the slider is deleted, so the check on range lets the
        // deletion happen once, even if another notification came during it.
        ParentWindow::OnNotify() = [&](const NMHDR& hdr) {
            if (hdr.code == CRangeCtrl::kNotifyCode && range) {
                range.reset();
                ++deleted;
            }
        };
        EvkSetKeyDown(VK_CONTROL, c.ctrl);
        In::MouseDown(hwnd, Button::Left, c.press, 5);
        if (c.move) In::MouseMove(hwnd, c.move, 5);
        EvkSetKeyDown(VK_CONTROL, false);
        EXPECT_EQ(deleted, 1);
        EXPECT_FALSE(IsWindow(hwnd));
        EXPECT_EQ(GetCapture(), nullptr);
        In::MouseMove(hwnd, 60, 5);
        In::MouseUp(hwnd, Button::Left, 60, 5);
        EXPECT_EQ(ParentWindow::Log().size(), 1u);
        // The hook refers to locals of this pass, so it is dropped before they go out of scope.
        // The fixture is then rebuilt, so the next Make starts without a slider or parent.
        ParentWindow::OnNotify() = nullptr;
        TearDown();
        SetUp();
    }
}

TEST_F(RangeTest, ParentDeletesTheSliderOnForwardedHelpOrMenu) {
    for (int how : {0, 1, 2}) { // context menu, help, "what's this"
        SCOPED_TRACE(how);
        Make();
        int deleted = 0;
        // The parent handles these messages during the slider's own call. OnWhatsThis, called on
        // the object directly, is still running when the object is deleted and must not touch it
        // afterwards.
        ParentWindow::OnMessage() = [&](UINT msg, WPARAM) {
            if ((msg == WM_CONTEXTMENU || msg == WM_HELP) && range) {
                range.reset();
                ++deleted;
            }
        };
        HELPINFO info{};
        info.cbSize = sizeof(HELPINFO);
        if (how == 0) SendMessageW(hwnd, WM_CONTEXTMENU, 0, 0);
        if (how == 1) SendMessageW(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        if (how == 2) range->OnWhatsThis();
        EXPECT_EQ(deleted, 1);
        EXPECT_FALSE(IsWindow(hwnd));
        ParentWindow::OnMessage() = nullptr;
        TearDown();
        SetUp();
    }
}

TEST_F(RangeTest, CaptureLossEndsTheDrag) {
    Make();
    range->SetLowAndHighEndPos(20, 80);
    In::MouseDown(hwnd, Button::Left, 49, 5);
    ASSERT_EQ(range->GetMode(), CRangeCtrl::ModeLow);
    // Another window taking the capture ends the drag at once, so the later move changes nothing
    // and sends nothing.
    SetCapture(parent->hwnd);
    EXPECT_EQ(range->GetMode(), CRangeCtrl::ModeIdle);
    ReleaseCapture();
    ParentWindow::Log().clear();
    In::MouseMove(hwnd, 150, 5);
    EXPECT_EQ(Pos(), std::make_pair(20, 80));
    EXPECT_TRUE(ParentWindow::Log().empty());
}

TEST_F(RangeTest, PaintsTwoPointers) {
    Make(218, 10);
    range->SetLowAndHighEndPos(20, 80);
    range->AddPlugIns();
    range->GetPlugIn<WWndAppearancePlugIn>()->SetBorderVisible(true);
    range->Invalidate();
    EvkPumpMessages();
    const uint32_t pen = GetSysColor(COLOR_3DDKSHADOW);
    // A COLORREF keeps red in its low byte, while Rgb returns 0xRRGGBB, so the channels are put in
    // that order before comparing.
    const uint32_t penArgb = (GetRValue(pen) << 16) | (GetGValue(pen) << 8) | GetBValue(pen);
    // The low apex is at x = 9 + 40 = 49. The high one is drawn a pixel left of its coordinate
    // 169, at 168.
    const int xl = range->GetDeviceCoord(20), xh = range->GetDeviceCoord(80) - 1;
    EXPECT_EQ(Rgb(hwnd, xl, 9), penArgb) << "apex of the low pointer";
    EXPECT_EQ(Rgb(hwnd, xh, 9), penArgb) << "apex of the high pointer";
    EXPECT_EQ(Rgb(hwnd, xl + 5, 0), penArgb) << "top edge";
    EXPECT_EQ(Rgb(hwnd, xl, 4), 0xF0F0F0u) << "inside: the background";
    EXPECT_EQ(Rgb(hwnd, (xl + xh) / 2, 9), 0xF0F0F0u);
    range->SetOrientation(0);
    range->Invalidate();
    EvkPumpMessages();
    EXPECT_EQ(Rgb(hwnd, xl, 0), penArgb) << "apex at the top";
    EXPECT_EQ(Rgb(hwnd, xl, 9), penArgb) << "base at the bottom";
    EXPECT_EQ(Rgb(hwnd, xl, 5), 0xF0F0F0u);
}

TEST_F(RangeTest, DegenerateRangesAndSizesAreGuarded) {
    // A height of 30 gives a pointer width of 29, so a window 10 wide has no track left (10 - 58
    // is negative), and 5..5 has no span. GetRangeCoord then answers the minimum and
    // GetDeviceCoord the pointer width, with no division by zero.
    Make(10, 30, 5, 5);
    EXPECT_EQ(range->GetPointerWidth(), 29);
    EXPECT_EQ(range->GetDeviceCoord(5), 29);
    EXPECT_EQ(range->GetRangeCoord(3), 5);
    In::MouseDown(hwnd, Button::Left, 3, 3);
    In::MouseMove(hwnd, 300, 3);
    In::MouseUp(hwnd, Button::Left, 300, 3);
    range->Invalidate();
    EvkPumpMessages();
    range->SetRange(INT_MIN, INT_MAX);
    EXPECT_EQ(range->GetRangeCoord(5), INT_MIN);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE);
    range->CalcPtrWidth();
    range->SetRange(0, 100);
    EXPECT_EQ(range->GetRangeCoord(50), 0);
    In::MouseDown(hwnd, Button::Left, 0, 0);
    In::MouseUp(hwnd, Button::Left, 0, 0);
}

TEST_F(RangeTest, HelpAndContextMenuGoToTheParent) {
    Make();
    HELPINFO info{};
    info.cbSize = sizeof(HELPINFO);
    // The slider fills the record with its own id and window, so whoever handles the help request
    // can tell which control it concerns.
    EXPECT_EQ(SendMessageW(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info)), 0);
    EXPECT_EQ(info.iCtrlId, kId);
    EXPECT_EQ(info.hItemHandle, hwnd);
    EXPECT_EQ(SendMessageW(hwnd, WM_HELP, 0, 0), 0) << "no record: nothing to fill";
    range->OnWhatsThis();
    EXPECT_EQ(SendMessageW(hwnd, WM_CONTEXTMENU, 1, 2), 0);
}

TEST_F(RangeTest, Registration) {
    const HINSTANCE module =
        GetModuleHandleFromAddress(reinterpret_cast<const void*>(&CRangeCtrl::RegisterControlClass));
    WNDCLASSW foreign{};
    foreign.lpfnWndProc = DefWindowProcW;
    foreign.hInstance = module;
    foreign.lpszClassName = CRangeCtrl::kClassName;
    ASSERT_NE(RegisterClassW(&foreign), 0);
    EXPECT_EQ(CRangeCtrl::RegisterControlClass(), 0) << "a class of the same name with another procedure";
    EXPECT_EQ(CRangeCtrl::GetRegistrationCount(), 0) << "not counted";
    ASSERT_TRUE(UnregisterClassW(CRangeCtrl::kClassName, module));
    // The first registration answers the class atom and the next just 1, while each adds to the
    // count. The class disappears only when the count returns to 0, so the first unregister leaves
    // it in place; one more at 0 still answers 1 and does not go negative.
    EXPECT_GT(CRangeCtrl::RegisterControlClass(), 1) << "the class atom";
    EXPECT_EQ(CRangeCtrl::RegisterControlClass(), 1);
    EXPECT_EQ(CRangeCtrl::UnRegisterControlClass(), 1);
    WNDCLASSW wc;
    EXPECT_TRUE(GetClassInfoW(module, CRangeCtrl::kClassName, &wc));
    EXPECT_EQ(CRangeCtrl::UnRegisterControlClass(), 1);
    EXPECT_FALSE(GetClassInfoW(module, CRangeCtrl::kClassName, &wc));
    EXPECT_EQ(CRangeCtrl::UnRegisterControlClass(), 1);
    EXPECT_EQ(CRangeCtrl::GetRegistrationCount(), 0);
}

TEST_F(RangeTest, SubclassedSliderDefaultsToTheDefaultProcedure) {
    ASSERT_NE(CRangeCtrl::RegisterControlClass(), 0);
    ParentWindow p;
    HWND h = p.Child(CRangeCtrl::kClassName, 5, 0, 0, 100, 10);
    CRangeCtrl sub;
    ASSERT_TRUE(sub.SubclassWindow(h));
    sub.SetRange(0, 10);
    // This window's class procedure is the slider's own, so handing unhandled messages back to it
    // would come round again. WM_USER gives 0 here, not the 1 that the class gives while no object
    // is attached.
    EXPECT_EQ(SendMessageW(h, WM_KEYDOWN, VK_LEFT, 0), 0) << "no loop back through the class procedure";
    EXPECT_EQ(SendMessageW(h, WM_USER, 0, 0), 0);
}

} // namespace

namespace {
TEST_F(RangeTest, ExtremeRangesDoNotOverflow) {
    Make();
    range->SetRange(INT_MIN, INT_MAX);
    // The pointers must differ by one without stepping past the int limits: at INT_MIN the high
    // one moves up, at INT_MAX the low one moves down.
    range->SetLowAndHighEndPos(INT_MIN, INT_MIN);
    EXPECT_EQ(Pos(), std::make_pair(INT_MIN, INT_MIN + 1));
    range->SetLowAndHighEndPos(INT_MAX, INT_MAX);
    EXPECT_EQ(Pos(), std::make_pair(INT_MAX - 1, INT_MAX));
    range->SetLowAndHighEndPos(INT_MIN, INT_MAX);
    EvkSetKeyDown(VK_CONTROL, true);
    In::MouseDown(hwnd, Button::Left, 9, 5);
    // The drag from one track end to the other is a shift of the whole span, 2^32 - 1, which an
    // int cannot hold.
    In::MouseMove(hwnd, 209, 5);
    In::MouseMove(hwnd, -30000, 5);
    EvkSetKeyDown(VK_CONTROL, false);
    In::MouseUp(hwnd, Button::Left, 0, 5);
    for (int x : {-32768, 0, 109, 32767}) {
        In::MouseDown(hwnd, Button::Left, x, 5);
        In::MouseMove(hwnd, 32767 - x, 5);
        In::MouseUp(hwnd, Button::Left, 0, 5);
        EXPECT_LT(range->GetLowEndPos(), range->GetHighEndPos());
    }
}
} // namespace

namespace {
// Ranges whose span does not fit an int (up to INT_MIN ... INT_MAX): the whole
// range is reachable with the mouse, the track's ends give the range's ends
// (pressed, dragged to or beyond them, or clicked there), and the values in
// between climb with the pointer.
TEST_F(RangeTest, RangesWiderThanAnIntReachEveryValueAndTheirEnds) {
    // -10 ... INT_MAX spans 2147483657, ten more than an int holds, so the distance between the
    // ends must be computed in a wider type.
    const std::pair<int, int> ranges[] = {
        {INT_MIN, INT_MAX}, {-10, INT_MAX}, {INT_MIN, 10}, {INT_MIN + 1, INT_MAX - 1}, {0, 10000001}};
    for (auto [min, max] : ranges) {
        SCOPED_TRACE(testing::Message() << min << " ... " << max);
        Make(218, 10, min, max); // the track runs from x = 9 to x = 209
        EXPECT_EQ(range->GetRangeCoord(9), min);
        EXPECT_EQ(range->GetRangeCoord(209), max);
        EXPECT_EQ(range->GetDeviceCoord(min), 9);
        EXPECT_EQ(range->GetDeviceCoord(max), 209);
        long long previous = range->GetRangeCoord(9);
        for (int x = 10; x <= 209; ++x) {
            const long long v = range->GetRangeCoord(x);
            ASSERT_GT(v, previous) << "x " << x;
            previous = v;
        }
        // The middle of the track is the middle of the range (to the precision
        // of the scale), three quarters along three quarters of it.
        const double span = static_cast<double>(max) - min;
        EXPECT_NEAR(range->GetRangeCoord(109), min + span / 2, span / 1e6);
        EXPECT_NEAR(range->GetRangeCoord(159), min + span * 3 / 4, span / 1e6);
        // The pointers a quarter and three quarters along.
        const int lo = range->GetRangeCoord(59), hi = range->GetRangeCoord(159);
        struct Drag {
            int press, move;
            std::pair<int, int> expect;
        } drags[] = {
            {159, 209, {lo, max}}, {159, 260, {lo, max}},   {159, 32767, {lo, max}}, {59, 9, {min, hi}},
            {59, -40, {min, hi}},  {59, -32768, {min, hi}}, {209, 0, {min, hi}}, // clicked at the right end:
                                                                                 // the high pointer jumps
                                                                                 // there (and is then
                                                                                 // dragged)
        };
        // The moves to 260, 32767, -40 and -32768 lie beyond the track and stop at the range's
        // end, unlike a band drag, which ignores values outside the range.
        for (const Drag& d : drags) {
            SCOPED_TRACE(testing::Message() << d.press << " -> " << d.move);
            range->SetLowAndHighEndPos(lo, hi);
            ParentWindow::Log().clear();
            In::MouseDown(hwnd, Button::Left, d.press, 5);
            if (d.press == 209) {
                EXPECT_EQ(Pos(), std::make_pair(lo, max)) << "the click";
                EXPECT_EQ(LastNotified(), std::make_pair(lo, max));
                In::MouseUp(hwnd, Button::Left, d.press, 5);
                In::MouseDown(hwnd, Button::Left, 9, 5); // and at the left end
                EXPECT_EQ(Pos(), std::make_pair(min, max));
                In::MouseUp(hwnd, Button::Left, 9, 5);
                continue;
            }
            In::MouseMove(hwnd, d.move, 5);
            EXPECT_EQ(Pos(), d.expect);
            EXPECT_EQ(LastNotified(), d.expect);
            In::MouseUp(hwnd, Button::Left, d.move, 5);
        }
        // The setters reach the values next to the ends.
        range->SetLowAndHighEndPos(min, max);
        // Over the full int range one pixel covers about 21 million values, so neighbouring values
        // this close are reached through the setters and not with the mouse.
        range->SetHighEndPos(max - 1);
        range->SetLowEndPos(max - 2);
        EXPECT_EQ(Pos(), std::make_pair(max - 2, max - 1));
        TearDown();
        SetUp();
    }
}
} // namespace
