// The preview images and the preview pane of the image dialogs.
//
// A dialog that previews its conversion shows two views side by side, the
// source image and the rendered result, which zoom and pan together. Each view
// is a LabsPreview in the data source's image list. PreviewPane is the one set
// of properties and commands through which a data source publishes the two
// views, their image list, the pointer markers and the zoom and pan tools; the
// data source owns one and registers its entries among its own.
#pragma once

#include <initializer_list>
#include <unordered_set>
#include <vector>

#include "binding/any.h"
#include "platform/databinding/datasource.h"
#include "platform/painting/image.h"
#include "platform/painting/imagelist.h"
#include "platform/painting/marker.h"
#include "platform/strings/vtlstring.h"
#include "platform/utils/delegate.h"
#include "platform/utils/guid.h"

struct _RIMAGE;

namespace VtlGfxView {
class BitmapViewImage;
}

// A preview image: a zoomable, pannable copy of a raster image (zoom 1 to 5).
class LabsPreview : public Framework::FlexibleImage {
public:
    // Copies the image into a new view; the preview keeps no reference to it.
    explicit LabsPreview(const _RIMAGE* image);

    void Draw(const Framework::RSVCDC& dc, const DrawParams& params) override;
    VtlGfxView::BitmapViewImage* GetView() const { return view_; }

    // The preview behind an image of an image list, or null.
    static LabsPreview* FromImage(Framework::IImage* image);

protected:
    ~LabsPreview() override;

private:
    VtlGfxView::BitmapViewImage* view_;
};

class PreviewPane {
public:
    // The names under which the pane publishes its markers and its release
    // command (the duotone dialog gives them other names).
    struct Names {
        const wchar_t* markers;
        const wchar_t* selectedMarkers;
        const wchar_t* constraintEnforcer;
        const wchar_t* newMarkerHandler;
        const wchar_t* commitMarker;
    };
    static const Names kStandardNames;
    static const Names kDuotoneNames;

    // The pane's properties and commands, registered one at a time so that
    // each data source keeps its own order.
    enum class Entry {
        SourcePreviewImage,
        ResultPreviewImage,
        PreviewImageList,
        Markers,
        SelectedMarkers,
        ConstraintEnforcer,
        NewMarkerHandler,
        ZoomInToolId,
        ZoomOutToolId,
        PanToolId,
        ActiveToolCursor,
        ActiveZoomPanTool,
        OnZoom,
        ZoomToFitPreview,
        OnCommitMarker,
    };

    using MarkerList = std::vector<Framework::Marker>;
    using MarkerSet = std::unordered_set<VtlUtils::Guid>;
    using ConstraintDelegate = VtlUtils::Delegate<void(const Framework::Marker&, Framework::Marker&)>;
    using NewMarkerDelegate = VtlUtils::Delegate<bool(double, double, Framework::Modifier)>;

    // owner: the data source that publishes the pane and announces its
    // changes. refreshResult: the owner's result refresh (re-render and show,
    // with a reset-view flag), run by "ZoomToFitPreview". The pane starts with
    // two generated view names, an empty image list and the pan tool active
    // (announced as "ActiveZoomPanTool").
    PreviewPane(IBroadcaster& owner, VtlUtils::Delegate<void(bool)> refreshResult,
                const Names& names = kStandardNames);
    ~PreviewPane();
    PreviewPane(const PreviewPane&) = delete;
    PreviewPane& operator=(const PreviewPane&) = delete;

    void Register(IReflectable* store, Entry entry);
    void Register(IReflectable* store, std::initializer_list<Entry> entries);

    // Empties the image list and puts in a new view of each image; then
    // refreshes the source view without resetting it.
    void InstallViews(const _RIMAGE* source, const _RIMAGE* result);
    // Both view names are set (they are from construction on).
    bool HasViews() const;
    // The second half of a result refresh, after the owner rendered: with
    // reset the result view returns to zoom 1 and pan (0, 0); the result image
    // (when there is one) is copied into it; announces
    // "ResultPreviewImage,PreviewImageList".
    void ShowResult(const _RIMAGE* result, bool reset);
    // With reset the source view returns to zoom 1 and pan (0, 0); announces
    // "SourcePreviewImage".
    void UpdateSourceImage(bool reset);
    // Clears the markers and announces them.
    void InitializeMarkers();

    // Getters and setters behind the registered names.
    VtlStringT GetSourcePreviewImage() const { return sourceName_; }
    VtlStringT GetResultPreviewImage() const { return resultName_; }
    Framework::ImageList GetPreviewImageList() const { return imageList_; }
    VtlUtils::Any GetMarkers() const;
    void SetMarkers(const VtlUtils::Any& value);
    VtlUtils::Any GetSelectedMarkers() const;
    void SetSelectedMarkers(const VtlUtils::Any& value);
    VtlUtils::Any GetConstraintEnforcer();
    VtlUtils::Any GetNewMarkerHandler();
    VtlStringT GetZoomInToolId() const;
    VtlStringT GetZoomOutToolId() const;
    VtlStringT GetPanToolId() const;
    VtlStringT GetActiveToolCursor() const { return cursor_; }
    VtlStringT GetActiveZoomPanTool() const { return activeTool_; }
    void SetActiveZoomPanTool(const VtlStringT& tool);

    // Pointer events and commands.
    bool OnNewMarker(double x, double y, Framework::Modifier modifier);
    void MoveMarker(const Framework::Marker& old, Framework::Marker& proposed);
    void OnCommitMarker();
    void OnZoom(double x, double y, int direction);
    void OnZoomToFitPreview();
    void UpdateCursor();

    const MarkerList& MarkerValues() const { return markers_; }
    const MarkerSet& SelectedMarkerValues() const { return selected_; }
    Framework::Modifier LastModifier() const { return lastModifier_; }
    bool Moved() const { return moved_; }

private:
    template <class F> void ForEachView(F&& f);
    void Announce(const VtlStringT& names);
    bool IsActive(const VtlStringT& tool) const;

    IBroadcaster* owner_;
    VtlUtils::Delegate<void(bool)> refreshResult_;
    Names names_;
    VtlStringT sourceName_;
    VtlStringT resultName_;
    MarkerList markers_;
    MarkerSet selected_;
    Framework::ImageList imageList_;
    VtlStringT activeTool_;
    VtlStringT cursor_;
    Framework::Modifier lastModifier_ = Framework::ModifierNone;
    bool moved_ = false;
};
