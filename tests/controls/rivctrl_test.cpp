/*
 * Drives a CRIVCtrl image view inside a test parent window with simulated mouse, keyboard, wheel
 * and timer input, then checks its state, the pixels it paints and the notifications it sends to
 * that parent. The fixture builds the parent window, the control's window, a display and the view
 * in that order, and takes them down with the view first. Window coordinates grow downwards from
 * the top left, while image coordinates grow upwards from the bottom left, so vertical
 * expectations change sign between the two. Notifications are read back from a log in
 * ParentWindow, and the waits are measured against a settle delay of 250 ms. Tests that loop over
 * cases call TearDown and SetUp by hand so that each round starts with new windows.
 */
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "evk_rivctrl.h"
#include "harness.h"

namespace {

using VtlCtl::Input::Button;
namespace In = VtlCtl::Input;

// Dialog item id of the control. Initialize finds the window by it and notifications carry it in
// idFrom; ViewsKeptInStep puts a second view at kId + 1.
constexpr int kId = 100;
// Key under which WheelMatrix stores the wheel setting in the application's options. The setting
// is a string, and its text decides whether the plain wheel zooms or pans.
const wchar_t kWheelOption[] = L"c027a920-db73-7aa0-4831-4d9538030b7a";
// Ids of the two modifiers that WheelMatrix switches on and off. They swap the wheel between
// zooming and panning or turn the pan sideways, depending on the option.
const WCmnUI_Guid kModA(L"7cece7b7-99fe-4730-bf26-f748878ffc3b");
const WCmnUI_Guid kModB(L"25972b63-6307-43b0-91be-f4223640f130");

// The image belongs to the fixture and the view only refers to it: one test writes pixels straight
// into it after SetImage and expects them on screen. It therefore has to live as long as a view
// may paint it.
class RivTest : public WindowTest {
protected:
    // The default size leaves a display area of 400 by 300 pixels, because the view keeps a frame
    // of 2 pixels on each side. A failed ASSERT here ends only this helper, not the calling test.
    // Within one test, call it again only after TearDown.
    void Make(int w = 404, int h = 304) {
        ASSERT_EQ(CRIVCtrl::RegisterControlClass(), 1);
        parent = std::make_unique<ParentWindow>();
        child = parent->Child(CRIVCtrl::kClassName, kId, 10, 10, w, h);
        ASSERT_TRUE(child);
        display = RIPInitializeDisplayEx(GetDC(parent->hwnd));
        riv = std::make_unique<CRIVCtrl>();
        ASSERT_EQ(riv->Initialize(parent->Wnd(), kId, display), 1);
    }
    // Shows a plain image, so the pixel checks hold at any pan or zoom. It overwrites the image
    // pointer without freeing the previous one, so a caller that shows a second image must destroy
    // the first.
    void Show(int w, int h, COLORREF colour = RGB(200, 100, 50)) {
        image = MakeImage(w, h, [&](int, int) { return colour; });
        ASSERT_EQ(riv->SetImage(image, nullptr, nullptr, nullptr, nullptr), 1);
    }
    // Also called in the middle of tests, always followed by SetUp so that the framework's own
    // final call finds a matching state. The view goes first, since it refers to the window, the
    // image and the display released after it.
    void TearDown() override {
        riv.reset();
        parent.reset();
        RIPDestroyImage(image);
        // Cleared so that a second TearDown in the same test does not hand over the freed image
        // again.
        image = nullptr;
        RIPShutdownDisplay(display);
        display = nullptr;
        // The registration count is static and outlives the fixture, so it is drained to zero
        // here. Otherwise the class would leak into the next test and
        // RegistrationCountNeverGoesBelowZero would start from the wrong count.
        while (CRIVCtrl::GetRegistrationCount() > 0)
            CRIVCtrl::UnRegisterControlClass();
        WindowTest::TearDown();
    }
    // Returns the zoom as numerator and denominator exactly as the view stores them, not reduced:
    // a fitted view reads {38, 100}. GetZoom's result code is dropped, and without an image the
    // pair is {0, 0}.
    std::pair<int, int> Zoom() {
        int n = 0, d = 0;
        riv->GetZoom(&n, &d);
        return {n, d};
    }
    // Returns the image point at the centre of the view, with y counted from the bottom row.
    POINT Pan() {
        POINT p{};
        riv->GetPan(&p);
        return p;
    }

    std::unique_ptr<ParentWindow> parent;
    // Plain handle, owned by the parent window. It stays valid after riv is reset, which the
    // deletion tests depend on.
    HWND child = nullptr;
    _RDISPLAY* display = nullptr;
    _RIMAGE* image = nullptr;
    // Tests reset this early to delete the object while its window lives on.
    std::unique_ptr<CRIVCtrl> riv;
};

// Covers a view that is initialized but has no image: setters and zoom steps return 0, and input
// sends neither a pan nor a pick.
TEST_F(RivTest, WithoutAnImageNothingHappensAndGettersReadZero) {
    Make();
    // The outputs start with values other than zero, so the zeros below prove that the getters
    // write them even when they return 0.
    int n = 7, d = 7;
    POINT p{5, 5};
    RECT r{1, 1, 1, 1};
    EXPECT_EQ(riv->GetZoom(&n, &d), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(riv->GetPan(&p), 0);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(riv->GetPanAndZoom(&n, &d, &p), 0);
    EXPECT_EQ(riv->GetCurrentDevRect(&r), 0);
    EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
    EXPECT_EQ(riv->ZoomInOneLevel(nullptr), 0);
    EXPECT_EQ(riv->ZoomToFit(1), 0);
    EXPECT_EQ(riv->SetPan(&p), 0);
    EXPECT_EQ(riv->SetZoom(2, 1), 0);
    riv->SetState(CRIVCtrl::StateHand);
    In::MouseDown(child, Button::Left, 50, 50);
    In::MouseMove(child, 90, 90);
    In::MouseUp(child, Button::Left, 90, 90);
    riv->SetState(CRIVCtrl::StatePick);
    In::MouseDown(child, Button::Left, 50, 50);
    In::MouseUp(child, Button::Left, 50, 50);
    // Well past the settle delay, so a late notification would have arrived by now.
    In::Wait(1000);
    EXPECT_TRUE(ParentWindow::Codes(RIVN_PANNED).empty());
    EXPECT_TRUE(ParentWindow::Codes(RIVN_PIXELPICKED).empty());
    EXPECT_EQ(riv->SetImage(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(RivTest, InitializeRefusals) {
    Make();
    // Stays uninitialized throughout, so each refusal below is due to the argument and not to an
    // earlier success.
    CRIVCtrl other;
    EXPECT_EQ(riv->Initialize(parent->Wnd(), kId, display), 0) << "second call";
    EXPECT_EQ(other.Initialize(nullptr, kId, display), 0);
    EXPECT_EQ(other.Initialize(parent->Wnd(), kId, nullptr), 0);
    EXPECT_EQ(other.Initialize(parent->Wnd(), 0, display), 0);
    EXPECT_EQ(other.Initialize(parent->Wnd(), 999, display), 0) << "no such item";
}

// One starting zoom n:d with the return value and resulting zoom of a single step in, and of a
// single step out taken from the same start.
struct StepCase {
    int n, d;
    int inResult, inN, inD;
    int outResult, outN, outD;
};

// A step moves to a neighbouring power of two, so a zoom lying between two powers snaps to one:
// 12:1 goes in to 16:1 and out to 8:1.
TEST_F(RivTest, ZoomStepsRunThroughPowersOfTwoAndSnap) {
    Make();
    Show(1000, 800);
    // Fractions close to a power step as that power does. 24:100 is about 1:4.17 and goes to 1:2
    // or 1:8, just like 1:4, and 33:2 goes out to 8:1, just like 16:1. A refused step returns 0
    // and leaves the zoom as it was, even an odd one such as 33:2.
    const StepCase cases[] = {
        {1, 1, 1, 2, 1, 1, 1, 2},    {2, 1, 1, 4, 1, 1, 1, 1},    {8, 1, 1, 16, 1, 1, 4, 1},
        {12, 1, 1, 16, 1, 1, 8, 1},  {16, 1, 0, 16, 1, 1, 8, 1},  {1, 16, 1, 1, 8, 1, 1, 32},
        {1, 32, 1, 1, 16, 0, 1, 32}, {24, 100, 1, 1, 2, 1, 1, 8}, {150, 100, 1, 2, 1, 1, 1, 1},
        {60, 100, 1, 1, 1, 1, 1, 2},
        // The limits: out refused from 1:25 on, in refused from 16:1 on.
        {1, 24, 1, 1, 16, 1, 1, 32}, {1, 25, 1, 1, 16, 0, 1, 25}, {15, 1, 1, 16, 1, 1, 8, 1},
        {31, 2, 1, 16, 1, 1, 8, 1},  {33, 2, 0, 33, 2, 1, 8, 1},  {1, 3, 1, 1, 2, 1, 1, 4},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << ":" << c.d);
        ASSERT_EQ(riv->SetZoom(c.n, c.d), 1);
        EXPECT_EQ(riv->ZoomInOneLevel(nullptr), c.inResult);
        EXPECT_EQ(Zoom(), std::make_pair(c.inN, c.inD));
        // Set again because the step in has moved the zoom; both steps must be judged from the
        // same start.
        ASSERT_EQ(riv->SetZoom(c.n, c.d), 1);
        EXPECT_EQ(riv->ZoomOutOneLevel(nullptr), c.outResult);
        EXPECT_EQ(Zoom(), std::make_pair(c.outN, c.outD));
    }
    EXPECT_EQ(riv->SetZoom(0, 1), 0) << "zero and negative zooms are refused";
    EXPECT_EQ(riv->SetZoom(1, -2), 0);
    EXPECT_EQ(riv->SetPanAndZoom(-1, 1, nullptr), 0);
    // The last case, 1:3, stepped out to 1:4, so this shows that the three refused calls changed
    // nothing.
    EXPECT_EQ(Zoom(), std::make_pair(1, 4));
}

// The fitted zoom is the smaller of the two side ratios, as a whole percentage. For 3000 by 2000
// in 400 by 300 these are 13.3 and 15, giving 13.
TEST_F(RivTest, ZoomToFit) {
    Make(404, 304);
    struct Case {
        // allow permits enlarging: without it the 100 by 100 image stays at 100 instead of 300. n
        // is the expected percentage. The 50000 pixel wide image would need 0.8 and stops at the
        // lower limit of 4.
        int w, h, allow, n;
    } cases[] = {
        {100, 100, 1, 300}, {100, 100, 0, 100}, {3000, 2000, 1, 13}, {50000, 10, 1, 4}, {400, 300, 1, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " allow " << c.allow);
        // Show replaces the pointer without freeing the old image, so the previous round's image
        // is released here.
        RIPDestroyImage(image);
        Show(c.w, c.h);
        EXPECT_EQ(riv->ZoomToFit(c.allow), 1);
        EXPECT_EQ(Zoom(), std::make_pair(c.n, 100));
    }
}

// Guards against rounding that creeps: feeding GetPan's answer back into SetPan must be a fixed
// point, even where the first call had to round or clamp.
TEST_F(RivTest, SetPanThenGetPanGivesTheSamePointAtEveryZoom) {
    Make();
    Show(1000, 800);
    const std::pair<int, int> zooms[] = {{1, 1}, {2, 1}, {4, 1}, {1, 2}, {3, 2}, {13, 100}};
    const POINT points[] = {{500, 400}, {333, 401}, {600, 257}, {501, 399}};
    for (auto [n, d] : zooms) {
        // The null point changes the zoom alone; the points to test are set one by one below.
        ASSERT_EQ(riv->SetPanAndZoom(n, d, nullptr), 1);
        for (POINT p : points) {
            SCOPED_TRACE(testing::Message() << n << ":" << d << " at " << p.x << "," << p.y);
            RECT visible;
            riv->SetPan(&p);
            riv->GetCurrentDevRect(&visible);
            POINT q = Pan();
            // Inside the panning limits the point comes back (reduced, a window
            // pixel stands for d / n image pixels, so within that); views kept
            // in step by handing the pan on never drift.
            if (visible.left > 0 && visible.right < 999 && visible.bottom > 0 && visible.top < 799) {
                // The number of image pixels under one window pixel, rounded up, less one: 1:2
                // gives (2 + 1 - 1) / 1 - 1 = 1. Enlarged or at 1:1 there is no tolerance. 13:100
                // shows the whole image at 130 by 104, so there only the repeat check below
                // applies.
                const int slack = n >= d ? 0 : (d + n - 1) / n - 1;
                EXPECT_LE(std::abs(q.x - p.x), slack);
                EXPECT_LE(std::abs(q.y - p.y), slack);
            }
            // Five repeats let even a drift of one pixel per call show up against q.
            for (int i = 0; i < 5; ++i)
                riv->SetPan(&q);
            POINT r = Pan();
            EXPECT_EQ(r.x, q.x);
            EXPECT_EQ(r.y, q.y);
        }
    }
}

// The requested point is the view centre, so asking for a corner must be clamped until the view's
// edge meets the image's edge. At 1:1 the visible part is 400 by 300 pixels.
TEST_F(RivTest, PanningStopsAtTheImageEdges) {
    Make();
    Show(1000, 800);
    struct Case {
        POINT at;
        // Filled as left, top, right, bottom with inclusive edges. Since y counts upwards, top is
        // the larger number: {0, 299, 399, 0} is the bottom left part of the image.
        RECT expect; // the visible rectangle
    } cases[] = {
        {{0, 0}, {0, 299, 399, 0}},
        {{999, 799}, {600, 799, 999, 500}},
        {{-5000, 100000}, {0, 799, 399, 500}},
    };
    for (const Case& c : cases) {
        POINT at = c.at;
        riv->SetPan(&at);
        RECT v;
        ASSERT_EQ(riv->GetCurrentDevRect(&v), 1);
        EXPECT_EQ(v.left, c.expect.left);
        EXPECT_EQ(v.top, c.expect.top);
        EXPECT_EQ(v.right, c.expect.right);
        EXPECT_EQ(v.bottom, c.expect.bottom);
    }
}

// The left margin is half the spare width rounded down. An image 99 wide leaves 301 spare pixels,
// so it starts at 2 + 150 = 152 and has 151 pixels to its right.
TEST_F(RivTest, SmallImageMarginsByParity) {
    // Display rectangle 2..401 x 2..301 (400 x 300). An odd margin leaves the
    // extra pixel at the right and at the bottom.
    struct Case {
        int w, h;
        int left, top; // first window column and row of the image
    } cases[] = {{100, 100, 152, 102}, {99, 99, 152, 102}, {101, 98, 151, 103}, {1, 1, 201, 151}, {399, 299, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        // Each round builds its own window, and the TearDown at the loop's end also frees the
        // image assigned below.
        Make(404, 304);
        image = MakeImage(c.w, c.h, [](int, int) { return RGB(255, 0, 0); });
        riv->SetImage(image, nullptr, nullptr, nullptr, nullptr);
        // Painting happens only when messages are dispatched, so the pixels must not be read
        // before this.
        EvkPumpMessages();
        int left = -1, right = -1, top = -1, bottom = -1;
        // Rgb returns red in the high byte, so red reads 0xFF0000; a COLORREF holds red in the low
        // byte. Scanning the full window width also catches red drawn outside the expected span.
        for (int x = 0; x < 404; ++x)
            if (Rgb(child, x, c.top) == 0xFF0000) {
                if (left < 0) left = x;
                right = x;
            }
        for (int y = 0; y < 304; ++y)
            if (Rgb(child, c.left, y) == 0xFF0000) {
                if (top < 0) top = y;
                bottom = y;
            }
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(top, c.top);
        // First and last hit alone would miss a shifted image of the wrong size, so the extent is
        // checked as well as the start.
        EXPECT_EQ(right - left + 1, c.w);
        EXPECT_EQ(bottom - top + 1, c.h);
        TearDown();
        SetUp();
    }
}

// When the image is smaller than the display area it stays centred, and SetPan cannot move it. The
// pan then reads the image's middle.
TEST_F(RivTest, SmallImageIsCentredToThePixelAndCannotPan) {
    Make(404, 304);
    image = MakeImage(100, 100, [](int, int) { return RGB(255, 0, 0); });
    riv->SetImage(image, nullptr, nullptr, nullptr, nullptr);
    EvkPumpMessages();
    // Display rectangle 2..401 x 2..301: 150 pixels on each side across, 100 above and below.
    int left = -1, right = -1, top = -1, bottom = -1;
    for (int x = 0; x < 404; ++x)
        if (Rgb(child, x, 150) == 0xFF0000) {
            if (left < 0) left = x;
            right = x;
        }
    for (int y = 0; y < 304; ++y)
        if (Rgb(child, 200, y) == 0xFF0000) {
            if (top < 0) top = y;
            bottom = y;
        }
    // Compares the margins on both sides: 2 and 401 are the first and last display columns, as 2
    // and 301 are the first and last rows.
    EXPECT_EQ(left - 2, 401 - right);
    EXPECT_EQ(top - 2, 301 - bottom);
    EXPECT_EQ(right - left + 1, 100);
    EXPECT_EQ(bottom - top + 1, 100);
    const POINT centre = Pan();
    EXPECT_EQ(centre.x, 50);
    EXPECT_EQ(centre.y, 50);
    POINT elsewhere{10, 90};
    riv->SetPan(&elsewhere);
    EXPECT_EQ(Pan().x, 50);
    EXPECT_EQ(Pan().y, 50);
}

// One wheel turn: the option's text, the state of modifiers A and B, the delta, and the zoom and
// pan expected from a 1:1 start.
struct WheelCase {
    const wchar_t* option; // null: absent
    bool a, b;
    int delta;
    std::pair<int, int> zoom;
    int dx, dy; // change of the view centre
};

// With the option absent or "1" the wheel zooms and either modifier turns it into a pan; with "0"
// it pans and A turns it into a zoom. A pan moves 5 pixels per notch, upwards by default and
// sideways with B.
TEST_F(RivTest, WheelMatrix) {
    // With both modifiers, "1" pans vertically but "0" pans sideways. -240 is two notches, hence
    // 1:4, and 60 is half a notch and changes nothing. The number "7" does nothing but still
    // settles, while the text "zoom" ends the handler before that.
    const WheelCase cases[] = {
        {nullptr, false, false, 120, {2, 1}, 0, 0}, {L"1", false, false, 120, {2, 1}, 0, 0},
        {L"1", false, false, -240, {1, 4}, 0, 0},   {L"1", false, false, 60, {1, 1}, 0, 0},
        {L"1", true, false, 120, {1, 1}, 0, 5},     {L"1", false, true, 120, {1, 1}, -5, 0},
        {L"1", true, true, 120, {1, 1}, 0, 5},      {L"0", false, false, 120, {1, 1}, 0, 5},
        {L"0", false, true, -120, {1, 1}, 5, 0},    {L"0", true, false, 120, {2, 1}, 0, 0},
        {L"0", true, true, 120, {1, 1}, -5, 0},     {L"7", false, false, 120, {1, 1}, 0, 0},
        {L"zoom", false, false, 120, {1, 1}, 0, 0},
    };
    for (const WheelCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.option ? c.option : L"absent") << " A" << c.a << " B" << c.b << " " << c.delta);
        TestApp app;
        if (c.option) app.options[kWheelOption] = c.option;
        app.modifiers.SetActive(kModA, c.a);
        app.modifiers.SetActive(kModB, c.b);
        Make();
        Show(1000, 800);
        riv->SetState(CRIVCtrl::StateHand);
        const POINT before = Pan();
        In::Wheel(child, c.delta, 100, 100);
        EXPECT_EQ(Zoom(), c.zoom);
        EXPECT_EQ(Pan().x - before.x, c.dx);
        EXPECT_EQ(Pan().y - before.y, c.dy);
        // One millisecond short of the settle delay; the further millisecond below completes the
        // 250.
        In::Wait(249);
        EXPECT_TRUE(ParentWindow::Codes(RIVN_VIEWSETTLED).empty());
        In::Wait(1);
        // A wheel value of another type ends the handler before the timer starts.
        EXPECT_EQ(ParentWindow::Codes(RIVN_VIEWSETTLED).size(),
                  std::wstring(c.option ? c.option : L"") == L"zoom" ? 0u : 1u);
        // The settle fires once per interaction, so a long extra wait must not add another record.
        In::Wait(2000);
        EXPECT_LE(ParentWindow::Codes(RIVN_VIEWSETTLED).size(), 1u);
        TearDown();
        SetUp();
    }
}

// A release within 3 pixels of the press counts as a click, and from 4 pixels on as a drag. Left
// zooms in, right zooms out, and middle or Ctrl with left fits the image.
TEST_F(RivTest, ClickZoomsAboutTheReleasePointButADragPans) {
    struct Case {
        // Added to both x and y of the press point, for the move as well as the release.
        int move;
        int button;
        bool ctrl;
        // The fit of 1000 by 800 into 400 by 300 gives 40 and 37.5 percent; the smaller one rounds
        // to 38.
        std::pair<int, int> zoom;
        bool panned;
    } cases[] = {
        {3, Button::Left, false, {2, 1}, false},      {4, Button::Left, false, {1, 1}, true},
        {0, Button::Right, false, {1, 2}, false},     {0, Button::Left, true, {38, 100}, false},
        {0, Button::Middle, false, {38, 100}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "move " << c.move << " button " << c.button << " ctrl " << c.ctrl);
        Make();
        Show(1000, 800);
        riv->SetState(CRIVCtrl::StateHand);
        EvkSetKeyDown(VK_CONTROL, c.ctrl);
        In::MouseDown(child, static_cast<Button>(c.button), 100, 100);
        In::MouseMove(child, 100 + c.move, 100 + c.move);
        In::MouseUp(child, static_cast<Button>(c.button), 100 + c.move, 100 + c.move);
        // The simulated key state is not part of the view, so it is put back before the next
        // round.
        EvkSetKeyDown(VK_CONTROL, false);
        EXPECT_EQ(Zoom(), c.zoom);
        EXPECT_EQ(!ParentWindow::Codes(RIVN_PANNED).empty(), c.panned);
        EXPECT_EQ(GetCapture(), nullptr);
        // The value 4 stands for no captured button.
        EXPECT_EQ(riv->GetCapturedButton(), 4);
        TearDown();
        SetUp();
    }
}

// Starts from a known centre, away from the panning limits, so that clamping cannot hide an error
// in the conversion from window to image point.
TEST_F(RivTest, ClickZoomKeepsTheReleasePointUnderThePointer) {
    Make();
    Show(1000, 800);
    riv->SetState(CRIVCtrl::StateHand);
    POINT start{500, 400};
    riv->SetPan(&start);
    In::MouseDown(child, Button::Left, 120, 80);
    In::MouseUp(child, Button::Left, 120, 80);
    ASSERT_EQ(Zoom(), std::make_pair(2, 1));
    // The clicked image point is now the view centre.
    const POINT c = Pan();
    // The click lies 82 columns left of the window's centre and 71 rows above it, so the new
    // centre is about (418, 471). The display has an even size and so no exact middle pixel, hence
    // the tolerance of 1.
    EXPECT_NEAR(c.x, 500 + (120 - 202), 1);
    EXPECT_NEAR(c.y, 400 - (80 - 151), 1);
}

// The image moves with the pointer, so the centre moves against it. The pointer's 20 pixels to the
// right lower x by 20; its 10 pixels upwards lower y by 10, because image y counts upwards.
TEST_F(RivTest, DragFollowsThePointerAndNotifiesEachStep) {
    Make();
    Show(1000, 800);
    riv->SetState(CRIVCtrl::StateHand);
    const POINT before = Pan();
    In::MouseDown(child, Button::Left, 100, 100);
    In::MouseMove(child, 110, 100);
    In::MouseMove(child, 120, 90);
    In::MouseUp(child, Button::Left, 120, 90);
    const POINT after = Pan();
    EXPECT_EQ(after.x, before.x - 20);
    EXPECT_EQ(after.y, before.y - 10);
    const auto panned = ParentWindow::Codes(RIVN_PANNED);
    // One record for each mouse move; the release adds none.
    ASSERT_EQ(panned.size(), 2u);
    RECT visible;
    riv->GetCurrentDevRect(&visible);
    const NMRIVCTRL last = panned.back().As<NMRIVCTRL>();
    EXPECT_EQ(last.hdr.hwndFrom, child);
    EXPECT_EQ(last.hdr.idFrom, static_cast<UINT_PTR>(kId));
    EXPECT_EQ(last.rect.left, visible.left);
    EXPECT_EQ(last.rect.top, visible.top);
    EXPECT_EQ(Zoom(), std::make_pair(1, 1));
    // The settle comes only after the release and one full delay, and reports the rectangle where
    // the drag ended.
    In::Wait(250);
    const auto settled = ParentWindow::Codes(RIVN_VIEWSETTLED);
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].As<NMRIVCTRL>().rect.right, visible.right);
}

// Another window taking the capture must cancel the drag fully. If the button stayed recorded,
// later moves would go on panning, or the release would count as a click and zoom.
TEST_F(RivTest, CaptureLossEndsTheDrag) {
    Make();
    Show(1000, 800);
    riv->SetState(CRIVCtrl::StateHand);
    In::MouseDown(child, Button::Left, 100, 100);
    In::MouseMove(child, 120, 100);
    ASSERT_TRUE(riv->IsDragging());
    HWND other = parent->Child(L"Button", 7, 500, 500, 50, 20);
    // Windows tells the old owner that it has lost the capture, and the view ends its drag on that
    // message, without a button release.
    SetCapture(other);
    EXPECT_EQ(riv->GetCapturedButton(), 4);
    EXPECT_FALSE(riv->IsDragging());
    ReleaseCapture();
    const POINT before = Pan();
    In::MouseMove(child, 160, 100);
    In::MouseUp(child, Button::Left, 160, 100);
    EXPECT_EQ(Pan().x, before.x) << "no more panning";
    EXPECT_EQ(Zoom(), std::make_pair(1, 1)) << "and no zoom on the release";
    // A new press works again.
    In::MouseDown(child, Button::Left, 100, 100);
    In::MouseUp(child, Button::Left, 100, 100);
    EXPECT_EQ(Zoom(), std::make_pair(2, 1));
}

// Arrow keys pan by 5 pixels and the plus and minus keys zoom, except in StateArrow, where the
// view ignores both. Other keys such as 'A' have no effect.
TEST_F(RivTest, KeysByState) {
    struct Case {
        int state, key;
        int dx, dy;
        std::pair<int, int> zoom;
    } cases[] = {
        {CRIVCtrl::StateArrow, VK_LEFT, 0, 0, {1, 1}},    {CRIVCtrl::StateArrow, VK_ADD, 0, 0, {1, 1}},
        {CRIVCtrl::StatePick, VK_LEFT, -5, 0, {1, 1}},    {CRIVCtrl::StateHand, VK_UP, 0, 5, {1, 1}},
        {CRIVCtrl::StateHand, VK_RIGHT, 5, 0, {1, 1}},    {CRIVCtrl::StateHand, VK_DOWN, 0, -5, {1, 1}},
        {CRIVCtrl::StateHand, VK_OEM_PLUS, 0, 0, {2, 1}}, {CRIVCtrl::StateCenter, VK_SUBTRACT, 0, 0, {1, 2}},
        {CRIVCtrl::StateHand, 'A', 0, 0, {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " key " << c.key);
        Make();
        Show(1000, 800);
        riv->SetState(c.state);
        // The key helpers take no window, so the control needs the focus to receive them.
        SetFocus(child);
        const POINT before = Pan();
        In::KeyDown(c.key);
        In::KeyUp(c.key);
        if (c.zoom.first >= c.zoom.second) { // reduced, the centre is kept to a window pixel
            EXPECT_EQ(Pan().x - before.x, c.dx);
            EXPECT_EQ(Pan().y - before.y, c.dy);
        }
        EXPECT_EQ(Zoom(), c.zoom);
        TearDown();
        SetUp();
    }
}

TEST_F(RivTest, CentreMarkIsPlacedInsideTheDisplayAndDrawn) {
    Make(404, 304);
    // The image fills the display area exactly at 1:1, so a window point (x, y) is the image point
    // (x - 2, 299 - (y - 2)).
    Show(400, 300, RGB(0, 0, 255));
    riv->SetState(CRIVCtrl::StateCenter);
    In::MouseDown(child, Button::Left, 1, 100); // outside the display rectangle
    In::MouseUp(child, Button::Left, 1, 100);
    EXPECT_TRUE(ParentWindow::Codes(RIVN_CENTERMARK).empty());
    In::MouseDown(child, Button::Left, 100, 60);
    In::MouseUp(child, Button::Left, 100, 60);
    const auto marks = ParentWindow::Codes(RIVN_CENTERMARK);
    ASSERT_EQ(marks.size(), 1u);
    POINT mark;
    EXPECT_EQ(riv->GetCenterPoint(&mark), 1);
    EXPECT_EQ(marks[0].As<NMRIVCTRL>().pt.x, mark.x);
    EXPECT_EQ(marks[0].As<NMRIVCTRL>().pt.y, mark.y);
    // 100 - 2 = 98 across; 60 - 2 = 58 rows from the top is row 241 from the bottom.
    EXPECT_EQ(mark.x, 98);
    EXPECT_EQ(mark.y, 300 - 1 - 58);
    EvkPumpMessages();
    // The cross is black with a white outline, so it can be seen on any image. The points lie on
    // its centre, on its upper arm 6 pixels up, just beside two arms, and clear of it.
    EXPECT_EQ(Rgb(child, 100, 60), 0x000000u) << "the cross";
    EXPECT_EQ(Rgb(child, 100, 54), 0x000000u);
    EXPECT_EQ(Rgb(child, 101, 56), 0xFFFFFFu) << "its white outline";
    EXPECT_EQ(Rgb(child, 95, 61), 0xFFFFFFu);
    EXPECT_EQ(Rgb(child, 104, 64), 0x0000FFu) << "the image";
    const std::wstring png =
        std::wstring(L"") +
        std::filesystem::path(std::getenv("EVK_TEST_TMP") ? std::getenv("EVK_TEST_TMP") : "/tmp").wstring() +
        L"/riv_mark.png";
    // The folder may not exist yet when EVK_TEST_TMP names a new one, and writing the file would
    // then fail.
    std::filesystem::create_directories(std::filesystem::path(png).parent_path());
    EXPECT_TRUE(EvkWriteWindowPng(child, png));
    std::filesystem::remove(png);
    // A mark far outside the window is not drawn; INT_MIN twice clears it.
    EXPECT_EQ(riv->SetCenterPoint(-1000L, 150L), 1);
    EXPECT_EQ(riv->SetCenterPoint(static_cast<long>(INT_MIN), static_cast<long>(INT_MIN)), 1);
    riv->SetState(CRIVCtrl::StateHand);
    // Refused because the state is no longer StateCenter; in that state a null point is accepted,
    // as ParentDeletesTheViewInsideANotification shows.
    EXPECT_EQ(riv->SetCenterPoint(nullptr), 0);
    // One record came from the click, so the calls made since may add just one more between them.
    EXPECT_EQ(ParentWindow::Codes(RIVN_CENTERMARK).size(), 2u);
}

// A pick is reported on a click in StatePick, and tracking on plain moves while updates are
// enabled.
TEST_F(RivTest, PickAndTrackReportThePixel) {
    Make();
    // The right half encodes its own position in red and green, so the picked colour proves which
    // pixel was read. The left half is constant, for the tracking check.
    image = MakeImage(400, 300,
                      [](int x, int y) { return x < 200 ? RGB(10, 20, 30) : RGB(x % 256, y % 256, 7); });
    riv->SetImage(image, nullptr, nullptr, nullptr, nullptr);
    riv->SetState(CRIVCtrl::StatePick);
    In::MouseDown(child, Button::Left, 300, 100);
    In::MouseUp(child, Button::Left, 300, 100);
    const auto picked = ParentWindow::Codes(RIVN_PIXELPICKED);
    ASSERT_EQ(picked.size(), 1u);
    const NMRIVCTRL rec = picked[0].As<NMRIVCTRL>();
    // Window (300, 100) is image (298, 201), so red is 298 % 256 = 42 and green is 201.
    EXPECT_EQ(rec.pt.x, 298);
    EXPECT_EQ(rec.pt.y, 299 - 98);
    EXPECT_EQ(rec.color.GetRed(), 298 % 256);
    EXPECT_EQ(rec.color.GetGreen(), (299 - 98) % 256);
    riv->EnableUpdates();
    riv->SetState(CRIVCtrl::StateArrow);
    In::MouseMove(child, 50, 50);
    In::MouseMove(child, 0, 0); // off the image: nothing to report
    const auto tracked = ParentWindow::Codes(RIVN_PIXELTRACKED);
    ASSERT_EQ(tracked.size(), 1u);
    EXPECT_EQ(tracked[0].As<NMRIVCTRL>().color.GetBlue(), 30);
    riv->DisableUpdates();
    In::MouseMove(child, 60, 60);
    EXPECT_EQ(ParentWindow::Codes(RIVN_PIXELTRACKED).size(), 1u);
}

// A reduced view must average the pixels it covers. Picking one pixel out of four would give pure
// black or white here instead of mid grey.
TEST_F(RivTest, ReducedOneBitImageShowsItsTone) {
    Make(404, 304);
    // A 1-bit checkerboard: at 1:2 every window pixel covers two black and two white pixels.
    image = RIPCreateImageEx2(RIP_TYPE_BW, 400, 300, 0, 0, 0, nullptr, nullptr, nullptr);
    // 50 bytes of 8 pixels make the 400 columns. Alternating 0xAA and 0x55 shifts the pattern by
    // one pixel on each row, which makes it a checkerboard.
    for (int row = 0; row < 300; ++row) {
        uint8_t* p = RIPGetRowPtr(image, row);
        for (int b = 0; b < 50; ++b)
            p[b] = (row % 2) ? 0x55 : 0xAA;
    }
    riv->SetImage(image, nullptr, nullptr, nullptr, nullptr);
    riv->SetZoom(1, 2);
    POINT centre{200, 150};
    riv->SetPan(&centre);
    riv->Invalidate();
    EvkPumpMessages();
    // At 1:2 the image takes 200 by 150 window pixels, columns 102 to 301 and rows 77 to 226, so
    // these points all lie inside it. Two white pixels of four give 127.5, hence 128 with a
    // tolerance of 1.
    for (int x : {120, 200, 250})
        for (int y : {100, 150}) {
            const uint32_t c = Rgb(child, x, y);
            EXPECT_NEAR(static_cast<int>(c & 0xFF), 128, 1) << x << "," << y;
            EXPECT_EQ((c >> 16) & 0xFF, c & 0xFF);
        }
}

// The temporary image replaces the whole view on a white background until a mouse press drops it.
// Dropping only forgets the pointer: the caller still owns the image and destroys it at the end.
TEST_F(RivTest, TemporaryImageAndCapture) {
    Make();
    Show(400, 300, RGB(0, 255, 0));
    _RIMAGE* temp = MakeImage(50, 50, [](int, int) { return RGB(255, 0, 255); });
    EXPECT_EQ(riv->SetTemporaryImage(temp), 1);
    EvkPumpMessages();
    EXPECT_EQ(Rgb(child, 202, 152), 0xFF00FFu) << "shown 1:1 in the middle";
    EXPECT_EQ(Rgb(child, 150, 100), 0xFFFFFFu) << "in place of the view";
    EXPECT_EQ(Rgb(child, 0, 0), 0xCCCCCCu) << "the frame";
    riv->SetState(CRIVCtrl::StateHand);
    In::MouseDown(child, Button::Left, 100, 100);
    EXPECT_EQ(riv->GetTemporaryImage(), nullptr) << "a press drops it";
    EXPECT_EQ(riv->SetTemporaryImage(temp), 0) << "refused while the left button is held";
    EXPECT_EQ(riv->GetTemporaryImage(), nullptr);
    In::MouseUp(child, Button::Left, 100, 100);
    RIPDestroyImage(temp);
}

// Checks the full extent of the temporary image, down to a single row or a single pixel and in odd
// sized windows, where an off-by-one in the centring would cut off an edge.
TEST_F(RivTest, TemporaryImageIsShownWhole) {
    struct Case {
        int cw, ch; // client
        int w, h;   // temporary image
    } cases[] = {{404, 304, 50, 50}, {404, 304, 51, 49}, {300, 201, 10, 1}, {120, 90, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.cw << "x" << c.ch);
        Make(c.cw, c.ch);
        Show(400, 300, RGB(0, 255, 0));
        // Its top row is blue, its bottom row red, the rest magenta.
        _RIMAGE* temp = MakeImage(c.w, c.h, [&](int, int y) {
            return y == 0 ? RGB(255, 0, 0) : y == c.h - 1 ? RGB(0, 0, 255) : RGB(255, 0, 255);
        });
        ASSERT_EQ(riv->SetTemporaryImage(temp), 1);
        EvkPumpMessages();
        // Centred in the display rectangle as the view's own image would be.
        const int left = 2 + (c.cw - 4 - c.w) / 2, top = 2 + (c.ch - 4 - c.h) / 2;
        int cols = 0, rows = 0;
        for (int x = 0; x < c.cw; ++x)
            if (Rgb(child, x, top + c.h - 1) == 0xFF0000) ++cols;
        // Anything that is neither white background nor grey frame counts as a row of the image.
        for (int y = 0; y < c.ch; ++y)
            if (Rgb(child, left, y) != 0xFFFFFF && Rgb(child, left, y) != 0xCCCCCC) ++rows;
        EXPECT_EQ(cols, c.w) << "the whole bottom row";
        EXPECT_EQ(rows, c.h);
        EXPECT_EQ(Rgb(child, left, top), c.h == 1 ? 0xFF0000u : 0x0000FFu) << "the top row";
        EXPECT_EQ(Rgb(child, left + c.w - 1, top + c.h - 1), 0xFF0000u) << "the bottom right pixel";
        EXPECT_EQ(Rgb(child, left + c.w, top + c.h - 1), 0xFFFFFFu);
        EXPECT_EQ(Rgb(child, left, top + c.h), 0xFFFFFFu);
        TearDown();
        SetUp();
        // Destroyed after TearDown, so the view that may still be showing it is already gone.
        RIPDestroyImage(temp);
    }
}

// Each input that drops the temporary image must also repaint the area it covered, even where the
// input itself changes nothing in the view, such as a click in StateArrow.
TEST_F(RivTest, DroppingTheTemporaryImageRepaintsTheView) {
    struct Case {
        int state;
        int action; // 0 left click, 1 right click, 2 an arrow key, 3 a zoom key, 4 the wheel
    } cases[] = {
        {CRIVCtrl::StateArrow, 0}, {CRIVCtrl::StatePick, 0}, {CRIVCtrl::StateCenter, 0}, {CRIVCtrl::StateHand, 1},
        {CRIVCtrl::StatePick, 2},  {CRIVCtrl::StateHand, 2}, {CRIVCtrl::StateHand, 3},   {CRIVCtrl::StateHand, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " action " << c.action);
        Make();
        // Large enough to cover the display even after the right click's 1:2, and of one colour,
        // so panning and zooming do not affect the checks.
        Show(1000, 800, RGB(0, 255, 0));
        riv->SetState(c.state);
        _RIMAGE* temp = MakeImage(50, 50, [](int, int) { return RGB(255, 0, 255); });
        ASSERT_EQ(riv->SetTemporaryImage(temp), 1);
        EvkPumpMessages();
        ASSERT_EQ(Rgb(child, 202, 152), 0xFF00FFu);
        SetFocus(child);
        switch (c.action) {
        case 0:
            // Away from the middle, so that the centre mark drawn in StateCenter stays out of the
            // area scanned below.
            In::MouseDown(child, Button::Left, 300, 250);
            In::MouseUp(child, Button::Left, 300, 250);
            break;
        case 1:
            In::MouseDown(child, Button::Right, 300, 250);
            In::MouseUp(child, Button::Right, 300, 250);
            break;
        case 2:
            In::KeyDown(VK_LEFT);
            In::KeyUp(VK_LEFT);
            break;
        case 3:
            In::KeyDown(VK_ADD);
            In::KeyUp(VK_ADD);
            break;
        default:
            In::Wheel(child, 120, 300, 250);
            break;
        }
        EvkPumpMessages();
        EXPECT_EQ(riv->GetTemporaryImage(), nullptr);
        int left = 0;
        // The temporary image covered columns 177 to 226 and rows 127 to 176. The grid reaches
        // beyond that on all sides, with steps small enough to hit any sizeable remnant.
        for (int y = 100; y < 200; y += 7)
            for (int x = 150; x < 260; x += 3)
                if (Rgb(child, x, y) == 0xFF00FFu) ++left;
        EXPECT_EQ(left, 0) << "no trace of the temporary image";
        EXPECT_EQ(Rgb(child, 202, 152), 0x00FF00u) << "the view again";
        TearDown();
        SetUp();
        RIPDestroyImage(temp);
    }
}

// When reduced, a window pixel covers several image pixels, and the reported rectangle must
// include all of them. At 1:2 in the far corner, 400 columns cover 800 pixels, so it runs from
// 1200 to 1999.
TEST_F(RivTest, ReportedRectangleReachesTheLastPixelsShown) {
    Make(404, 304);
    // The last column and the top row red, the rest black.
    image = MakeImage(2000, 1500, [](int x, int y) { return x == 1999 || y == 1499 ? RGB(255, 0, 0) : 0; });
    riv->SetImage(image, nullptr, nullptr, nullptr, nullptr);
    struct Case {
        int d;
        POINT at;
        // At 1:8 the image is only 250 pixels wide and less than 300 high, so the whole of it is
        // reported.
        RECT expect; // left, top, right, bottom
    } cases[] = {
        {1, {1999, 1499}, {1600, 1499, 1999, 1200}}, {2, {1999, 1499}, {1200, 1499, 1999, 900}},
        {4, {1999, 1499}, {400, 1499, 1999, 300}},   {2, {0, 0}, {0, 599, 799, 0}},
        {4, {0, 0}, {0, 1199, 1599, 0}},             {8, {0, 0}, {0, 1499, 1999, 0}},
        {3, {0, 0}, {0, 899, 1199, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "1:" << c.d << " at " << c.at.x << "," << c.at.y);
        // Emptied each round, so that the count of one settle below refers to this view alone.
        ParentWindow::Log().clear();
        POINT at = c.at;
        ASSERT_EQ(riv->SetPanAndZoom(1, c.d, &at), 1);
        riv->SetState(CRIVCtrl::StateHand);
        // The real timer is stopped and its message sent by hand. This gives one settle at once,
        // without waiting and without a second one from the timer.
        riv->StopTimer();
        SendMessageW(child, WM_TIMER, CRIVCtrl::kSettleTimer, 0);
        RECT r{};
        ASSERT_EQ(riv->GetCurrentDevRect(&r), 1);
        EXPECT_EQ(r.left, c.expect.left);
        EXPECT_EQ(r.top, c.expect.top);
        EXPECT_EQ(r.right, c.expect.right);
        EXPECT_EQ(r.bottom, c.expect.bottom);
        const auto settled = ParentWindow::Codes(RIVN_VIEWSETTLED);
        ASSERT_EQ(settled.size(), 1u);
        const RECT s = settled[0].As<NMRIVCTRL>().rect;
        EXPECT_EQ(s.right, r.right);
        EXPECT_EQ(s.top, r.top);
        EXPECT_EQ(s.left, r.left);
        EXPECT_EQ(s.bottom, r.bottom);
        // The red edges lie at the far corner, so views of the opposite corner do not show them.
        if (c.at.x != 1999) continue;
        // The last window column and the first row of the image show the red
        // edge, blended: they include column 1999 and row 1499.
        riv->Invalidate();
        EvkPumpMessages();
        RECT win;
        riv->GetCurrentWinRect(&win);
        // win.right is one past the last image column. The column before it mixes d image columns,
        // of which just one is red, so its red is tested for being above zero and not for full
        // strength.
        const uint32_t corner = Rgb(child, win.right - 1, win.top + 5);
        EXPECT_GT((corner >> 16) & 0xFF, 0u) << "the last column shown blends in column 1999";
        EXPECT_EQ(Rgb(child, win.right, win.top + 5) >> 16 & 0xFF, 0xFFu) << "beyond it the background";
    }
    // A drag reports the same rectangle.
    ParentWindow::Log().clear();
    In::MouseDown(child, Button::Left, 200, 150);
    In::MouseMove(child, 220, 160);
    In::MouseUp(child, Button::Left, 220, 160);
    RECT r{};
    riv->GetCurrentDevRect(&r);
    const auto panned = ParentWindow::Codes(RIVN_PANNED);
    ASSERT_EQ(panned.size(), 1u);
    EXPECT_EQ(panned[0].As<NMRIVCTRL>().rect.right, r.right);
    EXPECT_EQ(panned[0].As<NMRIVCTRL>().rect.top, r.top);
    EXPECT_EQ(r.right - r.left + 1, 3 * 400);
    EXPECT_EQ(r.top - r.bottom + 1, 3 * 300);
}

// At every whole zoom, reduced 1:d and enlarged n:1, the rectangle the view
// reports (GetCurrentDevRect, RIVN_VIEWSETTLED, RIVN_PANNED) is exactly the
// image pixels painted: its edge columns and rows show in the window and
// their outer neighbours do not. A column is probed by making it red (a row
// green) in a black image; it is painted when some window pixel changes.
TEST_F(RivTest, ReportedRectangleIsThePixelsPaintedAtEveryWholeZoom) {
    Make(404, 304);
    constexpr int kW = 2000, kH = 1500;
    image = MakeImage(kW, kH, [](int, int) { return RGB(0, 0, 0); });
    riv->SetImage(image, nullptr, nullptr, nullptr, nullptr);
    riv->SetState(CRIVCtrl::StateHand);
    // Marks device column x (red) and row y (green) in every pixel of them,
    // or takes the marks away; -1 marks nothing.
    auto mark = [&](int x, int y, bool on) {
        for (int row = 0; row < kH; ++row) {
            uint8_t* p = RIPGetRowPtr(image, row);
            const int dy = kH - 1 - row;
            if (x >= 0) p[3 * x] = on ? 255 : 0;
            if (y == dy)
                for (int c = 0; c < kW; ++c)
                    p[3 * c + 1] = on ? 255 : 0;
        }
    };
    // The window's red and green along the middle row and column of the image.
    struct Scan {
        std::vector<uint32_t> row, column;
    };
    // Repaints and samples one window row and one window column through the middle of the image. A
    // marked column crosses that row and a marked row crosses that column, so two lines are
    // enough.
    auto scan = [&]() {
        riv->Invalidate();
        EvkPumpMessages();
        RECT win;
        riv->GetCurrentWinRect(&win);
        Scan s;
        const int my = (win.top + win.bottom) / 2, mx = (win.left + win.right) / 2;
        for (int x = 0; x < 404; ++x)
            s.row.push_back(Rgb(child, x, my));
        for (int y = 0; y < 304; ++y)
            s.column.push_back(Rgb(child, mx, y));
        return s;
    };
    // Compares one colour channel: shift 16 selects red for columns, 8 selects green for rows.
    // This keeps the two marks apart although they are set together.
    auto changed = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int shift) {
        for (size_t i = 0; i < a.size(); ++i)
            if (((a[i] >> shift) & 0xFF) != ((b[i] >> shift) & 0xFF)) return true;
        return false;
    };
    const std::pair<int, int> zooms[] = {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5},
                                         {1, 6}, {1, 7}, {1, 8}, {2, 1}, {3, 1}};
    // The four corners test the clamped positions and the middle a free one.
    const POINT places[] = {{0, 0}, {kW - 1, 0}, {0, kH - 1}, {kW - 1, kH - 1}, {kW / 2, kH / 2}};
    for (auto [n, d] : zooms)
        for (POINT at : places) {
            SCOPED_TRACE(testing::Message() << n << ":" << d << " at " << at.x << "," << at.y);
            ASSERT_EQ(riv->SetPanAndZoom(n, d, &at), 1);
            RECT r{};
            ASSERT_EQ(riv->GetCurrentDevRect(&r), 1);
            // Taken while no mark is set; each probe below removes its marks again, so this stays
            // valid for all four.
            const Scan base = scan();
            // Probes: the edges (painted) and, inside the image, their outer
            // neighbours (not painted).
            const struct {
                int x, y;
                bool painted;
            } probes[] = {{static_cast<int>(r.left), static_cast<int>(r.bottom), true},
                          {static_cast<int>(r.right), static_cast<int>(r.top), true},
                          {r.left > 0 ? static_cast<int>(r.left) - 1 : -1,
                           r.bottom > 0 ? static_cast<int>(r.bottom) - 1 : -1, false},
                          {r.right < kW - 1 ? static_cast<int>(r.right) + 1 : -1,
                           r.top < kH - 1 ? static_cast<int>(r.top) + 1 : -1, false}};
            for (const auto& p : probes) {
                if (p.x < 0 && p.y < 0) continue;
                mark(p.x, p.y, true);
                const Scan s = scan();
                mark(p.x, p.y, false);
                if (p.x >= 0) {
                    EXPECT_EQ(changed(base.row, s.row, 16), p.painted) << "column " << p.x;
                }
                if (p.y >= 0) {
                    EXPECT_EQ(changed(base.column, s.column, 8), p.painted) << "row " << p.y;
                }
            }
            // The settled view and a drag step report the same rectangle.
            ParentWindow::Log().clear();
            riv->StopTimer();
            SendMessageW(child, WM_TIMER, CRIVCtrl::kSettleTimer, 0);
            const auto settled = ParentWindow::Codes(RIVN_VIEWSETTLED);
            ASSERT_EQ(settled.size(), 1u);
            const RECT s = settled[0].As<NMRIVCTRL>().rect;
            EXPECT_TRUE(s.left == r.left && s.top == r.top && s.right == r.right && s.bottom == r.bottom);
            In::MouseDown(child, Button::Left, 200, 150);
            // 5 pixels to the left is enough to count as a drag, and the single move gives a
            // single RIVN_PANNED.
            In::MouseMove(child, 195, 146);
            In::MouseUp(child, Button::Left, 195, 146);
            // The drag has moved the view, so the rectangle is read again before comparing. The
            // next round sets pan and zoom afresh.
            riv->GetCurrentDevRect(&r);
            const auto panned = ParentWindow::Codes(RIVN_PANNED);
            ASSERT_EQ(panned.size(), 1u);
            const RECT q = panned[0].As<NMRIVCTRL>().rect;
            EXPECT_TRUE(q.left == r.left && q.top == r.top && q.right == r.right && q.bottom == r.bottom);
        }
}

// Fixes the numeric codes, which parents may depend on. The actions run in the order mark, pick,
// track, pan, settle, so the log must read 1124 to 1128.
TEST_F(RivTest, NotificationNumbers) {
    Make();
    image = MakeImage(1000, 800, [](int, int) { return RGB(1, 2, 3); });
    riv->SetImage(image, nullptr, nullptr, nullptr, nullptr);
    riv->SetState(CRIVCtrl::StateCenter);
    In::MouseDown(child, Button::Left, 100, 100);
    In::MouseUp(child, Button::Left, 100, 100);
    riv->SetState(CRIVCtrl::StatePick);
    In::MouseDown(child, Button::Left, 100, 100);
    In::MouseUp(child, Button::Left, 100, 100);
    riv->EnableUpdates();
    In::MouseMove(child, 110, 100);
    // Switched off before the drag, whose moves would otherwise add tracking records too.
    riv->DisableUpdates();
    riv->SetState(CRIVCtrl::StateHand);
    In::MouseDown(child, Button::Left, 100, 100);
    In::MouseMove(child, 120, 100);
    In::MouseUp(child, Button::Left, 120, 100);
    In::Wait(250);
    std::vector<UINT> codes;
    for (const Recorded& r : ParentWindow::Log())
        codes.push_back(r.code);
    EXPECT_EQ(codes, (std::vector<UINT>{1124, 1125, 1126, 1127, 1128}));
    for (const Recorded& r : ParentWindow::Log())
        EXPECT_EQ(r.As<NMRIVCTRL>().hdr.code, r.code);
}

// The parent deletes the view inside each of its notifications: the handler
// that sent it touches nothing of the object afterwards (under the address
// sanitizer a use of the freed object fails the test), and the window, which
// outlives the object, is left without capture or timer.
TEST_F(RivTest, ParentDeletesTheViewInsideANotification) {
    enum Action { Track, TrackWhileDragging, Drag, Pick, Mark, Settle, MarkByCall };
    struct Case {
        Action action;
        UINT code;
    } cases[] = {{Track, RIVN_PIXELTRACKED}, {TrackWhileDragging, RIVN_PIXELTRACKED},
                 {Drag, RIVN_PANNED},        {Pick, RIVN_PIXELPICKED},
                 {Mark, RIVN_CENTERMARK},    {Settle, RIVN_VIEWSETTLED},
                 {MarkByCall, RIVN_CENTERMARK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "action " << c.action);
        Make();
        Show(1000, 800);
        int deleted = 0;
        // The callback holds references to deleted and c, which end with this round, so it is
        // cleared before the loop goes on. Testing riv keeps it from deleting twice.
        ParentWindow::OnNotify() = [&](const NMHDR& hdr) {
            if (hdr.code == c.code && riv) {
                riv.reset();
                ++deleted;
            }
        };
        switch (c.action) {
        case Track:
            riv->EnableUpdates();
            riv->SetState(CRIVCtrl::StateHand);
            In::MouseMove(child, 50, 50);
            break;
        case TrackWhileDragging:
            riv->SetState(CRIVCtrl::StateHand);
            In::MouseDown(child, Button::Left, 50, 50);
            // Enabled after the press, so that the first move is reported while the button is down
            // and the object dies holding the capture.
            riv->EnableUpdates();
            In::MouseMove(child, 80, 80);
            // The object is already gone here; this move and the release must pass through the
            // bare window harmlessly.
            In::MouseMove(child, 90, 90);
            In::MouseUp(child, Button::Left, 90, 90);
            break;
        case Drag:
            riv->SetState(CRIVCtrl::StateHand);
            In::MouseDown(child, Button::Left, 50, 50);
            In::MouseMove(child, 80, 80);
            In::MouseMove(child, 90, 90);
            In::MouseUp(child, Button::Left, 90, 90);
            break;
        case Pick:
            riv->SetState(CRIVCtrl::StatePick);
            In::MouseDown(child, Button::Left, 50, 50);
            In::MouseUp(child, Button::Left, 50, 50);
            break;
        case Mark:
            riv->SetState(CRIVCtrl::StateCenter);
            In::MouseDown(child, Button::Left, 50, 50);
            In::MouseUp(child, Button::Left, 50, 50);
            break;
        case Settle:
            riv->SetState(CRIVCtrl::StateHand);
            In::Wheel(child, 120, 50, 50);
            In::Wait(250);
            break;
        case MarkByCall:
            riv->SetState(CRIVCtrl::StateCenter);
            // Here the notification is sent from within a direct call. The object is deleted while
            // its own method is still running, and that method must still return 1 without using a
            // member.
            EXPECT_EQ(riv->SetCenterPoint(static_cast<POINT*>(nullptr)), 1);
            break;
        }
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(riv, nullptr);
        ASSERT_TRUE(IsWindow(child));
        // The view replaces the window procedure while attached, so its destructor has to put
        // DefWindowProcW in place. Otherwise later messages would reach the freed object.
        EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(child, GWLP_WNDPROC)),
                  static_cast<WNDPROC>(DefWindowProcW));
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_FALSE(EvkIsTimerRunning(child, CRIVCtrl::kSettleTimer));
        const size_t sent = ParentWindow::Log().size();
        In::MouseMove(child, 120, 120);
        // Four times the settle delay, so a timer left behind would show up as an extra record.
        In::Wait(1000);
        EXPECT_EQ(ParentWindow::Log().size(), sent) << "nobody reports any more";
        ParentWindow::OnNotify() = nullptr;
        TearDown();
        SetUp();
    }
}

// Left, right and middle presses each take the capture, so deleting the view must release it
// whichever button is down.
TEST_F(RivTest, DeletingTheViewDuringADragStopsItsTimer) {
    for (int button : {int(Button::Left), int(Button::Right), int(Button::Middle)}) {
        SCOPED_TRACE(button);
        Make();
        Show(1000, 800);
        riv->SetState(CRIVCtrl::StateHand);
        In::MouseDown(child, static_cast<Button>(button), 100, 100);
        In::MouseMove(child, 130, 100);
        ASSERT_EQ(GetCapture(), child);
        riv.reset();
        EXPECT_EQ(GetCapture(), nullptr) << "the capture went with the object";
        EXPECT_FALSE(EvkIsTimerRunning(child, CRIVCtrl::kSettleTimer)) << "and its timer";
        In::Wait(1000);
        EXPECT_TRUE(ParentWindow::Codes(RIVN_VIEWSETTLED).empty());
        TearDown();
        SetUp();
    }
}

// The view is deleted while its settle timer runs (started by each of the
// interactions that start it): the timer goes with the object, so a view
// attached to the same dialog item afterwards gets no settle it never asked
// for, and nobody reports into the freed object (the address sanitizer
// watches that).
TEST_F(RivTest, DeletingTheViewWhileItsSettleTimerRunsStopsIt) {
    // The interactions that start the settle timer: the wheel, a panning key, a zooming click and
    // a change of the window's size.
    enum Start { WheelTurn, Key, Click, Resize };
    for (Start start : {WheelTurn, Key, Click, Resize}) {
        SCOPED_TRACE(testing::Message() << "started by " << start);
        Make();
        Show(1000, 800);
        riv->SetState(CRIVCtrl::StateHand);
        switch (start) {
        case WheelTurn:
            In::Wheel(child, 120, 100, 100);
            break;
        case Key:
            SetFocus(child);
            In::KeyDown(VK_LEFT);
            In::KeyUp(VK_LEFT);
            break;
        case Click:
            In::MouseDown(child, Button::Left, 100, 100);
            In::MouseUp(child, Button::Left, 100, 100);
            break;
        case Resize:
            // SWP_NOMOVE makes the zeros for the position irrelevant; only the size changes.
            SetWindowPos(child, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
            break;
        }
        // Less than the 250 ms delay, so the timer is surely still pending when the view is
        // deleted.
        In::Wait(100);
        ASSERT_TRUE(EvkIsTimerRunning(child, CRIVCtrl::kSettleTimer)) << "the settle is pending";
        ASSERT_TRUE(ParentWindow::Codes(RIVN_VIEWSETTLED).empty());
        riv.reset();
        EXPECT_FALSE(EvkIsTimerRunning(child, CRIVCtrl::kSettleTimer));
        // A new view on the same item, showing the image but not yet touched:
        // nothing is due.
        riv = std::make_unique<CRIVCtrl>();
        ASSERT_EQ(riv->Initialize(parent->Wnd(), kId, display), 1);
        ASSERT_EQ(riv->SetImage(image, nullptr, nullptr, nullptr, nullptr), 1);
        In::Wait(1000);
        EXPECT_TRUE(ParentWindow::Codes(RIVN_VIEWSETTLED).empty());
        TearDown();
        SetUp();
    }
}

// CloneView carries over zoom and pan; CloneMode carries over the state and the centre mark. Both
// views have the same size, so the same centre can be held exactly.
TEST_F(RivTest, ViewsKeptInStep) {
    Make();
    Show(1000, 800);
    HWND second = parent->Child(CRIVCtrl::kClassName, kId + 1, 420, 10, 404, 304);
    ASSERT_TRUE(second);
    CRIVCtrl other;
    ASSERT_EQ(other.Initialize(parent->Wnd(), kId + 1, display), 1);
    _RIMAGE* copy = RIPDuplicateImage(image);
    other.SetImage(copy, nullptr, nullptr, nullptr, nullptr);
    riv->SetZoom(2, 1);
    // Coordinates that are not round, at 2:1 and within the panning limits, so that any rounding
    // in the hand-over would show.
    POINT p{321, 456};
    riv->SetPan(&p);
    riv->SetState(CRIVCtrl::StateCenter);
    riv->SetCenterPoint(40L, 50L);
    for (int i = 0; i < 10; ++i) { // handing the view back and forth never drifts
        EXPECT_EQ(other.CloneView(riv.get()), 1);
        EXPECT_EQ(riv->CloneView(&other), 1);
    }
    POINT a{}, b{};
    riv->GetPan(&a);
    other.GetPan(&b);
    EXPECT_EQ(a.x, 321);
    EXPECT_EQ(a.y, 456);
    EXPECT_EQ(b.x, a.x);
    EXPECT_EQ(b.y, a.y);
    EXPECT_EQ(other.CloneMode(riv.get()), 1);
    EXPECT_EQ(other.GetState(), CRIVCtrl::StateCenter);
    long mx = 0, my = 0;
    EXPECT_EQ(other.GetCenterPoint(&mx, &my), 1);
    EXPECT_EQ(mx, 40);
    EXPECT_EQ(my, 50);
    EXPECT_EQ(other.CloneWinRect(riv.get()), 1);
    EXPECT_EQ(other.CloneView(nullptr), 0);
    RIPDestroyImage(copy);
}

// Registrations are counted, and the window class goes with the last one.
TEST_F(RivTest, RegistrationCountNeverGoesBelowZero) {
    EXPECT_EQ(CRIVCtrl::RegisterControlClass(), 1);
    EXPECT_EQ(CRIVCtrl::RegisterControlClass(), 1);
    EXPECT_EQ(CRIVCtrl::GetRegistrationCount(), 2);
    WNDCLASSW wc;
    // Returns 0 while another registration remains, 1 when the class is really removed, and 0
    // again when nothing is registered. 0 therefore does not tell whether the class still exists.
    EXPECT_EQ(CRIVCtrl::UnRegisterControlClass(), 0);
    EXPECT_TRUE(GetClassInfoW(nullptr, CRIVCtrl::kClassName, &wc));
    EXPECT_EQ(CRIVCtrl::UnRegisterControlClass(), 1);
    EXPECT_FALSE(GetClassInfoW(nullptr, CRIVCtrl::kClassName, &wc));
    EXPECT_EQ(CRIVCtrl::UnRegisterControlClass(), 0);
    EXPECT_EQ(CRIVCtrl::GetRegistrationCount(), 0);
    EXPECT_EQ(CRIVCtrl::RegisterControlClass(), 1);
    EXPECT_EQ(CRIVCtrl::GetRegistrationCount(), 1);
}

// Sends messages that no real gesture would produce: releases without a press, extreme
// coordinates, a null position structure, a wheel delta of zero and an unknown timer id.
TEST_F(RivTest, HostileMessagesChangeNothing) {
    Make();
    Show(1000, 800);
    riv->SetState(CRIVCtrl::StateHand);
    const POINT before = Pan();
    // Mouse coordinates are signed 16-bit values packed into the parameter, so these are the
    // extremes the handlers can receive.
    const LPARAM far[] = {MAKELPARAM(-32768, -32768), MAKELPARAM(32767, 32767), MAKELPARAM(-1, 32767)};
    for (UINT msg : {WM_LBUTTONUP, WM_RBUTTONUP, WM_MOUSEMOVE, WM_MBUTTONUP})
        for (LPARAM lp : far)
            SendMessageW(child, msg, 0, lp);
    SendMessageW(child, WM_WINDOWPOSCHANGED, 0, 0);
    SendMessageW(child, WM_MOUSEWHEEL, MAKEWPARAM(0, 0), 0);
    SendMessageW(child, WM_TIMER, 77, 0);
    EXPECT_EQ(Pan().x, before.x);
    EXPECT_EQ(Pan().y, before.y);
    EXPECT_EQ(Zoom(), std::make_pair(1, 1));
    // 99 is a state number the view does not define; clicks in it must be as harmless as clicks
    // far outside the display in the other two.
    for (int state : {int(CRIVCtrl::StatePick), int(CRIVCtrl::StateCenter), 99}) {
        riv->SetState(state);
        for (LPARAM lp : far) {
            SendMessageW(child, WM_LBUTTONDOWN, 0, lp);
            SendMessageW(child, WM_LBUTTONUP, 0, lp);
        }
    }
    EXPECT_TRUE(ParentWindow::Codes(RIVN_CENTERMARK).empty());
    EXPECT_TRUE(ParentWindow::Codes(RIVN_PIXELPICKED).empty());
    EXPECT_EQ(riv->SetState(-1), 0);
}

// A window without any area must not upset the arithmetic, and a destroyed window must not upset
// the object that outlives it.
TEST_F(RivTest, ZeroSizeWindowAndDestroyedParent) {
    Make(0, 0);
    Show(300, 200);
    EXPECT_EQ(riv->ZoomToFit(1), 1);
    // No positive zoom fits, so the lower limit of 4 percent applies.
    EXPECT_EQ(Zoom(), std::make_pair(4, 100));
    long w = 1, h = 1;
    riv->GetDisplayWidthHeight(&w, &h);
    // The frame is subtracted without a floor at zero: 0 - 4. Callers of GetDisplayWidthHeight
    // must expect negative sizes.
    EXPECT_EQ(w, -4);
    riv->Invalidate();
    EvkPumpMessages();
    riv->SetState(CRIVCtrl::StateHand);
    In::Wheel(child, 120, 0, 0);
    // The parent goes (and its child with it): later notifications reach nobody.
    DestroyWindow(parent->hwnd);
    // The view notices the destruction and drops its handle, so the calls that follow work without
    // a window.
    EXPECT_EQ(riv->m_hWnd, nullptr);
    riv->SetState(CRIVCtrl::StateCenter);
    EXPECT_EQ(riv->SetCenterPoint(nullptr), 1);
    // The handle is no longer valid, so sending to it simply returns 0.
    EXPECT_EQ(SendMessageW(child, WM_NOTIFY, 0, 0), 0);
}

// The plain case of deleting the view first, with no drag or timer under way: the window stays and
// falls back to default handling.
TEST_F(RivTest, ObjectGoesWindowStays) {
    Make();
    Show(200, 200);
    riv.reset();
    ASSERT_TRUE(IsWindow(child));
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(child, GWLP_WNDPROC)),
              static_cast<WNDPROC>(DefWindowProcW));
    In::MouseDown(child, Button::Left, 10, 10); // nobody behind the window any more
    In::MouseUp(child, Button::Left, 10, 10);
}

} // namespace
