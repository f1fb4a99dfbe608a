// Images, palettes and device rectangles of the raster library.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include <omp.h>
#include <sys/mman.h>

#include "platform/raster/rip_internal.h"

namespace rip {
namespace {

constexpr size_t kMaxImageBytes = size_t(1) << 36; // 64 GiB: larger images are refused
constexpr size_t kAllocAlign = 64;

// Buffers of a megabyte and more come straight from the system's zeroed
// pages (not under the address sanitizer, which should see every buffer as
// the allocator's): a new image of zero pixels then costs no writes, and a
// freed one goes back to the system at once.
#if defined(__SANITIZE_ADDRESS__)
#define RIP_MAP_BITS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RIP_MAP_BITS 0
#endif
#endif
#ifndef RIP_MAP_BITS
#define RIP_MAP_BITS 1
#endif
#if RIP_MAP_BITS
constexpr size_t kMapBytes = size_t(1) << 20;
#endif

// A new buffer; *zeroed tells whether it is known to hold zeros.
uint8_t* NewBits(size_t bytes, bool* zeroed) {
#if RIP_MAP_BITS
    if (bytes >= kMapBytes) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return nullptr;
        if (zeroed) *zeroed = true;
        return static_cast<uint8_t*>(p);
    }
#endif
    if (zeroed) *zeroed = false;
    return static_cast<uint8_t*>(::operator new[](bytes, std::align_val_t(kAllocAlign), std::nothrow));
}
void DeleteBits(uint8_t* bits, size_t bytes) {
#if RIP_MAP_BITS
    if (bytes >= kMapBytes) {
        munmap(bits, bytes);
        return;
    }
#else
    (void)bytes;
#endif
    ::operator delete[](bits, std::align_val_t(kAllocAlign));
}

// Large pixel buffers of recently destroyed images are kept for the next
// image of the same size: the dialogs make and destroy the same temporary
// images on every render, and fresh memory of that size costs a page fault
// per page. Buffers are handed out again only for exactly their size, and the
// pool holds a few buffers and a bounded total. (Not under the address
// sanitizer, which should see every buffer's real lifetime.)
#if defined(__SANITIZE_ADDRESS__)
#define RIP_POOL_BITS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RIP_POOL_BITS 0
#endif
#endif
#ifndef RIP_POOL_BITS
#define RIP_POOL_BITS 1
#endif

class BitsPool {
public:
    // Smaller buffers bypass the pool on both sides: AllocBits does not ask for them and Give
    // refuses them.
    static constexpr size_t kMinBytes = size_t(1) << 20;
    static constexpr size_t kMaxTotal = size_t(256) << 20;
    static constexpr size_t kMaxCount = 4;

    ~BitsPool() {
        for (size_t i = 0; i < count_; ++i)
            DeleteBits(entries_[i].bits, entries_[i].bytes);
    }
    uint8_t* Take(size_t bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = 0; i < count_; ++i) {
            if (entries_[i].bytes != bytes) continue;
            uint8_t* bits = entries_[i].bits;
            total_ -= bytes;
            entries_[i] = entries_[--count_];
            return bits;
        }
        return nullptr;
    }
    // False when the buffer is not kept (the caller frees it).
    bool Give(uint8_t* bits, size_t bytes) {
        if (bytes < kMinBytes || bytes > kMaxTotal) return false;
        Entry evicted[kMaxCount] = {};
        size_t nEvicted = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Oldest first out until the new buffer fits.
            while (count_ > 0 && (count_ == kMaxCount || total_ + bytes > kMaxTotal)) {
                evicted[nEvicted++] = entries_[0];
                total_ -= entries_[0].bytes;
                std::move(entries_ + 1, entries_ + count_, entries_);
                --count_;
            }
            entries_[count_++] = {bits, bytes};
            total_ += bytes;
        }
        for (size_t i = 0; i < nEvicted; ++i)
            DeleteBits(evicted[i].bits, evicted[i].bytes);
        return true;
    }

private:
    struct Entry {
        uint8_t* bits;
        size_t bytes;
    };
    std::mutex mutex_;
    Entry entries_[kMaxCount] = {};
    size_t count_ = 0;
    size_t total_ = 0;
};

#if RIP_POOL_BITS
BitsPool& Pool() {
    // Never deleted, so an image destroyed by a static destructor at process exit still finds a
    // working pool.
    static BitsPool* pool = new BitsPool; // lives to the end of the process
    return *pool;
}
#endif

uint8_t* AllocBits(size_t bytes, bool* zeroed = nullptr) {
#if RIP_POOL_BITS
    if (bytes >= BitsPool::kMinBytes)
        if (uint8_t* bits = Pool().Take(bytes)) {
            if (zeroed) *zeroed = false;
            return bits;
        }
#endif
    return NewBits(bytes, zeroed);
}
void FreeBits(uint8_t* bits, size_t bytes) {
    if (!bits) return;
#if RIP_POOL_BITS
    if (Pool().Give(bits, bytes)) return;
#endif
    DeleteBits(bits, bytes);
}

// Block fills and copies of whole buffers, in pieces of 1 MiB shared among
// threads (a new image of 24 megapixels is filled in a fraction of the time
// of one core).
constexpr size_t kPiece = size_t(1) << 20;
int PieceThreads(size_t bytes) {
    return ThreadsFor(static_cast<int64_t>(bytes / 4), static_cast<int64_t>(bytes / kPiece) + 1);
}
void FillBytes(uint8_t* out, uint8_t value, size_t bytes) {
    if (bytes <= kPiece) {
        std::memset(out, value, bytes);
        return;
    }
    const int64_t pieces = static_cast<int64_t>((bytes + kPiece - 1) / kPiece);
#pragma omp parallel for num_threads(PieceThreads(bytes)) schedule(static)
    for (int64_t k = 0; k < pieces; ++k)
        std::memset(out + k * kPiece, value, std::min(kPiece, bytes - k * kPiece));
}

} // namespace

void CopyBytes(uint8_t* out, const uint8_t* in, size_t bytes) {
    if (bytes <= kPiece) {
        std::memcpy(out, in, bytes);
        return;
    }
    const int64_t pieces = static_cast<int64_t>((bytes + kPiece - 1) / kPiece);
#pragma omp parallel for num_threads(PieceThreads(bytes)) schedule(static)
    for (int64_t k = 0; k < pieces; ++k)
        std::memcpy(out + k * kPiece, in + k * kPiece, std::min(kPiece, bytes - k * kPiece));
}

namespace {

// Adding 50 before the division rounds to the nearest value: 50 percent gives (12750 + 50) / 100 =
// 128. Values outside 0..100 are clamped first.
uint8_t PercentToByte(int percent) {
    percent = std::clamp(percent, 0, 100);
    return static_cast<uint8_t>((percent * 255 + 50) / 100);
}
// Maps the full circle to 256 steps, rounding to the nearest: 120 degrees gives (30720 + 180) /
// 360 = 85.
uint8_t HueToByte(int degrees) {
    degrees %= 360;
    // The remainder keeps the sign of the dividend, so -90 stays -90 and becomes 270 here.
    if (degrees < 0) degrees += 360;
    return static_cast<uint8_t>(((degrees * 256 + 180) / 360) & 0xFF);
}

// Fills all 256 entries: a 6 x 6 x 6 colour cube with levels 51 apart at indices 0..215, where a
// colour sits at 36 r + 6 g + b, then 40 greys at 216..255.
void DefaultPalette(__RPALETTE* p) {
    p->kind = RIP_PALETTE_RGB;
    p->count = 256;
    int i = 0;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b, ++i) {
                p->rgb[i][0] = static_cast<uint8_t>(r * 51);
                p->rgb[i][1] = static_cast<uint8_t>(g * 51);
                p->rgb[i][2] = static_cast<uint8_t>(b * 51);
            }
    for (int k = 1; k <= 40; ++k, ++i) {
        // The greys lie evenly between black and white without repeating either, as the cube
        // already has both: k = 1 gives 275 / 41 = 6 and k = 40 gives 10220 / 41 = 249.
        uint8_t v = static_cast<uint8_t>((k * 255 + 20) / 41);
        p->rgb[i][0] = p->rgb[i][1] = p->rgb[i][2] = v;
    }
}

// The bytes of one pixel of the image's type showing the colour (for 1-bit
// images one byte of eight equal pixels).
void ColourToPixel(const _RIMAGE* image, const CLR_COLORSPEC& colour, uint8_t out[8]) {
    const RIPImageTypeInfo* info = image->info;
    uint8_t rgb[3];
    uint32_t packed = colour.GetRGB();
    rgb[0] = GetRValue(packed);
    rgb[1] = GetGValue(packed);
    rgb[2] = GetBValue(packed);
    uint8_t gray = static_cast<uint8_t>(RIPLuminance(rgb[0], rgb[1], rgb[2]));
    // A grey colour supplies its own level directly instead of the luminance computed from its RGB
    // form.
    if (colour.GetType() == CLR_MODEL_GRAY) gray = colour.GetGray();
    switch (info->type) {
    case RIP_TYPE_RGB:
        std::memcpy(out, rgb, 3);
        break;
    case RIP_TYPE_CMYK:
        // A colour already given in the image's model is scaled component by component, avoiding
        // the losses of a detour through RGB. The HSB and HLS cases do the same.
        if (colour.GetType() == CLR_MODEL_CMYK) {
            out[0] = PercentToByte(colour.GetCyan());
            out[1] = PercentToByte(colour.GetMagenta());
            out[2] = PercentToByte(colour.GetYellow());
            out[3] = PercentToByte(colour.GetBlack());
        } else {
            RgbToCmyk(rgb, out);
        }
        break;
    case RIP_TYPE_HSB:
        if (colour.GetType() == CLR_MODEL_HSB) {
            out[0] = HueToByte(colour.GetHue());
            out[1] = PercentToByte(colour.GetSaturation());
            out[2] = PercentToByte(colour.GetBrightness());
        } else {
            RgbToHsb(rgb, out);
        }
        break;
    case RIP_TYPE_HLS:
        if (colour.GetType() == CLR_MODEL_HLS) {
            out[0] = HueToByte(colour.GetHLSHue());
            out[1] = PercentToByte(colour.GetHLSLightness());
            out[2] = PercentToByte(colour.GetHLSSaturation());
        } else {
            RgbToHls(rgb, out);
        }
        break;
    case RIP_TYPE_GRAY8:
        out[0] = gray;
        break;
    case RIP_TYPE_BW:
        // Levels from 128 up set all eight bits and lower ones clear them; RIPGetPixel reads a set
        // bit as 255.
        out[0] = gray >= 128 ? 0xFF : 0x00;
        break;
    case RIP_TYPE_PAL8: {
        // The palette must be attached to the image before this runs, which is why the create
        // functions set it before calling Finish.
        PaletteMatcher matcher(image->palette);
        out[0] = matcher.Nearest(rgb[0], rgb[1], rgb[2]);
        break;
    }
    case RIP_TYPE_RGB48:
        for (int c = 0; c < 3; ++c) {
            // Multiplying by 257 repeats the byte in both halves, so 0 stays 0 and 255 becomes
            // exactly 65535. The value is stored in the machine's byte order.
            uint16_t v = static_cast<uint16_t>(rgb[c] * 257);
            std::memcpy(out + 2 * c, &v, 2);
        }
        break;
    case RIP_TYPE_GRAY16: {
        uint16_t v = static_cast<uint16_t>(gray * 257);
        std::memcpy(out, &v, 2);
        break;
    }
    default:
        break;
    }
}

void FillImage(_RIMAGE* image, const uint8_t* pixel) {
    const size_t bpp = image->info->bitsPerPixel;
    if (bpp <= 8) {
        FillBytes(image->bits, pixel[0], image->stride * static_cast<size_t>(image->height));
        return;
    }
    const size_t n = bpp / 8, used = static_cast<size_t>(image->width) * n;
    bool uniform = true;
    for (size_t k = 1; k < n; ++k)
        uniform = uniform && pixel[k] == pixel[0];
    if (uniform && used == image->stride) { // rows without padding: one block
        FillBytes(image->bits, pixel[0], image->bytes);
        return;
    }
    if (uniform) { // white and black: every byte of a pixel alike
        for (int32_t r = 0; r < image->height; ++r) {
            std::memset(image->row(r), pixel[0], used);
            std::memset(image->row(r) + used, 0, image->stride - used);
        }
        return;
    }
    // The first row pixel by pixel, the others copied from it.
    uint8_t* first = image->row(0);
    for (int32_t x = 0; x < image->width; ++x)
        std::memcpy(first + x * n, pixel, n);
    std::memset(first + used, 0, image->stride - used);
    for (int32_t r = 1; r < image->height; ++r)
        std::memcpy(image->row(r), first, image->stride);
}

// Fills the new image from the caller's data or the fill colour.
void InitialisePixels(_RIMAGE* image, const CLR_COLORSPEC* fill, const void* data) {
    if (data) {
        // The caller's rows follow each other without padding, so the input advances by the packed
        // size and the image by its stride. The first input row becomes memory row 0.
        const size_t packed = PackedRowBytes(image->info, image->width);
        const uint8_t* in = static_cast<const uint8_t*>(data);
        for (int32_t r = 0; r < image->height; ++r) {
            std::memcpy(image->row(r), in + packed * r, packed);
            std::memset(image->row(r) + packed, 0, image->stride - packed);
        }
        return;
    }
    CLR_COLORSPEC white;
    white.MakeRGB(255, 255, 255);
    uint8_t pixel[8] = {};
    // Without a usable fill colour the image starts white.
    ColourToPixel(image, fill && fill->IsValid() ? *fill : white, pixel);
    FillImage(image, pixel);
}

// Last step of creating an image: a resolution of 0 becomes the default, and the pixels are
// written. For a paletted image the palette must already be in place. The context is stored as a
// bare pointer that RIPDestroyImage does not free.
_RIMAGE* Finish(_RIMAGE* image, uint32_t hRes, uint32_t vRes, const CLR_COLORSPEC* fill, const void* data,
                const ColorSystem::ColorContext* context) {
    image->hRes = hRes ? hRes : kDefaultRes;
    image->vRes = vRes ? vRes : kDefaultRes;
    image->context = context;
    InitialisePixels(image, fill, data);
    return image;
}

} // namespace

size_t PackedRowBytes(const RIPImageTypeInfo* info, int32_t width) {
    // Rounds up to whole bytes: 10 pixels of 1 bit need (10 + 7) / 8 = 2 bytes. Widening the width
    // first keeps the product out of 32-bit arithmetic.
    return (static_cast<size_t>(width) * info->bitsPerPixel + 7) / 8;
}

namespace {

// The share count of an image's buffer: made by the first share of it, which
// may run beside other reads of the image (other shares among them).
inline std::atomic_ref<RIPSharedBits*> SharedSlot(const _RIMAGE* image) {
    return std::atomic_ref<RIPSharedBits*>(const_cast<_RIMAGE*>(image)->shared);
}
inline std::atomic_ref<bool> PinSlot(const _RIMAGE* image) {
    return std::atomic_ref<bool>(const_cast<_RIMAGE*>(image)->pinned);
}

} // namespace

bool IsShared(const _RIMAGE* image) {
    const RIPSharedBits* shared = SharedSlot(image).load(std::memory_order_acquire);
    return shared && shared->holders.load(std::memory_order_acquire) > 1;
}

bool Pinned(const _RIMAGE* image) {
    return PinSlot(image).load(std::memory_order_relaxed);
}

void Pin(_RIMAGE* image) {
    // Worker threads take row pointers of one image at once: written once.
    if (!Pinned(image)) PinSlot(image).store(true, std::memory_order_relaxed);
}

namespace {

// Lets go of the image's hold on a buffer (freed with its last holder).
void ReleaseBits(uint8_t* bits, size_t bytes, RIPSharedBits* shared) {
    if (shared && shared->holders.fetch_sub(1, std::memory_order_acq_rel) > 1) return;
    delete shared;
    FreeBits(bits, bytes);
}

} // namespace

namespace {

// One more hold on the image's pixel buffer (the count starts with the image
// itself); null when the count cannot be made. Sharing an image reads it:
// several threads may share one image at once (the first count made is the
// one they all take), but not beside a write of it.
RIPSharedBits* HoldBits(const _RIMAGE* image) {
    std::atomic_ref<RIPSharedBits*> slot = SharedSlot(image);
    RIPSharedBits* shared = slot.load(std::memory_order_acquire);
    if (!shared) {
        RIPSharedBits* made = new (std::nothrow) RIPSharedBits;
        if (!made) return nullptr;
        if (slot.compare_exchange_strong(shared, made, std::memory_order_acq_rel, std::memory_order_acquire))
            shared = made;
        else
            delete made; // another thread's count came first
    }
    shared->holders.fetch_add(1, std::memory_order_relaxed);
    return shared;
}

void ReleasePacked(RIPPackedPixels* packed) {
    if (!packed || packed->holders.fetch_sub(1, std::memory_order_acq_rel) > 1) return;
    // The last hold on a paletted image's indexes: they go back to the system
    // (a dialog's next paletted image is made while the current one is
    // still shown, so a kept buffer would only add to what is in use).
    if (packed->indexShared && packed->indexShared->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete packed->indexShared;
        DeleteBits(packed->indexes, packed->indexBytes);
    }
    delete packed;
}

// The packed pixels of memory rows r0 .. r1 - 1 written into `bits` (the
// image's layout; row padding zero).
void UnpackRows(const _RIMAGE* image, uint8_t* bits, int32_t r0, int32_t r1) {
    const RIPPackedPixels* p = image->packed;
    const size_t used = static_cast<size_t>(image->width) * 3;
    for (int32_t r = r0; r < r1; ++r) {
        uint8_t* out = bits + static_cast<size_t>(r) * image->stride;
        if (!p->indexes) {
            const uint8_t* c = p->colours[0];
            if (c[0] == c[1] && c[1] == c[2]) {
                std::memset(out, c[0], used);
            } else if (r == r0) {
                for (int32_t x = 0; x < image->width; ++x)
                    std::memcpy(out + 3 * static_cast<size_t>(x), c, 3);
            } else {
                std::memcpy(out, bits + static_cast<size_t>(r0) * image->stride, used);
            }
        } else {
            const uint8_t* in = p->indexes + static_cast<size_t>(r) * p->indexStride;
            for (int32_t x = 0; x < image->width; ++x)
                std::memcpy(out + 3 * static_cast<size_t>(x), p->colours[in[x]], 3);
        }
        std::memset(out + used, 0, image->stride - used);
    }
}

// A new buffer holding the packed pixels as bytes; null when it cannot be had.
uint8_t* UnpackedBits(const _RIMAGE* image) {
    uint8_t* bits = AllocBits(image->bytes);
    if (!bits) return nullptr;
    const int32_t h = image->height;
    const int threads = ThreadsFor(int64_t(image->width) * h, h);
    const int32_t parts = std::max(1, threads);
#pragma omp parallel for num_threads(threads) schedule(static)
    for (int32_t k = 0; k < parts; ++k)
        UnpackRows(image, bits, int32_t(int64_t(h) * k / parts), int32_t(int64_t(h) * (k + 1) / parts));
    return bits;
}

std::mutex& UnpackMutex() {
    static std::mutex* m = new std::mutex; // lives to the end of the process
    return *m;
}

inline uint8_t* LoadBits(const _RIMAGE* image) {
    return std::atomic_ref<uint8_t*>(const_cast<uint8_t*&>(image->bits)).load(std::memory_order_acquire);
}

} // namespace

bool IsPacked(const _RIMAGE* image) {
    return image->packed && !LoadBits(image);
}

bool Unpack(const _RIMAGE* image) {
    if (!IsPacked(image)) return true;
    std::lock_guard<std::mutex> lock(UnpackMutex());
    if (LoadBits(image)) return true;
    uint8_t* bits = UnpackedBits(image);
    if (!bits) return false;
    std::atomic_ref<uint8_t*>(const_cast<_RIMAGE*>(image)->bits).store(bits, std::memory_order_release);
    return true;
}

void UnpackRow(const _RIMAGE* image, int32_t row, int32_t x, int32_t w, uint8_t* out) {
    const RIPPackedPixels* p = image->packed;
    if (!p->indexes) {
        for (int32_t i = 0; i < w; ++i)
            std::memcpy(out + 3 * static_cast<size_t>(i), p->colours[0], 3);
        return;
    }
    const uint8_t* in = p->indexes + static_cast<size_t>(row) * p->indexStride + x;
    for (int32_t i = 0; i < w; ++i)
        std::memcpy(out + 3 * static_cast<size_t>(i), p->colours[in[i]], 3);
}

bool PackFromPaletted(_RIMAGE* dst, const _RIMAGE* src) {
    if (dst == src || dst->type() != RIP_TYPE_RGB || src->type() != RIP_TYPE_PAL8 || !src->palette ||
        !src->bits || dst->width != src->width || dst->height != src->height || Pinned(dst) || Pinned(src))
        return false;
    RIPPackedPixels* packed = new (std::nothrow) RIPPackedPixels;
    if (!packed) return false;
    // A hold on the paletted image's buffer, as a share of the image has:
    // whichever of the two is written later takes pixels of its own then.
    RIPSharedBits* shared = HoldBits(src);
    if (!shared) {
        delete packed;
        return false;
    }
    std::memcpy(packed->colours, src->palette->rgb, sizeof packed->colours);
    packed->indexes = src->bits;
    packed->indexStride = src->stride;
    packed->indexBytes = src->bytes;
    packed->indexShared = shared;
    ReleaseBits(dst->bits, dst->bytes, dst->shared);
    ReleasePacked(dst->packed);
    dst->bits = nullptr;
    dst->shared = nullptr;
    dst->packed = packed;
    return true;
}

bool ShareIndexesOfPacked(_RIMAGE* dst, const _RIMAGE* src) {
    if (dst == src || dst->type() != RIP_TYPE_PAL8 || !dst->palette || Pinned(dst) || !IsPacked(src))
        return false;
    const RIPPackedPixels* p = src->packed;
    if (!p->indexes || dst->width != src->width || dst->height != src->height ||
        dst->stride != p->indexStride || dst->bytes != p->indexBytes)
        return false;
    // Which indexes occur.
    const int32_t w = src->width, h = src->height;
    const int threads = ThreadsFor(int64_t(w) * h, h);
    std::vector<std::array<uint8_t, 256>> seen(static_cast<size_t>(std::max(1, threads)));
    for (auto& s : seen)
        s.fill(0);
#pragma omp parallel for num_threads(threads) schedule(static)
    for (int32_t r = 0; r < h; ++r) {
        const int t = omp_get_thread_num();
        std::array<uint8_t, 256>& mine = seen[static_cast<size_t>(t) % seen.size()];
        const uint8_t* in = p->indexes + static_cast<size_t>(r) * p->indexStride;
        for (int32_t x = 0; x < w; ++x)
            mine[in[x]] = 1;
    }
    // Each occurring index's colour must convert to that same index.
    PaletteMatcher matcher(dst->palette);
    for (int i = 0; i < 256; ++i) {
        bool occurs = false;
        for (const auto& s : seen)
            occurs = occurs || s[static_cast<size_t>(i)];
        if (occurs && matcher.Nearest(p->colours[i][0], p->colours[i][1], p->colours[i][2]) != i)
            return false;
    }
    p->indexShared->holders.fetch_add(1, std::memory_order_relaxed);
    // The buffer given up was most likely never written: back to the system
    // rather than kept for another image (which would have to clear it).
    if (!dst->shared)
        DeleteBits(dst->bits, dst->bytes);
    else
        ReleaseBits(dst->bits, dst->bytes, dst->shared);
    ReleasePacked(dst->packed);
    dst->packed = nullptr;
    dst->bits = p->indexes;
    dst->shared = p->indexShared;
    return true;
}

bool ShareWholeCopy(_RIMAGE* dst, const _RIMAGE* src) {
    if (dst == src || dst->type() != src->type() || dst->type() == RIP_TYPE_BW || dst->packed ||
        Pinned(dst) || Pinned(src) || !LoadBits(src) || dst->width != src->width ||
        dst->height != src->height || dst->stride != src->stride || dst->bytes != src->bytes ||
        dst->bits == src->bits)
        return false;
    if (dst->type() == RIP_TYPE_PAL8 &&
        (!dst->palette || !src->palette || dst->palette->count != src->palette->count ||
         std::memcmp(dst->palette->rgb, src->palette->rgb, 3 * src->palette->count) != 0))
        return false;
    // A copy keeps the bytes of each row past its pixels: only where the two
    // images' agree is the copy the other image's bytes.
    const size_t used = size_t(dst->width) * (dst->info->bitsPerPixel / 8);
    if (used < dst->stride)
        for (int32_t r = 0; r < dst->height; ++r)
            if (std::memcmp(dst->row(r) + used, src->row(r) + used, dst->stride - used) != 0) return false;
    RIPSharedBits* shared = HoldBits(src);
    if (!shared) return false;
    ReleaseBits(dst->bits, dst->bytes, dst->shared);
    dst->bits = src->bits;
    dst->shared = shared;
    return true;
}

bool OwnPixels(_RIMAGE* image) {
    if (image->packed) {
        if (!image->bits) {
            uint8_t* bits = UnpackedBits(image);
            if (!bits) return false;
            image->bits = bits;
        }
        ReleasePacked(image->packed);
        image->packed = nullptr;
    }
    if (!IsShared(image)) return true;
    uint8_t* bits = AllocBits(image->bytes);
    if (!bits) return false;
    CopyBytes(bits, image->bits, image->bytes);
    ReleaseBits(image->bits, image->bytes, image->shared);
    image->bits = bits;
    image->shared = nullptr;
    return true;
}

WriteScope::WriteScope(_RIMAGE* image, const Region& written) : image_(image) {
    const bool whole =
        written.x == 0 && written.r == 0 && written.w == image->width && written.h == image->height;
    if (image->packed && image->bits) { // already unpacked by a read: the bytes stay
        ReleasePacked(image->packed);
        image->packed = nullptr;
    }
    if (image->packed) {
        uint8_t* bits = nullptr;
        if (whole) {
            // Every pixel is written: only the row padding needs its zeros.
            bits = AllocBits(image->bytes);
            if (bits) {
                const size_t used = static_cast<size_t>(image->width) * 3;
                for (int32_t r = 0; r < image->height; ++r)
                    std::memset(bits + static_cast<size_t>(r) * image->stride + used, 0,
                                image->stride - used);
            }
        } else {
            bits = UnpackedBits(image);
        }
        if (!bits) {
            ready_ = false;
            return;
        }
        oldPacked_ = image->packed;
        image->packed = nullptr;
        image->bits = bits;
        return;
    }
    if (!IsShared(image)) return;
    uint8_t* bits = AllocBits(image->bytes);
    if (!bits) {
        ready_ = false;
        return;
    }
    if (whole) {
        // Every whole byte of pixels is written: only the rest of each row
        // (a last byte of 1-bit pixels shared with the row's padding, the
        // padding) keeps what it held.
        const size_t keep = static_cast<size_t>(image->width) * image->info->bitsPerPixel / 8;
        for (int32_t r = 0; r < image->height; ++r) {
            const size_t at = static_cast<size_t>(r) * image->stride + keep;
            std::memcpy(bits + at, image->bits + at, image->stride - keep);
        }
    } else {
        CopyBytes(bits, image->bits, image->bytes);
    }
    oldBits_ = image->bits;
    oldShared_ = image->shared;
    image->bits = bits;
    image->shared = nullptr;
}

void WriteScope::Finish(bool written) {
    if (oldPacked_) {
        if (written) {
            ReleasePacked(oldPacked_);
        } else {
            FreeBits(image_->bits, image_->bytes);
            image_->bits = nullptr;
            image_->packed = oldPacked_;
        }
        oldPacked_ = nullptr;
        return;
    }
    if (!oldBits_) return;
    if (written) {
        ReleaseBits(oldBits_, image_->bytes, oldShared_);
    } else {
        FreeBits(image_->bits, image_->bytes);
        image_->bits = oldBits_;
        image_->shared = oldShared_;
    }
    oldBits_ = nullptr;
    oldShared_ = nullptr;
}

_RIMAGE* AllocImage(uint32_t type, int32_t width, int32_t height, uint32_t rowAlignment, bool withBits) {
    const RIPImageTypeInfo* info = RIPGetImageTypeInfo(type);
    if (!info || width <= 0 || height <= 0) return nullptr;
    if (rowAlignment == 0) rowAlignment = 1;
    if (rowAlignment > 64 || (rowAlignment & (rowAlignment - 1)) != 0) return nullptr;
    const size_t align = std::max<size_t>(rowAlignment, 16);
    const size_t packed = PackedRowBytes(info, width);
    const size_t stride = (packed + align - 1) / align * align;
    if (stride > kMaxImageBytes / static_cast<size_t>(height)) return nullptr;
    const size_t bytes = stride * static_cast<size_t>(height);
    _RIMAGE* image = new (std::nothrow) _RIMAGE;
    if (!image) return nullptr;
    if (withBits) {
        image->bits = AllocBits(bytes);
        if (!image->bits) {
            delete image;
            return nullptr;
        }
    }
    image->info = info;
    image->width = width;
    image->height = height;
    image->stride = stride;
    image->bytes = bytes;
    image->hRes = image->vRes = kDefaultRes;
    return image;
}

bool DeviceToMemory(const _RIMAGE* image, int32_t x, int32_t y, int32_t w, int32_t h, Region& out) {
    if (!image || w <= 0 || h <= 0 || x < 0 || y < 0) return false;
    // The sums are formed in 64 bits, as x + w could exceed the 32-bit range and wrap past the
    // test.
    if (static_cast<int64_t>(x) + w > image->width || static_cast<int64_t>(y) + h > image->height)
        return false;
    out.x = x;
    out.w = w;
    out.h = h;
    // Device y counts up from the bottom while memory rows count down from the top. With height
    // 100, y = 10 and h = 20 the region starts at memory row 70 and ends at row 89.
    out.r = image->height - y - h;
    return true;
}

} // namespace rip

using namespace rip;

// ---------------------------------------------------------------------------
// Images
// ---------------------------------------------------------------------------

_RIMAGE* RIPCreateImageEx2(uint32_t type, int32_t width, int32_t height, uint32_t hRes, uint32_t vRes,
                           uint32_t rowAlignment, const CLR_COLORSPEC* fill, const void* data,
                           const ColorSystem::ColorContext* context) {
    if (type == RIP_TYPE_RGB && !data) {
        // A new RGB image is one colour: kept packed until it is written or
        // its bytes are read.
        _RIMAGE* image = AllocImage(type, width, height, rowAlignment, false);
        if (!image) return nullptr;
        image->packed = new (std::nothrow) RIPPackedPixels;
        if (!image->packed) {
            RIPDestroyImage(image);
            return nullptr;
        }
        image->hRes = hRes ? hRes : kDefaultRes;
        image->vRes = vRes ? vRes : kDefaultRes;
        image->context = context;
        CLR_COLORSPEC white;
        white.MakeRGB(255, 255, 255);
        uint8_t pixel[8] = {};
        ColourToPixel(image, fill && fill->IsValid() ? *fill : white, pixel);
        std::memcpy(image->packed->colours[0], pixel, 3);
        return image;
    }
    _RIMAGE* image = AllocImage(type, width, height, rowAlignment);
    if (!image) return nullptr;
    if (type == RIP_TYPE_PAL8) {
        image->palette = new (std::nothrow) __RPALETTE;
        if (!image->palette) {
            RIPDestroyImage(image);
            return nullptr;
        }
        DefaultPalette(image->palette);
        image->ownsPalette = true;
    }
    return Finish(image, hRes, vRes, fill, data, context);
}

_RIMAGE* RIPCreatePalettedImageEx2(__RPALETTE* palette, int32_t width, int32_t height, uint32_t bitsPerPixel,
                                   uint32_t planes, uint32_t hRes, uint32_t vRes, uint32_t rowAlignment,
                                   const CLR_COLORSPEC* fill, const void* data,
                                   const ColorSystem::ColorContext* context) {
    if (!palette) return nullptr;
    if (bitsPerPixel != 8 || planes != 1 || palette->count == 0 || palette->count > 256) {
        RIPDestroyPalette(palette);
        return nullptr;
    }
    const bool zeroFill = !data && !(fill && fill->IsValid());
    _RIMAGE* image = AllocImage(RIP_TYPE_PAL8, width, height, rowAlignment, !zeroFill);
    bool zeroed = false;
    if (image && zeroFill) {
        // A kept buffer, or else fresh pages: zeros already, and no memory
        // until written.
        image->bits = AllocBits(image->bytes, &zeroed);
        if (!image->bits) {
            RIPDestroyImage(image);
            image = nullptr;
        }
    }
    if (!image) {
        RIPDestroyPalette(palette);
        return nullptr;
    }
    image->palette = palette;
    image->ownsPalette = true;
    if (zeroFill) {
        image->hRes = hRes ? hRes : kDefaultRes;
        image->vRes = vRes ? vRes : kDefaultRes;
        image->context = context;
        uint8_t zero = 0;
        if (!zeroed) FillImage(image, &zero); // fresh pages are zeros already
        return image;
    }
    return Finish(image, hRes, vRes, fill, data, context);
}

namespace {

// A copy of the image with a palette of its own; its pixels (and its alpha
// image's) copied, or shared with the image's.
_RIMAGE* CopyImage(const _RIMAGE* image, bool share) {
    if (!image) return nullptr;
    _RIMAGE* copy = new (std::nothrow) _RIMAGE;
    if (!copy) return nullptr;
    // Field by field: other threads may read (unpack, share) the image now.
    copy->info = image->info;
    copy->width = image->width;
    copy->height = image->height;
    copy->stride = image->stride;
    copy->bytes = image->bytes;
    copy->hRes = image->hRes;
    copy->vRes = image->vRes;
    copy->alphaRect = image->alphaRect;
    copy->context = image->context;
    if (IsPacked(image)) {
        // Packed pixels never change: the copy holds them too, either way.
        copy->packed = image->packed;
        copy->packed->holders.fetch_add(1, std::memory_order_relaxed);
        copy->bits = nullptr;
        copy->shared = nullptr;
    } else if (share) {
        copy->shared = HoldBits(image);
        if (!copy->shared) {
            delete copy;
            return nullptr;
        }
        copy->bits = LoadBits(image);
        // Row pointers for writing taken before the share end with it (see
        // RIPShareImage): the image may be shared by conversions again.
        if (Pinned(image)) PinSlot(image).store(false, std::memory_order_relaxed);
    } else {
        copy->shared = nullptr;
        copy->bits = AllocBits(image->bytes);
        if (!copy->bits) {
            delete copy;
            return nullptr;
        }
        CopyBytes(copy->bits, image->bits, image->bytes);
    }
    if (image->palette) {
        copy->palette = RIPDuplicatePalette(image->palette);
        if (!copy->palette) {
            RIPDestroyImage(copy);
            return nullptr;
        }
        copy->ownsPalette = true;
    }
    if (image->alpha) {
        copy->alpha = CopyImage(image->alpha, share);
        if (!copy->alpha) {
            RIPDestroyImage(copy);
            return nullptr;
        }
    }
    return copy;
}

} // namespace

_RIMAGE* RIPDuplicateImage(const _RIMAGE* image) {
    return CopyImage(image, false);
}

_RIMAGE* RIPShareImage(const _RIMAGE* image) {
    return CopyImage(image, true);
}

int RIPPrepareWholeWrite(_RIMAGE* image) {
    if (!image) return 0;
    WriteScope scope(image, Region{0, 0, image->width, image->height});
    return scope.Ready() ? 1 : 0;
}

void RIPDestroyImage(_RIMAGE* image) {
    if (!image) return;
    if (image->ownsPalette) RIPDestroyPalette(image->palette);
    RIPDestroyImage(image->alpha);
    ReleaseBits(image->bits, image->bytes, image->shared);
    ReleasePacked(image->packed);
    delete image;
}

int32_t RIPGetWidth(const _RIMAGE* image) {
    return image ? image->width : 0;
}
int32_t RIPGetHeight(const _RIMAGE* image) {
    return image ? image->height : 0;
}
uint32_t RIPGetImageType(const _RIMAGE* image) {
    return image ? image->type() : 0;
}
uint32_t RIPGetHRes(const _RIMAGE* image) {
    return image ? image->hRes : 0;
}
uint32_t RIPGetVRes(const _RIMAGE* image) {
    return image ? image->vRes : 0;
}
uint32_t RIPGetBitsPerPlane(const _RIMAGE* image) {
    return image ? image->info->bitsPerPixel : 0;
}

int RIPSetResolution(_RIMAGE* image, uint32_t hRes, uint32_t vRes) {
    // A zero resolution is refused here and the old values stay, whereas at creation it selects
    // the default.
    if (!image || hRes == 0 || vRes == 0) return 0;
    image->hRes = hRes;
    image->vRes = vRes;
    return 1;
}

_RIMAGE* RIPGetAlpha(const _RIMAGE* image) {
    return image ? image->alpha : nullptr;
}
// Points into the image itself, so it must not outlive the image, and its contents change with the
// next successful RIPSetAlpha that attaches a plane.
const RECT* RIPGetAlphaRectPtr(const _RIMAGE* image) {
    return image && image->alpha ? &image->alphaRect : nullptr;
}

// On success the image owns the alpha plane; on a return of 0 the plane still belongs to the
// caller and the image is unchanged. A null plane removes the present one.
int RIPSetAlpha(_RIMAGE* image, _RIMAGE* alpha, const RECT* rect) {
    if (!image || alpha == image) return 0;
    if (!alpha) {
        RIPDestroyImage(image->alpha);
        image->alpha = nullptr;
        return 1;
    }
    // Setting the plane already attached is refused, because replacing the old plane below would
    // destroy the very one being installed.
    if (alpha->type() != RIP_TYPE_GRAY8 || alpha == image->alpha) return 0;
    RECT r;
    if (rect) {
        // The edges may come in either order. They are sorted so that left <= right and bottom <=
        // top, as device y grows upwards.
        r.left = std::min(rect->left, rect->right);
        r.right = std::max(rect->left, rect->right);
        r.bottom = std::min(rect->top, rect->bottom);
        r.top = std::max(rect->top, rect->bottom);
    } else {
        RIPSetDevRectFromImage(&r, image);
    }
    if (r.left < 0 || r.bottom < 0 || r.right >= image->width || r.top >= image->height) return 0;
    // Both edges belong to the rectangle, hence the + 1: left 0 and right 99 require a plane 100
    // pixels wide.
    if (static_cast<int64_t>(r.right) - r.left + 1 != alpha->width ||
        static_cast<int64_t>(r.top) - r.bottom + 1 != alpha->height)
        return 0;
    // The old plane is destroyed only after every check has passed.
    RIPDestroyImage(image->alpha);
    image->alpha = alpha;
    image->alphaRect = r;
    return 1;
}

uint8_t* RIPGetRowPtr(_RIMAGE* image, int32_t row) {
    if (!image || row < 0 || row >= image->height || !OwnPixels(image)) return nullptr;
    Pin(image);
    return image->row(row);
}
const uint8_t* RIPGetRowPtr(const _RIMAGE* image, int32_t row) {
    if (!image || row < 0 || row >= image->height || !Unpack(image)) return nullptr;
    return image->row(row);
}
size_t RIPGetBytesPerRow(const _RIMAGE* image) {
    return image ? image->stride : 0;
}

// ---------------------------------------------------------------------------
// Palettes
// ---------------------------------------------------------------------------

__RPALETTE* RIPCreatePalette(uint32_t kind, uint32_t count) {
    if (kind != RIP_PALETTE_RGB || count == 0 || count > 256) return nullptr;
    __RPALETTE* p = new (std::nothrow) __RPALETTE;
    if (!p) return nullptr;
    // The kind is already RGB by default and all entries start black, so only the count has to be
    // set.
    p->count = count;
    return p;
}

__RPALETTE* RIPDuplicatePalette(const __RPALETTE* palette) {
    if (!palette) return nullptr;
    __RPALETTE* p = new (std::nothrow) __RPALETTE;
    if (p) *p = *palette;
    return p;
}

void RIPDestroyPalette(__RPALETTE* palette) {
    delete palette;
}

__RPALETTE* RIPGetPalette(const _RIMAGE* image) {
    return image ? image->palette : nullptr;
}

int RIPSetPalette(_RIMAGE* image, __RPALETTE* palette) {
    if (!image) return 0;
    // A paletted image may not lose its palette, since pixel readers such as RIPGetPixel use it
    // without a null test. Other types accept null.
    if (image->type() == RIP_TYPE_PAL8 && (!palette || palette->count > 256)) return 0;
    image->palette = palette;
    // A palette set here is destroyed with the image, unless RIPSetPaletteOwnership clears the
    // flag afterwards.
    image->ownsPalette = palette != nullptr;
    return 1;
}

int RIPDoesImageOwnPalette(const _RIMAGE* image) {
    return image && image->palette && image->ownsPalette ? 1 : 0;
}

// After clearing the flag the caller is responsible for the palette and must keep it alive as long
// as the image uses it.
int RIPSetPaletteOwnership(_RIMAGE* image, int owns) {
    if (!image || !image->palette) return 0;
    image->ownsPalette = owns != 0;
    return 1;
}

uint32_t RIPGetPaletteSize(const __RPALETTE* palette) {
    return palette ? palette->count : 0;
}

int RIPGetPaletteEntry(const __RPALETTE* palette, int32_t index, BYTE* red, BYTE* green, BYTE* blue) {
    // The limit is the palette's count, not the 256 slots of the array. Negative indices are
    // caught before the cast to unsigned.
    if (!palette || index < 0 || static_cast<uint32_t>(index) >= palette->count) return 0;
    if (red) *red = palette->rgb[index][0];
    if (green) *green = palette->rgb[index][1];
    if (blue) *blue = palette->rgb[index][2];
    return 1;
}

int RIPSetPaletteEntry(__RPALETTE* palette, int32_t index, BYTE red, BYTE green, BYTE blue) {
    if (!palette || index < 0 || static_cast<uint32_t>(index) >= palette->count) return 0;
    palette->rgb[index][0] = red;
    palette->rgb[index][1] = green;
    palette->rgb[index][2] = blue;
    return 1;
}

// ---------------------------------------------------------------------------
// Rectangles
// ---------------------------------------------------------------------------

int RIPSetDevRect(RECT* rect, LONG left, LONG top, LONG right, LONG bottom) {
    if (!rect) return 0;
    rect->left = left;
    rect->top = top;
    rect->right = right;
    rect->bottom = bottom;
    return 1;
}

int RIPSetDevRectFromImage(RECT* rect, const _RIMAGE* image) {
    if (!rect || !image) return 0;
    // Edges are inclusive and y grows upwards: a 640 x 480 image gives left 0, top 479, right 639,
    // bottom 0.
    return RIPSetDevRect(rect, 0, image->height - 1, image->width - 1, 0);
}

// A move that would take an edge outside the 32-bit range is refused and
// leaves the rectangle as it was.
int RIPOffsetRRect(RECT* rect, LONG dx, LONG dy) {
    if (!rect) return 0;
    const auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
    // Each sum of two 32-bit values fits in 64 bits, so all four edges are tested before the
    // rectangle is touched.
    const int64_t l = int64_t(rect->left) + dx, r = int64_t(rect->right) + dx;
    const int64_t t = int64_t(rect->top) + dy, b = int64_t(rect->bottom) + dy;
    if (!fits(l) || !fits(r) || !fits(t) || !fits(b)) return 0;
    return RIPSetDevRect(rect, LONG(l), LONG(t), LONG(r), LONG(b));
}

// Either rectangle may have its edges in any order, while the result is sorted with bottom <= top.
// All edges are computed before the write, so out may be a or b.
int RIPIntersectRRect(RECT* out, const RECT* a, const RECT* b) {
    if (!out || !a || !b) return 0;
    const LONG left = std::max(std::min(a->left, a->right), std::min(b->left, b->right));
    const LONG right = std::min(std::max(a->left, a->right), std::max(b->left, b->right));
    const LONG bottom = std::max(std::min(a->top, a->bottom), std::min(b->top, b->bottom));
    const LONG top = std::min(std::max(a->top, a->bottom), std::max(b->top, b->bottom));
    // Edges are inclusive, so equal ones still share a line of pixels: 0..9 and 9..20 meet in
    // 9..9. When nothing is shared, out is left as it was.
    if (left > right || bottom > top) return 0;
    return RIPSetDevRect(out, left, top, right, bottom);
}

int RIPIsRRectEqual(const RECT* a, const RECT* b) {
    if (!a || !b) return 0;
    // Compares the edges as stored, so the same area with left and right exchanged counts as
    // different.
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom ? 1 : 0;
}
