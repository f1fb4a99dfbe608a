// Internals of the raster library shared by its source files.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/raster/rip.h"
#include "platform/raster/rip_nearest.h"

struct __RPALETTE {
    uint32_t kind = RIP_PALETTE_RGB;
    uint32_t count = 0;
    uint8_t rgb[256][3] = {};
};

// The holders' count of a pixel buffer that several images share (see
// RIPShareImage); an image without one owns its buffer alone.
struct RIPSharedBits {
    std::atomic<int32_t> holders{1};
};

// The pixels of an RGB image kept in a smaller form until their bytes are
// needed: each pixel the colour of its index in a table of 256 colours, the
// indexes a paletted image's buffer held with it (see RIPSharedBits), or,
// without indexes, every pixel the table's first colour (a new image). Never
// changed once made; the images holding it count their holds.
struct RIPPackedPixels {
    std::atomic<int32_t> holders{1};
    uint8_t colours[256][3] = {};
    uint8_t* indexes = nullptr; // null: every pixel is colours[0]
    size_t indexStride = 0;
    size_t indexBytes = 0;
    RIPSharedBits* indexShared = nullptr;
};

struct _RIMAGE {
    const RIPImageTypeInfo* info = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    size_t stride = 0;
    uint8_t* bits = nullptr;
    size_t bytes = 0;
    RIPSharedBits* shared = nullptr; // null: the image alone holds `bits`
    // Set while the pixels are (also) in the packed form; `bits` is null
    // until they are first needed as bytes (see Unpack).
    RIPPackedPixels* packed = nullptr;
    // Set once a row pointer for writing was handed out (RIPGetRowPtr): the
    // caller may write `bits` at any time from then on, so they stay this
    // image's own, in place (see Pinned).
    bool pinned = false;
    uint32_t hRes = 0;
    uint32_t vRes = 0;
    __RPALETTE* palette = nullptr;
    bool ownsPalette = false;
    _RIMAGE* alpha = nullptr;
    RECT alphaRect;
    const ColorSystem::ColorContext* context = nullptr;

    uint32_t type() const { return info->type; }
    uint8_t* row(int32_t r) { return bits + static_cast<size_t>(r) * stride; }
    const uint8_t* row(int32_t r) const { return bits + static_cast<size_t>(r) * stride; }
};

struct _RDISPLAY {
    HDC dc = nullptr;
};

namespace rip {

inline constexpr uint32_t kDefaultRes = 2834646; // 72 dots per inch in dots per kilometre

// Allocates an image without initialising its pixels; null on refusal.
// Without `withBits` the image has no pixel buffer yet (the caller gives it
// the packed form).
_RIMAGE* AllocImage(uint32_t type, int32_t width, int32_t height, uint32_t rowAlignment,
                    bool withBits = true);
// Packed size of one row (without padding).
size_t PackedRowBytes(const RIPImageTypeInfo* info, int32_t width);

// True while the image's pixels are in the packed form only.
bool IsPacked(const _RIMAGE* image);
// Gives an image in the packed form its pixel bytes (it keeps the packed form
// too until it is next written): for reads through row(). Safe beside other
// reads of the image; false when the buffer cannot be allocated.
bool Unpack(const _RIMAGE* image);
// Row `row` (memory order), columns x .. x + w - 1, of a packed image as RGB bytes.
void UnpackRow(const _RIMAGE* image, int32_t row, int32_t x, int32_t w, uint8_t* out);
// Makes the whole RGB image `dst` show the paletted image `src` of its size
// by holding src's indexes and colours (a conversion without copying); false
// (nothing changed) when that cannot be done.
bool PackFromPaletted(_RIMAGE* dst, const _RIMAGE* src);

// Makes the whole paletted image `dst` share the indexes of the packed RGB
// image `src` of its size when converting src's colours to dst's palette by
// nearest colour would give back exactly those indexes; false (nothing
// changed) otherwise.
bool ShareIndexesOfPacked(_RIMAGE* dst, const _RIMAGE* src);

// Makes the whole image `dst` hold the pixels of the whole image `src` of
// its type and layout by sharing src's buffer (a copy without copying);
// false (nothing changed) when that would not give the copy's bytes.
bool ShareWholeCopy(_RIMAGE* dst, const _RIMAGE* src);

// Copies a large block, on several threads.
void CopyBytes(uint8_t* out, const uint8_t* in, size_t bytes);
// True while the image's pixel buffer is held by another image too.
bool IsShared(const _RIMAGE* image);
// True once the image handed out a row pointer for writing: its buffer is
// then neither shared with another image by a conversion nor replaced by one
// (a conversion writes or copies bytes instead), so that every such pointer
// keeps writing into this image alone.
bool Pinned(const _RIMAGE* image);
void Pin(_RIMAGE* image);
// Gives a shared image a pixel buffer of its own, with its current pixels;
// false (nothing changed) when the buffer cannot be allocated.
bool OwnPixels(_RIMAGE* image);

// Canonical row forms through which all conversions go.
enum class Canon { G8, RGB8, G16, RGB16 };
Canon NativeCanon(uint32_t type);
Canon WantedCanon(uint32_t type);
size_t CanonBytes(Canon c, int32_t width);

// A region in memory coordinates: columns x .. x + w - 1, memory rows r .. r + h - 1.
struct Region {
    int32_t x, r, w, h;
};
// Device region (lower-left x, y, width, height) to a memory region; false when
// it does not lie inside the image or its size is not positive.
bool DeviceToMemory(const _RIMAGE* image, int32_t x, int32_t y, int32_t w, int32_t h, Region& out);

// Dithering parameters taken from a render state.
struct RenderParams {
    int32_t renderType = RIP_RENDER_NEAREST;
    int32_t intensity = 100; // clamped to 0..100
};
RenderParams ParamsOf(const _RS* rs);

// Makes an image ready for a write of the region, on the calling thread
// before any row is written. A shared image gets a buffer of its own: with
// its current pixels, or, when the region is the whole image, with only what
// a write of whole pixels leaves as it was (the row ends past the last whole
// byte of pixels). Finish(false) after a failed write gives the image back
// the shared pixels it had, so a failure leaves it as it was.
class WriteScope {
public:
    WriteScope(_RIMAGE* image, const Region& written);
    ~WriteScope() { Finish(true); }
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;
    bool Ready() const { return ready_; }
    void Finish(bool written);

private:
    _RIMAGE* image_;
    uint8_t* oldBits_ = nullptr; // the shared buffer left, until the write is done
    RIPSharedBits* oldShared_ = nullptr;
    RIPPackedPixels* oldPacked_ = nullptr; // the packed form left, likewise
    bool ready_ = true;
};

// Converts a region of equal size between any two images (the regions are
// already checked). Returns false only on allocation failure, before writing.
bool ConvertRegion(const RenderParams& params, _RIMAGE* dst, const Region& d, const _RIMAGE* src,
                   const Region& s);

// Decodes memory row `row` of the image, columns x .. x + w - 1, into its
// native canonical form. Returns a pointer either into the image or into tmp
// (at least CanonBytes(native, w) bytes).
const uint8_t* DecodeRow(const _RIMAGE* image, int32_t row, int32_t x, int32_t w, uint8_t* tmp);
// Converts between canonical forms (in != out).
void CanonConvert(Canon from, Canon to, const uint8_t* in, uint8_t* out, int32_t w);

// Encodes pixel colours: RGB8 to HSB, HLS, CMYK and back, one pixel.
void RgbToCmyk(const uint8_t* rgb, uint8_t* cmyk);
void CmykToRgb(const uint8_t* cmyk, uint8_t* rgb);
void RgbToHsb(const uint8_t* rgb, uint8_t* hsb);
void HsbToRgb(const uint8_t* hsb, uint8_t* rgb);
void RgbToHls(const uint8_t* rgb, uint8_t* hls);
void HlsToRgb(const uint8_t* hls, uint8_t* rgb);

// The worker threads for a region of `pixels` pixels in `rows` rows: at most
// the cap, one a row, and none that would have too little to do.
int ThreadsFor(int64_t pixels, int64_t rows);

// Bit helpers for 1-bit rows (most significant bit first).
// Writes n bits packed from bit 0 of `packed` into `row` starting at bit `bit`.
void WriteBits(uint8_t* row, int32_t bit, const uint8_t* packed, int32_t n);
// Copies n bits from (src, srcBit) to (dst, dstBit).
void CopyBits(uint8_t* dst, int32_t dstBit, const uint8_t* src, int32_t srcBit, int32_t n);
inline int GetBit(const uint8_t* row, int32_t x) {
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// Fast row kernels (SIMD where the processor has it).
void LumaRGB8(const uint8_t* rgb, uint8_t* gray, int32_t n);
// Packs (g[i] >= t[i]) for n pixels into bits from bit 0 of out.
void PackGE(const uint8_t* g, const uint8_t* t, int32_t n, uint8_t* out);
void PackGEConst(const uint8_t* g, uint8_t t, int32_t n, uint8_t* out);

// Nearest palette entry by squared RGB distance (lowest index on a tie), with a cache.
class PaletteMatcher {
public:
    explicit PaletteMatcher(const __RPALETTE* palette);
    uint8_t Nearest(int r, int g, int b);
    const uint8_t* Colour(uint8_t index) const { return rgb_[index]; }
    uint32_t Count() const { return count_; }

private:
    uint32_t count_;
    uint8_t rgb_[256][3];
    NearestColour search_; // exact search behind the cache
    std::vector<uint32_t> cacheKey_;
    std::vector<uint8_t> cacheValue_;
};

} // namespace rip
