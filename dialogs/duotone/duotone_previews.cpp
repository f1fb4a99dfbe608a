// The duotone dialog's pictures: the curve graph, the palette strip and ink
// swatches, and the result preview rendered through the duotone palette.
#include "curves/line_internal.h"
#include "dialogs/duotone/duo_calls.h"
#include "dialogs/duotone/palette_strip.h"
#include "dialogs/previews/item_list.h"
#include "dialogs/previews/stretch_blit.h"
#include "evk_duotone.h"
#include "platform/color/clrconvert.h"
#include "platform/raster/rip.h"
#include "platform/skia/rsvdc.h"
#include "platform/skia/skia.h"

// ---- curve graph ----------------------------------------------------------

void DuotoneImagePreview::Draw(const Framework::RSVCDC& dc, const DrawParams& params) {
    // Nothing is drawn when the parameters are rejected.
    if (!Framework::IImage::SanitizeDrawParams(dc, params, 2)) return;
    SkCanvas* canvas = dc->getSkCanvas();
    // A device context that yields no Skia canvas leaves the picture unpainted.
    if (canvas) DrawCurves(*canvas, params.rect);
}

// Paints from back to front: white box, black frame, grid, then curves, so each later layer covers
// the earlier ones. Frame and grid are painted even when there is no owner or curve array.
void DuotoneImagePreview::DrawCurves(SkCanvas& canvas, const RECT& rect) const {
    // The graph sits one pixel inside the rectangle on each side, so a 100 by 50 rectangle holds a
    // 98 by 48 graph.
    const RECT R{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    // Widened to 64 bits before subtracting, so extreme coordinates cannot overflow here or in the
    // products below.
    const int64_t w = int64_t(R.right) - R.left, h = int64_t(R.bottom) - R.top;
    if (w < 1 || h < 1) return; // too small to hold a graph
    const SkRect box =
        SkRect::MakeLTRB(SkScalar(R.left), SkScalar(R.top), SkScalar(R.right), SkScalar(R.bottom));

    SkPaint paint;
    paint.setStyle(SkPaint::kFill_Style);
    paint.setColor(0xFFFFFFFF);
    canvas.drawRect(box, paint);
    paint.setStyle(SkPaint::kStroke_Style);
    paint.setColor(0xFF000000);
    canvas.drawRect(box, paint);

    SkPaint grid;
    grid.setStyle(SkPaint::kStroke_Style);
    grid.setColor(0xFFCCCCCC);
    SkPath path;
    for (int64_t i = 1; i <= 9; ++i) {
        const SkScalar x = SkScalar(R.left + (w * i + 5) / 10);
        path.moveTo(x, SkScalar(R.top));
        path.lineTo(x, SkScalar(R.bottom));
        const SkScalar y = SkScalar(R.top + (h * i + 5) / 10);
        path.moveTo(SkScalar(R.left), y);
        path.lineTo(SkScalar(R.right), y);
    }
    canvas.drawPath(path, grid);

    if (!owner_ || !curves_) return;
    const int current = owner_->CurrentInk();
    // The other inks go first and the current one last, so its curve and node circles stay on top.
    // TypeIndex is the highest ink shown: 2 draws inks 0, 1 and 2, with kInks as the upper limit.
    if (owner_->ShowAll())
        for (int ink = 0; ink <= owner_->TypeIndex() && ink < DuotoneDS::kInks; ++ink)
            if (ink != current) DrawCurve(canvas, R, ink, false);
    DrawCurve(canvas, R, current, true);
}

// Samples the ink's 256-step table once per pixel column and joins the samples with short lines;
// only the current ink also gets its nodes. An ink out of range or without a usable table is
// skipped silently.
void DuotoneImagePreview::DrawCurve(SkCanvas& canvas, const RECT& R, int ink, bool current) const {
    if (ink < 0 || ink >= DuotoneDS::kInks) return;
    const LINEDATA* L = curves_[ink];
    // The sampling below reads indexes 0 to 255, so a narrower table would be read past its end.
    if (!L || !L->table || L->width < 256) return;
    const int64_t w = int64_t(R.right) - R.left, h = int64_t(R.bottom) - R.top;
    if (w < 1 || h < 1) return;

    CLR_COLORSPEC rgb;
    // An ink colour that cannot be converted to RGB is drawn in black, so the curve stays visible.
    if (!WClrConvert::ConvertColorSpec(CLR_COLORSPEC(L->colour), CLR_MODEL_RGB, rgb, evk::duo::Active()))
        rgb.MakeRGB(0, 0, 0);
    SkPaint paint;
    // Packs opaque ARGB: red 255, green 128, blue 0 becomes 0xFFFF8000.
    paint.setColor(0xFF000000u | uint32_t(rgb.GetRed()) << 16 | uint32_t(rgb.GetGreen()) << 8 |
                   rgb.GetBlue());
    paint.setStyle(SkPaint::kStroke_Style);
    paint.setStrokeWidth(2.0f);
    paint.setAntiAlias(true);

    // Pixels per table step; a graph 510 pixels high gives sy = 2.
    const float sx = float(w) / 255.0f, sy = float(h) / 255.0f;
    auto point = [&](int64_t i) {
        // Maps a column to a table index, rounding down. With w = 98, column 49 reads entry 127
        // and column 98 reads exactly 255, the last one allowed. A graph wider than 255 pixels
        // repeats entries.
        const int64_t j = (255 * i) / w;
        // Screen y grows downwards, so the value is inverted: 255 lands on the top edge and 0
        // lands h pixels lower, on the bottom edge.
        return SkPoint::Make(SkScalar(R.left + i), SkScalar(R.top) + SkScalar(255 - L->table[j]) * sy);
    };
    SkPoint previous = point(0);
    for (int64_t i = 1; i <= w; ++i) {
        const SkPoint p = point(i);
        canvas.drawLine(previous, p, paint);
        previous = p;
    }
    canvas.drawLine(previous, SkPoint::Make(previous.fX, previous.fY + 2.0f), paint);

    if (!current) return;
    // In Skia a stroke width of 0 is a hairline, one pixel wide at any scale.
    paint.setStrokeWidth(0);
    for (const LINENODE* n = L->first; n; n = n->next) {
        // A node whose y is -1 gets no circle.
        if (n->y == -1) continue;
        const SkScalar cx = SkScalar(R.left) + SkScalar(n->x) * sx;
        const SkScalar cy = SkScalar(R.top + h) - SkScalar(n->y) * sy;
        // The selected node is a white disc with a black outline, which takes two passes because a
        // paint holds one colour; the others are solid black.
        if (n == L->current) {
            paint.setStyle(SkPaint::kFill_Style);
            paint.setColor(0xFFFFFFFF);
            canvas.drawCircle(cx, cy, 3.0f, paint);
            paint.setStyle(SkPaint::kStroke_Style);
            paint.setColor(0xFF000000);
            canvas.drawCircle(cx, cy, 3.0f, paint);
        } else {
            paint.setStyle(SkPaint::kStrokeAndFill_Style);
            paint.setColor(0xFF000000);
            canvas.drawCircle(cx, cy, 3.0f, paint);
        }
    }
}

// ---- palette strip and swatches -------------------------------------------

void DuotonePaletteImagePreview::Draw(const Framework::RSVCDC& dc, const DrawParams& params) {
    if (!Framework::IImage::SanitizeDrawParams(dc, params, 3)) return;
    if (paletteMode_)
        evk::duo::DrawPaletteStrip(dc, params, palette_);
    else
        evk::duo::DrawSwatch(dc, params, swatch_);
}

// The icon attribute must carry the same name under which GetPalettePreviewImage registers the
// strip, since that name links the item to its picture.
WXmlNode DuotoneDS::GetPalettePreviewXmlItem() const {
    WXmlDoc doc;
    doc.LoadFromString(L"<DuotoneDS/>");
    WXmlNode item = doc.CreateNode(L"itemData");
    item.Attribute(L"@icon").SetString(kPalettePreviewName);
    return item;
}

// Builds a new strip around the present palette_ on each call and puts it in the list under the
// fixed name.
Framework::ImageList DuotoneDS::GetPalettePreviewImage() {
    auto* strip = new DuotonePaletteImagePreview(true, palette_, 0);
    palettePreview_->SetItem(kPalettePreviewName, strip);
    // Gives up the reference that came with new, leaving the list to keep the strip alive.
    strip->Release();
    return palettePreview_;
}

// ---- result ---------------------------------------------------------------

void DuotoneDS::UpdateDialogPreview() {
    // Needs the record, the source and the result image; until all three are set the call does
    // nothing.
    if (!record_ || !result_ || !source_) return;
    // The palette first: without one the old result stays as it was.
    __RPALETTE* palette = RIPGetPalette(result_);
    // A palette the result does not own is replaced by a new one rather than written to. Later
    // calls find the owned palette and reuse it.
    if (!palette || RIPDoesImageOwnPalette(result_) != 1) {
        palette = RIPCreatePalette(RIP_PALETTE_RGB, 256);
        if (!palette) return;
        if (!RIPSetPalette(result_, palette)) {
            // The image did not take the palette, so it is still ours to destroy.
            RIPDestroyPalette(palette);
            return;
        }
        // Marks the palette as the image's own, which is what the test above looks for on the next
        // call.
        RIPSetPaletteOwnership(result_, 1);
    }
    evk::StretchBlitWholeImage(result_, RIPGetWidth(result_), RIPGetHeight(result_), source_,
                               RIPGetWidth(source_), RIPGetHeight(source_), RIP_ROP_COPY);
    // Runs for a reused palette too, so changes to the record reach the colours of the result.
    evk::duo::CreateTable(record_, palette);
}

void DuotoneDS::UpdateResultImage(bool reset) {
    // Without views there is nobody to show the result to, so the rendering is skipped as well.
    if (!pane_.HasViews()) return;
    UpdateDialogPreview();
    pane_.ShowResult(result_, reset);
}
