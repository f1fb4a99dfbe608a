// The keyboard context: the state of a virtual key as the window layer sees it.
#pragma once

#include "platform/win32/winuser.h"

namespace VtlUtl {

class KeyContext {
public:
    // Bit 15 set while the key is down.
    SHORT GetKeyState(int vk) const { return ::GetKeyState(vk); }
};

const KeyContext& GetKeyContext();

} // namespace VtlUtl
