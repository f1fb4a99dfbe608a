// The exact bits of the 1-bit error diffusions: fixed fixtures rendered under
// Floyd-Steinberg, Jarvis-Judice-Ninke, Stucki and Sierra, compared by a hash
// of every output row. Any change of a single bit of these renderers shows up
// here, so their inner loops can be reworked without changing the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "raster_fixtures.h"

namespace {

using rt::Image;
using rt::Make;

// 64-bit FNV-1a.
uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes) {
        // FNV-1a mixes the byte in before it multiplies; the other order gives different hashes.
        // The product wraps modulo 2^64, as the hash expects, and an empty input returns the start
        // value.
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

// A small linear congruential generator, kept here so that a seed gives the same bytes with every
// compiler and library; the golden hashes depend on that.
struct Lcg {
    uint32_t seed;
    uint32_t Next() {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods.
        return seed >> 24;
    }
};

enum class Fill { Gradient, Noise };

// A diagonal gradient with a little noise, or bytes of pure noise (which drive
// the diffused errors to their extremes).
std::vector<uint8_t> Pixels(int32_t w, int32_t h, int channels, Fill fill, uint32_t seed) {
    // One generator runs through the whole picture, so each value depends on the order row,
    // column, channel. Changing the loop order, or drawing a different number of values per
    // sample, changes the pictures and with them the golden hashes.
    Lcg lcg{seed};
    // The cast comes first so that the product is computed in size_t and not in 32 bits.
    std::vector<uint8_t> px(size_t(w) * h * channels);
    size_t i = 0;
    for (int32_t r = 0; r < h; ++r)
        for (int32_t x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                int v = static_cast<int>(lcg.Next());
                if (fill == Fill::Gradient) {
                    // Channels are offset by 17 columns from one another, and rows add up to just
                    // under half the range. The remainder wraps bright values to dark: at width
                    // 257, x = 256, c = 2, r = 0 the first term is 290 * 255 / 273 = 270, which
                    // becomes 14 and leaves a sharp edge in the gradient.
                    const int base = ((x + c * 17) * 255 / (w + 16) + r * 255 / (h * 2)) % 256;
                    // The noise is v / 16 - 8, from -8 to 7, so the sum can leave the byte range;
                    // base 3 with v = 0 would be -5 and is held at 0.
                    v = std::clamp(base + (v >> 4) - 8, 0, 255);
                }
                px[i++] = static_cast<uint8_t>(v);
            }
    return px;
}

// The name serves only the failure message; a fixture is tied to its hashes by its position in the
// table.
struct Fixture {
    const char* name;
    uint32_t type;
    int32_t w, h;
    Fill fill;
};

// The index of an entry selects its block in kGolden and also goes into its seed. Inserting or
// reordering entries changes both, so new ones belong at the end. Widths such as 257 and 81 leave
// the last byte of a 1-bit row partly used, while 64, 200 and 2000 fill it exactly.
constexpr Fixture kFixtures[] = {
    {"rgb257x67", RIP_TYPE_RGB, 257, 67, Fill::Gradient},
    {"gray257x67", RIP_TYPE_GRAY8, 257, 67, Fill::Gradient},
    {"rgb64x3", RIP_TYPE_RGB, 64, 3, Fill::Gradient},
    {"gray64x3", RIP_TYPE_GRAY8, 64, 3, Fill::Gradient},
    {"noise200x9", RIP_TYPE_GRAY8, 200, 9, Fill::Noise},
    {"noise81x4", RIP_TYPE_GRAY8, 81, 4, Fill::Noise},
    {"gray1031x5", RIP_TYPE_GRAY8, 1031, 5, Fill::Gradient},
    // Large enough to be shared among threads.
    {"rgb1201x301", RIP_TYPE_RGB, 1201, 301, Fill::Gradient},
    {"noise2000x333", RIP_TYPE_GRAY8, 2000, 333, Fill::Noise},
};

// The order here is the second index of kGolden.
constexpr int32_t kRenderTypes[] = {3, 7, 8, 9};
// The order here is the third index of kGolden. At intensity 0 the four render types share one
// hash within each fixture, so the repeated first column of the table is expected; the types
// differ from one another only at higher values.
constexpr int32_t kIntensities[] = {0, 37, 100};

// Hashes by fixture, then render type, then intensity, taken from the
// renderers as they were when this test was written.
constexpr uint64_t kGolden[std::size(kFixtures)][std::size(kRenderTypes)][std::size(kIntensities)] = {
    {
        {0xfd17cfd22ca03b1dull, 0xbec568eb646f782full, 0xb69ac19011fd4bdeull},
        {0xfd17cfd22ca03b1dull, 0x5f7010741905c7eaull, 0xd44469317d96970dull},
        {0xfd17cfd22ca03b1dull, 0xfae65f90eb7baf0bull, 0x773f762d0f3e2d6dull},
        {0xfd17cfd22ca03b1dull, 0xac009d7289952066ull, 0x0a6637d878d5ba6bull},
    },
    {
        {0x8465ef382cf1ce7cull, 0x9ca6079005bd6509ull, 0x38d0c3d386c764abull},
        {0x8465ef382cf1ce7cull, 0xa468bd9bf6ec813cull, 0x75932434b7cadff6ull},
        {0x8465ef382cf1ce7cull, 0x2dec2cef5daa0c5aull, 0x3ecc7f978eebaaa1ull},
        {0x8465ef382cf1ce7cull, 0x9a5d3424fe1b3947ull, 0x031174e97d9cad20ull},
    },
    {
        {0x09fed159aff0ec99ull, 0x8b7f9ced3adf8e7aull, 0x8232333cc3f42e2dull},
        {0x09fed159aff0ec99ull, 0x7b339374facf323dull, 0x099804424ed33e28ull},
        {0x09fed159aff0ec99ull, 0xdba1fc91f8b43bceull, 0xc510bfdb59fbcb81ull},
        {0x09fed159aff0ec99ull, 0xc10fcea51849e442ull, 0xab194225498ece80ull},
    },
    {
        {0x959570eca92e2270ull, 0x9e73b12e68ae7911ull, 0xdc476ec81b242747ull},
        {0x959570eca92e2270ull, 0xa2969de6c0d4d591ull, 0x8a589156ec919c43ull},
        {0x959570eca92e2270ull, 0x8b8f44a0d178bce4ull, 0xa8a3553e204ee8b6ull},
        {0x959570eca92e2270ull, 0xa2969de6c0d4d591ull, 0x46acbc4434b6c216ull},
    },
    {
        {0x701511f0c1f2e641ull, 0x61bdc35851e4a8d2ull, 0x58211c2abacdbfceull},
        {0x701511f0c1f2e641ull, 0x38db67c9fef622a4ull, 0x187dea7dd83b2dd0ull},
        {0x701511f0c1f2e641ull, 0xa3faa51bb1df48b6ull, 0x7a2e5cb5956ec047ull},
        {0x701511f0c1f2e641ull, 0x058132945d26b9e1ull, 0x9d30f8326beeb30eull},
    },
    {
        {0xe4d7987248a90b3cull, 0xff632dd13aba500aull, 0xfb70591662244681ull},
        {0xe4d7987248a90b3cull, 0xeb832dc6bf2bd94cull, 0xd7c4adbcbdd966c3ull},
        {0xe4d7987248a90b3cull, 0x58f4b2871c957ff1ull, 0xe1d91bdbc6d9c7adull},
        {0xe4d7987248a90b3cull, 0x58f4b2871c957ff1ull, 0xc6f367f23a992b89ull},
    },
    {
        {0x2d620a7a294bbd13ull, 0x9e854eff6fdf2eabull, 0xebbe0d423bc8699bull},
        {0x2d620a7a294bbd13ull, 0x6b9debbf11b94e90ull, 0x9ee7f82f25cbb374ull},
        {0x2d620a7a294bbd13ull, 0xd4eaa7feeb9a97ccull, 0xc08b9a138fe92eefull},
        {0x2d620a7a294bbd13ull, 0x9159b6c1112585c6ull, 0x16adff3aebc74548ull},
    },
    {
        {0xa79378f80d4bdd29ull, 0x0f7deb7fa400e205ull, 0x1173b2843fe24887ull},
        {0xa79378f80d4bdd29ull, 0xe407f505ca08b00aull, 0xedd8084a327be3c0ull},
        {0xa79378f80d4bdd29ull, 0x1d191fa7404dd255ull, 0xc9c04993d53c9f92ull},
        {0xa79378f80d4bdd29ull, 0xc4a42464f939caf7ull, 0xd1a66ce3a9c8c4d9ull},
    },
    {
        {0x3592e29c72839ba0ull, 0xe4312e7ebbd797b8ull, 0x44fa9333ad85b129ull},
        {0x3592e29c72839ba0ull, 0xbdfbcb87dc273d52ull, 0x57d95bdce0a836eaull},
        {0x3592e29c72839ba0ull, 0x8e7ed338c20bbbd0ull, 0xb46331cb5710748bull},
        {0x3592e29c72839ba0ull, 0xcca43d2b36448ec3ull, 0x4a4555d3ef726624ull},
    },
};

// Renders one fixture from scratch: the same seed rebuilds the same pixels, the conversion covers
// the whole image at its own size, and the hash is taken over the 1-bit result. The success check
// is an EXPECT because the ASSERT macros cannot be used in a function that returns a value.
uint64_t RenderHash(const Fixture& f, uint32_t seed, int32_t renderType, int32_t intensity) {
    const int channels = f.type == RIP_TYPE_RGB ? 3 : 1;
    const std::vector<uint8_t> px = Pixels(f.w, f.h, channels, f.fill, seed);
    Image src = Make(f.type, f.w, f.h, px.data());
    Image bw = Make(RIP_TYPE_BW, f.w, f.h);
    rt::Rs rs = rt::MakeRs(renderType, intensity);
    EXPECT_EQ(RIPConvertImageToImage(rs.get(), bw.get(), 0, 0, src.get(), 0, 0, f.w, f.h), 1);
    return Fnv1a(rt::Bits(bw.get()));
}

// With one thread and with every thread the bits are the same.
class DitherGolden : public ::testing::TestWithParam<int32_t> {
protected:
    // The thread limit is set without any handle and so outlives the test; TearDown puts it back
    // to 0, the value the suite names AllThreads, to keep it from leaking into later tests.
    void SetUp() override { RIPSetMaxThreads(GetParam()); }
    void TearDown() override { RIPSetMaxThreads(0); }
};

// All three settings are compared with the same table, which is how they are shown to agree with
// each other. The names come out as OneThread, AllThreads and Threads7.
INSTANTIATE_TEST_SUITE_P(Threads, DitherGolden, ::testing::Values(1, 0, 7),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return info.param == 1   ? std::string("OneThread")
                                    : info.param == 0 ? std::string("AllThreads")
                                                      : "Threads" + std::to_string(info.param);
                         });

TEST_P(DitherGolden, ErrorDiffusionBitsAreUnchanged) {
    // When the variable is set, even to an empty value, the hashes are printed in the brace layout
    // of kGolden and not compared. The table then appears once for each thread setting that is
    // run.
    const bool print = std::getenv("EVK_PRINT_DITHER_GOLDEN") != nullptr;
    for (size_t fi = 0; fi < std::size(kFixtures); ++fi) {
        const Fixture& f = kFixtures[fi];
        if (print) std::printf("    {\n");
        for (size_t ti = 0; ti < std::size(kRenderTypes); ++ti) {
            if (print) std::printf("        {");
            for (size_t ii = 0; ii < std::size(kIntensities); ++ii) {
                // The seed depends on the fixture alone, so within one fixture a difference
                // between hashes comes from the render type or the intensity and not from the
                // pixels.
                const uint64_t h = RenderHash(f, 0x9e3779b9u + static_cast<uint32_t>(fi), kRenderTypes[ti],
                                              kIntensities[ii]);
                if (print)
                    std::printf("0x%016llxull, ", static_cast<unsigned long long>(h));
                else
                    EXPECT_EQ(h, kGolden[fi][ti][ii])
                        << f.name << " render type " << kRenderTypes[ti] << " intensity " << kIntensities[ii];
            }
            if (print) std::printf("},\n");
        }
        if (print) std::printf("    },\n");
    }
}

} // namespace
