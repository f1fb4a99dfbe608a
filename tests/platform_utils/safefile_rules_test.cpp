// The rules every writer follows: only the program's own temporaries are
// removed (the user's hidden files that look like them stay), a read-only
// target or a loop of links is kept with the reason, and the update lock
// holds in a folder that may be written but not read. The permission cases
// run as an ordinary user: as themselves when the tests are, in a child that
// gives up the superuser's rights when they are not.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/utils/safefile.h"
#include "support/test_app.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;
constexpr int kSkipped = 77;

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.insert(e.path().filename().string());
    return out;
}

mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// Runs body in a child process as an ordinary user (the superuser gives up
// its rights and becomes nobody, owning the folder); the child's exit code:
// 0 when body returned true, kSkipped when the folder cannot be reached.
int AsOrdinaryUser(const fs::path& dir, const std::function<bool()>& body) {
    const bool root = ::geteuid() == 0;
    if (root && ::chown(dir.c_str(), kNobody, kNobody) != 0) return kSkipped;
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(kSkipped);
        if (::access(dir.c_str(), W_OK | X_OK) != 0) ::_exit(kSkipped);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

#define EXPECT_AS_ORDINARY_USER(dir, body)                                                                   \
    do {                                                                                                     \
        const int code_ = AsOrdinaryUser(dir, body);                                                         \
        if (code_ == kSkipped) {                                                                             \
            GTEST_SKIP() << "no ordinary user can reach " << (dir);                                          \
        }                                                                                                    \
        EXPECT_EQ(code_, 0);                                                                                 \
    } while (0)

class SafeFileRules : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeScratchDir(std::string("safefile-rules-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        // Give the folder back so that it can be removed.
        ::chmod(dir.c_str(), 0755);
    }
    fs::path dir;
};

// Hidden files of the user's whose names look like temporaries stay through
// every write; only temporaries with the program's mark that no writer holds
// are removed.
TEST_F(SafeFileRules, OnlyTheProgramsOwnDeadTemporariesAreRemoved) {
    const std::vector<std::string> users = {
        ".effects.ini.backup",      ".photo.png.backup", ".p.xml.Backup", ".p.xml.Ab12Cd",
        ".p.xml.backup-2024abc",    // as long as a temporary's name
        ".photo.png.evk-tmp-",      // no letters after the mark
        ".p.xml.evk-tmp-Ab12C!",    // not six letters or digits
        ".p.xml.evk-tmp-Ab12Cd7",   // seven
        "p.xml.evk-tmp-Ab12Cd",     // not hidden
        ".other.xml.evk-tmp-Ab12Cd" // another file's
    };
    const std::vector<std::string> dead = {".effects.ini.evk-tmp-Ab12Cd", ".photo.png.evk-tmp-zzzzzz",
                                           ".p.xml.evk-tmp-000000"};
    for (const std::string& name : users)
        Put(dir / name, "the user's " + name);
    for (const std::string& name : dead)
        Put(dir / name, "cut");
    for (const char* target : {"effects.ini", "photo.png", "p.xml"})
        for (int round = 0; round < 2; ++round)
            ASSERT_EQ(SafeFile::WriteAtomically((dir / target).string(), "new"), "") << target;
    std::set<std::string> expected = {"effects.ini", "photo.png", "p.xml"};
    expected.insert(users.begin(), users.end());
    EXPECT_EQ(Names(dir), expected);
    for (const std::string& name : users)
        EXPECT_EQ(Read(dir / name), "the user's " + name);
}

// Writers killed at any point leave only temporaries with the mark, and the
// next write removes every one of them.
TEST_F(SafeFileRules, KilledWritersLeaveMarkedTemporariesThatTheNextWriteRemoves) {
    const fs::path target = dir / "photo.png";
    Put(dir / ".photo.png.backup", "mine");
    const std::string big(1 << 20, 'x');
    for (int round = 0; round < 30; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            for (;;)
                SafeFile::WriteAtomically(target.string(), big);
        ::usleep(300 + 173 * round % 1200);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    for (const std::string& name : Names(dir)) {
        if (name != "photo.png" && name != ".photo.png.backup") {
            EXPECT_EQ(name.rfind(".photo.png.evk-tmp-", 0), 0u) << name;
        }
    }
    ASSERT_EQ(SafeFile::WriteAtomically(target.string(), "done"), "");
    EXPECT_EQ(Names(dir), (std::set<std::string>{"photo.png", ".photo.png.backup"}));
    EXPECT_EQ(Read(dir / ".photo.png.backup"), "mine");
}

// A file whose mode has no write bit is kept by every writer, whoever runs
// it; a link to one too. A file with a write bit is written, its mode kept.
TEST_F(SafeFileRules, AReadOnlyTargetIsKeptWithTheReason) {
    struct Case {
        mode_t mode;
        bool readOnly;
    } cases[] = {{0444, true},  {0400, true},  {0555, true}, {0000, true},
                 {0644, false}, {0200, false}, {0600, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode));
        const fs::path target = dir / ("t" + std::to_string(c.mode) + ".xml");
        const fs::path link = dir / ("l" + std::to_string(c.mode) + ".xml");
        Put(target, "old");
        fs::create_symlink(target.filename(), link);
        ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
        for (const fs::path& path : {target, link}) {
            const std::string problem = SafeFile::WriteAtomically(path.string(), "new");
            EXPECT_EQ(SafeFile::WriteProblem(path.string()), c.readOnly ? SafeFile::kReadOnlyProblem : "");
            if (c.readOnly) {
                EXPECT_EQ(problem, SafeFile::kReadOnlyProblem);
                EXPECT_EQ(SafeFile::TakeLastWriteProblem(), SafeFile::kReadOnlyProblem);
                EXPECT_EQ(SafeFile::TakeLastWriteProblem(), "") << "taken once";
            } else {
                EXPECT_EQ(problem, "");
            }
            ::chmod(target.c_str(), 0600);
            EXPECT_EQ(Read(target), c.readOnly ? "old" : "new");
            ::chmod(target.c_str(), c.mode);
            EXPECT_EQ(ModeOf(target), c.mode);
            EXPECT_TRUE(fs::is_symlink(link));
        }
    }
    // Only the targets and the links: no temporary is left.
    EXPECT_EQ(Names(dir).size(), 2 * std::size(cases));
}

// As an ordinary user, who could replace the file with the folder's
// permission alone: a file of the user's without write permission, and a
// file of another user's that grants this one no write, are both kept.
TEST_F(SafeFileRules, AnOrdinaryUserKeepsAFileWithoutWritePermission) {
    const bool root = ::geteuid() == 0;
    if (root) {
        // The superuser's file, readable by all: the ordinary user may not write it.
        Put(dir / "others.xml", "theirs");
        ::chmod((dir / "others.xml").c_str(), 0644);
    }
    ::chmod(dir.c_str(), 0777);
    const fs::path d = dir;
    EXPECT_AS_ORDINARY_USER(dir, ([d, root] {
                                bool ok = true;
                                Put(d / "mine.xml", "mine");
                                ok &= ::chmod((d / "mine.xml").c_str(), 0444) == 0;
                                ok &= SafeFile::WriteAtomically((d / "mine.xml").string(), "new") ==
                                      SafeFile::kReadOnlyProblem;
                                ok &= Read(d / "mine.xml") == "mine";
                                ok &= ::chmod((d / "mine.xml").c_str(), 0644) == 0;
                                ok &= SafeFile::WriteAtomically((d / "mine.xml").string(), "new").empty();
                                ok &= Read(d / "mine.xml") == "new";
                                if (root)
                                    ok &= SafeFile::WriteAtomically((d / "others.xml").string(), "new") ==
                                              SafeFile::kReadOnlyProblem &&
                                          Read(d / "others.xml") == "theirs";
                                return ok;
                            }));
}

// Write permission that the user has through the file's group is write
// permission: the file is written, also by a writer that fills the
// temporary by its name (the temporary takes the file's mode only when it is
// filled).
TEST_F(SafeFileRules, WritePermissionThroughTheGroupIsHonoured) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a file of another user's in the user's group";
    Put(dir / "shared.png", "old");
    ASSERT_EQ(::chown((dir / "shared.png").c_str(), 0, kNobody), 0);
    ASSERT_EQ(::chmod((dir / "shared.png").c_str(), 0464), 0);
    const fs::path d = dir;
    EXPECT_AS_ORDINARY_USER(
        dir, ([d] {
            const std::string problem =
                SafeFile::WriteAtomically((d / "shared.png").string(), [](int, const std::string& tmp) {
                    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
                    out << "new";
                    return out.flush() ? std::string() : std::string("not opened");
                });
            return problem.empty() && Read(d / "shared.png") == "new" && ModeOf(d / "shared.png") == 0464;
        }));
}

// A chain of links without an end is refused, and every link of it stays as
// it was; a dangling link is still written through.
TEST_F(SafeFileRules, ALoopOfLinksIsRefusedAndLeftAsItWas) {
    fs::create_symlink("b.xml", dir / "a.xml");
    fs::create_symlink("a.xml", dir / "b.xml");
    fs::create_symlink("self.xml", dir / "self.xml");
    fs::create_directories(dir / "real");
    fs::create_symlink("loop2", dir / "loop1");
    fs::create_symlink("loop1", dir / "loop2");
    const std::vector<std::string> paths = {(dir / "a.xml").string(), (dir / "self.xml").string(),
                                            (dir / "loop1" / "x.xml").string()};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(SafeFile::WriteAtomically(path, "new"), SafeFile::kLoopProblem);
        EXPECT_EQ(SafeFile::WriteProblem(path), SafeFile::kLoopProblem);
    }
    for (const char* link : {"a.xml", "b.xml", "self.xml", "loop1", "loop2"})
        EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
    EXPECT_EQ(fs::read_symlink(dir / "a.xml"), "b.xml");
    EXPECT_EQ(fs::read_symlink(dir / "b.xml"), "a.xml");
    EXPECT_EQ(Names(dir), (std::set<std::string>{"a.xml", "b.xml", "self.xml", "real", "loop1", "loop2"}));

    fs::create_symlink("real/new.xml", dir / "dangling.xml");
    EXPECT_EQ(SafeFile::WriteAtomically((dir / "dangling.xml").string(), "new"), "");
    EXPECT_EQ(Read(dir / "real" / "new.xml"), "new");
}

// A read-modify-write of processes at once, each adding its lines under the
// update lock.
bool AddLines(const fs::path& file, int writer, int count) {
    for (int i = 0; i < count; ++i) {
        SafeFile::UpdateLock lock(file.string());
        if (!lock.Held()) return false;
        std::string text;
        const SafeFile::ReadResult read = SafeFile::ReadWhole(file.string(), 1 << 20, text);
        if (!read && read.status != SafeFile::ReadStatus::Missing) return false;
        text += std::to_string(writer) + "." + std::to_string(i) + "\n";
        ::usleep(200); // widen the window a lost update needs
        if (!SafeFile::WriteAtomically(file.string(), text).empty()) return false;
    }
    return true;
}

// A folder that may be written but not read (mode 0333): the folder cannot be
// opened to be locked, its lock file stands for it, and three runs at once
// lose none of their 60 values.
TEST_F(SafeFileRules, TheUpdateLockHoldsInAFolderThatCannotBeRead) {
    const fs::path file = dir / "settings.ini";
    const fs::path d = dir;
    EXPECT_AS_ORDINARY_USER(dir, ([d, file] {
                                if (::chmod(d.c_str(), 0333) != 0) return false;
                                std::vector<pid_t> writers;
                                for (int w = 0; w < 3; ++w) {
                                    const pid_t child = ::fork();
                                    if (child == 0) ::_exit(AddLines(file, w, 20) ? 0 : 1);
                                    writers.push_back(child);
                                }
                                bool ok = true;
                                for (pid_t child : writers) {
                                    int status = 0;
                                    ::waitpid(child, &status, 0);
                                    ok &= WIFEXITED(status) && WEXITSTATUS(status) == 0;
                                }
                                std::string text;
                                ok &= static_cast<bool>(SafeFile::ReadWhole(file.string(), 1 << 20, text));
                                ok &= std::count(text.begin(), text.end(), '\n') == 60;
                                for (int w = 0; w < 3; ++w)
                                    for (int i = 0; i < 20; ++i)
                                        ok &= text.find(std::to_string(w) + "." + std::to_string(i) + "\n") !=
                                              std::string::npos;
                                return ok;
                            }));
    ::chmod(dir.c_str(), 0755);
    EXPECT_EQ(Names(dir), (std::set<std::string>{"settings.ini", ".evk-update-lock"}));
}

// A run that can open the folder and a run that cannot exclude each other:
// the first holds the lock file too, where it exists.
TEST_F(SafeFileRules, RunsThatCanAndCannotReadTheFolderExcludeEachOther) {
    const fs::path file = dir / "settings.ini";
    const fs::path lockFile = dir / ".evk-update-lock";
    Put(lockFile, "");
    {
        SafeFile::UpdateLock lock(file.string());
        ASSERT_TRUE(lock.Held()) << lock.Problem();
        const int fd = ::open(lockFile.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the lock file is held as well";
        ::close(fd);
    }
    const int fd = ::open(lockFile.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "and released with the lock";
    ::close(fd);
}

} // namespace
