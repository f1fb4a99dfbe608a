/*
 * Wraps one raster image in a reference-counted bitmap view whose zoom is held between 1.0 and
 * 5.0; FromImage gives null for an IImage of another type.
 */
#include "evk_preview_pane.h"

#include "platform/bitmapview/bitmapview.h"

LabsPreview::LabsPreview(const _RIMAGE* image) : view_(new VtlGfxView::BitmapViewImage()) {
    view_->ClampZoom(1.0, 5.0);
    view_->CopyFromRIMAGE(image, false);
}

LabsPreview::~LabsPreview() {
    view_->Release(); // the preview held the view's only reference
}

void LabsPreview::Draw(const Framework::RSVCDC& dc, const DrawParams& params) {
    view_->Draw(dc, params);
}

LabsPreview* LabsPreview::FromImage(Framework::IImage* image) {
    return dynamic_cast<LabsPreview*>(image);
}
