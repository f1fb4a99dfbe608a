// Palette generation: the fixed palettes' exact contents, the computed
// palettes' quality and determinism, smoothing and the colour range.
#include <gtest/gtest.h>

#include <cmath>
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
    // Sixteen entries make the differences between the types visible. Type 0 ignores the picture
    // and serves as the yardstick for the two computed ones.
    auto uniform = Record(0, 16), optimized = Record(3, 16), adaptive = Record(2, 16);
    Palette u(IMGGetPalette(photo.get(), &uniform, nullptr, nullptr));
    Palette o(IMGGetPalette(photo.get(), &optimized, nullptr, nullptr));
    Palette a(IMGGetPalette(photo.get(), &adaptive, nullptr, nullptr));
    const double eu = MeanError(photo.get(), u.get()), eo = MeanError(photo.get(), o.get()),
                 ea = MeanError(photo.get(), a.get());
    // The palette computed from the picture must have less than 60 percent of the error of the
    // fixed grid.
    EXPECT_LT(eo, 0.6 * eu);
    EXPECT_LE(eo, ea); // refinement never makes the split worse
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
