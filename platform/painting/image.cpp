#include "platform/painting/image.h"

namespace Framework {

int WindowMetrics::Scale(int length) const {
    int d = dpi > 0 ? dpi : 96;
    if (length <= 0) return length * d / 96;
    int v = length * d / 96;
    return v < 1 ? 1 : v;
}

bool IImage::SanitizeDrawParams(const RSVCDC& dc, const DrawParams& params, int requirement) {
    HDC hdc = GetHDC(dc);
    if (!hdc || !hdc->surface || !hdc->cr) return false;
    if (requirement < 1) requirement = 1;
    const RECT& r = params.rect;
    // 64-bit differences: no overflow on extreme coordinates.
    int64_t w = static_cast<int64_t>(r.right) - r.left;
    int64_t h = static_cast<int64_t>(r.bottom) - r.top;
    return w >= requirement && h >= requirement;
}

FlexibleImage::FlexibleImage(int width, int height) {
    SetSize(width, height);
}

void FlexibleImage::Draw(const RSVCDC&, const DrawParams&) {}

uint64_t FlexibleImage::GetSizeInBytes() const {
    return static_cast<uint64_t>(width_) * static_cast<uint64_t>(height_) * 4u;
}

void FlexibleImage::SetSize(int width, int height) {
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
}

} // namespace Framework
