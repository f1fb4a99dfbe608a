/*
 * Makes, duplicates, copies and deletes duotone records, which own one linked list of curve
 * handles per ink. A plain struct assignment would leave two records sharing those lists, so
 * duplicating and copying both go through CopyInto, which gives the target nodes of its own. Nodes
 * and heap records come from calloc and go back through free, also when a half-built record is
 * dropped after a failed allocation.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/imaging/duotone_internal.h"
#include "platform/imaging/imaging.h"

namespace evk_duo {

void FreeHandles(LINEINFODUO& ink) {
    LINEHANDLE* h = ink.handles;
    while (h) {
        LINEHANDLE* next = h->next;
        std::free(h);
        h = next;
    }
    ink.handles = nullptr;
    ink.handleCount = 0;
}

// Makes x rise strictly from 0 to 255 and leaves y alone. An inner handle stays at least one past
// its predecessor and low enough to leave a step for each handle after it: 0, 10, 10, 255 becomes
// 0, 10, 11, 255. The clamp bounds stay in order only up to 256 handles.
void SpaceHandles(LINEINFODUO& ink) {
    int count = 0;
    for (const LINEHANDLE* h = ink.handles; h; h = h->next)
        ++count;
    int k = 0, lastX = -1;
    for (LINEHANDLE* h = ink.handles; h; h = h->next, ++k) {
        const int after = count - 1 - k;
        const int x = k == 0 ? 0 : !h->next ? 255 : std::clamp<int>(h->x, lastX + 1, 255 - after);
        h->x = static_cast<int16_t>(x);
        lastX = x;
    }
}

} // namespace evk_duo

namespace {

using evk_duo::FreeHandles;

void FreeAllHandles(DUOTONEEVK& r) {
    for (auto& ink : r.inks)
        FreeHandles(ink);
}

// Copies src's handle list into dst (whose list is empty); false when out of memory.
bool CopyHandles(LINEINFODUO& dst, const LINEINFODUO& src) {
    // calloc leaves next null, so the list is terminated after each append and the caller can free
    // a partial copy.
    LINEHANDLE** tail = &dst.handles;
    for (const LINEHANDLE* h = src.handles; h; h = h->next) {
        auto* c = static_cast<LINEHANDLE*>(std::calloc(1, sizeof(LINEHANDLE)));
        if (!c) return false;
        c->x = h->x;
        c->y = h->y;
        *tail = c;
        tail = &c->next;
    }
    dst.handleCount = src.handleCount;
    return true;
}

bool SetStraight(LINEINFODUO& ink) {
    auto* a = static_cast<LINEHANDLE*>(std::calloc(1, sizeof(LINEHANDLE)));
    auto* b = static_cast<LINEHANDLE*>(std::calloc(1, sizeof(LINEHANDLE)));
    if (!a || !b) {
        std::free(a);
        std::free(b);
        return false;
    }
    a->x = 0;
    a->y = 0;
    b->x = 255;
    b->y = 255;
    a->next = b;
    ink.handles = a;
    ink.handleCount = 2;
    for (int i = 0; i < 256; ++i)
        ink.table[i] = i;
    return true;
}

// Deep copy of src into the zero-handle record dst.
bool CopyInto(DUOTONEEVK& dst, const DUOTONEEVK& src) {
    dst = src;
    // The assignment above shares src's nodes. All links are cut before the first allocation, or a
    // failure at ink 0 would make the caller's cleanup free src's other lists.
    for (auto& ink : dst.inks) {
        ink.handles = nullptr;
        ink.handleCount = 0;
    }
    for (int i = 0; i < kDuotoneInks; ++i)
        if (!CopyHandles(dst.inks[i], src.inks[i])) return false;
    return true;
}

} // namespace

DUOTONEEVK* DUOCreateDuotone(const ColorSystem::ColorContext*) {
    auto* r = static_cast<DUOTONEEVK*>(std::calloc(1, sizeof(DUOTONEEVK)));
    if (!r) return nullptr;
    const uint8_t cmyk[kDuotoneInks][4] = {{0, 0, 0, 100}, {100, 0, 0, 0}, {0, 100, 0, 0}, {0, 0, 100, 0}};
    for (int i = 0; i < kDuotoneInks; ++i) {
        if (!SetStraight(r->inks[i])) {
            DUODeleteDuotone(&r);
            return nullptr;
        }
        r->inks[i].colour.MakeCMYK(cmyk[i][0], cmyk[i][1], cmyk[i][2], cmyk[i][3]);
    }
    r->inkCount = 1;
    r->overprintSetUp = 0;
    r->useOverprint = 0;
    return r;
}

DUOTONEEVK* DUODuplicateDuotone(const DUOTONEEVK* record, const ColorSystem::ColorContext*) {
    if (!record) return nullptr;
    auto* r = static_cast<DUOTONEEVK*>(std::calloc(1, sizeof(DUOTONEEVK)));
    if (!r) return nullptr;
    if (!CopyInto(*r, *record)) {
        DUODeleteDuotone(&r);
        return nullptr;
    }
    return r;
}

int DUOCopyDuotone(DUOTONEEVK* dst, const DUOTONEEVK* src) {
    if (!dst || !src) return 0;
    if (dst == src) return 1;
    // Everything that can fail happens on tmp. The final assignment hands its nodes to dst, so tmp
    // must not be freed after that.
    DUOTONEEVK tmp{};
    if (!CopyInto(tmp, *src)) {
        FreeAllHandles(tmp);
        return 0; // dst unchanged
    }
    FreeAllHandles(*dst);
    *dst = tmp;
    return 1;
}

void DUODeleteDuotone(DUOTONEEVK** record) {
    if (!record || !*record) return;
    FreeAllHandles(**record);
    std::free(*record);
    *record = nullptr;
}
