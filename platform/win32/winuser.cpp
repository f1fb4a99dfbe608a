/*
 * Keeps a window system in memory: classes, windows with their own cairo images, a message queue,
 * timers, capture, focus and input state, all in the one Layer that L() returns, without locking.
 * SendMessageW calls a window procedure at once, while PostMessageW queues for EvkPumpMessages;
 * InvalidateRect only records an update rectangle, from which PeekMessageW makes a WM_PAINT once
 * the queue has no match. Time is simulated and moves when EvkAdvanceClock is called, which also
 * fires the timers. A handler may destroy any window, so a Window pointer must be looked up again
 * with Find after a message was sent. The last part tells drive types from the mount table.
 */
#include "platform/win32/winuser.h"

#include <algorithm>
#include <array>
#include <cairo.h>
#include <cwchar>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/strings/vtlstring.h"
#include "platform/win32/wingdi.h"

namespace {

// The name is held here as a string because the caller's pointer in wc is cleared on registration;
// GetClassInfoW points callers to this copy.
struct ClassRec {
    WNDCLASSW wc;
    std::wstring name;
};

// The record behind an HWND, owned by Layer::windows. Parent and children are held as handles, not
// pointers, so a link to a destroyed window simply fails in Find.
struct Window {
    std::wstring className;
    WNDPROC proc = nullptr;
    HBRUSH brush = nullptr;
    HWND parent = nullptr;
    std::vector<HWND> children;
    int id = 0;
    DWORD style = 0;
    RECT rect; // in the parent's client coordinates (the screen for a top-level window)
    std::wstring text;
    LONG_PTR userData = 0;
    LONG_PTR sysState = 0; // state of the system classes (a pressed button, an edit's selection)
    bool visible = false;
    // update has a meaning only while hasUpdate is set; clearing the flag leaves the old rectangle
    // in place.
    bool hasUpdate = false;
    // An erase request is kept until BeginPaint or a full ValidateRect takes it, even if later
    // invalidations do not ask for one.
    bool erase = false;
    RECT update;
    // Made on first use by SurfaceOf and owned by the window. BeginPaint and GetDC hand out this
    // same object, so its pixels last from one paint to the next.
    HDC dc = nullptr;
    int dcWidth = 0, dcHeight = 0;
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT period;
    // In milliseconds of Layer::now, not of the system clock.
    uint64_t due;
    TIMERPROC proc;
    // Set while a WM_TIMER of this timer waits in the queue. EvkAdvanceClock passes over such a
    // timer, so ticks do not pile up.
    bool pending = false;
};

struct Layer {
    // Keyed by module and name; the built-in Button and Edit classes have a null module.
    std::map<std::pair<HINSTANCE, std::wstring>, ClassRec> classes;
    std::map<uintptr_t, std::unique_ptr<Window>> windows;
    // Handles count upward, and EvkResetWindowLayer does not set the counter back, so a stale
    // handle does not come to name a newer window.
    uintptr_t nextHandle = 0x10000;
    ATOM nextAtom = 0xC000;
    std::deque<MSG> queue;
    std::vector<Timer> timers;
    uint64_t now = 0;
    HWND capture = nullptr;
    HWND focus = nullptr;
    std::array<bool, 256> keys{};
    POINT cursor;
    EvkCreateHook createHook = nullptr;
    // While mountinfo is empty, GetDriveTypeW reads the system's own table and IsRemovable asks
    // sysfs.
    std::string mountinfo, removable;
};

Layer& L() {
    static Layer layer;
    return layer;
}

// A handle is a key of the map, not an address, so any value may be passed; null, unknown and
// destroyed handles give null.
Window* Find(HWND hwnd) {
    auto it = L().windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == L().windows.end() ? nullptr : it->second.get();
}

int Width(const RECT& r) {
    return std::max(0, r.right - r.left);
}
int Height(const RECT& r) {
    return std::max(0, r.bottom - r.top);
}

// Windows have no frame here: the client area is the whole window rectangle moved to the origin.
RECT ClientOf(const Window* w) {
    return {0, 0, Width(w->rect), Height(w->rect)};
}

// The client image, made or remade at the client size (at least 1 by 1).
HDC SurfaceOf(Window* w) {
    const int cw = std::max(1, Width(w->rect)), ch = std::max(1, Height(w->rect));
    // A new size replaces the HDC__ itself, not only its image. An HDC taken before a resize is
    // therefore dead once this function has run again.
    if (w->dc && w->dcWidth == cw && w->dcHeight == ch) return w->dc;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cw, ch);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        // Without a new image the window goes on with its old one, which may be null, so callers
        // have to check the result.
        return w->dc;
    }
    HDC dc = new HDC__;
    dc->surface = s;
    dc->cr = cairo_create(s);
    // The old picture is copied to the top left corner; area gained by growing starts out
    // transparent.
    if (w->dc) { // keep what was painted
        cairo_set_source_surface(dc->cr, w->dc->surface, 0, 0);
        cairo_paint(dc->cr);
        cairo_destroy(w->dc->cr);
        cairo_surface_destroy(w->dc->surface);
        delete w->dc;
    }
    w->dc = dc;
    w->dcWidth = cw;
    w->dcHeight = ch;
    return dc;
}

void FreeSurface(Window* w) {
    if (!w->dc) return;
    cairo_destroy(w->dc->cr);
    cairo_surface_destroy(w->dc->surface);
    delete w->dc;
    w->dc = nullptr;
}

// Climbs to the top-level window. One hidden ancestor, or a parent that no longer exists, makes
// the answer false.
bool ShownOnScreen(HWND hwnd) {
    for (Window* w = Find(hwnd); w; w = Find(w->parent)) {
        if (!w->visible) return false;
        if (!w->parent) return true;
    }
    return false;
}

// A caught exception counts as result 0. During creation that makes WM_NCCREATE fail the window,
// whereas WM_CREATE fails only on -1.
LRESULT Call(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!proc) return 0;
    try {
        return proc(hwnd, msg, wParam, lParam);
    } catch (...) {
        return 0; // a handler's exception ends with the handler
    }
}

void DrawButton(HWND hwnd, Window* w);
void DrawEdit(HWND hwnd, Window* w);

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    switch (msg) {
    case WM_LBUTTONDOWN:
        w->sysState = 1;
        SetFocus(hwnd);
        // SetFocus sends messages whose handlers may destroy this button, so the pointer is
        // fetched again before going on.
        if (!(w = Find(hwnd))) return 0;
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_LBUTTONUP: {
        // Must be read before ReleaseCapture, which sends WM_CAPTURECHANGED back to this procedure
        // and clears sysState.
        const bool pressed = (w = Find(hwnd)) && w->sysState && GetCapture() == hwnd;
        if (w) w->sysState = 0;
        if (GetCapture() == hwnd) ReleaseCapture();
        if (!(w = Find(hwnd))) return 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const RECT client = ClientOf(w);
        // A click needs the press and the release on the button; dragging off before releasing
        // cancels it. The parent is told last because its handler may destroy the button.
        if (pressed && PtInRect(&client, pt))
            SendMessageW(w->parent, WM_COMMAND, MAKEWPARAM(w->id, BN_CLICKED),
                         reinterpret_cast<LPARAM>(hwnd));
        return 0;
    }
    case WM_CAPTURECHANGED:
        w->sysState = 0;
        return 0;
    case BM_GETSTATE:
        return w->sysState ? LRESULT(BST_PUSHED) : LRESULT(0);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        // BeginPaint may send WM_ERASEBKGND to a subclass procedure, so the window is looked up
        // again. The drawing uses the same device context and stays within its paint clip.
        if ((w = Find(hwnd))) DrawButton(hwnd, w);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    switch (msg) {
    case EM_SETSEL: {
        const int len = static_cast<int>(w->text.size());
        const int a = static_cast<int>(static_cast<intptr_t>(wParam));
        const int b = static_cast<int>(lParam);
        const int start = a < 0 ? len : std::min(a, len);
        const int end = b < 0 ? len : std::min(b, len);
        // Start goes into the upper 32 bits and end into the lower; the unsigned cast stops a sign
        // extension from spilling into start. In a text of 5 characters, 0 and -1 give start 0 and
        // end 5, while 2 and 9 give 2 and 5.
        w->sysState = static_cast<LONG_PTR>(start) << 32 | static_cast<uint32_t>(end);
        return 0;
    }
    case EM_SCROLLCARET:
        return 1;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_CHAR:
        // Code 8 is backspace. Editing happens at the end of the text whatever the selection is,
        // and other codes below 32 change nothing.
        if (wParam == 8) {
            if (!w->text.empty()) w->text.pop_back();
        } else if (wParam >= 32) {
            w->text += static_cast<wchar_t>(wParam);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        if ((w = Find(hwnd))) DrawEdit(hwnd, w);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

void DrawButton(HWND, Window* w) {
    HDC dc = SurfaceOf(w);
    RECT r = ClientOf(w);
    const COLORREF old = SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    // A null text turns this call into a fill with the background colour set just before.
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    SetBkColor(dc, old);
    DrawEdge(dc, &r, w->sysState ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    if (!w->text.empty()) {
        const int tw = EvkMeasureTextWidth(w->text, dc->dpi);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        // Centres the text, taking a line as 14 pixels high: 30 pixels of text on an 80 by 24
        // button start at (25, 5). Text wider than the button gets a negative x and is cut at both
        // sides by the clip.
        ExtTextOutW(dc, (Width(r) - tw) / 2, (Height(r) - 14) / 2, ETO_CLIPPED, &r, w->text.c_str(),
                    static_cast<UINT>(w->text.size()), nullptr);
    }
}

void DrawEdit(HWND, Window* w) {
    HDC dc = SurfaceOf(w);
    RECT r = ClientOf(w);
    const COLORREF old = SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    SetBkColor(dc, old);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    ExtTextOutW(dc, 2, 1, ETO_CLIPPED, &r, w->text.c_str(), static_cast<UINT>(w->text.size()), nullptr);
}

// Looks first for the module's own class, then for a global class of any module, then for one
// registered with a null module. Names are compared with their case, so "BUTTON" does not find
// "Button". The result points into the map and lasts until the class is removed.
const ClassRec* FindClass(HINSTANCE instance, const std::wstring& name) {
    auto& classes = L().classes;
    auto it = classes.find({instance, name});
    if (it != classes.end()) return &it->second;
    for (auto& [key, rec] : classes)
        if (key.second == name && (rec.wc.style & CS_GLOBALCLASS)) return &rec;
    it = classes.find({nullptr, name});
    return it != classes.end() ? &it->second : nullptr;
}

// Called at the start of each function that registers or looks up classes. The check lets repeated
// calls pass quickly and brings the two classes back after EvkResetWindowLayer has cleared the
// map.
void EnsureSystemClasses() {
    auto& classes = L().classes;
    if (classes.count({nullptr, L"Button"})) return;
    ClassRec button;
    button.name = L"Button";
    button.wc.lpfnWndProc = ButtonProc;
    button.wc.style = CS_GLOBALCLASS;
    classes[{nullptr, button.name}] = button;
    ClassRec edit;
    edit.name = L"Edit";
    edit.wc.lpfnWndProc = EditProc;
    edit.wc.style = CS_GLOBALCLASS;
    classes[{nullptr, edit.name}] = edit;
}

void DropTimersOf(HWND hwnd) {
    auto& t = L().timers;
    t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd; }), t.end());
}

} // namespace

// A fixed palette, so pictures do not depend on the desktop's theme; an index without a case gives
// black.
COLORREF GetSysColor(int index) {
    switch (index) {
    case COLOR_MENU:
        return RGB(240, 240, 240);
    case COLOR_WINDOW:
        return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
        return RGB(0, 0, 0);
    case COLOR_BTNFACE:
        return RGB(240, 240, 240);
    case COLOR_BTNSHADOW:
        return RGB(160, 160, 160);
    case COLOR_BTNTEXT:
        return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT:
        return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW:
        return RGB(105, 105, 105);
    case COLOR_3DLIGHT:
        return RGB(227, 227, 227);
    default:
        return RGB(0, 0, 0);
    }
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
    if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc) return 0;
    EnsureSystemClasses();
    const std::wstring name = wc->lpszClassName;
    auto& classes = L().classes;
    if (classes.count({wc->hInstance, name})) return 0;
    // Two modules may not both offer a global class of one name, as FindClass could not tell them
    // apart. Built-in classes have a null module and do not count, so a module can register its
    // own global "Button".
    if (wc->style & CS_GLOBALCLASS)
        for (auto& [key, rec] : classes)
            if (key.second == name && key.first && (rec.wc.style & CS_GLOBALCLASS)) return 0;
    ClassRec rec;
    rec.wc = *wc;
    rec.name = name;
    // The caller's strings may go away after this call, so no pointer to them is kept.
    rec.wc.lpszClassName = nullptr;
    rec.wc.lpszMenuName = nullptr;
    classes[{wc->hInstance, name}] = rec;
    return L().nextAtom++;
}

BOOL UnregisterClassW(const wchar_t* className, HINSTANCE instance) {
    // Refusing a null module keeps the built-in classes from being removed.
    if (!className || !instance) return FALSE;
    auto& classes = L().classes;
    auto it = classes.find({instance, std::wstring(className)});
    if (it == classes.end()) return FALSE;
    // Windows record just the class name, so a window of another module's class with the same name
    // also blocks the removal.
    for (auto& [h, w] : L().windows)
        if (w->className == it->second.name) return FALSE; // windows of the class still exist
    classes.erase(it);
    return TRUE;
}

BOOL GetClassInfoW(HINSTANCE instance, const wchar_t* className, WNDCLASSW* out) {
    if (!className || !out) return FALSE;
    EnsureSystemClasses();
    const ClassRec* rec = FindClass(instance, className);
    if (!rec) return FALSE;
    *out = rec->wc;
    // Points into the stored record, so it is good only while the class stays registered.
    out->lpszClassName = rec->name.c_str();
    return TRUE;
}

HWND CreateWindowExW(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
    if (!className) return nullptr;
    EnsureSystemClasses();
    const ClassRec* rec = FindClass(instance, className);
    if (!rec) return nullptr;
    // A child needs a living parent. Without WS_CHILD the parent argument is not stored and the
    // window is top-level.
    if ((style & WS_CHILD) && !Find(parent)) return nullptr;
    Layer& l = L();
    auto w = std::make_unique<Window>();
    w->className = rec->name;
    w->proc = rec->wc.lpfnWndProc;
    w->brush = rec->wc.hbrBackground;
    w->parent = (style & WS_CHILD) ? parent : nullptr;
    // For a child the menu argument carries the control id that GetDlgItem looks for.
    w->id = (style & WS_CHILD) ? static_cast<int>(reinterpret_cast<intptr_t>(menu)) : 0;
    w->style = style;
    w->rect = {x, y, x + std::max(0, width), y + std::max(0, height)};
    w->text = windowName ? windowName : L"";
    w->visible = (style & WS_VISIBLE) != 0;
    const HWND hwnd = reinterpret_cast<HWND>(l.nextHandle++);
    // The window enters the map before the first message, so that handlers can already use its
    // handle. The class record is not read after this, since a handler may unregister classes.
    l.windows[reinterpret_cast<uintptr_t>(hwnd)] = std::move(w);
    if (Window* p = Find(parent); p && (style & WS_CHILD)) p->children.push_back(hwnd);
    // The hook runs before WM_NCCREATE, so a window procedure it installs through
    // SetWindowLongPtrW also sees the creation messages.
    if (l.createHook) l.createHook(hwnd);
    // Filled by position: height comes before width and y before x.
    CREATESTRUCTW cs{param,
                     instance,
                     menu,
                     parent,
                     std::max(0, height),
                     std::max(0, width),
                     y,
                     x,
                     static_cast<LONG>(style),
                     windowName,
                     className,
                     exStyle};
    // Creation fails on 0 from WM_NCCREATE or -1 from WM_CREATE. The window is then destroyed in
    // the usual way and gets WM_DESTROY and WM_NCDESTROY too.
    if (!SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (Find(hwnd) && IsWindowVisible(hwnd)) InvalidateRect(hwnd, nullptr, TRUE);
    // A handler may have destroyed the window while it was being created; the caller then gets
    // null instead of a dead handle.
    return Find(hwnd) ? hwnd : nullptr;
}

// The window gets WM_DESTROY before its children are destroyed and WM_NCDESTROY after them. It
// stays in the map through both, so handlers can still use the handle, and is unlinked and freed
// only at the end.
BOOL DestroyWindow(HWND hwnd) {
    if (!Find(hwnd)) return FALSE;
    Layer& l = L();
    if (l.capture == hwnd) {
        l.capture = nullptr;
        SendMessageW(hwnd, WM_CAPTURECHANGED, 0, 0);
    }
    if (l.focus == hwnd) l.focus = nullptr;
    SendMessageW(hwnd, WM_DESTROY, 0, 0);
    if (Window* w = Find(hwnd)) {
        // A copy, because each destroyed child removes itself from the parent's list during the
        // loop.
        const std::vector<HWND> children = w->children;
        for (HWND c : children)
            DestroyWindow(c);
    }
    DropTimersOf(hwnd);
    SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
    Window* w = Find(hwnd);
    // A handler above may have called DestroyWindow on this same handle and finished the work
    // already.
    if (!w) return TRUE;
    if (Window* p = Find(w->parent))
        p->children.erase(std::remove(p->children.begin(), p->children.end(), hwnd), p->children.end());
    FreeSurface(w);
    l.windows.erase(reinterpret_cast<uintptr_t>(hwnd));
    l.queue.erase(
        std::remove_if(l.queue.begin(), l.queue.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
        l.queue.end());
    // Done a second time because the WM_NCDESTROY handler may have set a timer, the capture or the
    // focus again.
    DropTimersOf(hwnd);
    if (l.capture == hwnd) l.capture = nullptr;
    if (l.focus == hwnd) l.focus = nullptr;
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    return Find(hwnd) != nullptr;
}

BOOL IsWindowVisible(HWND hwnd) {
    return ShownOnScreen(hwnd);
}

// Returns whether the window was visible before, not whether the call worked. Any command but
// SW_HIDE shows the window, and no message is sent.
BOOL ShowWindow(HWND hwnd, int cmd) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    const bool was = w->visible;
    w->visible = cmd != SW_HIDE;
    if (w->visible) {
        w->style |= WS_VISIBLE;
        if (!was) InvalidateRect(hwnd, nullptr, TRUE);
    } else {
        w->style &= ~WS_VISIBLE;
    }
    return was;
}

HWND GetParent(HWND hwnd) {
    Window* w = Find(hwnd);
    return w ? w->parent : nullptr;
}

// Searches direct children in the order of their creation; of several with the same id the first
// is returned.
HWND GetDlgItem(HWND parent, int id) {
    Window* p = Find(parent);
    if (!p) return nullptr;
    for (HWND c : p->children)
        if (Window* w = Find(c); w && w->id == id) return c;
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    Window* w = Find(hwnd);
    return w ? w->id : 0;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_ID:
        return w->id;
    case GWLP_USERDATA:
        return w->userData;
    default:
        return 0;
    }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    LONG_PTR old = 0;
    switch (index) {
    case GWLP_WNDPROC:
        // A null procedure is refused, as the window would then answer 0 to everything. The old
        // procedure returned below is what a subclass passes to CallWindowProcW.
        if (!value) return 0;
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_ID:
        old = w->id;
        w->id = static_cast<int>(value);
        break;
    case GWLP_USERDATA:
        old = w->userData;
        w->userData = value;
        break;
    default:
        return 0;
    }
    return old;
}

int GetClassNameW(HWND hwnd, wchar_t* buffer, int size) {
    Window* w = Find(hwnd);
    if (!w || !buffer || size <= 0) return 0;
    // Leaves room for the terminator: "Button" in a buffer of 4 becomes "But" and the result is 3.
    const int n = std::min<int>(static_cast<int>(w->className.size()), size - 1);
    std::wmemcpy(buffer, w->className.c_str(), static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
}

// Goes through WM_SETTEXT so that a subclass sees the change; DefWindowProcW does the storing.
BOOL SetWindowTextW(HWND hwnd, const wchar_t* text) {
    return Find(hwnd) ? static_cast<BOOL>(SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)))
                      : FALSE;
}

std::wstring EvkGetWindowText(HWND hwnd) {
    Window* w = Find(hwnd);
    return w ? w->text : std::wstring();
}

BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    RECT r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
        r.right = x + Width(r);
        r.bottom = y + Height(r);
        r.left = x;
        r.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        r.right = r.left + std::max(0, cx);
        r.bottom = r.top + std::max(0, cy);
    }
    // Adds the "no change" bits where the new geometry equals the old. Moving a 100 by 50 window
    // from (10,10) to (20,10) while passing the same size sets SWP_NOSIZE, so DefWindowProcW later
    // sends WM_MOVE but no WM_SIZE.
    UINT changed = flags;
    if (Width(r) == Width(w->rect) && Height(r) == Height(w->rect)) changed |= SWP_NOSIZE;
    if (r.left == w->rect.left && r.top == w->rect.top) changed |= SWP_NOMOVE;
    w->rect = r;
    // Comes after the new rectangle is stored, so that showing invalidates the new client area and
    // not the old one.
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    if ((changed & (SWP_NOSIZE | SWP_NOMOVE)) == (SWP_NOSIZE | SWP_NOMOVE)) return TRUE;
    // A mere move needs no repaint, because the image is kept in client coordinates.
    if (!(changed & SWP_NOSIZE)) InvalidateRect(hwnd, nullptr, TRUE);
    WINDOWPOS pos{hwnd, nullptr, r.left, r.top, Width(r), Height(r), changed};
    SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    Window* w = Find(hwnd);
    if (!w || !rect) return FALSE;
    *rect = ClientOf(w);
    return TRUE;
}

namespace {
// Adds up the offsets to the top-level window: a child at (5,5) in a window at (100,50) has its
// origin at (105,55).
POINT ScreenOrigin(HWND hwnd) {
    POINT o;
    for (Window* w = Find(hwnd); w; w = Find(w->parent)) {
        o.x += w->rect.left;
        o.y += w->rect.top;
    }
    return o;
}
} // namespace

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    Window* w = Find(hwnd);
    if (!w || !rect) return FALSE;
    const POINT o = ScreenOrigin(hwnd);
    *rect = {o.x, o.y, o.x + Width(w->rect), o.y + Height(w->rect)};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
    if (!Find(hwnd) || !point) return FALSE;
    const POINT o = ScreenOrigin(hwnd);
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    if (!Find(hwnd) || !point) return FALSE;
    const POINT o = ScreenOrigin(hwnd);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

// The point is in the parent's client coordinates, like the children's rectangles. Hidden children
// count, overlapping ones are decided by creation order, and grandchildren are not searched. A
// point outside the parent gives null, one on no child gives the parent.
HWND ChildWindowFromPoint(HWND parent, POINT point) {
    Window* p = Find(parent);
    if (!p) return nullptr;
    const RECT client = ClientOf(p);
    if (!PtInRect(&client, point)) return nullptr;
    for (HWND c : p->children)
        if (Window* w = Find(c); w && PtInRect(&w->rect, point)) return c;
    return parent;
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    switch (msg) {
    case WM_NCCREATE:
        // CreateWindowExW takes 0 as refusal, so a procedure that handles this message itself must
        // also return nonzero.
        return TRUE;
    case WM_SETTEXT:
        w->text = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_GETTEXT: {
        wchar_t* out = reinterpret_cast<wchar_t*>(lParam);
        if (!out || wParam == 0) return 0;
        // wParam is the buffer size with the terminator, while the result counts the characters
        // without it.
        const size_t n = std::min<size_t>(w->text.size(), wParam - 1);
        std::wmemcpy(out, w->text.c_str(), n);
        out[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The pair clears the update rectangle and lets the background be erased even when the
        // window draws nothing.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        // The brush is taken as a system colour index plus one, so COLOR_WINDOW + 1 paints in the
        // colour of COLOR_WINDOW. Zero means no brush; the 0 returned then makes BeginPaint set
        // fErase.
        const uintptr_t brush = reinterpret_cast<uintptr_t>(w->brush);
        if (!brush || !wParam) return 0;
        HDC dc = reinterpret_cast<HDC>(wParam);
        RECT r = ClientOf(w);
        const COLORREF old = SetBkColor(dc, GetSysColor(static_cast<int>(brush) - 1));
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
        SetBkColor(dc, old);
        return 1;
    }
    // WM_SIZE and WM_MOVE come from here, so a procedure that keeps WM_WINDOWPOSCHANGED to itself
    // does not get them. The second Find is needed because the WM_SIZE handler may destroy the
    // window.
    case WM_WINDOWPOSCHANGED: {
        const WINDOWPOS* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (pos && !(pos->flags & SWP_NOSIZE)) SendMessageW(hwnd, WM_SIZE, 0, MAKELPARAM(pos->cx, pos->cy));
        if (pos && !(pos->flags & SWP_NOMOVE) && Find(hwnd))
            SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(pos->x, pos->y));
        return 0;
    }
    case WM_CONTEXTMENU:
    case WM_HELP:
        // A child passes these on to its parent.
        if (w->parent) return SendMessageW(w->parent, msg, wParam, lParam);
        return 0;
    default:
        return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return Call(proc, hwnd, msg, wParam, lParam);
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    // The procedure is read at the time of the call, so a subclass installed earlier takes effect
    // at once.
    return Call(w->proc, hwnd, msg, wParam, lParam);
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!Find(hwnd)) return FALSE;
    MSG m;
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    // Time and cursor position are those of posting, not of dispatching.
    m.time = static_cast<DWORD>(L().now);
    m.pt = L().cursor;
    L().queue.push_back(m);
    return TRUE;
}

// Returns the oldest matching queued message first, and a paint request only when there is none. A
// filter of 0 and 0 lets all messages through.
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove) {
    if (!msg) return FALSE;
    Layer& l = L();
    auto matches = [&](const MSG& m) {
        return (!hwnd || m.hwnd == hwnd) &&
               ((filterMin == 0 && filterMax == 0) || (m.message >= filterMin && m.message <= filterMax));
    };
    for (auto it = l.queue.begin(); it != l.queue.end(); ++it) {
        if (!matches(*it)) continue;
        *msg = *it;
        if (remove & PM_REMOVE) l.queue.erase(it);
        return TRUE;
    }
    // These messages are never stored: one comes up again on each call until the window's update
    // is cleared. A hidden window keeps its update and is painted once it is shown.
    for (auto& [h, w] : l.windows) {
        const HWND win = reinterpret_cast<HWND>(h);
        if (!w->hasUpdate || !ShownOnScreen(win)) continue;
        MSG m;
        m.hwnd = win;
        m.message = WM_PAINT;
        m.time = static_cast<DWORD>(l.now);
        if (!matches(m)) continue;
        *msg = m;
        return TRUE;
    }
    return FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER) {
        // Cleared before the handler runs, so the timer can fire again if the handler advances the
        // clock itself. The loop is over by then, as the handler may add or remove timers.
        for (Timer& t : L().timers)
            if (t.hwnd == msg->hwnd && t.id == msg->wParam) t.pending = false;
        // A timer with its own callback carries it in lParam, and the window procedure does not
        // see the tick.
        if (msg->lParam) {
            TIMERPROC proc = reinterpret_cast<TIMERPROC>(msg->lParam);
            try {
                proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
            } catch (...) {
            }
            return 0;
        }
    }
    const LRESULT r = SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    if (msg->message == WM_PAINT)
        if (Window* w = Find(msg->hwnd))
            w->hasUpdate = false; // a handler that did not paint validates nothing twice
    return r;
}

int EvkPumpMessages() {
    int count = 0;
    MSG m;
    // A bound keeps a handler that posts to itself for ever from hanging the caller.
    while (count < 1000000 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&m);
        ++count;
    }
    return count;
}

EvkCreateHook EvkSetCreateHook(EvkCreateHook hook) {
    EvkCreateHook old = L().createHook;
    L().createHook = hook;
    return old;
}

// Setting a timer that exists restarts its period from now instead of adding a second one. It
// needs a living window, and periods below 10 milliseconds are raised to 10.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    if (!Find(hwnd)) return 0;
    Layer& l = L();
    elapse = std::clamp<UINT>(elapse, 10, 0x7FFFFFFF); // the shortest period a window timer has
    for (Timer& t : l.timers)
        if (t.hwnd == hwnd && t.id == id) {
            t.period = elapse;
            t.due = l.now + elapse;
            t.proc = proc;
            return id;
        }
    l.timers.push_back({hwnd, id, elapse, l.now + elapse, proc});
    return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    Layer& l = L();
    auto it = std::find_if(l.timers.begin(), l.timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == l.timers.end()) return FALSE;
    l.timers.erase(it);
    // Also drops a tick already queued, so that none arrives after the timer was stopped.
    l.queue.erase(std::remove_if(l.queue.begin(), l.queue.end(),
                                 [&](const MSG& m) {
                                     return m.hwnd == hwnd && m.message == WM_TIMER && m.wParam == id;
                                 }),
                  l.queue.end());
    return TRUE;
}

DWORD GetTickCount() {
    // Simulated time cut to 32 bits, which wraps after about 49.7 days.
    return static_cast<DWORD>(L().now);
}

bool EvkIsTimerRunning(HWND hwnd, UINT_PTR id) {
    for (const Timer& t : L().timers)
        if (t.hwnd == hwnd && t.id == id) return true;
    return false;
}

// Fires timers in order of their due time and handles all messages between two ticks. With periods
// of 10 and 25, advancing by 30 from 0 gives ticks at 10, 20, 25 and 30, and each handler sees the
// clock at its own tick.
void EvkAdvanceClock(DWORD milliseconds) {
    Layer& l = L();
    const uint64_t target = l.now + milliseconds;
    EvkPumpMessages();
    for (;;) {
        // Searched afresh in each round, because the handlers run by the pump may have changed the
        // timer list. Of timers due together the earlier in the list goes first.
        const Timer* next = nullptr;
        for (const Timer& t : l.timers)
            if (!t.pending && t.due <= target && (!next || t.due < next->due)) next = &t;
        if (!next) break;
        l.now = std::max(l.now, next->due);
        for (Timer& t : l.timers)
            if (&t == next) {
                t.pending = true;
                // Counts on from the due time and not from the clock, so the ticks keep their
                // spacing.
                t.due += t.period;
                PostMessageW(t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc));
                break;
            }
        EvkPumpMessages();
    }
    l.now = target;
    EvkPumpMessages();
}

HWND SetCapture(HWND hwnd) {
    Layer& l = L();
    const HWND old = l.capture;
    if (!Find(hwnd)) return old;
    // Stored before the message goes out, so the loser's handler already sees the new owner in
    // GetCapture.
    l.capture = hwnd;
    if (old && old != hwnd) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

BOOL ReleaseCapture() {
    Layer& l = L();
    const HWND old = l.capture;
    l.capture = nullptr;
    if (old) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() {
    return L().capture;
}

HWND SetFocus(HWND hwnd) {
    Layer& l = L();
    const HWND old = l.focus;
    // A null handle takes the focus away from all windows; a dead one changes nothing.
    if (hwnd && !Find(hwnd)) return nullptr;
    if (old == hwnd) return old;
    l.focus = hwnd;
    if (old) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // The WM_KILLFOCUS handler may have moved the focus or destroyed the window, in which case no
    // WM_SETFOCUS is sent.
    if (hwnd && L().focus == hwnd) SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus() {
    return L().focus;
}

SHORT GetKeyState(int vk) {
    if (vk < 0 || vk > 255) return 0;
    // The high bit means pressed, so the result is negative for a key that is down. The state
    // comes from EvkSetKeyDown, not from a keyboard.
    return L().keys[static_cast<size_t>(vk)] ? static_cast<SHORT>(0x8000) : SHORT(0);
}

SHORT GetAsyncKeyState(int vk) {
    return GetKeyState(vk);
}

void EvkSetKeyDown(int vk, bool down) {
    if (vk >= 0 && vk <= 255) L().keys[static_cast<size_t>(vk)] = down;
}

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    *point = L().cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    L().cursor = {x, y};
    return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    const RECT client = ClientOf(w);
    RECT r = client;
    if (rect && !IntersectRect(&r, rect, &client)) return TRUE;
    if (IsRectEmpty(&r)) return TRUE;
    // One rectangle holds all pending damage: (0,0,10,10) and (50,50,60,60) together become
    // (0,0,60,60).
    if (w->hasUpdate)
        UnionRect(&w->update, &w->update, &r);
    else
        w->update = r;
    w->hasUpdate = true;
    w->erase = w->erase || erase;
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    // A single rectangle cannot have a hole, so validating a part of it changes nothing; only a
    // rectangle that covers the whole update clears it.
    if (!rect || (rect->left <= w->update.left && rect->top <= w->update.top &&
                  rect->right >= w->update.right && rect->bottom >= w->update.bottom)) {
        w->hasUpdate = false;
        w->erase = false;
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    if (rect) *rect = w->hasUpdate ? w->update : RECT{};
    return w->hasUpdate ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    if (w->hasUpdate && ShownOnScreen(hwnd)) {
        // Paints at once, ahead of anything in the queue.
        SendMessageW(hwnd, WM_PAINT, 0, 0);
        if ((w = Find(hwnd))) w->hasUpdate = false;
    }
    return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    Window* w = Find(hwnd);
    if (!w || !ps) return nullptr;
    HDC dc = SurfaceOf(w);
    *ps = PAINTSTRUCT{};
    ps->hdc = dc;
    // Without a pending update this is empty, and so is the clip, so nothing drawn shows.
    ps->rcPaint = w->hasUpdate ? w->update : RECT{};
    const bool erase = w->erase;
    w->hasUpdate = false;
    w->erase = false;
    if (!dc) return nullptr;
    // The device context outlives the paint, so its drawing state is put back to the defaults.
    // This also drops a pen that the last handler left selected.
    dc->pen = nullptr;
    dc->rop2 = R2_COPYPEN;
    dc->position = {};
    dc->bkColor = 0xFFFFFF;
    dc->textColor = 0;
    dc->clipped = true;
    dc->clip = ps->rcPaint;
    // fErase is TRUE only when an erase was asked for and the handler returned 0, which leaves the
    // background to the painter.
    if (erase) ps->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (!ps || !ps->hdc) return FALSE;
    // If the window was resized during the paint, its device context may be a new one; the old
    // pointer is only compared and not followed.
    if (Window* w = Find(hwnd); w && w->dc == ps->hdc) w->dc->clipped = false;
    return TRUE;
}

HDC GetDC(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w) return nullptr;
    HDC dc = SurfaceOf(w);
    if (dc) dc->clipped = false;
    return dc;
}

int ReleaseDC(HWND hwnd, HDC dc) {
    // Nothing is freed, since the device context belongs to the window.
    return Find(hwnd) && dc ? 1 : 0;
}

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN, RECT* updateRect,
                   UINT flags) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    const RECT client = ClientOf(w);
    RECT area = client;
    // Result 1 says that no area was left to scroll.
    if (scroll && !IntersectRect(&area, scroll, &client)) return 1;
    if (clip && !IntersectRect(&area, &area, clip)) return 1;
    if (updateRect) *updateRect = area;
    HDC dc = SurfaceOf(w);
    if (dc && (dx || dy)) {
        cairo_surface_flush(dc->surface);
        uint8_t* data = cairo_image_surface_get_data(dc->surface);
        const int stride = cairo_image_surface_get_stride(dc->surface);
        const int aw = Width(area), ah = Height(area);
        // Source and target overlap, so the pixels are read from a copy.
        std::vector<uint32_t> copy(static_cast<size_t>(aw) * ah);
        for (int y = 0; y < ah; ++y)
            std::copy_n(reinterpret_cast<uint32_t*>(data + static_cast<size_t>(area.top + y) * stride) +
                            area.left,
                        aw, &copy[static_cast<size_t>(y) * aw]);
        for (int y = 0; y < ah; ++y)
            for (int x = 0; x < aw; ++x) {
                // Each pixel comes from (x - dx, y - dy). With dy -10 on an area 100 high, row 0
                // takes row 10, and rows 90 to 99 have no source and keep their old pixels.
                const int sx = x - dx, sy = y - dy;
                if (sx < 0 || sy < 0 || sx >= aw || sy >= ah) continue;
                reinterpret_cast<uint32_t*>(data +
                                            static_cast<size_t>(area.top + y) * stride)[area.left + x] =
                    copy[static_cast<size_t>(sy) * aw + sx];
            }
        cairo_surface_mark_dirty(dc->surface);
    }
    if (flags & SW_INVALIDATE) {
        // What was uncovered: a strip along each moved edge (or all of it for a move of the whole width).
        RECT uncovered = area;
        if (dy == 0 && dx > 0) uncovered.right = std::min(area.right, area.left + dx);
        if (dy == 0 && dx < 0) uncovered.left = std::max(area.left, area.right + dx);
        if (dx == 0 && dy > 0) uncovered.bottom = std::min(area.bottom, area.top + dy);
        if (dx == 0 && dy < 0) uncovered.top = std::max(area.top, area.bottom + dy);
        if (w->hasUpdate) { // the pending update moves with the pixels
            RECT moved = w->update;
            OffsetRect(&moved, dx, dy);
            UnionRect(&uncovered, &uncovered, &moved);
        }
        InvalidateRect(hwnd, &uncovered, (flags & SW_ERASE) ? TRUE : FALSE);
    }
    return 2; // SIMPLEREGION
}

bool EvkWriteWindowPng(HWND hwnd, const std::wstring& path) {
    Window* w = Find(hwnd);
    if (!w) return false;
    HDC dc = SurfaceOf(w);
    if (!dc) return false;
    std::string narrow;
    // Turns the path into UTF-8 for cairo: the letter with code 0xE9 becomes the bytes 0xC3 0xA9.
    for (wchar_t c : path) {
        if (c < 0x80) {
            narrow += static_cast<char>(c);
        } else if (c < 0x800) {
            narrow += static_cast<char>(0xC0 | (c >> 6));
            narrow += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            narrow += static_cast<char>(0xE0 | ((c >> 12) & 0x0F));
            narrow += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            narrow += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    cairo_surface_flush(dc->surface);
    return cairo_surface_write_to_png(dc->surface, narrow.c_str()) == CAIRO_STATUS_SUCCESS;
}

uint32_t EvkGetWindowPixel(HWND hwnd, int x, int y) {
    Window* w = Find(hwnd);
    // 0 stands for a missing window or a point outside it, but an unpainted, transparent pixel
    // reads as 0 too. Otherwise the value is 0xAARRGGBB.
    if (!w || x < 0 || y < 0 || x >= Width(w->rect) || y >= Height(w->rect)) return 0;
    HDC dc = SurfaceOf(w);
    if (!dc) return 0;
    cairo_surface_flush(dc->surface);
    const uint8_t* data = cairo_image_surface_get_data(dc->surface);
    return reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) *
                                                        cairo_image_surface_get_stride(dc->surface))[x];
}

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
    if (!rect) return FALSE;
    *rect = {left, top, right, bottom};
    return TRUE;
}

BOOL IsRectEmpty(const RECT* rect) {
    return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

BOOL PtInRect(const RECT* rect, POINT p) {
    // Right and bottom are outside, so a point on the border of two adjoining rectangles belongs
    // to just one of them.
    return rect && p.x >= rect->left && p.x < rect->right && p.y >= rect->top && p.y < rect->bottom;
}

BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b) {
    if (!out || !a || !b) return FALSE;
    // Worked out before out is written, so out may be the same object as a or b; ScrollWindowEx
    // relies on this.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *out = RECT{};
        return FALSE;
    }
    *out = r;
    return TRUE;
}

BOOL UnionRect(RECT* out, const RECT* a, const RECT* b) {
    if (!out || !a || !b) return FALSE;
    // An empty rectangle adds nothing; taking its coordinates into the minimum and maximum would
    // stretch the result towards it.
    if (IsRectEmpty(a)) {
        *out = *b;
    } else if (IsRectEmpty(b)) {
        *out = *a;
    } else {
        *out = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
    }
    return !IsRectEmpty(out);
}

BOOL OffsetRect(RECT* rect, int dx, int dy) {
    if (!rect) return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL InflateRect(RECT* rect, int dx, int dy) {
    if (!rect) return FALSE;
    // Each side moves outward by the amount, so the width grows by twice dx; negative values
    // shrink.
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// Destroys the windows with their usual messages and then clears classes, queue, timers and input
// state, so classes must be registered again. The creation hook, the mount table for tests and the
// handle counter stay.
void EvkResetWindowLayer() {
    Layer& l = L();
    // Collected first, because DestroyWindow erases entries from the map; children go with their
    // parents.
    std::vector<HWND> tops;
    for (auto& [h, w] : l.windows)
        if (!w->parent) tops.push_back(reinterpret_cast<HWND>(h));
    for (HWND h : tops)
        DestroyWindow(h);
    // Frees the images of windows that handlers created during the destruction above; these get no
    // messages.
    for (auto& [h, w] : l.windows)
        FreeSurface(w.get());
    l.windows.clear();
    l.classes.clear();
    l.queue.clear();
    l.timers.clear();
    l.now = 0;
    l.capture = nullptr;
    l.focus = nullptr;
    l.keys.fill(false);
    l.cursor = {};
}

// Drive types --------------------------------------------------------------

#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

// Mount points escape blanks and a few other characters as \ooo.
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Needs three characters after the backslash. "/mnt/my\040disk" becomes "/mnt/my disk",
        // since octal 040 is 32.
        if (s[i] == '\\' && s.size() - i > 3 && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
            out += static_cast<char>(std::strtol(s.substr(i + 1, 3).c_str(), nullptr, 8));
            i += 3;
            continue;
        }
        out += s[i];
    }
    return out;
}

// Matches whole path components: "/mnt/usb" contains "/mnt/usb/a" but not "/mnt/usb2". The root is
// handled apart because its slash is already the end of the mount name.
bool Contains(const std::string& mount, const std::string& path) {
    if (mount == "/") return true;
    return path.compare(0, mount.size(), mount) == 0 &&
           (path.size() == mount.size() || path[mount.size()] == '/');
}

bool IsRemovable(const std::string& source) {
    if (source.compare(0, 5, "/dev/") != 0) return false;
    std::string dev = source.substr(5);
    // With a table set for tests, the comma-separated list decides alone. Its items are prefixes,
    // so "sdb" also covers the partition "sdb1".
    if (!L().mountinfo.empty()) {
        std::stringstream list(L().removable);
        std::string item;
        while (std::getline(list, item, ','))
            if (!item.empty() && dev.compare(0, item.size(), item) == 0) return true;
        return false;
    }
    // A partition has no removable file of its own; the one of its disk lies a directory higher.
    // The first file that can be read decides.
    for (const std::string& p :
         {"/sys/class/block/" + dev + "/removable", "/sys/class/block/" + dev + "/../removable"}) {
        std::ifstream f(p);
        int v = 0;
        if (f >> v) return v == 1;
    }
    return false;
}

} // namespace

UINT GetDriveTypeW(const wchar_t* path) {
    if (!path || path[0] != L'/') return DRIVE_NO_ROOT_DIR;
    const std::string narrow = VtlPlatform::ToUtf8(path);
    char resolved[PATH_MAX];
    // Links must be resolved before the comparison with mount points; a path that does not exist
    // ends here.
    if (!realpath(narrow.c_str(), resolved)) return DRIVE_NO_ROOT_DIR;
    struct stat st;
    if (stat(resolved, &st) != 0) return DRIVE_NO_ROOT_DIR;
    const std::string full = resolved;
    std::string table = L().mountinfo;
    if (table.empty()) {
        std::ifstream f("/proc/self/mountinfo");
        std::stringstream ss;
        ss << f.rdbuf();
        table = ss.str();
    }
    std::string bestMount, bestType, bestSource;
    std::stringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        std::stringstream fields(line);
        std::vector<std::string> f;
        std::string item;
        while (fields >> item)
            f.push_back(item);
        // The number of optional fields before the "-" varies, so the file system type and the
        // source are found from the dash. In "40 25 8:17 / /data rw shared:5 - ext4 /dev/sdb1 rw",
        // f[4] is /data, followed after the dash by ext4 and /dev/sdb1.
        auto dash = std::find(f.begin(), f.end(), "-");
        if (f.size() < 5 || dash == f.end() || std::distance(dash, f.end()) < 3) continue;
        const std::string mount = Unescape(f[4]);
        // The longest mount point that holds the path wins, so /mnt/usb beats the root. Of equal
        // ones the later line wins, as a later mount covers the earlier.
        if (!Contains(mount, full) || mount.size() < bestMount.size()) continue;
        bestMount = mount;
        bestType = *(dash + 1);
        bestSource = *(dash + 2);
    }
    if (bestMount.empty()) return DRIVE_UNKNOWN;
    static const char* const remote[] = {"nfs", "nfs4", "cifs",       "smb3", "smbfs",     "ncpfs",
                                         "afs", "9p",   "fuse.sshfs", "ceph", "glusterfs", "fuse.glusterfs"};
    for (const char* t : remote)
        if (bestType == t) return DRIVE_REMOTE;
    if (bestType == "iso9660" || bestType == "udf") return DRIVE_CDROM;
    if (bestType == "tmpfs" || bestType == "ramfs") return DRIVE_RAMDISK;
    // Asked only after the file system type has decided nothing.
    if (IsRemovable(bestSource)) return DRIVE_REMOVABLE;
    return DRIVE_FIXED;
}

// Passing an empty mountinfo goes back to the system's table.
void EvkSetMountTableForTesting(const std::string& mountinfo, const std::string& removableDevices) {
    L().mountinfo = mountinfo;
    L().removable = removableDevices;
}
