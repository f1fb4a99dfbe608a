// Reduction of gray rows to 1 bit and of RGB rows to palette indexes, by the
// render types of rip.h and by explicit thresholds and halftone screens.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/raster/rip_internal.h"

namespace rip {

// A threshold pattern: the threshold of every destination pixel (memory
// column x, memory row r); a pixel of gray g becomes white when g >= it.
class ThresholdPattern {
public:
    virtual ~ThresholdPattern() = default;
    // Thresholds of columns x .. x + n - 1 of memory row r.
    virtual void Row(int32_t x, int32_t r, int32_t n, uint8_t* out) const = 0;
    // Rows r and r + PeriodY() have the same thresholds; 0 when rows do not
    // repeat within a few hundred rows.
    virtual int64_t PeriodY() const = 0;
};

// The 8x8 Bayer matrix with thresholds (4 i + 2), moved toward 128 by intensity.
std::unique_ptr<ThresholdPattern> MakeBayerPattern(int32_t intensity);
// A halftone screen lattice (see RIP_SCREEN_*); null for an unknown shape.
std::unique_ptr<ThresholdPattern> MakeScreenPattern(int32_t shape, int32_t angle, int32_t cellSize,
                                                    int32_t intensity);
// The pattern of a render type of the Ordered or Screen method, else null.
std::unique_ptr<ThresholdPattern> MakeRenderPattern(int32_t renderType, int32_t intensity);

// The rows of a region being rendered: Source(i, scratch) gives the gray of
// row i (0 = the region's top row), decoded if need be into the calling
// thread's scratch; Sink(i, packed) stores that row's bits. Both are called
// from several threads at once, never twice for one row.
struct RowScratch {
    std::vector<uint8_t> decoded, converted;
};
using RowSource = std::function<const uint8_t*(int32_t i, RowScratch& scratch)>;
using RowSink = std::function<void(int32_t i, const uint8_t* packed)>;

// Reduces gray rows to packed bits. Rows of one region are given in order,
// top first; x and r give the destination position of the row's first pixel.
class BWRenderer {
public:
    virtual ~BWRenderer() = default;
    // True when each row's bits depend on that row alone (so that rows can be
    // rendered in any order, each thread with a renderer of its own).
    virtual bool RowsIndependent() const { return true; }
    // A renderer of the same kind for another thread (sharing what does not
    // change); renderers whose rows depend on each other return null.
    virtual std::unique_ptr<BWRenderer> Clone() const { return nullptr; }
    // Renders rows 0 .. h - 1 of a region (destination position x, r of its
    // first pixel) on at most `threads` threads, with the bits of rendering
    // them in order with Rows. Used by renderers whose rows depend on each
    // other; the default renders in order on the calling thread.
    virtual void RenderRegion(int32_t h, int32_t x, int32_t r, const RowSource& source, const RowSink& sink,
                              int threads);
    virtual void Row(const uint8_t* gray, int32_t x, int32_t r, uint8_t* packed) = 0;
    // The width of the rows, in pixels.
    virtual int32_t Width() const = 0;
    // How many rows Rows renders at once to be fastest.
    virtual int RowsAtOnce() const { return 1; }
    // Renders n consecutive rows (rows r .. r + n - 1, at most RowsAtOnce()).
    virtual void Rows(const uint8_t* const* gray, int32_t n, int32_t x, int32_t r, uint8_t* const* packed);

    static std::unique_ptr<BWRenderer> ForParams(const RenderParams& params, int32_t width);
    static std::unique_ptr<BWRenderer> ForThreshold(uint8_t threshold, int32_t width);
    // Null for an unknown screen type.
    static std::unique_ptr<BWRenderer> ForScreen(int32_t screenType, int32_t angle, int32_t cellSize,
                                                 int32_t width);
};

// Renders the rows of a destination region to bits with the renderer (and
// its clones, one per thread, where rows are independent); false on
// allocation failure.
bool RenderRegionBW(std::unique_ptr<BWRenderer> renderer, _RIMAGE* dst, const Region& d,
                    const RowSource& source);

// Inside a parallel region, once every thread has made what it needs: records
// whether this thread failed, waits for all threads and tells whether any did.
inline bool AnyThreadFailed(bool& failed, bool thisFailed) {
    if (thisFailed) {
#pragma omp atomic write
        failed = true;
    }
#pragma omp barrier
    bool any;
#pragma omp atomic read
    any = failed;
    return any;
}

// Reduces RGB rows to indexes of a palette.
class PaletteRenderer {
public:
    virtual ~PaletteRenderer() = default;
    // True when each row's indexes depend on that row alone.
    virtual bool RowsIndependent() const { return true; }
    virtual void Row(const uint8_t* rgb, int32_t x, int32_t r, uint8_t* indexes) = 0;
    // The width of the rows, in pixels.
    virtual int32_t Width() const = 0;
    // Renders rows 0 .. h - 1 of a region (destination position x, r of its
    // first pixel) on at most `threads` threads, with the indexes of
    // rendering them in order with Row; the sink takes each row's indexes.
    // Used by renderers whose rows depend on each other; the default renders
    // in order on the calling thread.
    virtual void RenderRegion(int32_t h, int32_t x, int32_t r, const RowSource& source, const RowSink& sink,
                              int threads);

    static std::unique_ptr<PaletteRenderer> ForParams(const RenderParams& params, const __RPALETTE* palette,
                                                      int32_t width);
};

} // namespace rip
