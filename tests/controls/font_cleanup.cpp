// Text is drawn with cairo's fonts, whose font library keeps caches for the
// life of the process; they are released when the tests end, so that the
// leak checker sees only what the tests leak.
#include <gtest/gtest.h>

#include <cairo.h>
#include <dlfcn.h>

namespace {

class FontCleanup : public ::testing::Environment {
public:
    void TearDown() override {
        cairo_debug_reset_static_data();
        if (auto fini = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "FcFini"))) fini();
    }
};

const auto* const kCleanup = ::testing::AddGlobalTestEnvironment(new FontCleanup);

} // namespace
