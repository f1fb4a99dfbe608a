/*
 * Finds the palette entry closest to a colour by testing only the short candidate list of the
 * colour cell it falls in. Find turns the colour into a cell number and has BuildCell append that
 * cell's list on first use. The lists of all cells share one growing vector, so each is remembered
 * by offset and length, not by pointer.
 */
#include "platform/raster/rip_nearest.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace rip {

NearestColour::NearestColour(const uint8_t (*rgb)[3], uint32_t count)
    : count_(std::min<uint32_t>(count, 256)), start_(kCells, -1), length_(kCells, 0) {
    std::memset(rgb_, 0, sizeof rgb_);
    if (rgb && count_) std::memcpy(rgb_, rgb, 3 * static_cast<size_t>(count_));
}

namespace {

// Smallest and largest squared distance along one axis from value v to the
// levels lo .. hi.
inline void AxisRange(int v, int lo, int hi, int* dmin, int* dmax) {
    // Zero when the value lies within the levels, otherwise the gap to the nearer end.
    const int below = v < lo ? lo - v : (v > hi ? v - hi : 0);
    const int far = std::max(v - lo, hi - v);
    *dmin = below * below;
    *dmax = far * far;
}

} // namespace

void NearestColour::BuildCell(int cell) {
    const int cr = (cell >> (2 * kCellBits)) * kCellSize;
    const int cg = ((cell >> kCellBits) & (kCellsPerAxis - 1)) * kCellSize;
    const int cb = (cell & (kCellsPerAxis - 1)) * kCellSize;
    const int last = kCellSize - 1;
    Candidate all[256];
    int bound = INT_MAX;
    for (uint32_t i = 0; i < count_; ++i) {
        int n0, x0, n1, x1, n2, x2;
        AxisRange(rgb_[i][0], cr, cr + last, &n0, &x0);
        AxisRange(rgb_[i][1], cg, cg + last, &n1, &x1);
        AxisRange(rgb_[i][2], cb, cb + last, &n2, &x2);
        all[i] = {n0 + n1 + n2, static_cast<int32_t>(i)};
        bound = std::min(bound, x0 + x1 + x2);
    }
    const size_t begin = candidates_.size();
    // Entries exactly at the bound stay, since they may tie and win by a lower index.
    for (uint32_t i = 0; i < count_; ++i)
        if (all[i].minDistance <= bound) candidates_.push_back(all[i]);
    std::sort(candidates_.begin() + static_cast<std::ptrdiff_t>(begin), candidates_.end(),
              [](const Candidate& a, const Candidate& b) {
                  return a.minDistance != b.minDistance ? a.minDistance < b.minDistance : a.index < b.index;
              });
    start_[cell] = static_cast<int32_t>(begin);
    length_[cell] = static_cast<uint16_t>(candidates_.size() - begin);
}

uint8_t NearestColour::Find(int r, int g, int b) {
    if (count_ == 0) return 0;
    // The top four bits of each channel form the number: (200, 100, 30) gives 12, 6, 1, so 12 *
    // 256 + 6 * 16 + 1 = 3169.
    const int cell = (r >> (8 - kCellBits)) << (2 * kCellBits) | (g >> (8 - kCellBits)) << kCellBits |
                     (b >> (8 - kCellBits));
    // Must come before the pointers are taken, as appending can move the vector's storage.
    if (start_[cell] < 0) BuildCell(cell);
    const Candidate* c = candidates_.data() + start_[cell];
    const Candidate* end = c + length_[cell];
    int bestD = INT_MAX, best = 0;
    for (; c != end; ++c) {
        // Equal smallest distance may still tie with a lower index: go on.
        if (c->minDistance > bestD) break;
        const uint8_t* e = rgb_[c->index];
        const int dr = e[0] - r, dg = e[1] - g, db = e[2] - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestD || (d == bestD && c->index < best)) {
            bestD = d;
            best = c->index;
        }
    }
    return static_cast<uint8_t>(best);
}

} // namespace rip
