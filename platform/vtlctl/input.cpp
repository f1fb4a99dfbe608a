/*
 * Simulates mouse and keyboard input by setting key states, moving the pointer and posting the
 * matching window messages. Presses and releases change the key state before posting, so the flags
 * sent with a mouse message already include the change. Points come in as client coordinates of
 * the given window, and each function that posts then pumps messages before it returns.
 */
#include "platform/vtlctl/input.h"

#include "platform/painting/cursor.h"

namespace VtlCtl::Input {

namespace {

WPARAM KeyFlags() {
    WPARAM f = 0;
    // The high bit of GetKeyState means that the key is down.
    if (GetKeyState(VK_LBUTTON) & 0x8000) f |= MK_LBUTTON;
    if (GetKeyState(VK_RBUTTON) & 0x8000) f |= MK_RBUTTON;
    if (GetKeyState(VK_MBUTTON) & 0x8000) f |= MK_MBUTTON;
    if (GetKeyState(VK_SHIFT) & 0x8000) f |= MK_SHIFT;
    if (GetKeyState(VK_CONTROL) & 0x8000) f |= MK_CONTROL;
    return f;
}

// Moves the pointer to the point and posts a mouse message to the window
// under it, or to the capture holder.
void PostMouse(HWND hwnd, UINT message, int x, int y) {
    POINT screen{x, y};
    if (!ClientToScreen(hwnd, &screen)) return;
    SetCursorPos(screen.x, screen.y);
    UICUR_SetCursorPos(screen.x, screen.y);
    // A window holding the capture receives mouse input even when the pointer is over another one.
    HWND target = GetCapture() ? GetCapture() : hwnd;
    POINT p = screen;
    // Mouse messages carry client coordinates of their receiver, so the point is converted again
    // for the target.
    ScreenToClient(target, &p);
    PostMessageW(target, message, KeyFlags(), MAKELPARAM(p.x, p.y));
    EvkPumpMessages();
}

int Vk(Button b) {
    // Any value other than Left and Middle counts as the right button.
    return b == Left ? VK_LBUTTON : b == Middle ? VK_MBUTTON : VK_RBUTTON;
}

} // namespace

void MouseDown(HWND hwnd, Button button, int x, int y) {
    EvkSetKeyDown(Vk(button), true);
    PostMouse(hwnd,
              button == Left     ? WM_LBUTTONDOWN
              : button == Middle ? WM_MBUTTONDOWN
                                 : WM_RBUTTONDOWN,
              x, y);
}

void MouseUp(HWND hwnd, Button button, int x, int y) {
    // Cleared first, so a left button release does not carry MK_LBUTTON.
    EvkSetKeyDown(Vk(button), false);
    PostMouse(hwnd, button == Left ? WM_LBUTTONUP : button == Middle ? WM_MBUTTONUP : WM_RBUTTONUP, x, y);
}

void MouseMove(HWND hwnd, int x, int y) {
    PostMouse(hwnd, WM_MOUSEMOVE, x, y);
}

void Wheel(HWND hwnd, int delta, int x, int y) {
    POINT screen{x, y};
    if (!ClientToScreen(hwnd, &screen)) return;
    SetCursorPos(screen.x, screen.y);
    UICUR_SetCursorPos(screen.x, screen.y);
    // The wheel goes to the focus window, with hwnd as the fallback. Unlike the other mouse
    // messages, it carries screen coordinates.
    HWND target = GetFocus() ? GetFocus() : hwnd;
    PostMessageW(target, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(KeyFlags()), delta),
                 MAKELPARAM(screen.x, screen.y));
    EvkPumpMessages();
}

void KeyDown(int vk) {
    EvkSetKeyDown(vk, true);
    // With no focus window the key state still changes, but no message is posted. The last
    // argument is a repeat count of 1.
    if (HWND f = GetFocus()) PostMessageW(f, WM_KEYDOWN, static_cast<WPARAM>(vk), 1);
    EvkPumpMessages();
}

void KeyUp(int vk) {
    EvkSetKeyDown(vk, false);
    if (HWND f = GetFocus()) PostMessageW(f, WM_KEYUP, static_cast<WPARAM>(vk), 1);
    EvkPumpMessages();
}

void Wait(DWORD milliseconds) {
    EvkAdvanceClock(milliseconds);
}

} // namespace VtlCtl::Input
