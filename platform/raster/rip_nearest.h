// Exact nearest-colour search in a palette of up to 256 RGB entries.
//
// The nearest entry is the one with the smallest squared RGB distance
// (dr^2 + dg^2 + db^2); among entries at the same distance the lowest index
// wins. The search gives exactly that entry for every colour: it only skips
// entries that provably cannot be nearer (or as near with a lower index).
//
// Method: the RGB cube is cut into 16 x 16 x 16 cells of 16 levels a side.
// For a cell, every entry has a smallest and a largest possible distance to
// a colour of the cell; no colour of the cell can be nearer to an entry whose
// smallest distance exceeds the least of the largest distances, so only the
// other entries are kept as the cell's candidates, in order of their smallest
// distance. A search walks its cell's candidates and stops at the first whose
// smallest distance exceeds the best distance found. A cell's candidates are
// worked out on its first search, so one object must not be searched from two
// threads at once; each thread keeps its own.
//
// Searches go through a finer grid of 32 x 32 x 32 blocks of 8 levels a
// side (each thread of a render keeps its own tables, so they are kept
// small): a block's candidates are its cell's, pruned in the same way against
// the block on the block's first search (usually a few entries; one
// entry is the answer at once).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rip {

class NearestColour {
public:
    // rgb: count entries of red, green, blue (count 0 .. 256; more are cut to 256).
    NearestColour(const uint8_t (*rgb)[3], uint32_t count);

    // The index of the nearest entry to (r, g, b), each 0..255; 0 for an empty palette.
    uint8_t Find(int r, int g, int b);
    // The same through the cells alone, for searches that seldom meet one
    // block twice (each colour of a histogram once).
    uint8_t FindInCell(int r, int g, int b);
    uint32_t Count() const { return count_; }

    // A candidate of a cell or block: its smallest distance to it (at most
    // 3 * 255^2, so 24 bits) above its index, in one word whose order is the
    // search order (smallest distance first, then lowest index).
    struct Candidate {
        uint32_t key;
        static Candidate Of(int32_t minDistance, int32_t index) {
            return {static_cast<uint32_t>(minDistance) << 8 | static_cast<uint32_t>(index)};
        }
        int32_t MinDistance() const { return static_cast<int32_t>(key >> 8); }
        int32_t Index() const { return static_cast<int32_t>(key & 0xFF); }
    };

private:
    static constexpr int kCellBits = 4;
    static constexpr int kCellsPerAxis = 1 << kCellBits;
    static constexpr int kCellSize = 256 / kCellsPerAxis;
    static constexpr int kCells = kCellsPerAxis * kCellsPerAxis * kCellsPerAxis;

    void BuildCell(int cell);
    // Builds block `block` (of the grid of blocks) of the cell into its place `slot`.
    void BuildBlock(int cell, int block, size_t slot);
    // The nearest of candidates [c, end), in order of their smallest distance.
    uint8_t Walk(const Candidate* c, const Candidate* end, int r, int g, int b) const;

    static constexpr int kBlockBits = 5;
    static constexpr int kBlockSize = 256 >> kBlockBits;
    static constexpr int kBlocksPerCell = 1 << (3 * (kBlockBits - kCellBits));

    uint32_t count_;
    uint8_t rgb_[256][3];
    // Per cell: the offset of its candidates in candidates_, or -1 before its first search.
    std::vector<int32_t> start_;
    std::vector<uint16_t> length_;
    // Candidates of all built cells.
    std::vector<Candidate> candidates_;
    // Per cell: where its blocks' entries begin in blockStart_ and
    // blockLength_, or -1 before the cell's first search (the searched colours
    // of an image meet few cells, so only those get places).
    std::vector<int32_t> cellBlocks_;
    // Per block: the offset of its candidates in blockCandidates_, or -1
    // before its first search, and their number.
    std::vector<int32_t> blockStart_;
    std::vector<uint16_t> blockLength_;
    std::vector<Candidate> blockCandidates_;
};

} // namespace rip
