/*
 * Answers nearest-colour queries by narrowing the palette in two lazy stages and measuring exact
 * distances only over the survivors. Find locates the colour's block. On a first visit BuildBlock
 * prunes the cell's list, which BuildCell has itself pruned from the whole palette, and Walk then
 * picks the winner. Both stages append to growing vectors, so the tables keep offsets rather than
 * pointers, with -1 meaning not built yet. Even a lookup may therefore change the object.
 */
#include "platform/raster/rip_nearest.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace rip {

NearestColour::NearestColour(const uint8_t (*rgb)[3], uint32_t count)
    : count_(std::min<uint32_t>(count, 256)), start_(kCells, -1), length_(kCells, 0),
      cellBlocks_(kCells, -1) {
    std::memset(rgb_, 0, sizeof rgb_);
    if (rgb && count_) std::memcpy(rgb_, rgb, 3 * static_cast<size_t>(count_));
}

namespace {

// Smallest and largest squared distance along one axis from value v to the
// levels lo .. hi.
inline void AxisRange(int v, int lo, int hi, int* dmin, int* dmax) {
    // For levels 32..47, v = 20 gives below 12 and far 27, so 144 and 729; v = 40 lies inside and
    // gives 0 and 64.
    const int below = v < lo ? lo - v : (v > hi ? v - hi : 0);
    const int far = std::max(v - lo, hi - v);
    *dmin = below * below;
    *dmax = far * far;
}

} // namespace

namespace {

// Keeps, of the candidates c[0 .. n), those that can be nearest to a colour
// of the box [lo, lo + side) on each axis, in order of their smallest distance
// (then index), appended to out.
template <class Index>
void Prune(const uint8_t (*rgb)[3], Index index, int n, int r0, int g0, int b0, int side,
           std::vector<NearestColour::Candidate>& out) {
    NearestColour::Candidate all[256];
    int bound = INT_MAX;
    const int last = side - 1;
    for (int i = 0; i < n; ++i) {
        const int k = index(i);
        int n0, x0, n1, x1, n2, x2;
        AxisRange(rgb[k][0], r0, r0 + last, &n0, &x0);
        AxisRange(rgb[k][1], g0, g0 + last, &n1, &x1);
        AxisRange(rgb[k][2], b0, b0 + last, &n2, &x2);
        all[i] = NearestColour::Candidate::Of(n0 + n1 + n2, k);
        // Whatever the colour in the box, some entry lies within bound of it, so an entry whose
        // smallest distance is larger always loses. In the cell at black, entry (0,0,0) reaches at
        // most 3 * 15^2 = 675; (42,0,0) starts at 27^2 = 729 and is dropped.
        bound = std::min(bound, x0 + x1 + x2);
    }
    const size_t begin = out.size();
    // Needs the final bound, hence a second pass. Equality stays because such an entry may tie and
    // win by index. The entry that set the bound always passes, so a non-empty input never gives
    // an empty list.
    for (int i = 0; i < n; ++i)
        if (all[i].MinDistance() <= bound) out.push_back(all[i]);
    // Sorts only the new tail; the offsets of lists built earlier must stay valid.
    std::sort(
        out.begin() + static_cast<std::ptrdiff_t>(begin), out.end(),
        [](const NearestColour::Candidate& a, const NearestColour::Candidate& b) { return a.key < b.key; });
}

} // namespace

void NearestColour::BuildCell(int cell) {
    const size_t begin = candidates_.size();
    // Unpacks the cell number into its lowest levels: 0x2A7 gives red 32, green 160, blue 112.
    Prune(
        rgb_, [](int i) { return i; }, static_cast<int>(count_), (cell >> (2 * kCellBits)) * kCellSize,
        ((cell >> kCellBits) & (kCellsPerAxis - 1)) * kCellSize, (cell & (kCellsPerAxis - 1)) * kCellSize,
        kCellSize, candidates_);
    start_[cell] = static_cast<int32_t>(begin);
    length_[cell] = static_cast<uint16_t>(candidates_.size() - begin);
}

// The block must lie inside the cell, or the cell's list may lack its nearest entry.
void NearestColour::BuildBlock(int cell, int block, size_t slot) {
    if (start_[cell] < 0) BuildCell(cell);
    // Taken after BuildCell, which may reallocate candidates_; Prune below appends to a different
    // vector, so c stays valid.
    const Candidate* const c = candidates_.data() + start_[cell];
    const size_t begin = blockCandidates_.size();
    Prune(
        rgb_, [&](int i) { return c[i].Index(); }, length_[cell], (block >> (2 * kBlockBits)) * kBlockSize,
        ((block >> kBlockBits) & ((1 << kBlockBits) - 1)) * kBlockSize,
        (block & ((1 << kBlockBits) - 1)) * kBlockSize, kBlockSize, blockCandidates_);
    blockStart_[slot] = static_cast<int32_t>(begin);
    blockLength_[slot] = static_cast<uint16_t>(blockCandidates_.size() - begin);
}

uint8_t NearestColour::Find(int r, int g, int b) {
    if (count_ == 0) return 0;
    // Components outside 0..255 would index past the tables. (200,100,50) gives 12, 6, 3, so cell
    // 3171.
    const int cell = (r >> (8 - kCellBits)) << (2 * kCellBits) | (g >> (8 - kCellBits)) << kCellBits |
                     (b >> (8 - kCellBits));
    // The cell's blocks get their places on the cell's first search.
    int32_t base = cellBlocks_[static_cast<size_t>(cell)];
    if (base < 0) {
        base = static_cast<int32_t>(blockStart_.size());
        blockStart_.resize(blockStart_.size() + kBlocksPerCell, -1);
        blockLength_.resize(blockLength_.size() + kBlocksPerCell, 0);
        cellBlocks_[static_cast<size_t>(cell)] = base;
    }
    constexpr int kInCell = kBlockBits - kCellBits, kMask = (1 << kInCell) - 1;
    // The low bit of each 5-bit block coordinate picks one of the cell's eight slots: (200,100,50)
    // has coordinates 25, 12, 6, so bits 1, 0, 0 and slot base + 4.
    const size_t slot =
        static_cast<size_t>(base) + static_cast<size_t>(((r >> (8 - kBlockBits)) & kMask) << (2 * kInCell) |
                                                        ((g >> (8 - kBlockBits)) & kMask) << kInCell |
                                                        ((b >> (8 - kBlockBits)) & kMask));
    if (blockStart_[slot] < 0) {
        const int block = (r >> (8 - kBlockBits)) << (2 * kBlockBits) |
                          (g >> (8 - kBlockBits)) << kBlockBits | (b >> (8 - kBlockBits));
        BuildBlock(cell, block, slot);
    }
    const Candidate* c = blockCandidates_.data() + blockStart_[slot];
    const uint16_t length = blockLength_[slot];
    if (length == 1) return static_cast<uint8_t>(c->Index());
    return Walk(c, c + length, r, g, b);
}

uint8_t NearestColour::FindInCell(int r, int g, int b) {
    if (count_ == 0) return 0;
    const int cell = (r >> (8 - kCellBits)) << (2 * kCellBits) | (g >> (8 - kCellBits)) << kCellBits |
                     (b >> (8 - kCellBits));
    if (start_[cell] < 0) BuildCell(cell);
    const Candidate* c = candidates_.data() + start_[cell];
    return Walk(c, c + length_[cell], r, g, b);
}

uint8_t NearestColour::Walk(const Candidate* c, const Candidate* end, int r, int g, int b) const {
    int bestD = INT_MAX, best = 0;
    for (; c != end; ++c) {
        // Equal smallest distance may still tie with a lower index: go on.
        if (c->MinDistance() > bestD) break;
        const int32_t index = c->Index();
        const uint8_t* e = rgb_[index];
        const int dr = e[0] - r, dg = e[1] - g, db = e[2] - b;
        const int d = dr * dr + dg * dg + db * db;
        // Candidates are not in index order, so a later one at equal distance can still have the
        // lower index and must replace the best.
        if (d < bestD || (d == bestD && index < best)) {
            bestD = d;
            best = index;
        }
    }
    return static_cast<uint8_t>(best);
}

} // namespace rip
