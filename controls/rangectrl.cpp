/*
 * Implements a window with two pointers that select a low and a high value within a range. Mouse
 * positions are turned into values, a drag mode chosen at the press decides which end follows the
 * mouse, and the clamping helpers keep the ends in order. Changes made by mouse are sent to the
 * parent as WM_NOTIFY, while the setters only store and repaint. Messages first pass through a
 * plug-in layer around the usual CWnd handling. Since the parent or a handler may destroy the
 * control during a message, code that runs afterwards checks that it still exists before touching
 * members.
 */
#include "evk_rangectrl.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/win32/winbase.h"

IMPLEMENT_DYNAMIC(CRangeCtrl, CWnd)

namespace {

HINSTANCE ModuleInstance() {
    static const int anchor = 0;
    // The address of a static in this code finds the module that contains it, which need not be
    // the executable when the control lives in a library.
    return GetModuleHandleFromAddress(&anchor);
}

// Half away from zero, in 64 bits: the value of a range wider than an int
// keeps its size until the minimum is added.
long long Nearest(double f) {
    // The cast cuts toward zero, so the half is added away from zero first: 2.5 becomes 3 and -2.5
    // becomes -3.
    f = f > 0 ? f + 0.5 : f - 0.5;
    // The negated test also catches NaN, which fails every comparison. Half of the 64-bit limit
    // leaves the callers room to add a minimum or a pointer width without overflow.
    if (!(f > -9.0e18 && f < 9.0e18)) return f > 0 ? LLONG_MAX / 2 : LLONG_MIN / 2;
    return static_cast<long long>(f);
}

CPoint PointOf(LPARAM lp) {
    // These macros keep the sign. While the mouse is captured, a position left of or above the
    // window is negative and must not turn into a large positive number.
    return CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
}

} // namespace

int CRangeCtrl::s_nRegistrations = 0;

const AFX_MSGMAP_ENTRY CRangeCtrl::_messageEntries[] = {
    {WM_PAINT,
     [](CWnd* w, WPARAM, LPARAM) -> LRESULT {
         static_cast<CRangeCtrl*>(w)->OnPaint();
         return 0;
     }},
    {WM_LBUTTONDOWN,
     [](CWnd* w, WPARAM wp, LPARAM lp) -> LRESULT {
         static_cast<CRangeCtrl*>(w)->OnLButtonDown(static_cast<UINT>(wp), PointOf(lp));
         return 0;
     }},
    {WM_LBUTTONUP,
     [](CWnd* w, WPARAM wp, LPARAM lp) -> LRESULT {
         static_cast<CRangeCtrl*>(w)->OnLButtonUp(static_cast<UINT>(wp), PointOf(lp));
         return 0;
     }},
    {WM_MOUSEMOVE,
     [](CWnd* w, WPARAM wp, LPARAM lp) -> LRESULT {
         static_cast<CRangeCtrl*>(w)->OnMouseMove(static_cast<UINT>(wp), PointOf(lp));
         return 0;
     }},
    {WM_KEYDOWN,
     [](CWnd* w, WPARAM wp, LPARAM lp) -> LRESULT {
         static_cast<CRangeCtrl*>(w)->OnKeyDown(static_cast<UINT>(wp), LOWORD(lp), HIWORD(lp));
         return 0;
     }},
    {WM_CONTEXTMENU,
     [](CWnd* w, WPARAM wp, LPARAM lp) -> LRESULT {
         return static_cast<CRangeCtrl*>(w)->OnContextMenu(wp, lp);
     }},
    {WM_HELP,
     [](CWnd* w, WPARAM wp, LPARAM lp) -> LRESULT { return static_cast<CRangeCtrl*>(w)->OnHelp(wp, lp); }},
    {WM_CAPTURECHANGED,
     [](CWnd* w, WPARAM, LPARAM lp) -> LRESULT {
         static_cast<CRangeCtrl*>(w)->OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(lp)));
         return 0;
     }},
    {0, nullptr},
};
IMPLEMENT_MESSAGE_MAP(CRangeCtrl, CWnd)

// Class registration -----------------------------------------------------------

int CRangeCtrl::RegisterControlClass() {
    WNDCLASSW wc;
    // A class already registered with this same hook counts as a success, so every successful call
    // can be paired with one UnRegisterControlClass.
    if (GetClassInfoW(ModuleInstance(), kClassName, &wc)) {
        if (wc.lpfnWndProc != WndProcHook) return 0; // someone else's class: not counted
        ++s_nRegistrations;
        return 1;
    }
    wc = WNDCLASSW{};
    wc.style = CS_GLOBALCLASS | CS_PARENTDC;
    wc.lpfnWndProc = WndProcHook;
    wc.hInstance = ModuleInstance();
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_MENU + 1));
    wc.lpszClassName = kClassName;
    const ATOM atom = RegisterClassW(&wc);
    if (atom) ++s_nRegistrations;
    return atom;
}

int CRangeCtrl::UnRegisterControlClass() {
    // With two registrations the first call only lowers the count and the second removes the
    // class. At zero nothing is done, yet the result is still 1.
    if (s_nRegistrations > 0 && --s_nRegistrations == 0) UnregisterClassW(kClassName, ModuleInstance());
    return 1;
}

int CRangeCtrl::GetRegistrationCount() {
    return s_nRegistrations;
}

LRESULT CRangeCtrl::WndProcHook(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Until a CWnd is attached to the window, every message is answered with 1. Once there is one,
    // the window is switched to MFC's procedure and the current message is passed on, so later
    // messages no longer come through here.
    if (!CWnd::FromHandlePermanent(hwnd)) return 1;
    ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxGetAfxWndProc()));
    return ::CallWindowProcW(AfxGetAfxWndProc(), hwnd, message, wParam, lParam);
}

LRESULT CRangeCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // When the hook is the stored previous procedure, calling it would lead back through MFC's
    // procedure to this method without end, so the system default is called directly.
    if (m_pfnSuper == WndProcHook) return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
    return CWnd::DefWindowProc(message, wParam, lParam);
}

// Window procedure and plug-ins ------------------------------------------------

LRESULT CRangeCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    AddPlugIns();
    const HWND hwnd = m_hWnd;
    if (GetPlugInKey() == L"CRangeCtrl") {
        LRESULT result = 0;
        // Stage 1 runs before the control's own handling, and a nonzero answer skips that
        // handling. Stage 2 follows only if the window still exists and still belongs to this
        // object, because the message may have destroyed either.
        if (!PLGINWndProcHelper(hwnd, message, wParam, lParam, &result, 1))
            result = _PLGINBaseClassWindowProc(message, wParam, lParam);
        if (::IsWindow(hwnd) && CWnd::FromHandlePermanent(hwnd) == this)
            PLGINWndProcHelper(hwnd, message, wParam, lParam, &result, 2);
        return result;
    }
    return _PLGINBaseClassWindowProc(message, wParam, lParam);
}

LRESULT CRangeCtrl::_PLGINBaseClassWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND hwnd = m_hWnd;
    m_plgin.baseCall = 1;
    const LRESULT r = PLGINWindowProc(hwnd, message, wParam, lParam);
    // After WM_NCDESTROY the object may have deleted itself, so this returns before any member is
    // read.
    if (message == WM_NCDESTROY) return 0;
    if (::IsWindow(hwnd) && !m_plgin.baseCall) {
        m_plgin.baseCall = 1;
        const LRESULT own = CWnd::WindowProc(message, wParam, lParam);
        return ::IsWindow(hwnd) ? own : 0;
    }
    return r;
}

void CRangeCtrl::AddPlugIns() {
    if (m_plgin.plugInsAdded) return;
    AddPlugIn(new WWndAppearancePlugIn, 0);
    // A key set earlier is kept. WindowProc then finds a different key and leaves out both plug-in
    // stages.
    if (GetPlugInKey().IsEmpty()) SetPlugInKey(L"CRangeCtrl");
    m_plgin.plugInsAdded = 1;
}

// Values -------------------------------------------------------------------------

void CRangeCtrl::SetRange(int min, int max) {
    // A new range also resets the selection to the whole range, so positions have to be set after
    // it.
    m_nMin = m_nLow = min;
    m_nMax = m_nHigh = max;
}

int CRangeCtrl::ClampLow(int v) const {
    if (v < m_nMin) return m_nMin;
    // Low stays at least one below high: with high at 10, a wish for 10 or more gives 9. The
    // INT_MIN case avoids an overflow in the subtraction.
    if (v >= m_nHigh) return m_nHigh == INT_MIN ? INT_MIN : m_nHigh - 1;
    return v;
}

int CRangeCtrl::ClampHigh(int v) const {
    if (v > m_nMax) return m_nMax;
    if (v <= m_nLow) return m_nLow == INT_MAX ? INT_MAX : m_nLow + 1;
    return v;
}

void CRangeCtrl::Repaint() {
    if (m_hWnd) Invalidate(TRUE);
}

void CRangeCtrl::SetLowEndPos(int v) {
    m_nLow = ClampLow(v);
    Repaint();
}

void CRangeCtrl::SetHighEndPos(int v) {
    m_nHigh = ClampHigh(v);
    Repaint();
}

void CRangeCtrl::SetLowAndHighEndPos(int lo, int hi) {
    // Both ends are set together, without clamping against the old partner. Moving 0..10 to 20..30
    // by SetLowEndPos first would stop at 9, because high would still be 10.
    m_nLow = std::max(lo, m_nMin);
    m_nHigh = std::min(hi, m_nMax);
    if (m_nLow >= m_nHigh) {
        // Crossed or equal pointers: the pair becomes one apart at the lower
        // value, or at the minimum when there is no room below.
        const long long below = static_cast<long long>(m_nHigh) - 1;
        // With a minimum of 0, the pair (7, 5) becomes 4 and 5, while (0, 0) has no room below and
        // becomes 0 and 1.
        if (below >= m_nMin) {
            m_nLow = static_cast<int>(below);
        } else {
            m_nLow = m_nMin;
            m_nHigh = static_cast<int>(std::min<long long>(static_cast<long long>(m_nMin) + 1, INT_MAX));
        }
    }
    Repaint();
}

void CRangeCtrl::CalcPtrWidth() {
    RECT r{};
    if (m_hWnd) GetClientRect(&r);
    // The pointer width follows the client height: 20 pixels give 19. Both coordinate conversions
    // and the painting use it, so it has to be current before they run.
    m_nPtrWidth = std::max(0, static_cast<int>(r.bottom - r.top - 1));
}

int CRangeCtrl::GetDeviceCoord(int value) const {
    RECT r{};
    if (m_hWnd) ::GetClientRect(m_hWnd, &r);
    const int l = std::min(r.left, r.right), rr = std::max(r.left, r.right);
    const int s = rr - 2 * m_nPtrWidth - l;
    if (m_nMax == m_nMin) return m_nPtrWidth; // no range: every value sits at the start
    // The differences are taken in double because a range from INT_MIN to INT_MAX does not fit an
    // int. Example: a client 220 wide with pointers of 10 leaves a track of 200, so value 25 of
    // 0..100 lands at 50 + 10 = 60.
    const float f = static_cast<float>(static_cast<double>(value) - m_nMin) *
                    (static_cast<float>(s) / static_cast<float>(static_cast<double>(m_nMax) - m_nMin));
    return static_cast<int>(
        std::clamp<long long>(Nearest(static_cast<double>(f)) + m_nPtrWidth, INT_MIN, INT_MAX));
}

int CRangeCtrl::GetRangeCoord(int x) const {
    RECT r{};
    if (m_hWnd) ::GetClientRect(m_hWnd, &r);
    const int l = std::min(r.left, r.right), rr = std::max(r.left, r.right);
    const int s = rr - 2 * m_nPtrWidth - l;
    if (s <= 0) return m_nMin; // a track without length maps everything to the minimum
    // The track's end is the maximum, whatever the single-precision scale of a
    // wide range rounds to there.
    if (static_cast<long long>(x) - m_nPtrWidth == s) return m_nMax;
    // The inverse of GetDeviceCoord, without a limit to the range: with a track of 200, pointers
    // of 10 and a range of 0..100, x = 60 gives 25 and x = 0 gives -5. Callers clamp the result or
    // test it.
    const float f = static_cast<float>(static_cast<double>(x) - m_nPtrWidth) *
                    (static_cast<float>(static_cast<double>(m_nMax) - m_nMin) / static_cast<float>(s));
    // Limited to the int range only once the minimum is added.
    const long long v = Nearest(static_cast<double>(f)) + m_nMin;
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

bool CRangeCtrl::Notify() {
    const HWND parent = ::GetParent(m_hWnd);
    if (!::IsWindow(parent)) return true;
    NMRANGECTRL rec{};
    const int id = GetDlgCtrlID();
    rec.hdr.hwndFrom = m_hWnd;
    rec.hdr.idFrom = static_cast<UINT_PTR>(static_cast<intptr_t>(id));
    rec.hdr.code = kNotifyCode;
    rec.low = m_nLow;
    rec.high = m_nHigh;
    // The send returns only after the parent's handler has run, and that handler may delete this
    // control. The watch is a local, so it can still be asked afterwards; false tells the caller
    // to touch no member.
    const CtrlLifetime::Watch watch = m_life.Take();
    ::SendMessageW(parent, WM_NOTIFY, static_cast<WPARAM>(static_cast<intptr_t>(id)),
                   reinterpret_cast<LPARAM>(&rec));
    return watch.Alive();
}

// Input ---------------------------------------------------------------------------

void CRangeCtrl::OnLButtonDown(UINT flags, CPoint point) {
    const long long p = m_nPtrWidth;
    const long long x = point.x;
    const long long lo = GetDeviceCoord(m_nLow), hi = GetDeviceCoord(m_nHigh);
    if (flags & MK_CONTROL) {
        const int v = GetRangeCoord(point.x);
        if (m_nLow <= v && v <= m_nHigh) {
            m_nMode = ModeBand;
            m_nBandAnchor = v;
            SetCapture();
        } else {
            m_nMode = ModeIdle;
        }
    } else if (lo - p <= x && x <= lo + p) {
        // When the pointers overlap, a press can hit both. With low at 60, high at 65 and a width
        // of 10, x = 62 does, and the choice is left to the first move that leaves the selection.
        m_nMode = (hi - p <= x && x <= hi + p) ? ModeBoth : ModeLow;
        SetCapture();
    } else if (hi - p <= x && x <= hi + p) {
        m_nMode = ModeHigh;
        SetCapture();
    } else {
        // A press away from both pointers moves the nearer one there at once and starts dragging
        // it; at equal distance the low one is taken.
        if (std::llabs(x - hi) < std::llabs(x - lo)) {
            m_nHigh = ClampHigh(GetRangeCoord(point.x));
            m_nMode = ModeHigh;
        } else {
            m_nLow = ClampLow(GetRangeCoord(point.x));
            m_nMode = ModeLow;
        }
        Repaint();
        SetCapture();
        if (!Notify()) return; // deleted by the parent: its window went with it
    }
    Default();
}

void CRangeCtrl::OnLButtonUp(UINT, CPoint) {
    m_nMode = ModeIdle; // before the release, so that the capture change is ours
    if (GetCapture() == this) ReleaseCapture();
    Default();
}

void CRangeCtrl::OnCaptureChanged(CWnd* wnd) {
    if (wnd != this) m_nMode = ModeIdle; // a lost capture ends the drag
}

void CRangeCtrl::OnMouseMove(UINT, CPoint point) {
    const int v = GetRangeCoord(point.x);
    switch (m_nMode) {
    case ModeBand: {
        if (v > m_nMax || v < m_nMin) return;
        const long long d = static_cast<long long>(v) - m_nBandAnchor;
        // The anchor advances even if the band is stopped at a limit, so the band follows at once
        // when the mouse turns back. In 0..100, a band 80..98 with anchor 90 stays put for 95,
        // then 94 moves it to 79..97.
        m_nBandAnchor = v;
        // Both ends move by the same amount, so the band keeps its width.
        if (m_nLow + d >= m_nMin && m_nHigh + d <= m_nMax) {
            m_nLow = static_cast<int>(m_nLow + d);
            m_nHigh = static_cast<int>(m_nHigh + d);
            Repaint();
        }
        break;
    }
    case ModeLow:
        if (v >= m_nHigh) {
            // The low pointer pushes the high one ahead of it, and high must move first because
            // ClampLow measures against it. From 20..40 in 0..100, v = 50 gives 50..51 and v = 100
            // gives 99..100.
            m_nHigh = (v >= m_nMax) ? m_nMax : ClampHigh(v + 1);
            Repaint();
        }
        m_nLow = ClampLow(v);
        Repaint();
        break;
    case ModeHigh:
        if (v <= m_nLow) {
            m_nLow = (v <= m_nMin) ? m_nMin : ClampLow(v - 1);
            Repaint();
        }
        m_nHigh = ClampHigh(v);
        Repaint();
        break;
    case ModeBoth:
        if (v > m_nHigh) {
            const int old = m_nHigh;
            m_nHigh = v > m_nMax ? m_nMax : v;
            Repaint();
            // The mode settles only once a pointer has really moved. With high already at the
            // maximum it stays open, so a later move to the left can still take the low pointer.
            if (m_nHigh > old) m_nMode = ModeHigh;
        } else if (v < m_nLow) {
            const int old = m_nLow;
            SetLowEndPos(v);
            if (m_nLow < old) m_nMode = ModeLow;
        }
        Repaint();
        break;
    default:
        return;
    }
    // Paints now, so that the pointers keep up with the mouse before the parent starts its own
    // work on the notification.
    UpdateWindow();
    Notify(); // the last step: nothing of the object is touched after it
}

void CRangeCtrl::OnKeyDown(UINT, UINT, UINT) {
    Default();
}

LRESULT CRangeCtrl::OnContextMenu(WPARAM wParam, LPARAM lParam) {
    const HWND parent = ::GetParent(m_hWnd);
    return parent ? ::SendMessageW(parent, WM_CONTEXTMENU, wParam, lParam) : 0;
}

LRESULT CRangeCtrl::OnHelp(WPARAM wParam, LPARAM lParam) {
    HELPINFO* info = reinterpret_cast<HELPINFO*>(lParam);
    if (!info) return 0;
    // The record is changed in place to name this control before it goes to the parent.
    // OnWhatsThis relies on this and sends one without id or handle.
    info->iCtrlId = GetDlgCtrlID();
    info->hItemHandle = m_hWnd;
    if (const HWND parent = ::GetParent(m_hWnd)) ::SendMessageW(parent, WM_HELP, wParam, lParam);
    return 0;
}

void CRangeCtrl::OnWhatsThis() {
    HELPINFO info{};
    info.cbSize = sizeof(HELPINFO);
    info.iContextType = HELPINFO_WINDOW;
    SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

// Painting -----------------------------------------------------------------------

void CRangeCtrl::OnPaint() {
    CPaintDC dc(this);
    const int p = m_nPtrWidth;
    // One pixel is taken off so that the right corner stays inside the client area: in a width of
    // 220 with pointers of 10, the maximum lies at 210, and 209 + 10 is the last column, 219.
    const int xl = GetDeviceCoord(m_nLow), xh = GetDeviceCoord(m_nHigh) - 1;
    CPen pen;
    if (WWndAppearancePlugIn* appearance = GetPlugIn<WWndAppearancePlugIn>()) {
        if (appearance->IsBorderVisible())
            pen.CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DDKSHADOW));
        else if (appearance->IsDim())
            pen.CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    }
    if (pen.GetSafeHandle()) dc.SelectObject(&pen);
    for (int x : {xl, xh}) {
        if (m_nOrientation == 1) {
            // The first point is repeated because Polyline does not close a figure. Here the tip
            // points down; in the other orientation it points up.
            const POINT pts[4] = {{x, p}, {x + p, 0}, {x - p, 0}, {x, p}};
            dc.Polyline(pts, 4);
        } else {
            const POINT pts[4] = {{x, 0}, {x + p, p}, {x - p, p}, {x, 0}};
            dc.Polyline(pts, 4);
        }
    }
    // The pen has to be out of the device context before it is deleted, so a stock pen takes its
    // place first.
    dc.SelectStockObject(BLACK_PEN);
    pen.DeleteObject();
}
