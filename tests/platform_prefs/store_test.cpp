// The value store's file: kept from one process to the next, replaced
// atomically, read back only when well formed.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/prefs/prefmanager.h"
#include "platform_prefs/test_pref.h"

namespace {

namespace fs = std::filesystem;
using VtlPref::Detail::PrefFileStore;

CAppPrefManager& mgr() {
    return CAppPrefManager::GetInstance();
}

// Runs the tool as a separate process; its output (without the line end).
std::string Tool(const std::vector<std::string>& args, int* rc = nullptr) {
    // The module path goes first, so the tool sees the first of `args` as argv[2]. Each piece is
    // put in single quotes for the shell that popen starts: spaces pass unharmed, but an argument
    // must not hold a single quote itself.
    std::string cmd = std::string("'") + EVK_TEST_PREFS_TOOL + "' '" + EVK_TEST_PREFS_MODULE + "'";
    for (const std::string& a : args)
        cmd += " '" + a + "'";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return "popen failed";
    char buf[256];
    // A line longer than 255 characters arrives in several pieces, which the appending joins
    // again.
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    // pclose waits for the process to end, so whatever the tool wrote to the store is in the file
    // once this function returns.
    const int status = ::pclose(p);
    // A process that did not exit normally gives -1. If popen fails, `rc` is not touched at all.
    if (rc) *rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Only line ends at the very end go; those between lines stay, so a caller can still tell the
    // value "5\n" from the report after it.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

bool Contains(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}

std::string ReadBytes(const fs::path& p) {
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& p, const std::string& bytes) {
    // The stream is a temporary, closed at the end of this statement, so another process can read
    // the whole file as soon as the function returns.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// UTF-16LE with the mark, from ASCII text.
std::string Utf16(const std::string& ascii, bool mark = true) {
    std::string out = mark ? std::string("\xFF\xFE", 2) : std::string();
    // Each character becomes its own byte and a zero high byte: "k=" gives 6B 00 3D 00. That holds
    // for ASCII only.
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

class PrefStore : public ::testing::Test {
protected:
    // The path is taken before a test can move EVK_HOME, so `path_` keeps naming the original
    // store even after ReopenStore has switched to another.
    void SetUp() override {
        mgr().ClearTexts();
        path_ = mgr().GetStorePath();
    }
    void TearDown() override { mgr().ClearTexts(); }
    // Files beside the store other than the store itself (left-over temporaries).
    std::vector<std::string> Strays() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(path_.parent_path())) {
            const std::string name = e.path().filename().string();
            // The dot that ends each prefix keeps out the store itself, "preferences.ini", while a
            // name such as "preferences.ini.x" counts.
            if (name.rfind("preferences.ini.", 0) == 0 || name.rfind(".preferences.ini.", 0) == 0)
                out.push_back(e.path().string());
        }
        return out;
    }
    fs::path path_;
};

TEST_F(PrefStore, LivesInTheConfigurationFolderOfTheHome) {
    const char* home = std::getenv("EVK_HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(path_, fs::path(home) / "config" / "preferences.ini");
}

TEST_F(PrefStore, AValueSetInOneProcessIsReadInAnother) {
    int rc = -1;
    // The output must be exactly the default, so a missing store must not be reported as unread
    // either.
    EXPECT_EQ(Tool({"get"}, &rc), "5") << "nothing stored yet: the default";
    EXPECT_EQ(Tool({"set", "17"}, &rc), "");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Tool({"get"}), "17");

    // This process sees the other's value, and the other sees this one's.
    void* lib = ::dlopen(EVK_TEST_PREFS_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    // Loading the module ran its static preference objects, so the key is registered here with the
    // 17 the tool stored, not with its default 5.
    EXPECT_EQ(mgr().GetValue<int>(L"TestModule/Count"), 17);
    auto set = reinterpret_cast<void (*)(int)>(::dlsym(lib, "TestModuleSetCount"));
    ASSERT_NE(set, nullptr);
    set(23);
    // The module is unloaded before the other process looks, so anything its objects write on
    // withdrawal is in the file by then. `set` points into the module and must not be called after
    // this.
    ASSERT_EQ(::dlclose(lib), 0);
    EXPECT_EQ(Tool({"get"}), "23");
    EXPECT_TRUE(Strays().empty());
}

TEST_F(PrefStore, AWriteKeepsTheKeysOtherProcessesWrote) {
    mgr().StoreValue(L"Here/Mine", 1);
    Tool({"set", "31"});
    // This process last wrote the file before the tool added its keys. Writing out only what it
    // knew then would lose the 31.
    mgr().StoreValue(L"Here/Other", VtlStringT(L"x"));
    PrefFileStore::TextMap texts;
    ASSERT_TRUE(PrefFileStore::Parse(ReadBytes(path_), &texts));
    // The four are Here/Mine, Here/Other, TestModule/Count and TestModule/Folder.
    EXPECT_EQ(texts.size(), 4u); // with the module's "TestModule/Folder"
    EXPECT_EQ(texts[VtlStringT(L"TestModule/Count")], VtlStringT(L"31"));
    EXPECT_EQ(texts[VtlStringT(L"Here/Mine")], VtlStringT(L"1"));
    int v = 0;
    EXPECT_TRUE(mgr().ReadStoredValue(L"TestModule/Count", &v));
    EXPECT_EQ(v, 31);
}

// Processes writing different keys at once keep each other's keys; killed
// writers leave no temporaries once the next write has run.
TEST_F(PrefStore, ConcurrentAndKilledWritersLoseNoKeyAndLeaveNoTemporaries) {
    mgr().StoreValue(L"Here/Start", 1);
    constexpr int kWriters = 6, kKeys = 15;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit, so it neither runs the remaining tests nor the exit
        // handlers and static destructors it inherited from the parent.
        if (child == 0) {
            for (int k = 0; k < kKeys; ++k)
                mgr().StoreValue(VtlStringT(L"W" + std::to_wstring(w) + L"/k" + std::to_wstring(k)),
                                 w * 100 + k);
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children)
        ::waitpid(child, nullptr, 0);
    for (int w = 0; w < kWriters; ++w)
        for (int k = 0; k < kKeys; ++k) {
            // No writer stores -1, so a failed read cannot pass for a value. Writer 3's key 7 must
            // hold 307; with fewer than 100 keys each, no two writers share a value, and a mix-up
            // of keys shows.
            int v = -1;
            EXPECT_TRUE(mgr().ReadStoredValue(L"W" + std::to_wstring(w) + L"/k" + std::to_wstring(k), &v));
            EXPECT_EQ(v, w * 100 + k) << "writer " << w << " key " << k;
        }
    // The child writes until it is killed. `%` binds like `*`, so the wait is 300 + (131 * round)
    // % 900 microseconds: 300 in round 0, 431 in round 1, 317 in round 7. The kills thus fall at
    // varying moments of a write.
    for (int round = 0; round < 30; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            for (int i = 0;; ++i)
                mgr().StoreValue(L"Here/Busy", i);
        ::usleep(300 + 131 * round % 900);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    mgr().StoreValue(L"Here/Done", 1);
    EXPECT_TRUE(Strays().empty());
}

// A store that is a symbolic link is written through it: the link stays and
// the file it names gets the value.
TEST_F(PrefStore, AStoreThatIsALinkIsWrittenThroughIt) {
    mgr().StoreValue(L"Here/Mine", 1);
    const fs::path real = path_.parent_path() / "real-preferences.ini";
    fs::rename(path_, real);
    // The link holds a bare file name, which is resolved against the link's own folder.
    fs::create_symlink(real.filename(), path_);
    mgr().StoreValue(L"Here/Mine", 2);
    // Renaming a new file over `path_` would have put a plain file in the link's place.
    EXPECT_TRUE(fs::is_symlink(path_));
    PrefFileStore::TextMap texts;
    ASSERT_TRUE(PrefFileStore::Parse(ReadBytes(real), &texts));
    EXPECT_EQ(texts[VtlStringT(L"Here/Mine")], VtlStringT(L"2"));
    // remove deletes the link, not the file it names; only then is the name free for the real file
    // to return for later tests.
    fs::remove(path_);
    fs::rename(real, path_);
}

// A file that is no UTF-16 text gives the defaults and is never replaced:
// a write fails and says why.
TEST_F(PrefStore, AFileThatIsNoUtf16TextGivesTheDefaultsAndIsLeftAsItIs) {
    // The cut leaves 21 bytes: the 2 of the mark, 9 whole characters and half of a tenth. The
    // large case has 614400 digits of two bytes each, 1228800 bytes, above the 1048576 of a
    // megabyte. The unmarked text would give 9 if it were accepted, which the expected default 5
    // tells apart.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"garbage", "garbage"},
        {"no mark", Utf16("[Preferences]\r\nTestModule/Count=9\r\n", false)},
        {"cut inside a character", Utf16("[Preferences]\r\nTestModule/Count=9\r\n").substr(0, 21)},
        {"more than a megabyte", Utf16("[Preferences]\r\nTestModule/Count=" + std::string(600 * 1024, '9'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(path_, c.bytes);
        int rc = -1;
        const std::string got = Tool({"get"}, &rc);
        EXPECT_EQ(got.substr(0, 2), "5\n") << got;
        EXPECT_TRUE(Contains(got, "unread: ")) << got;
        // Store problems are reported as text only; the tool's exit code stays 0.
        EXPECT_EQ(rc, 0);
        const std::string set = Tool({"set", "12"}, &rc);
        EXPECT_TRUE(Contains(set, "unsaved: it cannot be read (")) << set;
        EXPECT_EQ(ReadBytes(path_), c.bytes) << "the file is left as it is";
    }
    // The same in this process: the store reads as empty and keeps the file.
    WriteBytes(path_, "garbage");
    VtlStringT text;
    EXPECT_FALSE(mgr().ReadStoredText(L"Here/Mine", &text));
    mgr().StoreValue(L"Here/Other", 4);
    EXPECT_EQ(ReadBytes(path_), "garbage");
    // Reading and writing must each have left at least one problem, and every problem must name
    // this store.
    bool unread = false, unsaved = false;
    for (const auto& p : mgr().TakeStoreProblems()) {
        EXPECT_EQ(p.path, path_.string());
        (p.reading ? unread : unsaved) = true;
    }
    EXPECT_TRUE(unread && unsaved);
    // Writes leave such a file alone, so the test removes it itself.
    fs::remove(path_);
    EXPECT_TRUE(Strays().empty());
}

// Lines that give no value are kept where they are; the values of the other
// lines are read and written as ever.
TEST_F(PrefStore, LinesThatGiveNoValueAreKeptAsTheyAre) {
    const std::string lines = "stray text before the header\r\n"
                              "[Preferences]\r\n"
                              "TestModule/Count=9\r\n"
                              "a line without an equals sign\r\n"
                              "Bad/Escape=\\t\r\n"
                              "TestModule/Count=10\r\n"
                              "Here/Mine=1\r\n";
    WriteBytes(path_, Utf16(lines));
    int rc = -1;
    EXPECT_EQ(Tool({"get"}, &rc), "9") << "the first line of a key gives its value";
    EXPECT_EQ(Tool({"set", "12"}, &rc), "");
    EXPECT_EQ(rc, 0);
    std::string expected = lines;
    // find stops at the first Count line, the one that gives the value. The later "Count=10" stays
    // as an ignored duplicate.
    expected.replace(expected.find("Count=9"), 7, "Count=12");
    expected += "TestModule/Folder=none\r\n"; // the test module writes its other preference too
    // The raw bytes are compared because Parse rejects a file with such lines.
    EXPECT_EQ(ReadBytes(path_), Utf16(expected)) << "every other line as it was";
    mgr().StoreValue(L"Here/Mine", 2);
    int v = 0;
    EXPECT_TRUE(mgr().ReadStoredValue(L"Here/Mine", &v));
    EXPECT_EQ(v, 2);
    const std::string text = ReadBytes(path_);
    // The pieces are encoded without the mark, which stands only at the start of the file and
    // would keep them from matching.
    for (const char* kept : {"stray text before the header", "a line without an equals sign",
                             "Bad/Escape=\\t", "TestModule/Count=10"})
        EXPECT_TRUE(Contains(text, Utf16(kept, false))) << kept;
    EXPECT_TRUE(mgr().TakeStoreProblems().empty());
}

TEST_F(PrefStore, ReopeningFollowsAMovedHome) {
    // The value is copied because setenv may invalidate the pointer getenv returned, and it is
    // needed again to restore the home.
    const std::string oldHome = std::getenv("EVK_HOME");
    const fs::path newHome = fs::path(oldHome) / "moved";
    fs::create_directories(newHome / "config");
    // 42 differs from both the default 1 and the 7 set below, so the value read later shows which
    // source it came from.
    WriteBytes(newHome / "config" / "preferences.ini", Utf16("[Preferences]\r\nHere/Reopen=42\r\n"));
    {
        TestPref<int> pref(L"Here/Reopen", 1);
        pref.SetValue(7);
        ::setenv("EVK_HOME", newHome.c_str(), 1);
        // Changing EVK_HOME comes first: reopening is what takes up the new folder, while the
        // pending change must still reach the old one.
        mgr().ReopenStore();
        EXPECT_EQ(mgr().GetStorePath(), (newHome / "config" / "preferences.ini").string());
        EXPECT_EQ(pref.GetValue(), 42) << "registered again, from the new folder";
        PrefFileStore::TextMap old;
        ASSERT_TRUE(PrefFileStore::Parse(ReadBytes(path_), &old));
        EXPECT_EQ(old[VtlStringT(L"Here/Reopen")], VtlStringT(L"7"))
            << "the changed value went to the old folder";
        // Registering again must replace the old registration, not add a second.
        EXPECT_EQ(mgr().GetRegistrationCount(L"Here/Reopen"), 1u);
    }
    ::setenv("EVK_HOME", oldHome.c_str(), 1);
    // Later tests share this process and need the original store back.
    mgr().ReopenStore();
    EXPECT_EQ(mgr().GetStorePath(), path_.string());
}

TEST(PrefStoreFormat, KeysAndTextsRoundTrip) {
    // The keys and texts hold what the format itself uses: "=", backslashes and line breaks. The
    // second text ends in a carriage return, a backslash and a plain "n", which must not come back
    // as a line feed. U+1F600 takes two UTF-16 units, and an empty text must keep its key.
    PrefFileStore::TextMap texts{
        {VtlStringT(L"Palettes/LastSaveDir"), VtlStringT(L"/home/u/my=palettes")},
        {VtlStringT(L"a=b\\c"), VtlStringT(L"line one\nline two\r\\n")},
        {VtlStringT(L"Empty"), VtlStringT(L"")},
        {VtlStringT(L"Wide/\u00e9\U0001F600"), VtlStringT(L"\u4e2d\U0001F600")},
    };
    const std::string bytes = PrefFileStore::Format(texts);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    PrefFileStore::TextMap back;
    ASSERT_TRUE(PrefFileStore::Parse(bytes, &back));
    EXPECT_EQ(back, texts);
    // Line ends may be LF alone; blank lines are skipped.
    ASSERT_TRUE(PrefFileStore::Parse(Utf16("[Preferences]\nk=v\n\nq=\n"), &back));
    // `back` still held the four entries from above, so a size of 2 also shows that Parse replaces
    // the map's content.
    EXPECT_EQ(back.size(), 2u);
    EXPECT_EQ(back[VtlStringT(L"k")], VtlStringT(L"v"));
}

TEST(PrefStoreFormat, DamagedFilesAreRejected) {
    // Two zero bytes make one NUL character. They are added by count, since a string literal would
    // end at the first zero.
    const std::string nul = Utf16("[Preferences]\r\nk=v") + std::string(2, '\0');
    std::string lone = Utf16("[Preferences]\r\nk=");
    lone += std::string("\x00\xD8", 2); // an unpaired high surrogate
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"no mark", Utf16("[Preferences]\r\n", false)},
        {"big-endian mark", std::string("\xFE\xFF", 2) + Utf16("[Preferences]", false)},
        {"odd size", Utf16("[Preferences]\r\n") + "x"},
        {"no header", Utf16("k=v\r\n")},
        {"another header", Utf16("[Settings]\r\nk=v\r\n")},
        {"line without =", Utf16("[Preferences]\r\nkv\r\n")},
        {"empty key", Utf16("[Preferences]\r\n=v\r\n")},
        {"unknown escape", Utf16("[Preferences]\r\nk=\\t\r\n")},
        {"escape at the end", Utf16("[Preferences]\r\nk=v\\")},
        {"key given twice", Utf16("[Preferences]\r\nk=1\r\nk=2\r\n")},
        {"NUL", nul},
        {"unpaired surrogate", lone},
        {"more than a megabyte", Utf16("[Preferences]\r\nk=" + std::string(600 * 1024, 'v'))},
    };
    for (const auto& c : cases) {
        // The map starts with an entry so that a failed Parse has something to clear; leaving old
        // values behind would be as wrong as returning half-read ones.
        PrefFileStore::TextMap out{{VtlStringT(L"old"), VtlStringT(L"x")}};
        EXPECT_FALSE(PrefFileStore::Parse(c.bytes, &out)) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
}

} // namespace
