// Headless input: what a window system does for a mouse, a wheel and a
// keyboard, for hosts and tests. Each call sets the pointer and key state,
// posts the message to the window that would get it (mouse messages to the
// holder of the capture when there is one, the wheel and keys to the focus
// window) and then steps the message queue.
#pragma once

#include "platform/win32/winuser.h"

namespace VtlCtl::Input {

enum Button { Left = 1, Middle = 2, Right = 3 };

// Points are in the client coordinates of `hwnd`.
void MouseDown(HWND hwnd, Button button, int x, int y);
void MouseUp(HWND hwnd, Button button, int x, int y);
void MouseMove(HWND hwnd, int x, int y);
// A wheel turn of `delta` (120 a notch) with the pointer at (x, y) of hwnd;
// it goes to the focus window, or to hwnd when nothing has the focus.
void Wheel(HWND hwnd, int delta, int x, int y);
// Key state and WM_KEYDOWN / WM_KEYUP to the focus window (when there is one).
void KeyDown(int vk);
void KeyUp(int vk);
// Moves the test clock, firing the timers that fall due.
void Wait(DWORD milliseconds);

} // namespace VtlCtl::Input
