// The worker-thread cap of the raster library.
#include <algorithm>
#include <atomic>
#include <cstdlib>

#include <omp.h>

#include "platform/raster/rip_internal.h"

namespace rip {
namespace {

constexpr int32_t kMaxThreads = 256;

int32_t StartingCap() {
    static const int32_t cap = [] {
        if (const char* env = std::getenv("EVK_THREADS")) {
            char* end = nullptr;
            const long v = std::strtol(env, &end, 10);
            if (end != env && *end == '\0' && v > 0)
                return static_cast<int32_t>(std::min<long>(v, kMaxThreads));
        }
        return std::clamp(omp_get_num_procs(), 1, kMaxThreads);
    }();
    return cap;
}

std::atomic<int32_t> g_cap{0}; // 0: the starting cap

} // namespace

int ThreadsFor(int64_t pixels, int64_t rows) {
    // Below this much work a thread costs more than it saves.
    constexpr int64_t kPixelsPerThread = 1 << 16;
    const int64_t byWork = std::max<int64_t>(1, pixels / kPixelsPerThread);
    return static_cast<int>(std::max<int64_t>(1, std::min({int64_t(RIPGetMaxThreads()), byWork, rows})));
}

} // namespace rip

int RIPSetMaxThreads(int32_t count) {
    if (count < 0) return 0;
    rip::g_cap.store(std::min(count, rip::kMaxThreads), std::memory_order_relaxed);
    return 1;
}

int32_t RIPGetMaxThreads() {
    const int32_t cap = rip::g_cap.load(std::memory_order_relaxed);
    return cap > 0 ? cap : rip::StartingCap();
}
