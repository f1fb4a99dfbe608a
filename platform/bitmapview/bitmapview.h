// A zoomable, pannable view of a bitmap: the picture behind the image
// previews. The view keeps its own copy of the picture, in the picture's own
// image type (a 1-bit picture takes one bit a pixel), and converts to screen
// colours only what it draws. The copy shares the picture's pixels until
// either is written (RIPShareImage), so copying a picture in costs no memory
// of its size.
//
// Geometry: zoom 1.0 shows the whole picture fitted into the target rectangle
// (centred, aspect kept); zoom z enlarges that z times about the view centre.
// The pan is the offset of the view centre from the picture centre, as a
// fraction of the picture's width and height: (0, 0) is centred. The pan is
// kept such that the picture never leaves uncovered room on a side where it
// is larger than the view (at zoom 1 it is always (0, 0)). Pointer positions
// (MouseMove) are normalised to 0 ... 1 across the target rectangle, y
// downward. Non-finite coordinates and factors are ignored.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/painting/image.h"

struct _RIMAGE;
typedef struct _cairo cairo_t;

namespace VtlGfxView {

class BitmapViewImage : public Framework::FlexibleImage {
public:
    static constexpr double kZoomStep = 2.0; // factor of one zoom step

    BitmapViewImage();
    ~BitmapViewImage() override;

    // Copies the picture of the raster image. With
    // reset, zoom and pan return to 1.0 and (0, 0). False, with the view
    // unchanged, for a null or unreadable image.
    bool CopyFromRIMAGE(const _RIMAGE* image, bool reset);
    bool HasPicture() const { return picture_ != nullptr; }
    // The copied picture's pixel as 0xAARRGGBB (0 outside).
    uint32_t GetPixel(int x, int y) const;

    // Limits the zoom to [minZoom, maxZoom] and brings the current zoom into
    // that range. Ignored unless 0 < minZoom <= maxZoom, both finite.
    void ClampZoom(double minZoom, double maxZoom);
    double GetMinZoom() const { return minZoom_; }
    double GetMaxZoom() const { return maxZoom_; }

    // Sets the zoom (limited to the range) and the pan.
    void ResetZoom(double zoom);
    void ResetPan(double x, double y);
    double GetZoom() const { return zoom_; }
    double GetPanX() const { return panX_; }
    double GetPanY() const { return panY_; }

    // Zooms by `steps` steps (in for positive, out for negative), keeping the
    // picture point under the last pointer position (the centre until the
    // pointer has moved) where it is.
    void Zoom(int steps);

    // The pointer moved to (x, y); while panning the picture follows it.
    void MouseMove(double x, double y);
    // Starts panning from the last pointer position; StopPan ends it.
    void StartPan();
    void StopPan();
    bool IsPanning() const { return panning_; }

    // Draws the picture into the target rectangle at the current zoom and pan,
    // clipped to the rectangle; the rest of the rectangle is left as it is.
    // Enlarged or at its own size the picture's pixels are shown exactly
    // (nearest neighbour); reduced, each screen pixel shows the mean colour
    // of the picture pixels whose centres it covers, so that fine patterns
    // (a dithered or screened 1-bit picture) keep their tone.
    void Draw(const Framework::RSVCDC& dc, const DrawParams& params) override;

private:
    // The view's width and height in picture fractions at zoom 1.
    void ViewExtent(double& kx, double& ky) const;
    void ConstrainPan();
    void DrawExact(cairo_t* cr, const RECT& r, double s, double cx, double cy);
    void DrawReduced(cairo_t* cr, const RECT& r, double s, double cx, double cy);

    _RIMAGE* picture_ = nullptr; // the copy, in the source's image type
    mutable int cachedRow_ = -1; // GetPixel's last decoded row
    mutable std::vector<uint32_t> rowCache_;
    int width_ = 0;
    int height_ = 0;
    double minZoom_ = 1.0 / 64.0;
    double maxZoom_ = 64.0;
    double zoom_ = 1.0;
    double panX_ = 0.0;
    double panY_ = 0.0;
    double pointerX_ = 0.5;
    double pointerY_ = 0.5;
    bool panning_ = false;
    double panStartPointerX_ = 0.5;
    double panStartPointerY_ = 0.5;
    double panStartX_ = 0.0;
    double panStartY_ = 0.0;
    int viewWidth_ = 0; // size of the last target rectangle; 0 before the first draw
    int viewHeight_ = 0;
};

} // namespace VtlGfxView
