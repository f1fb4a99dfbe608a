/*
 * Lets callers name just two images, their sizes and the raster operation; nothing comes back to
 * tell them of failure.
 */
#include "dialogs/previews/stretch_blit.h"

namespace evk {

void StretchBlitWholeImage(_RIMAGE* dst, int32_t dstWidth, int32_t dstHeight, const _RIMAGE* src,
                           int32_t srcWidth, int32_t srcHeight, RIPROP rop) {
    RIPStretchBlitInContext(nullptr, dst, 0, 0, dstWidth, dstHeight, nullptr, src, 0, 0, srcWidth, srcHeight,
                            nullptr, rop);
}

} // namespace evk
