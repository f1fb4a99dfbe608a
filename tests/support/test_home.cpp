// Linked into every test program: before the tests run, the process gets a
// home folder of its own (EVK_HOME) under the ctest scratch root (or /tmp),
// and the preference store moves there, so that no test reads or writes the
// user's own preferences and parallel test processes do not share them. The
// folder is removed when the process ends.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/prefs/prefmanager.h"

namespace {

struct TestHome {
    TestHome() : owner(::getpid()) {
        const char* root = std::getenv("EVK_TEST_TMP");
        dir = std::filesystem::path(root && *root ? root : "/tmp") / ("home-" + std::to_string(owner));
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        std::filesystem::create_directories(dir, ec);
        ::setenv("EVK_HOME", dir.c_str(), 1);
        CAppPrefManager::GetInstance().ReopenStore();
    }
    ~TestHome() {
        std::error_code ec;
        if (::getpid() == owner) std::filesystem::remove_all(dir, ec);
    }
    pid_t owner;
    std::filesystem::path dir;
};

// Made before every other static object of the test program, so that none
// of them registers a preference in the user's own store.
__attribute__((init_priority(101))) const TestHome g_home;

} // namespace
