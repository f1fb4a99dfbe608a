// The last step of every result preview: the whole rendered image stretched
// onto the whole result image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/raster/rip.h"

namespace evk {

// One RIPStretchBlitInContext call without render state or clip rectangles,
// both origins 0 and both images' whole sizes, with the raster operation
// (RIP_ROP_COPY for the 1-bit, grayscale and duotone previews, RIP_ROP_INDEXCOPY
// for the paletted one). Its result is not used: a blit that cannot be made
// leaves the destination as it was.
void StretchBlitWholeImage(_RIMAGE* dst, int32_t dstWidth, int32_t dstHeight, const _RIMAGE* src,
                           int32_t srcWidth, int32_t srcHeight, RIPROP rop);

// Renders whose every output pixel depends on its own source pixel alone go
// through their working image a band of rows at a time: the same pixels as
// through a whole working image, at the memory of a band. A band holds about
// this many bytes of its working image (fewer bands, fewer waits for the
// threads of each step), 16 to 1024 rows, at most the image's height:
inline constexpr size_t kRenderBandBytes = size_t(6) << 20;
inline int32_t RenderBandRows(size_t rowBytes, int32_t height) {
    size_t rows = rowBytes ? kRenderBandBytes / rowBytes : 1024;
    rows = rows < 16 ? 16 : rows > 1024 ? 1024 : rows;
    return static_cast<int32_t>(rows < size_t(height) ? rows : size_t(height));
}
// Calls step(y, rows) for the bands of an image `height` rows high, top band
// first (y: the band's lowest device row; rows: its rows, at most bandRows),
// while the steps return true. False when one did not.
template <class Step> bool ForEachBand(int32_t height, int32_t bandRows, Step&& step) {
    for (int32_t done = 0; done < height; done += bandRows) {
        const int32_t rows = bandRows < height - done ? bandRows : height - done;
        if (!step(height - done - rows, rows)) return false;
    }
    return true;
}

} // namespace evk
