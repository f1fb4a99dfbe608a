/*
 * Computes an RGB test picture from formulas, so no image file is needed. MakeTestPicture sets out
 * its areas as fractions of the size, then gives each pixel the colour of the first area in an
 * if-chain that claims it, so the order of the tests settles overlaps. FromHsv supplies the hues,
 * and Byte turns the 0..1 components into stored bytes.
 */
#include "host/testimage.h"

#include <algorithm>
#include <cmath>

namespace evkhost {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    double r, g, b; // 0 ... 1
};

// Takes a hue in degrees of any size or sign. With s = v = 1, -90 wraps to 270, falls into sector
// 4 with x = 0.5 and gives (0.5, 0, 1).
Rgb FromHsv(double h, double s, double v) {
    h = std::fmod(h, 360.0);
    if (h < 0) h += 360.0;
    double c = v * s;
    double x = c * (1 - std::fabs(std::fmod(h / 60.0, 2.0) - 1));
    double m = v - c;
    Rgb o{0, 0, 0};
    switch (static_cast<int>(h / 60.0)) {
    case 0:
        o = {c, x, 0};
        break;
    case 1:
        o = {x, c, 0};
        break;
    case 2:
        o = {0, c, x};
        break;
    case 3:
        o = {0, x, c};
        break;
    case 4:
        o = {x, 0, c};
        break;
    // Sector 5, and also a hue that rounding has brought to exactly 360.
    default:
        o = {c, 0, x};
        break;
    }
    return {o.r + m, o.g + m, o.b + m};
}

uint8_t Byte(double v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

} // namespace

RgbPicture MakeTestPicture(int width, int height) {
    RgbPicture p;
    // The minimum size turns zero or negative requests into a valid picture and keeps the
    // divisions below away from zero.
    p.width = std::max(width, 16);
    p.height = std::max(height, 12);
    // Widening the first factor makes the whole product size_t, so a large picture does not
    // overflow int.
    p.rgb.assign(size_t(p.width) * p.height * 3, 0);
    const double W = p.width, H = p.height;

    // Areas, in fractions of the picture.
    const double rampBottom = 0.16 * H; // gray ramp
    const double hueBottom = 0.27 * H;  // hue ramp, darkening downward
    const double wheelX = 0.225 * W, wheelY = 0.635 * H, wheelR = std::min(0.21 * W, 0.34 * H);
    const double plateX = 0.675 * W, plateY = 0.535 * H, plateR = std::min(0.19 * W, 0.17 * H);
    const double linesLeft = 0.9 * W; // fine lines on the right edge
    const double swatchTop = 0.8 * H; // flat colours along the bottom middle
    static const Rgb kSwatches[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1},      {1, 0, 1},
                                    {1, 1, 0}, {0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5}};
    // Must equal the number of entries in kSwatches, as it limits the index.
    const int swatchCount = 9;

    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            Rgb c{0.85, 0.85, 0.85}; // background
            double fx = (x + 0.5) / W;
            if (y < rampBottom) {
                double g = fx;
                c = {g, g, g};
            } else if (y < hueBottom) {
                double down = (y - rampBottom) / (hueBottom - rampBottom);
                c = FromHsv(fx * 360.0, 1.0, 1.0 - 0.7 * down);
            } else if (x >= linesLeft) {
                // Vertical lines whose period grows from 2 to 8 pixels down the strip, then
                // one-pixel horizontal lines at the bottom.
                int period = 2 + static_cast<int>(6.0 * (y - hueBottom) / (H - hueBottom));
                // Integer halving makes odd periods lighter: a period of 5 has 2 dark and 3 light
                // columns.
                bool dark = ((x - static_cast<int>(linesLeft)) % period) < period / 2;
                if (y > 0.93 * H) dark = (y % 2) == 0;
                c = dark ? Rgb{0, 0, 0} : Rgb{1, 1, 1};
            } else if (y >= swatchTop && x >= 0.45 * W) {
                double left = 0.45 * W, span = linesLeft - left;
                // At width 100 the strip runs from 45 to 90, so x = 52 gives 7 / 45 * 9 = 1.4,
                // swatch 1. The min keeps rounding from passing the last entry.
                int i = std::min(swatchCount - 1, static_cast<int>((x - left) / span * swatchCount));
                c = kSwatches[i];
            } else {
                double dx = x + 0.5 - wheelX, dy = y + 0.5 - wheelY;
                double r = std::sqrt(dx * dx + dy * dy);
                double px = x + 0.5 - plateX, py = y + 0.5 - plateY;
                double pr2 = px * px + py * py;
                if (r <= wheelR) {
                    // dy is negated because rows count downward, so hues run counterclockwise.
                    // atan2 also returns negative angles, which FromHsv wraps.
                    double angle = std::atan2(-dy, dx) * 180.0 / kPi;
                    c = FromHsv(angle, r / wheelR, 1.0);
                } else if (pr2 <= plateR * plateR) {
                    // Zone plate: rings that get finer towards the edge, where one
                    // ring takes four pixels.
                    double g = 0.5 + 0.5 * std::cos(kPi * pr2 / (plateR * 4.0));
                    c = {g, g, g};
                }
            }
            uint8_t* px = &p.rgb[(size_t(y) * p.width + x) * 3];
            px[0] = Byte(c.r);
            px[1] = Byte(c.g);
            px[2] = Byte(c.b);
        }
    }
    return p;
}

} // namespace evkhost
