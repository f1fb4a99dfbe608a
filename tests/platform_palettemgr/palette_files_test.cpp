// Palette files: a file that is not read says why (missing, no regular file,
// too large, not a palette), the size limit holds at its edge, and a write
// that the file writer refuses keeps the file and leaves the reason.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/palettemgr/palettemgr.h"
#include "platform/strings/vtlstring.h"
#include "platform/utils/guid.h"
#include "platform/utils/safefile.h"
#include "support/test_app.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// A valid palette file of exactly size bytes (blanks fill it up).
std::string PaletteText(size_t size) {
    const std::string head = "<palette name=\"p\" guid=\"" +
                             VtlPlatform::ToUtf8(VtlUtils::Guid::Generate().ToString().str()) +
                             "\"><color r=\"1\" g=\"2\" b=\"3\"/>";
    const std::string tail = "</palette>\n";
    return head + std::string(size - head.size() - tail.size(), ' ') + tail;
}

class PaletteFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeScratchDir(std::string("palette-files-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    // The reason LoadPaletteFile gives ("" when it read the file).
    std::string Refusal(const fs::path& file) {
        VtlStringT refusal;
        WClrPalette* p = WClrPaletteMgr::Instance().LoadPaletteFile(VtlStringT(file.wstring()), &refusal);
        return p ? std::string() : VtlPlatform::ToUtf8(refusal.str());
    }
    fs::path dir;
};

// Each refusal names its own reason.
TEST_F(PaletteFiles, AFileThatIsNotReadSaysWhy) {
    ASSERT_EQ(::mkfifo((dir / "fifo.xml").c_str(), 0600), 0);
    fs::create_directories(dir / "folder.xml");
    Put(dir / "huge.xml", PaletteText(3'400'000));
    Put(dir / "bad.xml", "<palette><color r=\"300\"/></palette>");
    Put(dir / "text.xml", "not xml at all");
    const std::string tooLarge = "it is larger than a palette file can be (" +
                                 std::to_string(WClrPaletteMgr::kMaxFileBytes) + " bytes)";
    struct Case {
        const char* name;
        std::string refusal;
    } cases[] = {
        {"missing.xml", "there is no such file"},      {"fifo.xml", "it is a FIFO, not a file"},
        {"folder.xml", "it is a folder, not a file"},  {"huge.xml", tooLarge},
        {"bad.xml", "it is not a valid palette file"}, {"text.xml", "it is not a valid palette file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Refusal(dir / c.name), c.refusal);
    }
}

// A palette file of the limit's size is read; one byte more is refused.
TEST_F(PaletteFiles, TheSizeLimitHoldsAtItsEdge) {
    const size_t limit = WClrPaletteMgr::kMaxFileBytes;
    EXPECT_EQ(limit, size_t(1) << 20);
    Put(dir / "edge.xml", PaletteText(limit));
    Put(dir / "over.xml", PaletteText(limit + 1));
    EXPECT_EQ(Refusal(dir / "edge.xml"), "");
    EXPECT_NE(Refusal(dir / "over.xml").find("larger than a palette file can be"), std::string::npos);
}

// A read-only palette file and a loop of links are kept by WritePalette,
// which fails and leaves the writer's reason.
TEST_F(PaletteFiles, AWriteTheFileWriterRefusesKeepsTheFileAndItsReason) {
    WClrPaletteMgr& mgr = WClrPaletteMgr::Instance();
    Put(dir / "ro.xml", "old");
    ASSERT_EQ(::chmod((dir / "ro.xml").c_str(), 0444), 0);
    fs::create_symlink("loop.xml", dir / "loop.xml");
    struct Case {
        const char* name;
        const char* reason;
    } cases[] = {{"ro.xml", SafeFile::kReadOnlyProblem}, {"loop.xml", SafeFile::kLoopProblem}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WClrPalette* p = mgr.AddPalette(VtlUtils::Guid::Generate(), L"p", {{1, 2, 3}});
        ASSERT_NE(p, nullptr);
        p->SetPath(VtlStringT((dir / c.name).wstring()));
        (void)SafeFile::TakeLastWriteProblem();
        EXPECT_EQ(mgr.WritePalette(p, 1), 0);
        EXPECT_EQ(SafeFile::TakeLastWriteProblem(), c.reason);
    }
    EXPECT_EQ(Read(dir / "ro.xml"), "old");
    EXPECT_TRUE(fs::is_symlink(dir / "loop.xml"));
}

} // namespace
