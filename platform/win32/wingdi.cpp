/*
 * Draws lines, fills, edges and text on the ARGB32 cairo image behind a device context. Lines and
 * fills write pixels directly through a short-lived Pixels object, which flushes cairo before the
 * access and marks the surface dirty after it; text goes through cairo itself, so the two must not
 * overlap in time. Pen, raster operation, colours and current position live in the HDC__ and stay
 * until changed.
 */
#include "platform/win32/wingdi.h"

#include <algorithm>
#include <cairo.h>
#include <cstdlib>
#include <string>

#include "platform/strings/vtlstring.h"
#include "platform/win32/winuser.h"

namespace {

struct Pen {
    int style;
    int width;
    COLORREF color;
    bool stock;
};

Pen g_whitePen{PS_SOLID, 1, 0xFFFFFF, true};
Pen g_blackPen{PS_SOLID, 1, 0x000000, true};
Pen g_nullPen{PS_NULL, 1, 0, true};

// A null pen in the device context stands for the stock black pen, so a fresh context draws
// without a SelectObject.
const Pen* PenOf(HDC dc) {
    return dc->pen ? static_cast<const Pen*>(dc->pen) : &g_blackPen;
}

bool Usable(HDC dc) {
    return dc && dc->surface && cairo_surface_status(dc->surface) == CAIRO_STATUS_SUCCESS &&
           cairo_surface_get_type(dc->surface) == CAIRO_SURFACE_TYPE_IMAGE;
}

// Direct access to the pixels of a device context, limited to its surface and
// clip rectangle.
class Pixels {
public:
    explicit Pixels(HDC dc) : dc_(dc) {
        // Cairo may hold drawing it has not yet written to memory; without the flush the direct
        // access could miss it.
        cairo_surface_flush(dc->surface);
        data_ = cairo_image_surface_get_data(dc->surface);
        stride_ = cairo_image_surface_get_stride(dc->surface);
        lim_ = {0, 0, cairo_image_surface_get_width(dc->surface),
                cairo_image_surface_get_height(dc->surface)};
        // The clip can leave an empty range (left not below right); Inside then rejects each point
        // and the loops of Fill do not run.
        if (dc->clipped) {
            lim_.left = std::max(lim_.left, dc->clip.left);
            lim_.top = std::max(lim_.top, dc->clip.top);
            lim_.right = std::min(lim_.right, dc->clip.right);
            lim_.bottom = std::min(lim_.bottom, dc->clip.bottom);
        }
    }
    ~Pixels() {
        if (data_) cairo_surface_mark_dirty(dc_->surface);
    }
    bool Inside(int64_t x, int64_t y) const {
        return x >= lim_.left && x < lim_.right && y >= lim_.top && y < lim_.bottom;
    }
    // No bounds check: x and y must lie within lim_. The stride counts bytes, so it is applied
    // before the cast to 32-bit pixels.
    uint32_t* At(int x, int y) {
        return reinterpret_cast<uint32_t*>(data_ + static_cast<size_t>(y) * stride_) + x;
    }
    // Combines the colour with the pixel by the raster operation.
    void Plot(int64_t x, int64_t y, COLORREF color, int rop) {
        if (!data_ || !Inside(x, y)) return;
        uint32_t* p = At(static_cast<int>(x), static_cast<int>(y));
        const uint32_t d = *p & 0xFFFFFF; // 0x00RRGGBB
        const uint32_t s =
            uint32_t(GetRValue(color)) << 16 | uint32_t(GetGValue(color)) << 8 | GetBValue(color);
        // rop - 1 is a four-bit truth table with one bit for each pairing of pen bit s and pixel
        // bit d. R2_COPYPEN (13) gives 12, so s & ~d and s & d remain, which is s; R2_XORPEN (7)
        // gives 6, which is s xor d.
        const uint32_t t = static_cast<uint32_t>(rop - 1);
        uint32_t r = 0;
        if (t & 1) r |= ~s & ~d;
        if (t & 2) r |= ~s & d;
        if (t & 4) r |= s & ~d;
        if (t & 8) r |= s & d;
        *p = 0xFF000000u | (r & 0xFFFFFF);
    }
    void Fill(RECT r, COLORREF color) {
        if (!data_) return;
        const int64_t l = std::max<int64_t>(r.left, lim_.left), t = std::max<int64_t>(r.top, lim_.top);
        const int64_t rt = std::min<int64_t>(r.right, lim_.right),
                      b = std::min<int64_t>(r.bottom, lim_.bottom);
        const uint32_t v = 0xFF000000u | uint32_t(GetRValue(color)) << 16 | uint32_t(GetGValue(color)) << 8 |
                           GetBValue(color);
        for (int64_t y = t; y < b; ++y)
            for (int64_t x = l; x < rt; ++x)
                *At(static_cast<int>(x), static_cast<int>(y)) = v;
    }
    const RECT& Limit() const { return lim_; }

private:
    HDC dc_;
    unsigned char* data_ = nullptr;
    int stride_ = 0;
    RECT lim_;
};

// A line by Bresenham's steps, the end point excluded.
void Line(HDC dc, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    const Pen* pen = PenOf(dc);
    if (pen->style == PS_NULL) return;
    Pixels px(dc);
    const int64_t dx = std::llabs(x1 - x0), dy = -std::llabs(y1 - y0);
    const int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int64_t err = dx + dy;
    // Places a square of width by width pixels around each point of the path: width 3 covers the
    // offsets -1 to 1, width 2 covers 0 to 1.
    const int half = (pen->width - 1) / 2;
    // A line far outside the surface costs nothing beyond its visible length.
    const int64_t steps = std::max(dx, -dy);
    if (steps > 1 << 20) return;
    while (!(x0 == x1 && y0 == y1)) {
        for (int oy = -half; oy < pen->width - half; ++oy)
            for (int ox = -half; ox < pen->width - half; ++ox)
                px.Plot(x0 + ox, y0 + oy, pen->color, dc->rop2);
        // Both tests use the same e2, so one round can step in x and y together. From (0,0) to
        // (3,1), dx is 3, dy is -1 and err starts at 2: the points are (0,0), (1,0) and (2,1), and
        // the loop ends on reaching (3,1).
        const int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

} // namespace

HPEN CreatePen(int style, int width, COLORREF color) {
    if (style != PS_SOLID && style != PS_NULL) return nullptr;
    return new Pen{style, std::clamp(width, 1, 64), color & 0xFFFFFF, false};
}

BOOL DeleteObject(HGDIOBJ object) {
    // The cast is unchecked, so the object must be a pen. No device context is searched for it:
    // select another pen before deleting one in use.
    Pen* pen = static_cast<Pen*>(object);
    if (!pen || pen->stock) return FALSE;
    delete pen;
    return TRUE;
}

HGDIOBJ GetStockObject(int index) {
    switch (index) {
    case WHITE_PEN:
        return &g_whitePen;
    case BLACK_PEN:
        return &g_blackPen;
    case NULL_PEN:
        return &g_nullPen;
    default:
        return nullptr;
    }
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (!dc || !object) return nullptr;
    // Hands out the black pen instead of null, so that the caller can pass the result back to
    // restore the state; null would be refused above.
    HGDIOBJ previous = dc->pen ? dc->pen : &g_blackPen;
    dc->pen = object;
    return previous;
}

int SetROP2(HDC dc, int rop) {
    if (!dc || rop < R2_BLACK || rop > R2_WHITE) return 0;
    const int previous = dc->rop2;
    dc->rop2 = rop;
    return previous;
}
int GetROP2(HDC dc) {
    return dc ? dc->rop2 : 0;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    // Stored colours have a zero top byte, so this failure value cannot be mistaken for one.
    if (!dc) return 0xFFFFFFFF;
    const COLORREF previous = dc->bkColor;
    dc->bkColor = color & 0xFFFFFF;
    return previous;
}
COLORREF GetBkColor(HDC dc) {
    return dc ? dc->bkColor : 0xFFFFFFFF;
}
COLORREF SetTextColor(HDC dc, COLORREF color) {
    if (!dc) return 0xFFFFFFFF;
    const COLORREF previous = dc->textColor;
    dc->textColor = color & 0xFFFFFF;
    return previous;
}
COLORREF GetTextColor(HDC dc) {
    return dc ? dc->textColor : 0xFFFFFFFF;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
    if (!dc) return FALSE;
    if (previous) *previous = dc->position;
    dc->position = {x, y};
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
    if (!Usable(dc)) return FALSE;
    Line(dc, dc->position.x, dc->position.y, x, y);
    dc->position = {x, y};
    return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
    if (!Usable(dc) || !points || count < 2) return FALSE;
    for (int i = 1; i < count; ++i)
        Line(dc, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
    return TRUE;
}

namespace {
// Drawing and measuring share this function, so measured widths match the drawn text. The 12
// pixels at 96 dpi become 18 at 144.
void SelectFont(cairo_t* cr, int dpi) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12.0 * (dpi > 0 ? dpi : 96) / 96.0);
}
} // namespace

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, const wchar_t* text, UINT count,
                 const int*) {
    if (!Usable(dc)) return FALSE;
    RECT limit;
    {
        // The inner block ends the Pixels object, and so marks the surface dirty, before cairo
        // draws on it below.
        Pixels px(dc);
        if ((options & ETO_OPAQUE) && rect) px.Fill(*rect, dc->bkColor);
        limit = px.Limit();
    }
    // Without text the call is a plain fill, which is how callers paint a background.
    if (!text || count == 0 || !dc->cr) return TRUE;
    cairo_t* cr = dc->cr;
    cairo_save(cr);
    cairo_rectangle(cr, limit.left, limit.top, limit.right - limit.left, limit.bottom - limit.top);
    cairo_clip(cr);
    if ((options & ETO_CLIPPED) && rect) {
        cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
        cairo_clip(cr);
    }
    SelectFont(cr, dc->dpi);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    cairo_set_source_rgb(cr, GetRValue(dc->textColor) / 255.0, GetGValue(dc->textColor) / 255.0,
                         GetBValue(dc->textColor) / 255.0);
    // Cairo places text by its baseline; adding the ascent makes y the top of the line.
    cairo_move_to(cr, x, y + fe.ascent);
    cairo_show_text(cr, VtlPlatform::ToUtf8(std::wstring_view(text, count)).c_str());
    cairo_restore(cr);
    cairo_surface_flush(dc->surface);
    return TRUE;
}

int EvkMeasureTextWidth(std::wstring_view text, int dpi) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(s);
    SelectFont(cr, dpi);
    cairo_text_extents_t te;
    cairo_text_extents(cr, VtlPlatform::ToUtf8(text).c_str(), &te);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    // The advance counts trailing blanks, which the ink width would not; adding 0.5 rounds, so
    // 41.6 gives 42.
    return static_cast<int>(te.x_advance + 0.5);
}

BOOL GetTextExtentPoint32W(HDC dc, const wchar_t* text, int count, SIZE* size) {
    if (!dc || !size || count < 0 || (count > 0 && !text)) return FALSE;
    size->cx = EvkMeasureTextWidth(std::wstring_view(text ? text : L"", static_cast<size_t>(count)), dc->dpi);
    size->cy = (12 * dc->dpi + 48) / 96 + 3;
    return TRUE;
}

BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags) {
    if (!Usable(dc) || !rect) return FALSE;
    RECT r = *rect;
    // Draws a one-pixel ring and then shrinks r on the sides it drew, so a second call lands just
    // inside the first. EDGE_RAISED with BF_RECT on (0,0,10,10) leaves r at (2,2,8,8).
    auto band = [&](COLORREF topLeft, COLORREF bottomRight) {
        Pixels px(dc);
        if (flags & BF_TOP) px.Fill({r.left, r.top, r.right, r.top + 1}, topLeft);
        if (flags & BF_LEFT) px.Fill({r.left, r.top, r.left + 1, r.bottom}, topLeft);
        if (flags & BF_BOTTOM) px.Fill({r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
        if (flags & BF_RIGHT) px.Fill({r.right - 1, r.top, r.right, r.bottom}, bottomRight);
        if (flags & BF_TOP) ++r.top;
        if (flags & BF_LEFT) ++r.left;
        if (flags & BF_BOTTOM) --r.bottom;
        if (flags & BF_RIGHT) --r.right;
    };
    if (edge & BDR_RAISEDOUTER)
        band(GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    else if (edge & BDR_SUNKENOUTER)
        band(GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHILIGHT));
    if (edge & BDR_RAISEDINNER)
        band(GetSysColor(COLOR_3DHILIGHT), GetSysColor(COLOR_3DSHADOW));
    else if (edge & BDR_SUNKENINNER)
        band(GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
    if (flags & BF_ADJUST) *rect = r;
    return TRUE;
}
