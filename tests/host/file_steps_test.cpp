// The host's steps that write or read a file of the user's (save,
// palette-save, duotone-save, palette-load): one rule for every writer (a
// read-only target or a loop of links is kept, the step says why and the run
// ends with exit code 2), and every refusal names its reason.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/imageio.h"
#include "host/run.h"
#include "in_process.h"
#include "host/testimage.h"
#include "platform/raster/rip.h"
#include "support/test_app.h"

using namespace evkhost;
namespace fs = std::filesystem;

namespace {

class FileSteps : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeScratchDir(std::string("file-steps-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        const RgbPicture p = MakeTestPicture(48, 32);
        RasterPtr img = MakeImageFromPixels(RIP_TYPE_RGB, p.width, p.height, 0, [&p](int x, int y) {
            const uint8_t* px = &p.rgb[(size_t(y) * p.width + x) * 3];
            return 0xFF000000u | uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
        });
        WritePngFile(img.get(), dir / "in.png");
    }

    InProcessRun Run(const std::string& dialog, const std::string& step) {
        std::vector<std::string> args = {"evkhost", "--dialog", dialog, "--home", (dir / "home").string(),
                                         "-e",      step,       "-e",   "ok",     (dir / "in.png").string()};
        return RunHostMain(std::move(args));
    }

    fs::path dir;
};

struct Writer {
    const char* dialog;
    const char* verb;
    const char* file;
};
const Writer kWriters[] = {
    {"1bit", "save", "out.png"},
    {"paletted", "palette-save", "pal.xml"},
    {"duotone", "duotone-save", "duo.cpd"},
};

// Every writer keeps a read-only target as it was, and a loop of links with
// every link; the step says why and the run ends with exit code 2. A target
// with write permission is written, its mode kept.
TEST_F(FileSteps, EveryWriterKeepsAReadOnlyTargetAndALoopOfLinks) {
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.verb);
        const fs::path target = dir / w.file;
        std::ofstream(target) << "the user's own";
        ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
        InProcessRun r = Run(w.dialog, std::string(w.verb) + " " + target.string());
        EXPECT_EQ(r.code, 2) << r.out << r.err;
        EXPECT_TRUE(Contains(r.err, target.string() + ": ") && Contains(r.err, "the file is read-only"))
            << r.err;
        EXPECT_EQ(ReadBytes(target), "the user's own");

        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        r = Run(w.dialog, std::string(w.verb) + " " + target.string());
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_NE(ReadBytes(target), "the user's own");
        struct stat st {};
        ::stat(target.c_str(), &st);
        EXPECT_EQ(st.st_mode & 07777, 0640u);

        const fs::path loop = dir / (std::string("loop-") + w.file),
                       other = dir / (std::string("other-") + w.file);
        fs::create_symlink(other.filename(), loop);
        fs::create_symlink(loop.filename(), other);
        r = Run(w.dialog, std::string(w.verb) + " " + loop.string());
        EXPECT_EQ(r.code, 2) << r.out << r.err;
        EXPECT_TRUE(Contains(r.err, "it is a loop of symbolic links")) << r.err;
        EXPECT_TRUE(fs::is_symlink(loop) && fs::is_symlink(other));
        EXPECT_EQ(fs::read_symlink(loop), other.filename());
    }
}

// A palette save that fails says why, as the duotone steps do.
TEST_F(FileSteps, AFailedPaletteSaveSaysWhy) {
    const fs::path missing = dir / "no-folder" / "pal.xml";
    const InProcessRun r = Run("paletted", "palette-save " + missing.string());
    EXPECT_EQ(r.code, 2) << r.out << r.err;
    EXPECT_TRUE(Contains(r.err, "not saved: " + missing.string() + ": No such file or directory")) << r.err;
    EXPECT_FALSE(Contains(r.out, "palette saved")) << r.out;
}

// palette-load names the real reason a file is not read.
TEST_F(FileSteps, PaletteLoadSaysWhyAFileIsNotRead) {
    ASSERT_EQ(::mkfifo((dir / "fifo.xml").c_str(), 0600), 0);
    std::ofstream(dir / "huge.xml") << std::string(3'400'000, ' ');
    std::ofstream(dir / "bad.xml") << "<palette><color r=\"300\"/></palette>";
    struct Case {
        const char* file;
        const char* reason;
    } cases[] = {
        {"missing.xml", "there is no such file"},
        {"fifo.xml", "it is a FIFO, not a file"},
        {"huge.xml", "it is larger than a palette file can be"},
        {"bad.xml", "it is not a valid palette file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const InProcessRun r = Run("paletted", "palette-load " + (dir / c.file).string());
        EXPECT_EQ(r.code, 2) << r.out << r.err;
        EXPECT_TRUE(Contains(r.err, (dir / c.file).string() + ": " + c.reason)) << r.err;
    }
}

} // namespace
