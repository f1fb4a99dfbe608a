// Dithering: thresholds, the Bayer matrix, halftone screens, error diffusion,
// and nearest-colour search in palettes.
#include "platform/raster/rip_dither.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>
#include <numeric>
#include <thread>

#include <omp.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

namespace rip {
namespace {

// Allocator of 16-byte aligned storage (for vector loads of table rows).
template <class T> struct AlignedAllocator {
    using value_type = T;
    AlignedAllocator() = default;
    template <class U> AlignedAllocator(const AlignedAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(16))); }
    void deallocate(T* p, size_t) { ::operator delete(p, std::align_val_t(16)); }
    friend bool operator==(const AlignedAllocator&, const AlignedAllocator&) { return true; }
};

// a / b rounded half away from zero (b > 0).
inline int RoundDiv(int a, int b) {
    return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
}

[[maybe_unused]] inline int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
inline int64_t Mod(int64_t a, int64_t b) {
    int64_t m = a % b;
    return m < 0 ? m + b : m;
}

// Moves a threshold toward 128 by intensity percent (0: 128, 100: unchanged).
inline uint8_t Adjust(int t, int intensity) {
    return static_cast<uint8_t>(std::clamp(128 + RoundDiv((t - 128) * intensity, 100), 1, 255));
}

// The threshold of rank k (0 = first to turn white) among n.
inline int RankThreshold(int64_t k, int64_t n) {
    return static_cast<int>(std::max<int64_t>(1, (k * 256 + 128) / n));
}

// Waits until another thread has published at least `need` in progress;
// known holds the last value read (and is left at the one that sufficed).
void WaitFor(const std::atomic<int32_t>& progress, int32_t need, int32_t& known) {
    for (unsigned spins = 0; known < need; ++spins) {
        known = progress.load(std::memory_order_acquire);
        if (known >= need) break;
        if (spins < 4096) {
#if defined(__SSE2__)
            _mm_pause();
#endif
        } else {
            std::this_thread::yield();
        }
    }
}

// Fills out[period .. n) by repeating out[0 .. period).
void Replicate(uint8_t* out, int32_t n, int32_t period) {
    int32_t filled = std::min(period, n);
    while (filled < n) {
        const int32_t len = std::min(filled, n - filled);
        std::memcpy(out + filled, out, len);
        filled += len;
    }
}

// ---------------------------------------------------------------------------
// Threshold patterns
// ---------------------------------------------------------------------------

constexpr uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},    {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21},
};

class BayerPattern : public ThresholdPattern {
public:
    explicit BayerPattern(int32_t intensity) {
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                t_[r][c] = Adjust(RankThreshold(kBayer[r][c], 64), intensity);
    }
    void Row(int32_t x, int32_t r, int32_t n, uint8_t* out) const override {
        for (int32_t i = 0; i < std::min(n, 8); ++i)
            out[i] = t_[r & 7][(x + i) & 7];
        Replicate(out, n, 8);
    }
    int64_t PeriodY() const override { return 8; }

private:
    uint8_t t_[8][8];
};

// A halftone screen at any angle and cell size. Each pixel's centre is
// placed in screen coordinates (u along the screen angle, v across it, one
// unit a cell), and its position inside its cell picks an entry of a table of
// M x M positions (rounded to the nearest, so that positions mirrored about
// the cell centre pick mirrored entries). The shape's spot function orders
// the entries from the cell centre outward; the entries are ranked by the
// share of pixels that fall on them, so that a flat gray g turns 1 - g / 255
// of the pixels black whatever the angle, and entries of one spot value share
// one rank and turn black together, which keeps every dot symmetric. Where a
// cell holds few pixels, the cells of a 4 x 4 block take turns (in Bayer
// order) at the pixels of a rank, so that the tone still steps finely.
class ScreenPattern : public ThresholdPattern {
public:
    static std::unique_ptr<ScreenPattern> Make(int32_t shape, double angleDegrees, double cell,
                                               int32_t intensity) {
        if (shape < RIP_SCREEN_ROUND || shape > RIP_SCREEN_ELLIPSE) return nullptr;
        auto p = std::unique_ptr<ScreenPattern>(new ScreenPattern);
        // Counter-clockwise in device coordinates (y up) is clockwise in
        // memory rows (y down).
        const double theta = -angleDegrees * std::numbers::pi / 180.0;
        const double c = std::cos(theta), sn = std::sin(theta);
        p->ux_ = c / cell;
        p->ur_ = sn / cell;
        p->vx_ = -sn / cell;
        p->vr_ = c / cell;
        int log2M = 7;
        while (log2M < 10 && (1 << log2M) < 4 * cell)
            ++log2M;
        p->shift_ = 32 - log2M;
        const int32_t M = 1 << log2M;
        p->mask_ = static_cast<uint32_t>(M - 1);
        const size_t entries = static_cast<size_t>(M) * M;

        // The spot value of every entry (smaller: nearer the dot's core).
        std::vector<double> spot(entries);
        for (int32_t j = 0; j < M; ++j)
            for (int32_t i = 0; i < M; ++i) {
                const double fu = static_cast<double>(i) / M - 0.5, fv = static_cast<double>(j) / M - 0.5;
                double d;
                switch (shape) {
                case RIP_SCREEN_ROUND:
                    d = fu * fu + fv * fv;
                    break;
                case RIP_SCREEN_LINE:
                    d = std::fabs(fv);
                    break;
                case RIP_SCREEN_SQUARE:
                    d = std::max(std::fabs(fu), std::fabs(fv));
                    break;
                default: // elliptical: axes 1 : 0.6, the long one along the screen angle
                    d = fu * fu + (fv / 0.6) * (fv / 0.6);
                    break;
                }
                spot[static_cast<size_t>(j) * M + i] = d;
            }

        // How many pixels of a sample window fall on each entry.
        std::vector<uint32_t> hits(entries, 0);
        const int32_t window = static_cast<int32_t>(std::clamp(16.0 * cell, 256.0, 1024.0));
        for (int32_t r = 0; r < window; ++r)
            p->Walk(0, r, window, [&](uint32_t e, uint32_t) { ++hits[e]; });

        // Ranks: entries in spot order; one spot value is one group, which
        // covers [lo, lo + span) of the pixels, both kept in 1/65535ths.
        std::vector<uint32_t> order(entries);
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return spot[a] < spot[b]; });
        const double total = static_cast<double>(window) * window;
        p->group_.assign(entries, 0);
        double below = 0;
        for (size_t g = 0; g < entries;) {
            size_t end = g;
            double count = 0;
            while (end < entries && spot[order[end]] == spot[order[g]])
                count += hits[order[end++]];
            const uint32_t lo = static_cast<uint32_t>(std::lround(below / total * 65535.0));
            const uint32_t hi = static_cast<uint32_t>(std::lround((below + count) / total * 65535.0));
            for (size_t e = g; e < end; ++e)
                p->group_[order[e]] = lo | (hi - lo) << 16;
            below += count;
            g = end;
        }
        // A pixel whose key (its share of the darkness order, 0 .. 65535)
        // is k turns black below gray 255 (1 - k / 65535) + 1, so that a flat
        // gray g turns 1 - g / 255 of the pixels black.
        p->lut_.resize(65536);
        for (uint32_t k = 0; k < 65536; ++k) {
            const int t = std::clamp(static_cast<int>((65535 - k) * 255 / 65535) + 1, 1, 255);
            p->lut_[k] = Adjust(t, intensity);
        }
        p->period_ = p->FindPeriod();
        return p;
    }

    void Row(int32_t x, int32_t r, int32_t n, uint8_t* out) const override {
        const uint32_t* const group = group_.data();
        const uint8_t* const lut = lut_.data();
        int32_t i = 0;
        // A group's pixels take its share in turns, cell by cell: the key
        // lies (turn + 1/2) / 64 of the way through the group.
        Walk(x, r, n, [&](uint32_t e, uint32_t cellBits) {
            const uint32_t g = group[e];
            const uint32_t key = (g & 0xFFFF) + (((g >> 16) * kTurn[cellBits]) >> 7);
            out[i++] = lut[key];
        });
    }
    int64_t PeriodY() const override { return period_; }

private:
    ScreenPattern() = default;

    // 2 turn + 1 of the cells of an 8 x 8 block, by (v mod 8) * 8 + (u mod 8):
    // the Bayer order, so that the cells that have had their turn at any
    // moment are spread evenly.
    static constexpr std::array<uint8_t, 64> kTurn = [] {
        std::array<uint8_t, 64> t{};
        for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 8; ++u)
                t[v * 8 + u] = static_cast<uint8_t>(2 * kBayer[v][u] + 1);
        return t;
    }();

    // Calls f(entry, cell bits) for pixels x .. x + n - 1 of memory row r.
    // Positions are 32.32 fixed-point cell units, advanced pixel by pixel
    // from the row's exactly computed start.
    template <class F> void Walk(int32_t x, int32_t r, int32_t n, F&& f) const {
        constexpr double kOne = 4294967296.0;
        const double cx = x + 0.5, cr = r + 0.5;
        const double u0 = cx * ux_ + cr * ur_, v0 = cx * vx_ + cr * vr_;
        auto fixed = [&](double v) {
            // The integer part modulo 2^30 (only its low bits are used) and
            // the fraction, as one 64-bit number.
            const double fl = std::floor(v);
            const int64_t whole = static_cast<int64_t>(std::fmod(fl, 1073741824.0));
            return static_cast<uint64_t>(whole) * (uint64_t(1) << 32) +
                   static_cast<uint64_t>(std::llround((v - fl) * kOne));
        };
        const uint64_t half = uint64_t(1) << (shift_ - 1);
        uint64_t u = fixed(u0) + half, v = fixed(v0) + half;
        const uint64_t du = static_cast<uint64_t>(std::llround(ux_ * kOne));
        const uint64_t dv = static_cast<uint64_t>(std::llround(vx_ * kOne));
        const unsigned shift = shift_;
        const uint32_t mask = mask_;
        for (int32_t k = 0; k < n; ++k, u += du, v += dv) {
            const uint32_t iu = static_cast<uint32_t>(u >> shift) & mask;
            const uint32_t iv = static_cast<uint32_t>(v >> shift) & mask;
            const uint32_t cellBits = static_cast<uint32_t>(((v >> 32) & 7) * 8 + ((u >> 32) & 7));
            f(iv * (mask + 1) + iu, cellBits);
        }
    }

    // Rows repeat when every coefficient times the period is a whole number
    // of 8 cells (a block of turns); 0 when not within 512 rows.
    int64_t FindPeriod() const {
        const double unit = 8.0;
        for (int64_t P = 1; P <= 512; ++P) {
            bool whole = true;
            for (double c : {ux_, ur_, vx_, vr_}) {
                const double cells = P * c / unit;
                whole = whole && std::fabs(cells - std::round(cells)) < 1e-9;
            }
            if (whole) return P;
        }
        return 0;
    }

    double ux_ = 1, ur_ = 0, vx_ = 0, vr_ = 1; // screen coordinates of a memory offset (x, r)
    unsigned shift_ = 25;
    uint32_t mask_ = 127;
    int64_t period_ = 0;
    std::vector<uint32_t> group_; // per entry: its group's start (low 16 bits) and share (high 16 bits)
    std::vector<uint8_t> lut_;    // threshold by key
};

// ---------------------------------------------------------------------------
// 1-bit renderers
// ---------------------------------------------------------------------------

class ThresholdBW : public BWRenderer {
public:
    ThresholdBW(uint8_t t, int32_t width) : t_(t), width_(width) {}
    void Row(const uint8_t* gray, int32_t, int32_t, uint8_t* packed) override {
        PackGEConst(gray, t_, width_, packed);
    }
    int32_t Width() const override { return width_; }
    std::unique_ptr<BWRenderer> Clone() const override { return std::make_unique<ThresholdBW>(t_, width_); }

private:
    uint8_t t_;
    int32_t width_;
};

class PatternBW : public BWRenderer {
public:
    PatternBW(std::shared_ptr<const ThresholdPattern> pattern, int32_t width)
        : pattern_(std::move(pattern)), width_(width), periodY_(pattern_->PeriodY()),
          row_(static_cast<size_t>(width)) {
        // Rows of thresholds repeat every periodY_ rows: keep them while they fit.
        if (periodY_ > 0 && periodY_ * static_cast<int64_t>(width) <= (int64_t(8) << 20))
            cache_.resize(static_cast<size_t>(periodY_));
    }
    void Row(const uint8_t* gray, int32_t x, int32_t r, uint8_t* packed) override {
        const uint8_t* thr = row_.data();
        if (!cache_.empty()) {
            if (x != cacheX_) {
                for (auto& c : cache_)
                    c.clear();
                cacheX_ = x;
            }
            std::vector<uint8_t>& c = cache_[static_cast<size_t>(Mod(r, periodY_))];
            if (c.empty()) {
                try {
                    c.resize(static_cast<size_t>(width_));
                    pattern_->Row(x, r, width_, c.data());
                } catch (const std::bad_alloc&) {
                    c.clear();
                }
            }
            if (!c.empty()) thr = c.data();
        }
        if (thr == row_.data()) pattern_->Row(x, r, width_, row_.data());
        PackGE(gray, thr, width_, packed);
    }
    int32_t Width() const override { return width_; }
    std::unique_ptr<BWRenderer> Clone() const override {
        return std::make_unique<PatternBW>(pattern_, width_);
    }

private:
    std::shared_ptr<const ThresholdPattern> pattern_;
    int32_t width_;
    int64_t periodY_;
    std::vector<uint8_t> row_;
    int32_t cacheX_ = -1;
    std::vector<std::vector<uint8_t>> cache_;
};

struct Kernel {
    int div;
    int a1, a2; // same row: x + 1, x + 2
    int b[5];   // next row: x - 2 .. x + 2
    int c[5];   // row after: x - 2 .. x + 2
};
constexpr Kernel kFloyd{16, 7, 0, {0, 3, 5, 1, 0}, {0, 0, 0, 0, 0}};
constexpr Kernel kJarvis{48, 7, 5, {3, 5, 7, 5, 3}, {1, 3, 5, 3, 1}};
constexpr Kernel kStucki{42, 8, 4, {2, 4, 8, 4, 2}, {1, 2, 4, 2, 1}};
constexpr Kernel kSierra{32, 5, 3, {2, 4, 5, 4, 2}, {0, 2, 3, 2, 0}};

// The shares of one pixel's error. The shares of a (scaled) error add up to it
// exactly: the rounding remainder goes to the pixel below.
void SplitError(const Kernel& k, int e, int16_t* a1, int16_t* a2, int16_t* b, int16_t* c) {
    int sum = 0;
    auto part = [&](int w) {
        const int v = RoundDiv(e * w, k.div);
        sum += v;
        return static_cast<int16_t>(v);
    };
    *a1 = part(k.a1);
    *a2 = part(k.a2);
    for (int i = 0; i < 5; ++i)
        b[i] = part(k.b[i]);
    for (int i = 0; i < 5; ++i)
        c[i] = part(k.c[i]);
    b[2] = static_cast<int16_t>(b[2] + (e - sum));
}

// Error diffusion to 1 bit. The pixel value v = gray + diffused error decides
// the bit (v >= 128 white); its error e = v - (0 or 255), scaled by
// intensity, is shared out by the kernel. All shares are tabled by v: the two
// of the same row (16.16 fixed-point fractions of the error, rounded), which
// lie on the row's critical path, and the ten of the two following rows, with
// the rounding remainder on the pixel below so that all shares add up to the
// scaled error exactly, as vectors that are added to two sliding windows
// (lane k of a window is position x - 2 + k; its lowest lane is done after
// each pixel).
// The error a pixel has received is bounded to +-256 before the pixel is
// rendered (unreachable for real images; it keeps v inside the table).
//
// Two rows are rendered together, the second kLag pixels behind the first, in
// blocks of 8 pixels, so that their two dependency chains overlap. Four row
// buffers form a ring: row y reads buffer y, adds its shares to buffers y + 1
// and y + 2, and its buffer is cleared for row y + 4 once it is done. The
// pixels of a block are prepared into a scratch row that advances with the
// block.
template <const Kernel& K> class ErrorDiffusionBW : public BWRenderer {
    static constexpr int kVMin = -1024, kVMax = 1279, kSize = kVMax - kVMin + 1;
    static constexpr bool kRow2 = K.c[0] || K.c[1] || K.c[2] || K.c[3] || K.c[4];
    static constexpr int kPad = 8;
    static constexpr int32_t kLag = 64;

public:
    ErrorDiffusionBW(int32_t intensity, int32_t width)
        : width_(width), w1_(SameRowWeight(K.a1, intensity)), w2_(SameRowWeight(K.a2, intensity)) {
        table_.assign(static_cast<size_t>(kSize) * 16, 0);
        same_.assign(static_cast<size_t>(kSize) * 2, 0);
        for (int v = kVMin; v <= kVMax; ++v) {
            const int e = v - (v >= 128 ? 255 : 0);
            const int total = RoundDiv(e * intensity, 100);
            const int a1 = static_cast<int>(SameRow(e, w1_)), a2 = static_cast<int>(SameRow(e, w2_));
            int16_t* const shares = &table_[16 * static_cast<size_t>(v - kVMin)];
            // The rest of the scaled error goes to the next rows, in the
            // kernel's proportions.
            const int rest = total - a1 - a2, weights = K.div - K.a1 - K.a2;
            int sum = 0;
            for (int k = 0; k < 5; ++k) {
                shares[k] = static_cast<int16_t>(RoundDiv(rest * K.b[k], weights));
                shares[8 + k] = static_cast<int16_t>(RoundDiv(rest * K.c[k], weights));
                sum += shares[k] + shares[8 + k];
            }
            shares[2] = static_cast<int16_t>(shares[2] + rest - sum);
            same_[static_cast<size_t>(v - kVMin)] = a1;
            same_[static_cast<size_t>(kSize + v - kVMin)] = a2;
        }
        // The four row buffers and the scratch row share one block, each
        // starting at its own offset within a 4 KiB page.
        rowLen_ = static_cast<size_t>(width) + 2 * kPad;
        const size_t span = (2 * rowLen_ * sizeof(int16_t) + 4095) / 4096 * 4096 + 4096;
        storage_.assign(5 * span / sizeof(int16_t), 0);
        auto row = [&](size_t k) { return storage_.data() + (k * span + k * 832) / sizeof(int16_t); };
        for (size_t k = 0; k < 4; ++k)
            ring_[k] = row(k) + kPad;
        scratch_ = row(4) + 2 * kPad;
    }

    int RowsAtOnce() const override { return 2; }
    int32_t Width() const override { return width_; }

    void Row(const uint8_t* gray, int32_t, int32_t, uint8_t* packed) override {
        Lane l = MakeLane(gray, packed, 0);
        RunTo(l, 0, width_, scratch_);
        Finish(l);
        Advance(1);
    }

    void Rows(const uint8_t* const* gray, int32_t n, int32_t x, int32_t r, uint8_t* const* packed) override {
        const int32_t w = width_;
        if (n != 2 || w < kLag + 16) {
            BWRenderer::Rows(gray, n, x, r, packed);
            return;
        }
        Lane l0 = MakeLane(gray[0], packed[0], 0);
        Lane l1 = MakeLane(gray[1], packed[1], 1);
        RunTo(l0, 0, kLag, scratch_);
        int32_t t = kLag;
        for (; t + 8 <= w; t += 8)
            Block(l0, l1, t, scratch_);
        RunTo(l0, t, w, scratch_);
        Finish(l0);
        RunTo(l1, t - kLag, w, scratch_);
        Finish(l1);
        Advance(2);
    }

    bool RowsIndependent() const override { return false; }

    // A wavefront over row pairs: thread k renders pairs k, k + T, k + 2 T, ...
    // (T threads), each pair as Rows does. A pair publishes how far its second
    // row has come; the next pair reads its diffused errors only below that
    // point less the kernel's reach, so every pixel sees exactly the errors
    // it sees in order, and the bits are those of the serial render. The
    // error rows form a ring of 2 T + 2: when a thread starts a pair, every
    // pair T or more before it is done (pairs finish in order, and the
    // thread's own previous pair is T before), and it clears its own rows
    // when done, before its next pair can need them again.
    void RenderRegion(int32_t h, int32_t x, int32_t r, const RowSource& source, const RowSink& sink,
                      int threads) override {
        const int32_t w = width_;
        const int32_t pairs = (h + 1) / 2;
        threads = std::clamp(threads, 1, std::max(1, pairs));
        if (threads == 1 || w < kLag + 16) {
            BWRenderer::RenderRegion(h, x, r, source, sink, 1);
            return;
        }
        const size_t ringSize = 2 * static_cast<size_t>(threads) + 2;
        // Rows of the ring a little more than a page apart, as in the serial ring.
        const size_t stride = ((rowLen_ * sizeof(int16_t) + 4095) / 4096 * 4096 + 832) / sizeof(int16_t);
        std::vector<int16_t> ringStore(ringSize * stride, 0);
        // One cache line per pair, so that publishing does not disturb the
        // neighbouring pairs.
        struct alignas(64) Progress {
            std::atomic<int32_t> done{0};
        };
        std::vector<Progress> progress(static_cast<size_t>(pairs));
        auto ring = [&](int32_t row) {
            return ringStore.data() + (static_cast<size_t>(row) % ringSize) * stride + kPad;
        };
        constexpr int32_t kDone = INT32_MAX;
        bool failed = false;
#pragma omp parallel num_threads(threads)
        {
            const int tid = omp_get_thread_num(), nt = omp_get_num_threads();
            RowScratch rows[2];
            std::vector<int16_t> scratchStore;
            std::vector<uint8_t> packed[2];
            bool ok = true;
            try {
                scratchStore.assign(2 * rowLen_ + 16, 0);
                for (auto& b : packed)
                    b.assign(static_cast<size_t>(w) / 8 + 2, 0);
                // Rows are read into this thread's scratch: make it now, while
                // a failure can still stop every thread before any waits.
                if (2 * tid < h) source(2 * tid, rows[0]);
                if (2 * tid + 1 < h) source(2 * tid + 1, rows[1]);
            } catch (const std::bad_alloc&) {
                ok = false;
            }
            const bool anyFailed = AnyThreadFailed(failed, !ok);
            int16_t* const scratch = scratchStore.empty() ? nullptr : scratchStore.data() + 2 * kPad;
            for (int32_t p = tid; !anyFailed && p < pairs; p += nt) {
                const int32_t y = 2 * p, n = std::min(2, h - y);
                // Waits until the pair before has published at least `need`.
                int32_t known = p == 0 ? kDone : 0;
                auto wait = [&](int32_t need) {
                    if (known < need) WaitFor(progress[p - 1].done, need, known);
                };
                auto publish = [&](int32_t done) { progress[p].done.store(done, std::memory_order_release); };
                // A block of row 0 at t reads errors up to t + 7: final once the
                // pair before is 3 pixels further (its windows lag 2 behind).
                constexpr int32_t kAhead = 8 + 2 + 1;
                Lane l0{}, l1{};
                l0.gray = source(y, rows[0]);
                l0.A = ring(y);
                l0.B = ring(y + 1);
                l0.C = ring(y + 2);
                l0.packed = packed[0].data();
                if (n == 2) {
                    l1.gray = source(y + 1, rows[1]);
                    l1.A = ring(y + 1);
                    l1.B = ring(y + 2);
                    l1.C = ring(y + 3);
                    l1.packed = packed[1].data();
                }
                if (n == 2) {
                    wait(kLag + kAhead);
                    RunTo(l0, 0, kLag, scratch);
                    int32_t t = kLag;
                    for (; t + 8 <= w; t += 8) {
                        wait(t + kAhead);
                        Block(l0, l1, t, scratch);
                        if ((t & 63) == 56) publish(t + 8 - kLag);
                    }
                    wait(kDone);
                    RunTo(l0, t, w, scratch);
                    Finish(l0);
                    for (int32_t x1 = t - kLag; x1 < w; x1 += 64) {
                        const int32_t end = std::min(w, x1 + 64);
                        RunTo(l1, x1, end, scratch);
                        if (end < w) publish(end);
                    }
                    Finish(l1);
                } else {
                    wait(kDone);
                    RunTo(l0, 0, w, scratch);
                    Finish(l0);
                }
                publish(kDone);
                sink(y, l0.packed);
                if (n == 2) sink(y + 1, l1.packed);
                std::fill(ring(y) - kPad, ring(y) - kPad + rowLen_, 0);
                std::fill(ring(y + 1) - kPad, ring(y + 1) - kPad + rowLen_, 0);
            }
        }
        if (failed) throw std::bad_alloc();
    }

private:
    // Eight 16-bit partial sums; Push adds a pixel's shares, returns the
    // finished lowest lane and moves the window one position on.
    struct Window {
#if defined(__SSE2__)
        __m128i v = _mm_setzero_si128();
        int Push(const int16_t* shares) {
            v = _mm_add_epi16(v, _mm_load_si128(reinterpret_cast<const __m128i*>(shares)));
            const int done = static_cast<int16_t>(_mm_cvtsi128_si32(v));
            v = _mm_srli_si128(v, 2);
            return done;
        }
        void Store(int16_t* out) const {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
        }
#else
        int16_t lanes[8] = {};
        int Push(const int16_t* shares) {
            for (int k = 0; k < 8; ++k)
                lanes[k] = static_cast<int16_t>(lanes[k] + shares[k]);
            const int done = lanes[0];
            for (int k = 0; k < 7; ++k)
                lanes[k] = lanes[k + 1];
            lanes[7] = 0;
            return done;
        }
        void Store(int16_t* out) const {
            std::memcpy(out, lanes, sizeof lanes);
        }
#endif
    };

    // One row in flight.
    struct Lane {
        const uint8_t* gray;
        const int16_t* A; // its diffused error
        int16_t* B;       // the next row's
        int16_t* C;       // the row after's
        uint8_t* packed;
        ptrdiff_t c1 = 0, c2 = 0;
        Window r1, r2;
    };

    Lane MakeLane(const uint8_t* gray, uint8_t* packed, int k) {
        Lane l;
        l.gray = gray;
        l.A = ring_[(head_ + k) & 3];
        l.B = ring_[(head_ + k + 1) & 3];
        l.C = ring_[(head_ + k + 2) & 3];
        l.packed = packed;
        return l;
    }

    const int16_t* Shares() const {
        return table_.data() - 16 * kVMin;
    }
    // The same-row shares of v: at x + 1 (SameNext()[v]) and x + 2 (SameNext()[v + kSize]).
    const int32_t* SameNext() const {
        return same_.data() - kVMin;
    }

    // A same-row weight as a 16.16 fraction of the error, intensity included.
    static int64_t SameRowWeight(int weight, int32_t intensity) {
        return (int64_t(weight) * intensity * 65536 + K.div * 50) / (int64_t(K.div) * 100);
    }
    static ptrdiff_t SameRow(ptrdiff_t e, int64_t w) {
        return (e * w + 32768) >> 16;
    }

    // base[0 .. n) = gray + error bounded to +-256, for pixels x0 .. x0 + n - 1.
    static void Prepare(const Lane& l, int32_t x0, int32_t n, int16_t* base) {
#if defined(__SSE2__)
        if (n == 8) {
            const __m128i g = _mm_unpacklo_epi8(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(l.gray + x0)), _mm_setzero_si128());
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l.A + x0));
            a = _mm_min_epi16(_mm_max_epi16(a, _mm_set1_epi16(-256)), _mm_set1_epi16(256));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(base), _mm_add_epi16(g, a));
            return;
        }
#endif
        for (int32_t j = 0; j < n; ++j)
            base[j] = static_cast<int16_t>(l.gray[x0 + j] + std::clamp<int>(l.A[x0 + j], -256, 256));
    }

    // Adds the shares of a pixel of value v at x that go to the next two rows;
    // p = the table's shares. The second form also shifts the pixel's bit
    // (v >= 128) into bits.
    __attribute__((always_inline)) inline static void Spread(ptrdiff_t v, int16_t* B, int16_t* C, Window& r1,
                                                             Window& r2, const int16_t* p, int32_t x) {
        B[x - 2] = static_cast<int16_t>(B[x - 2] + r1.Push(p + 16 * v));
        if constexpr (kRow2) C[x - 2] = static_cast<int16_t>(C[x - 2] + r2.Push(p + 16 * v + 8));
    }
    __attribute__((always_inline)) inline static void Spread(ptrdiff_t v, int16_t* B, int16_t* C, Window& r1,
                                                             Window& r2, const int16_t* p, int32_t x,
                                                             uint64_t& bits) {
        const ptrdiff_t white = (127 - v) >> 63; // -1 when v >= 128
        Spread(v, B, C, r1, r2, p, x);
        bits = 2 * bits - static_cast<uint64_t>(white);
#if defined(__GNUC__)
        // Keep the bit in its register now: left to itself the compiler parks
        // the values on the stack to add them up later, and those stores to
        // fixed addresses can stall the table loads.
        asm("" : "+r"(bits));
#endif
    }

    // One pixel at x with its prepared value b; p = Shares(), q = SameNext().
    __attribute__((always_inline)) inline static void Step(ptrdiff_t b, int16_t* B, int16_t* C, ptrdiff_t& c1,
                                                           ptrdiff_t& c2, Window& r1, Window& r2,
                                                           const int16_t* p, const int32_t* q, int32_t x,
                                                           uint64_t& bits) {
        const ptrdiff_t v = b + c1;
        c1 = c2 + q[v];
        if constexpr (K.a2 != 0) c2 = q[v + kSize];
        Spread(v, B, C, r1, r2, p, x, bits);
    }

    // Pixel j of a block of one row, prepared in s[0 .. 7]; v is its value on
    // entry and the next pixel's on return, and its value goes to vals[j] (the
    // bits are packed once per block). On the dependency chain from one
    // pixel's value to the next's lie only the table load and one addition:
    // the prepared value and the share from two pixels back are added
    // beforehand. For j = 7 the value computed for the next pixel is not
    // used; s[8] is then read from the scratch row, which always holds
    // initialised entries there.
    __attribute__((always_inline)) inline static void
    BlockStep(const int16_t* s, int16_t* B, int16_t* C, ptrdiff_t& c1, ptrdiff_t& c2, Window& r1, Window& r2,
              const int16_t* p, const int32_t* q, int32_t j, ptrdiff_t& v, int16_t* vals) {
        const ptrdiff_t a = q[v];
        ptrdiff_t next = s[j + 1] + c2;
#if defined(__GNUC__)
        asm("" : "+r"(next));
#endif
        c1 = c2 + a;
        if constexpr (K.a2 != 0) c2 = q[v + kSize];
        const ptrdiff_t cur = v;
        v = next + a;
        vals[j] = static_cast<int16_t>(cur);
        Spread(cur, B, C, r1, r2, p, j);
    }

    // The bits (v >= 128) of eight pixel values, the first in the top bit.
    static uint8_t PackWhite(const int16_t* vals) {
#if defined(__SSE2__)
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(vals));
        v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
        v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
        const __m128i white = _mm_cmpgt_epi16(v, _mm_set1_epi16(127));
        return static_cast<uint8_t>(_mm_movemask_epi8(_mm_packs_epi16(white, _mm_setzero_si128())));
#else
        unsigned bits = 0;
        for (int j = 0; j < 8; ++j)
            bits = 2 * bits + (vals[j] >= 128 ? 1u : 0u);
        return static_cast<uint8_t>(bits);
#endif
    }

    // Eight pixels of each row: row 0 at t .. t + 7, row 1 kLag behind it,
    // where it reads errors that row 0 finished long before. The block's
    // scratch entries are 2 t .. 2 t + 15 (row 0, then row 1).
    void Block(Lane& l0, Lane& l1, int32_t t, int16_t* scratch) const {
        int16_t* const s = scratch + 2 * t;
        alignas(16) int16_t vals0[8], vals1[8];
        Prepare(l0, t, 8, s);
        Prepare(l1, t - kLag, 8, s + 8);
        const int16_t* const p = Shares();
        const int32_t* const q = SameNext();
        int16_t* const B0 = l0.B + t;
        int16_t* const C0 = l0.C + t; // also row 1's next row
        int16_t* const C1 = l1.C + t - kLag;
        ptrdiff_t c10 = l0.c1, c20 = l0.c2, c11 = l1.c1, c21 = l1.c2;
        Window r10 = l0.r1, r20 = l0.r2, r11 = l1.r1, r21 = l1.r2;
        ptrdiff_t v0 = s[0] + c10, v1 = s[8] + c11;
        for (int j = 0; j < 8; ++j) {
            BlockStep(s, B0, C0, c10, c20, r10, r20, p, q, j, v0, vals0);
            BlockStep(s + 8, C0 - kLag, C1, c11, c21, r11, r21, p, q, j, v1, vals1);
        }
        l0.c1 = c10;
        l0.c2 = c20;
        l1.c1 = c11;
        l1.c2 = c21;
        l0.r1 = r10;
        l0.r2 = r20;
        l1.r1 = r11;
        l1.r2 = r21;
        l0.packed[t >> 3] = PackWhite(vals0);
        l1.packed[(t - kLag) >> 3] = PackWhite(vals1);
    }

    // Pixels x0 .. x1 - 1 of one row (x0 a multiple of 8).
    void RunTo(Lane& l, int32_t x0, int32_t x1, int16_t* scratch) const {
        const int16_t* const p = Shares();
        const int32_t* const q = SameNext();
        for (int32_t x = x0; x < x1; x += 8) {
            const int32_t n = std::min(8, x1 - x);
            int16_t* const s = scratch + 2 * x;
            Prepare(l, x, n, s);
            uint64_t bits = 0;
            for (int32_t j = 0; j < n; ++j)
                Step(s[j], l.B, l.C, l.c1, l.c2, l.r1, l.r2, p, q, x + j, bits);
            l.packed[x >> 3] = static_cast<uint8_t>(bits << (8 - n));
        }
    }

    // Ends a row: the windows still hold positions w - 2 .. w + 1.
    void Finish(Lane& l) const {
        const int32_t w = width_;
        int16_t rest1[8], rest2[8];
        l.r1.Store(rest1);
        l.r2.Store(rest2);
        for (int k = 0; k < 4; ++k) {
            l.B[w - 2 + k] = static_cast<int16_t>(l.B[w - 2 + k] + rest1[k]);
            if constexpr (kRow2) l.C[w - 2 + k] = static_cast<int16_t>(l.C[w - 2 + k] + rest2[k]);
        }
    }

    void Advance(int rows) {
        for (int k = 0; k < rows; ++k) {
            std::fill(ring_[head_] - kPad, ring_[head_] - kPad + rowLen_, 0);
            head_ = (head_ + 1) & 3;
        }
    }

    int32_t width_;
    int64_t w1_, w2_; // the same-row weights
    int head_ = 0;
    // Per v: the shares of the next rows (b[0..4], 0, 0, 0, c[0..4], 0, 0, 0).
    std::vector<int16_t, AlignedAllocator<int16_t>> table_;
    // Per v: the same-row shares (all at x + 1, then all at x + 2).
    std::vector<int32_t> same_;
    size_t rowLen_ = 0;
    std::vector<int16_t> storage_;
    int16_t* ring_[4] = {};
    int16_t* scratch_ = nullptr; // two entries per pixel (row 0's block, then row 1's)
};

const Kernel* KernelOf(int32_t renderType) {
    switch (renderType) {
    case RIP_RENDER_FLOYD:
        return &kFloyd;
    case RIP_RENDER_JARVIS:
        return &kJarvis;
    case RIP_RENDER_STUCKI:
        return &kStucki;
    case RIP_RENDER_SIERRA:
        return &kSierra;
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Palette renderers
// ---------------------------------------------------------------------------

class NearestPal : public PaletteRenderer {
public:
    NearestPal(const __RPALETTE* palette, int32_t width) : m_(palette), width_(width) {}
    int32_t Width() const override { return width_; }
    void Row(const uint8_t* rgb, int32_t, int32_t, uint8_t* out) override {
        for (int32_t i = 0; i < width_; ++i, rgb += 3)
            out[i] = m_.Nearest(rgb[0], rgb[1], rgb[2]);
    }

private:
    PaletteMatcher m_;
    int32_t width_;
};

// Ordered and screen dithering to a palette. Every channel of a pixel is
// offset by the same amount, (128 - threshold) / 256 of the spacing of the
// palette around the pixel's nearest entry along that direction (the gray
// diagonal), and the offset colour takes its nearest entry: the pattern mixes
// the entries next to the colour in the proportions that keep its mean.
// The spacing of entry i is the per-channel step along the diagonal at which
// another entry j first becomes nearer: the bisecting plane of i and j lies
// |d|^2 / (2 |sum d|) from i along it (d = j - i), so the step between the
// two is |d|^2 / |sum d|; entries across the diagonal (sum d = 0) are never
// reached. Kept within 1 .. 255, in 1/16 levels. A colour that is an entry
// takes that entry (the offsets reach the planes between entries).
class PatternPal : public PaletteRenderer {
public:
    PatternPal(std::shared_ptr<const ThresholdPattern> pattern, const __RPALETTE* palette, int32_t width)
        : pattern_(std::move(pattern)), m_(palette), width_(width), thr_(static_cast<size_t>(width)) {
        const uint32_t n = m_.Count();
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* a = m_.Colour(static_cast<uint8_t>(i));
            double step = 255.0;
            for (uint32_t j = 0; j < n; ++j) {
                const uint8_t* b = m_.Colour(static_cast<uint8_t>(j));
                const int dr = b[0] - a[0], dg = b[1] - a[1], db = b[2] - a[2];
                const int sum = std::abs(dr + dg + db);
                if (sum == 0) continue;
                step = std::min(step, static_cast<double>(dr * dr + dg * dg + db * db) / sum);
            }
            spacing_[i] = static_cast<int>(std::lround(16.0 * std::max(step, 1.0)));
        }
    }
    int32_t Width() const override { return width_; }
    void Row(const uint8_t* rgb, int32_t x, int32_t r, uint8_t* out) override {
        pattern_->Row(x, r, width_, thr_.data());
        for (int32_t i = 0; i < width_; ++i, rgb += 3) {
            const uint8_t own = m_.Nearest(rgb[0], rgb[1], rgb[2]);
            const uint8_t* const pc = m_.Colour(own);
            if (pc[0] == rgb[0] && pc[1] == rgb[1] && pc[2] == rgb[2]) {
                // A colour of the palette is itself: nothing to mix.
                out[i] = own;
                continue;
            }
            const int s = spacing_[own];
            const int off = RoundDiv((128 - thr_[i]) * s, 256 * 16);
            out[i] = m_.Nearest(std::clamp(rgb[0] + off, 0, 255), std::clamp(rgb[1] + off, 0, 255),
                                std::clamp(rgb[2] + off, 0, 255));
        }
    }

private:
    std::shared_ptr<const ThresholdPattern> pattern_;
    PaletteMatcher m_;
    int32_t width_;
    std::vector<uint8_t> thr_;
    int spacing_[256] = {};
};

// Error diffusion to a palette, per channel; the value (colour plus the
// errors diffused into it) is kept within 0..255 before the nearest entry is
// chosen, so errors stay within +-255.
//
// The error is limited where the palette cannot mix. Where entries lie on
// either side of a colour, diffusion mixes them in the colour's own
// proportions, however unevenly they are spaced; what lies beyond the
// entries (a saturated colour outside them, an error piled up at a sharp
// edge) no mix reaches, and passing its error on would only smear it into
// the neighbours as dots or streaks of wrong colour. The reach of a value's
// error is taken in the error's own direction: the distance R from the
// value's entry to the nearest entry within about 50 degrees of that
// direction (and at most four times as far as the entry's nearest other
// entry, so that a colour is not mixed from sparse dots of a far one); between
// two entries the error of a value nearest to one of them is at most half
// their distance. Without such an entry nothing lies in the error's direction
// and R is half the spacing of the palette S (the distance from the entry to
// its nearest other entry). A value whose squared error exceeds the squared
// error of the pixel's own colour (from the colour's nearest entry) by more
// than R^2 is one that no mix of entries reaches: such a pixel takes its own
// colour's nearest entry and passes on its own error, and of the error it
// received only the part along the line from that entry to the one its own
// error points to (within 50 degrees, as above; at most their distance): a
// colour a little off the line between two entries keeps its tone along the
// line, while what piles up across it, where nothing mixes, is dropped.
//
// Where the picture has detail of its own (noise, texture, edges) beyond the
// palette's steps, that detail already hides them and diffused error would
// only add noise: with S the distance from the pixel's entry to its nearest
// other entry and a the pixel's activity, the sum over the channels of the
// absolute second differences of the source along the row (x - 1, x, x + 1)
// and down the column (rows y - 2, y - 1, y; a row missing above the region
// is taken as the nearest one that is there), activity up to min(S, 20) is
// taken as the picture's quiet grain and keeps the whole error, and above it
// the error is scaled by S / (S + 2 (a - min(S, 20))). Smooth parts and
// gradients keep their whole error, so their tone stays. Integer maths: the
// same on every machine and thread.
//
// Errors for the next two rows are added into a ring of three row buffers
// (row y reads buffer y mod 3 and clears each entry it has read); the shares
// of the pixel's own row are carried along in the row's loop. Shares that
// fall outside the row are dropped.
class ErrorDiffusionPal : public PaletteRenderer {
public:
    ErrorDiffusionPal(const Kernel& k, int32_t intensity, const __RPALETTE* palette, int32_t width)
        : shares_(511 * kShares), row2_(k.c[0] || k.c[1] || k.c[2] || k.c[3] || k.c[4]), m_(palette),
          width_(width) {
        for (int err = -255; err <= 255; ++err) {
            int16_t* const sh = &shares_[static_cast<size_t>(err + 255) * kShares];
            SplitError(k, RoundDiv(err * intensity, 100), &sh[0], &sh[1], &sh[2], &sh[7]);
        }
        for (auto& b : ring_)
            b.assign(static_cast<size_t>(width) * 3, 0);
        activity_.assign(static_cast<size_t>(width), 0);
        const uint32_t n = m_.Count();
        for (uint32_t i = 0; i < n; ++i) {
            int64_t best = 3 * 255 * 255;
            const uint8_t* a = m_.Colour(static_cast<uint8_t>(i));
            for (uint32_t j = 0; j < n; ++j) {
                const uint8_t* b = m_.Colour(static_cast<uint8_t>(j));
                const int64_t d = Sq(a[0] - b[0]) + Sq(a[1] - b[1]) + Sq(a[2] - b[2]);
                if (j != i && d > 0) best = std::min(best, d);
            }
            reach2_[i] = best;
            spacing_[i] = static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(best))));
        }
        // The nearest other entries of every entry, nearest first (ties by
        // index), for the reach of an error in its own direction.
        neighbours_.assign(static_cast<size_t>(n) * kNeighbours, Neighbour{});
        std::vector<std::pair<int64_t, uint32_t>> order;
        for (uint32_t i = 0; i < n; ++i) {
            order.clear();
            const uint8_t* a = m_.Colour(static_cast<uint8_t>(i));
            for (uint32_t j = 0; j < n; ++j) {
                const uint8_t* b = m_.Colour(static_cast<uint8_t>(j));
                const int64_t d = Sq(a[0] - b[0]) + Sq(a[1] - b[1]) + Sq(a[2] - b[2]);
                if (d > 0) order.emplace_back(d, j);
            }
            size_t keep = std::min<size_t>(order.size(), kNeighbours);
            std::partial_sort(order.begin(), order.begin() + static_cast<ptrdiff_t>(keep), order.end());
            // Only those within kFar times the nearest one's distance count.
            while (keep > 0 && order[keep - 1].first > kFar * kFar * reach2_[i])
                --keep;
            for (size_t k = 0; k < keep; ++k) {
                const uint8_t* b = m_.Colour(static_cast<uint8_t>(order[k].second));
                Neighbour& nb = neighbours_[i * kNeighbours + k];
                nb = {{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, order[k].first};
            }
            neighbourCount_[i] = static_cast<uint8_t>(keep);
        }
    }
    bool RowsIndependent() const override { return false; }
    int32_t Width() const override { return width_; }
    void Row(const uint8_t* rgb, int32_t, int32_t, uint8_t* out) override {
        const uint8_t* above = row_ ? above_[(row_ - 1) & 1].data() : rgb;
        Diffuse(rgb, above, row_ > 1 ? above_[row_ & 1].data() : above, out, ring_[row_ % 3].data(),
                ring_[(row_ + 1) % 3].data(), ring_[(row_ + 2) % 3].data(), activity_.data(), m_,
                [](int32_t) {});
        above_[row_ & 1].assign(rgb, rgb + 3 * static_cast<size_t>(width_));
        ++row_;
    }

    // A wavefront over rows: thread k renders rows k, k + T, k + 2 T, ...
    // (T threads). A row publishes how far it has come; the row below reads
    // its diffused errors at x only when the row above is at least kLead
    // pixels past x: every error that reaches x has then been added (the
    // kernel reaches two pixels to either side), and the two rows never add
    // into one entry at once (5 pixels would do; more keeps the two rows off
    // each other's cache lines). Row y reads and clears buffer y mod 3 ahead
    // of the rows below, which add into it only behind row y. Additions of
    // integers in another order give the same sums: the indexes are those of
    // the serial render.
    void RenderRegion(int32_t h, int32_t x, int32_t r, const RowSource& source, const RowSink& sink,
                      int threads) override {
        const int32_t w = width_;
        threads = std::clamp(threads, 1, std::max(1, h));
        if (threads == 1 || w < 64) {
            PaletteRenderer::RenderRegion(h, x, r, source, sink, 1);
            return;
        }
        constexpr int32_t kLead = 48;
        std::vector<int32_t> ring[3];
        for (auto& b : ring)
            b.assign(static_cast<size_t>(w) * 3, 0);
        struct alignas(64) Progress {
            std::atomic<int32_t> done{0};
        };
        std::vector<Progress> progress(static_cast<size_t>(h));
        bool failed = false;
#pragma omp parallel num_threads(threads)
        {
            const int tid = omp_get_thread_num(), nt = omp_get_num_threads();
            std::unique_ptr<PaletteMatcher> m;
            RowScratch scratch, scratchAbove, scratchAbove2;
            std::vector<uint8_t> out;
            std::vector<int32_t> activity;
            bool ok = true;
            try {
                m = std::make_unique<PaletteMatcher>(m_);
                activity.assign(static_cast<size_t>(w), 0);
                if (tid < h) source(tid, scratchAbove);
                if (tid < h) source(tid, scratchAbove2);
                out.assign(static_cast<size_t>(w), 0);
                // The row scratch is made now, while a failure can still stop
                // every thread before any waits.
                if (tid < h) source(tid, scratch);
            } catch (const std::bad_alloc&) {
                ok = false;
            }
            const bool anyFailed = AnyThreadFailed(failed, !ok);
            for (int32_t y = tid; !anyFailed && y < h; y += nt) {
                const uint8_t* rgb = source(y, scratch);
                const uint8_t* above = y > 0 ? source(y - 1, scratchAbove) : rgb;
                const uint8_t* above2 = y > 1 ? source(y - 2, scratchAbove2) : above;
                int32_t known = y == 0 ? w : 0;
                std::atomic<int32_t>& mine = progress[static_cast<size_t>(y)].done;
                auto at = [&](int32_t px) {
                    if ((px & 31) == 0) mine.store(px, std::memory_order_release);
                    const int32_t need = std::min(px + kLead, w);
                    if (known < need) WaitFor(progress[static_cast<size_t>(y - 1)].done, need, known);
                };
                Diffuse(rgb, above, above2, out.data(), ring[y % 3].data(), ring[(y + 1) % 3].data(),
                        ring[(y + 2) % 3].data(), activity.data(), *m, at);
                mine.store(w, std::memory_order_release);
                sink(y, out.data());
            }
        }
        if (failed) throw std::bad_alloc();
    }

private:
    static int64_t Sq(int v) {
        return int64_t(v) * v;
    }

    // Another entry as seen from an entry: the difference of their colours
    // and its squared length.
    struct Neighbour {
        int32_t d[3];
        int64_t d2;
    };

    // The squared reach of entry i for an error err (squared length e2) in
    // its own direction: the squared distance to the nearest entry that lies
    // within about 50 degrees of that direction and at most kFar times as
    // far from i as its nearest other entry (the entry beyond the value that
    // mixes with i to give it); without one, a quarter of the squared
    // distance to i's nearest other entry (a value within half the spacing
    // of the palette of its entry). Only i's kNeighbours nearest entries are
    // looked at.
    int64_t Reach2(uint8_t i, const int* err, int64_t e2) const {
        const Neighbour* nb = Toward(i, err, e2);
        return nb ? nb->d2 : reach2_[i] / 4;
    }
    // The nearest of entry i's neighbours within about 50 degrees of the
    // direction of err (squared length e2), or null.
    const Neighbour* Toward(uint8_t i, const int* err, int64_t e2) const {
        const Neighbour* const near = neighbours_.data() + static_cast<size_t>(i) * kNeighbours;
        const int e0 = err[0], e1 = err[1], e2c = err[2];
        for (uint32_t k = 0, end = neighbourCount_[i]; k < end; ++k) {
            const Neighbour& nb = near[k];
            const int64_t s = int64_t(e0 * nb.d[0] + e1 * nb.d[1] + e2c * nb.d[2]);
            if (s > 0 && 12 * s * s >= 5 * e2 * nb.d2) return &nb; // cos^2 >= 5 / 12
        }
        return nullptr;
    }

    // Renders one row: A holds the errors diffused into it (cleared as they
    // are read), B and C take the shares of the next two rows. at(x) runs
    // before pixel x.
    template <class At>
    void Diffuse(const uint8_t* rgb, const uint8_t* above, const uint8_t* above2, uint8_t* out, int32_t* A,
                 int32_t* B, int32_t* C, int32_t* activity, PaletteMatcher& m, At&& at) const {
        const int32_t w = width_;
        // The activity of every pixel: it depends on the source alone.
        for (int32_t x = 0; x < w; ++x) {
            const size_t l = 3 * static_cast<size_t>(x > 0 ? x - 1 : x), c0 = 3 * static_cast<size_t>(x),
                         r = 3 * static_cast<size_t>(x + 1 < w ? x + 1 : x);
            int a = 0;
            for (int c = 0; c < 3; ++c)
                a += std::abs(2 * rgb[c0 + c] - rgb[l + c] - rgb[r + c]) +
                     std::abs(rgb[c0 + c] - 2 * above[c0 + c] + above2[c0 + c]);
            activity[x] = a;
        }
        int carry1[3] = {0, 0, 0}, carry2[3] = {0, 0, 0}; // shares for x + 1 and x + 2
        for (int32_t x = 0; x < w; ++x, rgb += 3) {
            at(x);
            int v[3];
            for (int c = 0; c < 3; ++c) {
                v[c] = std::clamp(rgb[c] + A[3 * x + c] + carry1[c], 0, 255);
                A[3 * x + c] = 0;
            }
            uint8_t idx = m.Nearest(v[0], v[1], v[2]);
            const uint8_t* pc = m.Colour(idx);
            int err[3] = {v[0] - pc[0], v[1] - pc[1], v[2] - pc[2]};
            const int64_t e2 = Sq(err[0]) + Sq(err[1]) + Sq(err[2]);
            if (4 * e2 > reach2_[idx]) {
                // A value that no mix of entries reaches: the pixel takes its
                // own colour's nearest entry and passes on only its own error.
                const uint8_t own = m.Nearest(rgb[0], rgb[1], rgb[2]);
                const uint8_t* po = m.Colour(own);
                const int64_t o2 = Sq(rgb[0] - po[0]) + Sq(rgb[1] - po[1]) + Sq(rgb[2] - po[2]);
                if (4 * (e2 - o2) > reach2_[idx] && e2 - o2 > Reach2(idx, err, e2)) {
                    idx = own;
                    pc = po;
                    for (int c = 0; c < 3; ++c)
                        err[c] = rgb[c] - pc[c];
                    if (const Neighbour* nb = o2 > 0 ? Toward(own, err, o2) : nullptr) {
                        // The part of the error received that lies along the
                        // line from the entry to the one its colour mixes
                        // with is passed on too (at most their distance; the
                        // error within +-255 as ever).
                        const int64_t dot = int64_t(v[0] - rgb[0]) * nb->d[0] +
                                            int64_t(v[1] - rgb[1]) * nb->d[1] +
                                            int64_t(v[2] - rgb[2]) * nb->d[2];
                        const int64_t t = std::clamp<int64_t>(dot, -nb->d2, nb->d2);
                        for (int c = 0; c < 3; ++c)
                            err[c] = std::clamp(
                                err[c] + RoundDiv(static_cast<int>(t * nb->d[c]), static_cast<int>(nb->d2)),
                                -255, 255);
                    }
                }
            }
            out[x] = idx;
            const int spacing = spacing_[idx];
            if (const int a = 2 * std::max(0, activity[x] - std::min(spacing, kQuiet)); a > 0) {
                // Where the picture itself varies more than the palette's
                // spacing (or than kQuiet), its detail hides the palette's
                // steps: the error is scaled by S / (S + 2 (a - min(S, kQuiet))),
                // in 16-bit fixed point, toward zero.
                const int64_t f = (int64_t(spacing) << 16) / (spacing + a);
                for (int& e : err)
                    e = e >= 0 ? static_cast<int>((e * f) >> 16) : -static_cast<int>((-e * f) >> 16);
            }
            const int32_t lo = std::max(0, 2 - x), hi = std::min(4, w + 1 - x);
            for (int c = 0; c < 3; ++c) {
                const int16_t* const sh = &shares_[static_cast<size_t>(err[c] + 255) * kShares];
                carry1[c] = carry2[c] + sh[0];
                carry2[c] = sh[1];
                int32_t* const b = B + 3 * static_cast<ptrdiff_t>(x) + c;
                int32_t* const cc = C + 3 * static_cast<ptrdiff_t>(x) + c;
                if (lo == 0 && hi == 4) {
                    b[-6] += sh[2];
                    b[-3] += sh[3];
                    b[0] += sh[4];
                    b[3] += sh[5];
                    b[6] += sh[6];
                    if (row2_) {
                        cc[-6] += sh[7];
                        cc[-3] += sh[8];
                        cc[0] += sh[9];
                        cc[3] += sh[10];
                        cc[6] += sh[11];
                    }
                    continue;
                }
                for (int32_t i = lo; i <= hi; ++i)
                    b[3 * (i - 2)] += sh[2 + i];
                if (row2_)
                    for (int32_t i = lo; i <= hi; ++i)
                        cc[3 * (i - 2)] += sh[7 + i];
            }
        }
    }

    // Per error -255 .. 255: its shares at x + 1, x + 2, then the next row's
    // at x - 2 .. x + 2 and the row after's (intensity applied).
    static constexpr size_t kShares = 12;
    std::vector<int16_t> shares_;
    bool row2_;
    PaletteMatcher m_;
    int32_t width_;
    std::vector<int32_t> ring_[3];
    int64_t row_ = 0;
    static constexpr uint32_t kNeighbours = 24;
    static constexpr int64_t kFar = 4;
    static constexpr int kQuiet = 20;
    int64_t reach2_[256] = {};          // per entry: the squared distance to its nearest other entry
    std::vector<Neighbour> neighbours_; // per entry: its nearest other entries (kNeighbours a row)
    uint8_t neighbourCount_[256] = {};
    int32_t spacing_[256] = {};     // per entry: the distance to its nearest other entry
    std::vector<uint8_t> above_[2]; // Row: the colours of the two rows before, by row number
    std::vector<int32_t> activity_; // Row: the activity of the row's pixels
};

} // namespace

// ---------------------------------------------------------------------------
// Factories
// ---------------------------------------------------------------------------

std::unique_ptr<ThresholdPattern> MakeBayerPattern(int32_t intensity) {
    return std::make_unique<BayerPattern>(intensity);
}

std::unique_ptr<ThresholdPattern> MakeScreenPattern(int32_t shape, int32_t angle, int32_t cellSize,
                                                    int32_t intensity) {
    return ScreenPattern::Make(shape, static_cast<double>(angle % 360),
                               static_cast<double>(std::clamp(cellSize, 1, kRIPMaxScreenCell)), intensity);
}

std::unique_ptr<ThresholdPattern> MakeRenderPattern(int32_t renderType, int32_t intensity) {
    switch (renderType) {
    case RIP_RENDER_ORDERED:
        return MakeBayerPattern(intensity);
    case RIP_RENDER_SCREEN_DOT:
        // A fixed tile: the cell's sides run from pixel (0, 0) to (6, 6) and
        // (6, -6), so that the screen repeats every 12 pixels.
        return ScreenPattern::Make(RIP_SCREEN_ROUND, 45, 6 * std::numbers::sqrt2, intensity);
    case RIP_RENDER_SCREEN_LINE:
        return ScreenPattern::Make(RIP_SCREEN_LINE, 0, 6, intensity);
    default:
        return nullptr;
    }
}

void BWRenderer::Rows(const uint8_t* const* gray, int32_t n, int32_t x, int32_t r, uint8_t* const* packed) {
    for (int32_t k = 0; k < n; ++k)
        Row(gray[k], x, r + k, packed[k]);
}

void BWRenderer::RenderRegion(int32_t h, int32_t x, int32_t r, const RowSource& source, const RowSink& sink,
                              int) {
    const int32_t group = std::clamp(RowsAtOnce(), 1, 2);
    RowScratch scratch[2];
    std::vector<uint8_t> packed[2];
    for (int32_t i = 0; i < h; i += group) {
        const int32_t n = std::min(group, h - i);
        const uint8_t* rows[2] = {};
        for (int32_t k = 0; k < n; ++k)
            rows[k] = source(i + k, scratch[k]);
        uint8_t* outs[2] = {};
        for (int32_t k = 0; k < n; ++k) {
            if (packed[k].empty()) packed[k].resize(static_cast<size_t>(Width()) / 8 + 2);
            outs[k] = packed[k].data();
        }
        Rows(rows, n, x, r + i, outs);
        for (int32_t k = 0; k < n; ++k)
            sink(i + k, outs[k]);
    }
}

std::unique_ptr<BWRenderer> BWRenderer::ForThreshold(uint8_t threshold, int32_t width) {
    return std::make_unique<ThresholdBW>(threshold, width);
}

std::unique_ptr<BWRenderer> BWRenderer::ForParams(const RenderParams& params, int32_t width) {
    if (params.intensity > 0) {
        if (auto pattern = MakeRenderPattern(params.renderType, params.intensity))
            return std::make_unique<PatternBW>(std::move(pattern), width);
        switch (params.renderType) {
        case RIP_RENDER_FLOYD:
            return std::make_unique<ErrorDiffusionBW<kFloyd>>(params.intensity, width);
        case RIP_RENDER_JARVIS:
            return std::make_unique<ErrorDiffusionBW<kJarvis>>(params.intensity, width);
        case RIP_RENDER_STUCKI:
            return std::make_unique<ErrorDiffusionBW<kStucki>>(params.intensity, width);
        case RIP_RENDER_SIERRA:
            return std::make_unique<ErrorDiffusionBW<kSierra>>(params.intensity, width);
        default:
            break;
        }
    }
    return ForThreshold(128, width);
}

std::unique_ptr<BWRenderer> BWRenderer::ForScreen(int32_t screenType, int32_t angle, int32_t cellSize,
                                                  int32_t width) {
    // A screen takes a while to make, and a picture rendered in bands asks
    // for the same screen band after band, from several threads: the last
    // one made is kept (it is only read), and made once while others wait.
    struct Last {
        int32_t screenType = 0, angle = 0, cellSize = 0;
        std::shared_ptr<const ThresholdPattern> pattern;
    };
    static std::mutex mutex;
    static Last last;
    std::shared_ptr<const ThresholdPattern> pattern;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!last.pattern || last.screenType != screenType || last.angle != angle ||
            last.cellSize != cellSize) {
            std::shared_ptr<const ThresholdPattern> made =
                MakeScreenPattern(screenType, angle, cellSize, 100);
            if (!made) return nullptr;
            last = {screenType, angle, cellSize, std::move(made)};
        }
        pattern = last.pattern;
    }
    return std::make_unique<PatternBW>(std::move(pattern), width);
}

void PaletteRenderer::RenderRegion(int32_t h, int32_t x, int32_t r, const RowSource& source,
                                   const RowSink& sink, int) {
    RowScratch scratch;
    std::vector<uint8_t> out(static_cast<size_t>(Width()));
    for (int32_t i = 0; i < h; ++i) {
        Row(source(i, scratch), x, r + i, out.data());
        sink(i, out.data());
    }
}

std::unique_ptr<PaletteRenderer> PaletteRenderer::ForParams(const RenderParams& params,
                                                            const __RPALETTE* palette, int32_t width) {
    if (params.intensity > 0) {
        if (auto pattern = MakeRenderPattern(params.renderType, params.intensity))
            return std::make_unique<PatternPal>(std::move(pattern), palette, width);
        if (const Kernel* k = KernelOf(params.renderType))
            return std::make_unique<ErrorDiffusionPal>(*k, params.intensity, palette, width);
    }
    return std::make_unique<NearestPal>(palette, width);
}

// ---------------------------------------------------------------------------
// Nearest palette entry
// ---------------------------------------------------------------------------

PaletteMatcher::PaletteMatcher(const __RPALETTE* palette)
    : count_(palette ? std::min<uint32_t>(palette->count, 256) : 0),
      search_(palette ? palette->rgb : nullptr, count_) {
    std::memset(rgb_, 0, sizeof rgb_);
    if (palette) std::memcpy(rgb_, palette->rgb, sizeof rgb_);
    cacheKey_.assign(4096, 0);
    cacheValue_.assign(4096, 0);
}

uint8_t PaletteMatcher::Nearest(int r, int g, int b) {
    if (count_ == 0) return 0;
    const uint32_t key =
        (static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b)) + 1;
    const uint32_t slot = (key * 2654435761u) >> 20;
    if (cacheKey_[slot] == key) return cacheValue_[slot];
    const uint8_t idx = search_.Find(r, g, b);
    cacheKey_[slot] = key;
    cacheValue_[slot] = idx;
    return idx;
}

} // namespace rip
