/*
 * Holds the default colour table and draws solid rectangles, frames and lines through cairo. The
 * public drawing calls all reduce their shape to rectangles with exclusive right and bottom edges
 * and pass them to Fill, which does the clipping and blending. Coordinates and pen widths are
 * taken as device pixels: the stored metrics do not scale them. Edge sums are made in 64 bits, so
 * coordinates near the int limits do not overflow.
 */
#include "platform/painting/painter.h"

#include <algorithm>
#include <cairo.h>
#include <cstdlib>

namespace Framework {

WindowScheme::WindowScheme() {
    // Gray goes in first so that entries not set below still have a defined, opaque colour.
    colors_.fill(Theme::ARGB(255, 128, 128, 128));
    colors_[Background] = Theme::ARGB(255, 255, 255, 255);
    colors_[Text] = Theme::ARGB(255, 0, 0, 0);
    colors_[2] = Theme::ARGB(255, 240, 240, 240); // face of a panel
    colors_[3] = Theme::ARGB(255, 0, 120, 215);   // selection
    colors_[4] = Theme::ARGB(255, 255, 255, 255); // selected text
    colors_[5] = Theme::ARGB(255, 109, 109, 109); // disabled text
    colors_[Border] = Theme::ARGB(255, 204, 204, 204);
    colors_[VisibleBorder] = Theme::ARGB(255, 122, 122, 122);
    colors_[SwatchFrame] = Theme::ARGB(255, 90, 90, 90);
}

Theme::ARGB WindowScheme::GetColor(size_t index) const {
    return index < kColorCount ? colors_[index] : Theme::ARGB(255, 0, 0, 0);
}

void WindowScheme::SetColor(size_t index, Theme::ARGB color) {
    if (index < kColorCount) colors_[index] = color;
}

WindowSchemeMgr& WindowSchemeMgr::GetInstance() {
    static WindowSchemeMgr instance;
    return instance;
}

Painter::Painter(HDC dc, const WindowMetrics& metrics) : dc_(dc), metrics_(metrics) {}
Painter::Painter(const RSVCDC& dc, const WindowMetrics& metrics) : dc_(GetHDC(dc)), metrics_(metrics) {}

void Painter::Fill(int64_t left, int64_t top, int64_t right, int64_t bottom, Theme::ARGB color) {
    if (!dc_ || !dc_->cr) return;
    // Limit to the surface so that extreme coordinates stay exact in cairo's
    // fixed-point arithmetic.
    int64_t w = GetDCWidth(dc_), h = GetDCHeight(dc_);
    // A rectangle from -5 to 10 becomes 0 to 10; one that lies outside the surface, or is
    // reversed, ends up empty and is dropped by the test below.
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min(right, w);
    bottom = std::min(bottom, h);
    if (right <= left || bottom <= top) return;
    cairo_t* cr = dc_->cr;
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(cr, color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a / 255.0);
    cairo_rectangle(cr, double(left), double(top), double(right - left), double(bottom - top));
    cairo_fill(cr);
    cairo_restore(cr);
}

void Painter::FillSolidRect(const RECT& rect, Theme::ARGB color) {
    Fill(rect.left, rect.top, rect.right, rect.bottom, color);
}

void Painter::FrameRectangle(const RECT& rect, Theme::ARGB color, int width) {
    if (width < 1) return;
    int64_t l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    if (r <= l || b <= t) return;
    // With width 2, a rectangle 4 pixels wide is filled whole, while one 5 wide and high keeps a
    // single open pixel in the middle.
    if (r - l <= 2 * int64_t(width) || b - t <= 2 * int64_t(width)) {
        Fill(l, t, r, b, color); // nothing left inside the frame
        return;
    }
    Fill(l, t, r, t + width, color);                 // top
    Fill(l, b - width, r, b, color);                 // bottom
    // The sides leave out the rows that top and bottom have covered; otherwise a translucent
    // colour would be blended twice in the corners.
    Fill(l, t + width, l + width, b - width, color); // left
    Fill(r - width, t + width, r, b - width, color); // right
}

void Painter::DrawLine(int x0, int y0, int x1, int y1, Theme::ARGB color, int width) {
    if (width < 1 || !dc_) return;
    // The pen covers offsets lo up to but not including hi: 0 to 1 for width 1, -1 to 1 for width
    // 2, -1 to 2 for width 3.
    int64_t lo = -(int64_t(width) / 2), hi = lo + width;
    if (x0 == x1 || y0 == y1) { // axis-aligned: one rectangle
        int64_t ax = std::min(x0, x1), bx = std::max(x0, x1), ay = std::min(y0, y1), by = std::max(y0, y1);
        if (x0 == x1 && y0 == y1) return;
        if (y0 == y1) { // horizontal: the end column is excluded
            // Drawn leftward, the excluded end is the smaller x, so the span shifts by one: from 5
            // to 2 it covers columns 3, 4 and 5.
            if (x1 > x0)
                Fill(ax, y0 + lo, bx, y0 + hi, color);
            else
                Fill(ax + 1, y0 + lo, bx + 1, y0 + hi, color);
        } else { // vertical
            if (y1 > y0)
                Fill(x0 + lo, ay, x0 + hi, by, color);
            else
                Fill(x0 + lo, ay + 1, x0 + hi, by + 1, color);
        }
        return;
    }
    // Bresenham, every pixel but the last; pixels outside the surface are
    // skipped by Fill, so only the visible part costs anything.
    int64_t dx = std::llabs(int64_t(x1) - x0), dy = -std::llabs(int64_t(y1) - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int64_t err = dx + dy, x = x0, y = y0;
    int64_t w = GetDCWidth(dc_), h = GetDCHeight(dc_);
    // From (0, 0) to (3, 1), dx is 3, dy is -1 and err starts at 2, which gives the pixels (0, 0),
    // (1, 0) and (2, 1) before the end point stops the loop.
    while (!(x == x1 && y == y1)) {
        if (x + hi > 0 && y + hi > 0 && x + lo < w && y + lo < h) Fill(x + lo, y + lo, x + hi, y + hi, color);
        // Taken once before either update, so both tests judge the same error and one pass can
        // step in x and y together, as a diagonal needs.
        int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

} // namespace Framework
