// The duotone dialog's curve editing: the inks' handles and tables, the
// curves' nodes and the graph's markers kept in step.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "curves/line_internal.h"
#include "dialogs/duotone/duo_calls.h"
#include "evk_duotone.h"
#include "platform/imaging/imaging.h"

namespace {

using Delegate = PreviewPane::ConstraintDelegate;
using NewMarker = PreviewPane::NewMarkerDelegate;

// Keeps three forms of a curve in step: the handles and table in the record's inks, the nodes of
// the working curves, and the graph's markers with positions from 0 to 1. SyncCurvesFromInks loads
// the nodes from the record. An edit then changes the current curve, recomputes its table with
// LINEUpdateFromCurve, writes it back with SyncInksFromCurves and refills the palette with
// CreateTable, in that order, because the palette is made from the record and not from the curves.
// The selected node, held as the curve's current one, links marker selection to dragging and
// deletion.
constexpr const wchar_t* kCurveChanged =
    L"LineMarkers,ImageList,PalettePreviewXmlItem,PalettePreviewImage,ResultPreviewImage";

// Halves go away from zero.
int32_t ToLevel(double v) {
    // The cast cuts towards zero, so half a level is added first: 127.5 becomes 128 and -0.5
    // becomes -1.
    return static_cast<int32_t>(v > 0 ? v + 0.5 : v - 0.5);
}
int32_t MarkerToX(double mx) {
    return ToLevel(mx * 255.0);
}
int32_t MarkerToY(double my) {
    return ToLevel((1.0 - my) * 255.0);
}

// A node counts as hit up to 3 levels away on both axes. The subtraction is done in 64 bits so
// that extreme coordinates cannot overflow it.
bool Near(const LINENODE* n, int32_t x, int32_t y) {
    return std::abs(int64_t(n->x) - x) <= 3 && std::abs(int64_t(n->y) - y) <= 3;
}

LINENODE* FirstNear(LINEDATA* curve, int32_t x, int32_t y) {
    for (LINENODE* n = curve->first; n; n = n->next)
        if (Near(n, x, y)) return n;
    return nullptr;
}

// Another node than `except` on level x: a node put there would share its x,
// and the curve through both would jump from one level to the next.
bool XTaken(const LINEDATA* curve, int32_t x, const LINENODE* except) {
    for (const LINENODE* n = curve->first; n; n = n->next)
        if (n != except && n->x == x) return true;
    return false;
}

double Clamp01(double v) {
    // NaN is caught first because clamp would let it through, and its later cast to an integer
    // would be undefined.
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

// The margin an inner node keeps from its neighbours while dragged.
int32_t Margin(const LINEDATA* curve) {
    // Integer division gives 1024 / 255 = 4 for a curve 256 wide.
    return (4 * curve->width) / 255;
}

} // namespace

void DuotoneDS::SyncCurvesFromInks() {
    if (!record_) return;
    for (int i = 0; i < kInks; ++i) {
        LINEINFODUO& ink = record_->inks[i];
        LINEDATA* L = curves_[i];
        if (!L) continue;
        ink.colour.SaveIn12(&L->colour, evk::duo::Active(), false);
        // The list itself decides how many nodes the curve gets, whatever the
        // count field says.
        int listed = 0;
        for (const LINEHANDLE* h = ink.handles; h && listed < kMaxNodes; h = h->next)
            ++listed;
        const int target = std::max(listed, 2);
        for (int d = target - L->nodeCount; d < 0 && L->first->next != L->last; ++d)
            LINEDeleteNode(L, L->first->next);
        for (int x = 1, d = target - L->nodeCount; x <= d; ++x) {
            POINT p{x, 0};
            LINEAddNode(L, &p);
        }
        // The handles go onto the nodes in list order, within the curve's
        // invariants: the end nodes keep their x, inner nodes stay in x order
        // between them, levels stay on the graph (inner nodes may be inactive).
        // Inner nodes keep one level apart, leaving a level for each node
        // after them.
        LINENODE* n = L->first;
        int k = 0;
        for (const LINEHANDLE* h = ink.handles; h && n; h = h->next, n = n->next, ++k) {
            const bool end = n == L->first || n == L->last;
            if (n == L->first)
                n->x = 0;
            else if (n == L->last)
                n->x = L->width - 1;
            else
                n->x = std::clamp<int32_t>(h->x, n->prev->x + 1, L->width - L->nodeCount + k);
            n->y = (!end && h->y == -1) ? -1 : std::clamp<int32_t>(h->y, 0, L->height - 1);
        }
        for (int k = 0; k < 256 && k < L->width; ++k)
            L->table[k] = std::clamp<int32_t>(ink.table[k], 0, L->height - 1);
    }
}

// Writes nodes and tables back into the record. An ink without a handle list is skipped entirely,
// its table included.
void DuotoneDS::SyncInksFromCurves() {
    if (!record_) return;
    for (int i = 0; i < kInks; ++i) {
        LINEINFODUO& ink = record_->inks[i];
        const LINEDATA* L = curves_[i];
        if (!L || !ink.handles) continue;
        // The list decides, whatever its count field says; the field follows it.
        auto listed = [&ink] {
            int n = 0;
            for (const LINEHANDLE* h = ink.handles; h; h = h->next)
                ++n;
            return n;
        };
        ink.handleCount = static_cast<uint8_t>(std::min(listed(), kMaxNodes));
        // Surplus handles are removed behind the first one. The loop stops when the library
        // refuses, which also covers an unfilled function table.
        for (int d = L->nodeCount - listed(); d < 0; ++d)
            if (!evk::duo::DeleteHandle(&ink, ink.handles->next)) break;
        HANDLEPOINT p{1, 0};
        // New handles get the positions 1, 2, 3 and so on just to fill the list; the copy below
        // overwrites them with the nodes' values.
        for (int d = L->nodeCount - listed(); d > 0; --d, ++p.x)
            if (!evk::duo::AddHandle(&ink, p)) break;
        LINEHANDLE* h = ink.handles;
        for (const LINENODE* n = L->first; n && h; n = n->next, h = h->next) {
            h->x = static_cast<int16_t>(n->x);
            h->y = static_cast<int16_t>(n->y);
        }
        for (int k = 0; k < 256 && k < L->width; ++k)
            ink.table[k] = L->table[k];
    }
}

// Makes a marker for each active node of the current curve. The node at 51, 204 becomes 0.2, 0.2,
// since y is turned round. Identifiers are generated afresh, so a selection stored before the
// rebuild no longer matches a marker.
void DuotoneDS::RebuildLineMarkers() {
    lineMarkers_.clear();
    const LINEDATA* L = CurrentCurve();
    if (!L) return;
    for (const LINENODE* n = L->first; n; n = n->next) {
        if (n->y == -1) continue;
        Framework::Marker m;
        m.id = VtlUtils::Guid::Generate();
        m.x = n->x / 255.0;
        m.y = 1.0 - n->y / 255.0;
        m.visible = 1;
        m.movable = 1;
        lineMarkers_.push_back(std::move(m));
    }
}

VtlUtils::Any DuotoneDS::GetLineMarkers() const {
    return VtlUtils::Any(MarkerList(lineMarkers_));
}

void DuotoneDS::SetLineMarkers(const VtlUtils::Any& value) {
    const MarkerList& markers = VtlUtils::AnyCast<MarkerList>(value);
    if (&markers != &lineMarkers_) lineMarkers_ = markers;
    UpdateListeners(L"LineMarkers");
}

VtlUtils::Any DuotoneDS::GetSelectedMarker() const {
    return VtlUtils::Any(MarkerSet(selectedLineMarkers_));
}

// Markers carry no node, so the current node is looked up by position among the curve's nodes.
// With several markers selected the last one in the list decides; with none the current node
// stays.
void DuotoneDS::SetSelectedMarker(const VtlUtils::Any& value) {
    const MarkerSet& selected = VtlUtils::AnyCast<MarkerSet>(value);
    if (&selected != &selectedLineMarkers_) selectedLineMarkers_ = selected;
    LINEDATA* L = CurrentCurve();
    if (!L) return;
    for (const Framework::Marker& m : lineMarkers_)
        if (selectedLineMarkers_.count(m.id)) L->current = FirstNear(L, MarkerToX(m.x), MarkerToY(m.y));
}

VtlUtils::Any DuotoneDS::GetConstraintEnforcer() {
    return VtlUtils::Any(Delegate(this, &DuotoneDS::MoveMarker));
}

VtlUtils::Any DuotoneDS::GetNewMarkerHandler() {
    return VtlUtils::Any(NewMarker(this, &DuotoneDS::OnNewMarker));
}

bool DuotoneDS::OnNewMarker(double x, double y, Framework::Modifier modifier) {
    // The press position is taken on the graph.
    const int32_t X = MarkerToX(Clamp01(x)), Y = MarkerToY(Clamp01(y));
    if (modifier != Framework::ModifierLeftButton && modifier != Framework::ModifierDoubleClick) return false;
    LINEDATA* L = CurrentCurve();
    if (!L || FirstNear(L, X, Y)) return false;
    if (L->first->x < X && X < L->last->x && XTaken(L, X, nullptr)) return false;
    LINENODE* added = nullptr;
    if (L->first->x < X && X < L->last->x && L->nodeCount < kMaxNodes) {
        POINT p{X, Y};
        added = LINEAddNode(L, &p);
    }
    L->current = added;
    LINEUpdateFromCurve(L);
    RebuildLineMarkers();
    SyncInksFromCurves(); // the palette is made from the edited ink
    CreateTable();
    UpdateListeners(L"LineMarkers,PalettePreviewXmlItem,PalettePreviewImage");
    return true;
}

void DuotoneDS::MoveMarker(const Framework::Marker&, Framework::Marker& moved) {
    moved.x = Clamp01(moved.x);
    moved.y = Clamp01(moved.y);
    LINEDATA* L = CurrentCurve();
    if (!L) return;
    const int32_t X = MarkerToX(moved.x), Y = MarkerToY(moved.y);
    const int32_t m = Margin(L);
    LINENODE* n = L->current;
    const POINT P{std::max(m, std::min(X, 255 - m)), Y};
    const bool insertable = 3 <= P.x && P.x <= L->width - 4 && 0 <= Y && Y <= L->height - 1;
    // A node is never put on another node's level: such a step leaves it.
    const bool levelFree = !XTaken(L, P.x, n);
    auto insert = [&] {
        POINT p = P;
        L->current = L->nodeCount < kMaxNodes ? LINEAddNode(L, &p) : nullptr;
    };
    if (n == L->first || n == L->last) {
        n->y = Y;
        moved.x = n->x / 255.0;
    } else if (!n) {
        if (insertable && levelFree) insert();
    } else {
        const int32_t lo = n->prev->x + m, hi = n->next->x - m;
        if (lo <= P.x && P.x <= hi) {
            n->x = P.x;
            n->y = P.y;
        } else if (!levelFree) {
            // stays where it was
        } else if (insertable) {
            LINEDeleteNode(L, n);
            insert();
        } else if (P.x < lo) {
            n->x = lo;
        } else {
            n->x = hi;
        }
    }
    LINEUpdateFromCurve(L);
    SyncInksFromCurves(); // the palette is made from the edited ink
    CreateTable();
    if (const LINENODE* c = L->current) {
        moved.x = c->x / 255.0;
        moved.y = 1.0 - c->y / 255.0;
    }
    UpdateListeners(L"PalettePreviewXmlItem,PalettePreviewImage");
}

// During a drag just the palette preview is refreshed; the result image is brought up to date
// once, when the move is committed.
void DuotoneDS::OnCommitMarker() {
    UpdateResultImage(false);
}

// Turns the current ink's curve into a straight line from level 0 to level 255 by removing the
// nodes between its ends.
void DuotoneDS::OnNull() {
    LINEDATA* L = CurrentCurve();
    if (!L) return;
    L->first->y = 0;
    L->last->y = 255;
    while (L->first->next != L->last)
        LINEDeleteNode(L, L->first->next);
    LINEUpdateFromCurve(L);
    SyncInksFromCurves(); // the palette is made from the edited ink
    CreateTable();
    RebuildLineMarkers();
    UpdateResultImage(false);
    UpdateListeners(kCurveChanged);
}

void DuotoneDS::OnDeleteSelectedMarker() {
    LINEDATA* L = CurrentCurve();
    if (!L || !L->current) return;
    LINENODE* target = FirstNear(L, L->current->x, L->current->y);
    if (!target) return;
    LINEDeleteNode(L, target); // refused for an end node; the refresh runs all the same
    LINEUpdateFromCurve(L);
    RebuildLineMarkers();
    SyncInksFromCurves();
    CreateTable();
    UpdateResultImage(false);
    UpdateListeners(kCurveChanged);
}
