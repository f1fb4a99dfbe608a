// Palette generation: the fixed palettes' exact contents, the computed
// palettes' quality and determinism, smoothing and the colour range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/imaging/imaging.h"
#include "platform/raster/rip_nearest.h"

namespace {

// Owns an image for the length of a test, so that a failed ASSERT, which returns early, still
// releases it.
struct ImageDeleter {
    void operator()(_RIMAGE* p) const { RIPDestroyImage(p); }
};
using Image = std::unique_ptr<_RIMAGE, ImageDeleter>;
// Palettes returned by IMGGetPalette belong to the caller and are released here. A palette read
// from an image with RIPGetPalette must not be wrapped in this type.
struct PaletteDeleter {
    void operator()(__RPALETTE* p) const { RIPDestroyPalette(p); }
};
using Palette = std::unique_ptr<__RPALETTE, PaletteDeleter>;

// The channels are ints so that differences between two colours can go negative in MeanError. The
// defaulted comparison lets whole vectors of entries be compared and searched.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Copies the palette in index order, so comparing two results checks the order of the entries as
// well as their colours.
std::vector<Rgb> Entries(const __RPALETTE* p) {
    std::vector<Rgb> out;
    for (uint32_t i = 0; i < RIPGetPaletteSize(p); ++i) {
        BYTE r, g, b;
        RIPGetPaletteEntry(p, static_cast<int32_t>(i), &r, &g, &b);
        out.push_back({r, g, b});
    }
    return out;
}

// Builds the request for IMGGetPalette. The importance and tolerances match the defaults that
// IMGCreateEffectParams(74) is expected to give; tests then set single fields, such as smoothing,
// on top.
ConvertToPalettedParams Record(int type, int colours) {
    ConvertToPalettedParams p{};
    p.colors = colours;
    p.paletteType = type;
    p.importance = 20;
    p.toleranceL = 500;
    p.toleranceA = 300;
    p.toleranceB = 300;
    return p;
}

// The entries of the palette the record generates for the picture, checked
// to be the same on one thread and on all.
std::vector<Rgb> EntriesOnAnyThreads(const _RIMAGE* img, ConvertToPalettedParams record) {
    std::vector<Rgb> first;
    for (int threads : {1, 0}) {
        RIPSetMaxThreads(threads);
        Palette p(IMGGetPalette(img, &record, nullptr, nullptr));
        EXPECT_TRUE(p);
        if (!p) break;
        if (first.empty())
            first = Entries(p.get());
        else
            EXPECT_EQ(Entries(p.get()), first) << "the same palette on any number of threads";
    }
    RIPSetMaxThreads(0);
    return first;
}

// A smooth photograph-like fixture: hue sweep across, lightness down, with a
// little texture.
Image Photo(int w = 160, int h = 120) {
    std::vector<uint8_t> px(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 3];
            // Both run from 0 to just under 1. The sine phases 0, 2.1 and 4.2 are about a third of
            // a turn apart, so each channel peaks at a different column.
            const double t = double(x) / w, l = double(y) / h;
            p[0] = static_cast<uint8_t>(255 * l * (0.5 + 0.5 * std::sin(6.28 * t)));
            p[1] = static_cast<uint8_t>(255 * l * (0.5 + 0.5 * std::sin(6.28 * t + 2.1)));
            // Only blue carries the texture, which adds 0 to 8. The limit is needed because the
            // sum can pass 255, and converting a double that does not fit into uint8_t is
            // undefined.
            p[2] = static_cast<uint8_t>(
                std::min(255.0, 255 * l * (0.5 + 0.5 * std::sin(6.28 * t + 4.2)) + ((x * 7 + y * 3) % 9)));
        }
    return Image(RIPCreateImageEx2(RIP_TYPE_RGB, w, h, 0, 0, 1, nullptr, px.data(), nullptr));
}

// Mean colour error (RMS of the squared RGB distance per pixel) of the image
// mapped to its nearest palette entries.
double MeanError(const _RIMAGE* image, const __RPALETTE* palette) {
    const auto e = Entries(palette);
    // The search takes its colours as byte triples, so the entries are packed here in the same
    // order. An index it returns is therefore valid for e too.
    std::vector<uint8_t> rgb(e.size() * 3);
    for (size_t i = 0; i < e.size(); ++i) {
        rgb[3 * i] = uint8_t(e[i].r);
        rgb[3 * i + 1] = uint8_t(e[i].g);
        rgb[3 * i + 2] = uint8_t(e[i].b);
    }
    // The cast views the flat bytes as rows of three: entry i starts at byte 3 * i.
    rip::NearestColour search(reinterpret_cast<const uint8_t(*)[3]>(rgb.data()), uint32_t(e.size()));
    double sum = 0;
    const int w = RIPGetWidth(image), h = RIPGetHeight(image);
    for (int r = 0; r < h; ++r) {
        // Steps three bytes a pixel, so the image passed in must be 8-bit RGB.
        const uint8_t* p = RIPGetRowPtr(image, r);
        for (int x = 0; x < w; ++x, p += 3) {
            const Rgb c = e[search.Find(p[0], p[1], p[2])];
            sum += (c.r - p[0]) * (c.r - p[0]) + (c.g - p[1]) * (c.g - p[1]) + (c.b - p[2]) * (c.b - p[2]);
        }
    }
    // The squared distances are averaged over the pixels before the root is taken. If every pixel
    // were off by (3, 4, 0), the result would be 5.
    return std::sqrt(sum / (double(w) * h));
}

// One request and the size expected for it. The two counts differ where a type has a fixed size or
// the request is out of range.
struct CountCase {
    int type;
    int colours;
    uint32_t entries;
};

class PaletteCounts : public testing::TestWithParam<CountCase> {};

TEST_P(PaletteCounts, EachTypeHasItsEntryCount) {
    const CountCase& c = GetParam();
    Image photo = Photo();
    // The record is an input only by address, so it is a named variable that outlives the call.
    auto record = Record(c.type, c.colours);
    Palette p(IMGGetPalette(photo.get(), &record, nullptr, nullptr));
    ASSERT_TRUE(p);
    EXPECT_EQ(RIPGetPaletteSize(p.get()), c.entries);
}

// Types 1 and 6 ignore the requested count and give 16 and 256 entries. The last three cases show
// the limits: 1000 becomes 256, while -3 and 0 become 2.
INSTANTIATE_TEST_SUITE_P(Types, PaletteCounts,
                         testing::Values(CountCase{0, 256, 256}, CountCase{0, 16, 16}, CountCase{0, 5, 5},
                                         CountCase{1, 256, 16}, CountCase{1, 2, 16}, CountCase{2, 256, 256},
                                         CountCase{2, 16, 16}, CountCase{3, 256, 256}, CountCase{3, 2, 2},
                                         CountCase{4, 64, 64}, CountCase{5, 256, 256}, CountCase{5, 2, 2},
                                         CountCase{6, 16, 256},
                                         // counts outside 2..256 are taken at the nearest end
                                         CountCase{5, 1000, 256}, CountCase{5, -3, 2}, CountCase{3, 0, 2}));

TEST(Palettes, UniformAndFixedContentsAreExact) {
    Image photo = Photo(8, 8);
    // The picture does not matter for the types checked here, so a small one will do.
    auto uniform = Record(0, 256);
    Palette u(IMGGetPalette(photo.get(), &uniform, nullptr, nullptr));
    const auto e = Entries(u.get());
    ASSERT_EQ(e.size(), 256u);
    // 8 red x 8 green x 4 blue levels, blue fastest
    EXPECT_EQ(e[0], (Rgb{0, 0, 0}));
    // With blue fastest, then green, the index is 32 * red + 4 * green + blue. A blue step is 255
    // / 3 = 85, and a red or green step is 255 / 7 = 36.4, stored as 36.
    EXPECT_EQ(e[1], (Rgb{0, 0, 85}));
    EXPECT_EQ(e[3], (Rgb{0, 0, 255}));
    EXPECT_EQ(e[4], (Rgb{0, 36, 0}));
    EXPECT_EQ(e[32], (Rgb{36, 0, 0}));
    EXPECT_EQ(e[255], (Rgb{255, 255, 255}));

    auto twenty = Record(0, 20); // 5 green x 2 red x 2 blue
    Palette t(IMGGetPalette(photo.get(), &twenty, nullptr, nullptr));
    const auto te = Entries(t.get());
    ASSERT_EQ(te.size(), 20u);
    // The index is 10 * red + 2 * green + blue here. Green level 1 of 5 is 255 / 4 = 63.75,
    // rounded to 64.
    EXPECT_EQ(te[2], (Rgb{0, 64, 0}));
    EXPECT_EQ(te[10], (Rgb{255, 0, 0}));

    auto nineteen = Record(0, 19); // 3 x 3 x 2 = 18 and one gray
    Palette s19(IMGGetPalette(photo.get(), &nineteen, nullptr, nullptr));
    const auto ne = Entries(s19.get());
    ASSERT_EQ(ne.size(), 19u);
    // Each colour is found at 6 * red + 2 * green + blue, so index 2 is the middle green level,
    // 127.5 rounded up to 128. Index 17 ends the grid, and the entry left over is a middle gray.
    EXPECT_EQ(ne[1], (Rgb{0, 0, 255}));
    EXPECT_EQ(ne[2], (Rgb{0, 128, 0}));
    EXPECT_EQ(ne[17], (Rgb{255, 255, 255}));
    EXPECT_EQ(ne[18], (Rgb{128, 128, 128}));

    // Asks for 256 colours on purpose: the sixteen must come back unchanged, and in this order.
    auto vga = Record(1, 256);
    Palette v(IMGGetPalette(photo.get(), &vga, nullptr, nullptr));
    const std::vector<Rgb> expected = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                       {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                       {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                       {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    EXPECT_EQ(Entries(v.get()), expected);

    // Four levels are 255 / 3 = 85 apart, with black and white always at the ends.
    auto gray = Record(5, 4);
    Palette g(IMGGetPalette(photo.get(), &gray, nullptr, nullptr));
    EXPECT_EQ(Entries(g.get()),
              (std::vector<Rgb>{{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}}));

    // Each third of the ramp raises one channel from 0 to 255: red, then green, then blue. Four
    // entries therefore fall exactly on its corners.
    auto body = Record(4, 4); // t = 0, 1, 2, 3 thirds along the ramp
    Palette b(IMGGetPalette(photo.get(), &body, nullptr, nullptr));
    EXPECT_EQ(Entries(b.get()), (std::vector<Rgb>{{0, 0, 0}, {255, 0, 0}, {255, 255, 0}, {255, 255, 255}}));

    // The system palette is the palette of a new paletted image.
    auto system = Record(6, 256);
    Palette s(IMGGetPalette(photo.get(), &system, nullptr, nullptr));
    // The image is created only for the palette it receives; its single pixel is not used.
    Image fresh(RIPCreateImageEx2(RIP_TYPE_PAL8, 1, 1, 0, 0, 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(Entries(s.get()), Entries(RIPGetPalette(fresh.get())));
}

TEST(Palettes, ComputedPalettesFitTheImageWithinAStatedError) {
    Image photo = Photo();
    for (int type : {2, 3}) {
        auto r256 = Record(type, 256);
        Palette p(IMGGetPalette(photo.get(), &r256, nullptr, nullptr));
        ASSERT_TRUE(p);
        // RMS colour distance (all three channels) within 10 levels at 256 colours
        EXPECT_LT(MeanError(photo.get(), p.get()), 10.0) << type;
    }
    auto uniform = Record(0, 16), optimized = Record(3, 16), adaptive = Record(2, 16);
    Palette u(IMGGetPalette(photo.get(), &uniform, nullptr, nullptr));
    Palette o(IMGGetPalette(photo.get(), &optimized, nullptr, nullptr));
    Palette a(IMGGetPalette(photo.get(), &adaptive, nullptr, nullptr));
    const double eu = MeanError(photo.get(), u.get()), eo = MeanError(photo.get(), o.get()),
                 ea = MeanError(photo.get(), a.get());
    EXPECT_LT(eo, 0.6 * eu);
    EXPECT_LE(eo, ea); // refinement never makes the split worse
    EXPECT_LT(eo, 0.98 * ea) << "the rounds of refinement lower the error";
    EXPECT_LT(eo, 40.0);
}

TEST(Palettes, FewColoursAreKeptExactlyAndRepeatably) {
    // Six pixels with four different colours: the first two appear again at the end, so repeats
    // must not take entries of their own.
    const uint8_t px[] = {10, 20, 30, 200, 10, 10, 10, 200, 10, 250, 250, 0, 10, 20, 30, 200, 10, 10};
    Image four(RIPCreateImageEx2(RIP_TYPE_RGB, 6, 1, 0, 0, 1, nullptr, px, nullptr));
    for (int type : {2, 3}) {
        // Asks for far more entries than there are colours; the palette shrinks to four and is not
        // padded to 256.
        auto record = Record(type, 256);
        Palette p(IMGGetPalette(four.get(), &record, nullptr, nullptr));
        auto e = Entries(p.get());
        ASSERT_EQ(e.size(), 4u) << type;
        // The search accepts the colours at any index, because their order is not part of what is
        // promised.
        for (const Rgb& want : {Rgb{10, 20, 30}, Rgb{200, 10, 10}, Rgb{10, 200, 10}, Rgb{250, 250, 0}})
            EXPECT_NE(std::find(e.begin(), e.end(), want), e.end()) << type;
        // Here the order does count: the same input must give the same entries at the same
        // indexes.
        Palette again(IMGGetPalette(four.get(), &record, nullptr, nullptr));
        EXPECT_EQ(Entries(again.get()), e);
    }
}

Image FromColours(const std::vector<Rgb>& colours, int w) {
    std::vector<uint8_t> px;
    for (const Rgb& c : colours)
        px.insert(px.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)});
    return Image(
        RIPCreateImageEx2(RIP_TYPE_RGB, w, int(colours.size()) / w, 0, 0, 1, nullptr, px.data(), nullptr));
}

TEST(Palettes, AnImageOfAtMostNColoursKeepsEveryColour) {
    // The histogram holds every colour at full depth: colours one or two
    // levels apart get entries of their own.
    struct Case {
        const char* name;
        std::vector<Rgb> colours; // each distinct colour once, the image repeats them
        int n;
    };
    std::vector<Rgb> ramp, scattered, near;
    for (int v = 0; v < 256; ++v)
        ramp.push_back({v, v, v});
    uint32_t seed = 5;
    for (int i = 0; i < 200; ++i) {
        seed = seed * 1664525u + 1013904223u;
        scattered.push_back({int(seed >> 24), int((seed >> 16) & 0xFF), int((seed >> 8) & 0xFF)});
    }
    near = {{0, 0, 0}, {2, 2, 2},       {1, 0, 0},       {0, 1, 0},
            {0, 0, 1}, {255, 255, 255}, {254, 255, 255}, {128, 128, 128}};
    const Case cases[] = {{"gray ramp", ramp, 256}, {"scattered", scattered, 200}, {"near", near, 8}};
    // Small images sort their colours, large ones count them in a table:
    // each case both ways, the large image the small one repeated.
    for (const Case& c : cases)
        for (int type : {2, 3})
            for (const bool large : {false, true}) {
                std::vector<Rgb> pixels;
                for (int k = 0; k < 6; ++k) // more of some colours than of others
                    for (size_t i = 0; i < c.colours.size(); ++i)
                        if (k == 0 || i % (k + 1) == 0) pixels.push_back(c.colours[i]);
                pixels.resize(pixels.size() / 2 * 2);
                const std::vector<Rgb> once = pixels;
                while (large && pixels.size() < 400000)
                    pixels.insert(pixels.end(), once.begin(), once.end());
                Image img = FromColours(pixels, 2);
                auto record = Record(type, c.n);
                Palette p(IMGGetPalette(img.get(), &record, nullptr, nullptr));
                ASSERT_TRUE(p);
                std::vector<Rgb> got = Entries(p.get()), want;
                for (const Rgb& colour : c.colours)
                    if (std::find(pixels.begin(), pixels.end(), colour) != pixels.end())
                        want.push_back(colour);
                auto order = [](const Rgb& a, const Rgb& b) {
                    return std::tie(a.r, a.g, a.b) < std::tie(b.r, b.g, b.b);
                };
                std::sort(got.begin(), got.end(), order);
                std::sort(want.begin(), want.end(), order);
                EXPECT_EQ(got, want) << c.name << " type " << type << (large ? ", large" : "");
            }
}

TEST(Palettes, ALowChromaPictureUsesEveryEntry) {
    // Near-grays of a photograph-like fixture: thousands of colours within a
    // few levels of the gray axis. Every one of the 256 entries is used, and
    // the mapped picture is within about a level of the source.
    const int w = 256, h = 96;
    std::vector<uint8_t> px(size_t(w) * h * 3);
    uint32_t seed = 77;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int v = (x * 255 / (w - 1) + y) % 256;
            uint8_t* q = &px[(size_t(y) * w + x) * 3];
            q[0] = uint8_t(std::clamp(v + int(seed >> 30) - 1, 0, 255));
            q[1] = uint8_t(v);
            q[2] = uint8_t(std::clamp(v + int((seed >> 28) & 3) - 1, 0, 255));
        }
    Image img(RIPCreateImageEx2(RIP_TYPE_RGB, w, h, 0, 0, 1, nullptr, px.data(), nullptr));
    for (int type : {2, 3}) {
        auto record = Record(type, 256);
        Palette p(IMGGetPalette(img.get(), &record, nullptr, nullptr));
        ASSERT_TRUE(p);
        auto e = Entries(p.get());
        EXPECT_EQ(e.size(), 256u) << type;
        EXPECT_LT(MeanError(img.get(), p.get()), 2.0) << type;
    }
}

// The mean colour of columns [x0, x1) of the image converted onto the
// palette under the render type.
std::vector<double> DitheredMean(const _RIMAGE* image, const __RPALETTE* palette, int32_t renderType, int x0,
                                 int x1) {
    const int w = RIPGetWidth(image), h = RIPGetHeight(image);
    Image pal(RIPCreatePalettedImageEx2(RIPDuplicatePalette(palette), w, h, 8, 1, 0, 0, 1, nullptr, nullptr,
                                        nullptr));
    std::unique_ptr<_RS, void (*)(_RS*)> rs(RIPCreateRS(nullptr), RIPDestroyRS);
    RIPSetRenderType(rs.get(), renderType);
    EXPECT_EQ(RIPConvertImageToImage(rs.get(), pal.get(), 0, 0, image, 0, 0, w, h), 1);
    const auto e = Entries(palette);
    std::vector<double> sum(3, 0.0);
    for (int r = 0; r < h; ++r)
        for (int x = x0; x < x1; ++x) {
            const Rgb& c = e[RIPGetRowPtr(pal.get(), r)[x]];
            sum[0] += c.r;
            sum[1] += c.g;
            sum[2] += c.b;
        }
    for (double& v : sum)
        v /= double(h) * (x1 - x0);
    return sum;
}

TEST(Palettes, ADitheredConversionSpreadsItsEntriesOverColoursNoMixReaches) {
    // A light flat background beside stained tissue whose lightest parts
    // come up to it, as a slide on its glass, at 16 colours: the background
    // is the lightest colour, so the entry that k-means gives the lightest
    // cluster (the background with the lightest tissue) lies below it, no mix
    // of entries reaches it and, dithered, it shows as that entry's flat tone.
    // For a dithered conversion the optimized palette weighs such colours
    // more and its entries move out over them: the background's dithered
    // tone comes nearer, under error diffusion and ordered dither, with the
    // same palette on one thread and on several. Without a dither the palette
    // is the one that fits the nearest colours best, as before.
    const int w = 512, h = 512, edge = 12;
    const double glass[3] = {236.5, 236.5, 234.5}; // with its grain of 0 or 1
    std::vector<uint8_t> px(size_t(w) * h * 3);
    uint32_t seed = 91;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = &px[(size_t(y) * w + x) * 3];
            seed = seed * 1664525u + 1013904223u;
            if (x < edge) {
                for (int c = 0; c < 3; ++c)
                    q[c] = uint8_t(glass[c] - 0.5 + ((seed >> (24 + 2 * c)) & 1));
                continue;
            }
            const double t = double(x - edge) / (w - edge), l = 0.3 + 0.7 * double(y) / h;
            const int n = int(seed >> 27) - 16;
            q[0] = uint8_t(std::clamp(int(236 * l * (0.93 + 0.07 * std::sin(9 * t))) + n, 0, 255));
            q[1] = uint8_t(std::clamp(int(236 * l * (0.85 + 0.15 * std::sin(7 * t + 1))) + n, 0, 255));
            q[2] = uint8_t(std::clamp(int(234 * l * (0.85 + 0.15 * std::sin(5 * t + 2))) + n, 0, 255));
        }
    Image img(RIPCreateImageEx2(RIP_TYPE_RGB, w, h, 0, 0, 1, nullptr, px.data(), nullptr));
    auto worst = [&](const std::vector<double>& mean) {
        double off = 0;
        for (int c = 0; c < 3; ++c)
            off = std::max(off, std::fabs(mean[c] - glass[c]));
        return off;
    };
    auto plain = Record(3, 16);
    Palette nearest(IMGGetPalette(img.get(), &plain, nullptr, nullptr));
    ASSERT_TRUE(nearest);
    for (int ditherType : {0, 1, 4}) {
        auto record = Record(3, 16);
        record.ditherType = ditherType;
        record.ditherIntensity = 100;
        std::vector<Rgb> first = EntriesOnAnyThreads(img.get(), record);
        ASSERT_FALSE(first.empty());
        Palette p(IMGGetPalette(img.get(), &record, nullptr, nullptr));
        if (ditherType == 0) {
            EXPECT_EQ(Entries(p.get()), Entries(nearest.get())) << "without a dither nothing changes";
            continue;
        }
        const int32_t render = ditherType == 1 ? RIP_RENDER_FLOYD : RIP_RENDER_ORDERED;
        const double before = worst(DitheredMean(img.get(), nearest.get(), render, 0, edge));
        const double after = worst(DitheredMean(img.get(), p.get(), render, 0, edge));
        EXPECT_GT(before, 2.5) << "the fixture no longer shows the fault";
        EXPECT_LT(after, before - 0.75) << "dither type " << ditherType;
    }
}

TEST(Palettes, AGrayPictureDitheredGetsGraysThatMixToEveryLevel) {
    // A gray photograph at 8 colours: a smooth bright sky (a ramp up to 252)
    // over dark and middle textured ground. The k-means entries lie at the
    // means of their clusters, so the sky's lightest levels lie beyond the
    // lightest entry, where no mix reaches them: dithered, they show as flat
    // bands of that entry. For a dithered conversion the grays are chosen for
    // the mix: the outer entries come near the picture's extremes, the sky's
    // lightest columns come at least twice as near their tone and the tone
    // over the whole picture (the error of its 8 x 8 blocks' means) is kept,
    // at a fine grain; the same palette on one thread and on several.
    const int w = 256, h = 256, skyRows = 64, lightest = 252;
    std::vector<uint8_t> px(size_t(w) * h * 3);
    uint32_t seed = 17;
    int darkest = 255;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 27) - 16;
            int v;
            if (y < skyRows)
                v = 196 + ((lightest - 196) * x + 127) / 255;
            else if (x < 150)
                v = 35 + n + int(10 * std::sin(0.1 * x + 0.07 * y));
            else
                v = 100 + 70 * (y - skyRows) / (h - skyRows) + n;
            darkest = std::min(darkest, v);
            uint8_t* q = &px[(size_t(y) * w + x) * 3];
            q[0] = q[1] = q[2] = uint8_t(v);
        }
    Image img(RIPCreateImageEx2(RIP_TYPE_RGB, w, h, 0, 0, 1, nullptr, px.data(), nullptr));
    auto record = Record(3, 8);
    record.ditherType = 1;
    record.ditherIntensity = 100;
    std::vector<Rgb> first = EntriesOnAnyThreads(img.get(), record);
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(first.size(), 8u);
    int low = 255, high = 0;
    for (const Rgb& e : first) {
        EXPECT_TRUE(e.r == e.g && e.g == e.b) << "gray entries for a gray picture";
        low = std::min(low, e.r);
        high = std::max(high, e.r);
    }
    EXPECT_LE(low, darkest + 6) << "the darkest entry near the picture's darkest";
    EXPECT_GE(high, lightest - 7) << "the lightest entry near the picture's lightest";

    Palette dithered(IMGGetPalette(img.get(), &record, nullptr, nullptr));
    auto plain = Record(3, 8);
    Palette nearest(IMGGetPalette(img.get(), &plain, nullptr, nullptr));
    ASSERT_TRUE(dithered && nearest);
    // The worst tone of a sky column (8 wide) off its source's, the RMS of
    // the 8 x 8 blocks' tones off their source's over the whole picture and
    // the RMS of the sky's pixels off their source's (its grain).
    auto figures = [&](const __RPALETTE* palette) {
        Image pal(RIPCreatePalettedImageEx2(RIPDuplicatePalette(palette), w, h, 8, 1, 0, 0, 1, nullptr,
                                            nullptr, nullptr));
        std::unique_ptr<_RS, void (*)(_RS*)> rs(RIPCreateRS(nullptr), RIPDestroyRS);
        RIPSetRenderType(rs.get(), RIP_RENDER_FLOYD);
        EXPECT_EQ(RIPConvertImageToImage(rs.get(), pal.get(), 0, 0, img.get(), 0, 0, w, h), 1);
        const auto e = Entries(palette);
        double worst = 0, squared = 0;
        for (int x0 = 0; x0 < w; x0 += 8) {
            double out = 0, in = 0;
            for (int y = 0; y < skyRows; ++y)
                for (int x = x0; x < x0 + 8; ++x) {
                    out += e[RIPGetRowPtr(pal.get(), y)[x]].r;
                    in += px[(size_t(y) * w + x) * 3];
                }
            worst = std::max(worst, std::fabs(out - in) / (8.0 * skyRows));
        }
        double grain = 0;
        for (int y = 0; y < skyRows; ++y)
            for (int x = 0; x < w; ++x) {
                const double d = e[RIPGetRowPtr(pal.get(), y)[x]].r - double(px[(size_t(y) * w + x) * 3]);
                grain += d * d;
            }

        for (int y0 = 0; y0 < h; y0 += 8)
            for (int x0 = 0; x0 < w; x0 += 8) {
                double d = 0;
                for (int y = y0; y < y0 + 8; ++y)
                    for (int x = x0; x < x0 + 8; ++x)
                        d += e[RIPGetRowPtr(pal.get(), y)[x]].r - double(px[(size_t(y) * w + x) * 3]);
                squared += (d / 64) * (d / 64);
            }
        return std::tuple{worst, std::sqrt(squared * 64 / (double(w) * h)),
                          std::sqrt(grain / (double(w) * skyRows))};
    };
    const auto [kmeansOff, kmeansError, kmeansGrain] = figures(nearest.get());
    const auto [off, error, grain] = figures(dithered.get());
    EXPECT_GT(kmeansOff, 10.0) << "the fixture no longer shows the fault";
    EXPECT_GT(kmeansError, 2.5) << "the fixture no longer shows the fault";
    EXPECT_LT(off, kmeansOff / 2) << "the sky's lightest columns";
    EXPECT_LT(error, 2.0) << "the tone over the whole picture";
    // Entries spent for the nearest distance alone leave the sky a coarser
    // mix (an RMS of 15.3 levels).
    EXPECT_LT(grain, 14.5) << "the sky's grain";
}

TEST(Palettes, TheSplitGoesWhereTheErrorIs) {
    // Most pixels are a few nearly equal grays, a few are spread over the
    // whole cube: cutting the box with most pixels (rather than the one with
    // the most error) would spend the entries on the grays.
    const int w = 200, h = 100;
    std::vector<uint8_t> px(size_t(w) * h * 3);
    uint32_t seed = 3;
    for (int i = 0; i < w * h; ++i) {
        seed = seed * 1664525u + 1013904223u;
        uint8_t* q = &px[size_t(i) * 3];
        if (i % 10 != 0) { // grays 112..143 with a little chroma: hundreds of colours
            q[0] = uint8_t(112 + (seed >> 27));
            q[1] = uint8_t(q[0] + ((seed >> 20) & 3));
            q[2] = uint8_t(q[0] + ((seed >> 16) & 3));
        } else {
            q[0] = uint8_t(seed >> 24);
            q[1] = uint8_t(seed >> 16);
            q[2] = uint8_t(seed >> 8);
        }
    }
    Image img(RIPCreateImageEx2(RIP_TYPE_RGB, w, h, 0, 0, 1, nullptr, px.data(), nullptr));
    auto record = Record(2, 16);
    Palette p(IMGGetPalette(img.get(), &record, nullptr, nullptr));
    EXPECT_LT(MeanError(img.get(), p.get()), 20.0); // about 23 when the fullest box is cut
}

TEST(Palettes, OtherImageTypesAreReadThroughTheirColours) {
    // 16-bit gray: every entry of an adaptive palette is a gray
    std::vector<uint16_t> words(64 * 8);
    // 512 samples in steps of 128 run from 0 to 65408, nearly the whole 16-bit range, and offer
    // more than enough grays for eight entries.
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<uint16_t>(i * 128);
    Image g16(RIPCreateImageEx2(RIP_TYPE_GRAY16, 64, 8, 0, 0, 1, nullptr, words.data(), nullptr));
    auto record = Record(3, 8);
    Palette p(IMGGetPalette(g16.get(), &record, nullptr, nullptr));
    ASSERT_TRUE(p);
    EXPECT_EQ(RIPGetPaletteSize(p.get()), 8u);
    for (const Rgb& c : Entries(p.get())) {
        EXPECT_EQ(c.r, c.g);
        EXPECT_EQ(c.g, c.b);
    }
}

TEST(Palettes, SmoothingChangesTheComputedPaletteOnly) {
    // A black and white checkerboard: smoothing mixes it toward gray.
    std::vector<uint8_t> px(32 * 32);
    // Column plus row decides the square, so every pixel differs from its neighbours to the sides,
    // above and below.
    for (int i = 0; i < 32 * 32; ++i)
        px[i] = ((i % 32 + i / 32) % 2) ? 255 : 0;
    Image board(RIPCreateImageEx2(RIP_TYPE_GRAY8, 32, 32, 0, 0, 1, nullptr, px.data(), nullptr));
    // Two entries are just enough for the two colours, so the unsmoothed palette has to hit them
    // exactly.
    auto sharp = Record(3, 2), soft = Record(3, 2);
    soft.smoothing = 100;
    Palette a(IMGGetPalette(board.get(), &sharp, nullptr, nullptr));
    Palette b(IMGGetPalette(board.get(), &soft, nullptr, nullptr));
    EXPECT_EQ(Entries(a.get()), (std::vector<Rgb>{{0, 0, 0}, {255, 255, 255}}));
    // Both entries must move well away from 0 and 255. A palette computed from the unsmoothed
    // pixels would fail here.
    for (const Rgb& c : Entries(b.get())) {
        EXPECT_GT(c.r, 60);
        EXPECT_LT(c.r, 200);
    }
    // Type 0 is built from the count alone, so smoothing the picture has nothing to act on and the
    // two palettes must be equal.
    auto uniformSoft = Record(0, 8);
    uniformSoft.smoothing = 100;
    auto uniformSharp = Record(0, 8);
    Palette us(IMGGetPalette(board.get(), &uniformSoft, nullptr, nullptr));
    Palette uh(IMGGetPalette(board.get(), &uniformSharp, nullptr, nullptr));
    EXPECT_EQ(Entries(us.get()), Entries(uh.get()));
}

TEST(Palettes, ColourRangeGivesTheMostImportantColourItsEntry) {
    // Mostly a gray ramp with a small patch of a particular orange.
    const int w = 100, h = 50;
    std::vector<uint8_t> px(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 3];
            // The patch is 9 of 5000 pixels, too few to earn one of four entries by its size.
            const bool patch = x < 3 && y < 3;
            // The gray ramp runs from 0 to 99 * 255 / 100 = 252 across the width.
            p[0] = patch ? 230 : uint8_t(x * 255 / w);
            p[1] = patch ? 120 : uint8_t(x * 255 / w);
            p[2] = patch ? 40 : uint8_t(x * 255 / w);
        }
    Image img(RIPCreateImageEx2(RIP_TYPE_RGB, w, h, 0, 0, 1, nullptr, px.data(), nullptr));
    auto plain = Record(3, 4);
    auto ranged = plain;
    ranged.colorSensitive = 1;
    ranged.importance = 200;
    // Close to the patch colour (230, 120, 40) but not equal to it. No pixel has this value, so
    // finding it among the entries shows that it came from the record.
    ranged.mostImportantColor.MakeRGB(228, 122, 44);
    Palette a(IMGGetPalette(img.get(), &plain, nullptr, nullptr));
    Palette b(IMGGetPalette(img.get(), &ranged, nullptr, nullptr));
    const auto ea = Entries(a.get()), eb = Entries(b.get());
    // The same request without the range must not contain the colour; otherwise the next check
    // would prove nothing.
    EXPECT_EQ(std::find(ea.begin(), ea.end(), Rgb{228, 122, 44}), ea.end());
    EXPECT_NE(std::find(eb.begin(), eb.end(), Rgb{228, 122, 44}), eb.end());
    // adaptive palettes do not use the colour range
    auto adaptive = ranged;
    // Only the type changes; the range settings and the importance of 200 are kept, so the missing
    // entry is due to the type.
    adaptive.paletteType = 2;
    Palette c(IMGGetPalette(img.get(), &adaptive, nullptr, nullptr));
    const auto ec = Entries(c.get());
    EXPECT_EQ(std::find(ec.begin(), ec.end(), Rgb{228, 122, 44}), ec.end());
}

TEST(Palettes, TheColourRangeSpendsMoreEntriesOnItsColours) {
    // A gray ramp with a band of oranges (a tenth of the picture) around the
    // most important colour: weighed more, the oranges get more entries than
    // the one the most important colour takes, and are served better.
    const int w = 100, h = 60;
    std::vector<uint8_t> px(size_t(w) * h * 3), patch(size_t(w) * 6 * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 3];
            if (y < 6) {
                p[0] = uint8_t(200 + x * 50 / w);
                p[1] = uint8_t(100 + x * 40 / w);
                p[2] = uint8_t(30 + y * 5);
            } else {
                p[0] = p[1] = p[2] = uint8_t(x * 255 / w);
            }
        }
    std::copy(px.begin(), px.begin() + static_cast<std::ptrdiff_t>(patch.size()), patch.begin());
    Image img(RIPCreateImageEx2(RIP_TYPE_RGB, w, h, 0, 0, 1, nullptr, px.data(), nullptr));
    Image oranges(RIPCreateImageEx2(RIP_TYPE_RGB, w, 6, 0, 0, 1, nullptr, patch.data(), nullptr));
    auto plain = Record(3, 8);
    auto ranged = plain;
    ranged.colorSensitive = 1;
    ranged.importance = 400;
    ranged.mostImportantColor.MakeRGB(225, 120, 45);
    Palette a(IMGGetPalette(img.get(), &plain, nullptr, nullptr));
    Palette b(IMGGetPalette(img.get(), &ranged, nullptr, nullptr));
    // about 16 against 20 (20 as well when only the one entry is set)
    EXPECT_LT(MeanError(oranges.get(), b.get()), 0.9 * MeanError(oranges.get(), a.get()));
    // An importance of -100 gives them no weight at all: the entries are the grays'.
    auto ignored = ranged;
    ignored.importance = -100;
    Palette c(IMGGetPalette(img.get(), &ignored, nullptr, nullptr));
    ASSERT_TRUE(c);
    for (const Rgb& e : Entries(c.get())) {
        EXPECT_EQ(e.r, e.g);
        EXPECT_EQ(e.g, e.b);
    }
}

TEST(Palettes, UnknownTypesAndMissingArgumentsGiveNoPalette) {
    Image photo = Photo(4, 4);
    // Types 0 to 6 are the ones that give a palette; the numbers just above them and a negative
    // one give null.
    for (int type : {7, 8, 9, 10, -1}) {
        auto record = Record(type, 16);
        EXPECT_EQ(IMGGetPalette(photo.get(), &record, nullptr, nullptr), nullptr) << type;
    }
    auto record = Record(0, 16);
    // The picture and the record are each left out once while the other is valid, so both are
    // shown to be required.
    EXPECT_EQ(IMGGetPalette(nullptr, &record, nullptr, nullptr), nullptr);
    EXPECT_EQ(IMGGetPalette(photo.get(), nullptr, nullptr, nullptr), nullptr);
}

} // namespace
