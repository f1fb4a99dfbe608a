// RGB images whose pixels are kept in a smaller form: a new RGB image (one
// colour) and an RGB image converted whole from a paletted one (its indexes
// and colours). Every way of reading gives the pixels' bytes, every write
// gives the written image bytes of its own, exactly as for an image that
// held its bytes from the start.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform_raster/raster_fixtures.h"

namespace {

using rt::Image;
using rt::Raw;

constexpr int32_t kW = 13, kH = 7;

// The RGB bytes of the pixels through RIPReadRowRGB.
std::vector<uint8_t> ReadRows(const _RIMAGE* img) {
    std::vector<uint8_t> out, row(3 * size_t(RIPGetWidth(img)));
    for (int32_t r = 0; r < RIPGetHeight(img); ++r) {
        EXPECT_EQ(RIPReadRowRGB(img, r, row.data()), 1);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// A paletted image of 40 distinct colours; its indexes a pattern that uses
// them all.
Image Paletted() {
    __RPALETTE* palette = RIPCreatePalette(RIP_PALETTE_RGB, 40);
    for (int i = 0; i < 40; ++i)
        RIPSetPaletteEntry(palette, i, static_cast<BYTE>(6 * i), static_cast<BYTE>(250 - 5 * i),
                           static_cast<BYTE>((97 * i) % 256));
    // Given as data: an image whose row pointer for writing was taken keeps
    // its buffer to itself, and the conversions from it copy.
    std::vector<uint8_t> indexes(size_t(kW) * kH);
    for (int32_t r = 0; r < kH; ++r)
        for (int32_t x = 0; x < kW; ++x)
            indexes[size_t(r) * kW + x] = static_cast<uint8_t>((7 * x + 11 * r) % 40);
    return Image(RIPCreatePalettedImageEx2(palette, kW, kH, 8, 1, 0, 0, 1, nullptr, indexes.data(), nullptr));
}

// The bytes an RGB image showing the paletted image holds (rows padded with zeros).
std::vector<uint8_t> Expected(const _RIMAGE* pal, size_t stride) {
    std::vector<uint8_t> out;
    for (int32_t r = 0; r < kH; ++r) {
        std::vector<uint8_t> row(stride, 0);
        for (int32_t x = 0; x < kW; ++x) {
            BYTE c[3];
            RIPGetPaletteEntry(RIPGetPalette(pal), RIPGetRowPtr(pal, r)[x], &c[0], &c[1], &c[2]);
            std::memcpy(&row[3 * size_t(x)], c, 3);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// The RGB image the paletted image converts into, whole.
Image FromPaletted(const _RIMAGE* pal) {
    Image rgb = rt::Make(RIP_TYPE_RGB, kW, kH);
    EXPECT_EQ(RIPConvertImageToImage(nullptr, rgb.get(), 0, 0, pal, 0, 0, kW, kH), 1);
    return rgb;
}

// An image of the same pixels that held its bytes from the start.
Image Plain(const _RIMAGE* img) {
    std::vector<uint8_t> px;
    for (int32_t r = 0; r < RIPGetHeight(img); ++r) {
        std::vector<uint8_t> row(3 * size_t(RIPGetWidth(img)));
        RIPReadRowRGB(img, r, row.data());
        px.insert(px.end(), row.begin(), row.end());
    }
    return rt::Make(RIP_TYPE_RGB, RIPGetWidth(img), RIPGetHeight(img), px.data());
}

struct Start {
    const char* name;
    std::function<Image()> make;
};

std::vector<Start> Starts() {
    return {
        {"new image, white", [] { return rt::Make(RIP_TYPE_RGB, kW, kH); }},
        {"new image, a colour",
         [] {
             CLR_COLORSPEC c;
             c.MakeRGB(200, 200, 90);
             return rt::Make(RIP_TYPE_RGB, kW, kH, nullptr, &c);
         }},
        {"converted from a paletted image", [] { return FromPaletted(Paletted().get()); }},
    };
}

struct Writer {
    const char* name;
    std::function<bool(_RIMAGE*)> write;
};

std::vector<Writer> Writers() {
    static const Image gray = rt::Gray(kW, kH, [](int x, int r) { return 19 * x + 23 * r; });
    return {
        {"row pointer",
         [](_RIMAGE* img) {
             uint8_t* p = RIPGetRowPtr(img, 2);
             if (!p) return false;
             p[5] ^= 0xA5;
             return true;
         }},
        {"part conversion",
         [](_RIMAGE* img) {
             return RIPConvertImageToImage(nullptr, img, 3, 1, gray.get(), 0, 0, 6, 4) != 0;
         }},
        {"whole conversion",
         [](_RIMAGE* img) {
             return RIPConvertImageToImage(nullptr, img, 0, 0, gray.get(), 0, 0, kW, kH) != 0;
         }},
        {"clipped stretch",
         [](_RIMAGE* img) {
             const RECT clip{1, 5, 9, 2};
             return RIPStretchBlitInContext(nullptr, img, 0, 0, kW, kH, &clip, gray.get(), 0, 0, 5, 3,
                                            nullptr, RIP_ROP_COPY) != 0;
         }},
        {"onto itself",
         [](_RIMAGE* img) { return RIPConvertImageToImage(nullptr, img, 1, 1, img, 0, 0, 8, 5) != 0; }},
    };
}

} // namespace

TEST(PackedImages, ReadsGiveThePixelsBytes) {
    for (const Start& s : Starts()) {
        SCOPED_TRACE(s.name);
        Image packed = s.make();
        Image plain = Plain(packed.get());
        EXPECT_EQ(ReadRows(packed.get()), ReadRows(plain.get()));
        // Through the library's conversions and pixel queries...
        Image g1 = rt::Make(RIP_TYPE_GRAY8, kW, kH), g2 = rt::Make(RIP_TYPE_GRAY8, kW, kH);
        ASSERT_EQ(RIPConvertImageToImage(nullptr, g1.get(), 0, 0, packed.get(), 0, 0, kW, kH), 1);
        ASSERT_EQ(RIPConvertImageToImage(nullptr, g2.get(), 0, 0, plain.get(), 0, 0, kW, kH), 1);
        EXPECT_EQ(Raw(g1.get()), Raw(g2.get()));
        Image wide = rt::Make(RIP_TYPE_RGB, 2 * kW, kH), wide2 = rt::Make(RIP_TYPE_RGB, 2 * kW, kH);
        ASSERT_EQ(RIPStretchBlitInContext(nullptr, wide.get(), 0, 0, 2 * kW, kH, nullptr, packed.get(), 0, 0,
                                          kW, kH, nullptr, RIP_ROP_COPY),
                  1);
        ASSERT_EQ(RIPStretchBlitInContext(nullptr, wide2.get(), 0, 0, 2 * kW, kH, nullptr, plain.get(), 0, 0,
                                          kW, kH, nullptr, RIP_ROP_COPY),
                  1);
        EXPECT_EQ(Raw(wide.get()), Raw(wide2.get()));
        Image copy = rt::Make(RIP_TYPE_RGB, kW, kH);
        ASSERT_EQ(RIPConvertImageToImage(nullptr, copy.get(), 0, 0, packed.get(), 0, 0, kW, kH), 1);
        EXPECT_EQ(Raw(copy.get()), Raw(plain.get()));
        rt::Rs rs(RIPCreateRS());
        const POINT at{4, 2};
        RIPSetCurrentPosition(rs.get(), &at);
        CLR_COLORSPEC a, b;
        ASSERT_EQ(RIPGetPixel(rs.get(), packed.get(), &a), 1);
        ASSERT_EQ(RIPGetPixel(rs.get(), plain.get(), &b), 1);
        EXPECT_EQ(a.GetRGB(), b.GetRGB());
        // ... and as bytes, rows padded with zeros as any image's.
        EXPECT_EQ(Raw(packed.get()), Raw(plain.get()));
    }
}

TEST(PackedImages, AConversionFromPalettedShowsItsColoursAndKeepsThem) {
    Image pal = Paletted();
    const std::vector<uint8_t> expected =
        Expected(pal.get(), RIPGetBytesPerRow(rt::Make(RIP_TYPE_RGB, kW, kH).get()));
    Image rgb = FromPaletted(pal.get());
    Image other = FromPaletted(pal.get());
    // The paletted image written or gone afterwards changes neither.
    RIPGetRowPtr(pal.get(), 3)[4] ^= 0x11;
    ASSERT_EQ(RIPConvertImageToImage(nullptr, pal.get(), 0, 0,
                                     rt::Gray(kW, kH, [](int, int) { return 9; }).get(), 0, 0, kW, kH),
              1);
    EXPECT_EQ(Raw(rgb.get()), expected);
    pal.reset();
    EXPECT_EQ(Raw(other.get()), expected);
    // A part conversion is an ordinary write.
    Image again = Paletted();
    Image part = rt::Make(RIP_TYPE_RGB, kW, kH);
    ASSERT_EQ(RIPConvertImageToImage(nullptr, part.get(), 0, 0, again.get(), 0, 0, kW - 1, kH), 1);
    const std::vector<uint8_t> whole = Expected(again.get(), RIPGetBytesPerRow(part.get()));
    const std::vector<uint8_t> got = Raw(part.get());
    const size_t stride = RIPGetBytesPerRow(part.get());
    for (int32_t r = 0; r < kH; ++r)
        for (int32_t x = 0; x < kW; ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t i = r * stride + 3 * size_t(x) + c;
                EXPECT_EQ(got[i], x < kW - 1 ? whole[i] : 255) << "row " << r << " column " << x;
            }
}

// A write to a packed image, its share or its duplicate ends exactly as the
// same write to an image that held its bytes; the others keep theirs.
TEST(PackedImages, WritesGiveTheWrittenImageBytesOfItsOwn) {
    for (const Start& s : Starts()) {
        for (const Writer& w : Writers()) {
            for (const int written : {0, 1, 2}) {
                SCOPED_TRACE(std::string(s.name) + ", " + w.name + ", image " + std::to_string(written));
                Image packed = s.make();
                Image share(RIPShareImage(packed.get()));
                Image dup(RIPDuplicateImage(packed.get()));
                ASSERT_TRUE(share && dup);
                _RIMAGE* images[3] = {packed.get(), share.get(), dup.get()};
                Image expected = Plain(packed.get());
                const std::vector<uint8_t> before = Raw(expected.get());
                ASSERT_TRUE(w.write(expected.get()));
                ASSERT_TRUE(w.write(images[written]));
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(Raw(images[k]), k == written ? Raw(expected.get()) : before) << "image " << k;
            }
        }
    }
}

TEST(PackedImages, BackToItsPaletteTheIndexesAreShared) {
    Image pal = Paletted();
    const std::vector<uint8_t> indexes = Raw(pal.get());
    Image rgb = FromPaletted(pal.get());
    Image back(RIPCreatePalettedImageEx2(RIPDuplicatePalette(RIPGetPalette(pal.get())), kW, kH, 8, 1, 0, 0, 1,
                                         nullptr, nullptr, nullptr));
    ASSERT_EQ(RIPConvertImageToImage(nullptr, back.get(), 0, 0, rgb.get(), 0, 0, kW, kH), 1);
    EXPECT_EQ(Raw(back.get()), indexes);
    EXPECT_EQ(RIPGetRowPtr(static_cast<const _RIMAGE*>(back.get()), 0),
              RIPGetRowPtr(static_cast<const _RIMAGE*>(pal.get()), 0))
        << "the indexes are the paletted image's own";
    // Written later, each keeps what it had.
    RIPGetRowPtr(back.get(), 1)[2] = 39;
    EXPECT_EQ(Raw(pal.get()), indexes);
    EXPECT_NE(Raw(back.get()), indexes);

    // A palette that repeats a colour: its first entry is the nearest, so the
    // indexes are made anew.
    Image repeats = Paletted();
    BYTE c[3];
    RIPGetPaletteEntry(RIPGetPalette(repeats.get()), 2, &c[0], &c[1], &c[2]);
    RIPSetPaletteEntry(RIPGetPalette(repeats.get()), 30, c[0], c[1], c[2]);
    Image shown = FromPaletted(repeats.get());
    Image first(RIPCreatePalettedImageEx2(RIPDuplicatePalette(RIPGetPalette(repeats.get())), kW, kH, 8, 1, 0,
                                          0, 1, nullptr, nullptr, nullptr));
    ASSERT_EQ(RIPConvertImageToImage(nullptr, first.get(), 0, 0, shown.get(), 0, 0, kW, kH), 1);
    std::vector<uint8_t> want = indexes;
    for (uint8_t& i : want)
        if (i == 30) i = 2;
    EXPECT_EQ(Raw(first.get()), want);
    // With a dither the conversion is an ordinary one too.
    rt::Rs rs = rt::MakeRs(RIP_RENDER_FLOYD);
    Image dithered(RIPCreatePalettedImageEx2(RIPDuplicatePalette(RIPGetPalette(pal.get())), kW, kH, 8, 1, 0,
                                             0, 1, nullptr, nullptr, nullptr));
    ASSERT_EQ(RIPConvertImageToImage(rs.get(), dithered.get(), 0, 0, rgb.get(), 0, 0, kW, kH), 1);
    EXPECT_EQ(Raw(dithered.get()), indexes) << "every colour is exact: no error to spread";
    EXPECT_NE(RIPGetRowPtr(static_cast<const _RIMAGE*>(dithered.get()), 0),
              RIPGetRowPtr(static_cast<const _RIMAGE*>(pal.get()), 0));
}

// Rows read at once from several threads: one set of bytes, the same for all.
TEST(PackedImages, RowsReadFromSeveralThreadsAtOnce) {
    for (int round = 0; round < 20; ++round) {
        Image pal = Paletted();
        Image rgb = FromPaletted(pal.get());
        const _RIMAGE* img = rgb.get();
        std::vector<const uint8_t*> rows(8);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < rows.size(); ++t)
            threads.emplace_back(
                [&, t] { rows[t] = RIPGetRowPtr(img, int32_t(t % kH)) - (t % kH) * RIPGetBytesPerRow(img); });
        for (auto& t : threads)
            t.join();
        for (const uint8_t* r : rows)
            EXPECT_EQ(r, rows[0]);
        EXPECT_EQ(Raw(img), Expected(pal.get(), RIPGetBytesPerRow(img)));
    }
}
