// The paletted dialog's pages in the host: the demo's palette-page strip and
// colour-range preview (host/paletted_pages_host.cpp).
#pragma once

namespace evkhost {

struct DemoContext;
struct SheetRow;

// Adds two tiles to the paletted row: the palette page's swatches of a
// 16-colour optimized palette, and the colour-range page's swatch of the most
// important colour. False (after a message on ctx.err) when a run failed.
bool AddPalettedPageTiles(DemoContext& ctx, SheetRow& row);

} // namespace evkhost
