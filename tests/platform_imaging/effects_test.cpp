// The effects on parts of images and on every image type, the blocks of every
// effect number, and the duotone record's copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/imaging/imaging.h"

namespace {

// The imaging calls hand out raw pointers, so this deleter lets unique_ptr run RIPDestroyImage on
// every way out of a test, including the early return of a failed ASSERT. unique_ptr does not call
// it for a null pointer.
struct ImageDeleter {
    void operator()(_RIMAGE* p) const { RIPDestroyImage(p); }
};
using Image = std::unique_ptr<_RIMAGE, ImageDeleter>;

// Without data the pixels are whatever RIPCreateImageEx2 fills in; the rectangle test below counts
// on white for RGB. Given data holds h rows packed without gaps.
Image Make(uint32_t type, int32_t w, int32_t h, const void* data = nullptr) {
    return Image(RIPCreateImageEx2(type, w, h, 0, 0, 1, nullptr, data, nullptr));
}

// Joins the pixel bytes of all rows, leaving out anything stored behind a row's last pixel, so two
// images can be compared with ==. The row length rounds up to whole bytes: nine pixels of 1 bit
// take (9 + 7) / 8 = 2 bytes.
std::vector<uint8_t> Rows(const _RIMAGE* img) {
    const RIPImageTypeInfo* info = RIPGetImageTypeInfo(RIPGetImageType(img));
    const size_t n = (size_t(RIPGetWidth(img)) * info->bitsPerPixel + 7) / 8;
    std::vector<uint8_t> out;
    for (int32_t r = 0; r < RIPGetHeight(img); ++r)
        out.insert(out.end(), RIPGetRowPtr(img, r), RIPGetRowPtr(img, r) + n);
    return out;
}

// A repeatable pattern in which neighbouring bytes differ, so a shifted or averaged pixel shows.
// Byte 7, for instance, is 7 * 53 + 1 * 11 = 382, stored as 126.
Image Colourful(int32_t w, int32_t h) {
    std::vector<uint8_t> px(3 * size_t(w) * h);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = static_cast<uint8_t>((i * 53 + i / 7 * 11) % 256);
    return Make(RIP_TYPE_RGB, w, h, px.data());
}

TEST(EffectBlocks, EveryEffectOfTheIdentifierTable) {
    // the effect numbers the dialog manager's identifiers map to, and the grayscale effect
    for (int effect : {0,  1,  2,  3,  4,  5,  6,  8,  9,  11, 16, 18, 20,  23,  33,  34,  37,
                       42, 46, 47, 50, 51, 52, 58, 66, 72, 73, 74, 75, 127, 129, 130, 131, 132}) {
        // The block is untyped, so it has to go back with the same effect number it was created
        // for.
        void* b = IMGCreateEffectParams(effect);
        ASSERT_NE(b, nullptr) << effect;
        IMGDeleteEffectParams(effect, b);
    }
    for (int effect : {12, 35, 76, 84, 128, 133, 137})
        EXPECT_EQ(IMGCreateEffectParams(effect), nullptr) << effect;
}

TEST(PerHueGray, KnownPixelsByTheFormula) {
    // pure red, yellow, orange, a pale blue, a gray
    const uint8_t px[] = {255, 0, 0, 255, 255, 0, 255, 128, 0, 100, 150, 250, 90, 90, 90};
    Image img = Make(RIP_TYPE_RGB, 5, 1, px);
    BWLensParams p{40, 90, 75, 60, 20, 40, 0, 0}; // the defaults
    ASSERT_EQ(
        IMGDoEffect(127, &p, img.get(), nullptr, nullptr, img.get(), nullptr, nullptr, nullptr, nullptr), 1);
    // floor((100 L + w C - 50 C + 50) / 100) within 0..255, w C interpolated between the hue centres
    auto gray = [](int l, int wc, int c) { return std::clamp((100 * l + wc - 50 * c + 50) / 100, 0, 255); };
    // The luminances typed into the expectations are pinned first, so a change in RIPLuminance
    // fails here and is not mistaken for a wrong weight formula.
    ASSERT_EQ(RIPLuminance(255, 0, 0), 77u);
    ASSERT_EQ(RIPLuminance(255, 255, 0), 226u);
    ASSERT_EQ(RIPLuminance(255, 128, 0), 152u);
    ASSERT_EQ(RIPLuminance(100, 150, 250), 146u);
    const int expect[] = {
        gray(77, 40 * 255, 255),                    // red: reds
        gray(226, 90 * 255, 255),                   // yellow: yellows (clamped)
        gray(152, 40 * 255 + (90 - 40) * 128, 255), // orange: reds to yellows at 128 / 255
        gray(146, 60 * 150 + (20 - 60) * 100, 150), // blue largest, r < g: cyans to blues at 100 / 150
        90,                                         // no hue
    };
    // Traced for red: 7700 + 40 * 255 - 50 * 255 + 50 = 5200, which gives 52. Yellow sums to
    // 32850, so 328 is cut to 255.
    EXPECT_EQ(expect[0], 52);
    EXPECT_EQ(expect[1], 255);
    EXPECT_EQ(expect[2], 191);
    EXPECT_EQ(expect[3], 121);
    const uint8_t* row = RIPGetRowPtr(img.get(), 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(row[3 * i], expect[i]) << i;
        EXPECT_EQ(row[3 * i + 1], expect[i]) << i;
        EXPECT_EQ(row[3 * i + 2], expect[i]) << i;
    }
}

// The formula pixel by pixel, as imaging.h states it: the sector of the
// largest channel (ties to red, then green), the weights of its two hue
// centres interpolated, the result floored and clamped.
int64_t ReferenceGray(int64_t r, int64_t g, int64_t b, const int64_t (&w)[7], int64_t max) {
    // c is the spread between the largest and smallest channel. It scales the effect of the
    // weights, so a pale colour moves less than a pure one.
    const int64_t hi = std::max({r, g, b}), c = hi - std::min({r, g, b});
    const int64_t lum = RIPLuminance(uint32_t(r), uint32_t(g), uint32_t(b));
    // With no spread there is no hue to choose a weight by, and the luminance stands.
    if (c == 0) return std::clamp<int64_t>(lum, 0, max);
    int k;
    int64_t n;
    // k picks the hue centre where the sector begins and n, from 0 to c, says how far the pixel
    // lies toward centre k + 1. For (100, 150, 250) blue is largest and r < g, so k = 3, c = 150
    // and n = 150 - 50 = 100.
    if (hi == r) {
        k = g >= b ? 0 : 5;
        n = g >= b ? g - b : c - (b - g);
    } else if (hi == g) {
        k = b >= r ? 2 : 1;
        n = b >= r ? b - r : c - (r - b);
    } else {
        k = r >= g ? 4 : 3;
        n = r >= g ? r - g : c - (g - r);
    }
    // The 64-bit type is needed: weights of 2000000000 and -2000000000 differ by more than 32 bits
    // can hold, and the difference is then multiplied by up to 65535. The weight 50 cancels
    // against the -50 * c term, and + 50 rounds to nearest.
    const int64_t x = 100 * lum + w[k] * c + (w[k + 1] - w[k]) * n - 50 * c + 50;
    // C++ division cuts toward zero, so a negative x with a remainder needs one less to be a
    // floor: -101 / 100 is -1, and the floor is -2.
    const int64_t q = x / 100 - (x % 100 != 0 && x < 0 ? 1 : 0);
    return std::clamp<int64_t>(q, 0, max);
}

TEST(PerHueGray, EveryPixelFollowsTheFormulaWithAnyWeights) {
    // Random colours (with ties and grays among them) under ordinary,
    // negative and very large weights (at the edge of 32-bit work and just
    // past it), at 8 and 16 bits a channel; enough rows for several threads.
    const int32_t w = 523, h = 260;
    RIPSetMaxThreads(4);
    uint32_t seed = 99;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    const BWLensParams weights[] = {
        {40, 90, 75, 60, 20, 40, 0, 0},
        {-300, 250, 0, 1000, -50, 7, 0, 0},
        {2000000000, -2000000000, 5, 123456789, -7, 0, 0, 0},
        {1000000, -1000000, 1000000, -1000000, -1000000, 1000000, 0, 0},
        {1000001, -1000000, 1000000, -1000000, -1000000, 1000000, 0, 0},
    };
    for (bool wide : {false, true})
        for (BWLensParams p : weights) {
            const int64_t max = wide ? 65535 : 255;
            std::vector<uint16_t> px(3 * size_t(w) * h);
            for (size_t i = 0; i < px.size(); i += 3) {
                for (int c = 0; c < 3; ++c)
                    px[i + c] = static_cast<uint16_t>(next() >> (wide ? 16 : 24));
                if (i % 7 == 0) px[i + 1] = px[i]; // a tie of the two largest, or a gray
                if (i % 11 == 0) px[i + 2] = px[i];
            }
            std::vector<uint8_t> bytes(px.size() * (wide ? 2 : 1));
            for (size_t i = 0; i < px.size(); ++i)
                if (wide)
                    std::memcpy(&bytes[2 * i], &px[i], 2);
                else
                    bytes[i] = static_cast<uint8_t>(px[i]);
            Image img = Make(wide ? RIP_TYPE_RGB48 : RIP_TYPE_RGB, w, h, bytes.data());
            ASSERT_EQ(IMGDoEffect(127, &p, img.get(), nullptr, nullptr, img.get(), nullptr, nullptr, nullptr,
                                  nullptr),
                      1);
            const int64_t wt[7] = {p.reds, p.yellows, p.greens, p.cyans, p.blues, p.magentas, p.reds};
            int wrong = 0;
            for (int32_t r = 0; r < h; ++r)
                for (int32_t x = 0; x < w; ++x) {
                    const size_t i = (size_t(r) * w + x) * 3;
                    const int64_t want = ReferenceGray(px[i], px[i + 1], px[i + 2], wt, max);
                    const uint8_t* row = RIPGetRowPtr(img.get(), r);
                    int64_t got;
                    if (wide) {
                        uint16_t v;
                        std::memcpy(&v, row + 6 * size_t(x), 2);
                        got = v;
                    } else {
                        got = row[3 * size_t(x)];
                    }
                    wrong += got != want;
                }
            EXPECT_EQ(wrong, 0) << (wide ? "16" : "8") << " bits, reds " << p.reds;
        }
    RIPSetMaxThreads(0);
}

TEST(PerHueGray, SixteenBitsAndOtherTypes) {
    const uint16_t red[] = {65535, 0, 0};
    Image wide = Make(RIP_TYPE_RGB48, 1, 1, red);
    BWLensParams p{100, 50, 50, 50, 50, 50, 0, 0};
    ASSERT_EQ(
        IMGDoEffect(127, &p, wide.get(), nullptr, nullptr, wide.get(), nullptr, nullptr, nullptr, nullptr),
        1);
    uint16_t out[3];
    std::memcpy(out, RIPGetRowPtr(wide.get(), 0), sizeof out);
    // With reds at 100, the weight less 50 leaves half of the spread to add to the luminance,
    // hence the 50 * 65535 below.
    const int64_t l = RIPLuminance(65535, 0, 0);
    EXPECT_EQ(out[0], (100 * l + 50 * 65535 + 50) / 100);
    // gray images stay as they are; paletted ones go through RGB onto their palette
    const uint8_t g[] = {3, 200};
    Image gray = Make(RIP_TYPE_GRAY8, 2, 1, g);
    ASSERT_EQ(
        IMGDoEffect(127, &p, gray.get(), nullptr, nullptr, gray.get(), nullptr, nullptr, nullptr, nullptr),
        1);
    EXPECT_EQ(Rows(gray.get()), (std::vector<uint8_t>{3, 200}));
    // Entry 1 is the plain luminance of red and entry 2 lies next to the weighted result, so the
    // index found tells whether the weight was applied before the palette search.
    __RPALETTE* pal = RIPCreatePalette(RIP_PALETTE_RGB, 3);
    RIPSetPaletteEntry(pal, 0, 255, 0, 0);
    RIPSetPaletteEntry(pal, 1, 77, 77, 77);
    RIPSetPaletteEntry(pal, 2, 204, 204, 204);
    const uint8_t idx[] = {0};
    Image paletted(RIPCreatePalettedImageEx2(pal, 1, 1, 8, 1, 0, 0, 1, nullptr, idx, nullptr));
    ASSERT_EQ(IMGDoEffect(127, &p, paletted.get(), nullptr, nullptr, paletted.get(), nullptr, nullptr,
                          nullptr, nullptr),
              1);
    EXPECT_EQ(RIPGetRowPtr(paletted.get(), 0)[0], 2); // red with reds 100: gray 205, nearest 204
}

TEST(Effects, RectanglesChooseWhatIsReadChangedAndWritten) {
    Image src = Colourful(6, 4);
    Image dst = Make(RIP_TYPE_RGB, 8, 6); // white
    BWLensParams p{90, 10, 50, 50, 80, 20, 0, 0};
    // RECT edges are inclusive here, so left 1 and right 4 make four columns, and either pair may
    // be given in reverse order.
    const RECT from{1, 2, 4, 0};   // x 1..4, y 0..2 (4 x 3)
    const RECT change{2, 1, 3, 1}; // x 2..3, y 1
    const RECT to{7, 5, 4, 3};     // x 4..7, y 3..5, corners reversed
    ASSERT_EQ(IMGDoEffect(127, &p, src.get(), &from, &change, dst.get(), &to, nullptr, nullptr, nullptr), 1);
    // Running the effect over a whole copy gives the expected changed pixels. This works because
    // effect 127 computes each pixel from that pixel alone, so limiting the area does not alter
    // the values inside it.
    Image reference(RIPDuplicateImage(src.get()));
    ASSERT_EQ(IMGDoEffect(127, &p, reference.get(), nullptr, nullptr, reference.get(), nullptr, nullptr,
                          nullptr, nullptr),
              1);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            // Device y runs opposite to the row index: y 0 is row 5 of this six-row image, and row
            // 3 of the four-row source.
            const uint8_t* d = RIPGetRowPtr(dst.get(), 5 - y) + 3 * x;
            if (x < 4 || y < 3) {
                EXPECT_EQ(d[0] & d[1] & d[2], 255) << "untouched " << x << "," << y;
                continue;
            }
            // The written area starts at (4, 3) and the read area at (1, 0), so both offsets are
            // 3.
            const int32_t sx = x - 3, sy = y - 3; // source device pixel
            const bool changed = sx >= 2 && sx <= 3 && sy == 1;
            // Inside this loop the pointer hides the RECT of the same name; the calls after the
            // loop use the RECT again.
            const _RIMAGE* from = changed ? reference.get() : src.get();
            EXPECT_EQ(std::memcmp(d, RIPGetRowPtr(from, 3 - sy) + 3 * sx, 3), 0) << x << "," << y;
        }
    // rectangles that do not fit are refused and nothing is written
    const std::vector<uint8_t> before = Rows(dst.get());
    // The source is 6 x 4, so x 0..6 is one column too many and 10..12 lies wholly outside. The
    // third rectangle has 2 x 2 pixels for a source area of 4 x 3.
    const RECT tooWide{0, 0, 6, 0}, elsewhere{10, 10, 12, 12}, smaller{0, 0, 1, 1};
    EXPECT_EQ(
        IMGDoEffect(127, &p, src.get(), &tooWide, nullptr, dst.get(), nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(
        IMGDoEffect(127, &p, src.get(), &from, &elsewhere, dst.get(), nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(IMGDoEffect(127, &p, src.get(), &from, nullptr, dst.get(), &smaller, nullptr, nullptr, nullptr),
              0);
    Image gray = Make(RIP_TYPE_GRAY8, 8, 6);
    EXPECT_EQ(
        IMGDoEffect(127, &p, src.get(), nullptr, nullptr, gray.get(), nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Rows(dst.get()), before);
}

TEST(Smoothing, EveryTypeAndAmountZeroCopiesExactly) {
    Image rgb = Colourful(9, 7);
    for (const RIPImageTypeInfo& t : kRIPImageTypes) {
        Image src = Make(t.type, 9, 7);
        // Every type gets the same picture through conversion, so one loop serves them all.
        ASSERT_EQ(RIPConvertImageToImage(nullptr, src.get(), 0, 0, rgb.get(), 0, 0, 9, 7), 1);
        if (t.type == RIP_TYPE_PAL8) {
            // a palette with a repeated colour: a copy keeps the indexes as they are
            RIPSetPaletteEntry(RIPGetPalette(src.get()), 255, 0, 0, 0);
            RIPGetRowPtr(src.get(), 0)[0] = 255;
        }
        // The duplicate has to be made after the palette and index edits above, so it starts from
        // the edited picture.
        Image copy(RIPDuplicateImage(src.get()));
        int32_t amount = 0;
        ASSERT_EQ(IMGDoEffect(46, &amount, src.get(), nullptr, nullptr, copy.get(), nullptr, nullptr, nullptr,
                              nullptr),
                  1)
            << t.name;
        EXPECT_EQ(Rows(copy.get()), Rows(src.get())) << t.name;
        amount = 100;
        ASSERT_EQ(IMGDoEffect(46, &amount, src.get(), nullptr, nullptr, copy.get(), nullptr, nullptr, nullptr,
                              nullptr),
                  1)
            << t.name;
        if (t.type != RIP_TYPE_BW) {
            EXPECT_NE(Rows(copy.get()), Rows(src.get())) << t.name;
        }
    }
    // 16-bit samples average like 8-bit ones
    const uint16_t spike[] = {0, 0, 0, 0, 9000, 0, 0, 0, 0};
    Image g16 = Make(RIP_TYPE_GRAY16, 3, 3, spike);
    int32_t half = 50;
    // The effect runs in place, so reaching 5000 also needs the mean to come from the original
    // samples. Neighbours that had already been smoothed would no longer be 0 and would raise it.
    ASSERT_EQ(
        IMGDoEffect(46, &half, g16.get(), nullptr, nullptr, g16.get(), nullptr, nullptr, nullptr, nullptr),
        1);
    uint16_t mid;
    // Two bytes into row 1 is its second 16-bit sample, the centre.
    std::memcpy(&mid, RIPGetRowPtr(g16.get(), 1) + 2, 2);
    EXPECT_EQ(mid, 9000 / 2 + 1000 / 2); // half way to the mean 1000
}

// Every smoothed sample by the formula: itself moved amount % of the way to
// its 3 x 3 mean (rounded half up), the neighbourhood within the source area
// (whose edges repeat), on one thread and on several (rows in blocks), in
// place and into another image, for 8- and 16-bit samples of 1, 3 and 4
// channels.
TEST(Smoothing, EverySampleByTheFormula) {
    struct Case {
        const char* name;
        uint32_t type;
        int32_t w, h;
        bool inPlace;
        bool rects; // a source area, a smaller changed part and a destination elsewhere
    };
    const Case cases[] = {
        {"RGB whole, in place", RIP_TYPE_RGB, 600, 450, true, false},
        {"RGB whole, into another", RIP_TYPE_RGB, 600, 450, false, false},
        {"RGB parts", RIP_TYPE_RGB, 600, 450, false, true},
        {"RGB parts, in place", RIP_TYPE_RGB, 600, 450, true, true},
        {"gray 16 whole", RIP_TYPE_GRAY16, 700, 400, true, false},
        {"CMYK parts", RIP_TYPE_CMYK, 500, 420, false, true},
        {"gray 8, one row", RIP_TYPE_GRAY8, 9, 1, true, false},
    };
    for (const int threads : {1, 4})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            RIPSetMaxThreads(threads);
            const RIPImageTypeInfo* info = RIPGetImageTypeInfo(c.type);
            const int ch = int(info->channels);
            const bool wide = info->bitsPerChannel == 16;
            const size_t pixelBytes = info->bitsPerPixel / 8;
            std::vector<uint8_t> px(pixelBytes * size_t(c.w) * c.h);
            for (size_t i = 0; i < px.size(); ++i)
                px[i] = static_cast<uint8_t>((i * 131 + (i / 977) * 29 + (i % 13) * 7) % 256);
            Image src = Make(c.type, c.w, c.h, px.data());
            Image dst = c.inPlace ? nullptr : Make(c.type, c.w, c.h);
            _RIMAGE* out = c.inPlace ? src.get() : dst.get();
            const std::vector<uint8_t> before = Rows(src.get()), outBefore = Rows(out);
            // Device areas: s read, e changed (within s), d written (s's size).
            const int32_t sx = c.rects ? 3 : 0, sy = c.rects ? 5 : 0, sw = c.rects ? c.w / 2 : c.w,
                          sh = c.rects ? c.h / 2 : c.h;
            const int32_t ex = c.rects ? sx + 1 : 0, ey = c.rects ? sy : 0, ew = c.rects ? sw - 1 : c.w,
                          eh = c.rects ? sh - 2 : c.h;
            const int32_t dx = c.rects ? c.w - sw - 2 : 0, dy = c.rects ? c.h - sh - 1 : 0;
            const RECT from{sx, sy + sh - 1, sx + sw - 1, sy}, change{ex, ey + eh - 1, ex + ew - 1, ey},
                to{dx, dy + sh - 1, dx + sw - 1, dy};
            int32_t amount = 70;
            ASSERT_EQ(IMGDoEffect(46, &amount, src.get(), c.rects ? &from : nullptr,
                                  c.rects ? &change : nullptr, out, c.rects ? &to : nullptr, nullptr, nullptr,
                                  nullptr),
                      1);
            const size_t rowBytes = pixelBytes * size_t(c.w);
            auto sample = [&](const std::vector<uint8_t>& rows, int32_t x, int32_t y, int k) -> int64_t {
                const size_t at = size_t(c.h - 1 - y) * rowBytes + size_t(x) * pixelBytes;
                if (!wide) return rows[at + k];
                uint16_t v;
                std::memcpy(&v, &rows[at + 2 * k], 2);
                return v;
            };
            const std::vector<uint8_t> got = Rows(out);
            int64_t wrong = 0;
            for (int32_t y = 0; y < c.h; ++y)
                for (int32_t x = 0; x < c.w; ++x) {
                    const bool inD = x >= dx && x < dx + sw && y >= dy && y < dy + sh;
                    for (int k = 0; k < ch; ++k) {
                        int64_t want;
                        if (!inD) {
                            want = sample(outBefore, x, y, k);
                        } else {
                            const int32_t px0 = x - dx + sx, py0 = y - dy + sy; // the source pixel
                            want = sample(before, px0, py0, k);
                            if (px0 >= ex && px0 < ex + ew && py0 >= ey && py0 < ey + eh) {
                                int64_t sum = 0;
                                for (int32_t j = -1; j <= 1; ++j)
                                    for (int32_t i = -1; i <= 1; ++i)
                                        sum += sample(before, std::clamp(px0 + i, sx, sx + sw - 1),
                                                      std::clamp(py0 + j, sy, sy + sh - 1), k);
                                want = (900 * want + (sum - 9 * want) * amount + 450) / 900;
                            }
                        }
                        if (sample(got, x, y, k) != want && wrong++ < 5)
                            ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << ": "
                                          << sample(got, x, y, k) << " instead of " << want;
                    }
                }
            EXPECT_EQ(wrong, 0);
        }
    RIPSetMaxThreads(0);
}

TEST(DuotoneRecord, CopiesAreIndependent) {
    DUOTONEEVK* a = DUOCreateDuotone(nullptr);
    ASSERT_NE(a, nullptr);
    // The loop covers the whole ink array, not just the inks counted by inkCount, which starts at
    // 1. The count is asserted before the list is followed, so a short list stops the test before
    // a null pointer is read.
    for (const LINEINFODUO& ink : a->inks) {
        ASSERT_EQ(ink.handleCount, 2);
        EXPECT_EQ(ink.handles->x, 0);
        EXPECT_EQ(ink.handles->next->y, 255);
        EXPECT_EQ(ink.handles->next->next, nullptr);
        EXPECT_TRUE(ink.colour.IsValid());
    }
    EXPECT_EQ(a->overprintSetUp, 0);
    EXPECT_EQ(a->useOverprint, 0);
    DUOTONEEVK* b = DUODuplicateDuotone(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Changing a node through one record must leave the other as it was, which holds only if the
    // handle lists were duplicated node by node.
    b->inks[2].handles->next->y = 17;
    EXPECT_EQ(a->inks[2].handles->next->y, 255);
    ASSERT_EQ(DUOCopyDuotone(a, b), 1); // destination first
    EXPECT_EQ(a->inks[2].handles->next->y, 17);
    EXPECT_NE(a->inks[2].handles, b->inks[2].handles);
    // Deletion takes the address of the pointer and sets it to null. Reading a's list afterwards
    // checks that it did not depend on b's nodes.
    DUODeleteDuotone(&b);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(a->inks[2].handles->next->y, 17);
    EXPECT_EQ(DUODuplicateDuotone(nullptr, nullptr), nullptr);
    DUODeleteDuotone(&a);
}

TEST(NotAvailable, EntryPointsFail) {
    DUOTONEEVK* d = DUOCreateDuotone(nullptr);
    CLR_COLORSPEC c; // invalid: no overprint colour can be set from it
    // Failure is reported by the return value alone: 0 from the duotone calls and null from the
    // palette call. The record still belongs to the test and is deleted at the end.
    EXPECT_EQ(DUOSetOverPrintColor(d, 0, &c, nullptr), 0);
    EXPECT_EQ(DUOCreateDuotoneTable(d, nullptr, nullptr), 0);
    EXPECT_EQ(DUOLoadDuotoneFile(d, L"/nonexistent.cpd"), 0);
    EXPECT_EQ(IMGGetPalette(nullptr, nullptr, nullptr, nullptr), nullptr);
    DUODeleteDuotone(&d);
}

} // namespace
