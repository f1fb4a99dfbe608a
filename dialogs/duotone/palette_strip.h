// The palette strip and colour swatch shared by the duotone dialog's pictures.
#pragma once

#include <cstdint>

#include "platform/painting/image.h"

struct __RPALETTE;

namespace evk::duo {

// Frames the rectangle in black and, with a palette of at least one entry,
// draws one line per column (or per row when the rectangle is taller than
// wide) from the last entry on the left (bottom) to entry 0 on the right
// (top); the lines start at 0, not at the rectangle's corner. A strip shorter
// than two pixels along its length shows only the frame.
void DrawPaletteStrip(const Framework::RSVCDC& dc, const Framework::IImage::DrawParams& params,
                      const __RPALETTE* palette);
// Fills (left + 2, top + 2, height + 2, bottom - 2) with the colour
// (red | green << 8 | blue << 16) and frames it in black.
void DrawSwatch(const Framework::RSVCDC& dc, const Framework::IImage::DrawParams& params, uint32_t colour);

} // namespace evk::duo
