// Linked into every test program: before the tests run, the process gets a
// scratch root (EVK_TEST_TMP: ctest's, or a folder of its own under /tmp when
// the program runs by itself) and a home folder of its own (EVK_HOME) there,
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
        std::error_code ec;
        const char* root = std::getenv("EVK_TEST_TMP");
        if (!root || !*root) {
            // Run by itself: every test that reads the variable gets this folder.
            ownRoot = std::filesystem::path("/tmp") / ("evk-test-" + std::to_string(owner));
            std::filesystem::create_directories(ownRoot, ec);
            ::setenv("EVK_TEST_TMP", ownRoot.c_str(), 1);
            root = std::getenv("EVK_TEST_TMP");
        }
        dir = std::filesystem::path(root) / ("home-" + std::to_string(owner));
        std::filesystem::remove_all(dir, ec);
        std::filesystem::create_directories(dir, ec);
        ::setenv("EVK_HOME", dir.c_str(), 1);
        CAppPrefManager::GetInstance().ReopenStore();
    }
    ~TestHome() {
        std::error_code ec;
        if (::getpid() != owner) return;
        std::filesystem::remove_all(dir, ec);
        if (!ownRoot.empty()) std::filesystem::remove_all(ownRoot, ec);
    }
    pid_t owner;
    std::filesystem::path dir;
    std::filesystem::path ownRoot; // the scratch root made here, if any
};

// Made before every other static object of the test program, so that none
// of them registers a preference in the user's own store.
__attribute__((init_priority(101))) const TestHome g_home;

} // namespace
