// Image files of the host: every raster type survives a PNG round trip with
// its pixels and resolution; transparency is laid on white; JPEG density
// becomes the resolution; bad files give a message naming the file.
#include <gtest/gtest.h>

#include <cairo.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/imageio.h"
#include "platform/raster/rip.h"
#include "support/test_app.h"

using namespace evkhost;

namespace {

// 300 dots per inch in dots per kilometre; PNG keeps it in whole pixels per
// metre (11811), so it reads back to the nearest 1000.
constexpr uint32_t k300Dpi = 11811024;

// Rounds the bits of one row up to whole bytes and leaves out whatever padding the raster keeps
// between rows. A 1-bit row of 37 pixels gives (37 + 7) / 8 = 5 bytes, a 24-bit one 888 / 8 = 111.
size_t PackedRowBytes(_RIMAGE* image) {
    const RIPImageTypeInfo* info = RIPGetImageTypeInfo(RIPGetImageType(image));
    return (size_t(RIPGetWidth(image)) * info->bitsPerPixel + 7) / 8;
}

// Row bytes as the type packs them, with the unused bits of a 1-bit row's
// last byte cleared.
std::vector<uint8_t> PackedRows(_RIMAGE* image) {
    const size_t n = PackedRowBytes(image);
    std::vector<uint8_t> out;
    for (int32_t r = 0; r < RIPGetHeight(image); ++r) {
        const uint8_t* row = RIPGetRowPtr(const_cast<const _RIMAGE*>(image), r);
        // Copying n bytes from the start of each row, rather than the whole buffer at once, lets
        // two images compare equal even if their rows are spaced differently in memory.
        out.insert(out.end(), row, row + n);
        // The bits of the last byte that belong to no pixel: 5 * 8 - 37 = 3 for a 1-bit image of
        // 37 pixels, 0 for types whose pixels fill whole bytes.
        int spare =
            int(n * 8) - RIPGetWidth(image) * int(RIPGetImageTypeInfo(RIPGetImageType(image))->bitsPerPixel);
        // Must run inside the loop, while out.back() is still the last byte of the row just added.
        // With 3 spare bits the mask is 0xF8, which keeps the five high bits, where the leftmost
        // pixels lie.
        if (spare > 0) out.back() &= uint8_t(0xFF << spare);
    }
    return out;
}

// A pattern image of the type, 37 x 23 (odd sizes cross byte boundaries).
RasterPtr PatternImage(uint32_t type) {
    const int w = 37, h = 23;
    const RIPImageTypeInfo* info = RIPGetImageTypeInfo(type);
    const size_t rowBytes = (size_t(w) * info->bitsPerPixel + 7) / 8;
    std::vector<uint8_t> data(rowBytes * h);
    // i / rowBytes is the row number, so rows start at different values and a swapped or shifted
    // row shows up in a comparison. With 37 bytes a row, row 0 starts with 0x5A and row 1 with (37
    // * 37 + 11) mod 256 = 100, XOR 0x5A = 62.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t((i * 37 + i / rowBytes * 11) ^ 0x5A);
    if (type == RIP_TYPE_PAL8) {
        __RPALETTE* pal = RIPCreatePalette(RIP_PALETTE_RGB, 256);
        // Red alone makes the 256 entries distinct, so a misplaced entry is noticed. Blue wraps at
        // a byte: entry 40 gets 280 - 256 = 24.
        for (int i = 0; i < 256; ++i)
            RIPSetPaletteEntry(pal, i, BYTE(i), BYTE(255 - i), BYTE(i * 7));
        return RasterPtr(
            RIPCreatePalettedImageEx2(pal, w, h, 8, 1, k300Dpi, k300Dpi, 0, nullptr, data.data(), nullptr));
    }
    return RasterPtr(RIPCreateImageEx2(type, w, h, k300Dpi, k300Dpi, 0, nullptr, data.data(), nullptr));
}

class ImageFiles : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for every test, so MakeScratchDir runs again before
    // each one. A test should write the files it reads itself and not count on those of another.
    std::filesystem::path dir = MakeScratchDir("host-imageio");
};

TEST_F(ImageFiles, PngRoundTripKeepsTypePixelsAndResolution) {
    for (uint32_t type :
         {RIP_TYPE_RGB, RIP_TYPE_GRAY8, RIP_TYPE_BW, RIP_TYPE_PAL8, RIP_TYPE_RGB48, RIP_TYPE_GRAY16}) {
        SCOPED_TRACE(ImageTypeName(type));
        RasterPtr image = PatternImage(type);
        ASSERT_TRUE(image);
        auto path = dir / (std::string(ImageTypeName(type)) + ".png");
        WritePngFile(image.get(), path);
        RasterPtr back = ReadImageFile(path);
        ASSERT_TRUE(back);
        EXPECT_EQ(RIPGetImageType(back.get()), type);
        EXPECT_EQ(RIPGetWidth(back.get()), 37);
        EXPECT_EQ(RIPGetHeight(back.get()), 23);
        // Goes through PackedRows because the pattern also sets the unused bits at the end of a
        // 1-bit row, which carry no pixels and need not survive the file.
        EXPECT_EQ(PackedRows(back.get()), PackedRows(image.get()));
        // 500 is half of the 1000 dots per kilometre that one pixel per metre stands for, the most
        // that rounding can shift the value. Here 11811024 comes back as 11811000, which is 24
        // off.
        EXPECT_NEAR(double(RIPGetHRes(back.get())), double(k300Dpi), 500.0);
        EXPECT_NEAR(double(RIPGetVRes(back.get())), double(k300Dpi), 500.0);
        if (type == RIP_TYPE_PAL8) {
            const __RPALETTE* a = RIPGetPalette(image.get());
            const __RPALETTE* b = RIPGetPalette(back.get());
            // Stops the test on a mismatch, so the loop below doesn't ask for entries that the
            // palette read back lacks.
            ASSERT_EQ(RIPGetPaletteSize(b), RIPGetPaletteSize(a));
            for (int i = 0; i < 256; ++i) {
                BYTE r1, g1, b1, r2, g2, b2;
                RIPGetPaletteEntry(a, i, &r1, &g1, &b1);
                RIPGetPaletteEntry(b, i, &r2, &g2, &b2);
                EXPECT_TRUE(r1 == r2 && g1 == g2 && b1 == b2) << "entry " << i;
            }
        }
    }
}

// A gray image with a palette (a duotone result) is written as it shows:
// a paletted PNG of its levels and that palette, levels past a short
// palette's end black.
TEST_F(ImageFiles, AGrayImageWithAPaletteIsWrittenThroughIt) {
    // The 16-entry round covers the short palette: the pattern holds levels up to the top of the
    // byte range, so many pixels lie past entry 15.
    for (uint32_t size : {256u, 16u}) {
        SCOPED_TRACE(size);
        RasterPtr image = PatternImage(RIP_TYPE_GRAY8);
        __RPALETTE* pal = RIPCreatePalette(RIP_PALETTE_RGB, size);
        for (uint32_t i = 0; i < size; ++i)
            RIPSetPaletteEntry(pal, int32_t(i), BYTE(255 - i), BYTE(i / 2), BYTE(40));
        ASSERT_EQ(RIPSetPalette(image.get(), pal), 1);
        auto path = dir / "duotone.png";
        WritePngFile(image.get(), path);
        RasterPtr back = ReadImageFile(path);
        ASSERT_EQ(RIPGetImageType(back.get()), RIP_TYPE_PAL8);
        EXPECT_EQ(PackedRows(back.get()), PackedRows(image.get())); // the levels are the indexes
        for (int32_t y = 0; y < RIPGetHeight(image.get()); ++y) {
            std::vector<uint8_t> shown(3 * 37), read(3 * 37);
            // Both rows are compared as colours, so this checks the palette as well as the
            // indexes. Level 10, for example, must show as 245, 5, 40 on both sides. The buffers
            // hold three bytes for each of the 37 pixels of PatternImage.
            ASSERT_EQ(RIPReadRowRGB(image.get(), y, shown.data()), 1);
            ASSERT_EQ(RIPReadRowRGB(back.get(), y, read.data()), 1);
            ASSERT_EQ(read, shown) << "row " << y;
        }
    }
    // Without a palette it stays a gray PNG.
    RasterPtr gray = PatternImage(RIP_TYPE_GRAY8);
    // Uses a fresh image, since those in the loop above had a palette attached.
    WritePngFile(gray.get(), dir / "gray.png");
    EXPECT_EQ(RIPGetImageType(ReadImageFile(dir / "gray.png").get()), RIP_TYPE_GRAY8);
}

// Paletted PNGs of several megabytes are compressed in pieces on all
// processors: the file reads back with every index and colour, for dithered
// indexes and for long runs of one index, paletted and gray through a palette.
TEST_F(ImageFiles, LargePalettedImagesReadBackExactly) {
    // 2111 * 1703 is 3,595,033 bytes of indexes, and a row of 2111 bytes doesn't divide a megabyte
    // evenly, so piece boundaries fall inside rows.
    const int32_t w = 2111, h = 1703; // more than three pieces of a megabyte, odd sizes
    for (const bool gray : {false, true})
        for (const bool runs : {false, true}) {
            SCOPED_TRACE(std::string(gray ? "gray with a palette" : "paletted") +
                         (runs ? ", runs" : ", dithered"));
            std::vector<uint8_t> data(size_t(w) * h);
            uint32_t seed = 7;
            for (size_t i = 0; i < data.size(); ++i) {
                // A linear congruential generator that relies on unsigned wraparound. The fixed
                // seed gives the same data on every run, and the top byte is taken because the low
                // bits of such a generator repeat after short periods. The first index is 61.
                seed = seed * 1664525u + 1013904223u;
                // A run of 5000 equal indexes covers more than two rows, and the sequence of 200
                // indexes starts over after 1,000,000 pixels.
                data[i] = runs ? uint8_t(i / 5000 % 200) : uint8_t(seed >> 24);
            }
            __RPALETTE* pal = RIPCreatePalette(RIP_PALETTE_RGB, 256);
            for (int i = 0; i < 256; ++i)
                RIPSetPaletteEntry(pal, i, BYTE(i * 3), BYTE(255 - i), BYTE(i ^ 0x55));
            RasterPtr image;
            if (gray) {
                image.reset(RIPCreateImageEx2(RIP_TYPE_GRAY8, w, h, k300Dpi, k300Dpi, 0, nullptr, data.data(),
                                              nullptr));
                ASSERT_EQ(RIPSetPalette(image.get(), pal), 1);
            } else {
                image.reset(RIPCreatePalettedImageEx2(pal, w, h, 8, 1, k300Dpi, k300Dpi, 0, nullptr,
                                                      data.data(), nullptr));
            }
            ASSERT_TRUE(image);
            const auto path = dir / "large.png";
            WritePngFile(image.get(), path);
            RasterPtr back = ReadImageFile(path);
            ASSERT_TRUE(back);
            ASSERT_EQ(RIPGetImageType(back.get()), RIP_TYPE_PAL8);
            EXPECT_EQ(PackedRows(back.get()), PackedRows(image.get()));
            // Samples six entries from 0 to 255, both ends included. Entry 102 must have red 306 -
            // 256 = 50 and blue 0x66 ^ 0x55 = 51.
            for (int i = 0; i < 256; i += 51) {
                BYTE c[3];
                ASSERT_EQ(RIPGetPaletteEntry(RIPGetPalette(back.get()), i, &c[0], &c[1], &c[2]), 1);
                EXPECT_EQ(c[0], BYTE(i * 3));
                EXPECT_EQ(c[2], BYTE(i ^ 0x55));
            }
        }
}

TEST_F(ImageFiles, TransparencyIsLaidOnWhite) {
    // A colour PNG with alpha, written by cairo: opaque red, transparent, half-transparent black.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3, 1);
    // Cairo wants a flush before its pixels are changed directly and a mark_dirty afterwards, or
    // it may work from stale contents.
    cairo_surface_flush(s);
    auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
    px[0] = 0xFFFF0000u;
    px[1] = 0x00000000u;
    // Alpha 128 leaves 255 - 128 = 127 of the white below, and black adds nothing, hence the 127,
    // 127, 127 expected further down.
    px[2] = 0x80000000u; // premultiplied: half-transparent black
    cairo_surface_mark_dirty(s);
    auto path = dir / "alpha.png";
    ASSERT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(s);

    RasterPtr image = ReadImageFile(path);
    ASSERT_EQ(RIPGetImageType(image.get()), RIP_TYPE_RGB);
    const uint8_t* row = RIPGetRowPtr(const_cast<const _RIMAGE*>(image.get()), 0);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 9),
              (std::vector<uint8_t>{255, 0, 0, 255, 255, 255, 127, 127, 127}));
    // no pHYs in the file: 72 dots per inch
    EXPECT_EQ(RIPGetHRes(image.get()), uint32_t(kDefaultDotsPerKm));
}

// Writes a small JPEG (gray or RGB) with the given JFIF density.
void WriteJpeg(const std::filesystem::path& path, bool gray, int unit, int density) {
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // through it. The standard handler ends the process on a fatal error.
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    jpeg_stdio_dest(&c, f);
    c.image_width = 16;
    c.image_height = 8;
    c.input_components = gray ? 1 : 3;
    c.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    // Needs the input colour space set above, and resets the density fields, so the density must
    // be set after this call.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    // JFIF units: 0 means no unit, with the densities giving just the pixel aspect ratio, 1 is
    // dots per inch and 2 dots per centimetre.
    c.density_unit = UINT8(unit);
    c.X_density = UINT16(density);
    c.Y_density = UINT16(density);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(16 * size_t(c.input_components), 200);
    // The library advances next_scanline with each row written. The same row goes out eight times,
    // which makes a flat picture of value 200.
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    // Writes out what is still buffered, so it must come before the destroy and the fclose.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

TEST_F(ImageFiles, JpegGivesGrayOrRgbWithItsDensity) {
    struct Case {
        bool gray;
        int unit, density;
        uint32_t type, dpkm;
    } cases[] = {
        {true, 1, 300, RIP_TYPE_GRAY8, k300Dpi},
        {false, 2, 100, RIP_TYPE_RGB, 10000000}, // 100 dots per centimetre
        {false, 0, 1, RIP_TYPE_RGB, uint32_t(kDefaultDotsPerKm)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        auto path = dir / "t.jpg";
        WriteJpeg(path, c.gray, c.unit, c.density);
        RasterPtr image = ReadImageFile(path);
        EXPECT_EQ(RIPGetImageType(image.get()), c.type);
        EXPECT_EQ(RIPGetWidth(image.get()), 16);
        EXPECT_EQ(RIPGetHeight(image.get()), 8);
        // Exact, unlike the PNG test, as no rounding to whole pixels per metre comes between: 300
        // / 2.54 * 100000 rounds to 11811024, and 100 per centimetre times 100000 is 10000000.
        EXPECT_EQ(RIPGetHRes(image.get()), c.dpkm);
        // JPEG is lossy, so the flat 200 may come back slightly changed even at quality 95.
        EXPECT_NEAR(RIPGetRowPtr(const_cast<const _RIMAGE*>(image.get()), 3)[0], 200, 3);
    }
}

TEST_F(ImageFiles, BadFilesNameTheFileAndTheProblem) {
    RasterPtr good = PatternImage(RIP_TYPE_RGB);
    WritePngFile(good.get(), dir / "good.png");
    std::ifstream in(dir / "good.png", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    // 60 bytes keep the 8-byte signature and the 25-byte IHDR chunk, so the file is still
    // recognised as PNG and fails later, while it is being read.
    std::ofstream(dir / "cut.png", std::ios::binary).write(bytes.data(), 60);
    std::ofstream(dir / "empty.png", std::ios::binary);
    std::ofstream(dir / "text.png") << "hello, this is no image\n";
    // A start marker and an APP0 segment that claims 16 bytes but ends after "JFIF". The length is
    // passed explicitly because the data contains a zero byte.
    std::ofstream(dir / "cut.jpg", std::ios::binary).write("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);

    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"missing.png", "cannot open"},          {"empty.png", "unsupported image file"},
        {"text.png", "unsupported image file"},  {"cut.png", "not a readable PNG file"},
        {"cut.jpg", "not a readable JPEG file"}, {"", "is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = dir / c.name;
        try {
            ReadImageFile(path);
            // Reached when no exception came. It records the failure and lets the remaining cases
            // run.
            ADD_FAILURE() << "read";
        } catch (const ImageError& e) {
            std::string m = e.what();
            EXPECT_NE(m.find(path.string()), std::string::npos) << m;
            EXPECT_NE(m.find(c.message), std::string::npos) << m;
        }
    }
    // The writer doesn't create a missing parent folder; it reports the failure as an ImageError.
    EXPECT_THROW(WritePngFile(good.get(), dir / "no-such-folder" / "x.png"), ImageError);
}

TEST_F(ImageFiles, PixelsBecomeRgbGrayOrOneBit) {
    auto pixel = [](int x, int) { return x == 0 ? 0xFF000000u : x == 1 ? 0xFF808080u : 0xFFFFFFFFu; };
    RasterPtr bw = MakeImageFromPixels(RIP_TYPE_BW, 3, 1, 0, pixel);
    // The leftmost pixel is the highest bit and a set bit is white, so the three pixels read 011,
    // which is 0x60. Middle gray 0x80 falls on the white side. The mask drops the five bits that
    // belong to no pixel.
    EXPECT_EQ(RIPGetRowPtr(const_cast<const _RIMAGE*>(bw.get()), 0)[0] & 0xE0, 0x60); // black, white, white
    RasterPtr gray = MakeImageFromPixels(RIP_TYPE_GRAY8, 3, 1, 0, pixel);
    const uint8_t* g = RIPGetRowPtr(const_cast<const _RIMAGE*>(gray.get()), 0);
    EXPECT_EQ(std::vector<uint8_t>(g, g + 3), (std::vector<uint8_t>{0, 128, 255}));
    EXPECT_EQ(RIPGetHRes(gray.get()), uint32_t(kDefaultDotsPerKm));
    EXPECT_THROW(MakeImageFromPixels(RIP_TYPE_PAL8, 3, 1, 0, pixel), ImageError);
}

} // namespace
