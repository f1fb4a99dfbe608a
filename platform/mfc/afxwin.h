// Window classes of the application framework on the headless window layer
// (platform/win32/winuser.h): CWnd with its message maps and subclassing,
// CButton and CEdit, the device-context classes CDC, CPaintDC and CPen, the
// geometry helpers CPoint, CSize and CRect, and run-time class macros.
//
// A CWnd joins a window by Attach (the window keeps its procedure), by
// SubclassWindow (the framework's procedure replaces it and the old one does
// the default processing) or by Create (made subclassed). The framework's
// window procedure looks the object up, keeps the current message for
// Default(), runs WindowProc and never lets an exception out: a handler that
// throws answers 0. After WM_NCDESTROY the object is detached and
// PostNcDestroy runs.
#pragma once

#include <string>

#include "platform/mfc/afx.h"
#include "platform/win32/wingdi.h"
#include "platform/win32/winuser.h"

#define DECLARE_DYNAMIC(class_name)                                                                          \
public:                                                                                                      \
    static const CRuntimeClass class##class_name;                                                            \
    const CRuntimeClass* GetRuntimeClass() const override;

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                                       \
    const CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)),  \
                                                         &base_class_name::class##base_class_name};          \
    const CRuntimeClass* class_name::GetRuntimeClass() const {                                               \
        return &class_name::class##class_name;                                                               \
    }

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

class CWnd;

// One entry of a message map: the message and the handler that cracks its
// parameters and calls the class's member.
struct AFX_MSGMAP_ENTRY {
    UINT message;
    LRESULT (*handler)(CWnd* wnd, WPARAM wParam, LPARAM lParam);
};
// A class's message map: its entries (ended by a null handler) and the base
// class's map, searched when no entry matches.
struct AFX_MSGMAP {
    const AFX_MSGMAP* pBaseMap;
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                                                                                \
protected:                                                                                                   \
    static const AFX_MSGMAP_ENTRY _messageEntries[];                                                         \
    static const AFX_MSGMAP messageMap;                                                                      \
                                                                                                             \
public:                                                                                                      \
    const AFX_MSGMAP* GetMessageMap() const override;

#define IMPLEMENT_MESSAGE_MAP(class_name, base_class_name)                                                   \
    const AFX_MSGMAP class_name::messageMap = {base_class_name::GetThisMessageMap(),                         \
                                               class_name::_messageEntries};                                 \
    const AFX_MSGMAP* class_name::GetMessageMap() const {                                                    \
        return &class_name::messageMap;                                                                      \
    }

class CPoint : public POINT {
public:
    CPoint() = default;
    CPoint(int x0, int y0) {
        x = x0;
        y = y0;
    }
    CPoint(POINT p) : POINT(p) {}
    friend bool operator==(const CPoint& a, const CPoint& b) { return a.x == b.x && a.y == b.y; }
};

class CSize : public SIZE {
public:
    CSize() = default;
    CSize(int w, int h) {
        cx = w;
        cy = h;
    }
};

class CRect : public RECT {
public:
    CRect() = default;
    CRect(int l, int t, int r, int b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    CRect(const RECT& r) : RECT(r) {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
    BOOL PtInRect(POINT p) const { return ::PtInRect(this, p); }
    void DeflateRect(int dx, int dy) { ::InflateRect(this, -dx, -dy); }
};

// The framework's window procedure.
LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
WNDPROC AfxGetAfxWndProc();

class CWnd : public CObject {
    DECLARE_DYNAMIC(CWnd)

public:
    CWnd();
    // Destroys the window when one is still attached.
    ~CWnd() override;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return GetSafeHwnd(); }

    // The permanent object of a window (Attach, SubclassWindow, Create), or null.
    static CWnd* FromHandlePermanent(HWND hwnd);
    // The permanent object or, for a window without one, a temporary object
    // that lives while the window does; null for no window.
    static CWnd* FromHandle(HWND hwnd);

    BOOL Attach(HWND hwnd); // FALSE when this object or the window already has a partner
    HWND Detach();
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();

    BOOL CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style,
                  const RECT& rect, CWnd* parent, UINT id, LPVOID param = nullptr);
    virtual BOOL Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect,
                        CWnd* parent, UINT id);
    virtual BOOL DestroyWindow();

    // Message handling: WindowProc runs the message map (OnWndMsg) and, for a
    // message no entry takes, DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual const AFX_MSGMAP* GetMessageMap() const;
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual void PostNcDestroy();
    // The default processing of the message being handled.
    LRESULT Default();

    WNDPROC m_pfnSuper = nullptr; // the procedure that does the default processing
    bool m_bInSuper = false;      // inside a call of m_pfnSuper, with this message
    MSG m_superMsg;

    // Window operations on the attached window.
    CWnd* GetParent() const;
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void InvalidateRect(const RECT* rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) {
        return ::SetTimer(m_hWnd, id, elapse, proc);
    }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
    static CWnd* GetCapture() { return FromHandle(::GetCapture()); }
    CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
    static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
    void GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
    void GetWindowRect(RECT* rect) const { ::GetWindowRect(m_hWnd, rect); }
    int ScrollWindowEx(int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, RECT* updateRect,
                       UINT flags) {
        return ::ScrollWindowEx(m_hWnd, dx, dy, scroll, clip, update, updateRect, flags);
    }
    void MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE) {
        ::MoveWindow(m_hWnd, x, y, w, h, repaint);
    }
    BOOL SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags) {
        return ::SetWindowPos(m_hWnd, after ? after->m_hWnd : nullptr, x, y, cx, cy, flags);
    }
    BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    void SetWindowText(const wchar_t* text) { ::SetWindowTextW(m_hWnd, text); }
    std::wstring GetWindowText() const { return EvkGetWindowText(m_hWnd); }
    CWnd* ChildWindowFromPoint(POINT p) const { return FromHandle(::ChildWindowFromPoint(m_hWnd, p)); }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }

protected:
    static const AFX_MSGMAP messageMap;
};

// A push button of the system class "Button": it captures the mouse while
// pressed and sends WM_COMMAND (BN_CLICKED) to its parent when released over
// itself.
class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)

public:
    using CWnd::Create;
    BOOL Create(const wchar_t* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
};

// An edit field of the system class "Edit".
class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)

public:
    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetSel(int start, int end) { SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end); }
};

class CGdiObject : public CObject {
    DECLARE_DYNAMIC(CGdiObject)

public:
    HGDIOBJ m_hObject = nullptr;
    ~CGdiObject() override { DeleteObject(); }
    BOOL DeleteObject();
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
};

class CPen : public CGdiObject {
    DECLARE_DYNAMIC(CPen)

public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color);
    operator HPEN() const { return m_hObject; }
};

// A device context: drawing operations on an HDC (not owned by this class).
class CDC : public CObject {
    DECLARE_DYNAMIC(CDC)

public:
    HDC m_hDC = nullptr;
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }

    // Fills with the colour through an opaque text output of no text; the
    // background colour is left at the fill colour.
    void FillSolidRect(const RECT* rect, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    BOOL Polyline(const POINT* points, int count) { return ::Polyline(m_hDC, points, count); }
    int SetROP2(int rop) { return ::SetROP2(m_hDC, rop); }
    int GetROP2() const { return ::GetROP2(m_hDC); }
    HGDIOBJ SelectObject(CPen* pen) { return ::SelectObject(m_hDC, pen ? pen->m_hObject : nullptr); }
    HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
    HGDIOBJ SelectStockObject(int index) { return ::SelectObject(m_hDC, ::GetStockObject(index)); }
    COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
    BOOL ExtTextOut(int x, int y, UINT options, const RECT* rect, const wchar_t* text, UINT count,
                    const int* dx = nullptr) {
        return ::ExtTextOutW(m_hDC, x, y, options, rect, text, count, dx);
    }
    BOOL DrawEdge(RECT* rect, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, rect, edge, flags); }
    CSize GetTextExtent(const wchar_t* text, int count) const;
};

// The device context of one WM_PAINT: BeginPaint when made, EndPaint when destroyed.
class CPaintDC : public CDC {
    DECLARE_DYNAMIC(CPaintDC)

public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps;

protected:
    HWND m_hWnd;
};

// A device context on a window's client image outside WM_PAINT (GetDC).
class CClientDC : public CDC {
    DECLARE_DYNAMIC(CClientDC)

public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

protected:
    HWND m_hWnd;
};

namespace AfxTesting {
// Forgets every temporary window object (tests between cases).
void ClearTemporaryWindows();
} // namespace AfxTesting
