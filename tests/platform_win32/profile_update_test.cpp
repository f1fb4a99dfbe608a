// Several reads and writes of a profile file as one update under its lock.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/strings/vtlstring.h"
#include "platform/win32/profile_status.h"
#include "platform/win32/profile_testing.h"
#include "platform/win32/profile_update.h"
#include "platform/win32/winbase.h"
#include "platform_win32/scratch.h"

namespace {

using Win32Profile::ProfileUpdate;
using Win32Profile::UpdatePrivateProfile;

class ProfileUpdates : public ::testing::Test {
protected:
    const wchar_t* file() const { return path_.c_str(); }
    std::filesystem::path fsPath() const { return dir_ / "effects.ini"; }
    std::wstring Get(const wchar_t* app, const wchar_t* key) {
        wchar_t buf[256] = {};
        GetPrivateProfileStringW(app, key, L"<none>", buf, 256, file());
        return buf;
    }
    ScratchDir dir_;
    std::wstring path_ = (dir_ / "effects.ini").wstring();
};

// Reads see the update's own writes; the keys of one section go in as the
// file's profile writes would put them, other lines keep their bytes.
TEST_F(ProfileUpdates, ReadsSeeTheUpdatesWritesAndTheFileGetsThemAtOnce) {
    WriteBytes(fsPath(), Utf16(L"; note\r\n[Index]\r\nLast=1\r\n[Item]\r\nB=old\r\n"));
    struct stat before {};
    ::stat(fsPath().c_str(), &before);
    const bool ok = UpdatePrivateProfile(file(), [](ProfileUpdate& u) {
        std::wstring v;
        EXPECT_TRUE(u.Read(L" index ", L"LAST", &v));
        EXPECT_EQ(v, L"1");
        EXPECT_FALSE(u.Read(L"Index", L"Next", &v));
        EXPECT_TRUE(u.WriteKeys(L"Item", {{L"A", L"1"}, {L"B", L"\"2\""}, {L"C", L"3"}}));
        EXPECT_TRUE(u.Read(L"item", L"b", &v));
        EXPECT_EQ(v, L"2") << "one pair of quotes removed, as the profile reader does";
        EXPECT_TRUE(u.Write(L"Index", L"Last", L"2"));
        EXPECT_TRUE(u.Write(L"Index", L"Next", L"3"));
        EXPECT_TRUE(u.Read(L"Index", L"Next", &v));
        EXPECT_TRUE(u.WriteKeys(L"New", {{L"X", L"9"}}));
        EXPECT_TRUE(u.Write(L"Item", L"A", nullptr));
        EXPECT_FALSE(u.Write(L"Item", L"bad=key", L"1")) << "a name that would write another key";
        return true;
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadBytes(fsPath()),
              Utf16(L"; note\r\n[Index]\r\nLast=2\r\nNext=3\r\n[Item]\r\nB=\"2\"\r\nC=3\r\n"
                    L"[New]\r\nX=9\r\n"));
    // An update that answers false, or changes nothing, leaves the file alone.
    const std::string bytes = ReadBytes(fsPath());
    EXPECT_FALSE(
        UpdatePrivateProfile(file(), [](ProfileUpdate& u) { return u.Write(L"Item", L"B", L"x") && false; }));
    EXPECT_TRUE(UpdatePrivateProfile(file(), [](ProfileUpdate& u) { return u.Write(L"Item", L"C", L"3"); }));
    EXPECT_EQ(ReadBytes(fsPath()), bytes);
    EXPECT_EQ(Get(L"Item", L"B"), L"2");
}

// Keys added after a last line that has no line end: they follow it on lines
// of their own, and the file still ends without one, whether one key is
// written or several at once.
TEST_F(ProfileUpdates, KeysAddedAfterALastLineWithoutItsEndKeepThatForm) {
    struct Case {
        const char* what;
        std::function<bool(ProfileUpdate&)> edit;
        std::wstring after;
    };
    const Case cases[] = {
        {"one key", [](ProfileUpdate& u) { return u.Write(L"S", L"b", L"2"); }, L"[S]\r\na=1\r\nb=2"},
        {"several keys",
         [](ProfileUpdate& u) {
             return u.WriteKeys(L"S", {{L"b", L"2"}, {L"c", L"3"}});
         },
         L"[S]\r\na=1\r\nb=2\r\nc=3"},
        {"a new section", [](ProfileUpdate& u) { return u.Write(L"T", L"b", L"2"); },
         L"[S]\r\na=1\r\n[T]\r\nb=2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(fsPath(), Utf16(L"[S]\r\na=1"));
        EXPECT_TRUE(UpdatePrivateProfile(file(), c.edit));
        EXPECT_EQ(ReadBytes(fsPath()), Utf16(c.after));
    }
    WriteBytes(fsPath(), Utf16(L"[S]\r\na=1"));
    EXPECT_TRUE(WritePrivateProfileStringW(L"S", L"b", L"2", file()));
    EXPECT_EQ(ReadBytes(fsPath()), Utf16(L"[S]\r\na=1\r\nb=2")) << "a single write";
}

// An update cut short by a failing write leaves the old file whole and says
// why, as a single write does.
TEST_F(ProfileUpdates, AFailedUpdateWritesNothing) {
    WriteBytes(fsPath(), Utf16(L"[S]\r\nk=1\r\n"));
    Win32Profile::TakeWriteFailures();
    Win32Testing::FailNextProfileWriteAfter(5);
    EXPECT_FALSE(UpdatePrivateProfile(file(), [](ProfileUpdate& u) {
        return u.WriteKeys(L"S", {{L"k", L"2"}, {L"m", L"3"}}) && u.Write(L"T", L"n", L"4");
    }));
    EXPECT_EQ(ReadBytes(fsPath()), Utf16(L"[S]\r\nk=1\r\n"));
    EXPECT_EQ(Win32Profile::TakeWriteFailures().size(), 1u);
}

// Processes that read a counter and write it back, each in one update, at
// once: no increment is lost, as none reads between another's read and write.
TEST_F(ProfileUpdates, ConcurrentReadModifyWritesLoseNothing) {
    constexpr int kProcesses = 8, kEach = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0; i < kEach; ++i)
                UpdatePrivateProfile(file(), [](ProfileUpdate& u) {
                    std::wstring v;
                    const int n = u.Read(L"S", L"count", &v) ? std::stoi(v) : 0;
                    return u.Write(L"S", L"count", std::to_wstring(n + 1).c_str());
                });
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children)
        ::waitpid(child, nullptr, 0);
    EXPECT_EQ(GetPrivateProfileIntW(L"S", L"count", 0, file()), UINT(kProcesses * kEach));
}

} // namespace
