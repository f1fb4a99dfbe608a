/*
 * Turns canvas calls into cairo paths that are filled or stroked on the device context. Shapes go
 * through Draw, which sets up colour and anti-aliasing, lets a callback add the path, then fills
 * before it strokes; drawPoints does its own setup because points and lines ignore the paint's
 * style. Non-finite coordinates are rejected before cairo sees them, and a canvas without a usable
 * context draws nothing. Cairo state is saved and restored around each drawing.
 */
#include "platform/skia/skia.h"

#include <cairo.h>
#include <cmath>
#include <memory>

#include "platform/painting/dc.h"

SkPath& SkPath::moveTo(SkScalar x, SkScalar y) {
    steps_.push_back(Step{kMove_Verb, SkPoint{x, y}});
    return *this;
}

SkPath& SkPath::lineTo(SkScalar x, SkScalar y) {
    // The implied start is stored as a real step, so after a first lineTo countPoints gives 2.
    if (steps_.empty()) steps_.push_back(Step{kMove_Verb, SkPoint{0, 0}});
    steps_.push_back(Step{kLine_Verb, SkPoint{x, y}});
    return *this;
}

SkPath& SkPath::reset() {
    steps_.clear();
    return *this;
}

namespace {

void SetSource(cairo_t* cr, SkColor c) {
    cairo_set_source_rgba(cr, SkColorGetR(c) / 255.0, SkColorGetG(c) / 255.0, SkColorGetB(c) / 255.0,
                          SkColorGetA(c) / 255.0);
}

// Sets up a stroke of the paint on the current path and strokes it. A
// hairline without anti-aliasing is moved by half a pixel so that it lights
// exactly the pixels its coordinates name.
void Stroke(cairo_t* cr, const SkPaint& paint) {
    bool hairline = paint.getStrokeWidth() == 0;
    // Cairo draws nothing at width 0, so a hairline is stroked one unit wide.
    cairo_set_line_width(cr, hairline ? 1.0 : paint.getStrokeWidth());
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, 4.0);
    if (hairline && !paint.isAntiAlias()) {
        // Cairo stores path points already transformed, so a translation alone would not move
        // them. The path is copied, cleared and added again under the shift: a line at x = 11 goes
        // to 11.5 and covers 11 to 12.
        cairo_path_t* path = cairo_copy_path(cr);
        cairo_new_path(cr);
        cairo_save(cr);
        cairo_translate(cr, 0.5, 0.5);
        cairo_append_path(cr, path);
        cairo_restore(cr);
        cairo_path_destroy(path);
    }
    cairo_stroke(cr);
}

// Runs one drawing with the paint's colour and anti-aliasing; `build` adds the
// path, `fill` and `stroke` say what to do with it.
template <class Build> void Draw(HDC dc, const SkPaint& paint, bool fill, bool stroke, Build build) {
    if (!dc || !dc->cr) return;
    cairo_t* cr = dc->cr;
    cairo_save(cr);
    // The current path is not part of what cairo_save keeps, so it is cleared here and again at
    // the end; otherwise leftover segments would join the next drawing.
    cairo_new_path(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_antialias(cr, paint.isAntiAlias() ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    SetSource(cr, paint.getColor());
    build(cr);
    if (fill) {
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        // A plain fill consumes the path, so it is preserved when a stroke is still to follow.
        if (stroke)
            cairo_fill_preserve(cr);
        else
            cairo_fill(cr);
    }
    if (stroke) Stroke(cr, paint);
    cairo_new_path(cr);
    cairo_restore(cr);
}

// Both this test and Strokes compare against the opposite style, so kStrokeAndFill_Style passes
// both.
bool Fills(const SkPaint& p) {
    return p.getStyle() != SkPaint::kStroke_Style;
}
bool Strokes(const SkPaint& p) {
    return p.getStyle() != SkPaint::kFill_Style;
}

bool Finite(SkScalar v) {
    return std::isfinite(v);
}

} // namespace

SkCanvas::SkCanvas(HDC dc) : dc_(dc) {}

void SkCanvas::drawRect(const SkRect& r, const SkPaint& paint) {
    if (!Finite(r.fLeft) || !Finite(r.fTop) || !Finite(r.fRight) || !Finite(r.fBottom)) return;
    Draw(dc_, paint, Fills(paint), Strokes(paint), [&](cairo_t* cr) {
        // Widening to double before subtracting keeps the size finite even when the difference of
        // two huge floats would overflow.
        cairo_rectangle(cr, r.fLeft, r.fTop, double(r.fRight) - r.fLeft, double(r.fBottom) - r.fTop);
    });
}

void SkCanvas::drawPath(const SkPath& path, const SkPaint& paint) {
    if (path.isEmpty()) return;
    // Checked before any drawing, so one bad point drops the whole path instead of leaving part of
    // it.
    for (const auto& s : path.steps())
        if (!Finite(s.point.fX) || !Finite(s.point.fY)) return;
    Draw(dc_, paint, Fills(paint), Strokes(paint), [&](cairo_t* cr) {
        for (const auto& s : path.steps()) {
            if (s.verb == SkPath::kMove_Verb)
                cairo_move_to(cr, s.point.fX, s.point.fY);
            else
                cairo_line_to(cr, s.point.fX, s.point.fY);
        }
    });
}

void SkCanvas::drawLine(SkScalar x0, SkScalar y0, SkScalar x1, SkScalar y1, const SkPaint& paint) {
    SkPoint pts[2] = {SkPoint{x0, y0}, SkPoint{x1, y1}};
    drawPoints(kLines_PointMode, 2, pts, paint);
}

void SkCanvas::drawPoints(PointMode mode, size_t count, const SkPoint points[], const SkPaint& paint) {
    if (!points || count == 0) return;
    for (size_t i = 0; i < count; ++i)
        if (!Finite(points[i].fX) || !Finite(points[i].fY)) return;
    if (!dc_ || !dc_->cr) return;
    cairo_t* cr = dc_->cr;
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_antialias(cr, paint.isAntiAlias() ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    SetSource(cr, paint.getColor());
    switch (mode) {
    case kPoints_PointMode: {
        // Each point is a square dot of the stroke width centred on it; a
        // hairline dot without anti-aliasing is the pixel the point lies in.
        double w = paint.getStrokeWidth() == 0 ? 1.0 : paint.getStrokeWidth();
        bool pixel = paint.getStrokeWidth() == 0 && !paint.isAntiAlias();
        for (size_t i = 0; i < count; ++i) {
            // Rounding down also holds for negative values: (3.7, -0.2) lights pixel (3, -1).
            if (pixel)
                cairo_rectangle(cr, std::floor(points[i].fX), std::floor(points[i].fY), 1, 1);
            else
                cairo_rectangle(cr, points[i].fX - w / 2, points[i].fY - w / 2, w, w);
        }
        // The fill consumes the path, so this branch only has to restore the state before it
        // returns.
        cairo_fill(cr);
        cairo_restore(cr);
        return;
    }
    case kLines_PointMode:
        // Points are taken in pairs; with five points, 0-1 and 2-3 are drawn and the last is left
        // out.
        for (size_t i = 0; i + 1 < count; i += 2) {
            cairo_move_to(cr, points[i].fX, points[i].fY);
            cairo_line_to(cr, points[i + 1].fX, points[i + 1].fY);
        }
        break;
    case kPolygon_PointMode:
        // A single point leaves only a move, which strokes nothing.
        cairo_move_to(cr, points[0].fX, points[0].fY);
        for (size_t i = 1; i < count; ++i)
            cairo_line_to(cr, points[i].fX, points[i].fY);
        break;
    }
    Stroke(cr, paint);
    cairo_new_path(cr);
    cairo_restore(cr);
}

void SkCanvas::drawOval(const SkRect& oval, const SkPaint& paint) {
    if (!Finite(oval.fLeft) || !Finite(oval.fTop) || !Finite(oval.fRight) || !Finite(oval.fBottom)) return;
    double w = double(oval.fRight) - oval.fLeft, h = double(oval.fBottom) - oval.fTop;
    // A zero width or height would make the scale below singular and put the cairo context into an
    // error state.
    if (!(w > 0) || !(h > 0)) return;
    Draw(dc_, paint, Fills(paint), Strokes(paint), [&](cairo_t* cr) {
        cairo_save(cr);
        // Maps the unit circle onto the oval: for left 10, top 20, right 30, bottom 30 the centre
        // is (20, 25) and the radii are 10 and 5.
        cairo_translate(cr, oval.fLeft + w / 2, oval.fTop + h / 2);
        cairo_scale(cr, w / 2, h / 2);
        cairo_new_sub_path(cr);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_close_path(cr);
        cairo_restore(cr); // the path keeps its device coordinates; the stroke uses the identity
    });
}

void SkCanvas::drawCircle(SkScalar cx, SkScalar cy, SkScalar radius, const SkPaint& paint) {
    // Written as a negated test so that a NaN radius also becomes 0; drawOval then rejects the
    // empty square.
    if (!(radius > 0)) radius = 0;
    drawOval(SkRect::MakeLTRB(cx - radius, cy - radius, cx + radius, cy + radius), paint);
}

// The canvas is made on the first call and reused, so it keeps the hdc of that moment. The caller
// does not own the returned pointer.
SkCanvas* __RSVDC::getSkCanvas() {
    if (!canvas) canvas = std::make_shared<SkCanvas>(hdc);
    return canvas.get();
}
