/*
 * Records the current cursor and the pointer position in one process-wide state that the setters
 * write and the getters copy out; nothing is shown on a screen.
 */
#include "platform/painting/cursor.h"

namespace {
struct CursorState {
    VtlStringT name = L"IDC_ARROW";
    HWND window = nullptr;
    unsigned count = 0;
    POINT pos;
};
CursorState& State() {
    static CursorState state;
    return state;
}
} // namespace

namespace Framework {

bool SetCursor(const VtlStringT& name, const PEHandle& window) {
    if (name.IsEmpty()) return false;
    CursorState& s = State();
    s.name = name;
    s.window = window.hwnd;
    // Counts accepted calls, not changes: setting the same name twice adds two.
    ++s.count;
    return true;
}

VtlStringT GetCurrentCursor() {
    return State().name;
}
HWND GetCurrentCursorWindow() {
    return State().window;
}
unsigned GetCursorSetCount() {
    return State().count;
}

} // namespace Framework

BOOL UICUR_GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    *point = State().pos;
    return TRUE;
}

void UICUR_SetCursorPos(int x, int y) {
    State().pos.x = x;
    State().pos.y = y;
}
