// Halftone screens measured on flat fields as a prepress user would: the
// screen's period and angle from the peak of the field's spectrum, the
// coverage at every gray level, and the symmetry of the dots.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <utility>
#include <vector>

#include "raster_fixtures.h"

namespace {

using rt::Image;
using rt::Make;

constexpr int32_t kField = 256;

// A flat field of gray g through a screen: 1 where black.
std::vector<float> Screen(int32_t shape, int32_t angle, int32_t cell, int g, int32_t n = kField) {
    Image gray = rt::Gray(n, n, [&](int, int) { return g; });
    Image bw = Make(RIP_TYPE_BW, n, n);
    EXPECT_EQ(RIPSetBWFromGrayWithHalftone(bw.get(), 0, 0, gray.get(), 0, 0, n, n, shape, angle, cell), 1);
    std::vector<float> black(size_t(n) * n);
    for (int32_t r = 0; r < n; ++r)
        for (int32_t x = 0; x < n; ++x)
            black[size_t(r) * n + x] = rt::Bit(bw.get(), x, r) ? 0.0f : 1.0f;
    return black;
}

// In-place radix-2 FFT of n (a power of two) values spaced `step` apart.
void Fft(std::complex<float>* a, int n, int step) {
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i * step], a[j * step]);
    }
    for (int len = 2; len <= n; len <<= 1) {
        const float ang = -2.0f * std::numbers::pi_v<float> / len;
        const std::complex<float> w(std::cos(ang), std::sin(ang));
        for (int i = 0; i < n; i += len) {
            std::complex<float> wk(1, 0);
            for (int k = 0; k < len / 2; ++k, wk *= w) {
                auto& x = a[(i + k) * step];
                auto& y = a[(i + k + len / 2) * step];
                const std::complex<float> t = y * wk;
                y = x - t;
                x += t;
            }
        }
    }
}

// The screen's strongest frequency: period in pixels and direction in
// degrees (device coordinates, y up), from the Hann-windowed spectrum's peak,
// refined between bins by a parabola through the log magnitudes.
struct Peak {
    double period, angle;
};
Peak MeasurePeak(const std::vector<float>& black, int32_t n = kField) {
    double mean = 0;
    for (float b : black)
        mean += b;
    mean /= black.size();
    std::vector<std::complex<float>> f(black.size());
    for (int32_t r = 0; r < n; ++r)
        for (int32_t x = 0; x < n; ++x) {
            const double wx = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * x / n);
            const double wr = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * r / n);
            f[size_t(r) * n + x] = static_cast<float>((black[size_t(r) * n + x] - mean) * wx * wr);
        }
    for (int32_t r = 0; r < n; ++r)
        Fft(&f[size_t(r) * n], n, 1);
    for (int32_t x = 0; x < n; ++x)
        Fft(&f[x], n, n);
    auto mag = [&](int kx, int kr) {
        kx = (kx % n + n) % n;
        kr = (kr % n + n) % n;
        return std::log(std::abs(f[size_t(kr) * n + kx]) + 1e-9);
    };
    // Half the plane (the field is real); not the lowest bins, which hold the
    // window's leakage of the mean.
    int bx = 0, br = 0;
    double best = -1e300;
    for (int kr = 0; kr < n / 2; ++kr)
        for (int kx = -n / 2 + 1; kx < n / 2; ++kx) {
            if (kr == 0 && kx <= 0) continue;
            if (kx * kx + kr * kr < 9) continue;
            const double m = mag(kx, kr);
            if (m > best) {
                best = m;
                bx = kx;
                br = kr;
            }
        }
    auto refine = [](double l, double c, double r) {
        const double d = l - 2 * c + r;
        return d < 0 ? 0.5 * (l - r) / d : 0.0;
    };
    const double fx = (bx + refine(mag(bx - 1, br), best, mag(bx + 1, br))) / n;
    const double fr = (br + refine(mag(bx, br - 1), best, mag(bx, br + 1))) / n;
    return {1.0 / std::hypot(fx, fr), std::atan2(-fr, fx) * 180.0 / std::numbers::pi};
}

// The distance between two directions that repeat every `turn` degrees.
double AngleError(double measured, double wanted, double turn) {
    double d = std::fmod(measured - wanted, turn);
    if (d < 0) d += turn;
    return std::min(d, turn - d);
}

constexpr int32_t kShapes[] = {RIP_SCREEN_ROUND, RIP_SCREEN_LINE, RIP_SCREEN_SQUARE, RIP_SCREEN_ELLIPSE};

TEST(ScreenMeasure, PeriodIsTheCellAndAngleTheRequestedOne) {
    const int32_t angles[] = {0, 7, 15, 22, 30, 45, 60, 75, 105, 200, 333};
    const int32_t cells[] = {4, 5, 8, 11, 24};
    for (int32_t shape : kShapes)
        for (int32_t cell : cells)
            for (int32_t angle : angles) {
                // Lines repeat across their direction; dot lattices every 90 degrees.
                // Dots are measured where they are apart (a quarter black,
                // and three quarters where the white between them forms
                // holes rather than a grid of thin lines), lines at half.
                const bool line = shape == RIP_SCREEN_LINE;
                const std::vector<int> grays = line                         ? std::vector<int>{128}
                                               : shape == RIP_SCREEN_SQUARE ? std::vector<int>{128, 192}
                                                                            : std::vector<int>{64, 192};
                for (int g : grays) {
                    const Peak p = MeasurePeak(Screen(shape, angle, cell, g));
                    SCOPED_TRACE(testing::Message()
                                 << "shape " << shape << " cell " << cell << " angle " << angle << " gray "
                                 << g << ": period " << p.period << " angle " << p.angle);
                    EXPECT_NEAR(p.period, cell, 0.02 * cell);
                    EXPECT_LE(AngleError(p.angle, line ? angle + 90 : angle, line ? 180 : 90), 1.0);
                }
            }
}

// The black share of flat fields of every gray level through a screen: one
// picture of 256 bands of n x n pixels, band g of gray g.
std::vector<double> Coverages(int32_t shape, int32_t angle, int32_t cell, int32_t n) {
    Image gray = rt::Gray(n, 256 * n, [&](int, int r) { return r / n; });
    Image bw = Make(RIP_TYPE_BW, n, 256 * n);
    EXPECT_EQ(RIPSetBWFromGrayWithHalftone(bw.get(), 0, 0, gray.get(), 0, 0, n, 256 * n, shape, angle, cell),
              1);
    std::vector<double> coverage(256);
    for (int g = 0; g < 256; ++g) {
        int64_t white = 0;
        for (int32_t r = g * n; r < (g + 1) * n; ++r) {
            const uint8_t* row = RIPGetRowPtr(bw.get(), r);
            for (int32_t i = 0; i < n / 8; ++i)
                white += __builtin_popcount(row[i]);
        }
        coverage[g] = 1.0 - static_cast<double>(white) / (double(n) * n);
    }
    return coverage;
}

TEST(ScreenMeasure, CoverageFollowsTheGrayLevel) {
    const int32_t angles[] = {0, 15, 45};
    const int32_t cells[] = {4, 5, 13, 30};
    for (int32_t shape : kShapes)
        for (int32_t cell : cells)
            for (int32_t angle : angles) {
                SCOPED_TRACE(testing::Message()
                             << "shape " << shape << " cell " << cell << " angle " << angle);
                const std::vector<double> coverage = Coverages(shape, angle, cell, 240);
                double worst = 0;
                int worstLevel = -1;
                for (int g = 0; g <= 255; ++g) {
                    const double err = std::fabs(coverage[g] - (1.0 - g / 255.0));
                    if (err > worst) {
                        worst = err;
                        worstLevel = g;
                    }
                }
                EXPECT_LE(worst, 0.02) << "at gray " << worstLevel;
            }
    // The ends are exact: 0 all black, 255 all white.
    for (int32_t shape : kShapes) {
        for (float b : Screen(shape, 30, 6, 0, 64))
            ASSERT_EQ(b, 1.0f);
        for (float b : Screen(shape, 30, 6, 255, 64))
            ASSERT_EQ(b, 0.0f);
    }
}

// Tone reproduction rises with darkness pixel by pixel: on the same pixels,
// every pixel black at a gray level is black at every darker level.
TEST(ScreenMeasure, EveryPixelDarkensWithTheGrayLevel) {
    for (int32_t shape : kShapes)
        for (auto [angle, cell] : {std::pair{0, 4}, std::pair{15, 7}, std::pair{45, 12}}) {
            std::vector<float> lighter = Screen(shape, angle, cell, 255, 64);
            int brighter = 0;
            for (int g = 254; g >= 0; --g) {
                const std::vector<float> darker = Screen(shape, angle, cell, g, 64);
                for (size_t i = 0; i < darker.size(); ++i)
                    brighter += darker[i] < lighter[i];
                lighter = darker;
            }
            EXPECT_EQ(brighter, 0) << "shape " << shape << " angle " << angle << " cell " << cell;
        }
}

// At 0 degrees a cell of s pixels covers whole pixels, so every dot can be
// checked against its mirror images about its own centre.
TEST(ScreenMeasure, DotsAreSymmetricAboutTheirCentres) {
    const int32_t n = 96;
    for (int32_t shape : kShapes)
        for (int32_t cell : {4, 5, 8, 11})
            for (int g : {20, 70, 128, 180, 235}) {
                SCOPED_TRACE(testing::Message() << "shape " << shape << " cell " << cell << " gray " << g);
                const std::vector<float> b = Screen(shape, 0, cell, g, n);
                const bool square = shape == RIP_SCREEN_ROUND || shape == RIP_SCREEN_SQUARE;
                int asymmetric = 0;
                const int32_t cells = n / cell;
                for (int32_t r = 0; r < cells * cell; ++r)
                    for (int32_t x = 0; x < cells * cell; ++x) {
                        const int32_t x0 = x / cell * cell, r0 = r / cell * cell;
                        const int32_t dx = x - x0, dr = r - r0, m = cell - 1;
                        auto at = [&](int32_t ix, int32_t ir) { return b[size_t(r0 + ir) * n + x0 + ix]; };
                        const float v = at(dx, dr);
                        asymmetric += v != at(m - dx, m - dr);         // about the centre
                        asymmetric += v != at(m - dx, dr);             // about the vertical axis
                        asymmetric += v != at(dx, m - dr);             // about the horizontal axis
                        if (square) asymmetric += v != at(m - dr, dx); // a quarter turn
                    }
                EXPECT_EQ(asymmetric, 0);
            }
}

// The two fixed screens of render types 4 and 5 keep their geometry: round
// dots on a 45-degree tile repeating every 12 pixels, and 6-pixel lines at
// 0 degrees, symmetric about their centres.
TEST(ScreenMeasure, TheFixedScreensStayFixed) {
    auto render = [](int32_t renderType, int g) {
        Image gray = rt::Gray(kField, kField, [&](int, int) { return g; });
        Image bw = Make(RIP_TYPE_BW, kField, kField);
        rt::Rs rs = rt::MakeRs(renderType, 100);
        EXPECT_EQ(RIPConvertImageToImage(rs.get(), bw.get(), 0, 0, gray.get(), 0, 0, kField, kField), 1);
        std::vector<float> black(size_t(kField) * kField);
        for (int32_t r = 0; r < kField; ++r)
            for (int32_t x = 0; x < kField; ++x)
                black[size_t(r) * kField + x] = rt::Bit(bw.get(), x, r) ? 0.0f : 1.0f;
        return black;
    };
    const Peak dot = MeasurePeak(render(RIP_RENDER_SCREEN_DOT, 96));
    EXPECT_NEAR(dot.period, 6 * std::numbers::sqrt2, 0.02 * 8.5);
    EXPECT_LE(AngleError(dot.angle, 45, 90), 1.0);
    const Peak line = MeasurePeak(render(RIP_RENDER_SCREEN_LINE, 128));
    EXPECT_NEAR(line.period, 6, 0.12);
    EXPECT_LE(AngleError(line.angle, 90, 180), 1.0);
    for (int g : {40, 128, 200}) {
        // Dot centres lie on pixel corners (6 + 12 i, 12 j) of the tile; each
        // dot is its own image under a half turn about its centre.
        const std::vector<float> d = render(RIP_RENDER_SCREEN_DOT, g);
        int asymmetric = 0;
        for (int32_t r = 12; r < kField - 12; ++r)
            for (int32_t x = 12; x < kField - 12; ++x) {
                // The nearest dot centre (cx, cr) in pixel-corner coordinates.
                const double u = (x + 0.5 + r + 0.5) / 12.0, v = (x + 0.5 - (r + 0.5)) / 12.0;
                const double cu = std::floor(u) + 0.5, cv = std::floor(v) + 0.5;
                const double cx = 6 * (cu + cv), cr = 6 * (cu - cv);
                const int32_t mx = static_cast<int32_t>(2 * cx - x - 1),
                              mr = static_cast<int32_t>(2 * cr - r - 1);
                if (mx < 0 || mr < 0 || mx >= kField || mr >= kField) continue;
                asymmetric += d[size_t(r) * kField + x] != d[size_t(mr) * kField + mx];
            }
        EXPECT_EQ(asymmetric, 0) << "gray " << g;
    }
}

} // namespace
