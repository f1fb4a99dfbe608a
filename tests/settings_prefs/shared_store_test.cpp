// Preference objects of processes that share one value store: a release
// writes only what this process changed.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "settings/prefobject.h"

namespace {

CAppPrefManager& mgr() {
    return CAppPrefManager::GetInstance();
}

std::optional<VtlStringT> Stored(const wchar_t* key) {
    VtlStringT text;
    if (!mgr().ReadStoredText(key, &text)) return std::nullopt;
    return text;
}

// Runs f in a child process (another run on the same store) and waits for it.
template <class F> void InAnotherProcess(F f) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        f();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

class SharedStore : public ::testing::Test {
protected:
    void SetUp() override { mgr().ClearTexts(); }
    void TearDown() override { mgr().ClearTexts(); }
};

// A value read from the store and never set is not written back: the other
// process's newer value stays. A value that was set is written, and keeps
// the other process's key beside it.
TEST_F(SharedStore, AReleaseWritesOnlyWhatThisProcessChanged) {
    mgr().WriteStoredText(L"T/Dir", L"/old");
    {
        CAppPrefObject<VtlStringT> dir(L"T", L"Dir", VtlStringT());
        CAppPrefObject<int> count(L"T", L"Count", 1);
        EXPECT_EQ(dir.GetValue(), VtlStringT(L"/old"));
        InAnotherProcess([] {
            CAppPrefObject<VtlStringT> other(L"T", L"Dir", VtlStringT());
            other.SetValue(VtlStringT(L"/new"));
            mgr().WriteBack();
        });
        count.SetValue(5);
    }
    EXPECT_EQ(Stored(L"T/Dir"), VtlStringT(L"/new"));
    EXPECT_EQ(Stored(L"T/Count"), VtlStringT(L"5"));

    // Set back to the value it read, it is still this process's choice.
    {
        CAppPrefObject<VtlStringT> dir(L"T", L"Dir", VtlStringT());
        dir.SetValue(VtlStringT(L"/mine"));
        dir.SetValue(VtlStringT(L"/new"));
        InAnotherProcess([] {
            CAppPrefObject<VtlStringT> other(L"T", L"Dir", VtlStringT());
            other.SetValue(VtlStringT(L"/theirs"));
            mgr().WriteBack();
        });
    }
    EXPECT_EQ(Stored(L"T/Dir"), VtlStringT(L"/new"));
}

// A stored text that does not convert is replaced by the value that stood
// in for it, unless another process stored a text of its own meanwhile.
TEST_F(SharedStore, AnUnconvertedTextIsReplacedOnlyWhileTheStoreStillHoldsIt) {
    mgr().WriteStoredText(L"T/Flag", L"yes");
    { CAppPrefObject<bool> flag(L"T", L"Flag", false); }
    EXPECT_EQ(Stored(L"T/Flag"), VtlStringT(L"0"));

    mgr().WriteStoredText(L"T/Flag", L"yes");
    {
        CAppPrefObject<bool> flag(L"T", L"Flag", false);
        InAnotherProcess([] { mgr().WriteStoredText(L"T/Flag", L"1"); });
    }
    EXPECT_EQ(Stored(L"T/Flag"), VtlStringT(L"1"));
}

// WriteBack writes now what the objects changed and leaves them registered
// with the stored values, so that nothing is left to write at release.
TEST_F(SharedStore, WriteBackStoresTheChangesAndKeepsTheObjectsRegistered) {
    CAppPrefObject<int> count(L"T", L"Count", 1);
    count.SetValue(3);
    mgr().WriteBack();
    EXPECT_EQ(Stored(L"T/Count"), VtlStringT(L"3"));
    EXPECT_EQ(mgr().GetRegistrationCount(L"T/Count"), 1u);
    EXPECT_EQ(count.GetValue(), 3);
    mgr().WriteStoredText(L"T/Count", L"8"); // another run's value
    mgr().UnregisterPrefObject(&count);
    EXPECT_EQ(Stored(L"T/Count"), VtlStringT(L"8")) << "written once, at WriteBack";
}

} // namespace
