// The window layer: window classes, windows with parents and children, window
// procedures and subclassing, a message queue, timers, mouse capture, the
// keyboard focus and state, and painting into a per-window image.
//
// Headless. There is no screen and no input device: windows are records in a
// table, each with an ARGB32 cairo image of its client area into which it
// paints; input comes from the host or a test, which posts the messages a
// window system would post (platform/vtlctl/input.h does it for them) and then
// steps the queue with EvkPumpMessages. Timers run on a clock that only moves
// when EvkAdvanceClock moves it.
//
// Handles are numbers, never addresses: a message to a destroyed window (or a
// made-up handle) reaches nobody and returns 0. A window procedure that raises
// an exception answers 0; the exception never leaves SendMessageW or
// EvkPumpMessages. Everything runs on one thread (the user-interface thread).
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/windef.h"

typedef intptr_t LRESULT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uint16_t ATOM;
typedef int16_t SHORT;
typedef struct HBRUSH__* HBRUSH;
typedef struct HICON__* HICON;
typedef HICON HCURSOR;
typedef struct HMENU__* HMENU;
typedef struct HRGN__* HRGN;

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

constexpr WORD LOWORD(uintptr_t v) {
    return static_cast<WORD>(v & 0xFFFF);
}
constexpr WORD HIWORD(uintptr_t v) {
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
constexpr int GET_X_LPARAM(LPARAM l) {
    return static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(l)));
}
constexpr int GET_Y_LPARAM(LPARAM l) {
    return static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(l)));
}
constexpr SHORT GET_WHEEL_DELTA_WPARAM(WPARAM w) {
    return static_cast<SHORT>(HIWORD(w));
}
constexpr LPARAM MAKELPARAM(int lo, int hi) {
    return static_cast<LPARAM>(static_cast<uint32_t>(static_cast<WORD>(lo)) |
                               (static_cast<uint32_t>(static_cast<WORD>(hi)) << 16));
}
constexpr WPARAM MAKEWPARAM(int lo, int hi) {
    return static_cast<WPARAM>(static_cast<uint32_t>(static_cast<WORD>(lo)) |
                               (static_cast<uint32_t>(static_cast<WORD>(hi)) << 16));
}

// Messages.
enum : UINT {
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_SETTEXT = 0x000C,
    WM_GETTEXT = 0x000D,
    WM_GETTEXTLENGTH = 0x000E,
    WM_PAINT = 0x000F,
    WM_ERASEBKGND = 0x0014,
    WM_SHOWWINDOW = 0x0018,
    WM_SETCURSOR = 0x0020,
    WM_WINDOWPOSCHANGED = 0x0047,
    WM_NOTIFY = 0x004E,
    WM_HELP = 0x0053,
    WM_CONTEXTMENU = 0x007B,
    WM_NCCREATE = 0x0081,
    WM_NCDESTROY = 0x0082,
    WM_GETDLGCODE = 0x0087,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_COMMAND = 0x0111,
    WM_TIMER = 0x0113,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MOUSEWHEEL = 0x020A,
    WM_CAPTURECHANGED = 0x0215,
    EM_SETSEL = 0x00B1,
    EM_SCROLLCARET = 0x00B7,
    BM_GETSTATE = 0x00F2,
    WM_USER = 0x0400,
};

// Mouse key flags of mouse messages.
enum : UINT { MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10 };
constexpr int WHEEL_DELTA = 120;

// Virtual keys.
enum : int {
    VK_LBUTTON = 0x01,
    VK_RBUTTON = 0x02,
    VK_MBUTTON = 0x04,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_ADD = 0x6B,
    VK_SUBTRACT = 0x6D,
    VK_OEM_PLUS = 0xBB,
    VK_OEM_MINUS = 0xBD,
};

// Window styles.
enum : DWORD {
    WS_CHILD = 0x40000000,
    WS_VISIBLE = 0x10000000,
    WS_DISABLED = 0x08000000,
    WS_TABSTOP = 0x00010000,
    WS_POPUP = 0x80000000,
    BS_PUSHBUTTON = 0x0,
};

// Class styles.
enum : UINT { CS_PARENTDC = 0x0080, CS_GLOBALCLASS = 0x4000 };

// SetWindowPos flags.
enum : UINT {
    SWP_NOSIZE = 0x0001,
    SWP_NOMOVE = 0x0002,
    SWP_NOZORDER = 0x0004,
    SWP_NOACTIVATE = 0x0010,
    SWP_SHOWWINDOW = 0x0040,
    SWP_HIDEWINDOW = 0x0080,
};
enum : int { SW_HIDE = 0, SW_SHOW = 5 };
// ScrollWindowEx flags.
enum : UINT { SW_INVALIDATE = 0x0002, SW_ERASE = 0x0004 };
// Window-long indexes.
enum : int { GWLP_WNDPROC = -4, GWLP_ID = -12, GWLP_USERDATA = -21 };
// Dialog codes.
enum : LRESULT { DLGC_WANTARROWS = 0x0001 };
// Button notifications (WM_COMMAND) and states.
enum : UINT { BN_CLICKED = 0, BST_PUSHED = 0x0004 };
// Help.
enum : int { HELPINFO_WINDOW = 1 };

// System colours of GetSysColor.
enum : int {
    COLOR_MENU = 4,
    COLOR_WINDOW = 5,
    COLOR_WINDOWTEXT = 8,
    COLOR_BTNFACE = 15,
    COLOR_3DFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_3DSHADOW = 16,
    COLOR_BTNTEXT = 18,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DHILIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
};
COLORREF GetSysColor(int index); // black for an unknown index

struct WNDCLASSW {
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HINSTANCE hInstance = nullptr;
    HICON hIcon = nullptr;
    HCURSOR hCursor = nullptr;
    HBRUSH hbrBackground = nullptr; // a system colour index + 1, or null (no erasing)
    const wchar_t* lpszMenuName = nullptr;
    const wchar_t* lpszClassName = nullptr;
};

struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy, cx, y, x;
    LONG style;
    const wchar_t* lpszName;
    const wchar_t* lpszClass;
    DWORD dwExStyle;
};

struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x, y, cx, cy;
    UINT flags;
};

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt;
};

struct PAINTSTRUCT {
    HDC hdc = nullptr;
    BOOL fErase = FALSE;
    RECT rcPaint;
    BOOL fRestore = FALSE;
    BOOL fIncUpdate = FALSE;
    BYTE rgbReserved[32] = {};
};

struct HELPINFO {
    UINT cbSize;
    int iContextType;
    int iCtrlId;
    void* hItemHandle; // the window (a HANDLE)
    uintptr_t dwContextId;
    POINT MousePos;
};

// The header of every WM_NOTIFY record.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
static_assert(sizeof(POINT) == 8 && sizeof(RECT) == 16, "POINT and RECT are 32-bit members");
static_assert(sizeof(NMHDR) == 24, "NMHDR is window, identifier and code");

// Classes. A class is known by (instance, name); GetClassInfoW also finds a
// global class (CS_GLOBALCLASS) of any instance and the system classes
// "Button" and "Edit" (instance null). RegisterClassW refuses a name that the
// instance (or, for a global class, any instance) has already registered.
ATOM RegisterClassW(const WNDCLASSW* wc);
BOOL UnregisterClassW(const wchar_t* className, HINSTANCE instance);
BOOL GetClassInfoW(HINSTANCE instance, const wchar_t* className, WNDCLASSW* out);

// Windows. hMenu carries a child's identifier. Creation sends WM_NCCREATE and
// WM_CREATE; a window whose WM_NCCREATE answers 0 or WM_CREATE answers -1 is
// destroyed and null returned. Sizes are clamped at 0.
HWND CreateWindowExW(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Destroys the window and its children (WM_DESTROY, then the children, then
// WM_NCDESTROY); its timers, queued messages, capture and focus go with it.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int cmd);
HWND GetParent(HWND hwnd);
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND hwnd);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
int GetClassNameW(HWND hwnd, wchar_t* buffer, int size);
BOOL SetWindowTextW(HWND hwnd, const wchar_t* text);
std::wstring EvkGetWindowText(HWND hwnd);

// Position and size: a child's rectangle is in its parent's client
// coordinates, a top-level window's on the screen. SetWindowPos sends
// WM_WINDOWPOSCHANGED when anything changed.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL GetWindowRect(HWND hwnd, RECT* rect); // screen coordinates
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
// The child that contains the point (parent client coordinates), the parent
// itself when no child does, null when the point is outside the parent.
HWND ChildWindowFromPoint(HWND parent, POINT point);

// Window procedures.
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Takes the oldest queued message (PM_REMOVE 1 removes it); false when the
// queue is empty. WM_PAINT is made for a window with an update region when
// nothing else is queued.
enum : UINT { PM_NOREMOVE = 0, PM_REMOVE = 1 };
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove);
LRESULT DispatchMessageW(const MSG* msg);
// Dispatches queued messages (and the paints they cause) until the queue is
// empty; returns how many were dispatched.
int EvkPumpMessages();
// Called with every window just made, before its first message (the
// application framework attaches its objects here). Returns the previous hook.
using EvkCreateHook = void (*)(HWND hwnd);
EvkCreateHook EvkSetCreateHook(EvkCreateHook hook);

// Timers on the test clock. SetTimer replaces a timer of the same window and
// identifier and returns the identifier (0 for a window that does not exist).
// A due timer posts one WM_TIMER (never two pending); EvkAdvanceClock moves
// the clock, stepping to each due time in order and pumping the queue there.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
DWORD GetTickCount();
void EvkAdvanceClock(DWORD milliseconds);
bool EvkIsTimerRunning(HWND hwnd, UINT_PTR id);

// Mouse capture: the previous holder gets WM_CAPTURECHANGED (lParam the new
// holder, or null on release).
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

// Keyboard focus: WM_KILLFOCUS to the old, WM_SETFOCUS to the new window.
HWND SetFocus(HWND hwnd);
HWND GetFocus();

// Keyboard state: bit 15 set while the key is down. The input player sets it.
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);
void EvkSetKeyDown(int vk, bool down);
// The pointer in screen coordinates.
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);

// Painting. The update region is kept as one rectangle (the union of every
// invalidated rectangle), clipped to the client area.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase); // null: the whole client area
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd); // sends WM_PAINT at once when there is something to paint
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HDC GetDC(HWND hwnd); // the client image, unclipped
int ReleaseDC(HWND hwnd, HDC dc);
// Moves the pixels of the scroll rectangle (null: the client area) by dx, dy
// inside the clip rectangle and invalidates what was uncovered (SW_INVALIDATE).
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                   RECT* updateRect, UINT flags);
// Writes the window's client image to a PNG file; false on failure.
bool EvkWriteWindowPng(HWND hwnd, const std::wstring& path);
// The client pixel as 0xAARRGGBB (0 outside or for no window).
uint32_t EvkGetWindowPixel(HWND hwnd, int x, int y);

// Rectangles (right and bottom exclusive).
BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
BOOL IsRectEmpty(const RECT* rect);
BOOL PtInRect(const RECT* rect, POINT point);
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b);
BOOL UnionRect(RECT* out, const RECT* a, const RECT* b);
BOOL OffsetRect(RECT* rect, int dx, int dy);
BOOL InflateRect(RECT* rect, int dx, int dy);
BOOL EqualRect(const RECT* a, const RECT* b);

// Drive types of GetDriveTypeW.
enum : UINT {
    DRIVE_UNKNOWN = 0,
    DRIVE_NO_ROOT_DIR = 1,
    DRIVE_REMOVABLE = 2,
    DRIVE_FIXED = 3,
    DRIVE_REMOTE = 4,
    DRIVE_CDROM = 5,
    DRIVE_RAMDISK = 6,
};
// The type of the storage that holds the folder: the mount with the longest
// mount point that contains the path (after resolving links) decides it, by
// its file-system type (network file systems: remote; iso9660 and udf:
// optical; tmpfs and ramfs: RAM disk) or, for a block device, by its
// removable flag. DRIVE_NO_ROOT_DIR for a path that does not exist or is
// not absolute.
UINT GetDriveTypeW(const wchar_t* path);
// Replaces the mount table (the text of /proc/self/mountinfo) and the
// removable block devices ("sdb,mmcblk0") for tests; an empty table goes back
// to the system's.
void EvkSetMountTableForTesting(const std::string& mountinfo, const std::string& removableDevices);

// Resets the window layer: destroys every window and forgets classes,
// timers, the clock, key states, capture and focus (tests).
void EvkResetWindowLayer();
