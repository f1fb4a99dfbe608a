// The platform libraries' own preference objects write only what this
// process gave them: a set value at once, a pending text at withdrawal, and
// never a value they read from the store.
#include <gtest/gtest.h>

#include "platform/prefs/prefmanager.h"
#include "platform/prefs/registered_pref.h"

namespace {

CAppPrefManager& mgr() {
    return CAppPrefManager::GetInstance();
}

std::string Stored(const wchar_t* key) {
    VtlStringT text;
    if (!mgr().ReadStoredText(key, &text)) return "<none>";
    return VtlPlatform::ToUtf8(text.str());
}

class RegisteredPrefs : public ::testing::Test {
protected:
    void SetUp() override { mgr().ClearTexts(); }
    void TearDown() override { mgr().ClearTexts(); }
};

TEST_F(RegisteredPrefs, OnlyWhatThisProcessGaveThemIsWritten) {
    mgr().WriteStoredText(L"R/Read", L"read");
    mgr().SetPendingText(L"R/Pending", L"7");
    {
        VtlPref::RegisteredPref<VtlStringT> read(L"R/Read", VtlStringT(L"none"));
        VtlPref::RegisteredPref<int> pending(L"R/Pending", 1);
        VtlPref::RegisteredPref<int> set(L"R/Set", 1);
        EXPECT_EQ(read.GetValue(), VtlStringT(L"read"));
        EXPECT_EQ(pending.GetValue(), 7);
        set.SetValue(4);
        EXPECT_EQ(Stored(L"R/Set"), "4") << "at once";
        mgr().WriteStoredText(L"R/Read", L"another run's");
        mgr().WriteStoredText(L"R/Set", L"5");
    }
    EXPECT_EQ(Stored(L"R/Read"), "another run's");
    EXPECT_EQ(Stored(L"R/Set"), "5") << "written once, when it was set";
    EXPECT_EQ(Stored(L"R/Pending"), "7");
    // A pending text that does not convert leaves the default, not written.
    mgr().SetPendingText(L"R/Bad", L"x");
    { VtlPref::RegisteredPref<int> bad(L"R/Bad", 3); }
    EXPECT_EQ(Stored(L"R/Bad"), "<none>");
}

} // namespace
