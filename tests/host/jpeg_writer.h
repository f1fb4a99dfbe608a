// Small JPEG files for the host's tests.
#pragma once

#include <jpeglib.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A JPEG of a colour ramp, baseline or progressive, RGB or gray.
std::string MakeJpeg(int w, int h, bool progressive, bool gray) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With out null and size 0, libjpeg allocates the buffer and may replace it as it grows, so
    // both values are final only after jpeg_finish_compress.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = gray ? 1 : 3;
    c.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 80, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(size_t(w) * c.input_components);
    while (c.next_scanline < c.image_height) {
        // Samples wrap at 256: sample 60 in row 2 is 300 + 6 = 306, stored as 50.
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = (unsigned char)(i * 5 + c.next_scanline * 3);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string b(reinterpret_cast<char*>(out), size);
    // libjpeg took this memory with malloc and leaves it to the caller, so it is freed once b
    // holds a copy.
    std::free(out);
    return b;
}

} // namespace
