/*
 * Stretches one whole image onto another, and renders large images in bands of rows shared among
 * threads. Each thread makes its own band-sized working image when it first needs one, and a
 * shared flag makes the bands left after a failure do nothing.
 */
#include "dialogs/previews/stretch_blit.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace evk {

void StretchBlitWholeImage(_RIMAGE* dst, int32_t dstWidth, int32_t dstHeight, const _RIMAGE* src,
                           int32_t srcWidth, int32_t srcHeight, RIPROP rop) {
    RIPStretchBlitInContext(nullptr, dst, 0, 0, dstWidth, dstHeight, nullptr, src, 0, 0, srcWidth, srcHeight,
                            nullptr, rop);
}

bool RenderBandsOnThreads(uint32_t workType, int32_t width, int32_t height, const BandStep& step) {
    const RIPImageTypeInfo* info = RIPGetImageTypeInfo(workType);
    if (!info || width <= 0 || height <= 0) return false;
    const size_t rowBytes = (static_cast<size_t>(width) * info->bitsPerPixel + 7) / 8;
    const int threads = RIPGetThreadsFor(int64_t(width) * height, height);
    // At 24 bits, a width of 4000 and 8 threads, a row takes 12000 bytes and a thread's share is
    // 786432, which gives 65 rows; a height of 3000 then makes 47 bands, the last of 10 rows.
    const size_t rows = std::clamp<size_t>(kRenderBandBytes / size_t(threads) / rowBytes, 16, 1024);
    const int32_t bandRows = static_cast<int32_t>(std::min<size_t>(rows, size_t(height)));
    const int32_t bands = (height + bandRows - 1) / bandRows;
    const int team = std::min<int>(threads, bands);
    std::atomic<bool> failed{false};
    // Bands go to whichever thread is free: a thread the machine holds up
    // does not hold up the others.
#pragma omp parallel num_threads(team) if (team > 1)
    {
        _RIMAGE* work = nullptr;
#pragma omp for schedule(dynamic, 1)
        for (int32_t k = 0; k < bands; ++k) {
            // An OpenMP loop cannot be left with break, so the remaining bands are skipped one by
            // one.
            if (failed.load(std::memory_order_relaxed)) continue;
            if (!work) work = RIPCreateImageEx2(workType, width, bandRows, 0, 0, 1, nullptr, nullptr, nullptr);
            const int32_t done = k * bandRows;
            const int32_t n = std::min(bandRows, height - done);
            bool ok = false;
            // An exception must not leave the parallel region, so lack of memory becomes a failed
            // band.
            try {
                ok = work && step(work, height - done - n, n);
            } catch (const std::bad_alloc&) {
                ok = false;
            }
            if (!ok) failed.store(true, std::memory_order_relaxed);
        }
        RIPDestroyImage(work);
    }
    return !failed.load();
}

} // namespace evk
