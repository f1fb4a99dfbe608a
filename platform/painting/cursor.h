// Cursors and the pointer position. There is no window system here: the
// current cursor is recorded (hosts and tests read it back) and the pointer
// position is whatever the host last set.
#pragma once

#include "platform/strings/vtlstring.h"
#include "platform/win32/windef.h"

namespace Framework {

// A handle of the window an operation applies to, with the kind of use.
struct PEHandle {
    HWND hwnd = nullptr;
    int kind = 0;
    PEHandle() = default;
    PEHandle(HWND window, int handleKind) : hwnd(window), kind(handleKind) {}
};

// Makes the named cursor current for the window: a GUID text of a cursor
// resource or a system cursor name such as "IDC_ARROW". An empty name is
// refused (false) and changes nothing.
bool SetCursor(const VtlStringT& name, const PEHandle& window);
// The name of the current cursor ("IDC_ARROW" until one is set) and the
// window it was set for.
VtlStringT GetCurrentCursor();
HWND GetCurrentCursorWindow();
// How many times a cursor was set (tests use it to see that nothing was set).
unsigned GetCursorSetCount();

} // namespace Framework

// The pointer position in screen coordinates; false for a null argument.
BOOL UICUR_GetCursorPos(POINT* point);
// Sets the position that UICUR_GetCursorPos reports (the host's pointer).
void UICUR_SetCursorPos(int x, int y);
