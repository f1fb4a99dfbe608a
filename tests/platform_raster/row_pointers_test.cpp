// Row pointers held across conversions. A whole image converted into an
// image of its type may share or hold the other's pixels instead of copying
// them; for every row pointer the caller holds, the conversion must still be
// a copy: a pointer of the destination keeps writing into the destination, a
// pointer of the source into the source alone. And a packed RGB image's
// rows decoded in part give the same pixels as the bytes of the whole row.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/platform_raster/raster_fixtures.h"

namespace {

using rt::Image;
using rt::Raw;

constexpr int32_t kW = 13, kH = 7;

const uint8_t* ReadRow(const _RIMAGE* img, int32_t r) {
    return RIPGetRowPtr(img, r);
}

// The 40-colour palette of the paletted images.
__RPALETTE* Palette() {
    __RPALETTE* palette = RIPCreatePalette(RIP_PALETTE_RGB, 40);
    for (int i = 0; i < 40; ++i)
        RIPSetPaletteEntry(palette, i, static_cast<BYTE>(6 * i), static_cast<BYTE>(250 - 5 * i),
                           static_cast<BYTE>((97 * i) % 256));
    return palette;
}

// An image made from data (no row pointer of it taken): pattern `seed` of
// its type, paletted images on Palette() with indexes below 40.
Image Made(uint32_t type, int32_t seed) {
    const RIPImageTypeInfo* info = RIPGetImageTypeInfo(type);
    const size_t row = size_t(kW) * info->bitsPerPixel / 8;
    std::vector<uint8_t> data(row * kH);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(seed + 37 * i + (i >> 4));
    if (type == RIP_TYPE_PAL8) {
        for (uint8_t& v : data)
            v %= 40;
        return Image(
            RIPCreatePalettedImageEx2(Palette(), kW, kH, 8, 1, 0, 0, 1, nullptr, data.data(), nullptr));
    }
    return rt::Make(type, kW, kH, data.data());
}

// An RGB image that holds a paletted image's indexes (converted from it whole).
Image PackedRgb(int32_t seed) {
    Image pal = Made(RIP_TYPE_PAL8, seed);
    Image rgb = rt::Make(RIP_TYPE_RGB, kW, kH);
    EXPECT_EQ(RIPConvertImageToImage(nullptr, rgb.get(), 0, 0, pal.get(), 0, 0, kW, kH), 1);
    return rgb;
}

struct Pair {
    const char* name;
    std::function<Image()> src, dst;
};

// The whole conversions that can share or hold pixels instead of copying:
// same type and layout, paletted into RGB, and a packed RGB image back to
// its palette by nearest colour.
std::vector<Pair> Pairs() {
    std::vector<Pair> pairs;
    for (uint32_t type : {RIP_TYPE_GRAY8, RIP_TYPE_RGB, RIP_TYPE_GRAY16, RIP_TYPE_PAL8})
        pairs.push_back({RIPGetImageTypeInfo(type)->name, [type] { return Made(type, 0x21); },
                         [type] { return Made(type, 0x5C); }});
    pairs.push_back({"paletted into RGB", [] { return Made(RIP_TYPE_PAL8, 0x21); },
                     [] { return Made(RIP_TYPE_RGB, 0x5C); }});
    pairs.push_back({"packed RGB into its palette", [] { return PackedRgb(0x21); },
                     [] { return Made(RIP_TYPE_PAL8, 0x5C); }});
    return pairs;
}

// The bytes `dst` holds after a conversion of `src` into it (a duplicate of
// dst converted, through a copy of src nobody shares).
std::vector<uint8_t> Converted(const _RIMAGE* dst, const _RIMAGE* src) {
    Image d(RIPDuplicateImage(dst)), s(RIPDuplicateImage(src));
    EXPECT_EQ(RIPConvertImageToImage(nullptr, d.get(), 0, 0, s.get(), 0, 0, kW, kH), 1);
    return Raw(d.get());
}

} // namespace

// A pointer of the destination taken before the conversion: still the
// destination's row afterwards, and its writes show in the destination (not
// in the source). (Freed memory before, lost writes.)
TEST(RowPointers, TheDestinationsPointerStaysItsOwn) {
    for (const Pair& p : Pairs()) {
        SCOPED_TRACE(p.name);
        Image src = p.src(), dst = p.dst();
        // (Read from a duplicate: the bytes of a packed image, read, stay.)
        const std::vector<uint8_t> srcBefore = Raw(Image(RIPDuplicateImage(src.get())).get());
        uint8_t* row = RIPGetRowPtr(dst.get(), 2);
        ASSERT_NE(row, nullptr);
        std::vector<uint8_t> want = Converted(dst.get(), src.get());
        ASSERT_EQ(RIPConvertImageToImage(nullptr, dst.get(), 0, 0, src.get(), 0, 0, kW, kH), 1);
        EXPECT_EQ(Raw(dst.get()), want);
        EXPECT_EQ(ReadRow(dst.get(), 2), row) << "the row pointer is the destination's row";
        row[1] = 9;
        want[2 * RIPGetBytesPerRow(dst.get()) + 1] = 9;
        EXPECT_EQ(Raw(dst.get()), want);
        EXPECT_EQ(Raw(src.get()), srcBefore);
        // A later conversion into it too.
        ASSERT_EQ(RIPConvertImageToImage(nullptr, dst.get(), 0, 0, src.get(), 0, 0, kW, kH), 1);
        row[1] = 7;
        EXPECT_EQ(ReadRow(dst.get(), 2)[1], 7);
        EXPECT_EQ(Raw(src.get()), srcBefore);
    }
}

// A pointer of the source taken before the conversion writes into the
// source alone: the destination keeps what the copy gave it.
TEST(RowPointers, TheSourcesPointerDoesNotWriteTheCopy) {
    for (const Pair& p : Pairs()) {
        if (std::string(p.name) == "packed RGB into its palette") continue; // no pointer: not packed then
        SCOPED_TRACE(p.name);
        Image src = p.src(), dst = p.dst();
        uint8_t* row = RIPGetRowPtr(src.get(), 2);
        ASSERT_NE(row, nullptr);
        row[1] = 10;
        const std::vector<uint8_t> want = Converted(dst.get(), src.get());
        ASSERT_EQ(RIPConvertImageToImage(nullptr, dst.get(), 0, 0, src.get(), 0, 0, kW, kH), 1);
        row[1] = 30; // a paletted source: another index, another colour
        EXPECT_EQ(ReadRow(src.get(), 2)[1], 30);
        EXPECT_EQ(Raw(dst.get()), want) << "the copy keeps what it was given";
        // Nor through a share of the destination.
        Image share(RIPShareImage(dst.get()));
        row[2] = 31;
        EXPECT_EQ(Raw(share.get()), want);
    }
}

// Images whose row pointers nobody holds still share: made from data, or
// shared (which ends the pointers of the image shared, as RIPShareImage
// says) and given up.
TEST(RowPointers, ImagesWithoutHeldPointersStillShare) {
    Image src = Made(RIP_TYPE_GRAY8, 3), dst = Made(RIP_TYPE_GRAY8, 4);
    ASSERT_EQ(RIPConvertImageToImage(nullptr, dst.get(), 0, 0, src.get(), 0, 0, kW, kH), 1);
    EXPECT_EQ(ReadRow(dst.get(), 0), ReadRow(src.get(), 0));

    Image written = rt::Make(RIP_TYPE_GRAY8, kW, kH);
    for (int32_t r = 0; r < kH; ++r)
        std::memset(RIPGetRowPtr(written.get(), r), 40 + r, kW);
    Image other = rt::Make(RIP_TYPE_GRAY8, kW, kH); // the same bytes past the pixels
    ASSERT_EQ(RIPConvertImageToImage(nullptr, other.get(), 0, 0, written.get(), 0, 0, kW, kH), 1);
    EXPECT_NE(ReadRow(other.get(), 0), ReadRow(written.get(), 0)) << "a held pointer: a copy";
    EXPECT_EQ(Raw(other.get()), Raw(written.get()));
    Image shown(RIPShareImage(written.get()));
    ASSERT_EQ(RIPConvertImageToImage(nullptr, other.get(), 0, 0, written.get(), 0, 0, kW, kH), 1);
    EXPECT_EQ(ReadRow(other.get(), 0), ReadRow(written.get(), 0)) << "the share ended the pointers";
    EXPECT_EQ(Raw(other.get()), Raw(shown.get()));

    Image pal = Made(RIP_TYPE_PAL8, 6);
    Image rgb = rt::Make(RIP_TYPE_RGB, kW, kH);
    ASSERT_EQ(RIPConvertImageToImage(nullptr, rgb.get(), 0, 0, pal.get(), 0, 0, kW, kH), 1);
    Image back(RIPCreatePalettedImageEx2(Palette(), kW, kH, 8, 1, 0, 0, 1, nullptr, nullptr, nullptr));
    ASSERT_EQ(RIPConvertImageToImage(nullptr, back.get(), 0, 0, rgb.get(), 0, 0, kW, kH), 1);
    EXPECT_EQ(ReadRow(back.get(), 0), ReadRow(pal.get(), 0)) << "the indexes held, then shared back";
}

// Parts of rows of packed RGB images (one colour, or a paletted image's
// indexes) decoded by the conversions of a region: the same pixels as from
// an image holding the bytes, wherever the region starts.
TEST(PackedRows, PartsOfRowsDecodeAsTheWholeRowsBytes) {
    CLR_COLORSPEC olive;
    olive.MakeRGB(200, 180, 40);
    const struct {
        const char* name;
        std::function<Image()> make;
    } starts[] = {{"one colour", [&] { return rt::Make(RIP_TYPE_RGB, kW, kH, nullptr, &olive); }},
                  {"a paletted image's indexes", [] { return PackedRgb(0x33); }}};
    for (const auto& s : starts) {
        Image packed = s.make();
        // The same pixels held as bytes.
        std::vector<uint8_t> px;
        for (int32_t r = 0; r < kH; ++r) {
            std::vector<uint8_t> row(3 * size_t(kW));
            ASSERT_EQ(RIPReadRowRGB(packed.get(), r, row.data()), 1);
            px.insert(px.end(), row.begin(), row.end());
        }
        Image plain = rt::Make(RIP_TYPE_RGB, kW, kH, px.data());
        for (const uint32_t type : {RIP_TYPE_RGB, RIP_TYPE_GRAY8, RIP_TYPE_CMYK})
            for (const int32_t x : {0, 1, 4, 9})
                for (const int32_t w : {1, 3, kW - 9}) {
                    SCOPED_TRACE(std::string(s.name) + ", into type " + std::to_string(type) + ", x " +
                                 std::to_string(x) + ", width " + std::to_string(w));
                    Image a = rt::Make(type, kW, kH), b = rt::Make(type, kW, kH);
                    ASSERT_EQ(RIPConvertImageToImage(nullptr, a.get(), 2, 1, packed.get(), x, 2, w, 4), 1);
                    ASSERT_EQ(RIPConvertImageToImage(nullptr, b.get(), 2, 1, plain.get(), x, 2, w, 4), 1);
                    EXPECT_EQ(Raw(a.get()), Raw(b.get()));
                }
        EXPECT_EQ(Raw(packed.get()), Raw(plain.get()));
    }
}
