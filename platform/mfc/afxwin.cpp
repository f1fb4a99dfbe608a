/*
 * Connects window handles to C++ objects and routes window messages to them. A window made through
 * CreateEx is joined to its object by a creation hook, an existing one by subclassing; both put
 * AfxWndProc in place as window procedure. From there a message goes through WindowProc to the
 * message maps, and if no entry takes it, to the previous procedure or the system default. The
 * handle maps and the current message are shared state without a lock, so windows must be used
 * from one thread.
 */
#include "platform/mfc/afxwin.h"

#include <map>
#include <memory>

namespace {

// Permanent entries point to objects owned elsewhere; temporary ones are wrappers owned by the
// map, made for handles that have no object.
struct WndState {
    std::map<HWND, CWnd*> permanent;
    std::map<HWND, std::unique_ptr<CWnd>> temporary;
    CWnd* creating = nullptr; // the object whose window CreateEx is making
    MSG current;              // the message being handled, for Default()
};

WndState& S() {
    static WndState state;
    return state;
}

EvkCreateHook g_previousHook = nullptr;

// Joins the object that CreateEx is making to its new window before the
// window's first message, and subclasses it.
void CreateHook(HWND hwnd) {
    // The earlier hook is called first, so installing this one does not cut it off.
    if (g_previousHook) g_previousHook(hwnd);
    CWnd* wnd = S().creating;
    if (!wnd) return;
    // Cleared before subclassing, so that further windows created while this one is being made are
    // not joined to the same object.
    S().creating = nullptr;
    wnd->SubclassWindow(hwnd);
}

// Installed when the first window is made through CreateEx, so that merely
// loading the framework touches no window state.
void InstallCreateHook() {
    static const bool installed = [] {
        g_previousHook = EvkSetCreateHook(CreateHook);
        return true;
    }();
    (void)installed;
}

// Wrappers go when their window no longer exists or a permanent object has taken the handle, so a
// pointer to one must not be kept for later use.
void DropTemporaries() {
    auto& t = S().temporary;
    for (auto it = t.begin(); it != t.end();) {
        if (!::IsWindow(it->first) || S().permanent.count(it->first)) {
            it->second->m_hWnd = nullptr;
            it = t.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

const CRuntimeClass CWnd::classCWnd = {"CWnd", static_cast<int>(sizeof(CWnd)), &CObject::classCObject};
const CRuntimeClass* CWnd::GetRuntimeClass() const {
    return &classCWnd;
}
const AFX_MSGMAP CWnd::messageMap = {nullptr, nullptr};
const AFX_MSGMAP* CWnd::GetMessageMap() const {
    return &messageMap;
}
const AFX_MSGMAP* CWnd::GetThisMessageMap() {
    return &messageMap;
}

IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)

LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
    if (!wnd) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    // Handling a message can send another one; the saved copy gives the outer handler its own
    // message back for Default().
    const MSG saved = S().current;
    MSG& cur = S().current;
    cur.hwnd = hwnd;
    cur.message = message;
    cur.wParam = wParam;
    cur.lParam = lParam;
    LRESULT result = 0;
    // Exceptions stop here rather than unwinding through the window system that called this
    // procedure; the message then yields 0.
    try {
        result = wnd->WindowProc(message, wParam, lParam);
    } catch (CException* e) {
        e->Delete();
        result = 0;
    } catch (...) {
        result = 0;
    }
    // This is a window's last message. The map is asked before wnd is touched, because a handler
    // may have deleted the object. PostNcDestroy comes last, after detaching, so an override may
    // delete the object.
    if (message == WM_NCDESTROY && CWnd::FromHandlePermanent(hwnd) == wnd) {
        wnd->m_bInSuper = false;
        wnd->Detach();
        wnd->m_pfnSuper = nullptr;
        try {
            wnd->PostNcDestroy();
        } catch (...) {
        }
    }
    S().current = saved;
    return result;
}

WNDPROC AfxGetAfxWndProc() {
    return AfxWndProc;
}

CWnd::CWnd() = default;

CWnd::~CWnd() {
    if (m_hWnd && S().permanent.count(m_hWnd) && S().permanent[m_hWnd] == this) {
        // Only a permanent object destroys its window; a temporary wrapper leaves it alone. The
        // derived parts are already destroyed here, so messages sent meanwhile reach CWnd's own
        // virtual functions, not the overrides.
        const HWND hwnd = m_hWnd;
        ::DestroyWindow(hwnd);
        // Normally the last message has removed the entry already; this covers the case where it
        // has not, so no entry points to a dead object.
        if (S().permanent.count(hwnd) && S().permanent[hwnd] == this) S().permanent.erase(hwnd);
    }
    m_hWnd = nullptr;
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    // Uses find, since indexing the map would add a null entry for each unknown handle.
    auto it = S().permanent.find(hwnd);
    return it == S().permanent.end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hwnd) {
    if (!hwnd || !::IsWindow(hwnd)) return nullptr;
    // A permanent object takes precedence; otherwise the same wrapper is returned for the handle
    // as long as it stays in the map.
    if (CWnd* p = FromHandlePermanent(hwnd)) return p;
    DropTemporaries();
    auto& t = S().temporary[hwnd];
    if (!t) {
        t.reset(new CWnd);
        t->m_hWnd = hwnd;
    }
    return t.get();
}

BOOL CWnd::Attach(HWND hwnd) {
    // Keeps the pairing one to one: an object holds one window, and a window has one permanent
    // object.
    if (m_hWnd || !::IsWindow(hwnd) || FromHandlePermanent(hwnd)) return FALSE;
    auto it = S().temporary.find(hwnd);
    // The wrapper is destroyed here, so pointers that FromHandle returned earlier for this window
    // become invalid.
    if (it != S().temporary.end()) {
        it->second->m_hWnd = nullptr;
        S().temporary.erase(it);
    }
    S().permanent[hwnd] = this;
    m_hWnd = hwnd;
    return TRUE;
}

HWND CWnd::Detach() {
    const HWND hwnd = m_hWnd;
    if (hwnd) {
        auto it = S().permanent.find(hwnd);
        // Removes the entry only if it is this object's own. The window itself lives on.
        if (it != S().permanent.end() && it->second == this) S().permanent.erase(it);
    }
    m_hWnd = nullptr;
    return hwnd;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
    // Attached before the procedure is swapped, so the first message to reach AfxWndProc finds its
    // object.
    if (!Attach(hwnd)) return FALSE;
    const WNDPROC old = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
    // If the window already used AfxWndProc, no previous procedure is kept, since calling it would
    // lead straight back here.
    if (old != AfxWndProc) m_pfnSuper = old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    if (!parent) return FALSE;
    const HWND item = ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
    return item ? SubclassWindow(item) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    if (!m_hWnd) return nullptr;
    // The old procedure is restored while the handle is still known; Detach clears it.
    if (m_pfnSuper) ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

BOOL CWnd::CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style,
                    const RECT& rect, CWnd* parent, UINT id, LPVOID param) {
    if (m_hWnd) return FALSE;
    InstallCreateHook();
    S().creating = this;
    const HWND hwnd =
        ::CreateWindowExW(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                          rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                          reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, param);
    // Cleared again in case creation failed before the hook ran, or the next window would be
    // joined to this object.
    S().creating = nullptr;
    if (!hwnd) {
        if (m_hWnd) Detach();
        return FALSE;
    }
    // True only if the hook joined this object and the window is still attached to it.
    return m_hWnd == hwnd;
}

BOOL CWnd::Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect,
                  CWnd* parent, UINT id) {
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id);
}

BOOL CWnd::DestroyWindow() {
    return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Searches the most derived class's map first, then its bases. The first matching entry wins,
    // so a derived handler hides a base one unless it calls it.
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pBaseMap) {
        if (!map->lpEntries) continue;
        // An entry without a handler ends the table.
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->handler; ++e)
            if (e->message == message) {
                const LRESULT r = e->handler(this, wParam, lParam);
                if (result) *result = r;
                return TRUE;
            }
    }
    return FALSE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A previous procedure that hands the same message back to the framework
    // (a class procedure that forwards to it) would loop: the second time
    // round the default processing is the default window procedure.
    if (!m_pfnSuper || (m_bInSuper && m_superMsg.message == message && m_superMsg.wParam == wParam &&
                        m_superMsg.lParam == lParam))
        return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
    // Kept locally because the call below may destroy the window and even delete this object.
    const HWND hwnd = m_hWnd;
    const bool wasInSuper = m_bInSuper;
    // Saved so that a different message sent during the call can use the previous procedure too,
    // and the outer guard is restored afterwards.
    const MSG saved = m_superMsg;
    m_bInSuper = true;
    m_superMsg.message = message;
    m_superMsg.wParam = wParam;
    m_superMsg.lParam = lParam;
    const LRESULT r = ::CallWindowProcW(m_pfnSuper, hwnd, message, wParam, lParam);
    // Members are written only if the object is still registered for the window; otherwise it may
    // no longer exist.
    if (CWnd::FromHandlePermanent(hwnd) == this) {
        m_bInSuper = wasInSuper;
        m_superMsg = saved;
    }
    return r;
}

void CWnd::PostNcDestroy() {}

LRESULT CWnd::Default() {
    const MSG& cur = S().current;
    // Outside the handling of a message for this window there is nothing to repeat, so a harmless
    // WM_NULL is passed. Otherwise the original parameters are used, not values the handler has
    // changed.
    if (cur.hwnd != m_hWnd) return DefWindowProc(WM_NULL, 0, 0);
    return DefWindowProc(cur.message, cur.wParam, cur.lParam);
}

CWnd* CWnd::GetParent() const {
    // May return a temporary wrapper, valid only for short use.
    return FromHandle(::GetParent(m_hWnd));
}

BOOL CButton::Create(const wchar_t* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(L"Button", caption, style, rect, parent, id);
}

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(L"Edit", L"", style, rect, parent, id);
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    const BOOL ok = ::DeleteObject(m_hObject);
    // Cleared even when deletion fails, so the handle is not deleted twice.
    m_hObject = nullptr;
    return ok;
}

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
    // Refuses while a pen is held, since overwriting its handle would leak it.
    if (m_hObject) return FALSE;
    m_hObject = ::CreatePen(style, width, color);
    return m_hObject != nullptr;
}

void CDC::FillSolidRect(const RECT* rect, COLORREF color) {
    // Opaque text output without any text fills the rectangle with the background colour, which
    // stays set in the device context afterwards.
    if (!rect) return;
    ::SetBkColor(m_hDC, color);
    ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
    // Right and bottom are exclusive: x 10 and cx 5 give 10 to 15, filling columns 10 to 14.
    const RECT r{x, y, x + cx, y + cy};
    FillSolidRect(&r, color);
}

CPoint CDC::MoveTo(int x, int y) {
    POINT previous;
    ::MoveToEx(m_hDC, x, y, &previous);
    return CPoint(previous);
}

CSize CDC::GetTextExtent(const wchar_t* text, int count) const {
    SIZE s;
    ::GetTextExtentPoint32W(m_hDC, text, count, &s);
    return CSize(s.cx, s.cy);
}

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) {
    // Painting begins here and ends in the destructor, so the object's scope must enclose the
    // drawing.
    m_hDC = ::BeginPaint(m_hWnd, &m_ps);
}

CPaintDC::~CPaintDC() {
    ::EndPaint(m_hWnd, &m_ps);
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) {
    m_hDC = ::GetDC(m_hWnd);
}

CClientDC::~CClientDC() {
    ::ReleaseDC(m_hWnd, m_hDC);
}

namespace AfxTesting {
void ClearTemporaryWindows() {
    // Invalidates each pointer to a temporary wrapper; permanent objects are untouched.
    for (auto& [h, w] : S().temporary)
        w->m_hWnd = nullptr;
    S().temporary.clear();
}
} // namespace AfxTesting
