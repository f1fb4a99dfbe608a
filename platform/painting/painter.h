// Theme colours, window schemes and the painter that draws rectangles and
// lines onto a device context, pixel exact (no anti-aliasing).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/painting/dc.h"
#include "platform/painting/image.h"
#include "platform/win32/windef.h"

namespace Framework {

namespace Theme {
// A colour with alpha; alpha 255 is opaque.
struct ARGB {
    BYTE a = 255;
    BYTE r = 0;
    BYTE g = 0;
    BYTE b = 0;

    constexpr ARGB() = default;
    constexpr ARGB(BYTE alpha, BYTE red, BYTE green, BYTE blue) : a(alpha), r(red), g(green), b(blue) {}
    static constexpr ARGB FromCOLORREF(COLORREF c, BYTE alpha = 255) {
        return ARGB(alpha, GetRValue(c), GetGValue(c), GetBValue(c));
    }
    constexpr COLORREF ToCOLORREF() const { return RGB(r, g, b); }
    constexpr uint32_t ToUint32() const { // 0xAARRGGBB
        return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
    }
    friend constexpr bool operator==(const ARGB& x, const ARGB& y) {
        return x.a == y.a && x.r == y.r && x.g == y.g && x.b == y.b;
    }
};
} // namespace Theme

// The colour table of a window scheme. Entries that the controls use:
// 0 the control background, 16 the border, 17 the border of a control whose
// border is shown, 21 the frame of a colour swatch.
class WindowScheme {
public:
    static constexpr size_t kColorCount = 32;
    enum Entry : size_t { Background = 0, Text = 1, Border = 16, VisibleBorder = 17, SwatchFrame = 21 };

    WindowScheme(); // the default light scheme
    // The entry's colour; opaque black for an index outside the table.
    Theme::ARGB GetColor(size_t index) const;
    void SetColor(size_t index, Theme::ARGB color); // ignored outside the table

private:
    std::array<Theme::ARGB, kColorCount> colors_;
};

// The process-wide scheme manager: the current scheme, which the host may replace.
class WindowSchemeMgr {
public:
    static WindowSchemeMgr& GetInstance();
    const WindowScheme& GetCurrentScheme() const { return current_; }
    void SetCurrentScheme(const WindowScheme& scheme) { current_ = scheme; }

private:
    WindowScheme current_;
};

// Draws onto a device context with the window's metrics. Rectangles are
// (left, top, right, bottom) with right and bottom exclusive; colours are
// blended by their alpha.
class Painter {
public:
    Painter(HDC dc, const WindowMetrics& metrics);
    Painter(const RSVCDC& dc, const WindowMetrics& metrics);

    const WindowMetrics& GetMetrics() const { return metrics_; }

    void FillSolidRect(const RECT& rect, Theme::ARGB color);
    // A frame `width` pixels wide along the inside of the rectangle.
    void FrameRectangle(const RECT& rect, Theme::ARGB color, int width = 1);
    // A line from (x0, y0) to (x1, y1), the end point excluded, with a square
    // pen `width` pixels wide.
    void DrawLine(int x0, int y0, int x1, int y1, Theme::ARGB color, int width = 1);
    void DrawLine(POINT from, POINT to, Theme::ARGB color, int width = 1) {
        DrawLine(from.x, from.y, to.x, to.y, color, width);
    }

private:
    void Fill(int64_t left, int64_t top, int64_t right, int64_t bottom, Theme::ARGB color);

    HDC dc_;
    WindowMetrics metrics_;
};

} // namespace Framework
