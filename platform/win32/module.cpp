/*
 * Uses the load base of the object containing an address as handle.
 */
#include <dlfcn.h>

#include "platform/win32/winbase.h"

HMODULE GetModuleHandleFromAddress(const void* address) {
    Dl_info info;
    if (!address || ::dladdr(address, &info) == 0) return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}
