// The preview pane, driven as a dialog layout drives it: through the
// registered property and command names and the handler delegates it hands
// out.
#include <gtest/gtest.h>

#include "binding/datasource_templates.h"
#include "previews/pane_probe.h"
#include "support/test_app.h"

namespace {

using probe::Move;
using probe::Press;

const WCmnUI_Guid kDialog(L"6a0c1a86-2b0f-4a53-9f6e-0d0c3c6d1b11");

// A data source that publishes only the pane, under the names it is given.
const PreviewPane::Names* g_names = &PreviewPane::kStandardNames;

// CreateDataSourceInstance takes only a provider, so the names reach the constructor through
// g_names. It must be set before the instance is created; moving it later does not change this
// pane.
class PaneDS : public DataSource<PaneDS> {
public:
    static constexpr const wchar_t* kDataSourceName = L"PaneDS";
    PaneDS() : pane(*this, VtlUtils::Delegate<void(bool)>(this, &PaneDS::RefreshResult), *g_names) {}

    void FillDataSourceMap() {
        using P = PreviewPane::Entry;
        pane.Register(this, {P::SourcePreviewImage, P::ResultPreviewImage, P::PreviewImageList, P::Markers,
                             P::SelectedMarkers, P::ConstraintEnforcer, P::NewMarkerHandler, P::ZoomInToolId,
                             P::ZoomOutToolId, P::PanToolId, P::ActiveToolCursor, P::ActiveZoomPanTool,
                             P::OnZoom, P::ZoomToFitPreview, P::OnCommitMarker});
    }
    // The pane calls this through the delegate given in the constructor. It records the call and
    // hands the result picture back with the same flag, so a refresh the pane asks for ends in its
    // own ShowResult.
    void RefreshResult(bool reset) {
        ++refreshes;
        lastReset = reset;
        pane.ShowResult(result, reset);
    }

    PreviewPane pane;
    _RIMAGE* result = nullptr;
    int refreshes = 0;
    bool lastReset = false;
};

class PreviewPaneTest : public ::testing::Test {
protected:
    void SetUp() override { Open(PreviewPane::kStandardNames); }
    void TearDown() override { g_names = &PreviewPane::kStandardNames; }

    // Opens a fresh pane under the given names. The old session goes before the context it was
    // opened on, g_names is set before the instance is created because the constructor reads it,
    // and the pictures are installed before the new session opens. Each call replaces ds, so a
    // pointer taken earlier must not be used afterwards.
    void Open(const PreviewPane::Names& names) {
        session.reset();
        child.reset();
        g_names = &names;
        child.emplace(app.GetAppDataContext(), L"PaneDS");
        ds = AdoptDataSource(child->Get(),
                             DataSource<PaneDS>::CreateDataSourceInstance(child->GetDataSourceProvider()));
        // A failed assertion leaves only this function; the calling test goes on, with ds null and
        // no session.
        ASSERT_NE(ds, nullptr);
        ds->result = result.get();
        ds->pane.InstallViews(source.get(), result.get());
        session.emplace(app.ui(), kDialog, child->Get());
    }
    DialogSession& s() { return *session; }
    void UseTool(const wchar_t* toolProperty) {
        s().Put<VtlStringT>(L"ActiveZoomPanTool", s().Get<VtlStringT>(toolProperty));
    }
    // Each call zooms about the centre and changes both views. A step in doubles the zoom up to
    // the limit: from 1, two steps give 2 and then 4, and further ones stop at 5.
    void ZoomBoth(int direction, int times = 1) {
        for (int i = 0; i < times; ++i)
            s().Call(L"OnZoom", 0.5, 0.5, direction);
    }
    double SourceZoom() { return probe::Source(s()).zoom; }
    double ResultZoom() { return probe::Result(s()).zoom; }

    // Declaration order matters at destruction: the session goes first, then the context, and the
    // pictures, which the data source refers to by raw pointer, outlive both.
    TestApplication app;
    probe::ImagePtr source = probe::MakeTestImage(64, 48);
    probe::ImagePtr result = probe::MakeTestImage(64, 48);
    std::optional<DataContext> child;
    PaneDS* ds = nullptr;
    std::optional<DialogSession> session;
};

TEST_F(PreviewPaneTest, ViewsAreCopiesOfTheirImagesWithinZoomOneToFive) {
    probe::WithView(s(), L"SourcePreviewImage", [&](VtlGfxView::BitmapViewImage& view) {
        EXPECT_TRUE(view.HasPicture());
        EXPECT_DOUBLE_EQ(view.GetMinZoom(), 1.0);
        EXPECT_DOUBLE_EQ(view.GetMaxZoom(), 5.0);
    });
    EXPECT_NE(s().Get<VtlStringT>(L"SourcePreviewImage"), s().Get<VtlStringT>(L"ResultPreviewImage"));
    EXPECT_EQ(s().Get<Framework::ImageList>(L"PreviewImageList")->GetCount(), 2u);
}

// With the pan tool a press adds the markers and sets both views panning, but leaves the zoom
// alone. The commit decides what it was: without a move in between it counts as a click, zooms
// both views from 1 to 2 and removes the markers.
TEST_F(PreviewPaneTest, PanPressAppendsTwoMarkersAndAClickZoomsBothViewsIn) {
    EXPECT_TRUE(Press(s(), 0.25, 0.75, 256));
    const auto& markers = ds->pane.MarkerValues();
    ASSERT_EQ(markers.size(), 2u);
    for (const auto& m : markers) {
        EXPECT_DOUBLE_EQ(m.x, 0.25);
        EXPECT_DOUBLE_EQ(m.y, 0.75);
        EXPECT_EQ(m.visible, 1);
        EXPECT_EQ(m.movable, 1);
        EXPECT_TRUE(m.points.empty());
        EXPECT_FALSE(m.id.IsNull());
    }
    EXPECT_NE(markers[0].id, markers[1].id);
    EXPECT_TRUE(probe::Source(s()).panning);
    EXPECT_TRUE(probe::Result(s()).panning);
    // Names joined by commas come in one announcement, while separate items of the list come one
    // after another. The press must announce all three names at once.
    EXPECT_EQ(probe::Names(s()), std::vector<VtlStringT>{L"Markers,ResultPreviewImage,SourcePreviewImage"});
    // "Markers" reads back the two markers.
    VtlUtils::Any any = s().Get<VtlUtils::Any>(L"Markers");
    EXPECT_EQ(VtlUtils::AnyCast<PreviewPane::MarkerList>(any).size(), 2u);

    s().ClearAnnouncements();
    s().Call(L"OnCommitMarker");
    EXPECT_DOUBLE_EQ(SourceZoom(), 2.0);
    EXPECT_DOUBLE_EQ(ResultZoom(), 2.0);
    EXPECT_FALSE(probe::Source(s()).panning);
    EXPECT_TRUE(ds->pane.MarkerValues().empty());
    EXPECT_EQ(probe::Names(s()), (std::vector<VtlStringT>{L"Markers,SelectedMarkers",
                                                          L"ResultPreviewImage,SourcePreviewImage"}));
}

TEST_F(PreviewPaneTest, PressMoveReleasePansBothViewsWithoutZooming) {
    ZoomBoth(1, 2); // zoom 4: room to pan
    const probe::ViewState before = probe::Source(s());
    ASSERT_DOUBLE_EQ(before.zoom, 4.0);
    s().ClearAnnouncements();

    ASSERT_TRUE(Press(s(), 0.5, 0.5, 256));
    // Both coordinates change, by -0.2 and -0.3, so panning along only one axis would fail the
    // checks below. The move also sets the flag that keeps the commit from treating the press as a
    // click.
    Move(s(), 0.3, 0.2);
    EXPECT_TRUE(ds->pane.Moved());
    EXPECT_TRUE(probe::Announced(s(), L"ResultPreviewImage,SourcePreviewImage"));
    s().ClearAnnouncements();
    s().Call(L"OnCommitMarker");

    const probe::ViewState src = probe::Source(s()), res = probe::Result(s());
    EXPECT_DOUBLE_EQ(src.zoom, 4.0);
    EXPECT_DOUBLE_EQ(res.zoom, 4.0);
    EXPECT_NE(src.panX, before.panX);
    EXPECT_NE(src.panY, before.panY);
    EXPECT_DOUBLE_EQ(res.panX, src.panX); // both views pan together
    EXPECT_DOUBLE_EQ(res.panY, src.panY);
    EXPECT_FALSE(src.panning);
    EXPECT_FALSE(ds->pane.Moved());
    // The move has already announced the pictures, so the release after a drag announces only the
    // markers.
    EXPECT_EQ(probe::Names(s()), std::vector<VtlStringT>{L"Markers,SelectedMarkers"});
}

TEST_F(PreviewPaneTest, MovesOutsideThePanToolDoNothing) {
    UseTool(L"ZoomInToolId");
    s().ClearAnnouncements();
    Move(s(), 0.1, 0.1);
    EXPECT_FALSE(ds->pane.Moved());
    EXPECT_TRUE(s().Announcements().empty());
}

// The zoom tools act at the press; the pan tool acts at a click's release.
TEST_F(PreviewPaneTest, ToolsAndModifiersZoomBothViews) {
    // Rows start at zoom 2, so a step in gives 4 and a step out gives 1. With the three named
    // tools, 512 reverses what 256 does: the zoom-in tool goes to 4 with 256 and to 1 with 512.
    // The pan tool stays at 2 during the press and moves to 4 or 1 at the release. With an unknown
    // tool, 256 zooms out and 512 changes nothing.
    struct Case {
        const wchar_t* toolProperty; // null: a tool that names none of the three
        int modifier;
        double afterPress;
        double afterRelease;
    } cases[] = {
        {L"ZoomInToolId", 256, 4.0, 4.0},  {L"ZoomInToolId", 512, 1.0, 1.0},  {L"ZoomInToolId", 1, 2.0, 2.0},
        {L"ZoomOutToolId", 512, 4.0, 4.0}, {L"ZoomOutToolId", 256, 1.0, 1.0}, {L"ZoomOutToolId", 4, 2.0, 2.0},
        {nullptr, 256, 1.0, 1.0},          {nullptr, 512, 2.0, 2.0},          {L"PanToolId", 512, 2.0, 1.0},
        {L"PanToolId", 256, 2.0, 4.0},     {L"PanToolId", 2, 2.0, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.toolProperty ? VtlPlatform::ToUtf8(c.toolProperty) : "other")
                                        << " " << c.modifier);
        // A new session for each row keeps the zoom and tool of the row before out of this one.
        Open(PreviewPane::kStandardNames);
        // At the lower limit of 1 a step out would look the same as no step, so the rows start one
        // step higher.
        ZoomBoth(1); // start from zoom 2
        if (c.toolProperty)
            UseTool(c.toolProperty);
        else
            s().Put<VtlStringT>(L"ActiveZoomPanTool", VtlStringT(L"no such tool"));
        EXPECT_TRUE(Press(s(), 0.5, 0.5, c.modifier));
        EXPECT_DOUBLE_EQ(SourceZoom(), c.afterPress);
        EXPECT_DOUBLE_EQ(ResultZoom(), c.afterPress);
        s().Call(L"OnCommitMarker");
        EXPECT_DOUBLE_EQ(SourceZoom(), c.afterRelease);
        EXPECT_DOUBLE_EQ(ResultZoom(), c.afterRelease);
    }
}

// The sign of the direction decides: 1 and 7 zoom in, 0 and -2 zoom out. Six steps are more than
// the range holds, so both limits are reached and must hold at exactly 5 and 1.
TEST_F(PreviewPaneTest, OnZoomFollowsTheDirectionWithinOneToFive) {
    ZoomBoth(1);
    EXPECT_DOUBLE_EQ(SourceZoom(), 2.0);
    ZoomBoth(0); // 0 zooms out
    EXPECT_DOUBLE_EQ(SourceZoom(), 1.0);
    EXPECT_DOUBLE_EQ(ResultZoom(), 1.0);
    ZoomBoth(7, 6);
    EXPECT_DOUBLE_EQ(SourceZoom(), 5.0);
    EXPECT_DOUBLE_EQ(ResultZoom(), 5.0);
    ZoomBoth(-2, 6);
    EXPECT_DOUBLE_EQ(SourceZoom(), 1.0);
    EXPECT_DOUBLE_EQ(ResultZoom(), 1.0);
    EXPECT_TRUE(probe::Announced(s(), L"ResultPreviewImage,SourcePreviewImage"));
}

TEST_F(PreviewPaneTest, ZoomToFitRestoresBothViews) {
    ZoomBoth(1, 2);
    ASSERT_TRUE(Press(s(), 0.5, 0.5, 256));
    Move(s(), 0.9, 0.9);
    s().Call(L"OnCommitMarker");
    // Without a pan to undo, the comparison with the fitted state would prove nothing about the
    // pan.
    ASSERT_NE(probe::Source(s()).panX, 0.0);
    s().ClearAnnouncements();

    s().Call(L"ZoomToFitPreview");
    const probe::ViewState fitted{true, 1.0, 0.0, 0.0, false};
    EXPECT_EQ(probe::Source(s()), fitted);
    EXPECT_EQ(probe::Result(s()), fitted);
    // The command also calls RefreshResult, once and with true, which passes the result picture to
    // ShowResult again.
    EXPECT_EQ(ds->refreshes, 1);
    EXPECT_TRUE(ds->lastReset);
    EXPECT_EQ(probe::Names(s()),
              (std::vector<VtlStringT>{L"ResultPreviewImage,PreviewImageList", L"SourcePreviewImage"}));
}

TEST_F(PreviewPaneTest, ActiveToolSetsTheCursor) {
    EXPECT_EQ(s().Get<VtlStringT>(L"ActiveZoomPanTool"), s().Get<VtlStringT>(L"PanToolId"));
    EXPECT_EQ(s().Get<VtlStringT>(L"ActiveToolCursor"), VtlStringT(L"a9fca923-6e3c-d5ab-4c2f-5b039ee2e21e"));
    struct Case {
        const wchar_t* toolProperty;
        const wchar_t* cursor;
    } cases[] = {
        {L"ZoomInToolId", L"f7c2d98c-d005-4b98-4374-e747a92f7847"},
        {L"ZoomOutToolId", L"b06970e6-c4cb-4983-4597-453f317803be"},
        {L"PanToolId", L"a9fca923-6e3c-d5ab-4c2f-5b039ee2e21e"},
    };
    // The pan row comes last, so its cursor is checked after a real change of tool and not only as
    // the starting value.
    for (const Case& c : cases) {
        UseTool(c.toolProperty);
        EXPECT_EQ(s().Get<VtlStringT>(L"ActiveToolCursor"), VtlStringT(c.cursor));
    }
    s().ClearAnnouncements();
    // An identifier that matches no tool is not refused: the cursor becomes empty and both
    // properties are announced, the cursor first.
    s().Put<VtlStringT>(L"ActiveZoomPanTool", VtlStringT(L"no such tool"));
    EXPECT_TRUE(s().Get<VtlStringT>(L"ActiveToolCursor").IsEmpty());
    EXPECT_EQ(probe::Names(s()), (std::vector<VtlStringT>{L"ActiveToolCursor", L"ActiveZoomPanTool"}));
    // Tool identifiers are the resource texts of their keys: three distinct texts.
    EXPECT_NE(s().Get<VtlStringT>(L"ZoomInToolId"), s().Get<VtlStringT>(L"ZoomOutToolId"));
    EXPECT_NE(s().Get<VtlStringT>(L"ZoomInToolId"), s().Get<VtlStringT>(L"PanToolId"));
}

TEST_F(PreviewPaneTest, MarkerPropertiesTakeOnlyTheirOwnTypes) {
    Framework::Marker m;
    m.id = VtlUtils::Guid::Generate();
    m.x = 0.5;
    // The list travels inside an Any, and the property takes it only as a MarkerList. The
    // selection below is a set of marker identifiers, not of markers.
    s().Put<VtlUtils::Any>(L"Markers", VtlUtils::Any(PreviewPane::MarkerList{m}));
    ASSERT_EQ(ds->pane.MarkerValues().size(), 1u);
    EXPECT_EQ(ds->pane.MarkerValues()[0], m);
    s().Put<VtlUtils::Any>(L"SelectedMarkers", VtlUtils::Any(PreviewPane::MarkerSet{m.id}));
    EXPECT_EQ(ds->pane.SelectedMarkerValues().count(m.id), 1u);
    EXPECT_EQ(probe::Names(s()), (std::vector<VtlStringT>{L"Markers", L"SelectedMarkers"}));

    // Each property is given the other's type. The cast fails before anything is stored, so the
    // earlier marker and selection are both still there.
    EXPECT_THROW(s().Put<VtlUtils::Any>(L"Markers", VtlUtils::Any(PreviewPane::MarkerSet{})), std::bad_cast);
    EXPECT_THROW(s().Put<VtlUtils::Any>(L"SelectedMarkers", VtlUtils::Any(PreviewPane::MarkerList{})),
                 std::bad_cast);
    EXPECT_EQ(ds->pane.MarkerValues().size(), 1u);
    EXPECT_EQ(ds->pane.SelectedMarkerValues().size(), 1u);
}

TEST_F(PreviewPaneTest, MissingViewsAreSkippedButStillAnnounced) {
    // The pane finds its views through this list, so emptying it takes both away. The press still
    // returns true.
    s().Get<Framework::ImageList>(L"PreviewImageList")->DeleteAllItems();
    s().ClearAnnouncements();
    EXPECT_TRUE(Press(s(), 0.5, 0.5, 256));
    EXPECT_TRUE(ds->pane.MarkerValues().empty()); // no view, no marker
    s().Call(L"OnZoom", 0.5, 0.5, 1);
    s().Call(L"OnCommitMarker");
    // These are the announcements of the press, of OnZoom and, last, the two of the commit, which
    // counts as a click because nothing moved.
    EXPECT_EQ(probe::Names(s()),
              (std::vector<VtlStringT>{L"Markers,ResultPreviewImage,SourcePreviewImage",
                                       L"ResultPreviewImage,SourcePreviewImage", L"Markers,SelectedMarkers",
                                       L"ResultPreviewImage,SourcePreviewImage"}));
}

// The names table replaces the names that concern markers, while the pictures keep theirs, as the
// mixed announcements below show. The standard marker names must be gone, not kept as aliases.
TEST_F(PreviewPaneTest, DuotoneNamesReplaceTheMarkerNames) {
    Open(PreviewPane::kDuotoneNames);
    IDataSource* d = s().Source();
    for (const wchar_t* name : {L"DuotoneMarkers", L"SelectedDuotoneMarkers", L"DuotoneConstraintEnforcer",
                                L"NewDuotoneMarkerHandler"})
        EXPECT_TRUE(d->IsProperty(name)) << VtlPlatform::ToUtf8(name);
    for (const wchar_t* name : {L"Markers", L"SelectedMarkers", L"ConstraintEnforcer", L"NewMarkerHandler"})
        EXPECT_FALSE(d->IsProperty(name)) << VtlPlatform::ToUtf8(name);
    EXPECT_TRUE(Binding::IsCommand(d, L"OnCommitDuotoneMarker"));
    EXPECT_FALSE(Binding::IsCommand(d, L"OnCommitMarker"));

    s().ClearAnnouncements();
    // The marker handler is itself looked up by name, so the press has to be told the replaced
    // one.
    ASSERT_TRUE(Press(s(), 0.5, 0.5, 256, L"NewDuotoneMarkerHandler"));
    s().Call(L"OnCommitDuotoneMarker");
    EXPECT_EQ(probe::Names(s()),
              (std::vector<VtlStringT>{L"DuotoneMarkers,ResultPreviewImage,SourcePreviewImage",
                                       L"DuotoneMarkers,SelectedDuotoneMarkers",
                                       L"ResultPreviewImage,SourcePreviewImage"}));
    EXPECT_DOUBLE_EQ(SourceZoom(), 2.0);
}

} // namespace
