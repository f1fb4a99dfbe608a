#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "curves/line_internal.h"
#include "platform/color/colorcontext.h"

namespace {

// A double level as a table value: its integer part, clamped to 0 .. height - 1;
// a value that is not a number gives 0.
int32_t ClampLevel(double v, int32_t height) {
    double t = std::trunc(v);
    if (!(t > 0)) return 0;
    if (t >= height - 1) return height - 1;
    return static_cast<int32_t>(t);
}

struct Point {
    int32_t x, y;
};

// Fills the table by Lagrange interpolation over a window of k consecutive
// points of p that slides along as x passes the window's middle node. The
// products are made in Int, which must hold width^3 exactly.
template <class Int> void FillLagrange(LINEDATA* c, const Point* p, int n) {
    const int k = std::min(n, 4);
    const int half = k / 2;
    Int d[4] = {1, 1, 1, 1};
    int s = 0;
    int madeFor = -1;
    for (int32_t x = 0; x < c->width; ++x) {
        if (p[s + half].x < x) ++s;
        if (s > n - k) s = n - k;
        if (s != madeFor) {
            for (int j = 0; j < k; ++j) {
                Int prod = 1;
                for (int i = 0; i < k; ++i) {
                    Int f = static_cast<Int>(p[s + j].x) - p[s + i].x;
                    if (i != j && f != 0) prod *= f;
                }
                d[j] = prod;
            }
            madeFor = s;
        }
        double value = 0.0;
        for (int j = 0; j < k; ++j) {
            Int num = 1;
            for (int i = 0; i < k; ++i)
                if (i != j) num *= static_cast<Int>(x) - p[s + i].x;
            value += (static_cast<double>(num) / static_cast<double>(d[j])) * p[s + j].y;
        }
        c->table[x] = ClampLevel(value + 0.5, c->height);
    }
}

} // namespace

LINEDATA* LINECreate(int width, int height, CLR_COLORSPEC* colour, int gamma, int drawMode, int userValue) {
    if (width < 1 || height < 1) return nullptr;
    auto* c = static_cast<LINEDATA*>(calloc(1, sizeof(LINEDATA)));
    if (!c) return nullptr;
    c->table = static_cast<int32_t*>(calloc(static_cast<size_t>(width), sizeof(int32_t)));
    c->first = static_cast<LINENODE*>(calloc(1, sizeof(LINENODE)));
    c->last = static_cast<LINENODE*>(calloc(1, sizeof(LINENODE)));
    if (!c->table || !c->first || !c->last) {
        free(c->table);
        free(c->first);
        free(c->last);
        free(c);
        return nullptr;
    }

    CLR_COLORSPEC black;
    black.MakeRGB(0, 0, 0);
    (colour ? *colour : black)
        .SaveIn12(&c->colour, ColorSystem::ColorContext::GetActiveColorContext(), false);

    c->userValue = userValue;
    c->drawMode = drawMode;
    c->gamma = gamma;
    c->width = width;
    c->height = height;
    c->nodeCount = 2;

    const int32_t middle = (height - 1) / 2;
    *c->first = LINENODE{0, middle, c->last, nullptr};
    *c->last = LINENODE{width - 1, middle, nullptr, c->first};
    c->current = c->first;
    c->table[0] = c->first->y;
    c->table[width - 1] = c->last->y;
    return c;
}

int LINEDestroy(LINEDATA* c) {
    if (!c) return 0;
    for (LINENODE* n = c->first; n;) {
        LINENODE* next = n->next;
        free(n);
        n = next;
    }
    free(c->table);
    free(c);
    return 1;
}

int LINEConvToDrawMode(LINEDATA* c, int mode) {
    if (!c) return 0;
    if (mode == c->drawMode) return 1;
    const int old = c->drawMode;
    c->drawMode = mode;
    if (mode < 0) return 1;

    if ((mode == 0 || mode == 1) && old != 0 && old != 1) {
        c->first->y = c->table[0];
        c->last->y = c->table[c->width - 1];
        // Spread the inner nodes evenly: the k-th gets x = (width - 1) * k / (nodeCount - 1).
        // Only the first nodeCount - 2 inner nodes are placed, so x stays below width - 1.
        // With more inner nodes than inner levels the spread would put some on
        // the first node's x: they are kept on 1 ... width - 2, where
        // LINEAddNode would put them. A curve of width 2 or less has no inner
        // level at all; its inner nodes become inactive and the end nodes
        // alone make the table.
        const int64_t innerLast = static_cast<int64_t>(c->width) - 2;
        int64_t k = 1;
        for (LINENODE* n = c->first->next; n && n != c->last && k <= c->nodeCount - 2; n = n->next, ++k) {
            const int64_t x = (static_cast<int64_t>(c->width) - 1) * k / (c->nodeCount - 1);
            if (innerLast < 1) {
                n->x = static_cast<int32_t>(std::max<int64_t>(0, x));
                n->y = -1;
                continue;
            }
            n->x = static_cast<int32_t>(std::clamp<int64_t>(x, 1, innerLast));
            n->y = c->table[n->x];
        }
    }

    switch (mode) {
    case 0:
        LINEUpdateFromCurve(c);
        break;
    case 1:
        LINEUpdateFromStraight(c);
        break;
    case 3:
        LINEUpdateFromGamma(c);
        break;
    default:
        break;
    }
    return 1;
}

int LINEUpdateFromCurve(LINEDATA* c) {
    if (!c) return 0;
    int n = 0;
    for (LINENODE* p = c->first; p; p = p->next)
        if (p->y != -1) ++n;
    if (n == 2) return LINEUpdateFromStraight(c);
    if (n == 0 || c->width < 1) return 1;

    auto* pts = static_cast<Point*>(calloc(static_cast<size_t>(n), sizeof(Point)));
    if (!pts) return 0;
    int i = 0;
    for (LINENODE* p = c->first; p; p = p->next)
        if (p->y != -1) pts[i++] = Point{p->x, p->y};

    // The factors are differences of levels; three of them multiplied must fit.
    // 64 bits hold every product while those levels span at most 2^21, which
    // covers every table up to that width; anything wider uses 128 bits.
    int64_t lo = 0, hi = c->width - 1;
    for (int j = 0; j < n; ++j) {
        lo = std::min<int64_t>(lo, pts[j].x);
        hi = std::max<int64_t>(hi, pts[j].x);
    }
    if (hi - lo <= (int64_t(1) << 21))
        FillLagrange<int64_t>(c, pts, n);
    else
        FillLagrange<__int128>(c, pts, n);
    free(pts);
    return 1;
}

int LINEUpdateFromStraight(LINEDATA* c) {
    if (!c) return 0;
    if (c->first == c->last) return 1;
    for (LINENODE* a = c->first; a && a != c->last;) {
        LINENODE* b = a->next;
        while (b && b != c->last && b->y == -1)
            b = b->next;
        if (!b) break;
        const int64_t dx = static_cast<int64_t>(b->x) - a->x;
        const int64_t dy = static_cast<int64_t>(b->y) - a->y;
        if (dx >= 1) {
            // Only the part of the segment that lies on the table is written.
            const int64_t from = std::max<int64_t>(0, -static_cast<int64_t>(a->x));
            const int64_t to = std::min<int64_t>(dx, static_cast<int64_t>(c->width) - 1 - a->x);
            for (int64_t t = from; t <= to; ++t) {
                const __int128 v = static_cast<__int128>(t) * dy / dx + a->y;
                c->table[a->x + t] = static_cast<int32_t>(v < 0 ? 0 : v > c->height - 1 ? c->height - 1 : v);
            }
        }
        a = b;
    }
    // A curve of width 1 has both end nodes on its one level, a segment that
    // writes nothing: the entry takes the last node's level, as the last
    // segment's end would.
    if (c->width == 1 && c->first->x == 0 && c->last->x == 0)
        c->table[0] = std::clamp<int32_t>(c->last->y, 0, std::max<int32_t>(0, c->height - 1));
    return 1;
}

int LINEUpdateFromGamma(LINEDATA* c) {
    if (!c || c->drawMode != 3) return 0;
    const double e = 100.0 / c->gamma;
    for (int32_t x = 0; x < c->width; ++x) {
        const double v = std::pow(static_cast<double>(x) / (c->width - 1), e) * (c->height - 1);
        c->table[x] = std::isfinite(v) ? ClampLevel(v, c->height) : 0;
    }
    return 1;
}

LINENODE* LINEAddNode(LINEDATA* c, POINT* point) {
    if (!c || !point) return nullptr;
    if (point->x <= c->first->x || point->x >= c->last->x) return nullptr;
    auto* node = static_cast<LINENODE*>(calloc(1, sizeof(LINENODE)));
    if (!node) return nullptr;
    node->x = point->x;
    node->y = point->y;

    LINENODE* p = c->first;
    while (p->next && p->next != c->last && point->x >= p->next->x)
        p = p->next;
    node->prev = p;
    node->next = p->next;
    if (p->next) p->next->prev = node;
    p->next = node;
    ++c->nodeCount;
    return node;
}

int LINEDeleteNode(LINEDATA* c, LINENODE* node) {
    if (!c) return 0;
    if (node == c->first || node == c->last) return 0;
    if (node) {
        LINENODE* p = c->first;
        while (p && p != node)
            p = p->next;
        if (!p) return 0; // not one of this curve's nodes
        node->prev->next = node->next;
        if (node->next) node->next->prev = node->prev;
        free(node);
        --c->nodeCount;
    }
    c->current = c->first;
    return 1;
}
