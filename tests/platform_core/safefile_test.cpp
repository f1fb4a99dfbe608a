// The one way files are read and written: regular files only, refused at
// once otherwise; unique temporaries renamed over the target, the target's
// permissions kept, links written through, dead writers' temporaries removed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/imaging/imaging.h"
#include "platform/palettemgr/palettemgr.h"
#include "platform/utils/guid.h"
#include "platform/utils/safefile.h"
#include "platform/win32/winbase.h"
#include "support/test_app.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in the folder other than the given ones.
std::vector<std::string> Others(const fs::path& dir, const std::vector<std::string>& known) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (std::find(known.begin(), known.end(), n) == known.end()) out.push_back(n);
    }
    return out;
}

std::wstring W(const fs::path& p) {
    return p.wstring();
}

class SafeFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeScratchDir(std::string("safefile-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    fs::path dir;
};

// Every reader refuses a FIFO, a device and a folder at once (a FIFO opened
// for reading would wait for a writer for ever).
TEST_F(SafeFiles, EveryReaderRefusesFifosDevicesAndFoldersAtOnce) {
    const fs::path fifo = dir / "fifo.cpd";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(dir / "folder.cik");
    struct Reader {
        const char* name;
        std::function<bool(const fs::path&)> reads; // true when the reader took the file
    } readers[] = {
        {"whole file",
         [](const fs::path& p) {
             std::string s;
             return bool(SafeFile::ReadWhole(p, 1 << 20, s));
         }},
        {"duotone file",
         [](const fs::path& p) {
             DUOTONEEVK r{};
             return DUOLoadDuotoneFile(&r, W(p).c_str()) == 1;
         }},
        {"ink file",
         [](const fs::path& p) {
             LINEINFODUO i{};
             return DUOLoadInkFile(&i, W(p).c_str()) == 1;
         }},
        {"palette file",
         [](const fs::path& p) {
             return WClrPaletteMgr::Instance().LoadPaletteFile(VtlStringT(W(p))) != nullptr;
         }},
        {"profile",
         [](const fs::path& p) {
             wchar_t buf[16];
             GetPrivateProfileStringW(L"S", L"k", L"default", buf, 16, W(p).c_str());
             return std::wstring(buf) != L"default";
         }},
    };
    for (const fs::path& bad : {fifo, fs::path("/dev/zero"), dir / "folder.cik"})
        for (const auto& r : readers) {
            SCOPED_TRACE(std::string(r.name) + " of " + bad.string());
            const auto start = std::chrono::steady_clock::now();
            EXPECT_FALSE(r.reads(bad));
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        }
    SafeFile::ReadResult result;
    EXPECT_LT(SafeFile::OpenForReading(fifo, result), 0);
    EXPECT_EQ(result.status, SafeFile::ReadStatus::NotRegular);
    EXPECT_EQ(result.problem, "it is a FIFO, not a file");
    EXPECT_EQ(SafeFile::NotAFileProblem("/dev/null"), "it is a device, not a file");
    EXPECT_EQ(SafeFile::NotAFileProblem((dir / "folder.cik").string()), "it is a folder, not a file");
    EXPECT_EQ(SafeFile::NotAFileProblem((dir / "missing").string()), "");
}

// A write keeps the target's permissions, writes through a link (the link
// stays, the file it names is replaced), and leaves nothing else behind.
TEST_F(SafeFiles, WritesKeepPermissionsAndGoThroughLinks) {
    const fs::path real = dir / "real.cpd", link = dir / "link.cpd";
    ASSERT_EQ(SafeFile::WriteAtomically(real.string(), "one"), "");
    ::chmod(real.c_str(), 0604);
    fs::create_symlink("real.cpd", link);
    ASSERT_EQ(SafeFile::WriteAtomically(link.string(), "two"), "");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(real), "two");
    struct stat st;
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    EXPECT_TRUE(Others(dir, {"real.cpd", "link.cpd"}).empty());
    // A dangling link names the file to make.
    fs::create_symlink("made.cpd", dir / "dangling.cpd");
    ASSERT_EQ(SafeFile::WriteAtomically((dir / "dangling.cpd").string(), "new"), "");
    EXPECT_EQ(Read(dir / "made.cpd"), "new");
    // What cannot be written says why and changes nothing.
    EXPECT_NE(SafeFile::WriteAtomically((dir / "missing" / "x.cpd").string(), "x"), "");
    fs::create_directories(dir / "folder.cpd");
    EXPECT_EQ(SafeFile::WriteAtomically((dir / "folder.cpd").string(), "x"), "it is a folder, not a file");
    EXPECT_NE(SafeFile::WriteAtomically((dir / std::string(300, 'n')).string(), "x").find("longer than"),
              std::string::npos);
}

// Many palette saves at once all succeed, and a link planted where a fixed
// temporary name would be is never written through.
TEST_F(SafeFiles, ConcurrentPaletteSavesAllSucceedAndPlantedLinksAreIgnored) {
    const fs::path target = dir / "custom.xml", victim = dir / "victim.txt";
    std::ofstream(victim) << "keep";
    fs::create_symlink(victim, dir / "custom.xml.tmp");
    fs::create_symlink(victim, dir / ".custom.xml.tmp");
    constexpr int kSavers = 16, kSaves = 15;
    std::vector<pid_t> children;
    for (int s = 0; s < kSavers; ++s) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            WClrPaletteMgr& mgr = WClrPaletteMgr::Instance();
            int failed = 0;
            for (int i = 0; i < kSaves; ++i) {
                WClrPalette* p = mgr.AddPalette(VtlUtils::Guid::Generate(), L"p",
                                                {{uint8_t(s), uint8_t(i), 0}, {1, 2, 3}});
                p->SetPath(VtlStringT(W(target)));
                failed += mgr.WritePalette(p, 0) == 1 ? 0 : 1;
            }
            ::_exit(failed);
        }
        children.push_back(child);
    }
    int failures = 0;
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        failures += WIFEXITED(status) ? WEXITSTATUS(status) : kSaves;
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(Read(victim), "keep");
    EXPECT_NE(WClrPaletteMgr::Instance().LoadPaletteFile(VtlStringT(W(target))), nullptr);
    EXPECT_TRUE(Others(dir, {"custom.xml", "victim.txt", "custom.xml.tmp", ".custom.xml.tmp"}).empty());
}

// Writers killed at any point leave temporaries that the next write removes.
TEST_F(SafeFiles, TheNextWriteRemovesTheTemporariesOfKilledWriters) {
    const fs::path target = dir / "d.cpd";
    const std::string big(1 << 20, 'x');
    for (int round = 0; round < 40; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            for (;;)
                SafeFile::WriteAtomically(target.string(), big);
        ::usleep(300 + 173 * round % 1200);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    ASSERT_EQ(SafeFile::WriteAtomically(target.string(), "done"), "");
    EXPECT_EQ(Read(target), "done");
    EXPECT_TRUE(Others(dir, {"d.cpd"}).empty());
}

TEST(SafeFilePaths, LimitsOfTheSystem) {
    EXPECT_EQ(SafeFile::PathLimitProblem("/tmp/" + std::string(255, 'a') + "/" + std::string(255, 'b')), "");
    EXPECT_NE(SafeFile::PathLimitProblem("/tmp/" + std::string(256, 'a')), "");
    std::string deep;
    while (deep.size() < PATH_MAX)
        deep += "/" + std::string(100, 'd');
    EXPECT_NE(SafeFile::PathLimitProblem(deep), "");
}

} // namespace
