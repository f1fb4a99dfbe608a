#include "platform/color/clrconvert.h"

#include <algorithm>
#include <cmath>

namespace {

struct Rgb {
    int r, g, b;
};

int RoundHalfUp(double v) {
    return static_cast<int>(std::floor(v + 0.5));
}
int Percent(int v) {
    return std::clamp(v, 0, 100);
}
int WrapHue(int h) {
    h %= 360;
    return h < 0 ? h + 360 : h;
}

bool IsKnownModel(uint32_t model) {
    switch (model) {
    case CLR_MODEL_CMYK:
    case CLR_MODEL_RGB:
    case CLR_MODEL_HSB:
    case CLR_MODEL_HLS:
    case CLR_MODEL_GRAY:
        return true;
    default:
        return false;
    }
}

// Chroma, hue and offset to RGB, all channels in 0..1.
Rgb FromHueChroma(int hue, double chroma, double m) {
    double r, g, b;
    HueSectorToRgb(WrapHue(hue) / 60.0, chroma, r, g, b);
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
        auto channel = [k](int ink) { return (255 * (100 - Percent(ink)) * (100 - k) + 5000) / 10000; };
        return {channel(c.GetCyan()), channel(c.GetMagenta()), channel(c.GetYellow())};
    }
    case CLR_MODEL_HSB: {
        double v = Percent(c.GetBrightness()) / 100.0;
        double chroma = v * (Percent(c.GetSaturation()) / 100.0);
        return FromHueChroma(c.GetHue(), chroma, v - chroma);
    }
    default: { // CLR_MODEL_HLS
        double l = Percent(c.GetHLSLightness()) / 100.0;
        double chroma = (1.0 - std::fabs(2.0 * l - 1.0)) * (Percent(c.GetHLSSaturation()) / 100.0);
        return FromHueChroma(c.GetHLSHue(), chroma, l - chroma / 2.0);
    }
    }
}

// Hue in whole degrees 0..359 of an RGB colour whose channels are not all equal.
int HueOf(const Rgb& c, int max, int delta) {
    double h;
    if (max == c.r)
        h = 60.0 * (c.g - c.b) / delta;
    else if (max == c.g)
        h = 60.0 * ((c.b - c.r) / static_cast<double>(delta) + 2.0);
    else
        h = 60.0 * ((c.r - c.g) / static_cast<double>(delta) + 4.0);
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
        out.MakeGRAY(static_cast<uint8_t>((299 * c.r + 587 * c.g + 114 * c.b + 500) / 1000));
        break;
    case CLR_MODEL_CMYK: {
        if (max == 0) {
            out.MakeCMYK(0, 0, 0, 100);
            break;
        }
        auto ink = [max](int channel) {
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
        dst = src;
        return true;
    }
    dst = FromRgb(ToRgb(src), model);
    return true;
}

bool WClrConvert::ConvertToValidDuotone(CLR_COLORSPEC& colour, const ColorSystem::ColorContext* context) {
    if (IsValidDuotoneColor(colour)) return true;
    return ConvertColorSpec(colour, CLR_MODEL_CMYK, colour, context);
}

bool IsValidDuotoneColor(const CLR_COLORSPEC& colour) {
    return colour.GetType() == CLR_MODEL_CMYK || colour.GetType() == CLR_MODEL_GRAY;
}

void HueSectorToRgb(double h, double chroma, double& r, double& g, double& b) {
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
