// The last step of every result preview: the whole rendered image stretched
// onto the whole result image.
#pragma once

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

} // namespace evk
