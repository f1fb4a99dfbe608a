// The worker-thread cap of the raster library.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include <omp.h>

#include "platform/raster/rip_internal.h"

namespace rip {
namespace {

constexpr int32_t kMaxThreads = 256;

// The cap from EVK_THREADS, or 0 when it does not hold a positive number.
int32_t EnvironmentCap() {
    static const int32_t cap = [] {
        if (const char* env = std::getenv("EVK_THREADS")) {
            char* end = nullptr;
            const long v = std::strtol(env, &end, 10);
            if (end != env && *end == '\0' && v > 0)
                return static_cast<int32_t>(std::min<long>(v, kMaxThreads));
        }
        return 0;
    }();
    return cap;
}

int32_t StartingCap() {
    static const int32_t cap = [] {
        if (EnvironmentCap() > 0) return EnvironmentCap();
#if defined(__SANITIZE_THREAD__)
        // The OpenMP runtime is not built for the thread sanitizer, which
        // would take its fork and join for races: one thread unless asked.
        return 1;
#else
        return std::clamp(omp_get_num_procs(), 1, kMaxThreads);
#endif
    }();
    return cap;
}

std::atomic<int32_t> g_cap{0}; // 0: the starting cap

} // namespace

int ThreadsFor(int64_t pixels, int64_t rows) {
    // Below this much work a thread costs more than it saves.
    constexpr int64_t kPixelsPerThread = 1 << 16;
    const int64_t byWork = std::max<int64_t>(1, pixels / kPixelsPerThread);
    int64_t cap = RIPGetMaxThreads();
    if (g_cap.load(std::memory_order_relaxed) == 0 && EnvironmentCap() == 0) {
        // Without a cap of the caller's, only the processors the rest of the
        // machine leaves idle: threads beyond them wait for each other (the
        // error diffusion's wavefront above all) instead of working.
        double load[1];
        if (getloadavg(load, 1) == 1)
            cap = std::clamp<int64_t>(omp_get_num_procs() - std::llround(load[0]), 1, cap);
    }
    return static_cast<int>(std::max<int64_t>(1, std::min({cap, byWork, rows})));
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

int32_t RIPGetThreadsFor(int64_t pixels, int64_t rows) {
    return rip::ThreadsFor(pixels, rows);
}
