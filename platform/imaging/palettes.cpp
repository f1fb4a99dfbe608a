// Palette generation (IMGGetPalette); the methods are described in palettes.h.
#include "platform/imaging/palettes.h"

#include <algorithm>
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
// Histogram
// ---------------------------------------------------------------------------

// A histogram cell: its colour (the mean of its pixels) and its weight.
struct Cell {
    double weight;
    double r, g, b;
};

// Pixel count and channel sums of one cell. Integers keep the totals exact, so the result does not
// depend on how rows were shared among threads.
struct Bin {
    uint64_t count, r, g, b;
};

// The non-empty cells of a histogram with `bits` bits a channel, in cell order.
bool Histogram(const _RIMAGE* image, int bits, std::vector<Cell>* cells) {
    const int32_t w = RIPGetWidth(image), h = RIPGetHeight(image);
    const int shift = 8 - bits;
    // One cell per combination of the top bits of the three channels: 32768 cells for 5 bits,
    // 262144 for 6.
    const size_t size = size_t(1) << (3 * bits);
    const bool rgb = RIPGetImageType(image) == RIP_TYPE_RGB;
    int threads = 1;
#ifdef _OPENMP
    // Every thread gets a full private histogram, so the thread count is capped at 8 to bound
    // memory. Images under 262144 pixels use one thread, since clearing and merging extra copies
    // would cost more than it saves.
    threads = std::max(1, std::min(omp_get_max_threads(), 8));
    if (int64_t(w) * h < 1 << 18) threads = 1;
#endif
    std::vector<Bin> bins;
    try {
        bins.assign(size * static_cast<size_t>(threads), Bin{0, 0, 0, 0});
    } catch (const std::bad_alloc&) {
        return false;
    }
    bool ok = true;
#pragma omp parallel num_threads(threads)
    {
        int t = 0;
#ifdef _OPENMP
        t = omp_get_thread_num();
#endif
        // Each thread writes only its own slice of bins, so the counting below needs no locks. If
        // the runtime starts fewer threads than requested, the unused slices stay zero and do not
        // disturb the merge.
        Bin* mine = bins.data() + size * static_cast<size_t>(t);
        // RGB images are read in place through the row pointer; other types need a scratch row per
        // thread to be converted into.
        std::vector<uint8_t> buffer(rgb ? 0 : 3 * static_cast<size_t>(w));
#pragma omp for schedule(static)
        for (int32_t row = 0; row < h; ++row) {
            const uint8_t* p = nullptr;
            if (rgb) {
                p = RIPGetRowPtr(image, row);
            } else if (RIPReadRowRGB(image, row, buffer.data())) {
                p = buffer.data();
            }
            // A parallel loop cannot be left early, so a failed row only clears the shared flag
            // and the other rows still run. The flag is checked after the region, before cells is
            // touched.
            if (!p) {
#pragma omp atomic write
                ok = false;
                continue;
            }
            for (int32_t x = 0; x < w; ++x, p += 3) {
                // Red takes the highest bits, then green, then blue. With 5 bits, pixel (200, 100,
                // 50) reduces to (25, 12, 6) and lands in cell 25 * 1024 + 12 * 32 + 6 = 25990.
                const size_t i = (size_t(p[0] >> shift) << (2 * bits)) | (size_t(p[1] >> shift) << bits) |
                                 size_t(p[2] >> shift);
                Bin& bin = mine[i];
                ++bin.count;
                bin.r += p[0];
                bin.g += p[1];
                bin.b += p[2];
            }
        }
    }
    if (!ok) return false;
    cells->clear();
    // Merges the thread slices cell by cell. Empty cells are skipped, which also keeps the
    // divisions for the mean away from zero.
    for (size_t i = 0; i < size; ++i) {
        Bin total{0, 0, 0, 0};
        for (int t = 0; t < threads; ++t) {
            const Bin& b = bins[size * static_cast<size_t>(t) + i];
            total.count += b.count;
            total.r += b.r;
            total.g += b.g;
            total.b += b.b;
        }
        if (!total.count) continue;
        const double c = static_cast<double>(total.count);
        // Storing the true mean rather than the cell centre keeps the precision that the shift
        // dropped from the index.
        cells->push_back({c, total.r / c, total.g / c, total.b / c});
    }
    return true;
}

// ---------------------------------------------------------------------------
// Variance-minimising split (on a 32-level moment cube)
// ---------------------------------------------------------------------------

class VarianceSplit {
public:
    static constexpr int kSide = 33; // 32 levels and a zero border

    explicit VarianceSplit(const std::vector<Cell>& cells)
        : w_(kCube), r_(kCube), g_(kCube), b_(kCube), m2_(kCube) {
        for (const Cell& c : cells) {
            // Levels are stored at 1..32, leaving index 0 as the zero border: a mean of 200 goes
            // to 25 + 1 = 26. Cells from a 6-bit histogram share an entry here, two levels per
            // axis, so the moments are added rather than assigned.
            const int ir = std::clamp(static_cast<int>(c.r) >> 3, 0, 31) + 1;
            const int ig = std::clamp(static_cast<int>(c.g) >> 3, 0, 31) + 1;
            const int ib = std::clamp(static_cast<int>(c.b) >> 3, 0, 31) + 1;
            const size_t i = Index(ir, ig, ib);
            w_[i] += c.weight;
            r_[i] += c.weight * c.r;
            g_[i] += c.weight * c.g;
            b_[i] += c.weight * c.b;
            m2_[i] += c.weight * (c.r * c.r + c.g * c.g + c.b * c.b);
        }
        // Must come after every cell has been added, because from here on the arrays hold running
        // totals instead of single entries.
        for (auto* m : {&w_, &r_, &g_, &b_, &m2_})
            Accumulate(*m);
    }

    std::vector<PaletteColour> Run(int n) {
        std::vector<Box> boxes(static_cast<size_t>(n));
        std::vector<double> variance(static_cast<size_t>(n), 0.0);
        boxes[0] = {0, 32, 0, 32, 0, 32};
        int count = 1, next = 0;
        for (int i = 1; i < n; ++i) {
            // The cut box keeps its lower half in its old slot and the upper half goes to slot i.
            // Both need a new variance, since the old value described the undivided box.
            if (Cut(boxes[next], boxes[i])) {
                // A box of a single level cannot be cut further, so its variance is set to zero to
                // keep it from being chosen.
                variance[next] = Volume(boxes[next]) > 1 ? Variance(boxes[next]) : 0.0;
                variance[i] = Volume(boxes[i]) > 1 ? Variance(boxes[i]) : 0.0;
                count = i + 1;
            } else {
                // The box could not be cut, so it is ruled out for good, and i steps back so that
                // the same slot is tried again with another box. Each failure zeroes a box that
                // was positive or is the first one, so the loop cannot repeat forever.
                variance[next] = 0.0;
                --i;
            }
            next = 0;
            double most = variance[0];
            for (int k = 1; k <= i; ++k)
                if (variance[k] > most) {
                    most = variance[k];
                    next = k;
                }
            // Nothing worth cutting is left, so the palette ends up smaller than n. An image of
            // one colour stops here in the first pass with count still 1.
            if (most <= 0.0) break;
        }
        std::vector<PaletteColour> out;
        for (int i = 0; i < count; ++i) {
            const double weight = Sum(boxes[i], w_);
            // A box can carry no weight when its cells were weighted down to zero; it has no mean
            // and yields no colour.
            if (weight <= 0.0) continue;
            auto mean = [&](const std::vector<double>& m) {
                return static_cast<uint8_t>(
                    std::clamp(std::floor(Sum(boxes[i], m) / weight + 0.5), 0.0, 255.0));
            };
            out.push_back({mean(r_), mean(g_), mean(b_)});
        }
        return out;
    }

private:
    static constexpr size_t kCube = size_t(kSide) * kSide * kSide;
    // Exclusive lower bounds let two neighbouring boxes share the same number at a cut, and they
    // fit the subtraction in Sum directly. The whole cube is 0..32 on each axis.
    struct Box {
        int r0, r1, g0, g1, b0, b1; // lower bounds exclusive, upper inclusive
    };
    enum Axis { kRed, kGreen, kBlue };

    static size_t Index(int r, int g, int b) { return (size_t(r) * kSide + g) * kSide + b; }

    // Converts m in place so that each entry holds the total over all entries with indices up to
    // and including its own. line sums along blue, area adds the lines of the current red slice,
    // and the finished slice r - 1 supplies the rest. Each entry is read before it is overwritten,
    // so the ascending order matters.
    static void Accumulate(std::vector<double>& m) {
        for (int r = 1; r < kSide; ++r) {
            double area[kSide] = {};
            for (int g = 1; g < kSide; ++g) {
                double line = 0.0;
                for (int b = 1; b < kSide; ++b) {
                    line += m[Index(r, g, b)];
                    area[b] += line;
                    m[Index(r, g, b)] = m[Index(r - 1, g, b)] + area[b];
                }
            }
        }
    }

    static int Volume(const Box& x) { return (x.r1 - x.r0) * (x.g1 - x.g0) * (x.b1 - x.b0); }

    // Total of a box by inclusion and exclusion over its eight corners. The zero border makes a
    // lower bound of 0 work without a special case.
    static double Sum(const Box& x, const std::vector<double>& m) {
        return m[Index(x.r1, x.g1, x.b1)] - m[Index(x.r1, x.g1, x.b0)] - m[Index(x.r1, x.g0, x.b1)] +
               m[Index(x.r1, x.g0, x.b0)] - m[Index(x.r0, x.g1, x.b1)] + m[Index(x.r0, x.g1, x.b0)] +
               m[Index(x.r0, x.g0, x.b1)] - m[Index(x.r0, x.g0, x.b0)];
    }

    // The part of Sum that does not depend on the cut position along the axis.
    static double Bottom(const Box& x, Axis a, const std::vector<double>& m) {
        // Holds the four corners on the lower face of the chosen axis. Bottom plus Top at position
        // p equals Sum of the box with its upper bound moved to p, so a scan along the axis only
        // has to recompute Top.
        switch (a) {
        case kRed:
            return -m[Index(x.r0, x.g1, x.b1)] + m[Index(x.r0, x.g1, x.b0)] + m[Index(x.r0, x.g0, x.b1)] -
                   m[Index(x.r0, x.g0, x.b0)];
        case kGreen:
            return -m[Index(x.r1, x.g0, x.b1)] + m[Index(x.r1, x.g0, x.b0)] + m[Index(x.r0, x.g0, x.b1)] -
                   m[Index(x.r0, x.g0, x.b0)];
        default:
            return -m[Index(x.r1, x.g1, x.b0)] + m[Index(x.r1, x.g0, x.b0)] + m[Index(x.r0, x.g1, x.b0)] -
                   m[Index(x.r0, x.g0, x.b0)];
        }
    }

    // The rest of Sum for the box cut at position p along the axis.
    static double Top(const Box& x, Axis a, int p, const std::vector<double>& m) {
        switch (a) {
        case kRed:
            return m[Index(p, x.g1, x.b1)] - m[Index(p, x.g1, x.b0)] - m[Index(p, x.g0, x.b1)] +
                   m[Index(p, x.g0, x.b0)];
        case kGreen:
            return m[Index(x.r1, p, x.b1)] - m[Index(x.r1, p, x.b0)] - m[Index(x.r0, p, x.b1)] +
                   m[Index(x.r0, p, x.b0)];
        default:
            return m[Index(x.r1, x.g1, p)] - m[Index(x.r1, x.g0, p)] - m[Index(x.r0, x.g1, p)] +
                   m[Index(x.r0, x.g0, p)];
        }
    }

    // Weighted squared error around the mean, not divided by the weight, so heavily populated
    // boxes are cut first. Two cells of weight 1 with red 10 and 20 give 500 - 30 * 30 / 2 = 50.
    double Variance(const Box& x) const {
        const double r = Sum(x, r_), g = Sum(x, g_), b = Sum(x, b_), w = Sum(x, w_);
        return w > 0.0 ? Sum(x, m2_) - (r * r + g * g + b * b) / w : 0.0;
    }

    // The best cut along one axis: the largest sum of |mean|^2 weight over the
    // two halves (equivalently, the smallest summed squared error).
    double Maximize(const Box& x, Axis a, int first, int last, int* cut, double wr, double wg, double wb,
                    double ww) const {
        const double br = Bottom(x, a, r_), bg = Bottom(x, a, g_), bb = Bottom(x, a, b_),
                     bw = Bottom(x, a, w_);
        double best = 0.0;
        *cut = -1;
        // p becomes the inclusive upper bound of the lower half. last is excluded, because cutting
        // there would leave the upper half without any levels.
        for (int p = first; p < last; ++p) {
            const double hr = br + Top(x, a, p, r_), hg = bg + Top(x, a, p, g_), hb = bb + Top(x, a, p, b_);
            const double hw = bw + Top(x, a, p, w_);
            // Both halves must have weight: it avoids a division by zero and rejects cuts that
            // would only split off empty space. If no position qualifies, the cut stays -1 and the
            // score 0.
            if (hw <= 0.0 || ww - hw <= 0.0) continue;
            const double lr = wr - hr, lg = wg - hg, lb = wb - hb;
            const double score =
                (hr * hr + hg * hg + hb * hb) / hw + (lr * lr + lg * lg + lb * lb) / (ww - hw);
            if (score > best) {
                best = score;
                *cut = p;
            }
        }
        return best;
    }

    // Tries the best cut on each axis and applies the highest scoring one, with ties going to red,
    // then green. On success one keeps the lower part and two gets the upper part. On failure one
    // is unchanged, while two has already been overwritten with a copy of it.
    bool Cut(Box& one, Box& two) const {
        const double wr = Sum(one, r_), wg = Sum(one, g_), wb = Sum(one, b_), ww = Sum(one, w_);
        int cr, cg, cb;
        const double mr = Maximize(one, kRed, one.r0 + 1, one.r1, &cr, wr, wg, wb, ww);
        const double mg = Maximize(one, kGreen, one.g0 + 1, one.g1, &cg, wr, wg, wb, ww);
        const double mb = Maximize(one, kBlue, one.b0 + 1, one.b1, &cb, wr, wg, wb, ww);
        two = one;
        if (mr >= mg && mr >= mb) {
            // When no axis has a usable cut, all three scores are 0 and this first branch is
            // taken, so the -1 is caught here.
            if (cr < 0) return false;
            one.r1 = two.r0 = cr;
        } else if (mg >= mr && mg >= mb) {
            if (cg < 0) return false;
            one.g1 = two.g0 = cg;
        } else {
            if (cb < 0) return false;
            one.b1 = two.b0 = cb;
        }
        return true;
    }

    // Cumulative totals of weight, weighted red, green and blue, and weighted squared length, in
    // that order.
    std::vector<double> w_, r_, g_, b_, m2_;
};

// ---------------------------------------------------------------------------
// Refinement and colour range
// ---------------------------------------------------------------------------

int Round255(double v) {
    return std::clamp(static_cast<int>(std::floor(v + 0.5)), 0, 255);
}

// K-means on the histogram cells: each cell goes to its nearest palette colour, then each colour
// moves to the weighted mean of its cells. An entry that attracts no cells keeps its colour, so
// the palette size does not change.
void Refine(const std::vector<Cell>& cells, std::vector<PaletteColour>& palette, int rounds) {
    const size_t n = palette.size();
    std::vector<double> sums(4 * n);
    for (int round = 0; round < rounds; ++round) {
        // Built anew each round because the entries may have moved. The cast depends on
        // PaletteColour being three packed bytes, which the static_assert further down enforces.
        rip::NearestColour nearest(reinterpret_cast<const uint8_t(*)[3]>(palette.data()),
                                   static_cast<uint32_t>(n));
        std::fill(sums.begin(), sums.end(), 0.0);
        for (const Cell& c : cells) {
            if (c.weight <= 0.0) continue;
            // The search takes whole channel values, but the sums below use the unrounded means so
            // that rounding errors do not build up.
            const size_t k = nearest.Find(Round255(c.r), Round255(c.g), Round255(c.b));
            sums[4 * k] += c.weight;
            sums[4 * k + 1] += c.weight * c.r;
            sums[4 * k + 2] += c.weight * c.g;
            sums[4 * k + 3] += c.weight * c.b;
        }
        bool moved = false;
        for (size_t k = 0; k < n; ++k) {
            if (sums[4 * k] <= 0.0) continue;
            const PaletteColour c{static_cast<uint8_t>(Round255(sums[4 * k + 1] / sums[4 * k])),
                                  static_cast<uint8_t>(Round255(sums[4 * k + 2] / sums[4 * k])),
                                  static_cast<uint8_t>(Round255(sums[4 * k + 3] / sums[4 * k]))};
            if (c.r != palette[k].r || c.g != palette[k].g || c.b != palette[k].b) {
                palette[k] = c;
                moved = true;
            }
        }
        // With no entry changed, another round would assign the cells the same way, so stopping
        // early gives the same palette.
        if (!moved) break;
    }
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

// Weighs the cells near the most important colour; false when the colour
// range does not apply.
bool WeighColourRange(std::vector<Cell>& cells, const ConvertToPalettedParams& record,
                      PaletteColour* colour) {
    if (!record.colorSensitive || !record.mostImportantColor.IsValid()) return false;
    // The packed value has red in its lowest byte, then green, then blue.
    const uint32_t ref = record.mostImportantColor.GetRGB();
    *colour = {static_cast<uint8_t>(ref & 0xFF), static_cast<uint8_t>((ref >> 8) & 0xFF),
               static_cast<uint8_t>((ref >> 16) & 0xFF)};
    const Lab centre = ToLab(colour->r, colour->g, colour->b);
    // Tolerances in tenths of a Lab unit; at least a tenth.
    const double tl = std::max(record.toleranceL, 1) / 10.0, ta = std::max(record.toleranceA, 1) / 10.0,
                 tb = std::max(record.toleranceB, 1) / 10.0;
    // importance acts as a percentage change: 50 multiplies the weight by 1.5, and -100 or less
    // gives 0, which removes the colours in range from consideration.
    const double factor = std::max(0.0, 1.0 + record.importance / 100.0);
    double kept = 0.0;
    std::vector<double> before;
    before.reserve(cells.size());
    for (Cell& c : cells) {
        before.push_back(c.weight);
        const Lab lab = ToLab(c.r, c.g, c.b);
        const double dl = (lab.L - centre.L) / tl, da = (lab.a - centre.a) / ta, db = (lab.b - centre.b) / tb;
        // The three tolerances are the half-axes of an ellipsoid around the colour, so a cell at
        // the full L tolerance is inside only if a and b match exactly.
        if (dl * dl + da * da + db * db <= 1.0) c.weight *= factor;
        kept += c.weight;
    }
    if (kept <= 0.0) // every colour was inside and given no weight: keep them as they were
        for (size_t i = 0; i < cells.size(); ++i)
            cells[i].weight = before[i];
    return true;
}

std::vector<PaletteColour> Computed(const _RIMAGE* image, const ConvertToPalettedParams& record, int n,
                                    bool optimized) {
    // Declared at function scope because image is later pointed at this copy, which must live
    // until the histogram has been taken. Smoothing a copy leaves the caller's image untouched.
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
    // Five bits match the 32 levels of the split. The optimized path takes six so that the
    // refinement has finer cells to work with. A failed row or allocation gives an empty palette,
    // which the caller reads as failure.
    if (!Histogram(image, optimized ? 6 : 5, &cells) || cells.empty()) return {};
    PaletteColour important{};
    const bool range = optimized && WeighColourRange(cells, record, &important);
    std::vector<PaletteColour> palette;
    try {
        palette = VarianceSplit(cells).Run(n);
    } catch (const std::bad_alloc&) {
        return {};
    }
    // Refinement sees the adjusted weights too, so a favoured colour range keeps its pull on the
    // entries.
    if (optimized) Refine(cells, palette, 12);
    // Puts the exact important colour in place of its nearest entry, keeping the size. This has to
    // follow Refine, which could otherwise move the entry away again.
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
