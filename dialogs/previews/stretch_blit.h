// The last step of every result preview: the whole rendered image stretched
// onto the whole result image; and the banded renders of the 1-bit and
// grayscale previews.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/raster/rip.h"

namespace evk {

// One RIPStretchBlitInContext call without render state or clip rectangles,
// both origins 0 and both images' whole sizes, with the raster operation
// (RIP_ROP_COPY for the 1-bit, grayscale and duotone previews, RIP_ROP_INDEXCOPY
// for the paletted one). Its result is not used: a blit that cannot be made
// leaves the destination as it was.
void StretchBlitWholeImage(_RIMAGE* dst, int32_t dstWidth, int32_t dstHeight, const _RIMAGE* src,
                           int32_t srcWidth, int32_t srcHeight, RIPROP rop);

// Renders whose every output pixel depends on its own source pixel (and its
// place) alone go through their working image a band of rows at a time: the
// same pixels as through a whole working image, at the memory of the bands.
// The bands are shared among the raster library's threads; each thread runs
// all the steps of a band one after another, while its rows are in the
// cache, with one fork and join for the whole render. A thread has a working
// image of its own (`workType`, `width` wide, one band tall, made on that
// thread); all of them together hold about this many bytes, a band 16 to
// 1024 rows:
inline constexpr size_t kRenderBandBytes = size_t(6) << 20;
// step(work, y, rows) renders the band whose lowest device row is y through
// the working image (its device rows 0 .. rows - 1), on any thread and in any
// order of the bands. False when a working image could not be made or a step
// returned false; other bands may have been rendered then.
using BandStep = std::function<bool(_RIMAGE* work, int32_t y, int32_t rows)>;
bool RenderBandsOnThreads(uint32_t workType, int32_t width, int32_t height, const BandStep& step);

} // namespace evk
