// Small helpers shared by the raster library's tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/raster/rip.h"

namespace rt {

struct ImageDeleter {
    void operator()(_RIMAGE* p) const { RIPDestroyImage(p); }
};
using Image = std::unique_ptr<_RIMAGE, ImageDeleter>;

struct RsDeleter {
    void operator()(_RS* p) const { RIPDestroyRS(p); }
};
using Rs = std::unique_ptr<_RS, RsDeleter>;

inline Image Make(uint32_t type, int32_t w, int32_t h, const void* data = nullptr,
                  const CLR_COLORSPEC* fill = nullptr) {
    return Image(RIPCreateImageEx2(type, w, h, 0, 0, 1, fill, data, nullptr));
}

inline Rs MakeRs(int32_t renderType, int32_t intensity = 100) {
    Rs rs(RIPCreateRS());
    RIPSetRenderType(rs.get(), renderType);
    rs->intensity = intensity;
    return rs;
}

// A gray image whose memory row r, column x holds f(x, r).
template <class F> Image Gray(int32_t w, int32_t h, F f) {
    std::vector<uint8_t> px(size_t(w) * h);
    for (int32_t r = 0; r < h; ++r)
        for (int32_t x = 0; x < w; ++x)
            px[size_t(r) * w + x] = static_cast<uint8_t>(f(x, r));
    return Make(RIP_TYPE_GRAY8, w, h, px.data());
}

// 1 (white) or 0 at memory column x, memory row r of a 1-bit image.
inline int Bit(const _RIMAGE* img, int32_t x, int32_t r) {
    return (RIPGetRowPtr(img, r)[x >> 3] >> (7 - (x & 7))) & 1;
}

// Every pixel of a 1-bit image, row by row (one byte per pixel).
inline std::vector<uint8_t> Bits(const _RIMAGE* img) {
    std::vector<uint8_t> out;
    for (int32_t r = 0; r < RIPGetHeight(img); ++r)
        for (int32_t x = 0; x < RIPGetWidth(img); ++x)
            out.push_back(static_cast<uint8_t>(Bit(img, x, r)));
    return out;
}

inline int64_t CountWhite(const _RIMAGE* img) {
    int64_t n = 0;
    for (uint8_t b : Bits(img))
        n += b;
    return n;
}

// The packed bytes of every row (without padding) of an image.
inline std::vector<uint8_t> Rows(const _RIMAGE* img) {
    const RIPImageTypeInfo* info = RIPGetImageTypeInfo(RIPGetImageType(img));
    const size_t n = (size_t(RIPGetWidth(img)) * info->bitsPerPixel + 7) / 8;
    std::vector<uint8_t> out;
    for (int32_t r = 0; r < RIPGetHeight(img); ++r) {
        const uint8_t* p = RIPGetRowPtr(img, r);
        out.insert(out.end(), p, p + n);
    }
    return out;
}

// Every byte of every row, padding included, so that a write that misses part
// of a row shows; a row without a pointer is a failure of the test.
inline std::vector<uint8_t> Raw(const _RIMAGE* img) {
    std::vector<uint8_t> out;
    const size_t stride = RIPGetBytesPerRow(img);
    for (int32_t r = 0; r < RIPGetHeight(img); ++r) {
        const uint8_t* p = RIPGetRowPtr(img, r);
        if (!p) {
            ADD_FAILURE() << "no pointer to row " << r;
            return {};
        }
        out.insert(out.end(), p, p + stride);
    }
    return out;
}

} // namespace rt
