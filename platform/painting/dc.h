// Device contexts of the window-painting layer. A device context (HDC) is a
// cairo ARGB32 image surface with its drawing state and the resolution of the
// window it stands for, so that every drawing can be read back or saved.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/win32/windef.h"

namespace Framework {

// Makes a device context on a new, fully transparent image of the given size
// (at least 1 by 1) and resolution (dots per inch, 96 when not positive).
// Returns null when the surface cannot be made.
HDC CreateImageDC(int width, int height, int dpi = 96);
// Destroys a device context made by CreateImageDC; null is allowed.
void DestroyImageDC(HDC dc);

int GetDCWidth(HDC dc);  // 0 for null
int GetDCHeight(HDC dc); // 0 for null

// The pixel at (x, y) as 0xAARRGGBB (cairo's premultiplied ARGB32; equal to
// the plain colour for opaque pixels). 0 outside the image or for null.
uint32_t GetDCPixel(HDC dc, int x, int y);
// Fills the whole image with one 0xAARRGGBB colour.
void ClearDC(HDC dc, uint32_t argb);
// Writes the image to a PNG file; true on success.
bool WriteDCToPng(HDC dc, std::wstring_view path);

// Owner of a device context made by CreateImageDC.
class ImageDC {
public:
    ImageDC(int width, int height, int dpi = 96) : dc_(CreateImageDC(width, height, dpi)) {}
    ~ImageDC() { DestroyImageDC(dc_); }
    ImageDC(const ImageDC&) = delete;
    ImageDC& operator=(const ImageDC&) = delete;

    HDC get() const { return dc_; }
    operator HDC() const { return dc_; }
    uint32_t Pixel(int x, int y) const { return GetDCPixel(dc_, x, y); }

private:
    HDC dc_;
};

} // namespace Framework

// The 2D drawing layer's device context: an HDC wrapped for drawing, which
// also offers a Skia-shaped canvas on the same surface. The wrapper never
// closes the HDC it wraps. RsvAttachHDC, RsvCreateEmptyRSVDC and RsvDetachHDC
// (platform/skia/rsvdc.h) make and free it.
class SkCanvas;
struct __RSVDC {
    HDC hdc = nullptr;                // the wrapped device context (not owned); null for an empty one
    std::shared_ptr<SkCanvas> canvas; // made on the first getSkCanvas

    HDC GetHDC() const { return hdc; }
    // The canvas drawing onto the wrapped device context (a canvas that draws
    // nothing for an empty one). Provided by the Skia-shaped layer (evkp_skia).
    SkCanvas* getSkCanvas();
};

namespace Framework {
// A shared reference to a wrapped device context; its last release frees the
// wrapper (see Framework::MakeRSVCDC in platform/skia/rsvdc.h).
using RSVCDC = std::shared_ptr<__RSVDC>;

inline HDC GetHDC(const RSVCDC& dc) {
    return dc ? dc->hdc : nullptr;
}
} // namespace Framework
