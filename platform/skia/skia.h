// A small drawing layer shaped like Skia's public API (canvas, paint, path,
// rectangles and points), drawing with cairo onto a device context. Only what
// the library's graphs draw is offered.
//
// Coordinates are device pixels; pixel (i, j) covers [i, i+1) x [j, j+1).
// A hairline (stroke width 0) is one pixel wide; without anti-aliasing it
// lights the pixels whose coordinates the line passes through (a hairline at
// x = 11 is pixel column 11).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win32/windef.h"

using SkScalar = float;
using SkColor = uint32_t; // 0xAARRGGBB

constexpr SkColor SkColorSetARGB(unsigned a, unsigned r, unsigned g, unsigned b) {
    return ((a & 0xFFu) << 24) | ((r & 0xFFu) << 16) | ((g & 0xFFu) << 8) | (b & 0xFFu);
}
constexpr unsigned SkColorGetA(SkColor c) {
    return (c >> 24) & 0xFF;
}
constexpr unsigned SkColorGetR(SkColor c) {
    return (c >> 16) & 0xFF;
}
constexpr unsigned SkColorGetG(SkColor c) {
    return (c >> 8) & 0xFF;
}
constexpr unsigned SkColorGetB(SkColor c) {
    return c & 0xFF;
}
constexpr SkColor SK_ColorBLACK = 0xFF000000;
constexpr SkColor SK_ColorWHITE = 0xFFFFFFFF;

struct SkPoint {
    SkScalar fX = 0;
    SkScalar fY = 0;
    static constexpr SkPoint Make(SkScalar x, SkScalar y) { return SkPoint{x, y}; }
    constexpr SkScalar x() const { return fX; }
    constexpr SkScalar y() const { return fY; }
    friend constexpr bool operator==(const SkPoint& a, const SkPoint& b) {
        return a.fX == b.fX && a.fY == b.fY;
    }
};

struct SkRect {
    SkScalar fLeft = 0;
    SkScalar fTop = 0;
    SkScalar fRight = 0;
    SkScalar fBottom = 0;
    static constexpr SkRect MakeLTRB(SkScalar l, SkScalar t, SkScalar r, SkScalar b) {
        return SkRect{l, t, r, b};
    }
    static constexpr SkRect MakeXYWH(SkScalar x, SkScalar y, SkScalar w, SkScalar h) {
        return SkRect{x, y, x + w, y + h};
    }
    constexpr SkScalar left() const { return fLeft; }
    constexpr SkScalar top() const { return fTop; }
    constexpr SkScalar right() const { return fRight; }
    constexpr SkScalar bottom() const { return fBottom; }
    constexpr SkScalar width() const { return fRight - fLeft; }
    constexpr SkScalar height() const { return fBottom - fTop; }
    constexpr bool isEmpty() const { return !(fLeft < fRight && fTop < fBottom); }
};

class SkPaint {
public:
    enum Style { kFill_Style, kStroke_Style, kStrokeAndFill_Style };

    // Fill style, opaque black, hairline stroke, no anti-aliasing.
    SkPaint() = default;

    void setStyle(Style style) { style_ = style; }
    Style getStyle() const { return style_; }
    void setColor(SkColor color) { color_ = color; }
    SkColor getColor() const { return color_; }
    // A negative width is ignored; 0 is a hairline.
    void setStrokeWidth(SkScalar width) {
        if (width >= 0) width_ = width;
    }
    SkScalar getStrokeWidth() const { return width_; }
    void setAntiAlias(bool aa) { antiAlias_ = aa; }
    bool isAntiAlias() const { return antiAlias_; }

private:
    Style style_ = kFill_Style;
    SkColor color_ = SK_ColorBLACK;
    SkScalar width_ = 0;
    bool antiAlias_ = false;
};

// A path of move-to and line-to steps.
class SkPath {
public:
    enum Verb { kMove_Verb, kLine_Verb };
    struct Step {
        Verb verb;
        SkPoint point;
    };

    SkPath& moveTo(SkScalar x, SkScalar y);
    SkPath& moveTo(const SkPoint& p) { return moveTo(p.fX, p.fY); }
    // A line from the last point; a first step without a move starts at (0, 0).
    SkPath& lineTo(SkScalar x, SkScalar y);
    SkPath& lineTo(const SkPoint& p) { return lineTo(p.fX, p.fY); }
    SkPath& reset();

    bool isEmpty() const { return steps_.empty(); }
    int countPoints() const { return static_cast<int>(steps_.size()); }
    const std::vector<Step>& steps() const { return steps_; }

private:
    std::vector<Step> steps_;
};

// Draws onto a device context (a canvas made on null draws nothing).
class SkCanvas {
public:
    enum PointMode {
        kPoints_PointMode,  // each point as a dot of the stroke width
        kLines_PointMode,   // each pair of points as a line
        kPolygon_PointMode, // the points joined as one open line
    };

    explicit SkCanvas(HDC dc);
    SkCanvas(const SkCanvas&) = delete;
    SkCanvas& operator=(const SkCanvas&) = delete;

    HDC getDC() const { return dc_; }

    void drawRect(const SkRect& rect, const SkPaint& paint);
    void drawPath(const SkPath& path, const SkPaint& paint);
    // Lines and points are always stroked, whatever the paint's style.
    void drawLine(SkScalar x0, SkScalar y0, SkScalar x1, SkScalar y1, const SkPaint& paint);
    void drawLine(SkPoint p0, SkPoint p1, const SkPaint& paint) {
        drawLine(p0.fX, p0.fY, p1.fX, p1.fY, paint);
    }
    void drawPoints(PointMode mode, size_t count, const SkPoint points[], const SkPaint& paint);
    // The oval inside the rectangle; a circle is the oval of its bounding
    // square, with a negative radius taken as 0 (nothing is drawn then).
    void drawOval(const SkRect& oval, const SkPaint& paint);
    void drawCircle(SkScalar cx, SkScalar cy, SkScalar radius, const SkPaint& paint);
    void drawCircle(SkPoint center, SkScalar radius, const SkPaint& paint) {
        drawCircle(center.fX, center.fY, radius, paint);
    }

private:
    HDC dc_;
};
