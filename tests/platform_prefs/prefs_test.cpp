/*
 * Exercises the process-wide preference manager through TestPref objects, whose constructors
 * register a key and whose destructors withdraw it, and through a module loaded with dlopen. The
 * end of a block, a reset() or a dlclose marks the moment of withdrawal, because an entry's value
 * goes to the store only when the last object of its key leaves. The tests share one manager, so
 * the fixture clears its texts before and after each of them, while g_lastToGo stays registered
 * throughout.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "platform/mfc/afxdll.h"
#include "platform/prefs/prefmanager.h"
#include "platform_prefs/test_pref.h"

namespace {

using VtlPref::PrefNotFound;
using VtlPref::Detail::BadConversion;
using VtlPref::Detail::TextToValue;

// Registered for the whole run and withdrawn by a static destructor at exit:
// the manager must still be there then.
TestPref<bool> g_lastToGo(L"Exit/LastToGo", true);

class Prefs : public ::testing::Test {
protected:
    void SetUp() override { mgr().ClearTexts(); }
    void TearDown() override { mgr().ClearTexts(); }
    static CAppPrefManager& mgr() { return CAppPrefManager::GetInstance(); }
};

TEST_F(Prefs, RegistrationAddsTheKeyWithItsDefaultAndWithdrawalRemovesIt) {
    EXPECT_EQ(&CAppPrefManager::GetInstance(), &mgr());
    EXPECT_TRUE(mgr().IsRegistered(L"Exit/LastToGo"));
    {
        TestPref<bool> b(L"GrayscaleColorConversionDialog/UseGrayscaleColorProfile", true);
        TestPref<int> i(L"File Locations/CMWarningChoice", 1);
        TestPref<VtlStringT> s(L"Palettes/LastSaveDir", VtlStringT());
        EXPECT_TRUE(mgr().IsRegistered(L"File Locations/CMWarningChoice"));
        EXPECT_FALSE(mgr().IsRegistered(L"file locations/cmwarningchoice")) << "keys are exact";
        EXPECT_EQ(mgr().GetDefault<bool>(L"GrayscaleColorConversionDialog/UseGrayscaleColorProfile"), true);
        EXPECT_EQ(mgr().GetDefault<int>(L"File Locations/CMWarningChoice"), 1);
        EXPECT_EQ(mgr().GetValue<VtlStringT>(L"Palettes/LastSaveDir"), VtlStringT());
        EXPECT_EQ(mgr().GetRegistrationCount(L"Palettes/LastSaveDir"), 1u);
        // With the plug-in extensions that the MFC stand-in registers, in key order.
        std::vector<VtlStringT> keys = mgr().GetRegisteredKeys();
        // The comparison is exact, so a further object registered for the whole run in this
        // program would have to be added to the list too.
        EXPECT_EQ(keys, (std::vector<VtlStringT>{L"Exit/LastToGo", L"File Locations/CMWarningChoice",
                                                 L"GrayscaleColorConversionDialog/UseGrayscaleColorProfile",
                                                 L"Palettes/LastSaveDir",
                                                 L"PlugInFilters64/PluginFileExtensions"}));

        // SetValue changes the entry in the table and leaves the store alone; the 3 is written
        // when the block ends and the count falls from 1 to 0.
        i.SetValue(3);
        EXPECT_EQ(mgr().GetValue<int>(L"File Locations/CMWarningChoice"), 3);
    }
    EXPECT_FALSE(mgr().IsRegistered(L"File Locations/CMWarningChoice"));
    EXPECT_EQ(mgr().GetRegistrationCount(L"File Locations/CMWarningChoice"), 0u);
    // The value reached the store when the entry was released.
    int stored = 0;
    EXPECT_TRUE(mgr().ReadStoredValue(L"File Locations/CMWarningChoice", &stored));
    EXPECT_EQ(stored, 3);
}

TEST_F(Prefs, TwoObjectsWithOneKeyShareOneEntry) {
    // Held by pointer so that reset() can withdraw it in mid-test, which leaves room to look at
    // the store afterwards.
    auto first = std::make_unique<TestPref<int>>(L"Shared/Key", 1);
    {
        // Attach finds the entry made by the first object and only raises its count to 2, so the
        // 99 does not get into the table.
        TestPref<int> second(L"Shared/Key", 99);
        EXPECT_EQ(mgr().GetRegistrationCount(L"Shared/Key"), 2u);
        EXPECT_EQ(second.GetValue(), 1) << "the first registration's default stays";
        second.SetValue(7);
        // The objects hold no value of their own while attached; both read the text of the shared
        // entry.
        EXPECT_EQ(first->GetValue(), 7);
    }
    EXPECT_EQ(mgr().GetRegistrationCount(L"Shared/Key"), 1u);
    // Detach took the count from 2 to 1 and writes only when it falls below 1, so the 7 is still
    // in the table alone. A null target asks merely whether a text exists.
    EXPECT_FALSE(mgr().ReadStoredText(L"Shared/Key", nullptr)) << "not released yet";
    first.reset();
    EXPECT_FALSE(mgr().IsRegistered(L"Shared/Key"));
    EXPECT_TRUE(mgr().ReadStoredText(L"Shared/Key", nullptr));
}

TEST_F(Prefs, PendingAndStoredTextsAndDefaultsReachARegistration) {
    // The texts have to be in place before the objects are made, because Attach looks for them
    // only when it creates a new entry.
    mgr().SetPendingText(L"P/Pending", L"12");
    mgr().StoreValue(L"P/Stored", VtlStringT(L"C:/pal"));
    // The default text differs from the stored one on purpose: a mix-up of the two would show as
    // "other" in the object's value below.
    mgr().SetDefaultText(L"P/Stored", L"other");
    VtlStringT text;
    EXPECT_TRUE(mgr().ReadDefaultText(L"P/Stored", &text));
    EXPECT_EQ(text, VtlStringT(L"other"));
    TestPref<int> pending(L"P/Pending", 0);
    TestPref<VtlStringT> stored(L"P/Stored", VtlStringT());
    EXPECT_EQ(pending.GetValue(), 12);
    EXPECT_FALSE(mgr().GetPendingText(L"P/Pending", nullptr)) << "a pending text is used once";
    EXPECT_EQ(stored.GetValue(), VtlStringT(L"C:/pal"));
    mgr().RemoveDefaultText(L"P/Stored");
    EXPECT_FALSE(mgr().ReadDefaultText(L"P/Stored", nullptr));
    mgr().RemoveStoredText(L"P/Stored");
    EXPECT_FALSE(mgr().ReadStoredText(L"P/Stored", nullptr));
}

TEST_F(Prefs, StoredTextsConvertExactlyOrRaiseBadConversion) {
    // The expected value has a third state, as a failed conversion must not pass for false. Only
    // the exact texts "1" and "0" convert; a leading blank or zero is enough to fail.
    struct BoolCase {
        const wchar_t* text;
        int expected; // -1: BadConversion
    } bools[] = {{L"1", 1}, {L"0", 0}, {L"true", -1}, {L" 1", -1}, {L"", -1}, {L"01", -1}, {L"2", -1}};
    for (const BoolCase& c : bools) {
        if (c.expected < 0)
            EXPECT_THROW(TextToValue<bool>(c.text), BadConversion) << c.text;
        else
            EXPECT_EQ(TextToValue<bool>(c.text), c.expected == 1) << c.text;
    }
    // Every int is a possible result, so failure needs its own flag instead of a reserved value.
    // The limits are tested from both sides: 2147483647 converts and 2147483648, one more, raises.
    struct IntCase {
        const wchar_t* text;
        bool converts;
        int expected;
    } ints[] = {{L"42", true, 42},
                {L"+42", true, 42},
                {L"-42", true, -42},
                {L"-2147483648", true, INT32_MIN},
                {L"2147483647", true, INT32_MAX},
                {L"", false, 0},
                {L"-", false, 0},
                {L"+", false, 0},
                {L"4 2", false, 0},
                {L" 42", false, 0},
                {L"0x10", false, 0},
                {L"2147483648", false, 0},
                {L"-2147483649", false, 0},
                {L"99999999999999999999", false, 0}};
    for (const IntCase& c : ints) {
        if (!c.converts)
            EXPECT_THROW(TextToValue<int>(c.text), BadConversion) << c.text;
        else
            EXPECT_EQ(TextToValue<int>(c.text), c.expected) << c.text;
    }
    // Strings are taken as they are, with the blanks at both ends kept.
    EXPECT_EQ(TextToValue<VtlStringT>(L" any text "), VtlStringT(L" any text "));
    EXPECT_EQ(VtlPref::Detail::ValueToText(true), VtlStringT(L"1"));
    EXPECT_EQ(VtlPref::Detail::ValueToText(-5), VtlStringT(L"-5"));

    try {
        TextToValue<int>(L"abc");
        // Reached only if the conversion did not throw; without it a missing exception would let
        // the test pass silently.
        FAIL();
    } catch (const BadConversion& e) {
        EXPECT_EQ(e.GetText(), VtlStringT(L"abc"));
    }
    // A stored text of another type, read as that type.
    mgr().StoreValue(L"T/Text", VtlStringT(L"abc"));
    int out = 0;
    EXPECT_THROW(mgr().ReadStoredValue(L"T/Text", &out), BadConversion);
    TestPref<VtlStringT> s(L"T/Text", VtlStringT());
    // The key is registered, with "abc" taken from the store, so the lookup succeeds and the
    // failure comes from the conversion to int, not from a missing key.
    EXPECT_THROW(mgr().GetValue<int>(L"T/Text"), BadConversion);
}

TEST_F(Prefs, UnknownKeysRaisePrefNotFound) {
    EXPECT_THROW(mgr().GetRegisteredValueText(L"No/Such"), PrefNotFound);
    EXPECT_THROW(mgr().GetRegisteredDefaultText(L"No/Such"), PrefNotFound);
    EXPECT_THROW(mgr().GetValue<bool>(L"No/Such"), PrefNotFound);
    try {
        mgr().GetValue<int>(L"No/Such");
        FAIL();
    } catch (const PrefNotFound& e) {
        EXPECT_EQ(e.GetKey(), VtlStringT(L"No/Such"));
    }
}

TEST_F(Prefs, ChangeListenersHearEachNotification) {
    std::vector<VtlStringT> heard;
    int id = mgr().AddChangeListener([&](const VtlStringT& key) { heard.push_back(key); });
    TestPref<int> p(L"L/Key", 1);
    // SetValue compares with the current value first and returns before it notifies, so of the
    // three calls only the change to 2 is heard: the change to 3 comes after the listener was
    // removed.
    p.SetValue(1); // unchanged: no notification
    p.SetValue(2);
    mgr().RemoveChangeListener(id);
    p.SetValue(3);
    EXPECT_EQ(heard, std::vector<VtlStringT>{VtlStringT(L"L/Key")});
}

// The module handle is only compared, not used, so the question may also be asked after the
// library was unloaded.
bool InChain(void* module) {
    for (CDynLinkLibrary* m : AfxGetResourceChain())
        if (m->m_hModule == static_cast<HMODULE>(module)) return true;
    return false;
}

TEST_F(Prefs, ALoadedModuleRegistersAndItsUnloadWithdraws) {
    // The second round proves the way through the store: the first starts from the default 5, sets
    // 8 and unloads, which writes the 8, and the next load registers the key again and finds it.
    for (int round = 0; round < 2; ++round) {
        void* lib = ::dlopen(EVK_TEST_PREFS_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << ::dlerror();
        EXPECT_TRUE(mgr().IsRegistered(L"TestModule/Count"));
        EXPECT_TRUE(mgr().IsRegistered(L"TestModule/Folder"));
        EXPECT_EQ(mgr().GetValue<int>(L"TestModule/Count"), round == 0 ? 5 : 8) << "round " << round;
        EXPECT_EQ(mgr().GetDefault<VtlStringT>(L"TestModule/Folder"), VtlStringT(L"none"));

        auto join = reinterpret_cast<void (*)()>(::dlsym(lib, "TestModuleJoinResourceChain"));
        auto set = reinterpret_cast<void (*)(int)>(::dlsym(lib, "TestModuleSetCount"));
        ASSERT_TRUE(join && set);
        size_t before = AfxGetResourceChain().size();
        join();
        EXPECT_EQ(AfxGetResourceChain().size(), before + 1);
        CDynLinkLibrary* added = AfxGetResourceChain().back();
        // The handle is copied while the module is loaded, because the object behind the pointer
        // leaves the chain with the module and must not be read after dlclose.
        void* handle = static_cast<void*>(added->m_hModule);
        EXPECT_NE(handle, nullptr);
        EXPECT_FALSE(added->m_bSystem);
        set(8);

        // A result of 0 alone does not show that the module went away; the checks that follow do,
        // as they see the effects of its static destructors.
        ASSERT_EQ(::dlclose(lib), 0);
        EXPECT_FALSE(mgr().IsRegistered(L"TestModule/Count"));
        EXPECT_FALSE(mgr().IsRegistered(L"TestModule/Folder"));
        EXPECT_FALSE(InChain(handle)) << "the module's end takes it out of the chain";
        EXPECT_EQ(AfxGetResourceChain().size(), before);
        int stored = 0;
        EXPECT_TRUE(mgr().ReadStoredValue(L"TestModule/Count", &stored));
        EXPECT_EQ(stored, 8);
    }
}

} // namespace
