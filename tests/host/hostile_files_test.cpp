// Damaged and hostile image files: each is refused with a message before it
// costs memory, and a loop over mutated PNG and JPEG files reads or refuses
// every one of them within a memory cap.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/imageio.h"
#include "host/jpeg_writer.h"
#include "platform/raster/rip.h"
#include "support/test_app.h"

extern char** environ;

using namespace evkhost;

namespace {

using Bytes = std::string;

Bytes ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), {});
}

void WriteBytes(const std::filesystem::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary).write(b.data(), std::streamsize(b.size()));
}

// The offset of the frame header's height field (SOF0 or SOF2), or npos.
size_t FrameSizeOffset(const Bytes& jpeg) {
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (uint8_t(jpeg[i]) == 0xFF && (uint8_t(jpeg[i + 1]) == 0xC0 || uint8_t(jpeg[i + 1]) == 0xC2))
            return i + 5;
    return Bytes::npos;
}

Bytes WithFrameSize(Bytes jpeg, int w, int h) {
    size_t at = FrameSizeOffset(jpeg);
    jpeg[at] = char(h >> 8), jpeg[at + 1] = char(h);
    jpeg[at + 2] = char(w >> 8), jpeg[at + 3] = char(w);
    return jpeg;
}

Bytes Be32(uint32_t v) {
    return Bytes{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

uint32_t Crc(const Bytes& data) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// A PNG chunk with its length and CRC.
Bytes Chunk(const char* type, const Bytes& data) {
    Bytes body = Bytes(type, 4) + data;
    return Be32(uint32_t(data.size())) + body + Be32(Crc(body));
}

const Bytes kPngSignature("\x89PNG\r\n\x1a\n", 8);

Bytes Ihdr(uint32_t w, uint32_t h, int depth, int colour) {
    return Chunk("IHDR", Be32(w) + Be32(h) + Bytes{char(depth), char(colour), 0, 0, 0});
}

// A raster image of the type with a small pattern, written as PNG.
Bytes MakePng(const std::filesystem::path& dir, uint32_t type, int w, int h) {
    const RIPImageTypeInfo* info = RIPGetImageTypeInfo(type);
    const size_t rowBytes = (size_t(w) * info->bitsPerPixel + 7) / 8;
    std::vector<uint8_t> data(rowBytes * size_t(h));
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 13 + i / rowBytes * 7);
    RasterPtr image;
    if (type == RIP_TYPE_PAL8) {
        __RPALETTE* pal = RIPCreatePalette(RIP_PALETTE_RGB, 256);
        for (int i = 0; i < 256; ++i)
            RIPSetPaletteEntry(pal, i, BYTE(i), BYTE(255 - i), BYTE(i * 3));
        image.reset(
            RIPCreatePalettedImageEx2(pal, w, h, 8, 1, 2834646, 2834646, 0, nullptr, data.data(), nullptr));
    } else {
        image.reset(RIPCreateImageEx2(type, w, h, 2834646, 2834646, 0, nullptr, data.data(), nullptr));
    }
    const auto path = dir / "seed.png";
    WritePngFile(image.get(), path);
    return ReadBytes(path);
}

// Reads the file: "" when it was read, else the message.
std::string ReadProblem(const std::filesystem::path& p) {
    try {
        RasterPtr image = ReadImageFile(p);
        return image ? "" : "no image";
    } catch (const ImageError& e) {
        return e.what();
    }
}

class HostileFiles : public ::testing::Test {
protected:
    std::filesystem::path dir = MakeScratchDir("host-hostile");
};

TEST_F(HostileFiles, DamagedAndHostileFilesAreRefusedWithAMessage) {
    const Bytes jpeg = MakeJpeg(64, 48, false, false);
    const Bytes progressive = MakeJpeg(64, 48, true, false);
    const Bytes grayProgressive = MakeJpeg(64, 48, true, true);
    Bytes corrupt = jpeg;
    for (size_t i = corrupt.size() / 2; i < corrupt.size() / 2 + 40; ++i)
        corrupt[i] = char(0xFF); // markers where the scan data was

    // A paletted PNG of four entries whose pixels index entry 9.
    Bytes pastPalette = kPngSignature + Ihdr(2, 1, 8, 3) + Chunk("PLTE", Bytes(12, '\x40'));
    {
        // zlib stream of the one row: filter 0, indexes 1 and 9 (stored block).
        Bytes raw{0, 1, 9};
        uint32_t a = 1, b = 0;
        for (unsigned char ch : raw)
            a = (a + ch) % 65521, b = (b + a) % 65521;
        Bytes z = Bytes{0x78, 0x01, 0x01, 0x03, 0x00, char(0xFC), char(0xFF)} + raw + Be32(b << 16 | a);
        pastPalette += Chunk("IDAT", z) + Chunk("IEND", "");
    }
    // 101 bytes whose text chunk claims 1.9 GB.
    Bytes bigText = kPngSignature + Ihdr(1, 1, 8, 0) + Be32(0x71000000u) + "tEXt" + "Title";
    bigText.resize(101, 'x');

    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"cut.jpg", jpeg.substr(0, jpeg.size() * 2 / 3),
         "not a readable JPEG file (Premature end of JPEG file)"},
        {"corrupt.jpg", corrupt, "not a readable JPEG file (Corrupt JPEG data"},
        {"huge-claim.jpg", WithFrameSize(jpeg.substr(0, 264), 16384, 16384), "not a readable JPEG file"},
        {"huge-claim-whole.jpg", WithFrameSize(jpeg, 16384, 16384), "cannot hold an image of 16384 x 16384"},
        {"huge-claim-progressive.jpg", WithFrameSize(progressive.substr(0, 634), 16384, 16384),
         "the file is cut or damaged: 634 bytes cannot hold an image of 16384 x 16384"},
        {"gray-claim-progressive.jpg", WithFrameSize(grayProgressive, 16384, 16384),
         "the file is cut or damaged"},
        {"too-wide.jpg", WithFrameSize(jpeg, 65500, 8000),
         "the image is too large (65500 x 8000; the host reads at most 268435456 pixels, 65535 a side)"},
        {"too-wide.png", kPngSignature + Ihdr(70000, 1, 8, 0) + Chunk("IEND", ""),
         "the image is too large (70000 x 1; the host reads at most 268435456 pixels, 65535 a side)"},
        {"too-many.png", kPngSignature + Ihdr(20000, 20000, 8, 0) + Chunk("IEND", ""),
         "the image is too large (20000 x 20000"},
        {"claims-much.png",
         kPngSignature + Ihdr(16000, 16000, 8, 2) + Chunk("IDAT", "xx") + Chunk("IEND", ""),
         "the file is cut or damaged"},
        {"big-text.png", bigText, "not a readable PNG file"},
        {"past-palette.png", pastPalette, "a pixel indexes entry 9 of a palette of 4 entries"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir / c.name, c.bytes);
        std::string m = ReadProblem(dir / c.name);
        EXPECT_NE(m.find((dir / c.name).string()), std::string::npos) << m;
        EXPECT_NE(m.find(c.message), std::string::npos) << m;
    }
    // The untouched files and a valid PNG wider than 16384 pixels are read.
    WriteBytes(dir / "good.jpg", jpeg);
    WriteBytes(dir / "good-progressive.jpg", progressive);
    WriteBytes(dir / "wide.png", MakePng(dir, RIP_TYPE_GRAY8, 20000, 2));
    for (const char* name : {"good.jpg", "good-progressive.jpg", "wide.png"})
        EXPECT_EQ(ReadProblem(dir / name), "") << name;
    EXPECT_EQ(RIPGetWidth(ReadImageFile(dir / "wide.png").get()), 20000);
}

// A write that fails leaves the old file as it was and no temporary beside it.
TEST_F(HostileFiles, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    const auto target = dir / "out.png";
    WriteBytes(target, "old contents");
    EXPECT_THROW(WriteFileAtomically(target,
                                     [](const std::filesystem::path& tmp) -> std::string {
                                         WriteBytes(tmp, "half a fi");
                                         return "No space left on device";
                                     }),
                 ImageError);
    EXPECT_THROW(WriteFileAtomically(target,
                                     [](const std::filesystem::path&) -> std::string {
                                         throw std::runtime_error("the writer failed");
                                     }),
                 std::runtime_error);
    EXPECT_EQ(ReadBytes(target), "old contents");
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
    try {
        WriteFileAtomically(target, [](const std::filesystem::path&) { return std::string("disk full"); });
    } catch (const ImageError& e) {
        EXPECT_EQ(std::string(e.what()), target.string() + ": cannot write the file (disk full)");
    }
    WriteFileAtomically(target, [](const std::filesystem::path& tmp) {
        WriteBytes(tmp, "new");
        return std::string();
    });
    EXPECT_EQ(ReadBytes(target), "new");
}

// ---------------------------------------------------------------------------
// The fuzz loop runs in a child process of this program with a memory cap:
// an address-space limit, or, under AddressSanitizer (which needs its
// address space), the sanitizer's largest allocation.
// ---------------------------------------------------------------------------

constexpr int kFuzzRounds = 1500;
constexpr double kFuzzSeconds = 40; // the loop stops early rather than run long

Bytes Mutate(const Bytes& seed, std::mt19937& rng) {
    Bytes b = seed;
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    int edits = 1 + int(pick(4));
    for (int e = 0; e < edits && !b.empty(); ++e) {
        switch (pick(7)) {
        case 0: // flip a bit
            b[pick(b.size())] ^= char(1 << pick(8));
            break;
        case 1: // a random byte
            b[pick(b.size())] = char(pick(256));
            break;
        case 2: // cut the file
            b.resize(pick(b.size()) + 1);
            break;
        case 3: { // a large number over four bytes (lengths, sizes)
            size_t at = pick(b.size());
            const uint32_t v[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x71000000u, 0x4000u, 0xFFFFu, 0};
            Bytes n = Be32(v[pick(6)]);
            for (size_t k = 0; k < 4 && at + k < b.size(); ++k)
                b[at + k] = n[k];
            break;
        }
        case 4: { // repeat a piece
            size_t from = pick(b.size()), len = std::min<size_t>(pick(64) + 1, b.size() - from);
            b.insert(pick(b.size()), b.substr(from, len));
            break;
        }
        case 5: { // a chunk that claims another length (PNG)
            std::vector<size_t> lengths;
            for (size_t at = 8; at + 8 <= b.size();) {
                lengths.push_back(at);
                uint32_t len = uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
                               uint32_t(uint8_t(b[at + 2])) << 8 | uint8_t(b[at + 3]);
                if (len > b.size()) break;
                at += 12 + len;
            }
            if (b.compare(0, 8, kPngSignature) == 0 && !lengths.empty()) {
                const uint32_t v[] = {0x71000000u, 0x7FFFFFFFu, 0x00FFFFFFu, uint32_t(pick(1 << 16))};
                Bytes n = Be32(v[pick(4)]);
                size_t at = lengths[pick(lengths.size())];
                for (size_t k = 0; k < 4 && at + k < b.size(); ++k)
                    b[at + k] = n[k];
            }
            break;
        }
        default: // a frame of another size (JPEG)
            if (FrameSizeOffset(b) != Bytes::npos) b = WithFrameSize(b, int(pick(65536)), int(pick(65536)));
            break;
        }
    }
    return b;
}

TEST(ImageFuzz, ChildLoop) {
    if (!std::getenv("EVK_FUZZ_CHILD")) GTEST_SKIP() << "runs inside MutatedFilesAreReadOrRefused";
    auto dir = MakeScratchDir("host-fuzz-child");
    std::vector<Bytes> seeds = {MakeJpeg(40, 30, false, false), MakeJpeg(33, 17, true, false),
                                MakeJpeg(24, 24, false, true)};
    for (uint32_t type :
         {RIP_TYPE_BW, RIP_TYPE_GRAY8, RIP_TYPE_GRAY16, RIP_TYPE_PAL8, RIP_TYPE_RGB, RIP_TYPE_RGB48})
        seeds.push_back(MakePng(dir, type, 21, 13));
    // One with a text chunk after its header (chunks that libpng allocates whole).
    Bytes texts = seeds.back();
    texts.insert(33, Chunk("tEXt", Bytes("Title\0a test picture", 20)) + Chunk("zTXt", Bytes("Note\0\0", 6)));
    seeds.push_back(texts);
    std::mt19937 rng(20261226);
    const auto start = std::chrono::steady_clock::now();
    int read = 0, refused = 0;
    for (int i = 0; i < kFuzzRounds; ++i) {
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > kFuzzSeconds)
            break;
        const Bytes& seed = seeds[size_t(i) % seeds.size()];
        WriteBytes(dir / "case", Mutate(seed, rng));
        try {
            RasterPtr image = ReadImageFile(dir / "case");
            ASSERT_TRUE(image);
            // What was read can be written back.
            WritePngFile(image.get(), dir / "back.png");
            ++read;
        } catch (const ImageError& e) {
            // The reader's limits keep every refusal short of running out of memory.
            EXPECT_EQ(std::string(e.what()).find("out of memory"), std::string::npos) << e.what();
            ++refused;
        }
    }
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}

TEST(ImageFuzz, MutatedFilesAreReadOrRefused) {
    constexpr rlim_t kCap = rlim_t(2) << 30; // address space without the sanitizer
    std::vector<std::string> env;
    bool asan = false;
#if defined(__SANITIZE_ADDRESS__)
    asan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    asan = true; // clang's spelling
#endif
#endif
    std::string asanOptions = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) env.emplace_back(*e);
    env.push_back("EVK_FUZZ_CHILD=1");
    // No single allocation above 1 GB: one would end the child with a report.
    env.push_back("ASAN_OPTIONS=" + asanOptions + (asanOptions.empty() ? "" : ":") +
                  "max_allocation_size_mb=1024:allocator_may_return_null=0");
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    std::string filter = "--gtest_filter=ImageFuzz.ChildLoop";
    char* argv[] = {self, filter.data(), nullptr};
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!asan) {
            rlimit cap{kCap, kCap};
            ::setrlimit(RLIMIT_AS, &cap);
        }
        ::execve(self, argv, envp.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the fuzz child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the fuzz child failed (its output is above)";
}

} // namespace
