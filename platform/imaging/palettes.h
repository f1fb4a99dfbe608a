// The palettes that IMGGetPalette generates for a paletted conversion.
//
// The record's paletteType chooses the palette; its colour count n is
// `colors` taken within 2..256 (a value outside that range is taken as the
// nearest end). Entries are RGB bytes; "round" below rounds half up.
//
//   0 uniform colours: n < 8 gives n grays, level i = round(255 i / (n - 1)).
//     Otherwise a colour cube of lr x lg x lb levels, each at least 2, the
//     largest product not above n; among equal products the one whose level
//     counts lie closest together, the most levels going to green, then red,
//     then blue (256: 8 x 8 x 4). Entry (ri lg + gi) lb + bi holds the levels
//     round(255 ri / (lr - 1)), ... (blue fastest); the n - lr lg lb entries
//     after the cube are grays round(255 (j + 1) / (m + 1)), j = 0 .. m - 1.
//   1 standard VGA: the 16 colours of the VGA text palette, whatever n:
//     black, dark red, dark green, dark yellow, dark blue, dark magenta, dark
//     cyan, light gray (192), dark gray (128), red, green, yellow, blue,
//     magenta, cyan, white (the dark colours at level 128).
//   2 adaptive (fast): the image's colours in a full-depth histogram (every
//     distinct colour with its pixel count), split by the variance-minimising
//     cut of boxes of colours: the box whose colours have the largest summed
//     squared error about their mean (its variance times its pixel count) is
//     cut, along the axis and at the plane that leave the smallest summed
//     squared error in the two halves, until there are n boxes or every box
//     holds one colour. Each box gives the (rounded) mean colour of its
//     pixels.
//   3 optimized (quality): the same split, followed by k-means refinement
//     over the whole histogram: every colour (weighted by its pixel count)
//     goes to its nearest entry, each entry moves to the rounded mean of what
//     it got, until no entry moves (at most 12 rounds; an entry that gets
//     nothing stays).
//     Distances are squared differences of the RGB bytes, the ones in which
//     the conversion picks its entries, so refinement lowers exactly the
//     error of the converted image. With the colour range on (colorSensitive
//     not 0), the colours that lie within the tolerances of the most
//     important colour in CIE Lab (D65; inside the ellipsoid of half-axes
//     toleranceL / 10, toleranceA / 10, toleranceB / 10 Lab units) weigh
//     max(0, 1 + importance / 100) times as much (importance at most 10000);
//     with importance above 0 the entry nearest to the most important colour
//     then becomes that colour exactly.
//     For a dithered conversion (ditherType 1..4 at an intensity above 0)
//     the palette is made for the picture as it will be dithered: a dither
//     mixes the entries around a colour, so only colours beyond the entries
//     (no other entry within about 50 degrees of the colour's error from its
//     nearest entry and within four times that entry's nearest spacing) lose
//     their tone. After the rounds above those colours weigh
//     1 + floor(min(n, 32) / 8) / 2 times as much and the rounds run again,
//     which moves the outer entries out over them (a light background, a
//     saturated sky).
//   4 black body: n entries along black, red, yellow, white; at
//     t = i / (n - 1): red = round(255 clamp(3t)), green = round(255 clamp(3t - 1)),
//     blue = round(255 clamp(3t - 2)), clamp to 0..1.
//   5 grayscale: n grays, level i = round(255 i / (n - 1)).
//   6 system: the 256-colour system palette, whatever n: the 216-colour cube
//     of levels 0, 51, ..., 255 (red slowest) followed by 40 grays
//     round(255 (j + 1) / 41) (the palette of a new paletted image).
//
// Adaptive and optimized palettes have at most n entries: fewer when the
// image has fewer distinct colours than n, and then exactly those colours. With the
// record's smoothing above 0 they are made from the image smoothed by that
// amount (the smoothing effect, 46), so they match the colours of a smoothed
// conversion. The other types do not read the image. Both methods are
// deterministic: one image and record always give the same palette, on any
// number of threads.
//
// Any other palette type (9, the palette manager's palettes, among them) is
// not generated here: IMGGetPalette returns null.
#pragma once

#include <cstdint>
#include <vector>

struct _RIMAGE;
struct ConvertToPalettedParams;

namespace img {

struct PaletteColour {
    uint8_t r, g, b;
};

// The entries of the palette of the type for n colours (n already within
// 2..256) from the image; empty for a type that is not generated here or
// when the image cannot be read.
std::vector<PaletteColour> GeneratePalette(const _RIMAGE* image, const ConvertToPalettedParams& record,
                                           int n);

} // namespace img
