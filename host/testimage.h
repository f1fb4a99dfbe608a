// The host's own test picture: gradients, a colour wheel, a zone plate,
// fine lines and flat colour areas, for runs without an image file.
#pragma once

#include <cstdint>
#include <vector>

namespace evkhost {

struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // rows top to bottom, 3 bytes a pixel
};

// The picture at any size (at least 16 x 12); laid out in fractions of the
// size, so a small one shows the same areas. The default is 2000 x 1500.
RgbPicture MakeTestPicture(int width = 2000, int height = 1500);

} // namespace evkhost
