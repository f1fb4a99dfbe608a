// A second process for the preference tests: loads the test module, whose
// static preference object registers and reads the store, then
//   prefs_tool <module> get        prints the module's "TestModule/Count"
//   prefs_tool <module> set <n>    sets it through the object; the unload
//                                  writes it to the store
// then writes back what it changed (as a host does at the end of its run)
// and prints, one a line, what the store could not read ("unread: <reason>")
// or write ("unsaved: <reason>"). The store is the one of the inherited
// EVK_HOME.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/prefs/prefmanager.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    void* lib = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) return 3;
    int rc = 0;
    if (std::strcmp(argv[2], "get") == 0) {
        std::printf("%d\n", CAppPrefManager::GetInstance().GetValue<int>(L"TestModule/Count"));
    } else if (std::strcmp(argv[2], "set") == 0 && argc > 3) {
        auto set = reinterpret_cast<void (*)(int)>(::dlsym(lib, "TestModuleSetCount"));
        if (set)
            set(std::atoi(argv[3]));
        else
            rc = 4;
    } else {
        rc = 2;
    }
    // As a host does at the end of its run: what the run changed is written now.
    CAppPrefManager::GetInstance().WriteBack();
    ::dlclose(lib);
    for (const auto& p : CAppPrefManager::GetInstance().TakeStoreProblems())
        std::printf("%s: %s\n", p.reading ? "unread" : "unsaved", p.reason.c_str());
    return rc;
}
