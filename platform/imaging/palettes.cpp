// Palette generation (IMGGetPalette); the methods are described in palettes.h.
#include "platform/imaging/palettes.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "platform/imaging/imaging.h"
#include "platform/raster/rip_nearest.h"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace img {
namespace {

using ImagePtr = std::unique_ptr<_RIMAGE, void (*)(_RIMAGE*)>;

// Spreads index i over 0..255 and adds half the divisor so the integer division rounds to nearest:
// with 4 levels, i = 1 gives (255 + 1) / 3 = 85. levels must be at least 2, or the divisor is
// zero.
uint8_t Level(int i, int levels) {
    return static_cast<uint8_t>((255 * i + (levels - 1) / 2) / (levels - 1));
}

// ---------------------------------------------------------------------------
// Fixed palettes
// ---------------------------------------------------------------------------

std::vector<PaletteColour> Grays(int n) {
    std::vector<PaletteColour> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        out[i] = {Level(i, n), Level(i, n), Level(i, n)};
    return out;
}

// Adds m greys strictly between black and white, leaving out both ends because the colour cubes
// already hold them. For m = 3 the values are 64, 128 and 191; for m = 0 nothing is added.
void AppendInnerGrays(std::vector<PaletteColour>& out, int m) {
    for (int j = 0; j < m; ++j) {
        const auto v = static_cast<uint8_t>((255 * (j + 1) + (m + 1) / 2) / (m + 1));
        out.push_back({v, v, v});
    }
}

// Finds the colour cube a x b x c with the largest product that fits in n, and on a tie the one
// whose sides are closest. Entries left over become greys, so the result always has n colours. For
// n = 10 the cube is 2 x 2 x 2 and the two spare entries are greys 85 and 170. Below 8 not even
// that cube fits, so a plain grey ramp is returned.
std::vector<PaletteColour> Uniform(int n) {
    if (n < 8) return Grays(n);
    int best[3] = {2, 2, 2};
    int bestProduct = 0, bestSpread = 0;
    // The other two sides are at least 2, so a cannot exceed n / 4. For n = 256 the search settles
    // on 8 x 8 x 4, which beats 16 x 4 x 4 because both give 256 but the spread is 4 instead of
    // 12.
    for (int a = 2; a <= n / 4; ++a)
        for (int b = 2; b <= a && a * b * 2 <= n; ++b) {
            const int c = std::min(b, n / (a * b)); // a >= b >= c
            if (c < 2) continue;
            const int product = a * b * c, spread = a - c;
            if (product > bestProduct || (product == bestProduct && spread < bestSpread)) {
                bestProduct = product;
                bestSpread = spread;
                best[0] = a;
                best[1] = b;
                best[2] = c;
            }
        }
    // most levels to green, then red, then blue
    const int lg = best[0], lr = best[1], lb = best[2];
    std::vector<PaletteColour> out;
    out.reserve(static_cast<size_t>(n));
    for (int r = 0; r < lr; ++r)
        for (int g = 0; g < lg; ++g)
            for (int b = 0; b < lb; ++b)
                out.push_back({Level(r, lr), Level(g, lg), Level(b, lb)});
    AppendInnerGrays(out, n - bestProduct);
    return out;
}

std::vector<PaletteColour> StandardVGA() {
    return {{0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},  {0, 0, 128}, {128, 0, 128},
            {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
            {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
}

// Raises red, then green, then blue, each over one third of the range, so the ramp runs black,
// red, yellow, white. For n = 4, t is 0, 1, 2, 3 and gives exactly those four colours. n must be
// at least 2 because of the division by n - 1.
std::vector<PaletteColour> BlackBody(int n) {
    std::vector<PaletteColour> out(static_cast<size_t>(n));
    auto ramp = [](double v) {
        return static_cast<uint8_t>(std::floor(255.0 * std::clamp(v, 0.0, 1.0) + 0.5));
    };
    for (int i = 0; i < n; ++i) {
        const double t = 3.0 * i / (n - 1);
        out[i] = {ramp(t), ramp(t - 1.0), ramp(t - 2.0)};
    }
    return out;
}

// A 6 x 6 x 6 cube in steps of 51 gives 216 colours, and 40 inner greys bring the total to a fixed
// 256.
std::vector<PaletteColour> SystemPalette() {
    std::vector<PaletteColour> out;
    out.reserve(256);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                out.push_back({static_cast<uint8_t>(51 * r), static_cast<uint8_t>(51 * g),
                               static_cast<uint8_t>(51 * b)});
    AppendInnerGrays(out, 40);
    return out;
}

// ---------------------------------------------------------------------------
// Histogram: every distinct colour of the image with its pixel count
// ---------------------------------------------------------------------------

// A histogram cell: one colour of the image and its weight (its pixel count,
// scaled by the colour range where that applies).
struct Cell {
    uint64_t weight;
    uint8_t r, g, b;
};

// Counts are kept in blocks of 16 x 16 x 16 colours: a photograph's colours
// fill a thin part of the colour cube, so most blocks are never written.
constexpr int kBlockBits = 4;                     // per channel
constexpr uint32_t kBlockSide = 1u << kBlockBits; // 16 levels of a channel
constexpr size_t kBlockCount = size_t(1) << (3 * (8 - kBlockBits));
constexpr size_t kBlockSize = size_t(1) << (3 * kBlockBits);
constexpr int64_t kSortBelow = 1 << 18; // smaller images sort their colours instead of counting them

int Threads(int64_t work) {
    int threads = 1;
#ifdef _OPENMP
    if (work >= (int64_t(1) << 18))
        threads = std::max(1, std::min(omp_get_max_threads(), RIPGetMaxThreads()));
#endif
    return threads;
}

// This thread's number and the number of threads of the parallel region.
struct Slot {
    int tid = 0, nt = 1;
    Slot() {
#ifdef _OPENMP
        tid = omp_get_thread_num();
        nt = omp_get_num_threads();
#endif
    }
};

struct FreeDeleter {
    void operator()(uint32_t* p) const { std::free(p); }
};

inline uint32_t Key(const uint8_t* p) {
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
}

inline Cell CellOf(uint32_t key, uint64_t count) {
    return {count, static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 8),
            static_cast<uint8_t>(key)};
}

// The image's distinct colours in colour order (red, then green, then blue),
// each with its pixel count; the same cells on any number of threads.
bool Histogram(const _RIMAGE* image, std::vector<Cell>* cells) {
    const int32_t w = RIPGetWidth(image), h = RIPGetHeight(image);
    const bool rgb = RIPGetImageType(image) == RIP_TYPE_RGB;
    const int64_t pixels = int64_t(w) * h;
    auto rowOf = [&](int32_t row, std::vector<uint8_t>& buffer) -> const uint8_t* {
        if (rgb) return RIPGetRowPtr(image, row);
        if (buffer.empty()) buffer.resize(3 * static_cast<size_t>(w));
        return RIPReadRowRGB(image, row, buffer.data()) ? buffer.data() : nullptr;
    };
    cells->clear();
    if (pixels < kSortBelow) {
        std::vector<uint32_t> keys;
        keys.reserve(static_cast<size_t>(pixels));
        std::vector<uint8_t> buffer;
        for (int32_t row = 0; row < h; ++row) {
            const uint8_t* p = rowOf(row, buffer);
            if (!p) return false;
            for (int32_t x = 0; x < w; ++x, p += 3)
                keys.push_back(Key(p));
        }
        std::sort(keys.begin(), keys.end());
        for (size_t i = 0; i < keys.size();) {
            size_t j = i + 1;
            while (j < keys.size() && keys[j] == keys[i])
                ++j;
            cells->push_back(CellOf(keys[i], j - i));
            i = j;
        }
        return true;
    }
    // A count for every colour, block after block (see kBlockBits): the
    // table is one zeroed allocation whose pages the system gives only when
    // first written, so the blocks of colours that never occur cost nothing.
    std::unique_ptr<uint32_t, FreeDeleter> store(
        static_cast<uint32_t*>(std::calloc(kBlockCount * kBlockSize, sizeof(uint32_t))));
    if (!store) return false;
    uint32_t* const counts = store.get();
    std::vector<uint8_t> used(kBlockCount, 0);
    constexpr uint32_t kLow = kBlockSide - 1, kHigh = 8 - kBlockBits;
    auto blockOf = [](uint32_t key) {
        return (key >> (16 + kBlockBits)) << (2 * kHigh) |
               ((key >> (8 + kBlockBits)) & ((1u << kHigh) - 1)) << kHigh |
               ((key >> kBlockBits) & ((1u << kHigh) - 1));
    };
    auto slotOf = [](uint32_t key) {
        return ((key >> 16) & kLow) << (2 * kBlockBits) | ((key >> 8) & kLow) << kBlockBits | (key & kLow);
    };
    const int threads = Threads(pixels);
    bool failed = false;
#pragma omp parallel num_threads(threads)
    {
        std::vector<uint8_t> buffer;
        auto add = [&](uint32_t key, uint32_t n) {
            const uint32_t block = blockOf(key);
            uint32_t& count = counts[size_t(block) * kBlockSize + slotOf(key)];
            if (threads == 1) {
                count += n;
                used[block] = 1;
                return;
            }
            std::atomic_ref<uint32_t>(count).fetch_add(n, std::memory_order_relaxed);
            std::atomic_ref<uint8_t> flag(used[block]);
            if (!flag.load(std::memory_order_relaxed)) flag.store(1, std::memory_order_relaxed);
        };
#pragma omp for schedule(dynamic, 8)
        for (int32_t row = 0; row < h; ++row) {
            const uint8_t* p = nullptr;
            try {
                p = rowOf(row, buffer);
            } catch (const std::bad_alloc&) {
            }
            if (!p) {
#pragma omp atomic write
                failed = true;
                continue;
            }
            // Runs of one colour are counted at once.
            uint32_t run = Key(p), n = 1;
            for (int32_t x = 1; x < w; ++x) {
                const uint32_t k = Key(p + 3 * x);
                if (k == run) {
                    ++n;
                } else {
                    add(run, n);
                    run = k;
                    n = 1;
                }
            }
            add(run, n);
        }
    }
    if (failed) return false;
    // The non-empty cells in colour order, each thread a contiguous range of
    // red levels: first how many each range has, then the cells written in
    // place.
    auto visit = [&](uint32_t red, auto&& each) {
        for (uint32_t green = 0; green < 256; ++green)
            for (uint32_t blue = 0; blue < 256; blue += kBlockSide) {
                const uint32_t first = red << 16 | green << 8 | blue, block = blockOf(first);
                if (!used[block]) continue;
                const uint32_t* run = counts + size_t(block) * kBlockSize + slotOf(first);
                for (uint32_t k = 0; k < kBlockSide; ++k)
                    if (run[k]) each(first + k, run[k]);
            }
    };
    std::vector<size_t> starts(static_cast<size_t>(threads) + 1, 0);
    const uint32_t parts = static_cast<uint32_t>(threads);
#pragma omp parallel for num_threads(threads) schedule(static)
    for (uint32_t t = 0; t < parts; ++t) {
        size_t n = 0;
        for (uint32_t red = 256u * t / parts; red < 256u * (t + 1) / parts; ++red)
            visit(red, [&](uint32_t, uint32_t) { ++n; });
        starts[t + 1] = n;
    }
    for (int t = 0; t < threads; ++t)
        starts[static_cast<size_t>(t) + 1] += starts[static_cast<size_t>(t)];
    cells->resize(starts.back());
#pragma omp parallel for num_threads(threads) schedule(static)
    for (uint32_t t = 0; t < parts; ++t) {
        Cell* out = cells->data() + starts[t];
        for (uint32_t red = 256u * t / parts; red < 256u * (t + 1) / parts; ++red)
            visit(red, [&](uint32_t key, uint32_t count) { *out++ = CellOf(key, count); });
    }
    return true;
}

// ---------------------------------------------------------------------------
// Variance-minimising split of the histogram
// ---------------------------------------------------------------------------

// Integer moments of a set of cells: weight, weighted colour sums and the
// weighted sum of squared channel values.
struct Moments {
    uint64_t w = 0, r = 0, g = 0, b = 0, q = 0;
    void Add(const Moments& o) {
        w += o.w;
        r += o.r;
        g += o.g;
        b += o.b;
        q += o.q;
    }
    Moments Minus(const Moments& o) const { return {w - o.w, r - o.r, g - o.g, b - o.b, q - o.q}; }
    // |sum|^2 / weight: what the cells' squared error falls short of q.
    long double Explained() const {
        const long double lr = r, lg = g, lb = b;
        return (lr * lr + lg * lg + lb * lb) / static_cast<long double>(w);
    }
    // The summed squared error of the cells about their mean.
    double Error() const { return w ? static_cast<double>(static_cast<long double>(q) - Explained()) : 0.0; }
};

inline Moments MomentsOf(const Cell& c) {
    const uint64_t r = c.r, g = c.g, b = c.b;
    return {c.weight, c.weight * r, c.weight * g, c.weight * b, c.weight * (r * r + g * g + b * b)};
}

inline uint8_t Channel(const Cell& c, int axis) {
    return axis == 0 ? c.r : axis == 1 ? c.g : c.b;
}

// Boxes of histogram cells, each a contiguous range of the cell array. The
// box whose cells have the largest summed squared error about their mean is
// cut next, along the axis and at the plane that leave the smallest summed
// squared error in the two halves, until there are n boxes or every box holds
// one colour. Each box gives the (rounded) mean colour of its pixels.
class VarianceSplit {
public:
    explicit VarianceSplit(std::vector<Cell>& cells) : cells_(cells) {}

    std::vector<PaletteColour> Run(int n) {
        struct Box {
            size_t begin, end;
            Moments m;
            double error;
        };
        std::vector<Box> boxes;
        Moments all;
        for (const Cell& c : cells_)
            all.Add(MomentsOf(c));
        boxes.push_back({0, cells_.size(), all, all.Error()});
        while (static_cast<int>(boxes.size()) < n) {
            size_t next = boxes.size();
            for (size_t i = 0; i < boxes.size(); ++i)
                if (boxes[i].end - boxes[i].begin > 1 &&
                    (next == boxes.size() || boxes[i].error > boxes[next].error))
                    next = i;
            if (next == boxes.size()) break;
            Box& box = boxes[next];
            Moments low;
            const size_t mid = Cut(box.begin, box.end, box.m, &low);
            const Moments high = box.m.Minus(low);
            const Box second{mid, box.end, high, high.Error()};
            box.end = mid;
            box.m = low;
            box.error = low.Error();
            boxes.push_back(second);
        }
        std::vector<PaletteColour> out;
        out.reserve(boxes.size());
        for (const Box& box : boxes) {
            auto mean = [&](uint64_t s) { return static_cast<uint8_t>((2 * s + box.m.w) / (2 * box.m.w)); };
            out.push_back({mean(box.m.r), mean(box.m.g), mean(box.m.b)});
        }
        return out;
    }

private:
    // Cuts cells [begin, end) (at least two colours, total moments m) in two;
    // the lower part comes first, ending at the returned position, with its
    // moments in *low.
    size_t Cut(size_t begin, size_t end, const Moments& m, Moments* low) {
        for (auto& axis : bins_)
            std::fill(std::begin(axis), std::end(axis), Moments{});
        for (size_t i = begin; i < end; ++i) {
            const Cell& c = cells_[i];
            const Moments cm = MomentsOf(c);
            bins_[0][c.r].Add(cm);
            bins_[1][c.g].Add(cm);
            bins_[2][c.b].Add(cm);
        }
        long double best = -1.0L;
        int bestAxis = 0, bestCut = 0;
        for (int axis = 0; axis < 3; ++axis) {
            Moments below;
            for (int v = 0; v < 255; ++v) {
                below.Add(bins_[axis][v]);
                if (below.w == 0) continue;
                if (below.w == m.w) break;
                const long double score = below.Explained() + m.Minus(below).Explained();
                if (score > best) {
                    best = score;
                    bestAxis = axis;
                    bestCut = v;
                    *low = below;
                }
            }
        }
        const auto mid = std::partition(cells_.begin() + static_cast<std::ptrdiff_t>(begin),
                                        cells_.begin() + static_cast<std::ptrdiff_t>(end),
                                        [&](const Cell& c) { return Channel(c, bestAxis) <= bestCut; });
        return static_cast<size_t>(mid - cells_.begin());
    }

    std::vector<Cell>& cells_;
    Moments bins_[3][256];
};

// ---------------------------------------------------------------------------
// Refinement and colour range
// ---------------------------------------------------------------------------

// k-means rounds over the whole histogram: every cell goes to its nearest
// entry, each entry moves to the (rounded) mean of the pixels it got, until
// no entry moves or the rounds are used up; an entry that gets nothing stays.
// Integer sums: the same palette on any number of threads.
constexpr int kRefineRounds = 12;

void Refine(const std::vector<Cell>& cells, std::vector<PaletteColour>& palette, int rounds) {
    const size_t n = palette.size();
    if (n == 0) return;
    const int threads = Threads(static_cast<int64_t>(cells.size()) * 4);
    const int64_t count = static_cast<int64_t>(cells.size());
    std::vector<Moments> sums(n * static_cast<size_t>(threads));
    for (int round = 0; round < rounds; ++round) {
        std::fill(sums.begin(), sums.end(), Moments{});
#pragma omp parallel num_threads(threads)
        {
            const auto [tid, nt] = Slot();
            rip::NearestColour nearest(reinterpret_cast<const uint8_t(*)[3]>(palette.data()),
                                       static_cast<uint32_t>(n));
            Moments* mine = sums.data() + n * static_cast<size_t>(tid);
            for (int64_t i = count * tid / nt; i < count * (tid + 1) / nt; ++i) {
                const Cell& c = cells[static_cast<size_t>(i)];
                if (c.weight == 0) continue;
                const size_t k = nearest.FindInCell(c.r, c.g, c.b);
                mine[k].Add(MomentsOf(c));
            }
        }
        for (int t = 1; t < threads; ++t)
            for (size_t k = 0; k < n; ++k)
                sums[k].Add(sums[n * static_cast<size_t>(t) + k]);
        bool moved = false;
        for (size_t k = 0; k < n; ++k) {
            const Moments& s = sums[k];
            if (s.w == 0) continue;
            auto mean = [&](uint64_t v) { return static_cast<uint8_t>((2 * v + s.w) / (2 * s.w)); };
            const PaletteColour c{mean(s.r), mean(s.g), mean(s.b)};
            if (c.r != palette[k].r || c.g != palette[k].g || c.b != palette[k].b) {
                palette[k] = c;
                moved = true;
            }
        }
        if (!moved) break;
    }
}

// Whether the record's conversion dithers (error diffusion or ordered
// dither at an intensity above 0).
bool Dithers(const ConvertToPalettedParams& record) {
    return record.ditherIntensity > 0 && record.ditherType >= 1 && record.ditherType <= 4;
}

// Spreads the palette for a dithered conversion. A dither mixes the entries
// around a colour in its proportions, so a colour among the entries keeps
// its tone whatever its distance to the nearest; but a colour that lies
// beyond the entries, where no other entry lies in the direction of its
// error, no mix reaches, and it shows as a flat patch of its nearest entry
// (a bright background or a saturated sky beside the mean colours that
// k-means gives the clusters it falls in). Such colours weigh more,
// 1 + floor(min(n, 32) / 8) / 2 times (n entries: fewer have less to spare),
// and the k-means rounds run again, which moves the outer entries out over
// them. "Beyond" is judged as the dither judges what its error can reach: no
// entry within about 50 degrees of the colour's error from its nearest entry
// and at most four times as far from that entry as its nearest other entry.
// Integer weights: the same palette on any number of threads.
void SpreadForDither(const std::vector<Cell>& cells, std::vector<PaletteColour>& palette) {
    const size_t n = palette.size();
    if (n < 2) return;
    constexpr size_t kNear = 24; // the entries looked at around each entry
    constexpr int64_t kFar = 4;
    auto sq = [](int v) { return int64_t(v) * v; };
    auto dist2 = [&](const PaletteColour& a, const PaletteColour& b) {
        return sq(a.r - b.r) + sq(a.g - b.g) + sq(a.b - b.b);
    };
    // Each entry's nearest other entries, nearest first (ties by index).
    std::vector<uint8_t> near(n * kNear);
    std::vector<size_t> nearCount(n);
    std::vector<std::pair<int64_t, size_t>> order;
    for (size_t i = 0; i < n; ++i) {
        order.clear();
        for (size_t j = 0; j < n; ++j)
            if (const int64_t d = dist2(palette[i], palette[j]); d > 0) order.emplace_back(d, j);
        const size_t keep = std::min(order.size(), kNear);
        std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(keep), order.end());
        for (size_t k = 0; k < keep; ++k)
            near[i * kNear + k] = static_cast<uint8_t>(order[k].second);
        nearCount[i] = keep;
    }
    // Small factors: weights of a colour range times these stay far from
    // overflowing the moments of the largest image.
    const uint64_t plain = 2, beyond = 2 + std::min<uint64_t>(n, 32) / 8;
    std::vector<Cell> weighed = cells;
    const int64_t count = static_cast<int64_t>(weighed.size());
#pragma omp parallel num_threads(Threads(count * 8))
    {
        rip::NearestColour nearest(reinterpret_cast<const uint8_t(*)[3]>(palette.data()),
                                   static_cast<uint32_t>(n));
#pragma omp for schedule(static)
        for (int64_t ci = 0; ci < count; ++ci) {
            Cell& c = weighed[static_cast<size_t>(ci)];
            const size_t k = nearest.FindInCell(c.r, c.g, c.b);
            const PaletteColour& pk = palette[k];
            const int e[3] = {c.r - pk.r, c.g - pk.g, c.b - pk.b};
            const int64_t e2 = sq(e[0]) + sq(e[1]) + sq(e[2]);
            // Within a level or so of its entry a colour is its entry.
            bool reached = e2 < 4 || nearCount[k] == 0;
            const int64_t limit = nearCount[k] ? kFar * kFar * dist2(pk, palette[near[k * kNear]]) : 0;
            for (size_t q = 0; q < nearCount[k] && !reached; ++q) {
                const PaletteColour& pj = palette[near[k * kNear + q]];
                const int d[3] = {pj.r - pk.r, pj.g - pk.g, pj.b - pk.b};
                const int64_t d2 = sq(d[0]) + sq(d[1]) + sq(d[2]);
                if (d2 > limit) break;
                const int64_t s = int64_t(e[0]) * d[0] + int64_t(e[1]) * d[1] + int64_t(e[2]) * d[2];
                reached = s > 0 && 12 * s * s >= 5 * e2 * d2;
            }
            c.weight *= reached ? plain : beyond;
        }
    }
    Refine(weighed, palette, kRefineRounds);
}

// Whether every colour of the histogram is a gray.
bool AllGray(const std::vector<Cell>& cells) {
    return std::all_of(cells.begin(), cells.end(), [](const Cell& c) { return c.r == c.g && c.g == c.b; });
}

// The n grays for a dithered conversion of a gray picture. A dither shows a
// level x between entries a < b as a mix of the two in its proportions, at a
// mean squared error of (x - a)(b - x); where the picture has detail of its
// own the diffusion is damped and x shows more as its nearest entry, so a
// level between two entries costs the sum of the two errors. A level beyond
// the outer entries no mix reaches: it costs its squared distance to the
// nearest, counted kBeyondWeight times, since the grain of a mix mostly
// averages out to the eye but a flat patch of the wrong tone does not. The
// entries that give the least summed cost over the histogram are found
// exactly by dynamic programming over the levels from the darkest to the
// lightest; the outer entries so come to lie at or near the picture's
// extremes. Integer sums: the same palette on any number of threads.
constexpr int64_t kBeyondWeight = 16;

std::vector<PaletteColour> GrayForDither(const std::vector<Cell>& cells, int n) {
    int64_t w[257] = {}, s1[257] = {}, s2[257] = {}; // sums over the levels below each level
    int lo = 255, hi = 0;
    for (const Cell& c : cells) {
        if (c.weight == 0) continue;
        w[c.r + 1] += static_cast<int64_t>(c.weight);
        lo = std::min<int>(lo, c.r);
        hi = std::max<int>(hi, c.r);
    }
    for (int x = 0; x < 256; ++x) {
        const int64_t h = w[x + 1];
        w[x + 1] = w[x] + h;
        s1[x + 1] = s1[x] + h * x;
        s2[x + 1] = s2[x] + h * x * x;
    }
    n = std::min(n, hi - lo + 1);
    if (n <= 0) return {};
    // The summed squared distance of the levels in [from, to) to the level p.
    auto squared = [&](int from, int to, int p) {
        const int64_t W = w[to] - w[from], S1 = s1[to] - s1[from], S2 = s2[to] - s2[from];
        return S2 - 2 * int64_t(p) * S1 + int64_t(p) * p * W;
    };
    // The summed cost of the levels between entries a < b: the mix's error
    // and the nearest entry's.
    auto mix = [&](int a, int b) {
        const int64_t W = w[b] - w[a], S1 = s1[b] - s1[a], S2 = s2[b] - s2[a];
        const int mid = (a + b) / 2 + 1;
        return -S2 + int64_t(a + b) * S1 - int64_t(a) * b * W + squared(a, mid, a) + squared(mid, b, b);
    };
    // The summed cost of the levels in [from, to) shown as the entry p.
    auto square = [&](int from, int to, int p) { return kBeyondWeight * squared(from, to, p); };
    const int m = hi - lo + 1;
    std::vector<int64_t> cost(static_cast<size_t>(m)), next(static_cast<size_t>(m));
    std::vector<int16_t> from(static_cast<size_t>(n) * static_cast<size_t>(m), -1);
    for (int p = 0; p < m; ++p)
        cost[static_cast<size_t>(p)] = square(lo, lo + p, lo + p);
    for (int k = 1; k < n; ++k) {
        for (int p = 0; p < m; ++p) {
            int64_t best = INT64_MAX;
            int16_t arg = -1;
            for (int q = k - 1; q < p; ++q) {
                const int64_t v = cost[static_cast<size_t>(q)] + mix(lo + q, lo + p);
                if (v < best) {
                    best = v;
                    arg = static_cast<int16_t>(q);
                }
            }
            next[static_cast<size_t>(p)] = best;
            from[static_cast<size_t>(k) * static_cast<size_t>(m) + static_cast<size_t>(p)] = arg;
        }
        std::swap(cost, next);
    }
    int64_t best = INT64_MAX;
    int last = n - 1;
    for (int p = n - 1; p < m; ++p)
        if (const int64_t v = cost[static_cast<size_t>(p)] + square(lo + p + 1, hi + 1, lo + p); v < best) {
            best = v;
            last = p;
        }
    std::vector<PaletteColour> out(static_cast<size_t>(n));
    for (int k = n - 1; k >= 0; --k) {
        const auto g = static_cast<uint8_t>(lo + last);
        out[static_cast<size_t>(k)] = {g, g, g};
        if (k > 0) last = from[static_cast<size_t>(k) * static_cast<size_t>(m) + static_cast<size_t>(last)];
    }
    return out;
}

struct Lab {
    double L, a, b;
};

// Converts sRGB values in 0..255 to CIE Lab by way of linear light and XYZ scaled to the D65 white
// point. White comes out at L = 100 with a and b close to 0, and distances are closer to perceived
// differences than in RGB.
Lab ToLab(double r, double g, double b) {
    auto linear = [](double v) {
        v /= 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double lr = linear(r), lg = linear(g), lb = linear(b);
    const double x = (0.4124564 * lr + 0.3575761 * lg + 0.1804375 * lb) / 0.95047;
    const double y = 0.2126729 * lr + 0.7151522 * lg + 0.0721750 * lb;
    const double z = (0.0193339 * lr + 0.1191920 * lg + 0.9503041 * lb) / 1.08883;
    auto f = [](double t) {
        constexpr double d = 6.0 / 29.0;
        // The straight segment replaces the cube root near zero, where its slope grows without
        // limit. The two pieces meet at t = d * d * d, where both give 6/29.
        return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29.0;
    };
    const double fx = f(x), fy = f(y), fz = f(z);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// Weighs the cells near the most important colour: every weight is scaled
// by 100, those inside the tolerances by 100 + importance (at least 0, at most
// 10100); false when the colour range does not apply.
bool WeighColourRange(std::vector<Cell>& cells, const ConvertToPalettedParams& record,
                      PaletteColour* colour) {
    if (!record.colorSensitive || !record.mostImportantColor.IsValid()) return false;
    const uint32_t ref = record.mostImportantColor.GetRGB();
    *colour = {static_cast<uint8_t>(ref & 0xFF), static_cast<uint8_t>((ref >> 8) & 0xFF),
               static_cast<uint8_t>((ref >> 16) & 0xFF)};
    const Lab centre = ToLab(colour->r, colour->g, colour->b);
    // Tolerances in tenths of a Lab unit; at least a tenth.
    const double tl = std::max(record.toleranceL, 1) / 10.0, ta = std::max(record.toleranceA, 1) / 10.0,
                 tb = std::max(record.toleranceB, 1) / 10.0;
    const uint64_t inside =
        static_cast<uint64_t>(std::clamp(100 + int64_t(record.importance), int64_t(0), int64_t(10100)));
    const int64_t count = static_cast<int64_t>(cells.size());
    std::vector<uint8_t> within(cells.size());
#pragma omp parallel for num_threads(Threads(count * 64)) schedule(static)
    for (int64_t i = 0; i < count; ++i) {
        const Cell& c = cells[static_cast<size_t>(i)];
        const Lab lab = ToLab(c.r, c.g, c.b);
        const double dl = (lab.L - centre.L) / tl, da = (lab.a - centre.a) / ta, db = (lab.b - centre.b) / tb;
        within[static_cast<size_t>(i)] = dl * dl + da * da + db * db <= 1.0;
    }
    bool outside = false;
    for (size_t i = 0; i < cells.size(); ++i)
        outside = outside || !within[i];
    // Every colour inside and given no weight: keep them as they were.
    if (inside == 0 && !outside) return true;
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i].weight *= within[i] ? inside : 100;
    // Colours of no weight take no part.
    std::erase_if(cells, [](const Cell& c) { return c.weight == 0; });
    return true;
}

std::vector<PaletteColour> Computed(const _RIMAGE* image, const ConvertToPalettedParams& record, int n,
                                    bool optimized) {
    ImagePtr smoothed(nullptr, RIPDestroyImage);
    if (record.smoothing > 0) {
        const int32_t w = RIPGetWidth(image), h = RIPGetHeight(image);
        smoothed.reset(RIPCreateImageEx2(RIP_TYPE_RGB, w, h, 0, 0, 1, nullptr, nullptr, nullptr));
        if (!smoothed || !RIPConvertImageToImage(nullptr, smoothed.get(), 0, 0, image, 0, 0, w, h)) return {};
        IMGSmoothParams block{std::min(record.smoothing, 100)};
        if (!IMGDoEffect(46, &block, smoothed.get(), nullptr, nullptr, smoothed.get(), nullptr, nullptr,
                         nullptr, nullptr))
            return {};
        image = smoothed.get();
    }
    std::vector<Cell> cells;
    if (!Histogram(image, &cells) || cells.empty()) return {};
    PaletteColour important{};
    const bool range = optimized && WeighColourRange(cells, record, &important);
    std::vector<PaletteColour> palette;
    const bool dithered = optimized && Dithers(record) && cells.size() > static_cast<size_t>(n);
    try {
        if (dithered && AllGray(cells)) {
            palette = GrayForDither(cells, n);
        } else {
            palette = VarianceSplit(cells).Run(n);
            if (optimized) {
                Refine(cells, palette, kRefineRounds);
                if (Dithers(record) && cells.size() > palette.size()) SpreadForDither(cells, palette);
            }
        }
    } catch (const std::bad_alloc&) {
        return {};
    }
    if (range && record.importance > 0 && !palette.empty()) {
        rip::NearestColour nearest(reinterpret_cast<const uint8_t(*)[3]>(palette.data()),
                                   static_cast<uint32_t>(palette.size()));
        palette[nearest.Find(important.r, important.g, important.b)] = important;
    }
    return palette;
}

} // namespace

std::vector<PaletteColour> GeneratePalette(const _RIMAGE* image, const ConvertToPalettedParams& record,
                                           int n) {
    // Types 1 and 6 ignore n and return 16 and 256 colours, and the computed types may return
    // fewer than n. An unknown type gives an empty palette.
    switch (record.paletteType) {
    case 0:
        return Uniform(n);
    case 1:
        return StandardVGA();
    case 2:
        return Computed(image, record, n, false);
    case 3:
        return Computed(image, record, n, true);
    case 4:
        return BlackBody(n);
    case 5:
        return Grays(n);
    case 6:
        return SystemPalette();
    default:
        return {};
    }
}

} // namespace img

static_assert(sizeof(img::PaletteColour) == 3, "palette colours are packed RGB bytes");

__RPALETTE* IMGGetPalette(const _RIMAGE* image, ConvertToPalettedParams* params,
                          const ColorSystem::ColorContext*, void*) {
    if (!image || !params || RIPGetWidth(image) <= 0 || RIPGetHeight(image) <= 0) return nullptr;
    // The lower limit of 2 is needed by the ramps, which divide by n - 1; a request for 0 colours
    // is treated as 2.
    const int n = std::clamp(params->colors, 2, 256);
    std::vector<img::PaletteColour> colours;
    try {
        colours = img::GeneratePalette(image, *params, n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (colours.empty()) return nullptr;
    // Sized by what was generated, not by n, since the two can differ: type 1 gives 16 entries
    // even when 8 colours were requested.
    __RPALETTE* palette = RIPCreatePalette(RIP_PALETTE_RGB, static_cast<uint32_t>(colours.size()));
    if (!palette) return nullptr;
    for (size_t i = 0; i < colours.size(); ++i)
        RIPSetPaletteEntry(palette, static_cast<int32_t>(i), colours[i].r, colours[i].g, colours[i].b);
    return palette;
}
