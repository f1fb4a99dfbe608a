// Row kernels of the raster library: luminance of RGB rows and packing of
// threshold comparisons into 1-bit rows, with SIMD versions where the
// processor offers them (chosen once at run time).
#include <array>
#include <cstring>

#include "platform/raster/rip_internal.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RIP_X86 1
#endif

namespace rip {
namespace {

// Builds a table that mirrors the bits of a byte, so 0x01 gives 0x80 and 0x06 gives 0x60. The byte
// movemask puts the first pixel in bit 0, while the packed rows hold it in the top bit.
constexpr std::array<uint8_t, 256> MakeReverse() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int b = 0; b < 8; ++b)
            if (i & (1 << b)) r |= 0x80 >> b;
        t[i] = static_cast<uint8_t>(r);
    }
    return t;
}
constexpr std::array<uint8_t, 256> kReverse = MakeReverse();

void LumaScalar(const uint8_t* rgb, uint8_t* gray, int32_t n) {
    for (int32_t i = 0; i < n; ++i, rgb += 3)
        gray[i] = static_cast<uint8_t>(RIPLuminance(rgb[0], rgb[1], rgb[2]));
}

#ifdef RIP_X86
// Shuffle mask that gathers byte 3 i + channel of a 48-byte block from the
// 16-byte part starting at `base` into lane i (0x80 elsewhere).
constexpr std::array<uint8_t, 16> GatherMask(int channel, int base) {
    std::array<uint8_t, 16> m{};
    for (int i = 0; i < 16; ++i) {
        // For channel 1 and base 16, lane 5 gives 15 + 1 - 16 = 0, the first byte of that part;
        // lane 4 gives -3 and becomes 0x80, which the byte shuffle turns into zero.
        int src = 3 * i + channel - base;
        m[i] = (src >= 0 && src < 16) ? static_cast<uint8_t>(src) : 0x80;
    }
    return m;
}
// Indexed by channel, then by 16-byte part. The alignment must stay, as LumaSsse3 reads the masks
// with aligned loads.
alignas(16) constexpr std::array<uint8_t, 16> kMask[3][3] = {
    {GatherMask(0, 0), GatherMask(0, 16), GatherMask(0, 32)},
    {GatherMask(1, 0), GatherMask(1, 16), GatherMask(1, 32)},
    {GatherMask(2, 0), GatherMask(2, 16), GatherMask(2, 32)},
};

// The target attribute allows SSSE3 code in this function, so it may be called only after the
// processor check in ChooseLuma.
__attribute__((target("ssse3"))) void LumaSsse3(const uint8_t* rgb, uint8_t* gray, int32_t n) {
    __m128i m[3][3];
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k)
            m[c][k] = _mm_load_si128(reinterpret_cast<const __m128i*>(kMask[c][k].data()));
    const __m128i zero = _mm_setzero_si128();
    // The weights add up to 256, so the largest sum with rounding is 255 * 256 + 128 = 65408,
    // which still fits an unsigned 16-bit lane.
    const __m128i wr = _mm_set1_epi16(77), wg = _mm_set1_epi16(150), wb = _mm_set1_epi16(29);
    const __m128i half = _mm_set1_epi16(128);
    int32_t i = 0;
    for (; i + 16 <= n; i += 16, rgb += 48) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 32));
        __m128i ch[3];
        // Each part fills its own lanes and leaves zero in the others, so OR joins them into 16
        // samples of one channel.
        for (int k = 0; k < 3; ++k)
            ch[k] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m[k][0]), _mm_shuffle_epi8(b, m[k][1])),
                                 _mm_shuffle_epi8(c, m[k][2]));
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(ch[0], zero), wr),
                                   _mm_mullo_epi16(_mm_unpacklo_epi8(ch[1], zero), wg));
        lo = _mm_add_epi16(lo, _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(ch[2], zero), wb), half));
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(ch[0], zero), wr),
                                   _mm_mullo_epi16(_mm_unpackhi_epi8(ch[1], zero), wg));
        hi = _mm_add_epi16(hi, _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(ch[2], zero), wb), half));
        // The shift must be logical because sums can exceed 32767; afterwards no lane is above
        // 255, so the pack does not saturate.
        const __m128i y = _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(gray + i), y);
    }
    LumaScalar(rgb, gray + i, n - i);
}
#endif

using LumaFn = void (*)(const uint8_t*, uint8_t*, int32_t);

LumaFn ChooseLuma() {
#ifdef RIP_X86
    // Needed before the query in case the first call comes while static objects are still being
    // constructed.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3")) return LumaSsse3;
#endif
    return LumaScalar;
}

// Packs the tail (fewer than 16 pixels) from bit 0 of out; `t` may be null
// for the constant threshold tc.
void PackTail(const uint8_t* g, const uint8_t* t, uint8_t tc, int32_t n, uint8_t* out) {
    uint32_t acc = 0;
    int32_t i = 0;
    for (; i < n; ++i) {
        acc = (acc << 1) | (g[i] >= (t ? t[i] : tc) ? 1u : 0u);
        if ((i & 7) == 7) {
            out[i >> 3] = static_cast<uint8_t>(acc);
            acc = 0;
        }
    }
    // Left-aligns a last partial byte: three pixels with results 1, 0, 1 give 5 << 5 = 0xA0. When
    // n is a multiple of 8, zero included, nothing is written here.
    if (n & 7) out[n >> 3] = static_cast<uint8_t>(acc << (8 - (n & 7)));
}

} // namespace

void LumaRGB8(const uint8_t* rgb, uint8_t* gray, int32_t n) {
    static const LumaFn fn = ChooseLuma();
    fn(rgb, gray, n);
}

void PackGE(const uint8_t* g, const uint8_t* t, int32_t n, uint8_t* out) {
    int32_t i = 0;
#if defined(RIP_X86) && defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i gv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + i));
        const __m128i tv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
        // SSE2 has no unsigned >= for bytes, but max(g, t) equals g exactly when g >= t.
        const uint32_t mask =
            static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(gv, tv), gv)));
        out[i >> 3] = kReverse[mask & 0xFF];
        out[(i >> 3) + 1] = kReverse[mask >> 8];
    }
#endif
    // i is a multiple of 16 here, so the tail starts on a whole output byte.
    PackTail(g + i, t + i, 0, n - i, out + (i >> 3));
}

void PackGEConst(const uint8_t* g, uint8_t t, int32_t n, uint8_t* out) {
    int32_t i = 0;
#if defined(RIP_X86) && defined(__SSE2__)
    const __m128i tv = _mm_set1_epi8(static_cast<char>(t));
    for (; i + 16 <= n; i += 16) {
        const __m128i gv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + i));
        const uint32_t mask =
            static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(gv, tv), gv)));
        out[i >> 3] = kReverse[mask & 0xFF];
        out[(i >> 3) + 1] = kReverse[mask >> 8];
    }
#endif
    // The null pointer makes PackTail compare with t, as the vector loop does.
    PackTail(g + i, nullptr, t, n - i, out + (i >> 3));
}

} // namespace rip
