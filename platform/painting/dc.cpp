/*
 * Wraps cairo image surfaces as device contexts: creation pairs a surface with a drawing context,
 * and the other functions read, fill, save or free that pair. Pixel access goes straight to the
 * image memory, so pending drawing is flushed first.
 */
#include "platform/painting/dc.h"

#include <cairo.h>

#include "platform/strings/vtlstring.h"

namespace Framework {

HDC CreateImageDC(int width, int height, int dpi) {
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        // On failure cairo returns an error object, not null, and it still has to be destroyed.
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    HDC dc = new HDC__;
    // The context holds its own reference to the surface; this one is kept as well, so
    // DestroyImageDC releases both.
    dc->surface = surface;
    dc->cr = cr;
    dc->dpi = dpi > 0 ? dpi : 96;
    return dc;
}

void DestroyImageDC(HDC dc) {
    if (!dc) return;
    if (dc->cr) cairo_destroy(dc->cr);
    if (dc->surface) cairo_surface_destroy(dc->surface);
    delete dc;
}

int GetDCWidth(HDC dc) {
    return dc && dc->surface ? cairo_image_surface_get_width(dc->surface) : 0;
}
int GetDCHeight(HDC dc) {
    return dc && dc->surface ? cairo_image_surface_get_height(dc->surface) : 0;
}

uint32_t GetDCPixel(HDC dc, int x, int y) {
    if (!dc || !dc->surface || x < 0 || y < 0 || x >= GetDCWidth(dc) || y >= GetDCHeight(dc)) return 0;
    cairo_surface_flush(dc->surface);
    const unsigned char* data = cairo_image_surface_get_data(dc->surface);
    int stride = cairo_image_surface_get_stride(dc->surface);
    // The stride counts bytes, so the row is found on the byte pointer before the cast to 32-bit
    // pixels.
    return reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x];
}

void ClearDC(HDC dc, uint32_t argb) {
    if (!dc || !dc->cr) return;
    cairo_t* cr = dc->cr;
    cairo_save(cr);
    cairo_reset_clip(cr);
    // SOURCE replaces the pixels, alpha included, where the default operator would blend. Cairo
    // premultiplies the colour: 0x80FF0000 reads back as 0x80800000.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                          (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0);
    cairo_paint(cr);
    cairo_restore(cr);
}

bool WriteDCToPng(HDC dc, std::wstring_view path) {
    if (!dc || !dc->surface || path.empty()) return false;
    cairo_surface_flush(dc->surface);
    std::string file = VtlPlatform::ToUtf8(path);
    return cairo_surface_write_to_png(dc->surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
}

} // namespace Framework
