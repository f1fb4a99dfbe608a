// Reduction of gray rows to 1 bit and of RGB rows to palette indexes, by the
// render types of rip.h and by explicit thresholds and halftone screens.
#pragma once

#include <cstdint>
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
    // Rows r and r + PeriodY() have the same thresholds.
    virtual int64_t PeriodY() const = 0;
};

// The 8x8 Bayer matrix with thresholds (4 i + 2), moved toward 128 by intensity.
std::unique_ptr<ThresholdPattern> MakeBayerPattern(int32_t intensity);
// A halftone screen lattice (see RIP_SCREEN_*); null for an unknown shape.
std::unique_ptr<ThresholdPattern> MakeScreenPattern(int32_t shape, int32_t angle, int32_t cellSize,
                                                    int32_t intensity);
// The pattern of a render type of the Ordered or Screen method, else null.
std::unique_ptr<ThresholdPattern> MakeRenderPattern(int32_t renderType, int32_t intensity);

// Reduces gray rows to packed bits. Rows of one region are given in order,
// top first; x and r give the destination position of the row's first pixel.
class BWRenderer {
public:
    virtual ~BWRenderer() = default;
    virtual void Row(const uint8_t* gray, int32_t x, int32_t r, uint8_t* packed) = 0;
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

// Reduces RGB rows to indexes of a palette.
class PaletteRenderer {
public:
    virtual ~PaletteRenderer() = default;
    virtual void Row(const uint8_t* rgb, int32_t x, int32_t r, uint8_t* indexes) = 0;

    static std::unique_ptr<PaletteRenderer> ForParams(const RenderParams& params, const __RPALETTE* palette,
                                                      int32_t width);
};

} // namespace rip
