// A loadable module for the tests: like an extension library, it registers a
// preference from a static object, initialises its extension-module record
// when loaded and ends it when unloaded.
#include "platform/mfc/afxdll.h"
#include "platform/win32/winbase.h"
#include "platform_prefs/test_pref.h"

namespace {

TestPref<int> g_count(L"TestModule/Count", 5);
TestPref<VtlStringT> g_folder(L"TestModule/Folder", VtlStringT(L"none"));
AFX_EXTENSION_MODULE g_module = {};

__attribute__((constructor(200))) void Load() {
    AfxInitExtensionModule(g_module, GetModuleHandleFromAddress(reinterpret_cast<const void*>(&Load)));
}

__attribute__((destructor(200))) void Unload() {
    AfxTermExtensionModule(g_module, FALSE);
}

} // namespace

extern "C" __attribute__((visibility("default"))) void TestModuleJoinResourceChain() {
    new CDynLinkLibrary(g_module, FALSE);
}

extern "C" __attribute__((visibility("default"))) void TestModuleSetCount(int value) {
    g_count.SetValue(value);
}
