// Conversions between the colour models of colorspec.h.
//
// All conversions go through RGB (8 bits per channel), rounding to the nearest
// integer at each step, except between the two CMYK models, which only rescale:
//   RGB -> gray:  gray = ClrLuminance(R, G, B) (colorspec.h); gray -> RGB: R = G = B = gray
//   RGB -> black and white: white when ClrLuminance(R, G, B) >= 128; back: 0 or 255
//   RGB <-> CMY:  C = 255 - R (likewise M, Y)
//   RGB -> CMYK 0..255: K = 255 - max(R,G,B), C = 255 (max - R) / max; back: R = (255 - C)(255 - K) / 255
//   RGB -> CMYK:  K = 1 - max(R,G,B)/255, C = (1 - R/255 - K) / (1 - K) (likewise M, Y), in percent;
//                 pure black gives C = M = Y = 0, K = 100
//   CMYK -> RGB:  R = 255 (1 - C)(1 - K) (likewise G, B)
//   HSB and HLS:  the usual hexcone models, hue in degrees, the other components in percent
//   Lab:          sRGB (IEC 61966-2-1) to linear light, to CIE XYZ, to CIE L*a*b* under D65
// The colour context does not change the arithmetic (the contexts carry no
// conversion tables); it is taken so that callers state under which context
// they convert.
#pragma once

#include "platform/color/colorspec.h"

namespace ColorSystem {
class ColorContext;
}

class WClrConvert {
public:
    // Converts src into the given model and stores the result in dst (src and
    // dst may be the same object). Returns false and leaves dst unchanged when
    // src is invalid or either model is not one of colorspec.h's models.
    static bool ConvertColorSpec(const CLR_COLORSPEC& src, uint32_t model, CLR_COLORSPEC& dst,
                                 const ColorSystem::ColorContext* context = nullptr);

    // Turns a colour into a valid duotone ink colour (see IsValidDuotoneColor):
    // a colour in another model is converted to CMYK. Returns false and leaves
    // the colour unchanged when it is invalid.
    static bool ConvertToValidDuotone(CLR_COLORSPEC& colour,
                                      const ColorSystem::ColorContext* context = nullptr);
};

// The hexcone step shared by HSB and HLS: the red, green and blue of a hue
// position h in [0, 6) (0 red, 1 yellow, 2 green, 3 cyan, 4 blue, 5 magenta)
// and a chroma, before the offset of the smallest component is added. The
// components come out in the chroma's unit.
void HueSectorToRgb(double h, double chroma, double& r, double& g, double& b);

// A duotone ink is a printing ink: its colour must be given in an ink model,
// CMYK or grayscale (a black ink).
bool IsValidDuotoneColor(const CLR_COLORSPEC& colour);
