/*
 * Keeps a source and a result preview in step, so that one mouse or zoom action reaches both
 * views. The images sit in imageList_ under two generated GUID names; InstallViews puts them
 * there, and ShowResult and UpdateSourceImage update or reset them later. A press goes to
 * OnNewMarker, a drag to MoveMarker and the end of the gesture to OnCommitMarker, with
 * lastModifier_ and moved_ carrying its state between them. Changes are announced to the owner by
 * property name, so listeners can read the values again through the entries made by Register.
 */
#include "evk_preview_pane.h"

#include "binding/properties.h"
#include "platform/bitmapview/bitmapview.h"
#include "platform/resources/resources.h"

namespace {

// Resource keys of the three tools; a tool's identifier is its resource text.
constexpr const wchar_t* kZoomInToolKey = L"aa115e65-a551-492b-8af6-60390379c741";
constexpr const wchar_t* kZoomOutToolKey = L"afc12ed0-4f5b-4fdf-8dca-0abbbdfdc0cc";
constexpr const wchar_t* kPanToolKey = L"96db7a2e-94c3-4f6d-96a4-407801f74347";

// Cursors shown while each tool is active.
constexpr const wchar_t* kZoomInCursor = L"f7c2d98c-d005-4b98-4374-e747a92f7847";
constexpr const wchar_t* kZoomOutCursor = L"b06970e6-c4cb-4983-4597-453f317803be";
constexpr const wchar_t* kPanCursor = L"a9fca923-6e3c-d5ab-4c2f-5b039ee2e21e";

constexpr const wchar_t* kBothViews = L"ResultPreviewImage,SourcePreviewImage";

VtlStringT ToolId(const wchar_t* key) {
    return Framework::Resources::GetString(key);
}

} // namespace

// Filled by position, so the order must follow the fields of Names. Only these five names differ
// between the two sets; the image, tool and zoom entries keep fixed names in Register.
const PreviewPane::Names PreviewPane::kStandardNames = {L"Markers", L"SelectedMarkers", L"ConstraintEnforcer",
                                                        L"NewMarkerHandler", L"OnCommitMarker"};
const PreviewPane::Names PreviewPane::kDuotoneNames = {L"DuotoneMarkers", L"SelectedDuotoneMarkers",
                                                       L"DuotoneConstraintEnforcer",
                                                       L"NewDuotoneMarkerHandler", L"OnCommitDuotoneMarker"};

// Announces twice before it returns, the cursor and then the tool, so the owner must already be
// able to take UpdateListeners calls. The pan tool is set before UpdateCursor because the cursor
// is derived from activeTool_.
PreviewPane::PreviewPane(IBroadcaster& owner, VtlUtils::Delegate<void(bool)> refreshResult,
                         const Names& names)
    : owner_(&owner), refreshResult_(std::move(refreshResult)), names_(names),
      sourceName_(VtlUtils::Guid::Generate().ToString()), resultName_(VtlUtils::Guid::Generate().ToString()),
      imageList_(new Framework::ImageListBase(0)) {
    activeTool_ = GetPanToolId();
    UpdateCursor();
    Announce(L"ActiveZoomPanTool");
}

PreviewPane::~PreviewPane() = default;

// Adds one entry, so a dialog can expose just the part of the pane it needs. The getters, setters
// and commands are bound to this object by pointer, which means the pane must live as long as the
// store may call them.
void PreviewPane::Register(IReflectable* store, Entry entry) {
    switch (entry) {
    case Entry::SourcePreviewImage:
        AddReadOnlyMemberProperty(store, this, L"SourcePreviewImage", &PreviewPane::GetSourcePreviewImage);
        break;
    case Entry::ResultPreviewImage:
        AddReadOnlyMemberProperty(store, this, L"ResultPreviewImage", &PreviewPane::GetResultPreviewImage);
        break;
    case Entry::PreviewImageList:
        // The setter delegate is left empty because the list is replaced from inside, by
        // InstallViews, and not through the binding.
        AddProperty<Framework::ImageList>(
            store, L"PreviewImageList",
            VtlUtils::Delegate<Framework::ImageList()>(static_cast<const PreviewPane*>(this),
                                                       &PreviewPane::GetPreviewImageList),
            VtlUtils::Delegate<void(const Framework::ImageList&)>());
        break;
    case Entry::Markers:
        AddMemberProperty(store, this, names_.markers, &PreviewPane::GetMarkers, &PreviewPane::SetMarkers);
        break;
    case Entry::SelectedMarkers:
        AddMemberProperty(store, this, names_.selectedMarkers, &PreviewPane::GetSelectedMarkers,
                          &PreviewPane::SetSelectedMarkers);
        break;
    case Entry::ConstraintEnforcer:
        AddReadOnlyMemberProperty(store, this, names_.constraintEnforcer,
                                  &PreviewPane::GetConstraintEnforcer);
        break;
    case Entry::NewMarkerHandler:
        AddReadOnlyMemberProperty(store, this, names_.newMarkerHandler, &PreviewPane::GetNewMarkerHandler);
        break;
    case Entry::ZoomInToolId:
        AddReadOnlyMemberProperty(store, this, L"ZoomInToolId", &PreviewPane::GetZoomInToolId);
        break;
    case Entry::ZoomOutToolId:
        AddReadOnlyMemberProperty(store, this, L"ZoomOutToolId", &PreviewPane::GetZoomOutToolId);
        break;
    case Entry::PanToolId:
        AddReadOnlyMemberProperty(store, this, L"PanToolId", &PreviewPane::GetPanToolId);
        break;
    case Entry::ActiveToolCursor:
        AddReadOnlyMemberProperty(store, this, L"ActiveToolCursor", &PreviewPane::GetActiveToolCursor);
        break;
    case Entry::ActiveZoomPanTool:
        AddMemberProperty(store, this, L"ActiveZoomPanTool", &PreviewPane::GetActiveZoomPanTool,
                          &PreviewPane::SetActiveZoomPanTool);
        break;
    case Entry::OnZoom:
        AddMemberCommand(store, this, L"OnZoom", &PreviewPane::OnZoom);
        break;
    case Entry::ZoomToFitPreview:
        AddMemberCommand(store, this, L"ZoomToFitPreview", &PreviewPane::OnZoomToFitPreview);
        break;
    case Entry::OnCommitMarker:
        AddMemberCommand(store, this, names_.commitMarker, &PreviewPane::OnCommitMarker);
        break;
    }
}

void PreviewPane::Register(IReflectable* store, std::initializer_list<Entry> entries) {
    for (Entry e : entries)
        Register(store, e);
}

void PreviewPane::Announce(const VtlStringT& names) {
    owner_->UpdateListeners(names);
}

// Looks at the two names, not at the list. With names set but nothing installed the mouse handlers
// still run, and ForEachView then finds no image to work on.
bool PreviewPane::HasViews() const {
    return !sourceName_.IsEmpty() && !resultName_.IsEmpty();
}

// Calls f on the view of the source and then of the result, each while the
// list's reference to it is held; a name the list does not hold is skipped.
template <class F> void PreviewPane::ForEachView(F&& f) {
    for (const VtlStringT* name : {&sourceName_, &resultName_}) {
        Framework::IImage* image = imageList_ ? imageList_->GetItem(*name) : nullptr;
        if (!image) continue;
        if (LabsPreview* preview = LabsPreview::FromImage(image)) f(*preview->GetView());
        image->Release();
    }
}

// Starts afresh: the old items go first, then each image gets a new LabsPreview under its name.
// The closing call passes false because new views need no reset; it is made for its announcement
// of the source image.
void PreviewPane::InstallViews(const _RIMAGE* source, const _RIMAGE* result) {
    imageList_->DeleteAllItems();
    const std::pair<const VtlStringT*, const _RIMAGE*> views[] = {{&sourceName_, source},
                                                                  {&resultName_, result}};
    for (const auto& [name, image] : views) {
        LabsPreview* preview = new LabsPreview(image);
        imageList_->SetItem(*name, preview);
        preview->Release(); // the list holds it now
    }
    UpdateSourceImage(false);
}

// Puts a new picture into the existing result view, so zoom and pan survive unless reset is true.
// A null result keeps the old picture but can still reset the view, and the announcement is made
// in either case.
void PreviewPane::ShowResult(const _RIMAGE* result, bool reset) {
    if (Framework::IImage* image = imageList_->GetItem(resultName_)) {
        if (LabsPreview* preview = LabsPreview::FromImage(image)) {
            if (reset) {
                preview->GetView()->ResetZoom(1.0);
                preview->GetView()->ResetPan(0.0, 0.0);
            }
            if (result) preview->GetView()->CopyFromRIMAGE(result, false);
        }
        // GetItem hands out a reference of its own, so it is given back here even when the image
        // turned out to be no LabsPreview.
        image->Release();
    }
    Announce(L"ResultPreviewImage,PreviewImageList");
}

// Copies no pixels: the source picture stays as InstallViews loaded it, and just its zoom and pan
// can be put back to 1.0 and 0, 0.
void PreviewPane::UpdateSourceImage(bool reset) {
    if (sourceName_.IsEmpty()) return;
    if (Framework::IImage* image = imageList_->GetItem(sourceName_)) {
        LabsPreview* preview = LabsPreview::FromImage(image);
        if (preview && reset) {
            preview->GetView()->ResetZoom(1.0);
            preview->GetView()->ResetPan(0.0, 0.0);
        }
        image->Release();
    }
    Announce(L"SourcePreviewImage");
}

void PreviewPane::InitializeMarkers() {
    markers_.clear();
    Announce(names_.markers);
}

// Hands out a copy, so a caller that changes the list must pass it back through SetMarkers, whose
// value has to hold a MarkerList.
VtlUtils::Any PreviewPane::GetMarkers() const {
    return VtlUtils::Any(MarkerList(markers_));
}

void PreviewPane::SetMarkers(const VtlUtils::Any& value) {
    markers_ = VtlUtils::AnyCast<MarkerList>(value);
    Announce(names_.markers);
}

VtlUtils::Any PreviewPane::GetSelectedMarkers() const {
    return VtlUtils::Any(MarkerSet(selected_));
}

void PreviewPane::SetSelectedMarkers(const VtlUtils::Any& value) {
    selected_ = VtlUtils::AnyCast<MarkerSet>(value);
    Announce(names_.selectedMarkers);
}

// The delegate leads to MoveMarker, which reads the proposed position but does not alter it; the
// hook serves to follow the drag, not to limit it.
VtlUtils::Any PreviewPane::GetConstraintEnforcer() {
    return VtlUtils::Any(ConstraintDelegate(this, &PreviewPane::MoveMarker));
}

VtlUtils::Any PreviewPane::GetNewMarkerHandler() {
    return VtlUtils::Any(NewMarkerDelegate(this, &PreviewPane::OnNewMarker));
}

VtlStringT PreviewPane::GetZoomInToolId() const {
    return ToolId(kZoomInToolKey);
}
VtlStringT PreviewPane::GetZoomOutToolId() const {
    return ToolId(kZoomOutToolKey);
}
VtlStringT PreviewPane::GetPanToolId() const {
    return ToolId(kPanToolKey);
}

bool PreviewPane::IsActive(const VtlStringT& tool) const {
    return activeTool_.Compare(tool.View()) == 0;
}

// Takes the text as it is. The tool must be stored before UpdateCursor runs, and a text that
// matches none of the three tools leaves the cursor name empty.
void PreviewPane::SetActiveZoomPanTool(const VtlStringT& tool) {
    activeTool_ = tool;
    UpdateCursor();
    Announce(L"ActiveZoomPanTool");
}

void PreviewPane::UpdateCursor() {
    if (IsActive(GetPanToolId()))
        cursor_ = kPanCursor;
    else if (IsActive(GetZoomInToolId()))
        cursor_ = kZoomInCursor;
    else if (IsActive(GetZoomOutToolId()))
        cursor_ = kZoomOutCursor;
    else
        cursor_.Empty();
    Announce(L"ActiveToolCursor");
}

// Opens a gesture: the button is remembered and moved_ cleared, since OnCommitMarker later decides
// from these two whether it was a click. The zoom tools act at once, with the right button
// reversing the left one.
bool PreviewPane::OnNewMarker(double x, double y, Framework::Modifier modifier) {
    if (!HasViews()) return false;
    lastModifier_ = modifier;
    moved_ = false;
    // Worked out once before the loop, so both views are treated alike. Each flag excludes the
    // later ones, which gives pan precedence if two tools had the same text.
    const bool pan = IsActive(GetPanToolId());
    const bool zoomIn = !pan && IsActive(GetZoomInToolId());
    const bool zoomOut = !pan && !zoomIn && IsActive(GetZoomOutToolId());
    ForEachView([&](VtlGfxView::BitmapViewImage& view) {
        view.MouseMove(x, y);
        if (pan) {
            if (modifier == Framework::ModifierLeftButton) {
                Framework::Marker marker;
                marker.id = VtlUtils::Guid::Generate();
                marker.x = x;
                marker.y = y;
                marker.visible = 1;
                marker.movable = 1;
                markers_.push_back(std::move(marker));
                view.StartPan();
            }
        } else if (zoomIn) {
            if (modifier == Framework::ModifierLeftButton)
                view.Zoom(1);
            else if (modifier == Framework::ModifierRightButton)
                view.Zoom(-1);
        } else if (zoomOut) {
            if (modifier == Framework::ModifierRightButton)
                view.Zoom(1);
            else if (modifier == Framework::ModifierLeftButton)
                view.Zoom(-1);
        } else if (modifier == Framework::ModifierLeftButton) {
            view.Zoom(-1);
        }
    });
    Announce(VtlStringT(names_.markers) + L"," + kBothViews);
    return true;
}

// Setting moved_ turns the gesture into a drag, so that its commit no longer zooms. Tools other
// than pan are ignored here, as they have already done their work on the press.
void PreviewPane::MoveMarker(const Framework::Marker& old, Framework::Marker& proposed) {
    if (!HasViews() || !IsActive(GetPanToolId())) return;
    moved_ = true;
    ForEachView([&](VtlGfxView::BitmapViewImage& view) { view.MouseMove(proposed.x, proposed.y); });
    Announce(kBothViews);
}

// Ends the gesture. With the pan tool, a left press and no MoveMarker call leaves moved_ false, so
// each view gets Zoom(1) and then StopPan; after a drag there is just the StopPan. The views are
// announced for a click alone because MoveMarker has already announced each drag step.
void PreviewPane::OnCommitMarker() {
    if (!HasViews()) return;
    const bool click = !moved_ && IsActive(GetPanToolId());
    ForEachView([&](VtlGfxView::BitmapViewImage& view) {
        if (click && lastModifier_ == Framework::ModifierLeftButton)
            view.Zoom(1);
        else if (click && lastModifier_ == Framework::ModifierRightButton)
            view.Zoom(-1);
        view.StopPan();
    });
    markers_.clear();
    selected_.clear();
    Announce(VtlStringT(names_.markers) + L"," + names_.selectedMarkers);
    if (click) Announce(kBothViews);
    moved_ = false;
}

// Reduces direction to a single step: 3 becomes 1, while 0 and negative values become -1. The
// position is passed on before the zoom so that the view has it when zooming.
void PreviewPane::OnZoom(double x, double y, int direction) {
    if (!HasViews()) return;
    ForEachView([&](VtlGfxView::BitmapViewImage& view) {
        view.MouseMove(x, y);
        view.Zoom(direction >= 1 ? 1 : -1);
    });
    Announce(kBothViews);
}

// The two images are reset by different routes: the result through the owner's delegate, which may
// be empty, and the source directly.
void PreviewPane::OnZoomToFitPreview() {
    if (refreshResult_) refreshResult_(true);
    UpdateSourceImage(true);
}
