#include "host/imageio.h"
#include "platform/utils/safefile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include "platform/raster/rip.h"

// libpng and libjpeg report errors by longjmp. The readers and writers below
// keep every C++ object out of the frames that a longjmp crosses: the C-style
// parts work on plain structures with malloc'd buffers, and the C++ wrappers
// turn their results into raster images and exceptions.

namespace evkhost {

// Lets RasterPtr hand its image back to the raster library, which made it, rather than to delete.
void RasterDeleter::operator()(_RIMAGE* image) const {
    RIPDestroyImage(image);
}

namespace {

// The host's size limit, the same for PNG and JPEG: images above this many
// pixels (16384 x 16384), or wider or higher than kMaxSide, are refused
// rather than risk running out of memory.
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;
// The largest side that the 16-bit size fields of a JPEG can express; libpng is given the same
// limit.
constexpr uint32_t kMaxSide = 65535;
// A PNG chunk (text, profile, ...) larger than this is refused before it is
// allocated.
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t(16) << 20;
// The JPEG decoder's own memory (the whole-image coefficients of a
// progressive file) and its number of scans.
constexpr long kMaxJpegDecoderMemory = 768L << 20;
constexpr int kMaxJpegScans = 1000;
// Deflate packs at most about 1032 bytes into one: image data beyond this
// many times the file's size cannot be in the file.
constexpr uint64_t kMaxDeflateRatio = 1100;

// The sides are tested first, so the product of two values up to 65535 cannot overflow. 65535 x
// 4096 passes with 268431360 pixels; 20000 x 20000 has short enough sides but is refused for its
// 400 million pixels.
bool TooLarge(uint64_t w, uint64_t h) {
    return w > kMaxSide || h > kMaxSide || w * h > kMaxPixels;
}

// Takes a plain buffer instead of returning a string, because the C-style readers call it just
// before a longjmp.
void TooLargeMessage(char* out, size_t size, uint64_t w, uint64_t h) {
    std::snprintf(out, size,
                  "the image is too large (%llu x %llu; the host reads at most %llu pixels, %u a side)",
                  static_cast<unsigned long long>(w), static_cast<unsigned long long>(h),
                  static_cast<unsigned long long>(kMaxPixels), unsigned(kMaxSide));
}

// Grows a row buffer to hold `rows` rows; false when memory runs out.
bool GrowRows(uint8_t*& data, size_t& capacityRows, size_t rows, size_t rowBytes, size_t totalRows) {
    if (rows <= capacityRows) return true;
    // Starts at 64 rows and doubles, cut to the image's height: 1000 rows grow as 64, 128, 256,
    // 512, 1000. Doubling keeps the number of copies small.
    size_t want = capacityRows ? capacityRows * 2 : 64;
    if (want < rows) want = rows;
    if (want > totalRows) want = totalRows;
    void* grown = std::realloc(data, want * rowBytes);
    // A failed realloc leaves the old block alive, and data still points at it, so the caller's
    // error path can free it.
    if (!grown) return false;
    data = static_cast<uint8_t*>(grown);
    capacityRows = want;
    return true;
}

// PNG stores 16-bit samples high byte first, while the raster rows hold native words; this decides
// whether libpng must swap them.
bool LittleEndian() {
    const uint16_t one = 1;
    uint8_t first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// A kilometre has 1000 metres, so 2835 dots per metre give 2835000. The product is formed in 64
// bits and held at the 32-bit maximum instead of wrapping.
uint32_t DpkmFromPerMetre(uint32_t ppm) {
    uint64_t v = uint64_t(ppm) * 1000;
    return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
}

// An inch is 2.54 cm and a kilometre 100000 cm: 300 dpi give 11811023.6, rounded to 11811024. The
// limit is tested before the cast, since converting a double that is out of range is undefined.
uint32_t DpkmFromDpi(double dpi) {
    double v = std::floor(dpi * 100000.0 / 2.54 + 0.5);
    return v > double(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(v);
}

// ---------------------------------------------------------------------------
// PNG reading
// ---------------------------------------------------------------------------

// A new image of the type and size (0 resolutions: 72 dots per inch); a
// paletted image on the palette. Null when the raster library refuses it.
_RIMAGE* NewRaster(uint32_t type, uint32_t w, uint32_t h, uint32_t hRes, uint32_t vRes, int paletteCount,
                   const uint8_t (*palette)[3]) {
    if (hRes == 0 || vRes == 0) hRes = vRes = kDefaultDotsPerKm;
    if (type != RIP_TYPE_PAL8)
        return RIPCreateImageEx2(type, int32_t(w), int32_t(h), hRes, vRes, 0, nullptr, nullptr, nullptr);
    __RPALETTE* pal = RIPCreatePalette(RIP_PALETTE_RGB, uint32_t(paletteCount));
    if (!pal) return nullptr;
    for (int i = 0; i < paletteCount; ++i)
        RIPSetPaletteEntry(pal, i, palette[i][0], palette[i][1], palette[i][2]);
    return RIPCreatePalettedImageEx2(pal, int32_t(w), int32_t(h), 8, 1, hRes, vRes, 0, nullptr, nullptr,
                                     nullptr);
}

struct PngRead {
    char message[256];
    uint32_t width, height;
    uint32_t type;       // raster type
    uint32_t hRes, vRes; // dots per kilometre (0: none in the file)
    _RIMAGE* image;      // the image the rows are read into
    bool noRaster;       // the raster library could not make the image
    size_t rowBytes;     // bytes of one packed row
    int paletteCount;
    uint8_t palette[256][3];
    png_bytep* rows;   // row pointers (malloc)
    uint8_t* wide;     // rows with alpha, before they are laid on white (malloc)
    uint64_t fileSize; // bytes of the file
};

// libpng requires that an error handler never returns. The text is copied first because msg may
// not outlive the jump.
void PngError(png_structp png, png_const_charp msg) {
    auto* r = static_cast<PngRead*>(png_get_error_ptr(png));
    std::snprintf(r->message, sizeof r->message, "%s", msg);
    longjmp(png_jmpbuf(png), 1);
}

// Replaces libpng's default, which prints warnings to stderr.
void PngWarning(png_structp, png_const_charp) {}

// 1 on success; 0 with r->message set.
int ReadPngC(FILE* file, PngRead* r) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, r, PngError, PngWarning);
    if (!png) {
        std::snprintf(r->message, sizeof r->message, "out of memory");
        return 0;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        std::free(r->rows);
        std::free(r->wide);
        RIPDestroyImage(r->image);
        r->rows = nullptr;
        r->wide = nullptr;
        r->image = nullptr;
        if (!r->message[0]) std::snprintf(r->message, sizeof r->message, "out of memory");
        return 0;
    }
    png_init_io(png, file);
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_chunk_cache_max(png, 1000);
    png_read_info(png, info);

    png_uint_32 w, h;
    int depth, colour, interlace;
    png_get_IHDR(png, info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
    if (TooLarge(w, h)) {
        TooLargeMessage(r->message, sizeof r->message, w, h);
        longjmp(png_jmpbuf(png), 1);
    }
    // Before anything of the image's size is allocated: the image data must
    // fit into the file.
    const uint64_t packed = (uint64_t(png_get_rowbytes(png, info)) + 1) * h;
    if (packed > kMaxDeflateRatio * r->fileSize + 4096) {
        std::snprintf(r->message, sizeof r->message,
                      "the file is cut or damaged: %llu bytes cannot hold an image of %u x %u",
                      static_cast<unsigned long long>(r->fileSize), unsigned(w), unsigned(h));
        longjmp(png_jmpbuf(png), 1);
    }
    png_uint_32 xppu = 0, yppu = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &xppu, &yppu, &unit) && unit == PNG_RESOLUTION_METER && xppu > 0 &&
        yppu > 0) {
        r->hRes = DpkmFromPerMetre(xppu);
        r->vRes = DpkmFromPerMetre(yppu);
    }
    const bool transparent = (colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    const bool sixteen = depth == 16;
    bool flatten = false;
    int channels = 1; // of the raster image
    if (transparent) {
        // Everything becomes gray + alpha or RGB + alpha, then is laid on white.
        png_set_expand(png);
        if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) {
            r->type = sixteen ? RIP_TYPE_GRAY16 : RIP_TYPE_GRAY8;
            channels = 1;
        } else {
            r->type = sixteen ? RIP_TYPE_RGB48 : RIP_TYPE_RGB;
            channels = 3;
        }
        flatten = true;
    } else if (colour == PNG_COLOR_TYPE_GRAY) {
        if (depth == 1) {
            r->type = RIP_TYPE_BW;
        } else if (depth < 8) {
            png_set_expand_gray_1_2_4_to_8(png);
            r->type = RIP_TYPE_GRAY8;
        } else {
            r->type = sixteen ? RIP_TYPE_GRAY16 : RIP_TYPE_GRAY8;
        }
    } else if (colour == PNG_COLOR_TYPE_PALETTE) {
        png_set_packing(png);
        r->type = RIP_TYPE_PAL8;
        png_colorp pal = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &pal, &count);
        if (count < 1 || count > 256) {
            std::snprintf(r->message, sizeof r->message, "the palette is missing or too long");
            longjmp(png_jmpbuf(png), 1);
        }
        r->paletteCount = count;
        for (int i = 0; i < count; ++i) {
            r->palette[i][0] = pal[i].red;
            r->palette[i][1] = pal[i].green;
            r->palette[i][2] = pal[i].blue;
        }
    } else {
        r->type = sixteen ? RIP_TYPE_RGB48 : RIP_TYPE_RGB;
        channels = 3;
    }
    if (sixteen && LittleEndian()) png_set_swap(png); // samples as native-endian words
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const size_t fileRow = png_get_rowbytes(png, info);
    const size_t bytesPerSample = sixteen ? 2 : 1;
    r->width = w;
    r->height = h;
    r->rowBytes = r->type == RIP_TYPE_BW ? (size_t(w) + 7) / 8 : size_t(w) * channels * bytesPerSample;
    if (!flatten && fileRow != r->rowBytes) {
        std::snprintf(r->message, sizeof r->message, "unexpected row layout");
        longjmp(png_jmpbuf(png), 1);
    }
    // The rows are read straight into the raster image: the file's pixels
    // take the image's memory only once.
    r->image = NewRaster(r->type, w, h, r->hRes, r->vRes, r->paletteCount, r->palette);
    if (!r->image) {
        r->noRaster = true;
        longjmp(png_jmpbuf(png), 1);
    }
    r->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
    if (flatten) r->wide = static_cast<uint8_t*>(std::malloc(fileRow * h));
    png_bytep* rows = r->rows;
    if (!rows || (flatten && !r->wide)) {
        std::snprintf(r->message, sizeof r->message, "out of memory");
        longjmp(png_jmpbuf(png), 1);
    }
    const size_t padding = RIPGetBytesPerRow(r->image) - r->rowBytes;
    for (png_uint_32 y = 0; y < h; ++y) {
        uint8_t* row = RIPGetRowPtr(r->image, int32_t(y));
        std::memset(row + r->rowBytes, 0, padding);
        rows[y] = flatten ? r->wide + y * fileRow : row;
    }
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    if (r->type == RIP_TYPE_PAL8 && !flatten) {
        // The PNG standard makes a pixel that indexes past the palette an error.
        for (png_uint_32 y = 0; y < h; ++y)
            for (size_t i = 0; i < r->rowBytes; ++i)
                if (rows[y][i] >= r->paletteCount) {
                    std::snprintf(r->message, sizeof r->message,
                                  "a pixel indexes entry %d of a palette of %d entries (the file is damaged)",
                                  int(rows[y][i]), r->paletteCount);
                    longjmp(png_jmpbuf(png), 1);
                }
    }

    if (flatten) {
        // Each sample over white: v * a + max * (max - a), divided by max.
        const uint32_t max = sixteen ? 65535 : 255;
        for (png_uint_32 y = 0; y < h; ++y) {
            const uint8_t* in = rows[y];
            uint8_t* out = RIPGetRowPtr(r->image, int32_t(y));
            for (png_uint_32 x = 0; x < w; ++x) {
                uint32_t s[4];
                for (int c = 0; c < channels + 1; ++c) {
                    if (sixteen) {
                        uint16_t v;
                        std::memcpy(&v, in + (size_t(x) * (channels + 1) + c) * 2, 2);
                        s[c] = v;
                    } else {
                        s[c] = in[size_t(x) * (channels + 1) + c];
                    }
                }
                const uint32_t a = s[channels];
                for (int c = 0; c < channels; ++c) {
                    uint32_t v = (s[c] * a + max * (max - a) + max / 2) / max;
                    if (sixteen) {
                        uint16_t v16 = static_cast<uint16_t>(v);
                        std::memcpy(out + (size_t(x) * channels + c) * 2, &v16, 2);
                    } else {
                        out[size_t(x) * channels + c] = static_cast<uint8_t>(v);
                    }
                }
            }
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(r->rows);
    std::free(r->wide);
    r->rows = nullptr;
    r->wide = nullptr;
    return 1;
}

// ---------------------------------------------------------------------------
// JPEG reading
// ---------------------------------------------------------------------------

struct JpegError {
    // Must stay the first member: the callbacks get a pointer to mgr and cast it to the whole
    // structure.
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg expects error_exit not to return. The message is formatted before the jump, while the
// decoder's state is still intact.
void JpegErrorExit(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    longjmp(e->jump, 1);
}

// Silences the default, which prints to stderr.
void JpegOutputMessage(j_common_ptr) {}

// Warnings (data cut short, corrupt data) are errors for the host: it reads
// a damaged file no further than a cut PNG.
void JpegEmitMessage(j_common_ptr cinfo, int level) {
    // libjpeg passes -1 for a warning and 0 or more for trace messages, which are ignored.
    if (level < 0) JpegErrorExit(cinfo);
}

struct JpegProgress {
    jpeg_progress_mgr mgr;
    JpegError* error;
};

// Stops a file of endless scans (each costs a pass over the whole image).
void JpegProgressMonitor(j_common_ptr cinfo) {
    // The hook's type is common to compression and decompression, but only the decompression
    // structure has a scan number.
    if (!cinfo->is_decompressor) return;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxJpegScans) {
        auto* e = reinterpret_cast<JpegError*>(cinfo->err);
        std::snprintf(e->message, sizeof e->message, "the file has more than %d scans", kMaxJpegScans);
        longjmp(e->jump, 1);
    }
}

struct JpegRead {
    char message[JMSG_LENGTH_MAX];
    uint32_t width, height, type, hRes, vRes;
    uint8_t* data;  // the first rows, as they arrive (malloc)
    _RIMAGE* image; // the image, once the first rows are in
    bool noRaster;  // the raster library could not make the image
    size_t rowBytes;
    uint64_t fileSize; // bytes of the file
};

int ReadJpegC(FILE* file, JpegRead* r) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    err.mgr.output_message = JpegOutputMessage;
    err.mgr.emit_message = JpegEmitMessage;
    err.message[0] = 0;
    JpegProgress progress{};
    progress.mgr.progress_monitor = JpegProgressMonitor;
    progress.error = &err;
    if (setjmp(err.jump)) {
        std::snprintf(r->message, sizeof r->message, "%s",
                      err.message[0] ? err.message : "damaged JPEG data");
        jpeg_destroy_decompress(&cinfo);
        std::free(r->data);
        RIPDestroyImage(r->image);
        r->data = nullptr;
        r->image = nullptr;
        return 0;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxJpegDecoderMemory;
    cinfo.progress = &progress.mgr;
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
        std::snprintf(err.message, sizeof err.message, "CMYK JPEG images are not supported");
        longjmp(err.jump, 1);
    }
    const bool gray = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    cinfo.out_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    if (TooLarge(cinfo.image_width, cinfo.image_height)) {
        TooLargeMessage(err.message, sizeof err.message, cinfo.image_width, cinfo.image_height);
        longjmp(err.jump, 1);
    }
    if (cinfo.saw_JFIF_marker && cinfo.X_density > 0 && cinfo.Y_density > 0) {
        if (cinfo.density_unit == 1) {
            r->hRes = DpkmFromDpi(cinfo.X_density);
            r->vRes = DpkmFromDpi(cinfo.Y_density);
        } else if (cinfo.density_unit == 2) {
            r->hRes = DpkmFromPerMetre(uint32_t(cinfo.X_density) * 100u);
            r->vRes = DpkmFromPerMetre(uint32_t(cinfo.Y_density) * 100u);
        }
    }
    // Huffman coding spends at least one bit on every 8 x 8 block of every
    // component: a file too short for its blocks is cut or damaged, and is
    // refused before the decoder allocates anything of the image's size.
    if (!cinfo.arith_code) {
        uint64_t blocks = 0;
        for (int ci = 0; ci < cinfo.num_components; ++ci)
            blocks += uint64_t(cinfo.comp_info[ci].width_in_blocks) * cinfo.comp_info[ci].height_in_blocks;
        if (blocks > 8 * r->fileSize + 64) {
            std::snprintf(err.message, sizeof err.message,
                          "the file is cut or damaged: %llu bytes cannot hold an image of %u x %u",
                          static_cast<unsigned long long>(r->fileSize), unsigned(cinfo.image_width),
                          unsigned(cinfo.image_height));
            longjmp(err.jump, 1);
        }
    }
    jpeg_start_decompress(&cinfo);
    r->width = cinfo.output_width;
    r->height = cinfo.output_height;
    r->type = gray ? RIP_TYPE_GRAY8 : RIP_TYPE_RGB;
    r->rowBytes = size_t(cinfo.output_width) * cinfo.output_components;
    // The first rows are allocated as they arrive: a file that claims a
    // large image and holds little ends (at its first missing data) before
    // it costs the whole image's memory. Once an eighth of the rows is in,
    // the image is made, they move into it, and the others are read
    // straight into its rows: the pixels take the image's memory only once.
    const size_t h = cinfo.output_height;
    const size_t firstRows = std::max<size_t>(64, h / 8);
    size_t capacity = 0;
    const auto makeImage = [r](size_t rows) {
        r->image = NewRaster(r->type, r->width, r->height, r->hRes, r->vRes, 0, nullptr);
        if (!r->image) return false;
        const size_t padding = RIPGetBytesPerRow(r->image) - r->rowBytes;
        for (size_t y = 0; y < r->height; ++y) {
            uint8_t* row = RIPGetRowPtr(r->image, int32_t(y));
            if (y < rows) std::memcpy(row, r->data + y * r->rowBytes, r->rowBytes);
            std::memset(row + r->rowBytes, 0, padding);
        }
        std::free(r->data);
        r->data = nullptr;
        return true;
    };
    while (cinfo.output_scanline < h) {
        const size_t y = cinfo.output_scanline;
        if (!r->image && y >= firstRows && !makeImage(y)) {
            r->noRaster = true;
            longjmp(err.jump, 1);
        }
        JSAMPROW row;
        if (r->image) {
            row = RIPGetRowPtr(r->image, int32_t(y));
        } else {
            if (!GrowRows(r->data, capacity, y + 1, r->rowBytes, h)) {
                std::snprintf(err.message, sizeof err.message, "out of memory");
                longjmp(err.jump, 1);
            }
            row = r->data + y * r->rowBytes;
        }
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    if (!r->image && !makeImage(h)) {
        r->noRaster = true;
        longjmp(err.jump, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return 1;
}

// ---------------------------------------------------------------------------
// PNG writing
// ---------------------------------------------------------------------------

struct PngWrite {
    char message[256];
    uint32_t width, height;
    int depth, colour;
    bool swap;
    uint32_t ppmX, ppmY;
    int paletteCount;
    png_color palette[256];
    bool grayLevels; // the samples are gray levels (also as palette indexes)
    const uint8_t* const* rows;
    // The image data already compressed (the pieces of a zlib stream of the
    // filtered rows, with its header and check value), or none: libpng
    // compresses the rows.
    const struct Deflated* idat;
};

struct Deflated {
    std::vector<std::vector<uint8_t>> pieces;
    uLong adler = 1;
};

// The zlib stream of the rows of a paletted PNG (filter None: a 0 byte before
// each row), deflated in pieces of about a megabyte on all processors: each
// piece starts with the 32 KiB before it as its dictionary and ends on a
// byte boundary (a sync flush), the last with the final block, so the pieces
// follow one another as one stream. The pieces do not depend on the number
// of threads, so neither do the bytes. No pieces when memory runs out.
Deflated DeflateRowsInPieces(const uint8_t* const* rows, uint32_t height, size_t rowBytes, int level,
                             int strategy) {
    constexpr size_t kPieceBytes = size_t(1) << 20, kWindow = 32768;
    const size_t line = rowBytes + 1;
    const uint32_t pieceRows = uint32_t(std::max<size_t>(1, kPieceBytes / line));
    const size_t pieces = (size_t(height) + pieceRows - 1) / pieceRows;
    struct Piece {
        std::vector<uint8_t> out;
        uLong adler = 1;
        size_t bytes = 0;
        bool ok = false;
    };
    std::vector<Piece> done;
    try {
        done.resize(pieces);
    } catch (const std::bad_alloc&) {
        return {};
    }
    // The filtered bytes of rows [first, last).
    auto filtered = [&](uint32_t first, uint32_t last, std::vector<uint8_t>& in) {
        in.resize(size_t(last - first) * line);
        for (uint32_t y = first; y < last; ++y) {
            uint8_t* at = in.data() + size_t(y - first) * line;
            at[0] = 0;
            std::memcpy(at + 1, rows[y], rowBytes);
        }
    };
    // Each thread's dictionary and output buffers, used for piece after
    // piece; the rows go to deflate as they are, a filter byte before each.
    struct Scratch {
        std::vector<uint8_t> before, out;
    };
    auto compress = [&](size_t k, Scratch& w) {
        Piece& piece = done[k];
        z_stream z{};
        if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) return;
        try {
            const uint32_t first = uint32_t(k * pieceRows), last = std::min(height, first + pieceRows);
            if (k > 0) {
                const uint32_t back = uint32_t(std::min<size_t>(first, (kWindow + line - 1) / line));
                filtered(first - back, first, w.before);
                const size_t n = std::min(kWindow, w.before.size());
                deflateSetDictionary(&z, w.before.data() + w.before.size() - n, uInt(n));
            }
            w.out.resize(size_t(1) << 16);
            bool ok = true;
            auto feed = [&](const uint8_t* data, size_t n, int flush) {
                z.next_in = const_cast<Bytef*>(data);
                z.avail_in = uInt(n);
                if (n > 0) piece.adler = adler32(piece.adler, data, uInt(n)); // (a null buffer restarts it)
                piece.bytes += n;
                int result;
                do {
                    z.next_out = w.out.data();
                    z.avail_out = uInt(w.out.size());
                    result = deflate(&z, flush);
                    piece.out.insert(piece.out.end(), w.out.data(),
                                     w.out.data() + (w.out.size() - z.avail_out));
                } while (result == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
                ok = ok &&
                     (flush == Z_FINISH ? result == Z_STREAM_END : result == Z_OK || result == Z_BUF_ERROR);
            };
            const uint8_t none = 0;
            for (uint32_t y = first; y < last && ok; ++y) {
                feed(&none, 1, Z_NO_FLUSH);
                feed(rows[y], rowBytes, Z_NO_FLUSH);
            }
            if (ok) feed(nullptr, 0, k + 1 == pieces ? Z_FINISH : Z_SYNC_FLUSH);
            piece.ok = ok;
        } catch (const std::bad_alloc&) {
            piece.ok = false;
        }
        deflateEnd(&z);
    };
    const size_t threads = std::min<size_t>(pieces, std::max(1u, std::thread::hardware_concurrency()));
    std::atomic<size_t> next{0};
    auto work = [&] {
        Scratch w;
        for (size_t k; (k = next.fetch_add(1)) < pieces;)
            compress(k, w);
    };
    std::vector<std::thread> pool;
    try {
        for (size_t t = 1; t < threads; ++t)
            pool.emplace_back(work);
    } catch (const std::exception&) {
    }
    work();
    for (std::thread& t : pool)
        t.join();
    Deflated stream;
    try {
        for (Piece& piece : done) {
            if (!piece.ok) return {};
            stream.adler = adler32_combine(stream.adler, piece.adler, z_off_t(piece.bytes));
            stream.pieces.push_back(std::move(piece.out));
        }
    } catch (const std::bad_alloc&) {
        return {};
    }
    return stream;
}

int WritePngC(FILE* file, PngWrite* wr) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, wr, nullptr, PngWarning);
    if (!png) {
        std::snprintf(wr->message, sizeof wr->message, "out of memory");
        return 0;
    }
    png_set_error_fn(
        png, wr,
        [](png_structp p, png_const_charp msg) {
            auto* w = static_cast<PngWrite*>(png_get_error_ptr(p));
            std::snprintf(w->message, sizeof w->message, "%s", msg);
            longjmp(png_jmpbuf(p), 1);
        },
        PngWarning);
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        if (!wr->message[0]) std::snprintf(wr->message, sizeof wr->message, "out of memory");
        return 0;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, wr->width, wr->height, wr->depth, wr->colour, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (wr->grayLevels) {
        // Measured on 24-megapixel results (bench/png_codec_bench): run-length
        // deflate is 3 to 7 times faster than the default and as small or
        // smaller; 1-bit rows do best unfiltered, gray rows with the Up filter.
        png_set_compression_strategy(png, Z_RLE);
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, wr->depth == 1 ? PNG_FILTER_NONE : PNG_FILTER_UP);
    }
    if (wr->colour == PNG_COLOR_TYPE_PALETTE) {
        // Dithered 24-megapixel results: deflate level 3 writes them in less
        // than half the time of the default level, 6 % larger.
        png_set_compression_level(png, 3);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_PLTE(png, info, wr->palette, wr->paletteCount);
    }
    if (wr->ppmX > 0 && wr->ppmY > 0) png_set_pHYs(png, info, wr->ppmX, wr->ppmY, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    if (wr->idat && !wr->idat->pieces.empty()) {
        // A chunk for each piece; the stream's header before the first, its
        // check value after the last.
        const uint8_t header[2] = {0x78, 0x5E}; // deflate, 32 KiB window (the level only a hint)
        const uLong a = wr->idat->adler;
        const uint8_t check[4] = {uint8_t(a >> 24), uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)};
        const auto& pieces = wr->idat->pieces;
        for (size_t k = 0; k < pieces.size(); ++k) {
            const bool first = k == 0, last = k + 1 == pieces.size();
            png_write_chunk_start(png, reinterpret_cast<png_const_bytep>("IDAT"),
                                  uint32_t(pieces[k].size() + (first ? 2 : 0) + (last ? 4 : 0)));
            if (first) png_write_chunk_data(png, header, 2);
            png_write_chunk_data(png, pieces[k].data(), pieces[k].size());
            if (last) png_write_chunk_data(png, check, 4);
            png_write_chunk_end(png);
        }
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
        png_destroy_write_struct(&png, &info);
        return 1;
    }
    if (wr->swap) png_set_swap(png);
    for (uint32_t y = 0; y < wr->height; ++y)
        png_write_row(png, wr->rows[y]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 1;
}

// Closes the file on every way out, exceptions included. It drops the result of fclose, so the PNG
// writer closes its file by hand.
struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

std::string Name(const std::filesystem::path& p) {
    return p.string();
}

RasterPtr MakeRaster(_RIMAGE* image, const std::filesystem::path& path) {
    if (!image) throw ImageError(Name(path) + ": the raster library cannot hold this image");
    return RasterPtr(image);
}

RasterPtr ReadPng(FILE* file, const std::filesystem::path& path) {
    PngRead r{};
    struct stat st;
    r.fileSize = ::fstat(::fileno(file), &st) == 0 && st.st_size > 0 ? uint64_t(st.st_size) : 0;
    // The size in the header, checked against the host's limit before libpng
    // reads it (libpng would refuse it with a message of its own).
    uint8_t head[24];
    if (std::fread(head, 1, sizeof head, file) == sizeof head && std::memcmp(head + 12, "IHDR", 4) == 0) {
        auto be32 = [](const uint8_t* b) {
            return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
        };
        const uint32_t w = be32(head + 16), h = be32(head + 20);
        if (w > 0 && h > 0 && w <= 0x7FFFFFFFu && h <= 0x7FFFFFFFu && TooLarge(w, h)) {
            char message[160];
            TooLargeMessage(message, sizeof message, w, h);
            throw ImageError(Name(path) + ": " + message);
        }
    }
    // Every chunk must lie within the file: a length that reaches past its
    // end is refused before libpng allocates the chunk's data.
    for (uint64_t pos = 8; pos + 8 <= r.fileSize;) {
        uint8_t chunk[8];
        if (std::fseek(file, long(pos), SEEK_SET) != 0 || std::fread(chunk, 1, 8, file) != 8) break;
        const uint64_t length =
            uint64_t(chunk[0]) << 24 | uint64_t(chunk[1]) << 16 | uint64_t(chunk[2]) << 8 | chunk[3];
        std::string type;
        for (int i = 4; i < 8; ++i)
            type += (chunk[i] >= 0x20 && chunk[i] < 0x7F) ? char(chunk[i]) : '?';
        if (length > 0x7FFFFFFFu || pos + 12 + length > r.fileSize)
            throw ImageError(Name(path) + ": not a readable PNG file (the file is cut or damaged: its \"" +
                             type + "\" chunk claims " + std::to_string(length) +
                             " bytes, past the end of the file)");
        pos += 12 + length;
        if (type == "IEND") break;
    }
    std::rewind(file);
    if (!ReadPngC(file, &r)) {
        if (r.noRaster) return MakeRaster(nullptr, path);
        throw ImageError(Name(path) + ": not a readable PNG file (" + r.message + ")");
    }
    return MakeRaster(r.image, path);
}

RasterPtr ReadJpeg(FILE* file, const std::filesystem::path& path) {
    JpegRead r{};
    struct stat st;
    r.fileSize = ::fstat(::fileno(file), &st) == 0 && st.st_size > 0 ? uint64_t(st.st_size) : 0;
    if (!ReadJpegC(file, &r)) {
        if (r.noRaster) return MakeRaster(nullptr, path);
        throw ImageError(Name(path) + ": not a readable JPEG file (" + r.message + ")");
    }
    return MakeRaster(r.image, path);
}

} // namespace

RasterPtr ReadImageFile(const std::filesystem::path& path) {
    SafeFile::ReadResult opened;
    const int fd = SafeFile::OpenForReading(path.string(), opened);
    if (fd < 0) {
        if (opened.status == SafeFile::ReadStatus::NotRegular)
            throw ImageError(Name(path) + ": " + opened.problem);
        throw ImageError(Name(path) + ": cannot open the image file (" + opened.problem + ")");
    }
    FilePtr file(::fdopen(fd, "rb"));
    if (!file) {
        ::close(fd);
        throw ImageError(Name(path) + ": cannot open the image file (" + std::strerror(errno) + ")");
    }
    uint8_t head[8] = {};
    size_t got = std::fread(head, 1, sizeof head, file.get());
    std::rewind(file.get());
    try {
        if (got == 8 && png_sig_cmp(head, 0, 8) == 0) return ReadPng(file.get(), path);
        if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
            return ReadJpeg(file.get(), path);
    } catch (const std::bad_alloc&) {
        throw ImageError(Name(path) + ": out of memory while reading the image");
    }
    throw ImageError(Name(path) + ": unsupported image file (only PNG and JPEG are read)");
}

void WritePngFile(_RIMAGE* image, const std::filesystem::path& path) {
    const uint32_t type = RIPGetImageType(image);
    PngWrite wr{};
    wr.width = uint32_t(RIPGetWidth(image));
    wr.height = uint32_t(RIPGetHeight(image));
    switch (type) {
    case RIP_TYPE_BW:
        wr.depth = 1, wr.colour = PNG_COLOR_TYPE_GRAY, wr.grayLevels = true;
        break;
    case RIP_TYPE_GRAY8:
        wr.depth = 8, wr.colour = PNG_COLOR_TYPE_GRAY, wr.grayLevels = true;
        if (const __RPALETTE* pal = RIPGetPalette(image)) {
            // A gray image with a palette shows its levels through it (a
            // duotone): written as a paletted PNG of 256 entries, the levels
            // past the palette's end black as they are shown.
            wr.colour = PNG_COLOR_TYPE_PALETTE;
            wr.paletteCount = 256;
            for (int i = 0; i < 256; ++i)
                if (!RIPGetPaletteEntry(pal, i, &wr.palette[i].red, &wr.palette[i].green,
                                        &wr.palette[i].blue))
                    wr.palette[i] = png_color{0, 0, 0};
        }
        break;
    case RIP_TYPE_GRAY16:
        wr.depth = 16, wr.colour = PNG_COLOR_TYPE_GRAY, wr.grayLevels = true;
        break;
    case RIP_TYPE_RGB:
        wr.depth = 8, wr.colour = PNG_COLOR_TYPE_RGB;
        break;
    case RIP_TYPE_RGB48:
        wr.depth = 16, wr.colour = PNG_COLOR_TYPE_RGB;
        break;
    case RIP_TYPE_PAL8: {
        wr.depth = 8, wr.colour = PNG_COLOR_TYPE_PALETTE;
        const __RPALETTE* pal = RIPGetPalette(image);
        wr.paletteCount = int(RIPGetPaletteSize(pal));
        if (wr.paletteCount < 1 || wr.paletteCount > 256)
            throw ImageError(Name(path) + ": the image has no palette");
        for (int i = 0; i < wr.paletteCount; ++i)
            RIPGetPaletteEntry(pal, i, &wr.palette[i].red, &wr.palette[i].green, &wr.palette[i].blue);
        break;
    }
    default:
        throw ImageError(Name(path) + ": cannot write an image of raster type " + std::to_string(type) +
                         " as PNG");
    }
    if (wr.width == 0 || wr.height == 0) throw ImageError(Name(path) + ": the image is empty");
    wr.swap = wr.depth == 16 && LittleEndian();
    wr.ppmX = uint32_t(std::lround(RIPGetHRes(image) / 1000.0));
    wr.ppmY = uint32_t(std::lround(RIPGetVRes(image) / 1000.0));
    std::vector<const uint8_t*> rows(wr.height);
    for (uint32_t y = 0; y < wr.height; ++y)
        rows[y] = RIPGetRowPtr(const_cast<const _RIMAGE*>(image), int32_t(y));
    wr.rows = rows.data();
    // Paletted results (24-megapixel dithered pictures take libpng half a
    // second) are compressed on all processors, with the same settings.
    Deflated idat;
    if (wr.colour == PNG_COLOR_TYPE_PALETTE && wr.depth == 8)
        idat = DeflateRowsInPieces(rows.data(), wr.height, wr.width, 3,
                                   wr.grayLevels ? Z_RLE : Z_DEFAULT_STRATEGY);
    wr.idat = &idat;

    WriteFileAtomically(path, [&wr](const std::filesystem::path& tmp) -> std::string {
        FilePtr file(std::fopen(tmp.c_str(), "wb"));
        if (!file) return std::strerror(errno);
        int ok = WritePngC(file.get(), &wr);
        int error = std::ferror(file.get()) ? errno : 0;
        bool closed = std::fclose(file.release()) == 0;
        if (!closed && !error) error = errno;
        if (!ok) return "writing the PNG failed (" + std::string(wr.message) + ")";
        if (!closed || error)
            return "writing the PNG failed (" + std::string(std::strerror(error ? error : EIO)) + ")";
        return {};
    });
}

void WriteFileAtomically(const std::filesystem::path& path,
                         const std::function<std::string(const std::filesystem::path& tmp)>& write) {
    const std::string problem = SafeFile::WriteAtomically(
        path.string(), [&write](int, const std::string& tmp) { return write(std::filesystem::path(tmp)); });
    if (!problem.empty()) throw ImageError(Name(path) + ": cannot write the file (" + problem + ")");
}

// Calls pixel once for each position, row by row from the top, and reads the result as 0xAARRGGBB
// with the top byte ignored.
RasterPtr MakeImageFromPixels(int type, int width, int height, int32_t dotsPerKm,
                              const std::function<uint32_t(int, int)>& pixel) {
    if (width < 1 || height < 1 || uint64_t(width) * uint64_t(height) > kMaxPixels)
        throw ImageError("cannot make an image of " + std::to_string(width) + " x " + std::to_string(height));
    size_t rowBytes;
    switch (type) {
    case RIP_TYPE_RGB:
        rowBytes = size_t(width) * 3;
        break;
    case RIP_TYPE_GRAY8:
        rowBytes = size_t(width);
        break;
    case RIP_TYPE_BW:
        rowBytes = (size_t(width) + 7) / 8;
        break;
    default:
        throw ImageError("cannot make an image of raster type " + std::to_string(type) + " from pixels");
    }
    // Starting from zero matters for 1-bit images, where the loop only ever sets bits.
    std::vector<uint8_t> data(rowBytes * size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = &data[size_t(y) * rowBytes];
        for (int x = 0; x < width; ++x) {
            uint32_t argb = pixel(x, y);
            uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
            if (type == RIP_TYPE_RGB) {
                row[size_t(x) * 3] = uint8_t(r);
                row[size_t(x) * 3 + 1] = uint8_t(g);
                row[size_t(x) * 3 + 2] = uint8_t(b);
            } else if (type == RIP_TYPE_GRAY8) {
                row[x] = uint8_t(RIPLuminance(r, g, b));
            } else if (RIPLuminance(r, g, b) >= 128) {
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. A set bit
                // means a luminance of 128 or more.
                row[x / 8] |= uint8_t(0x80u >> (x % 8));
            }
        }
    }
    // Zero or a negative resolution selects the default.
    uint32_t res = dotsPerKm > 0 ? uint32_t(dotsPerKm) : uint32_t(kDefaultDotsPerKm);
    _RIMAGE* image =
        RIPCreateImageEx2(uint32_t(type), width, height, res, res, 0, nullptr, data.data(), nullptr);
    if (!image) throw ImageError("the raster library cannot make the image");
    return RasterPtr(image);
}

// The results are string literals, so the caller never frees them. The two 16-bit types are named
// by the bits of one sample, hence RGB16 for RIP_TYPE_RGB48.
const char* ImageTypeName(uint32_t type) {
    switch (type) {
    case RIP_TYPE_RGB:
        return "RGB";
    case RIP_TYPE_CMYK:
        return "CMYK";
    case RIP_TYPE_HSB:
        return "HSB";
    case RIP_TYPE_GRAY8:
        return "gray8";
    case RIP_TYPE_BW:
        return "1-bit";
    case RIP_TYPE_HLS:
        return "HLS";
    case RIP_TYPE_PAL8:
        return "paletted";
    case RIP_TYPE_RGB48:
        return "RGB16";
    case RIP_TYPE_GRAY16:
        return "gray16";
    default:
        return "unknown";
    }
}

} // namespace evkhost
