// Conversions between image types, 1-bit renders from gray images, and
// nearest-neighbour stretching.
//
// Every conversion goes row by row through one of four canonical row forms
// (8- or 16-bit gray, 8- or 16-bit RGB): the source row is decoded to its
// type's form, converted to the form the destination type wants (colour to
// gray by RIPLuminance at the source's depth, then the depth), and encoded,
// with dithering when the destination is 1-bit or paletted.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include <omp.h>

#include "platform/color/clrconvert.h"
#include "platform/raster/rip_dither.h"

namespace rip {

// ---------------------------------------------------------------------------
// Pixel colour models
// ---------------------------------------------------------------------------

namespace {

inline uint8_t ToByte(double v) {
    // lround rounds halves away from zero and returns long, hence the long bounds. The clamp
    // catches floating-point results that land just outside 0..255 before the narrowing cast could
    // wrap them.
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}
// Rounds a 16-bit level to the nearest 8-bit one, undoing the v * 257 widening in CanonConvert
// exactly: 32896 gives (32896 + 128) / 257 = 128. The 32-bit parameter keeps 65535 + 128 from
// wrapping, so 65535 gives 255.
inline uint16_t Round257(uint32_t v) {
    return static_cast<uint16_t>((v + 128) / 257);
}

// Hue position in [0, 6) of an RGB colour with chroma c > 0.
double HuePosition(int r, int g, int b, int max, int c) {
    double h;
    // Ties need no special case because neighbouring sectors meet at the same value. For r == g >
    // b the red branch gives (g - b) / c = 1, and the green branch would give 2 + (b - r) / c = 1
    // too.
    if (max == r)
        h = static_cast<double>(g - b) / c;
    else if (max == g)
        h = 2.0 + static_cast<double>(b - r) / c;
    else
        h = 4.0 + static_cast<double>(r - g) / c;
    // In the red sector b > g makes h negative, down to -1. For (255, 0, 128) h is about -0.50 and
    // becomes 5.50, which keeps the result in the promised [0, 6).
    if (h < 0) h += 6.0;
    return h;
}

uint8_t HueByte(double position) {
    // The circle is split into 256 steps, not 255, so the byte wraps just as the hue does. A
    // position of 5.99 rounds to step 256, and the mask turns that into 0, the same red it sits
    // next to.
    long v = std::lround(position * 256.0 / 6.0);
    return static_cast<uint8_t>(v & 0xFF);
}

// RGB of a hue (byte), chroma and the smallest component, all 0..255 doubles.
void HueToRgb(uint8_t hue, double chroma, double m, uint8_t* rgb) {
    double r, g, b;
    // hue * 6 / 256 is the inverse of HueByte and stays below 6, since 255 gives about 5.98. The
    // sector colour comes back without its grey part, which is why m is added to every component
    // below.
    HueSectorToRgb(hue * 6.0 / 256.0, chroma, r, g, b);
    rgb[0] = ToByte(r + m);
    rgb[1] = ToByte(g + m);
    rgb[2] = ToByte(b + m);
}

} // namespace

// Black takes whatever the brightest component lacks, and the inks are then measured relative to
// that component. For (200, 100, 50) black is 55, cyan 0, magenta (100 * 255 + 100) / 200 = 128
// and yellow 191.
void RgbToCmyk(const uint8_t* rgb, uint8_t* cmyk) {
    const int max = std::max({rgb[0], rgb[1], rgb[2]});
    cmyk[3] = static_cast<uint8_t>(255 - max);
    // The brightest component gets no ink, so at least one of the three inks is 0. Pure black has
    // max == 0 and takes the zero branch, which avoids the division and stores 0, 0, 0, 255.
    for (int c = 0; c < 3; ++c)
        cmyk[c] = max ? static_cast<uint8_t>(((max - rgb[c]) * 255 + max / 2) / max) : 0;
}

void CmykToRgb(const uint8_t* cmyk, uint8_t* rgb) {
    // Ink and black each scale the light that is left, and adding 127 rounds the division by 255
    // to nearest. Magenta 128 with black 55 gives (127 * 200 + 127) / 255 = 100.
    for (int c = 0; c < 3; ++c)
        rgb[c] = static_cast<uint8_t>(((255 - cmyk[c]) * (255 - cmyk[3]) + 127) / 255);
}

void RgbToHsb(const uint8_t* rgb, uint8_t* hsb) {
    const int r = rgb[0], g = rgb[1], b = rgb[2];
    const int max = std::max({r, g, b}), min = std::min({r, g, b}), c = max - min;
    // Greys have no hue, and HuePosition divides by the chroma, so c == 0 must be caught here.
    // They store hue 0.
    hsb[0] = c ? HueByte(HuePosition(r, g, b, max, c)) : 0;
    // Saturation is the chroma as a share of the largest component, rounded to nearest. Black
    // would divide by zero and gets 0 instead.
    hsb[1] = max ? static_cast<uint8_t>((c * 255 + max / 2) / max) : 0;
    hsb[2] = static_cast<uint8_t>(max);
}

void HsbToRgb(const uint8_t* hsb, uint8_t* rgb) {
    // Saturation was stored relative to the brightness, so v * s / 255 restores the chroma, and v
    // - chroma is the smallest component that HueToRgb adds back to all three.
    const double v = hsb[2], chroma = v * hsb[1] / 255.0;
    HueToRgb(hsb[0], chroma, v - chroma, rgb);
}

void RgbToHls(const uint8_t* rgb, uint8_t* hls) {
    const int r = rgb[0], g = rgb[1], b = rgb[2];
    const int max = std::max({r, g, b}), min = std::min({r, g, b}), c = max - min;
    const int sum = max + min;
    hls[0] = c ? HueByte(HuePosition(r, g, b, max, c)) : 0;
    // Lightness is the midpoint of the largest and smallest component with halves rounded up. The
    // sum reaches at most 510, so the result fits a byte.
    hls[1] = static_cast<uint8_t>((sum + 1) / 2);
    if (c == 0)
        hls[2] = 0;
    else {
        // den is the largest chroma possible at this lightness: it grows with the sum up to 255
        // and shrinks again above it. A nonzero c keeps the sum within 1..509, so den is at least
        // 1. For (200, 100, 50) the sum is 250 and c is 150, giving (150 * 255 + 125) / 250 = 153.
        const int den = sum <= 255 ? sum : 510 - sum;
        hls[2] = static_cast<uint8_t>(std::min(255, (c * 255 + den / 2) / den));
    }
}

void HlsToRgb(const uint8_t* hls, uint8_t* rgb) {
    const double l = hls[1] / 255.0, s = hls[2] / 255.0;
    // The factor 1 - |2l - 1| peaks at middle lightness and falls to 0 at black and white,
    // mirroring den in RgbToHls. The smallest component then lies half the chroma below the
    // lightness.
    const double chroma = (1.0 - std::fabs(2.0 * l - 1.0)) * s * 255.0;
    HueToRgb(hls[0], chroma, l * 255.0 - chroma / 2.0, rgb);
}

// ---------------------------------------------------------------------------
// Canonical rows
// ---------------------------------------------------------------------------

Canon NativeCanon(uint32_t type) {
    // Picks the form a type decodes to. One-bit images count as 8-bit gray with levels 0 and 255,
    // while CMYK, HSB, HLS and paletted images fall to the default and become 8-bit RGB.
    switch (type) {
    case RIP_TYPE_GRAY8:
    case RIP_TYPE_BW:
        return Canon::G8;
    case RIP_TYPE_RGB48:
        return Canon::RGB16;
    case RIP_TYPE_GRAY16:
        return Canon::G16;
    default:
        return Canon::RGB8;
    }
}

Canon WantedCanon(uint32_t type) {
    // A destination wants the same form its type decodes to, so 1-bit output is dithered from
    // 8-bit gray and paletted output from 8-bit RGB. EncodeRow and the renderers rely on this
    // pairing.
    return NativeCanon(type);
}

size_t CanonBytes(Canon c, int32_t width) {
    // The size is that of the bare samples without row padding. The width is widened to size_t
    // before the multiplication so that wide rows cannot overflow 32 bits.
    switch (c) {
    case Canon::G8:
        return static_cast<size_t>(width);
    case Canon::RGB8:
        return static_cast<size_t>(width) * 3;
    case Canon::G16:
        return static_cast<size_t>(width) * 2;
    default:
        return static_cast<size_t>(width) * 6;
    }
}

// The result may point into the image itself or into tmp, so callers must use the returned
// pointer, treat it as read-only and not assume tmp was filled. tmp needs room for CanonBytes of
// the type's native form at width w.
const uint8_t* DecodeRow(const _RIMAGE* image, int32_t row, int32_t x, int32_t w, uint8_t* tmp) {
    // Packed pixels have to be expanded by UnpackRow, so this test comes before any direct use of
    // the row pointer.
    if (image->packed && IsPacked(image)) {
        UnpackRow(image, row, x, w, tmp);
        return tmp;
    }
    const uint8_t* in = image->row(row);
    switch (image->type()) {
    // The next four types are stored exactly in their canonical form, so the row is returned in
    // place, moved to pixel x, and no bytes are copied.
    case RIP_TYPE_RGB:
        return in + 3 * static_cast<size_t>(x);
    case RIP_TYPE_GRAY8:
        return in + x;
    case RIP_TYPE_RGB48:
        return in + 6 * static_cast<size_t>(x);
    case RIP_TYPE_GRAY16:
        return in + 2 * static_cast<size_t>(x);
    case RIP_TYPE_CMYK:
        in += 4 * static_cast<size_t>(x);
        for (int32_t i = 0; i < w; ++i)
            CmykToRgb(in + 4 * i, tmp + 3 * i);
        return tmp;
    case RIP_TYPE_HSB:
        in += 3 * static_cast<size_t>(x);
        for (int32_t i = 0; i < w; ++i)
            HsbToRgb(in + 3 * i, tmp + 3 * i);
        return tmp;
    case RIP_TYPE_HLS:
        in += 3 * static_cast<size_t>(x);
        for (int32_t i = 0; i < w; ++i)
            HlsToRgb(in + 3 * i, tmp + 3 * i);
        return tmp;
    case RIP_TYPE_BW:
        // The first pixel may lie in the middle of a byte, so x is added to the bit index rather
        // than to the pointer as in the other cases. A set bit becomes 255.
        for (int32_t i = 0; i < w; ++i)
            tmp[i] = GetBit(in, x + i) ? 255 : 0;
        return tmp;
    case RIP_TYPE_PAL8: {
        const uint8_t(*pal)[3] = image->palette->rgb;
        in += x;
        for (int32_t i = 0; i < w; ++i)
            std::memcpy(tmp + 3 * i, pal[in[i]], 3);
        return tmp;
    }
    default:
        return tmp;
    }
}

// The two forms must differ. The last branch of each case stands for the remaining form without
// testing for it, so a G8 to G8 call would write 16-bit RGB, six bytes per pixel, into out.
// Callers compare the forms first.
void CanonConvert(Canon from, Canon to, const uint8_t* in, uint8_t* out, int32_t w) {
    const uint16_t* in16 = reinterpret_cast<const uint16_t*>(in);
    uint16_t* out16 = reinterpret_cast<uint16_t*>(out);
    // Luminance of a 16-bit colour is taken at full depth, and the reduction to 8 bits comes
    // afterwards, so the rounding happens on the finished gray level.
    auto luma16 = [](const uint16_t* p) { return RIPLuminance(p[0], p[1], p[2]); };
    switch (from) {
    case Canon::G8:
        for (int32_t i = 0; i < w; ++i) {
            // Multiplying by 257 repeats the byte in both halves of the word: 128 becomes 32896
            // and 255 becomes 65535, so black and white stay at the ends of the range.
            const uint8_t v = in[i];
            if (to == Canon::RGB8)
                out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = v;
            else if (to == Canon::G16)
                out16[i] = static_cast<uint16_t>(v * 257);
            else
                out16[3 * i] = out16[3 * i + 1] = out16[3 * i + 2] = static_cast<uint16_t>(v * 257);
        }
        break;
    case Canon::RGB8:
        if (to == Canon::G8) {
            LumaRGB8(in, out, w);
            break;
        }
        for (int32_t i = 0; i < w; ++i) {
            const uint8_t* p = in + 3 * i;
            // Luminance is computed on the 8-bit components and then widened, so the 16-bit result
            // takes at most 256 distinct levels.
            if (to == Canon::G16)
                out16[i] = static_cast<uint16_t>(RIPLuminance(p[0], p[1], p[2]) * 257);
            else
                for (int c = 0; c < 3; ++c)
                    out16[3 * i + c] = static_cast<uint16_t>(p[c] * 257);
        }
        break;
    case Canon::G16:
        for (int32_t i = 0; i < w; ++i) {
            const uint16_t v = in16[i];
            if (to == Canon::G8)
                out[i] = static_cast<uint8_t>(Round257(v));
            else if (to == Canon::RGB8)
                out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = static_cast<uint8_t>(Round257(v));
            else
                out16[3 * i] = out16[3 * i + 1] = out16[3 * i + 2] = v;
        }
        break;
    case Canon::RGB16:
        for (int32_t i = 0; i < w; ++i) {
            const uint16_t* p = in16 + 3 * i;
            if (to == Canon::G16)
                out16[i] = static_cast<uint16_t>(luma16(p));
            else if (to == Canon::G8)
                out[i] = static_cast<uint8_t>(Round257(luma16(p)));
            else
                for (int c = 0; c < 3; ++c)
                    out[3 * i + c] = static_cast<uint8_t>(Round257(p[c]));
        }
        break;
    }
}

namespace {

// Encodes a canonical row (the destination type's wanted form) into a type
// without dithering.
void EncodeRow(uint32_t type, const uint8_t* in, uint8_t* out, int32_t w) {
    // The input must already be in WantedCanon(type). One-bit and paletted destinations are
    // handled by the renderers before this is reached, so they have no case here and would write
    // nothing.
    switch (type) {
    case RIP_TYPE_RGB:
        std::memcpy(out, in, 3 * static_cast<size_t>(w));
        break;
    case RIP_TYPE_GRAY8:
        std::memcpy(out, in, static_cast<size_t>(w));
        break;
    case RIP_TYPE_RGB48:
        std::memcpy(out, in, 6 * static_cast<size_t>(w));
        break;
    case RIP_TYPE_GRAY16:
        std::memcpy(out, in, 2 * static_cast<size_t>(w));
        break;
    case RIP_TYPE_CMYK:
        for (int32_t i = 0; i < w; ++i)
            RgbToCmyk(in + 3 * i, out + 4 * i);
        break;
    case RIP_TYPE_HSB:
        for (int32_t i = 0; i < w; ++i)
            RgbToHsb(in + 3 * i, out + 3 * i);
        break;
    case RIP_TYPE_HLS:
        for (int32_t i = 0; i < w; ++i)
            RgbToHls(in + 3 * i, out + 3 * i);
        break;
    default:
        break;
    }
}

bool SamePalette(const __RPALETTE* a, const __RPALETTE* b) {
    // Two null palettes compare equal here, while one null palette falls through to the next test
    // and counts as different.
    if (a == b) return true;
    if (!a || !b || a->count != b->count) return false;
    // Compares just the entries in use, so bytes beyond count cannot make equal palettes look
    // different.
    return std::memcmp(a->rgb, b->rgb, 3 * static_cast<size_t>(a->count)) == 0;
}

// Copies a region between two images of one type, sample for sample.
// Between two buffers large regions share their rows among threads.
void RawCopy(_RIMAGE* dst, const Region& d, const _RIMAGE* src, const Region& s) {
    // Separate buffers may be copied in parallel. With a shared buffer one thread could overwrite
    // rows another has yet to read, so that case stays on one thread. Threads also start only from
    // 65536 pixels, for example 256 by 256.
    const bool apart = dst->bits != src->bits;
    const int64_t pixels = int64_t(d.w) * d.h;
    const int threads = apart && pixels >= (int64_t(1) << 16) ? ThreadsFor(pixels, d.h) : 1;
    // One-bit pixels do not start on byte boundaries in general, so they are copied by bit
    // position. Threads do not collide because each loop step writes to its own row.
    if (dst->type() == RIP_TYPE_BW) {
#pragma omp parallel for if (threads > 1) num_threads(threads) schedule(static)
        for (int32_t i = 0; i < d.h; ++i)
            CopyBits(dst->row(d.r + i), d.x, src->row(s.r + i), s.x, d.w);
        return;
    }
    const size_t bpp = dst->info->bitsPerPixel / 8;
    const size_t rowBytes = static_cast<size_t>(d.w) * bpp;
    // With both x offsets at 0 and both strides equal to the copied bytes, the region spans
    // complete rows that follow each other without gaps, so one copy covers them. A wider stride
    // must go row by row to leave the padding alone.
    if (d.x == 0 && s.x == 0 && dst->stride == rowBytes && src->stride == rowBytes) {
        // Whole rows without padding on both sides: one block.
        if (apart)
            CopyBytes(dst->row(d.r), src->row(s.r), rowBytes * static_cast<size_t>(d.h));
        else
            std::memmove(dst->row(d.r), src->row(s.r), rowBytes * static_cast<size_t>(d.h));
        return;
    }
#pragma omp parallel for if (threads > 1) num_threads(threads) schedule(static)
    for (int32_t i = 0; i < d.h; ++i)
        std::memmove(dst->row(d.r + i) + d.x * bpp, src->row(s.r + i) + s.x * bpp, d.w * bpp);
}

} // namespace

RenderParams ParamsOf(const _RS* rs) {
    // A null context leaves the defaults of RenderParams in place. An unknown render type falls
    // back to nearest, and the intensity is forced into 0..100, so the renderers get values in
    // range.
    RenderParams p;
    if (rs) {
        p.renderType = RIPGetRenderTypeInfo(rs->renderType) ? rs->renderType : RIP_RENDER_NEAREST;
        p.intensity = std::clamp(rs->intensity, 0, 100);
    }
    return p;
}

namespace {

// Runs row(state, i, scratch) for every row i of the region on `threads`
// threads, each with a state of its own from make(isFirstThread) and
// contiguous bands of rows. Every state is made before any row is written;
// false (nothing written) when one cannot be.
template <class Make, class RowFn> bool ParallelRows(const Region& d, int threads, Make&& make, RowFn&& row) {
    bool failed = false;
#pragma omp parallel num_threads(threads)
    {
        // The team may be smaller than requested, so the bands are worked out from the actual
        // thread count. Using the requested count could leave rows undone.
        const int tid = omp_get_thread_num(), nt = omp_get_num_threads();
        decltype(make(true)) state;
        RowScratch scratch;
        bool ok = true;
        // An exception must not leave an OpenMP parallel region, so each thread catches its own
        // allocation failure and turns it into a flag.
        try {
            state = make(tid == 0);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        // Each thread reports its own outcome here together with the shared flag, and rows are
        // rendered only if no failure is reported.
        if (!AnyThreadFailed(failed, !ok)) {
            // Consecutive bands share their boundary, so no row is skipped or done twice: 10 rows
            // on 4 threads give 0-2, 2-5, 5-7 and 7-10, ends excluded. The 64-bit product keeps
            // height times thread number from overflowing.
            const int32_t begin = static_cast<int32_t>(int64_t(d.h) * tid / nt);
            const int32_t end = static_cast<int32_t>(int64_t(d.h) * (tid + 1) / nt);
            try {
                for (int32_t i = begin; i < end; ++i)
                    row(*state, i, scratch);
            } catch (const std::bad_alloc&) {
                // Only scratch rows allocate here, before their first row is written.
#pragma omp atomic write
                failed = true;
            }
        }
    }
    return !failed;
}

} // namespace

bool RenderRegionBW(std::unique_ptr<BWRenderer> first, _RIMAGE* dst, const Region& d,
                    const RowSource& source) {
    // The renderer passed as first must not be null, since it is used right away. ConvertOwnRegion
    // and RenderBW both call this with the destination's WriteScope already open.
    const int threads = ThreadsFor(int64_t(d.w) * d.h, d.h);
    // Renderers produce rows whose first pixel is the top bit of byte 0. The sink shifts them to
    // d.x and leaves the neighbouring pixels in shared bytes unchanged.
    const RowSink sink = [&](int32_t i, const uint8_t* packed) {
        WriteBits(dst->row(d.r + i), d.x, packed, d.w);
    };
    // When rows depend on one another they cannot be split into bands, so the renderer itself
    // drives the whole region, pulling rows from source and pushing results to sink.
    if (!first->RowsIndependent()) {
        first->RenderRegion(d.h, d.x, d.r, source, sink, threads);
        return true;
    }
    // Independent rows: bands of rows per thread, in the groups each renderer likes.
    struct State {
        std::unique_ptr<BWRenderer> own;
        BWRenderer* renderer = nullptr;
        std::vector<uint8_t> packed[2];
        RowScratch second;
    };
    return ParallelRows(
        d, threads,
        [&](bool isFirst) {
            auto st = std::make_unique<State>();
            // The first thread renders with the given renderer, the others
            // with clones (made while the first is only read).
            if (!isFirst) {
                st->own = first->Clone();
                // A failed clone is turned into bad_alloc, the one failure ParallelRows catches,
                // so the render is called off before a row is written.
                if (!st->own) throw std::bad_alloc();
            }
            st->renderer = isFirst ? first.get() : st->own.get();
            // The size covers a partial last byte with some slack: 17 pixels need 3 bytes and get
            // 17 / 8 + 2 = 4.
            for (auto& p : st->packed)
                p.resize(static_cast<size_t>(d.w) / 8 + 2);
            return st;
        },
        [&](State& st, int32_t i, RowScratch& scratch) {
            const uint8_t* rows[1] = {source(i, scratch)};
            uint8_t* outs[1] = {st.packed[0].data()};
            // The renderer gets the position in the image, not in the region, alongside the row
            // data.
            st.renderer->Rows(rows, 1, d.x, d.r + i, outs);
            sink(i, outs[0]);
        });
}

namespace {
bool ConvertOwnRegion(const RenderParams& params, _RIMAGE* dst, const Region& d, const _RIMAGE* src,
                      const Region& s);
} // namespace

bool ConvertRegion(const RenderParams& params, _RIMAGE* dst, const Region& d, const _RIMAGE* src,
                   const Region& s) {
    // The recursion goes one level deep, because the copy is a different image from dst. The copy
    // is destroyed on return, after the conversion has finished reading it.
    if (src == dst) {
        // Read from a copy so that overlapping regions convert as if apart.
        std::unique_ptr<_RIMAGE, void (*)(_RIMAGE*)> copy(RIPDuplicateImage(src), RIPDestroyImage);
        if (!copy) return false;
        return ConvertRegion(params, dst, d, copy.get(), s);
    }
    // A whole paletted image into a whole RGB image of its size: the RGB
    // image holds the paletted one's indexes and colours instead of bytes.
    // And back: a paletted image of such an RGB image's own colours shares
    // its indexes. A whole image into one of its type and layout shares its
    // pixels.
    if (d.x == 0 && d.r == 0 && d.w == dst->width && d.h == dst->height && s.x == 0 && s.r == 0 &&
        (PackFromPaletted(dst, src) || ShareWholeCopy(dst, src) ||
         (params.renderType == RIP_RENDER_NEAREST && ShareIndexesOfPacked(dst, src))))
        return true;
    // The sharing shortcuts above replace a whole image and come first. From here on pixels are
    // really written, so the scope must be ready before the first one and must be told the outcome
    // afterwards, also on failure.
    WriteScope scope(dst, d);
    if (!scope.Ready()) return false;
    const bool written = ConvertOwnRegion(params, dst, d, src, s);
    scope.Finish(written);
    return written;
}

namespace {

bool ConvertOwnRegion(const RenderParams& params, _RIMAGE* dst, const Region& d, const _RIMAGE* src,
                      const Region& s) {
    // The size of the work comes from d. Of s just the start column and row are used, so both
    // regions must describe the same width and height.
    const uint32_t dt = dst->type(), st = src->type();
    // Samples can be copied unchanged only between equal types. Packed sources are excluded since
    // their rows need unpacking, and paletted images must agree on the palette, as the same index
    // would otherwise mean another colour.
    if (dt == st && !IsPacked(src) && (dt != RIP_TYPE_PAL8 || SamePalette(dst->palette, src->palette))) {
        RawCopy(dst, d, src, s);
        return true;
    }
    const Canon native = NativeCanon(st), want = WantedCanon(dt);
    // Row i of the source region in the form the destination wants.
    const RowSource source = [&](int32_t i, RowScratch& scratch) -> const uint8_t* {
        // Buffers are sized on a thread's first row and reused for its later ones. The returned
        // row may live in the scratch, so it is valid until the next call with the same scratch.
        if (scratch.decoded.empty()) {
            scratch.decoded.resize(CanonBytes(native, d.w) + 16);
            if (native != want) scratch.converted.resize(CanonBytes(want, d.w) + 16);
        }
        const uint8_t* row = DecodeRow(src, s.r + i, s.x, d.w, scratch.decoded.data());
        // Equal forms must skip CanonConvert, which cannot handle them. No converted buffer was
        // allocated for this case either.
        if (native == want) return row;
        CanonConvert(native, want, row, scratch.converted.data(), d.w);
        return scratch.converted.data();
    };
    try {
        if (dt == RIP_TYPE_BW) return RenderRegionBW(BWRenderer::ForParams(params, d.w), dst, d, source);
        // The first renderer is built before the threads start, because its RowsIndependent answer
        // decides between the two paths below.
        if (dt == RIP_TYPE_PAL8) {
            auto first = PaletteRenderer::ForParams(params, dst->palette, d.w);
            const int threads = ThreadsFor(int64_t(d.w) * d.h, d.h);
            if (!first->RowsIndependent()) {
                first->RenderRegion(
                    d.h, d.x, d.r, source,
                    [&](int32_t i, const uint8_t* indexes) {
                        std::memcpy(dst->row(d.r + i) + d.x, indexes, static_cast<size_t>(d.w));
                    },
                    threads);
                return true;
            }
            return ParallelRows(
                d, threads,
                [&](bool isFirst) {
                    // The first thread takes over the renderer already built. The others build
                    // their own from the parameters and do not touch first, so moving it while
                    // they run causes no race.
                    return isFirst ? std::move(first) : PaletteRenderer::ForParams(params, dst->palette, d.w);
                },
                [&](PaletteRenderer& pal, int32_t i, RowScratch& scratch) {
                    pal.Row(source(i, scratch), d.x, d.r + i, dst->row(d.r + i) + d.x);
                });
        }
        // Types whose encoding is a copy of the wanted form take it straight.
        const bool direct =
            dt == RIP_TYPE_RGB || dt == RIP_TYPE_GRAY8 || dt == RIP_TYPE_RGB48 || dt == RIP_TYPE_GRAY16;
        // One-bit destinations have returned by now, so the remaining types use whole bytes per
        // pixel and the division is exact.
        const size_t offset = static_cast<size_t>(d.x) * (dst->info->bitsPerPixel / 8);
        // These encoders keep nothing between rows, so an empty state satisfies ParallelRows,
        // which dereferences a state for each row.
        struct None {};
        return ParallelRows(
            d, ThreadsFor(int64_t(d.w) * d.h, d.h), [](bool) { return std::make_unique<None>(); },
            [&](None&, int32_t i, RowScratch& scratch) {
                uint8_t* out = dst->row(d.r + i) + offset;
                // When a form conversion is needed and the encoding would be a plain copy, the row
                // is converted right into the destination, which saves the converted buffer and a
                // second pass. With equal forms EncodeRow does the single copy.
                if (direct && native != want) {
                    if (scratch.decoded.empty()) scratch.decoded.resize(CanonBytes(native, d.w) + 16);
                    CanonConvert(native, want, DecodeRow(src, s.r + i, s.x, d.w, scratch.decoded.data()), out,
                                 d.w);
                    return;
                }
                EncodeRow(dt, source(i, scratch), out, d.w);
            });
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Bits
// ---------------------------------------------------------------------------

void WriteBits(uint8_t* row, int32_t bit, const uint8_t* packed, int32_t n) {
    if (n <= 0) return;
    // Packed bits start at bit 0, so an aligned target allows whole bytes to be copied and only
    // the tail needs masking.
    if ((bit & 7) == 0) {
        uint8_t* out = row + (bit >> 3);
        const int32_t full = n >> 3;
        std::memcpy(out, packed, static_cast<size_t>(full));
        if (n & 7) {
            // The mask selects the leftmost n & 7 bits: for 3 left over, 0xFF00 >> 3 is 0x1FE0,
            // and its low byte 0xE0 covers three pixels. The other five bits of that byte belong
            // to pixels beyond the run and keep their value.
            const uint8_t mask = static_cast<uint8_t>(0xFF00 >> (n & 7));
            out[full] = static_cast<uint8_t>((out[full] & ~mask) | (packed[full] & mask));
        }
        return;
    }
    // The target starts inside a byte here, so CopyBits takes its bit-by-bit path.
    CopyBits(row, bit, packed, 0, n);
}

void CopyBits(uint8_t* dst, int32_t dstBit, const uint8_t* src, int32_t srcBit, int32_t n) {
    // The OR is zero in its low three bits only if both positions are multiples of 8. Equal but
    // nonzero offsets therefore take the loop as well.
    if (((dstBit | srcBit) & 7) == 0) {
        // Byte aligned on both sides.
        uint8_t* out = dst + (dstBit >> 3);
        const uint8_t* in = src + (srcBit >> 3);
        const int32_t full = n >> 3;
        std::memmove(out, in, static_cast<size_t>(full));
        if (n & 7) {
            const uint8_t mask = static_cast<uint8_t>(0xFF00 >> (n & 7));
            out[full] = static_cast<uint8_t>((out[full] & ~mask) | (in[full] & mask));
        }
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        const int32_t sb = srcBit + i, db = dstBit + i;
        // Pixels run from the top bit down: position 10 is byte 1 with mask 0x80 >> 2 = 0x20.
        // Setting or clearing that single bit leaves the pixels on both sides of the run intact.
        const uint8_t m = static_cast<uint8_t>(0x80 >> (db & 7));
        if ((src[sb >> 3] >> (7 - (sb & 7))) & 1)
            dst[db >> 3] |= m;
        else
            dst[db >> 3] &= static_cast<uint8_t>(~m);
    }
}

} // namespace rip

using namespace rip;

// ---------------------------------------------------------------------------
// Public conversions
// ---------------------------------------------------------------------------

int RIPConvertImageToImage(const _RS* rs, _RIMAGE* dst, int32_t dx, int32_t dy, const _RIMAGE* src,
                           int32_t sx, int32_t sy, int32_t width, int32_t height) {
    Region d, s;
    // Both rectangles must map into their images before anything is written, and both get the same
    // width and height, as ConvertRegion expects. A null image or a failed mapping returns 0.
    if (!dst || !src || !DeviceToMemory(dst, dx, dy, width, height, d) ||
        !DeviceToMemory(src, sx, sy, width, height, s))
        return 0;
    return ConvertRegion(ParamsOf(rs), dst, d, src, s) ? 1 : 0;
}

namespace {

// A 1-bit render of an 8-bit gray region, read in place.
int RenderBW(const std::function<std::unique_ptr<BWRenderer>()>& make, _RIMAGE* dst, const Region& d,
             const _RIMAGE* gray, const Region& s) {
    // The destination is made ready before the renderer exists, so a failed make still has to pass
    // through Finish, which is told that the render did not succeed.
    WriteScope scope(dst, d);
    if (!scope.Ready()) return 0;
    bool written = false;
    try {
        // Gray8 rows are already in the form a 1-bit renderer reads, so the pointer goes straight
        // into the image and the scratch stays unused.
        const RowSource source = [&](int32_t i, RowScratch&) { return gray->row(s.r + i) + s.x; };
        // The factory runs inside the try block, so running out of memory while building the
        // renderer ends as a return of 0, just like a null renderer.
        auto renderer = make();
        written = renderer && RenderRegionBW(std::move(renderer), dst, d, source);
    } catch (const std::bad_alloc&) {
        written = false;
    }
    scope.Finish(written);
    return written ? 1 : 0;
}

bool CheckBWRegions(_RIMAGE* dst, int32_t dx, int32_t dy, const _RIMAGE* gray, int32_t sx, int32_t sy,
                    int32_t width, int32_t height, Region& d, Region& s) {
    // The tests stop at the first failure, so d and s are meaningful only when this returns true.
    // The type tests also rule out source and destination being the same image.
    return dst && gray && dst->type() == RIP_TYPE_BW && gray->type() == RIP_TYPE_GRAY8 &&
           DeviceToMemory(dst, dx, dy, width, height, d) && DeviceToMemory(gray, sx, sy, width, height, s);
}

} // namespace

int RIPSetBWImgFromGrayImg(_RIMAGE* dst, int32_t dx, int32_t dy, const _RIMAGE* gray, int32_t sx, int32_t sy,
                           int32_t width, int32_t height, BYTE threshold) {
    Region d, s;
    if (!CheckBWRegions(dst, dx, dy, gray, sx, sy, width, height, d, s)) return 0;
    // The renderer is passed as a factory and built inside RenderBW, where its allocation failures
    // are caught.
    return RenderBW([&] { return BWRenderer::ForThreshold(threshold, d.w); }, dst, d, gray, s);
}

int RIPSetBWFromGrayWithHalftone(_RIMAGE* dst, int32_t dx, int32_t dy, const _RIMAGE* gray, int32_t sx,
                                 int32_t sy, int32_t width, int32_t height, int32_t screenType, int32_t angle,
                                 int32_t cellSize) {
    Region d, s;
    // A cell must be at least one pixel wide, so smaller sizes are refused before a renderer is
    // built from them.
    if (!CheckBWRegions(dst, dx, dy, gray, sx, sy, width, height, d, s) || cellSize < 1) return 0;
    return RenderBW([&] { return BWRenderer::ForScreen(screenType, angle, cellSize, d.w); }, dst, d, gray, s);
}

// The row counts in memory order, from the top, unlike the bottom-based device coordinates of the
// public conversions. rgb must have room for 3 * width bytes.
int RIPReadRowRGB(const _RIMAGE* image, int32_t row, uint8_t* rgb) {
    if (!image || !rgb || row < 0 || row >= image->height) return 0;
    const uint32_t type = image->type();
    if (type == RIP_TYPE_RGB) {
        // Straight from the pixels, packed or not (views read every shown row this way).
        if (IsPacked(image))
            UnpackRow(image, row, 0, image->width, rgb);
        else
            std::memcpy(rgb, image->row(row), 3 * static_cast<size_t>(image->width));
        return 1;
    }
    if ((type == RIP_TYPE_GRAY8 || type == RIP_TYPE_GRAY16) && image->palette) {
        // A gray image with a palette shows its levels through the palette.
        const uint8_t* in = image->row(row);
        const uint16_t* in16 = reinterpret_cast<const uint16_t*>(in);
        for (int32_t i = 0; i < image->width; ++i) {
            // A 16-bit gray level is brought down to 8 bits to serve as a palette index. The
            // palette may be shorter than 256 entries, so a level at or past its count is shown as
            // black instead of reading an unused entry.
            const uint32_t level = type == RIP_TYPE_GRAY8 ? in[i] : Round257(in16[i]);
            if (level < image->palette->count)
                std::memcpy(rgb + 3 * i, image->palette->rgb[level], 3);
            else
                std::memset(rgb + 3 * i, 0, 3);
        }
        return 1;
    }
    try {
        const Canon native = NativeCanon(type);
        std::vector<uint8_t> tmp(CanonBytes(native, image->width) + 16);
        const uint8_t* p = DecodeRow(image, row, 0, image->width, tmp.data());
        // p may point into the image or into tmp, so the RGB case copies from it in either event.
        // The test is also needed because CanonConvert does not accept equal forms.
        if (native == Canon::RGB8)
            std::memcpy(rgb, p, 3 * static_cast<size_t>(image->width));
        else
            CanonConvert(native, Canon::RGB8, p, rgb, image->width);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Stretching
// ---------------------------------------------------------------------------

namespace {

// The device range [lo, hi] of a clip on one axis (corners in either order).
void ClipRange(const RECT* clip, bool xAxis, int64_t& lo, int64_t& hi) {
    // Both ends belong to the clip, so a range with lo == hi still covers one pixel. The callers'
    // arithmetic counts on this.
    if (xAxis) {
        lo = std::min(clip->left, clip->right);
        hi = std::max(clip->left, clip->right);
    } else {
        lo = std::min(clip->top, clip->bottom);
        hi = std::max(clip->top, clip->bottom);
    }
}

// On one axis: the destination offsets j in [0, dLen) that are written, given
// the destination start, the source start and length, and the clips.
bool AxisRange(int64_t dStart, int64_t dLen, int64_t sStart, int64_t sLen, const RECT* dClip,
               const RECT* sClip, bool xAxis, int64_t& j0, int64_t& j1) {
    // Starts with the full destination length and narrows it by each clip given. Offsets are
    // relative to dStart, and j1 is included. Source clipping divides by sLen, so it must be
    // positive.
    j0 = 0;
    j1 = dLen - 1;
    if (dClip) {
        int64_t lo, hi;
        ClipRange(dClip, xAxis, lo, hi);
        // The clip is in device coordinates, so subtracting dStart turns its ends into offsets
        // before they are intersected.
        j0 = std::max(j0, lo - dStart);
        j1 = std::min(j1, hi - dStart);
    }
    if (sClip) {
        // Source offset of j is floor(j * sLen / dLen), non-decreasing in j.
        int64_t lo, hi;
        ClipRange(sClip, xAxis, lo, hi);
        lo -= sStart;
        hi -= sStart;
        // A clip that misses the source leaves nothing to write. Testing this first means the
        // clamping below yields a non-empty source range.
        if (hi < 0 || lo >= sLen) return false;
        lo = std::max<int64_t>(lo, 0);
        hi = std::min<int64_t>(hi, sLen - 1);
        // Smallest j with floor(j sLen / dLen) >= lo, largest with <= hi.
        const int64_t first = (lo * dLen + sLen - 1) / sLen;
        // With dLen 10, sLen 4 and source offsets 1..2 wanted, first is (10 + 3) / 4 = 3 and last
        // is (30 - 1) / 4 = 7. Offset 3 samples 1 and 7 samples 2, while 2 would sample 0 and 8
        // would sample 3.
        const int64_t last = ((hi + 1) * dLen - 1) / sLen;
        j0 = std::max(j0, first);
        j1 = std::min(j1, last);
    }
    return j0 <= j1;
}

} // namespace

int RIPStretchBlitInContext(const _RS* rs, _RIMAGE* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                            const RECT* dstClip, const _RIMAGE* src, int32_t sx, int32_t sy, int32_t sw,
                            int32_t sh, const RECT* srcClip, RIPROP rop) {
    if (!dst || !src || (rop != RIP_ROP_COPY && rop != RIP_ROP_INDEXCOPY)) return 0;
    // A source size of zero on both axes means the whole source: the clip rectangle if there is
    // one, otherwise the full image. One zero alone does not trigger this.
    if (sw == 0 && sh == 0) {
        if (srcClip) {
            sx = std::min(srcClip->left, srcClip->right);
            sy = std::min(srcClip->top, srcClip->bottom);
            // The extra 1 counts the inclusive far edge: left 10 and right 19 give 10 pixels. The
            // 64-bit difference keeps far-apart corners from overflowing, and abs accepts them in
            // either order.
            sw = static_cast<int32_t>(std::abs(static_cast<int64_t>(srcClip->right) - srcClip->left) + 1);
            sh = static_cast<int32_t>(std::abs(static_cast<int64_t>(srcClip->top) - srcClip->bottom) + 1);
        } else {
            sx = sy = 0;
            sw = src->width;
            sh = src->height;
        }
    }
    Region dr, sr;
    // The unclipped rectangles are the ones checked, so a clip does not rescue a rectangle that
    // fails to map.
    if (!DeviceToMemory(dst, dx, dy, dw, dh, dr) || !DeviceToMemory(src, sx, sy, sw, sh, sr)) return 0;
    // The written part: offsets i (x, from the left) and j (y, from the bottom).
    int64_t i0, i1, j0, j1;
    if (!AxisRange(dx, dw, sx, sw, dstClip, srcClip, true, i0, i1) ||
        !AxisRange(dy, dh, sy, sh, dstClip, srcClip, false, j0, j1))
        return 0;
    const int32_t ew = static_cast<int32_t>(i1 - i0 + 1), eh = static_cast<int32_t>(j1 - j0 + 1);
    // Device y counts from the bottom and memory rows from the top, so the topmost written row
    // belongs to the largest offset j1. With height 100, dy 10 and j1 19 it is row 100 - 29 - 1 =
    // 70.
    Region e{static_cast<int32_t>(dx + i0), dst->height - static_cast<int32_t>(dy + j1) - 1, ew, eh};

    const RenderParams params = ParamsOf(rs);
    // Indexes are copied as they are only between two paletted images. For other type pairs an
    // index copy is carried out as an ordinary colour conversion.
    const bool indexCopy =
        rop == RIP_ROP_INDEXCOPY && dst->type() == RIP_TYPE_PAL8 && src->type() == RIP_TYPE_PAL8;
    if (sw == dw && sh == dh) {
        // One to one: convert the written part straight across.
        Region s{static_cast<int32_t>(sx + i0), src->height - static_cast<int32_t>(sy + j1) - 1, ew, eh};
        // An index copy within one image skips this branch, because the copy could read rows it
        // has just overwritten. It goes on to the sampling below, whose separate image serves as
        // the buffer.
        if (indexCopy && src != dst) {
            WriteScope scope(dst, e);
            if (!scope.Ready()) return 0;
            RawCopy(dst, e, src, s);
            return 1;
        }
        if (!indexCopy) return ConvertRegion(params, dst, e, src, s) ? 1 : 0;
    }
    // Sample the source into an image of its own type and the written size,
    // then convert (or copy indexes) into place.
    if (!Unpack(src)) return 0;
    std::unique_ptr<_RIMAGE, void (*)(_RIMAGE*)> sampled(AllocImage(src->type(), ew, eh, 1), RIPDestroyImage);
    if (!sampled) return 0;
    // The sampled image gets a palette of its own and is marked as its owner, which keeps its
    // lifetime apart from that of the source.
    if (src->palette) {
        sampled->palette = RIPDuplicatePalette(src->palette);
        if (!sampled->palette) return 0;
        sampled->ownsPalette = true;
    }
    try {
        // The column map is computed once and reused for each row. Using i0 + i rather than i
        // makes a clipped blit pick the same pixels as an unclipped one: 4 source columns onto 10
        // give 0, 0, 0, 1, 1, 2, 2, 2, 3, 3.
        std::vector<int32_t> xmap(static_cast<size_t>(ew));
        for (int32_t i = 0; i < ew; ++i)
            xmap[i] = sr.x + static_cast<int32_t>((i0 + i) * static_cast<int64_t>(sw) / dw);
        const size_t bpp = src->info->bitsPerPixel / 8;
        for (int32_t k = 0; k < eh; ++k) {
            // Row k of the sampled image is destination offset j = j1 - k (from the bottom).
            const int64_t j = j1 - k;
            // Sampling counts from the bottom, as AxisRange assumed when it applied the source
            // clip. Counting from the top would round differently and could read rows outside the
            // clip.
            const int64_t sj = j * sh / dh; // source offset from the bottom
            const uint8_t* in = src->row(src->height - 1 - static_cast<int32_t>(sy + sj));
            uint8_t* out = sampled->row(k);
            if (src->type() == RIP_TYPE_BW) {
                // The loop below only sets bits, so the row has to start out as zeros.
                std::memset(out, 0, sampled->stride);
                for (int32_t i = 0; i < ew; ++i)
                    if (GetBit(in, xmap[i])) out[i >> 3] |= static_cast<uint8_t>(0x80 >> (i & 7));
            } else {
                for (int32_t i = 0; i < ew; ++i)
                    std::memcpy(out + i * bpp, in + xmap[i] * bpp, bpp);
            }
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const Region s{0, 0, ew, eh};
    // Copying the sampled indexes leaves the destination palette as it is, so they take on
    // whatever colours it holds.
    if (indexCopy) {
        WriteScope scope(dst, e);
        if (!scope.Ready()) return 0;
        RawCopy(dst, e, sampled.get(), s);
        return 1;
    }
    // Colour conversion comes after the scaling, so any dithering is done at the destination's
    // resolution and its dots are not stretched.
    return ConvertRegion(params, dst, e, sampled.get(), s) ? 1 : 0;
}
