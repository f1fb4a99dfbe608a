/*
 * Converts a colour by decoding its model into three RGB integers with ToRgb and encoding those
 * into the target model with FromRgb, so each model needs one case per direction instead of a
 * formula for each pair. ConvertColorSpec checks both models first, and the two switches rely on
 * that, because their default cases treat whatever is left as HLS. Equal models and the two CMYK
 * scales bypass RGB. Nothing here keeps state between calls, and the destination is written only
 * once the result is complete.
 */
#include "platform/color/clrconvert.h"

#include <algorithm>
#include <cmath>

namespace {

// Channels must lie in 0..255 by the time they are stored here, because FromRgb casts them to
// uint8_t without clamping.
struct Rgb {
    int r, g, b;
};

// Ties go towards positive infinity, so 2.5 gives 3 and -2.5 gives -2. A plain cast would cut a
// hue of -29.9 to -29 instead of -30.
int RoundHalfUp(double v) {
    return static_cast<int>(std::floor(v + 0.5));
}
int Percent(int v) {
    return std::clamp(v, 0, 100);
}
int WrapHue(int h) {
    // The remainder takes the sign of the dividend, so -390 gives -30 here and needs the added 360
    // to become 330.
    h %= 360;
    return h < 0 ? h + 360 : h;
}

bool IsKnownModel(uint32_t model) {
    return ClrIsKnownModel(model);
}

int Byte(double v) {
    return std::clamp(RoundHalfUp(v), 0, 255);
}

// CIE L*a*b* under the D65 white point, from and to sRGB (IEC 61966-2-1).
constexpr double kWhiteX = 0.95047, kWhiteY = 1.0, kWhiteZ = 1.08883;
// The cube root and the straight line of LabF meet at t = kDelta cubed, where both give 6/29;
// LabFInverse therefore switches branches at kDelta itself.
constexpr double kDelta = 6.0 / 29.0;

double SrgbToLinear(int v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
int LinearToSrgb(double c) {
    // Lab reaches colours that sRGB cannot show, which arrive here below 0 or above 1. Each
    // channel is cut on its own, so such a colour does not survive a round trip.
    c = std::clamp(c, 0.0, 1.0);
    return Byte(255.0 * (c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055));
}
double LabF(double t) {
    return t > kDelta * kDelta * kDelta ? std::cbrt(t) : t / (3.0 * kDelta * kDelta) + 4.0 / 29.0;
}
double LabFInverse(double t) {
    return t > kDelta ? t * t * t : 3.0 * kDelta * kDelta * (t - 4.0 / 29.0);
}

// Components in hundredths.
Rgb LabToRgb(int l, int a, int b) {
    const double fy = (std::clamp(l, 0, 10000) / 100.0 + 16.0) / 116.0;
    // The divisors 500 for a and 200 for b, times 100 for the hundredths, give 50000 here and
    // 20000 for z.
    const double x = kWhiteX * LabFInverse(fy + a / 50000.0);
    const double y = kWhiteY * LabFInverse(fy);
    const double z = kWhiteZ * LabFInverse(fy - b / 20000.0);
    return {LinearToSrgb(3.2404542 * x - 1.5371385 * y - 0.4985314 * z),
            LinearToSrgb(-0.9692660 * x + 1.8760108 * y + 0.0415560 * z),
            LinearToSrgb(0.0556434 * x - 0.2040259 * y + 1.0572252 * z)};
}

CLR_COLORSPEC RgbToLab(const Rgb& c) {
    const double r = SrgbToLinear(c.r), g = SrgbToLinear(c.g), b = SrgbToLinear(c.b);
    const double fx = LabF((0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / kWhiteX);
    const double fy = LabF((0.2126729 * r + 0.7151522 * g + 0.0721750 * b) / kWhiteY);
    const double fz = LabF((0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / kWhiteZ);
    auto hundredths = [](double v) {
        return static_cast<int16_t>(std::clamp(RoundHalfUp(100.0 * v), -12800, 12700));
    };
    return CLR_COLORSPEC().MakeLab(
        static_cast<uint16_t>(std::clamp(RoundHalfUp(100.0 * (116.0 * fy - 16.0)), 0, 10000)),
        hundredths(500.0 * (fx - fy)), hundredths(200.0 * (fy - fz)));
}

// Percent (0..100) and full-range ink (0..255), both rounded to the nearest.
int PercentTo255(int percent) {
    // 50 percent gives 12800 / 100 = 128, and ByteToPercent(128) gives 12927 / 255 = 50. Every
    // whole percent survives this round trip, as one percent spans 2.55 levels.
    return (Percent(percent) * 255 + 50) / 100;
}
int ByteToPercent(int v) {
    return (v * 100 + 127) / 255;
}

// Chroma, hue and offset to RGB, all channels in 0..1.
Rgb FromHueChroma(int hue, double chroma, double m) {
    double r, g, b;
    HueSectorToRgb(WrapHue(hue) / 60.0, chroma, r, g, b);
    // No clamp is needed: both callers pass a chroma and an offset m whose sum stays within 0..1.
    return {RoundHalfUp((r + m) * 255.0), RoundHalfUp((g + m) * 255.0), RoundHalfUp((b + m) * 255.0)};
}

Rgb ToRgb(const CLR_COLORSPEC& c) {
    switch (c.GetType()) {
    case CLR_MODEL_RGB:
        return {c.GetRed(), c.GetGreen(), c.GetBlue()};
    case CLR_MODEL_GRAY:
        return {c.GetGray(), c.GetGray(), c.GetGray()};
    case CLR_MODEL_CMYK: {
        int k = Percent(c.GetBlack());
        // Ink and black are multiplied in one integer expression and rounded once: ink 50 with
        // black 0 gives (1275000 + 5000) / 10000 = 128.
        auto channel = [k](int ink) { return (255 * (100 - Percent(ink)) * (100 - k) + 5000) / 10000; };
        return {channel(c.GetCyan()), channel(c.GetMagenta()), channel(c.GetYellow())};
    }
    case CLR_MODEL_CMY:
        return {255 - c.GetCMYCyan(), 255 - c.GetCMYMagenta(), 255 - c.GetCMYYellow()};
    case CLR_MODEL_CMYK255: {
        const int k = c.GetCMYK255Black();
        auto channel = [k](int ink) { return ((255 - ink) * (255 - k) + 127) / 255; };
        return {channel(c.GetCMYK255Cyan()), channel(c.GetCMYK255Magenta()), channel(c.GetCMYK255Yellow())};
    }
    case CLR_MODEL_BW:
        return c.IsWhite() ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
    case CLR_MODEL_LAB:
        return LabToRgb(c.GetLabL(), c.GetLabA(), c.GetLabB());
    case CLR_MODEL_HSB: {
        double v = Percent(c.GetBrightness()) / 100.0;
        // The largest channel equals the brightness and the smallest equals v - chroma, which is
        // why that difference is passed as the offset.
        double chroma = v * (Percent(c.GetSaturation()) / 100.0);
        return FromHueChroma(c.GetHue(), chroma, v - chroma);
    }
    default: { // CLR_MODEL_HLS
        double l = Percent(c.GetHLSLightness()) / 100.0;
        // Chroma can be widest at lightness 0.5 and shrinks to 0 at black and white; half of it
        // lies on either side of the lightness.
        double chroma = (1.0 - std::fabs(2.0 * l - 1.0)) * (Percent(c.GetHLSSaturation()) / 100.0);
        return FromHueChroma(c.GetHLSHue(), chroma, l - chroma / 2.0);
    }
    }
}

// Hue in whole degrees 0..359 of an RGB colour whose channels are not all equal.
int HueOf(const Rgb& c, int max, int delta) {
    double h;
    // When two channels tie for the maximum, either branch gives the same hue: yellow (255, 255,
    // 0) is 60 by the red formula and by the green one.
    if (max == c.r)
        h = 60.0 * (c.g - c.b) / delta;
    else if (max == c.g)
        h = 60.0 * ((c.b - c.r) / static_cast<double>(delta) + 2.0);
    else
        h = 60.0 * ((c.r - c.g) / static_cast<double>(delta) + 4.0);
    // The red branch is negative when blue exceeds green: (255, 0, 128) gives about -30.1, rounded
    // to -30 and wrapped to 330.
    return WrapHue(RoundHalfUp(h));
}

CLR_COLORSPEC FromRgb(const Rgb& c, uint32_t model) {
    CLR_COLORSPEC out;
    int max = std::max({c.r, c.g, c.b});
    int min = std::min({c.r, c.g, c.b});
    int delta = max - min;
    switch (model) {
    case CLR_MODEL_RGB:
        out.MakeRGB(static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b));
        break;
    case CLR_MODEL_GRAY:
        // The luminance weights add up to 256, so white gives exactly 255 and the cast loses
        // nothing.
        out.MakeGRAY(static_cast<uint8_t>(ClrLuminance(c.r, c.g, c.b)));
        break;
    case CLR_MODEL_BW:
        out.MakeBW(ClrLuminance(c.r, c.g, c.b) >= 128);
        break;
    case CLR_MODEL_CMY:
        out.MakeCMY(static_cast<uint8_t>(255 - c.r), static_cast<uint8_t>(255 - c.g),
                    static_cast<uint8_t>(255 - c.b));
        break;
    case CLR_MODEL_CMYK255: {
        auto ink = [max](int channel) {
            // Black has max 0, which would divide by zero; it gets no coloured ink and is carried
            // by the black component of 255 alone.
            return static_cast<uint8_t>(max ? ((max - channel) * 255 + max / 2) / max : 0);
        };
        out.MakeCMYK255(ink(c.r), ink(c.g), ink(c.b), static_cast<uint8_t>(255 - max));
        break;
    }
    case CLR_MODEL_LAB:
        out = RgbToLab(c);
        break;
    case CLR_MODEL_CMYK: {
        if (max == 0) {
            out.MakeCMYK(0, 0, 0, 100);
            break;
        }
        auto ink = [max](int channel) {
            // With K = 1 - max/255 the ink fraction reduces to (max - channel) / max. Doubling
            // both sides rounds to nearest in integers: (200, 100, 50) gives inks 0, 50, 75 and
            // black 22.
            return static_cast<uint8_t>((200 * (max - channel) + max) / (2 * max));
        };
        out.MakeCMYK(ink(c.r), ink(c.g), ink(c.b), static_cast<uint8_t>((200 * (255 - max) + 255) / 510));
        break;
    }
    case CLR_MODEL_HSB: {
        int hue = delta == 0 ? 0 : HueOf(c, max, delta);
        int s = max == 0 ? 0 : (200 * delta + max) / (2 * max);
        out.MakeHSB(static_cast<int16_t>(hue), static_cast<uint8_t>(s),
                    static_cast<uint8_t>((200 * max + 255) / 510));
        break;
    }
    default: { // CLR_MODEL_HLS
        int hue = delta == 0 ? 0 : HueOf(c, max, delta);
        int sum = max + min; // lightness = sum / 510
        // This is the largest delta possible at this lightness. It is 0 only for black and white,
        // where delta is 0 too, so the division below is never reached. For (200, 100, 50) sum and
        // span are 250 and the saturation is 60.
        int span = 255 - std::abs(sum - 255);
        int s = delta == 0 ? 0 : (200 * delta + span) / (2 * span);
        out.MakeHLS(static_cast<int16_t>(hue), static_cast<uint8_t>((100 * sum + 255) / 510),
                    static_cast<uint8_t>(s));
        break;
    }
    }
    return out;
}

} // namespace

bool WClrConvert::ConvertColorSpec(const CLR_COLORSPEC& src, uint32_t model, CLR_COLORSPEC& dst,
                                   const ColorSystem::ColorContext* /*context*/) {
    if (!IsKnownModel(src.GetType()) || !IsKnownModel(model)) return false;
    if (src.GetType() == model) {
        // Components are copied as they are, so an out-of-range hue or percentage is not
        // normalised on this path.
        dst = src;
        return true;
    }
    // The two CMYK models differ only in their scale: keep the black apart.
    if (src.GetType() == CLR_MODEL_CMYK && model == CLR_MODEL_CMYK255) {
        // Through RGB, inks 50, 50, 50 without black would come back as pure black ink of 127. All
        // getters run before the setter writes, so src and dst may be one object.
        dst.MakeCMYK255(static_cast<uint8_t>(PercentTo255(src.GetCyan())),
                        static_cast<uint8_t>(PercentTo255(src.GetMagenta())),
                        static_cast<uint8_t>(PercentTo255(src.GetYellow())),
                        static_cast<uint8_t>(PercentTo255(src.GetBlack())));
        return true;
    }
    if (src.GetType() == CLR_MODEL_CMYK255 && model == CLR_MODEL_CMYK) {
        dst.MakeCMYK(static_cast<uint8_t>(ByteToPercent(src.GetCMYK255Cyan())),
                     static_cast<uint8_t>(ByteToPercent(src.GetCMYK255Magenta())),
                     static_cast<uint8_t>(ByteToPercent(src.GetCMYK255Yellow())),
                     static_cast<uint8_t>(ByteToPercent(src.GetCMYK255Black())));
        return true;
    }
    // FromRgb returns a separate value, so src is fully read before dst changes.
    dst = FromRgb(ToRgb(src), model);
    return true;
}

bool WClrConvert::ConvertToValidDuotone(CLR_COLORSPEC& colour, const ColorSystem::ColorContext* context) {
    if (IsValidDuotoneColor(colour)) return true;
    // Gray has already been accepted above and stays gray. An RGB red becomes magenta 100 and
    // yellow 100.
    return ConvertColorSpec(colour, CLR_MODEL_CMYK, colour, context);
}

bool IsValidDuotoneColor(const CLR_COLORSPEC& colour) {
    return colour.GetType() == CLR_MODEL_CMYK || colour.GetType() == CLR_MODEL_GRAY;
}

void HueSectorToRgb(double h, double chroma, double& r, double& g, double& b) {
    // x is the second-largest component, rising in even sectors and falling in odd ones. Hue 30
    // gives h = 0.5 and x = half the chroma, so red is full and green half.
    const double x = chroma * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
    r = g = b = 0;
    switch (static_cast<int>(h)) {
    case 0:
        r = chroma, g = x;
        break;
    case 1:
        r = x, g = chroma;
        break;
    case 2:
        g = chroma, b = x;
        break;
    case 3:
        g = x, b = chroma;
        break;
    case 4:
        r = x, b = chroma;
        break;
    default:
        r = chroma, b = x;
        break;
    }
}
