// Writes a gray ramp (left black, right white; 512 x 128 pixels) through the
// raster library's halftone screen as a binary PBM: screens_picture SHAPE
// ANGLE CELL OUT.pbm. bench/screens_vs_ghostscript.sh sets these beside
// Ghostscript's screens of the same frequency and angle.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/raster/rip.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: screens_picture SHAPE ANGLE CELL OUT.pbm\n");
        return 2;
    }
    const int shape = std::atoi(argv[1]), angle = std::atoi(argv[2]), cell = std::atoi(argv[3]);
    const int w = 512, h = 128;
    std::vector<uint8_t> ramp(size_t(w) * h);
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x)
            ramp[size_t(r) * w + x] = static_cast<uint8_t>(x * 255 / (w - 1));
    _RIMAGE* gray = RIPCreateImageEx2(RIP_TYPE_GRAY8, w, h, 0, 0, 1, nullptr, ramp.data(), nullptr);
    _RIMAGE* bw = RIPCreateImageEx2(RIP_TYPE_BW, w, h, 0, 0, 1, nullptr, nullptr, nullptr);
    if (!gray || !bw || !RIPSetBWFromGrayWithHalftone(bw, 0, 0, gray, 0, 0, w, h, shape, angle, cell))
        return 1;
    FILE* f = std::fopen(argv[4], "wb");
    if (!f) return 1;
    std::fprintf(f, "P4\n%d %d\n", w, h);
    for (int r = 0; r < h; ++r) {
        const uint8_t* row = RIPGetRowPtr(bw, r);
        for (int i = 0; i < w / 8; ++i)
            std::fputc(static_cast<uint8_t>(~row[i]), f); // PBM: 1 is black
    }
    RIPDestroyImage(gray);
    RIPDestroyImage(bw);
    return std::fclose(f) == 0 ? 0 : 1;
}
