/*
 * Shows an image inside a subclassed dialog control and turns mouse, wheel and key input into
 * panning, zooming, pixel picking and a centre mark. Initialize attaches the window and SetImage
 * supplies the image with a fresh render state, whose map mode and logical origin hold the current
 * view. Zoom calls change the map mode and then re-centre, scrolls move the origin, and both keep
 * it within the limits set by ConstrainOrigin. Input handlers restart a settle timer, and the
 * parent hears of changes through WM_NOTIFY messages. Since the parent may destroy the control
 * while handling one, Notify tells its caller whether the object still exists.
 */
#include "evk_rivctrl.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <typeinfo>

#include "platform/painting/cursor.h"
#include "platform/painting/painter.h"
#include "platform/skia/rsvdc.h"
#include "platform/uiframework/component.h"
#include "platform/units/keycontext.h"
#include "platform/win32/winbase.h"

IMPLEMENT_DYNAMIC(CRIVCtrl, CWnd)

namespace {

// The address of a static in this code lies in the module that holds the code, so looking up by
// address gives that module even when it is a DLL and not the process's executable.
HINSTANCE ModuleInstance() {
    static const int anchor = 0;
    return GetModuleHandleFromAddress(&anchor);
}

const wchar_t kHandCursor[] = L"55cfbaa3-976a-1293-4ccb-79b272923da9";
const wchar_t kPickCursor[] = L"37857c96-b33c-3ea9-44b5-78e5e5e89003";
const wchar_t kCenterCursor[] = L"ee08cef5-ac4f-ceb3-4003-02af16f54294";
const wchar_t kWheelOption[] = L"{c027a920-db73-7aa0-4831-4d9538030b7a}";
// Built on first use, so no guid object has to be constructed during static initialisation.
const WCmnUI_Guid& ModifierA() {
    static const WCmnUI_Guid g(L"7cece7b7-99fe-4730-bf26-f748878ffc3b");
    return g;
}
const WCmnUI_Guid& ModifierB() {
    static const WCmnUI_Guid g(L"25972b63-6307-43b0-91be-f4223640f130");
    return g;
}

// The smallest power of two greater than q (strictly) or not below q.
int PowerAbove(int q) {
    // Strictly above: 3 gives 4, but 4 gives 8. The zoom steps use this to leave a ratio that is
    // already a power of two.
    int k = 1;
    while (k <= q)
        k *= 2;
    return k;
}
int PowerNotBelow(int q) {
    // Not below: 4 stays 4 and 5 gives 8. Halving the result gives the next power of two strictly
    // under q, so 8 leads to 4 and 5 also to 4; for q of 1 the half is 0, which callers raise to
    // 1.
    int k = 1;
    while (k < q)
        k *= 2;
    return k;
}

// Counts both edge pixels, because these rectangles are inclusive: 0 to 9 is 10. The order of the
// edges does not matter and the result is at least 1, so it can serve as a divisor.
long Span(LONG a, LONG b) {
    return std::labs(static_cast<long>(b) - a) + 1;
}

// The centre of an image rectangle.
POINT CentreOf(const RECT& r) {
    // Image rows grow upwards, so bottom is the smaller y and the offset is added to it. For edges
    // 0 and 9 the centre is 0 + 10 / 2 = 5. CenterOnDevPt aims at this same rounding.
    return {static_cast<LONG>(r.left + Span(r.left, r.right) / 2),
            static_cast<LONG>(r.bottom + Span(r.bottom, r.top) / 2)};
}

// The application's wheel option: absent means 1; a value that is not a
// wheel behaviour is of another type.
int WheelOption() {
    VtlComponent::IAppInterface* app = VtlComponent::GetAppInterface();
    VtlStringT text;
    if (!app || !app->GetOptionValue(VtlUtils::Guid::FromString(kWheelOption), text)) return 1;
    const wchar_t* s = text.c_str();
    wchar_t* end = nullptr;
    const long v = std::wcstol(s, &end, 10);
    // Text with no number, or with something after it such as "1x", throws. A number is not
    // checked further: "2" is returned as 2, for which OnMouseWheel neither scrolls nor zooms.
    if (end == s || *end != 0) throw std::bad_cast();
    return static_cast<int>(v);
}

} // namespace

// Counts the successful RegisterControlClass calls not yet matched by UnRegisterControlClass;
// shared by the whole class, not kept per control.
int CRIVCtrl::s_nRegistrations = 0;

// Maps messages to handlers by unpacking wParam and lParam, and the zero entry ends the table.
// Mouse positions are taken with the signed macros, because a captured mouse left of or above the
// window has negative coordinates, which LOWORD and HIWORD would turn into large positive ones.
const AFX_MSGMAP_ENTRY CRIVCtrl::_messageEntries[] = {
    {WM_GETDLGCODE,
     [](CWnd* w, WPARAM, LPARAM) -> LRESULT { return static_cast<CRIVCtrl*>(w)->OnGetDlgCode(); }},
    {WM_PAINT,
     [](CWnd* w, WPARAM, LPARAM) -> LRESULT {
         static_cast<CRIVCtrl*>(w)->OnPaint();
         return 0;
     }},
    {WM_KEYDOWN,
     [](CWnd* w, WPARAM wp, LPARAM lp) -> LRESULT {
         static_cast<CRIVCtrl*>(w)->OnKeyDown(static_cast<UINT>(wp), LOWORD(lp), HIWORD(lp));
         return 0;
     }},
    {WM_LBUTTONDOWN,
     [](CWnd* w, WPARAM wp, LPARAM lp) -> LRESULT {
         static_cast<CRIVCtrl*>(w)->OnLButtonDown(static_cast<UINT>(wp),
                                                  CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
         return 0;
     }},
    {WM_LBUTTONUP,
     [](CWnd* w, WPARAM wp, LPARAM lp) -> LRESULT {
         static_cast<CRIVCtrl*>(w)->OnLButtonUp(static_cast<UINT>(wp),
                                                CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
         return 0;
     }},
    {WM_RBUTTONDOWN,
     [](CWnd* w, WPARAM wp, LPARAM lp) -> LRESULT {
         static_cast<CRIVCtrl*>(w)->OnRButtonDown(static_cast<UINT>(wp),
                                                  CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
         return 0;
     }},
    {WM_RBUTTONUP,
     [](CWnd* w, WPARAM wp, LPARAM lp) -> LRESULT {
         static_cast<CRIVCtrl*>(w)->OnRButtonUp(static_cast<UINT>(wp),
                                                CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
         return 0;
     }},
    {WM_MBUTTONDOWN,
     [](CWnd* w, WPARAM wp, LPARAM lp) -> LRESULT {
         static_cast<CRIVCtrl*>(w)->OnMButtonDown(static_cast<UINT>(wp),
                                                  CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
         return 0;
     }},
    {WM_MBUTTONUP,
     [](CWnd* w, WPARAM wp, LPARAM lp) -> LRESULT {
         static_cast<CRIVCtrl*>(w)->OnMButtonUp(static_cast<UINT>(wp),
                                                CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
         return 0;
     }},
    {WM_MOUSEMOVE,
     [](CWnd* w, WPARAM wp, LPARAM lp) -> LRESULT {
         static_cast<CRIVCtrl*>(w)->OnMouseMove(static_cast<UINT>(wp),
                                                CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
         return 0;
     }},
    {WM_TIMER,
     [](CWnd* w, WPARAM wp, LPARAM) -> LRESULT {
         static_cast<CRIVCtrl*>(w)->OnTimer(wp);
         return 0;
     }},
    {WM_MOUSEWHEEL,
     [](CWnd* w, WPARAM wp, LPARAM lp) -> LRESULT {
         return static_cast<CRIVCtrl*>(w)->OnMouseWheel(LOWORD(wp), GET_WHEEL_DELTA_WPARAM(wp),
                                                        CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
     }},
    {WM_WINDOWPOSCHANGED,
     [](CWnd* w, WPARAM, LPARAM lp) -> LRESULT {
         static_cast<CRIVCtrl*>(w)->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(lp));
         return 0;
     }},
    {WM_CAPTURECHANGED,
     [](CWnd* w, WPARAM, LPARAM lp) -> LRESULT {
         // Here lParam is the window gaining the capture. FromHandle gives back this object when
         // that window is the control itself, which lets the handler recognise its own capture.
         static_cast<CRIVCtrl*>(w)->OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(lp)));
         return 0;
     }},
    {0, nullptr},
};
IMPLEMENT_MESSAGE_MAP(CRIVCtrl, CWnd)

CRIVCtrl::CRIVCtrl() = default;

CRIVCtrl::~CRIVCtrl() {
    // No press or drag outlives the object, and the window is let go before
    // its capture: the capture change then reaches the default procedure, not
    // this object, so nothing starts the timer again on the orphaned window.
    m_nCapturedButton = 4;
    m_bDragged = 0;
    RIPDestroyRS(m_pRS);
    m_pRS = nullptr;
    const HWND hwnd = Detach();
    if (hwnd && ::IsWindow(hwnd)) {
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC,
                            reinterpret_cast<LONG_PTR>(static_cast<WNDPROC>(DefWindowProcW)));
        if (::GetCapture() == hwnd) ::ReleaseCapture();
        ::KillTimer(hwnd, kSettleTimer);
    }
}

// Class registration -----------------------------------------------------------

int CRIVCtrl::RegisterControlClass() {
    WNDCLASSW wc;
    // A class that already exists counts as a success, so several users can register in turn and
    // each owes one unregister call.
    if (GetClassInfoW(nullptr, kClassName, &wc)) {
        ++s_nRegistrations;
        return 1;
    }
    wc = WNDCLASSW{};
    wc.style = CS_GLOBALCLASS;
    // The class itself has no behaviour; a window gets it when Initialize subclasses the dialog
    // item.
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = ModuleInstance();
    wc.lpszClassName = kClassName;
    if (!RegisterClassW(&wc)) return 0; // a failed registration is not counted
    ++s_nRegistrations;
    return 1;
}

int CRIVCtrl::UnRegisterControlClass() {
    if (s_nRegistrations <= 0) return 0; // never below 0
    // Returns 1 just for the call that brings the count to 0 and removes the class. With two
    // registrations the first call returns 0 and the second returns 1.
    if (--s_nRegistrations > 0) return 0;
    UnregisterClassW(kClassName, ModuleInstance());
    return 1;
}

int CRIVCtrl::GetRegistrationCount() {
    return s_nRegistrations;
}

// Window procedure and plug-ins ------------------------------------------------

LRESULT CRIVCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Plug-ins are added on the first message, not in the constructor, so virtual overrides of the
    // complete object are in effect by then.
    AddPlugIns();
    // Kept in a local because the message may destroy the window or this object, after which
    // m_hWnd can no longer be relied on.
    const HWND hwnd = m_hWnd;
    // The helper phases around the message run here just when the key names this class; with
    // another key the message goes straight to the base procedure.
    if (GetPlugInKey() == L"CRIVCtrl") {
        LRESULT result = 0;
        // Phase 1 runs before normal handling, and a non-zero return means the message is consumed
        // with the result the helper set.
        if (!PLGINWndProcHelper(hwnd, message, wParam, lParam, &result, 1))
            result = _PLGINBaseClassWindowProc(message, wParam, lParam);
        // Phase 2 runs just if the handle still maps to this object. The test compares pointers
        // and reads no member, so it can be made after the object has gone.
        if (::IsWindow(hwnd) && CWnd::FromHandlePermanent(hwnd) == this)
            PLGINWndProcHelper(hwnd, message, wParam, lParam, &result, 2);
        return result;
    }
    return _PLGINBaseClassWindowProc(message, wParam, lParam);
}

LRESULT CRIVCtrl::_PLGINBaseClassWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND hwnd = m_hWnd;
    // Set before the plug-in procedure runs and read after it: a value of 0 afterwards means the
    // message still has to go through CWnd::WindowProc, and a value still set means the plug-in's
    // result stands.
    m_plgin.baseCall = 1;
    const LRESULT r = PLGINWindowProc(hwnd, message, wParam, lParam);
    // Returns before any member is read, since handling the window's last message may have ended
    // the object.
    if (message == WM_NCDESTROY) return 0;
    if (::IsWindow(hwnd) && !m_plgin.baseCall) {
        m_plgin.baseCall = 1;
        const LRESULT own = CWnd::WindowProc(message, wParam, lParam);
        // A handler may have destroyed the window, in which case its result is replaced by 0.
        return ::IsWindow(hwnd) ? own : 0;
    }
    return r;
}

void CRIVCtrl::AddPlugIns() {
    if (m_plgin.plugInsAdded) return;
    _AddPlugIns();
    // The key is filled in just when _AddPlugIns left it empty, so an override can choose its own
    // and thereby switch off the phase calls in CRIVCtrl::WindowProc.
    if (GetPlugInKey().IsEmpty()) SetPlugInKey(L"CRIVCtrl");
    m_plgin.plugInsAdded = 1;
}

void CRIVCtrl::_AddPlugIns() {
    AddPlugIn(new WWndAppearancePlugIn, 0);
}

// Set-up -------------------------------------------------------------------------

int CRIVCtrl::Initialize(CWnd* parent, int id, _RDISPLAY* display) {
    if (m_bInitialized || !parent || !display || id == 0) return 0;
    if (!SubclassDlgItem(static_cast<UINT>(id), parent)) return 0;
    m_strHandCursor = kHandCursor;
    m_strPickCursor = kPickCursor;
    m_strCenterCursor = kCenterCursor;
    m_pDisplay = display;
    m_pParent = parent;
    // The raw handle is kept beside the pointer so that Notify can test with IsWindow whether the
    // parent still exists without going through the CWnd object.
    m_hParentWnd = parent->m_hWnd;
    m_nID = id;
    m_bInitialized = 1;
    return 1;
}

int CRIVCtrl::SetImage(_RIMAGE* image, _RDISPLAY* display, RECT* viewable, RECT* centerOn,
                       ColorSystem::ColorContext* context) {
    if (!image) return 0;
    // The new render state is created before the old one is destroyed, so a failure here leaves
    // the previous image and view as they were.
    _RS* rs = context ? RIPCreateRS(context) : RIPCreateRS();
    if (!rs) return 0;
    RIPDestroyRS(m_pRS);
    m_pRS = rs;
    // The image pointer is stored, not copied, and painting reads through it later, so the image
    // has to outlive its use here.
    m_pImage = image;
    m_pColorContext = context;
    // A null display keeps the one given to Initialize or set since.
    if (display) m_pDisplay = display;
    RIPSetDevRectFromImage(&m_rViewable, image);
    if (viewable) {
        RECT r;
        // The viewable part is cut to the image. A rectangle that misses the image altogether is
        // ignored and the whole image stays viewable.
        if (RIPIntersectRRect(&r, &m_rViewable, viewable)) m_rViewable = r;
    }
    // The origin is the lower left corner of the viewable part. ConstrainOrigin depends on this:
    // it takes the logical origin to be the window pixel of the left column and bottom row.
    const POINT origin{m_rViewable.left, m_rViewable.bottom};
    RIPSetDevOriginPoint(m_pRS, &origin);
    // One window pixel per image pixel; the y factor is negative because image rows grow upwards
    // and window rows downwards.
    RIPSetMapMode(m_pRS, 1, -1, 1, 1);
    POINT centre = CentreOf(centerOn ? *centerOn : m_rViewable);
    CenterOnDevPt(&centre);
    if (m_hWnd) Invalidate();
    return 1;
}

int CRIVCtrl::SetState(int state) {
    // Values from 0 up are stored without an upper check; the switches on the state have a default
    // branch that does nothing for one they do not know.
    if (state < 0) return 0;
    m_nState = state;
    return 1;
}

int CRIVCtrl::SetRDisplay(_RDISPLAY* display) {
    if (!display) return 0;
    m_pDisplay = display;
    return 1;
}

int CRIVCtrl::SetTemporaryImage(_RIMAGE* image) {
    // While button 1 or 2 is held the new image is refused, and the refusal also clears a
    // temporary image set earlier.
    const bool refused = m_nCapturedButton == 1 || m_nCapturedButton == 2;
    m_pTempImage = refused ? nullptr : image;
    if (m_hWnd) Invalidate();
    return refused ? 0 : 1;
}

// Geometry -----------------------------------------------------------------------

void CRIVCtrl::ClientSize(int* w, int* h) const {
    // Zero-initialised, so a control without a window has a size of 0 by 0.
    RECT r{};
    if (m_hWnd) ::GetClientRect(m_hWnd, &r);
    *w = r.right - r.left;
    *h = r.bottom - r.top;
}

// The area for the image, two pixels in from each side with inclusive edges: a client 100 wide
// gives 2 to 97, which is the w - 4 = 96 pixels used in the other geometry methods.
int CRIVCtrl::GetDisplayLogRect(RECT* rect) {
    if (!rect) return 0;
    int w, h;
    ClientSize(&w, &h);
    *rect = {2, 2, w - 3, h - 3};
    return 1;
}

// This narrow form serves the geometry, such as the view centre; ReportedRect, with whole edge
// pixels, serves what callers and the parent are told.
void CRIVCtrl::VisibleRect(RECT* rect) {
    VisibleRect(rect, false);
}

void CRIVCtrl::ReportedRect(RECT* rect) {
    VisibleRect(rect, true);
}

void CRIVCtrl::VisibleRect(RECT* rect, bool wholeEdgePixels) {
    *rect = RECT{};
    if (!HasView()) return;
    RECT display, dev;
    GetDisplayLogRect(&display);
    if (!RIPLogRectToDevRect(m_pRS, &display, &dev)) return;
    // Reduced, a window pixel shows the image pixels from the one it converts
    // to up to the one before its outer neighbour's: the window pixels at the
    // right and top edges show image pixels beyond the converted rectangle.
    RECT beyond;
    // One window pixel further on each side. Reduced 1:4, if the last column converts to image
    // pixel 40 and its outer neighbour to 44, the last column shows 40 to 43, hence the 1 taken
    // off. Enlarged, the neighbour less 1 does not pass the converted edge, and max keeps that
    // edge.
    const RECT outside{display.left - 1, display.top - 1, display.right + 1, display.bottom + 1};
    if (wholeEdgePixels && RIPLogRectToDevRect(m_pRS, &outside, &beyond)) {
        dev.right = static_cast<LONG>(std::max<long long>(dev.right, static_cast<long long>(beyond.right) - 1));
        dev.top = static_cast<LONG>(std::max<long long>(dev.top, static_cast<long long>(beyond.top) - 1));
    }
    // When nothing viewable is in the window the result is all zeros, not a leftover of the
    // intersection.
    if (!RIPIntersectRRect(rect, &dev, &m_rViewable)) *rect = RECT{};
}

void CRIVCtrl::ViewCentre(POINT* p) {
    RECT r;
    VisibleRect(&r);
    *p = HasView() ? CentreOf(r) : POINT{};
}

// Moves a proposed logical origin to the nearest allowed one, axis by axis: an image smaller than
// the display area is centred, a larger one may move until its edge meets the margin. On failure
// the origin is left unchanged.
int CRIVCtrl::ConstrainOrigin(POINT* origin) {
    if (!origin || !HasView()) return 0;
    int w, h;
    ClientSize(&w, &h);
    const long aw = w - 4, ah = h - 4;
    RECT log;
    if (!RIPDevRectToLargestLogRect(m_pRS, &m_rViewable, &log)) return 0;
    const long iw = Span(log.left, log.right), ih = Span(log.top, log.bottom);
    // With w = 104 the area is 100 wide. An image 40 wide goes to x = 32. One 300 wide may lie
    // between -198, where its last column falls on 101, and 2, where its first column meets the
    // left margin. The clamp bounds stay in order because iw is at least aw in that branch.
    if (iw < aw)
        origin->x = static_cast<LONG>((aw - iw) / 2 + 2);
    else
        origin->x = static_cast<LONG>(std::clamp<long>(origin->x, aw - iw + 2, 2));
    // The bottom image row; a small image gets the same margin above it as
    // beside it, so that it is centred to the row.
    if (ih < ah)
        origin->y = static_cast<LONG>(2 + (ah - ih) / 2 + ih - 1);
    else
        origin->y = static_cast<LONG>(std::clamp<long>(origin->y, h - 3, ih + 1));
    return 1;
}

// Brings an image point to the middle of the view as far as the limits allow. It returns 1 even
// when they hold the point off centre, and it does not repaint, which is left to the caller.
int CRIVCtrl::CenterOnDevPt(POINT* at) {
    if (!at || !HasView()) return 0;
    int w, h;
    ClientSize(&w, &h);
    const long aw = w - 4, ah = h - 4;
    POINT p, o;
    RIPDevPtToLogPt(m_pRS, at, &p);
    RIPGetLogOriginPoint(m_pRS, &o);
    // The point goes to the window pixel at which the view centre is read, so
    // that the view centre is the point again (within the panning limits).
    auto clampLong = [](long long v) {
        return static_cast<LONG>(std::clamp<long long>(v, INT_MIN, INT_MAX));
    };
    // The origin moves by the distance from where the point is now to the target pixel. For a
    // client of 104 by 104 the target is (52, 51); y differs because CentreOf counts from the
    // bottom row, 101 - 50. Sums are made in long long and clamped, since a far point can exceed a
    // LONG.
    POINT origin{clampLong(static_cast<long long>(o.x) + (2 + aw / 2) - p.x),
                 clampLong(static_cast<long long>(o.y) + (ah + 1 - ah / 2) - p.y)};
    ConstrainOrigin(&origin);
    RIPSetLogOriginPoint(m_pRS, &origin);
    // Zoomed, a window pixel may stand for several image pixels or an image
    // pixel for several window pixels: correct by the remaining difference.
    for (int step = 0; step < 4; ++step) {
        POINT c, pc, pa;
        ViewCentre(&c);
        if (c.x == at->x && c.y == at->y) break;
        RIPDevPtToLogPt(m_pRS, &c, &pc);
        RIPDevPtToLogPt(m_pRS, at, &pa);
        POINT next{clampLong(static_cast<long long>(origin.x) + pc.x - pa.x),
                   clampLong(static_cast<long long>(origin.y) + pc.y - pa.y)};
        ConstrainOrigin(&next);
        if (next.x == origin.x && next.y == origin.y) break;
        origin = next;
        RIPSetLogOriginPoint(m_pRS, &origin);
    }
    return 1;
}

// Moves the image by window pixels, with positive values going right and down. It returns 0 for a
// zero movement or no view, and 1 when the view is already at its limit and nothing moves.
int CRIVCtrl::ScrollImage(int dx, int dy) {
    if (dx == 0 && dy == 0) return 0;
    if (!HasView()) return 0;
    POINT o;
    RIPGetLogOriginPoint(m_pRS, &o);
    POINT next{static_cast<LONG>(std::clamp<long long>(static_cast<long long>(o.x) + dx, INT_MIN, INT_MAX)),
               static_cast<LONG>(std::clamp<long long>(static_cast<long long>(o.y) + dy, INT_MIN, INT_MAX))};
    ConstrainOrigin(&next);
    if (next.x == o.x && next.y == o.y) return 1;
    // Taken before the origin changes, because the rectangle is computed from the current origin
    // and must describe the pixels now on screen.
    RECT win;
    GetCurrentWinRect(&win);
    RIPSetLogOriginPoint(m_pRS, &next);
    // Scrolls by the movement left after the limits, not by dx and dy, so that the moved pixels
    // agree with the new origin. Just the uncovered strip is invalidated, not the whole window.
    if (m_hWnd) ScrollWindowEx(next.x - o.x, next.y - o.y, &win, &win, nullptr, nullptr, SW_INVALIDATE);
    return 1;
}

// Zoom and pan -----------------------------------------------------------------

int CRIVCtrl::ZoomInOneLevel(POINT* at) {
    if (!HasView()) return 0;
    int32_t n, d;
    RIPGetMapMode(m_pRS, &n, nullptr, &d, nullptr);
    if (n <= 0 || d <= 0) return 0;
    int nn, nd;
    // Enlarged or 1:1, the step goes to the next power of two: 1:1 to 2:1, 3:1 to 4:1, 250:100 (q
    // = 2) to 4:1. From 16 times up the call is refused.
    if (n >= d) {
        const int q = n / d;
        if (q >= 16) return 0;
        nn = PowerAbove(q);
        nd = 1;
    } else {
        // Reduced, the divisor drops to the next lower power of two: 1:8 and 1:5 both go to 1:4,
        // 100:350 (q = 3) goes to 1:2. For 100:150, q is 1 and the half is 0, so max makes it 1:1.
        const int q = d / n;
        nn = 1;
        nd = std::max(PowerNotBelow(q) / 2, 1);
    }
    // Read before the map mode changes, as the view centre depends on the scale. A given point
    // becomes the centre of the view; it does not stay at its old window position.
    POINT centre;
    if (at)
        centre = *at;
    else
        ViewCentre(&centre);
    if (RIPSetMapMode(m_pRS, nn, -nn, nd, nd)) CenterOnDevPt(&centre);
    return 1;
}

int CRIVCtrl::ZoomOutOneLevel(POINT* at) {
    if (!HasView()) return 0;
    int32_t n, d;
    RIPGetMapMode(m_pRS, &n, nullptr, &d, nullptr);
    if (n <= 0 || d <= 0) return 0;
    int nn, nd;
    if (n <= d) {
        // The divisor goes to the next higher power of two: 1:1 to 1:2, 1:16 to 1:32. The refusal
        // starts at 25, which matches the 4:100 floor of ZoomToFit, yet 1:24 may still step to
        // 1:32.
        const int q = d / n;
        if (q >= 25) return 0;
        nn = 1;
        nd = PowerAbove(q);
    } else {
        // Enlarged, the factor drops: 8:1 to 4:1, 3:1 to 2:1. For 150:100, q is 1 and the step
        // ends at 1:1.
        const int q = n / d;
        nn = std::max(PowerNotBelow(q) / 2, 1);
        nd = 1;
    }
    POINT centre;
    if (at)
        centre = *at;
    else
        ViewCentre(&centre);
    if (RIPSetMapMode(m_pRS, nn, -nn, nd, nd)) CenterOnDevPt(&centre);
    return 1;
}

int CRIVCtrl::ZoomToFit(int allowEnlarging) {
    if (!HasView()) return 0;
    int w, h;
    ClientSize(&w, &h);
    const long iw = Span(m_rViewable.left, m_rViewable.right), ih = Span(m_rViewable.bottom, m_rViewable.top);
    auto percent = [](long avail, long size) {
        // Adding 0.5 rounds to the nearest whole percent. The clamp on the double keeps the
        // conversion to long within range.
        double v = static_cast<double>(avail) / static_cast<double>(size) * 100.0 + 0.5;
        v = std::clamp(v, -1e9, 1e9);
        long p = static_cast<long>(v);
        // Above 100 the value goes down to a multiple of ten: 500 pixels for an image of 300 give
        // 167 and then 160.
        if (p > 100) p = (p / 10) * 10;
        return p;
    };
    // The tighter axis decides, so both fit. A client smaller than its margins gives a negative
    // percentage, which the lower limit of 4 catches.
    long z = std::min(percent(w - 4, iw), percent(h - 4, ih));
    z = std::clamp<long>(z, 4, 1600);
    if (!allowEnlarging && z > 100) z = 100;
    return SetPanAndZoom(static_cast<int>(z), 100, nullptr);
}

// Sets the scale n:d with the given point, or the present centre if null, in the middle. Unlike
// the one-level zooms it takes ratios that are not powers of two, such as the percentages from
// ZoomToFit.
int CRIVCtrl::SetPanAndZoom(int n, int d, POINT* at) {
    if (!HasView() || n <= 0 || d <= 0) return 0;
    POINT centre;
    if (at)
        centre = *at;
    else
        ViewCentre(&centre);
    if (!RIPSetMapMode(m_pRS, n, -n, d, d)) return 0;
    CenterOnDevPt(&centre);
    return 1;
}

int CRIVCtrl::SetPan(POINT* at) {
    if (!at || !HasView()) return 0;
    return CenterOnDevPt(at);
}

// Changes the scale alone; the logical origin is neither re-centred nor constrained in this call.
int CRIVCtrl::SetZoom(int n, int d) {
    if (!HasView() || n <= 0 || d <= 0) return 0;
    return RIPSetMapMode(m_pRS, n, -n, d, d);
}

// Without a view the outputs are zeroed and 0 is returned. The ratio is that of the x axis; after
// CloneWinRect the y axis may have another.
int CRIVCtrl::GetPanAndZoom(int* n, int* d, POINT* at) {
    if (!n || !d || !at) return 0;
    if (!HasView()) {
        *n = *d = 0;
        *at = POINT{};
        return 0;
    }
    GetPan(at);
    int32_t xn, xd;
    RIPGetMapMode(m_pRS, &xn, nullptr, &xd, nullptr);
    *n = xn;
    *d = xd;
    return 1;
}

int CRIVCtrl::GetPan(POINT* at) {
    if (!at) return 0;
    if (!HasView()) {
        *at = POINT{};
        return 0;
    }
    ViewCentre(at);
    return 1;
}

int CRIVCtrl::GetZoom(int* n, int* d) {
    if (!n || !d) return 0;
    if (!HasView()) {
        *n = *d = 0;
        return 0;
    }
    int32_t xn, xd;
    RIPGetMapMode(m_pRS, &xn, nullptr, &xd, nullptr);
    *n = xn;
    *d = xd;
    return 1;
}

// Uses the wide form of the visible rectangle, so it agrees with the rectangles sent in the pan
// and settle notifications.
int CRIVCtrl::GetCurrentDevRect(RECT* rect) {
    if (!rect) return 0;
    ReportedRect(rect);
    return HasView() ? 1 : 0;
}

int CRIVCtrl::GetCurrentLogRect(RECT* rect) {
    if (!rect) return 0;
    *rect = RECT{};
    if (!HasView()) return 0;
    RECT dev;
    VisibleRect(&dev);
    if (!RIPDevRectToLargestLogRect(m_pRS, &dev, rect)) return 0;
    int w, h;
    ClientSize(&w, &h);
    // An image column or row may reach past the display area when it covers several window pixels,
    // so the result is cut to the inclusive bounds of GetDisplayLogRect.
    rect->left = std::max<LONG>(rect->left, 2);
    rect->top = std::max<LONG>(rect->top, 2);
    rect->right = std::min<LONG>(rect->right, w - 3);
    rect->bottom = std::min<LONG>(rect->bottom, h - 3);
    return 1;
}

// Gives the image's window area with right and bottom just outside it, as Windows calls expect,
// where GetCurrentLogRect gives inclusive edges.
int CRIVCtrl::GetCurrentWinRect(RECT* rect) {
    if (!rect) return 0;
    *rect = RECT{};
    if (!HasView()) return 0;
    RECT l;
    GetCurrentLogRect(&l);
    int w, h;
    ClientSize(&w, &h);
    // The rectangle is placed from its size alone, which holds because an image axis is either
    // centred or fills the area. For w = 104 and columns 32 to 71, lw is 39, left is 64 / 2 = 32
    // and right is 72.
    const long lw = std::labs(static_cast<long>(l.right) - l.left),
               lh = std::labs(static_cast<long>(l.top) - l.bottom);
    rect->left = static_cast<LONG>((w - lw - 1) / 2);
    rect->right = static_cast<LONG>(rect->left + lw + 1);
    rect->top = static_cast<LONG>((h - lh - 1) / 2);
    rect->bottom = static_cast<LONG>(rect->top + lh + 1);
    return 1;
}

int CRIVCtrl::GetDisplayWidthHeight(long* w, long* h) {
    if (!w || !h) return 0;
    int cw, ch;
    ClientSize(&cw, &ch);
    *w = cw - 4;
    *h = ch - 4;
    return 1;
}

// Takes the rectangle as given, without cutting it to the image as SetImage does, and leaves the
// origin and scale alone. Null restores the whole image.
int CRIVCtrl::SetViewableDevRect(RECT* rect) {
    if (rect)
        m_rViewable = *rect;
    else if (m_pImage)
        RIPSetDevRectFromImage(&m_rViewable, m_pImage);
    else
        return 0;
    return 1;
}

int CRIVCtrl::GetViewableDevRect(RECT* rect) {
    if (!rect) return 0;
    *rect = m_pImage ? m_rViewable : RECT{};
    return m_pImage ? 1 : 0;
}

// Centre mark ------------------------------------------------------------------

int CRIVCtrl::GetCenterPoint(POINT* p) {
    if (!p) return 0;
    *p = m_ptCenter;
    return m_nState == StateCenter ? 1 : 0;
}

int CRIVCtrl::GetCenterPoint(long* x, long* y) {
    if (!x || !y) return 0;
    *x = m_ptCenter.x;
    *y = m_ptCenter.y;
    return m_nState == StateCenter ? 1 : 0;
}

int CRIVCtrl::SetCenterPoint(POINT* p) {
    if (p) {
        m_ptCenter = *p;
    } else {
        m_ptCenter = {(m_rViewable.left + m_rViewable.right) / 2, (m_rViewable.top + m_rViewable.bottom) / 2};
        // Read before Notify, because the parent may destroy the control in its handler and
        // m_nState is then gone. This notification is sent just when the mark is placed by
        // default, not for a point the caller supplied.
        const int result = m_nState == StateCenter ? 1 : 0;
        const POINT mark = m_ptCenter;
        if (!Notify(RIVN_CENTERMARK, nullptr, &mark, nullptr)) return result;
    }
    if (m_hWnd) Invalidate();
    return m_nState == StateCenter ? 1 : 0;
}

int CRIVCtrl::SetCenterPoint(long x, long y) {
    // This pair means that there is no mark; OnLButtonDown and DrawAdditionalUI test for the same
    // pair.
    if (x == INT_MIN && y == INT_MIN) {
        m_ptCenter = {INT_MIN, INT_MIN};
    } else {
        // Where long is wider than LONG, a value out of range is brought to the nearest limit and
        // does not wrap.
        m_ptCenter = {static_cast<LONG>(std::clamp<long>(x, INT_MIN, INT_MAX)),
                      static_cast<LONG>(std::clamp<long>(y, INT_MIN, INT_MAX))};
        if (m_hWnd) Invalidate();
    }
    return m_nState == StateCenter ? 1 : 0;
}

// Despite the name this does not affect painting: it turns on the RIVN_PIXELTRACKED notifications
// that OnMouseMove sends.
int CRIVCtrl::EnableUpdates() {
    m_bPixelReport = 1;
    return 1;
}

int CRIVCtrl::DisableUpdates() {
    m_bPixelReport = 0;
    return 1;
}

// Views in step ------------------------------------------------------------------

int CRIVCtrl::CloneMode(CRIVCtrl* other) {
    if (!other) return 0;
    // A negative state is not taken over, which keeps the rule of SetState; the centre mark is
    // copied regardless.
    if (other->m_nState >= 0) m_nState = other->m_nState;
    m_ptCenter = other->m_ptCenter;
    if (m_hWnd) Invalidate();
    return 1;
}

int CRIVCtrl::CloneView(CRIVCtrl* other) {
    if (!other || !HasView() || !other->HasView()) return 0;
    int32_t xn, yn, xd, yd;
    RIPGetMapMode(other->m_pRS, &xn, &yn, &xd, &yd);
    const int ok = RIPSetMapMode(m_pRS, xn, yn, xd, yd);
    POINT centre;
    // The centre is passed in image coordinates and then constrained by this control's own window
    // and image, so the two views may differ near an edge.
    other->ViewCentre(&centre);
    CenterOnDevPt(&centre);
    if (m_hWnd) Invalidate();
    return ok;
}

int CRIVCtrl::CloneWinRect(CRIVCtrl* other) {
    if (!other || !HasView() || !other->HasView()) return 0;
    RECT l, img;
    other->GetCurrentLogRect(&l);
    RIPSetDevRectFromImage(&img, m_pImage);
    // Scales this control's whole image to the window area the other's image covers: an area 200
    // wide and an image 800 wide give 200:800. Each axis has its own ratio, so proportions may
    // change, and the y factor is negative to keep the image upright.
    const int ok = RIPSetMapMode(
        m_pRS, static_cast<int32_t>(Span(l.left, l.right)), -static_cast<int32_t>(Span(l.bottom, l.top)),
        static_cast<int32_t>(Span(img.left, img.right)), static_cast<int32_t>(Span(img.bottom, img.top)));
    POINT centre = CentreOf(img);
    CenterOnDevPt(&centre);
    if (m_hWnd) Invalidate();
    return ok;
}

int CRIVCtrl::StopTimer() {
    return m_hWnd && KillTimer(kSettleTimer) ? 1 : 0;
}

int CRIVCtrl::Pan(short delta, VtlCtl::EPanDir dir) {
    // Whole wheel notches of 120 move five pixels each: 240 gives 10, while 60 gives 0 and no
    // scroll.
    const int step = (delta / 120) * 5;
    if (dir == VtlCtl::ePanHorizontal)
        ScrollImage(step, 0);
    else if (dir == VtlCtl::ePanVertical)
        ScrollImage(0, step);
    return 1;
}

// Input ---------------------------------------------------------------------------

bool CRIVCtrl::Notify(UINT code, const CLR_COLORSPEC* color, const POINT* pt, const RECT* rect) {
    const HWND parent = m_hParentWnd;
    if (!::IsWindow(parent)) return true;
    NMRIVCTRL rec{};
    rec.hdr.hwndFrom = m_hWnd;
    // Going through intptr_t keeps the sign, so a negative control id reaches the parent as the
    // same value.
    rec.hdr.idFrom = static_cast<UINT_PTR>(static_cast<intptr_t>(m_nID));
    rec.hdr.code = code;
    if (color) rec.color = *color;
    if (pt) rec.pt = *pt;
    if (rect) rec.rect = *rect;
    // Taken before the message is sent, since afterwards the object it watches may be gone.
    const CtrlLifetime::Watch watch = m_life.Take();
    ::SendMessageW(parent, WM_NOTIFY, static_cast<WPARAM>(static_cast<intptr_t>(m_nID)),
                   reinterpret_cast<LPARAM>(&rec));
    return watch.Alive();
}

void CRIVCtrl::StartTimer() {
    // Setting a timer whose id is already running restarts it, so the settle notification waits
    // until kSettleMs have passed since the last input.
    if (m_hWnd) SetTimer(kSettleTimer, kSettleMs, nullptr);
}

void CRIVCtrl::DeleteTemporaryImage() {
    if (!m_pTempImage) return;
    if (m_hWnd) Invalidate();
    // Just the pointer is dropped; the image itself is not freed here. Without a temporary image
    // there is no repaint either.
    m_pTempImage = nullptr;
}

void CRIVCtrl::DropTemporaryImage() {
    DeleteTemporaryImage();
}

UINT CRIVCtrl::OnGetDlgCode() {
    // Without this code the dialog would use the arrow keys to move the focus, and OnKeyDown would
    // not get them for scrolling.
    return DLGC_WANTARROWS;
}

void CRIVCtrl::OnLButtonDown(UINT, CPoint point) {
    // The value 4 stands for no button held; 1, 2 and 3 are left, middle and right. A second
    // button pressed during a drag is therefore ignored.
    if (m_nCapturedButton != 4) return;
    SetFocus();
    switch (m_nState) {
    case StateArrow:
        DropTemporaryImage();
        break;
    case StateHand:
        DropTemporaryImage();
        if (!HasView()) break;
        // Stops a pending settle notification from arriving in the middle of the press; ButtonUp
        // starts the timer again.
        StopTimer();
        m_nCapturedButton = 1;
        // Whether this becomes a click or a drag is not yet known: OnMouseMove sets m_bDragged,
        // and ButtonUp zooms if it is still 0. The capture brings the release here even when the
        // mouse has left the window.
        m_ptPress = point;
        m_bDragged = 0;
        SetCapture();
        break;
    case StatePick: {
        DropTemporaryImage();
        if (!HasView()) break;
        // RIPGetPixel takes no point of its own, so the position has to be set first. A pick is
        // reported just for a result of 1, whereas tracking in OnMouseMove accepts any non-zero
        // result.
        RIPSetCurrentPosition(m_pRS, &point);
        CLR_COLORSPEC colour;
        if (RIPGetPixel(m_pRS, m_pImage, &colour) == 1) {
            POINT dev;
            RIPLogPtToDevPt(m_pRS, &point, &dev);
            if (!Notify(RIVN_PIXELPICKED, &colour, &dev, nullptr)) return;
        }
        break;
    }
    case StateCenter: {
        DropTemporaryImage();
        if (!HasView()) break;
        int w, h;
        ClientSize(&w, &h);
        // A click outside these bounds sets no mark; for a client 100 wide, x has to be 2 to 96.
        if (!(point.x >= 2 && point.x < w - 3 && point.y >= 2 && point.y < h - 3)) break;
        POINT dev;
        RIPLogPtToDevPt(m_pRS, &point, &dev);
        if (m_ptCenter.x != INT_MIN || m_ptCenter.y != INT_MIN) {
            POINT old;
            RIPDevPtToLogPt(m_pRS, &m_ptCenter, &old);
            if (old.x > -7 && old.x < w + 6 && old.y > -7 && old.y < h + 6) {
                // Both the old and the new place are repainted. The arms of the mark reach 8
                // pixels from its centre, so a square of 9 covers them without redrawing the whole
                // view.
                const RECT r{old.x - 9, old.y - 9, old.x + 9, old.y + 9};
                InvalidateRect(&r);
            }
        }
        const RECT r{point.x - 9, point.y - 9, point.x + 9, point.y + 9};
        InvalidateRect(&r);
        // Stored before the notification, so a parent that asks for the centre point in its
        // handler gets the new one.
        m_ptCenter = dev;
        if (!Notify(RIVN_CENTERMARK, nullptr, &dev, nullptr)) return;
        break;
    }
    default:
        break;
    }
}

void CRIVCtrl::ButtonDown(int button, CPoint point) {
    if (m_nCapturedButton != 4) return;
    SetFocus();
    // The focus is taken in any state, but just the hand state goes on to capture the button for a
    // click or drag.
    if (m_nState != StateHand) return;
    DropTemporaryImage();
    if (!HasView()) return;
    StopTimer();
    m_nCapturedButton = button;
    m_ptPress = point;
    m_bDragged = 0;
    SetCapture();
}

void CRIVCtrl::OnRButtonDown(UINT, CPoint point) {
    ButtonDown(3, point);
}

void CRIVCtrl::OnMButtonDown(UINT, CPoint point) {
    ButtonDown(2, point);
}

void CRIVCtrl::ButtonUp(int button, UINT flags, CPoint point) {
    // Ignores a release whose press was not captured, or whose press has already been ended by
    // OnCaptureChanged.
    if (m_nCapturedButton != button) return;
    m_nCapturedButton = 4; // before the release, so that the capture change is ours
    if (GetCapture() == this) ReleaseCapture();
    // The state may have been changed while the button was down; the capture has been released by
    // now, but nothing zooms.
    if (m_nState != StateHand) return;
    if (m_bDragged) {
        m_bDragged = 0;
    } else if (HasView()) {
        POINT dev;
        // Converted before zooming, because the window pixel stands for another image point once
        // the scale has changed.
        RIPLogPtToDevPt(m_pRS, &point, &dev);
        // A left click zooms in, or out with Shift or in zoom-out mode; with Ctrl it fits the
        // image, and this test comes first. A right click zooms out and a middle click fits.
        if (button == 1 && (flags & MK_CONTROL)) {
            ZoomToFit(0);
        } else if (button == 1) {
            const bool out =
                (VtlUtl::GetKeyContext().GetKeyState(VK_SHIFT) & 0x8000) || InZoomOutModeOnLButton();
            if (out)
                ZoomOutOneLevel(&dev);
            else
                ZoomInOneLevel(&dev);
        } else if (button == 3) {
            ZoomOutOneLevel(&dev);
        } else {
            ZoomToFit(0);
        }
        if (m_hWnd) Invalidate();
    }
    StartTimer();
}

void CRIVCtrl::OnLButtonUp(UINT flags, CPoint point) {
    ButtonUp(1, flags, point);
}
void CRIVCtrl::OnRButtonUp(UINT flags, CPoint point) {
    ButtonUp(3, flags, point);
}
void CRIVCtrl::OnMButtonUp(UINT flags, CPoint point) {
    ButtonUp(2, flags, point);
}

void CRIVCtrl::OnCaptureChanged(CWnd* wnd) {
    // Losing the capture (to another window, or by a release elsewhere) ends a
    // press or drag: nothing zooms, and the view settles.
    if (m_nCapturedButton == 4 || wnd == this) return;
    m_nCapturedButton = 4;
    m_bDragged = 0;
    if (m_nState == StateHand) StartTimer();
}

void CRIVCtrl::OnMouseMove(UINT, CPoint point) {
    // Reports the pixel under the pointer in any state, also during a drag, while updates are
    // enabled. If the parent destroys the control in reply, the method ends at once.
    if (m_bPixelReport && HasView()) {
        RIPSetCurrentPosition(m_pRS, &point);
        POINT dev;
        RIPLogPtToDevPt(m_pRS, &point, &dev);
        CLR_COLORSPEC colour;
        if (RIPGetPixel(m_pRS, m_pImage, &colour) != 0 && !Notify(RIVN_PIXELTRACKED, &colour, &dev, nullptr))
            return;
    }
    const Framework::PEHandle handle(m_hWnd, 1);
    switch (m_nState) {
    case StateArrow:
        Framework::SetCursor(L"IDC_ARROW", handle);
        break;
    case StateHand: {
        // An empty override means that the standard hand cursor applies.
        const VtlStringT over = GetOverriddenCursorForHandMode();
        Framework::SetCursor(over.IsEmpty() ? m_strHandCursor : over, handle);
        break;
    }
    case StatePick:
        Framework::SetCursor(m_strPickCursor, handle);
        break;
    case StateCenter:
        Framework::SetCursor(m_strCenterCursor, handle);
        break;
    default:
        break;
    }
    if (m_nState == StateHand && m_nCapturedButton != 4) {
        // Up to 3 pixels in each direction still count as a click; a fourth starts a drag. The
        // press point stays put until then, so slow movements add up and the first scroll covers
        // the whole distance.
        if (std::abs(point.x - m_ptPress.x) > 3 || std::abs(point.y - m_ptPress.y) > 3 || m_bDragged) {
            m_bDragged = 1;
            ScrollImage(point.x - m_ptPress.x, point.y - m_ptPress.y);
            // Each scroll is measured from the last position, so the reference has to follow the
            // pointer or earlier movement would be applied again.
            m_ptPress = point;
            RECT visible;
            ReportedRect(&visible);
            if (!Notify(RIVN_PANNED, nullptr, nullptr, &visible)) return;
        }
    }
}

void CRIVCtrl::OnTimer(UINT_PTR) {
    // A window timer repeats until it is killed; this makes it fire once per settling.
    KillTimer(kSettleTimer);
    if (!HasView()) return;
    RECT visible;
    ReportedRect(&visible);
    Notify(RIVN_VIEWSETTLED, nullptr, nullptr, &visible);
}

BOOL CRIVCtrl::OnMouseWheel(UINT, short delta, CPoint) {
    if (m_nCapturedButton != 4 || !HasView()) return 0;
    SetFocus();
    const int option = WheelOption();
    bool a = false, b = false;
    if (ICmnUI_ModifierKeyMgr* keys =
            ICmnUI_FrameWrkMgr::GetModifierKeyMgr(VtlComponent::GetAppInterface())) {
        a = keys->IsModifierActive(ModifierA());
        b = keys->IsModifierActive(ModifierB());
    }
    if (m_nState == StateHand) {
        DropTemporaryImage();
        StopTimer();
        // Whole notches: 240 gives 2 and 60 gives 0. The sign selects zooming in or out, or the
        // scroll direction.
        const int n = delta / 120;
        // One level per notch, about the view centre and not about the pointer.
        auto zoom = [&] {
            for (int i = 0; i < std::abs(n); ++i) {
                if (n < 0)
                    ZoomOutOneLevel(nullptr);
                else
                    ZoomInOneLevel(nullptr);
            }
        };
        // Option 0 scrolls vertically by default and option 1 zooms; the modifiers select the
        // other actions. The order of the tests matters when both are active: option 0 then
        // scrolls horizontally, option 1 vertically.
        if (option == 0) {
            if (b)
                ScrollImage(5 * n, 0);
            else if (a)
                zoom();
            else
                ScrollImage(0, 5 * n);
        } else if (option == 1) {
            if (a)
                ScrollImage(0, 5 * n);
            else if (b)
                ScrollImage(5 * n, 0);
            else
                zoom();
        }
    }
    // Outside the hand state the view does not move, but the repaint and the settle notification
    // still follow.
    if (m_hWnd) Invalidate();
    StartTimer();
    return 0;
}

void CRIVCtrl::OnKeyDown(UINT key, UINT, UINT) {
    if (m_nState == StateArrow || m_nCapturedButton != 4) return;
    if (!HasView()) {
        Default();
        return;
    }
    // Run just for keys handled below, so an unrelated key leaves the temporary image and a
    // running timer alone.
    auto begin = [&] {
        DropTemporaryImage(); // repaints: a scroll alone would leave most of it on screen
        StopTimer();
    };
    switch (key) {
    case VK_LEFT:
        begin();
        // The image moves right so that the view moves left; the other arrows follow the same
        // rule.
        ScrollImage(5, 0);
        break;
    case VK_UP:
        begin();
        ScrollImage(0, 5);
        break;
    case VK_RIGHT:
        begin();
        ScrollImage(-5, 0);
        break;
    case VK_DOWN:
        begin();
        ScrollImage(0, -5);
        break;
    case VK_ADD:
    case VK_OEM_PLUS:
        begin();
        ZoomInOneLevel(nullptr);
        if (m_hWnd) Invalidate();
        break;
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
        begin();
        ZoomOutOneLevel(nullptr);
        if (m_hWnd) Invalidate();
        break;
    default:
        Default();
        return;
    }
    StartTimer();
}

void CRIVCtrl::OnWindowPosChanged(WINDOWPOS* pos) {
    if (!pos || (pos->flags & SWP_NOSIZE)) return;
    // A change of size refits the image, enlarging it if there is room, so a zoom chosen earlier
    // is replaced. A pure move is filtered out above.
    if (m_bInitialized && HasView()) {
        ZoomToFit(1);
        StartTimer();
    }
}

// Painting ----------------------------------------------------------------------

void CRIVCtrl::OnPaint() {
    WWndAppearancePlugIn* appearance = GetPlugIn<WWndAppearancePlugIn>();
    const Framework::WindowScheme& scheme = Framework::WindowSchemeMgr::GetInstance().GetCurrentScheme();
    const Framework::Theme::ARGB frame =
        scheme.GetColor(appearance && appearance->IsBorderVisible() ? Framework::WindowScheme::VisibleBorder
                                                                    : Framework::WindowScheme::Border);
    CPaintDC dc(this);
    int w, h;
    ClientSize(&w, &h);
    const RECT client{0, 0, w, h};
    dc.FillSolidRect(&client, scheme.GetColor(Framework::WindowScheme::Background).ToCOLORREF());
    Framework::RSVCDC ref = Framework::MakeRSVCDC(dc.GetSafeHdc());
    Framework::WindowMetrics metrics;
    metrics.dpi = dc.GetSafeHdc() ? dc.GetSafeHdc()->dpi : 96;
    Framework::Painter painter(ref, metrics);
    painter.FrameRectangle(client, frame, 1);
    // The inset follows the display scale in whole steps and is at least 1: 96 and 144 dpi give 1,
    // 192 gives 2.
    const int k = std::max(metrics.dpi / 96, 1);
    RECT inner{client.left + k, client.top + k, client.right - k, client.bottom - k};
    RECT update = dc.m_ps.rcPaint;
    // Image drawing is kept inside the inset. An empty intersection leaves a zero rectangle, so
    // the tests further down draw no image.
    if (!IntersectRect(&update, &update, &inner)) update = RECT{};
    dc.m_ps.rcPaint = update;

    // A temporary image takes the place of the view, centred at 1:1. It gets its own render state,
    // so the view's scale and origin are untouched when it goes away.
    if (m_pTempImage) {
        _RS* saved = m_pRS;
        _RS* temp = m_pColorContext ? RIPCreateRS(m_pColorContext) : RIPCreateRS();
        if (temp) {
            RIPSetMapMode(temp, 1, -1, 1, 1);
            RECT img;
            RIPSetDevRectFromImage(&img, m_pTempImage);
            const POINT zero{0, 0};
            RIPSetDevOriginPoint(temp, &zero);
            // These are one less than the pixel counts, as in GetCurrentWinRect: an image 40 wide
            // in a client of 104 gives iw = 39, left 32 and right 72.
            const long iw = std::labs(static_cast<long>(img.right) - img.left);
            const long ih = std::labs(static_cast<long>(img.top) - img.bottom);
            // Placed as the view's own window rectangle is: the rectangle's
            // right and bottom are just outside it, and its bottom row is the
            // image's first.
            RECT target;
            target.left = static_cast<LONG>((w - iw - 1) / 2);
            target.right = static_cast<LONG>(target.left + iw + 1);
            target.top = static_cast<LONG>((h - ih - 1) / 2);
            target.bottom = static_cast<LONG>(target.top + ih + 1);
            const POINT origin{target.left, target.bottom - 1};
            RIPSetLogOriginPoint(temp, &origin);
            RECT clip;
            if (IntersectRect(&clip, &target, &update)) {
                m_pRS = temp;
                DrawImage(temp, m_pTempImage, &img, &clip, &dc);
            }
            RIPDestroyRS(temp);
        }
        // The view's state has to be back before DrawAdditionalUI runs, since that converts the
        // centre mark through m_pRS, and the temporary state is already destroyed.
        m_pRS = saved;
    } else if (HasView()) {
        RECT win, clip;
        GetCurrentWinRect(&win);
        if (IntersectRect(&clip, &win, &update)) DrawImage(m_pRS, m_pImage, &m_rViewable, &clip, &dc);
    }
    // Drawn last, so that the mark lies on top of the image, also when that is a temporary one.
    DrawAdditionalUI(&dc);
}

namespace {

// One axis of a source rectangle cut where the render state's pixel groups
// begin. Reduced n:d (n < d), each run of d image pixels from the device
// origin on is shown by n window pixels; the raster display spreads a source
// evenly over its window rectangle, which keeps to those groups only when the
// source is made of whole groups. So the source is shown in parts: the whole
// groups, and before and after them what is left of a group (at the image's
// right and top edges). Each part: its first and last device pixel.
struct AxisParts {
    // Three entries are enough: a partial group before, the whole groups, and a partial group
    // after.
    int count = 0;
    long long lo[3], hi[3];
};

// Rounds down also for negative values, where C++ division rounds towards zero: -3 by 4 gives -1,
// not 0. Pixels left of or below the origin need this to fall in the right group.
long long FloorDivLL(long long a, long long b) {
    long long q = a / b;
    if (a % b != 0 && (a < 0) != (b < 0)) --q;
    return q;
}

AxisParts CutAtGroups(long long first, long long last, long long origin, long long num, long long den) {
    AxisParts parts;
    auto add = [&](long long a, long long b) {
        // A part whose end lies before its start is empty and is left out, so count is the number
        // of real parts.
        if (a > b) return;
        parts.lo[parts.count] = a;
        parts.hi[parts.count] = b;
        ++parts.count;
    };
    if (num >= den || den <= 1) {
        add(first, last);
        return parts;
    }
    // Example with origin 0 and 1:4, pixels 3 to 9: wholeFrom is 4 and wholeTo is 8, giving the
    // parts 3 to 3, 4 to 7 and 8 to 9. For pixels 1 to 5 both are 4, there is no whole group, and
    // the range stays in one piece.
    const long long wholeFrom =
        origin - den * FloorDivLL(origin - first, den); // the first group start >= first
    const long long wholeTo = origin + den * FloorDivLL(last + 1 - origin, den); // past the last whole group
    if (wholeFrom >= wholeTo) {
        add(first, last);
        return parts;
    }
    add(first, wholeFrom - 1);
    add(wholeFrom, wholeTo - 1);
    add(wholeTo, last);
    return parts;
}

} // namespace

int CRIVCtrl::DrawImage(_RS* rs, _RIMAGE* image, RECT* source, RECT* clip, CPaintDC* dc) {
    if (!rs || !image || !source || !clip || !dc) return 1;
    RIPDISPCONTEXT disp = RIPCalcDispContext(rs, source);
    // The caller's clip has right and bottom just outside; from here on they are inclusive. The
    // rectangle passed in is changed by this.
    clip->right -= 1;
    clip->bottom -= 1;
    const _RIMAGE* alpha = RIPGetAlpha(image);
    if (alpha) {
        RECT whole;
        RIPSetDevRectFromImage(&whole, image);
        const RECT* ar = RIPGetAlphaRectPtr(image);
        // The alpha image is used just if its rectangle covers the whole image and its size
        // matches that rectangle; otherwise the image is drawn without it.
        if (!ar || !RIPIsRRectEqual(&whole, ar) || RIPGetWidth(alpha) != Span(ar->left, ar->right) ||
            RIPGetHeight(alpha) != Span(ar->bottom, ar->top))
            alpha = nullptr;
    }
    Framework::RSVCDC ref = Framework::MakeRSVCDC(dc->m_ps.hdc);
    if (!disp.valid || !m_pDisplay) return 1;
    int32_t xn, yn, xd, yd;
    POINT origin;
    RIPGetMapMode(rs, &xn, &yn, &xd, &yd);
    RIPGetDevOriginPoint(rs, &origin);
    const RECT& whole = disp.devRect;
    // The size of the factor decides about groups, not its sign, and the y factor is normally
    // negative.
    const AxisParts xs = CutAtGroups(whole.left, whole.right, origin.x, std::llabs(xn), xd);
    const AxisParts ys = CutAtGroups(whole.bottom, whole.top, origin.y, std::llabs(yn), yd);
    for (int i = 0; i < ys.count; ++i)
        for (int j = 0; j < xs.count; ++j) {
            // Top takes the higher row and bottom the lower, since image rows grow upwards.
            const RECT part{static_cast<LONG>(xs.lo[j]), static_cast<LONG>(ys.hi[i]),
                            static_cast<LONG>(xs.hi[j]), static_cast<LONG>(ys.lo[i])};
            // An uncut source reuses the context already computed. Otherwise each part gets its
            // own window rectangle, and one that is not valid is skipped while the rest are still
            // drawn.
            RIPDISPCONTEXT piece = xs.count == 1 && ys.count == 1 ? disp : RIPCalcDispContext(rs, &part);
            if (piece.valid)
                RIPDisplay(rs, m_pDisplay, Framework::GetHDC(ref), image, alpha, clip, &piece.logRect,
                           &piece.devRect);
        }
    return 1;
}

// Draws the centre mark as a black cross with a white outline, so it shows on dark and light
// images alike. It depends on the mark being set, not on the control being in StateCenter.
int CRIVCtrl::DrawAdditionalUI(CDC* dc) {
    if (m_ptCenter.x == INT_MIN && m_ptCenter.y == INT_MIN) return 1;
    if (!dc || !HasView()) return 1;
    POINT p;
    RIPDevPtToLogPt(m_pRS, &m_ptCenter, &p);
    int w, h;
    ClientSize(&w, &h);
    // A mark whose arms cannot reach the window is skipped.
    if (!(p.x >= -9 && p.x < w + 9 && p.y >= -9 && p.y < h + 9)) return 1;
    const int x = p.x, y = p.y;
    // The raster modes force black and white whatever pen is selected; the previous mode is put
    // back at the end for later drawing on the same context.
    const int previous = dc->SetROP2(R2_BLACK);
    dc->MoveTo(x, y - 8);
    dc->LineTo(x, y + 8);
    dc->MoveTo(x - 8, y);
    dc->LineTo(x + 8, y);
    dc->SetROP2(R2_WHITE);
    // Twelve corners around the cross, with the first repeated because Polyline does not close the
    // figure itself.
    const POINT outline[13] = {{x + 1, y - 8}, {x + 1, y - 1}, {x + 8, y - 1}, {x + 8, y + 1}, {x + 1, y + 1},
                               {x + 1, y + 8}, {x - 1, y + 8}, {x - 1, y + 1}, {x - 8, y + 1}, {x - 8, y - 1},
                               {x - 1, y - 1}, {x - 1, y - 8}, {x + 1, y - 8}};
    dc->Polyline(outline, 13);
    dc->SetROP2(previous);
    return 1;
}
