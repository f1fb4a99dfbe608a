/*
 * Checks the bookkeeping of extension modules, the shared memory exception, and the plug-in
 * settings. A module record is initialised, CDynLinkLibrary objects made from it join a
 * process-wide resource chain, and ending the record removes them again. Since the chain is shared
 * by the whole process, the tests mostly compare it with its length beforehand instead of
 * expecting it to be empty. Switches in AfxTesting force the failures that would not happen by
 * themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/mfc/afxdll.h"
#include "platform/mfc/pluginstates.h"
#include "platform/prefs/prefmanager.h"
#include "platform/win32/winbase.h"

namespace {

// Uses the address of this very function to find the module that the test code is linked into.
HMODULE ThisModule() {
    return GetModuleHandleFromAddress(reinterpret_cast<const void*>(&ThisModule));
}

// Counts by module handle, so libraries that other modules put in the chain do not disturb the
// result.
size_t CountInChain(HMODULE module) {
    auto chain = AfxGetResourceChain();
    return static_cast<size_t>(std::count_if(chain.begin(), chain.end(),
                                             [&](CDynLinkLibrary* m) { return m->m_hModule == module; }));
}

TEST(ExtensionModule, InitJoinAndTermLeaveTheChainAsItWas) {
    AFX_EXTENSION_MODULE module = {};
    EXPECT_FALSE(AfxInitExtensionModule(module, nullptr));
    EXPECT_FALSE(module.bInitialized);

    // The switch stays on until it is turned off, so it is cleared before the real initialisation
    // below.
    AfxTesting::FailExtensionModuleInit(true);
    EXPECT_FALSE(AfxInitExtensionModule(module, ThisModule()));
    AfxTesting::FailExtensionModuleInit(false);
    EXPECT_FALSE(module.bInitialized);

    ASSERT_TRUE(AfxInitExtensionModule(module, ThisModule()));
    EXPECT_TRUE(module.bInitialized);
    EXPECT_EQ(module.hModule, ThisModule());
    EXPECT_EQ(module.hResource, ThisModule());
    EXPECT_TRUE(AfxInitExtensionModule(module, ThisModule())) << "a second init changes nothing";

    size_t before = AfxGetResourceChain().size();
    // The constructor puts the object into the chain. It is not deleted here, because ending the
    // module record removes and deletes its libraries.
    CDynLinkLibrary* first = new CDynLinkLibrary(module, FALSE);
    CDynLinkLibrary* second = new CDynLinkLibrary(module); // a second call adds a second one
    EXPECT_EQ(CountInChain(ThisModule()), 2u);
    EXPECT_EQ(AfxGetResourceChain().back(), second);
    EXPECT_EQ(first->m_hResource, ThisModule());
    EXPECT_TRUE(first->IsKindOf(&CObject::classCObject));
    EXPECT_TRUE(first->IsKindOf(&CDynLinkLibrary::classCDynLinkLibrary));
    EXPECT_FALSE(first->IsKindOf(&CException::classCException));

    // Another module's library stays when this module ends.
    AFX_EXTENSION_MODULE other = {};
    // The address of a local variable serves as a second module handle: not null and different
    // from ThisModule().
    int marker = 0;
    ASSERT_TRUE(AfxInitExtensionModule(other, reinterpret_cast<HMODULE>(&marker)));
    CDynLinkLibrary* foreign = new CDynLinkLibrary(other, TRUE);
    // With bAll FALSE only libraries with this record's handle go: the two above leave the chain,
    // and foreign is the one left beyond the starting length.
    AfxTermExtensionModule(module, FALSE);
    EXPECT_FALSE(module.bInitialized);
    EXPECT_EQ(CountInChain(ThisModule()), 0u);
    EXPECT_EQ(AfxGetResourceChain().size(), before + 1);
    // Reading a field of foreign also shows that the object is still there.
    EXPECT_TRUE(foreign->m_bSystem);
    AfxTermExtensionModule(module, FALSE); // nothing for an ended record

    AfxTermExtensionModule(other, TRUE);
    // The expected length is 0 and not before, since bAll also takes out libraries that were in
    // the chain when the test began.
    EXPECT_EQ(AfxGetResourceChain().size(), 0u) << "bAll ends every library";
}

TEST(ExtensionModule, AFailedAllocationRaisesTheMemoryException) {
    AFX_EXTENSION_MODULE module = {};
    ASSERT_TRUE(AfxInitExtensionModule(module, ThisModule()));
    size_t before = AfxGetResourceChain().size();
    // Just the next object allocation fails, so the one near the end of the test succeeds without
    // a reset.
    AfxTesting::FailNextObjectAllocations(1);
    CMemoryException* caught = nullptr;
    try {
        // The allocation throws before the constructor runs, so no half-made object can reach the
        // chain.
        new CDynLinkLibrary(module, FALSE);
    } catch (CMemoryException* e) {
        caught = e;
    }
    ASSERT_NE(caught, nullptr);
    EXPECT_EQ(AfxGetResourceChain().size(), before) << "nothing joined the chain";
    // Room for 7 characters and the terminator: the message is cut to fit, and the length of 7
    // below shows the buffer was filled.
    wchar_t msg[8];
    EXPECT_TRUE(caught->GetErrorMessage(msg, 8));
    EXPECT_EQ(std::wstring(msg).size(), 7u);
    EXPECT_TRUE(caught->IsKindOf(&CException::classCException));
    caught->Delete(); // the static exception is not deleted

    try {
        AfxThrowMemoryException();
    } catch (CMemoryException* e) {
        // The same pointer comes back even after Delete was called on it above.
        EXPECT_EQ(e, caught) << "one static exception";
    }
    // Allocation works again.
    CDynLinkLibrary* lib = new CDynLinkLibrary(module, FALSE);
    EXPECT_EQ(AfxGetResourceChain().size(), before + 1);
    // The destructor takes the library out of the chain, so one may also be deleted singly before
    // its module ends.
    delete lib;
    EXPECT_EQ(AfxGetResourceChain().size(), before);
    AfxTermExtensionModule(module);
}

TEST(PluginStates, SearchPathsAndFileExtensionsFromTheFixture) {
    EXPECT_TRUE(CPluginStates::GetPluginSearchPathAndState().empty());
    // The list is process-wide state. The folders keep their order, and a disabled one stays in
    // the list with its flag false.
    CPluginStates::SetPluginSearchPathAndState({{L"/a", true}, {L"/b", false}, {L"/c", true}});
    auto paths = CPluginStates::GetPluginSearchPathAndState();
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[1].first, VtlStringT(L"/b"));
    EXPECT_FALSE(paths[1].second);

    EXPECT_EQ(CPluginStates::PluginFileExtensions.GetValue(), VtlStringT());
    CPluginStates::PluginFileExtensions.SetValue(L"flt;plg");
    EXPECT_EQ(CPluginStates::PluginFileExtensions.GetValue(), VtlStringT(L"flt;plg"));
    VtlStringT stored;
    // Reads the stored text by key, past the typed preference, to show that SetValue wrote it
    // through to the preference manager.
    EXPECT_TRUE(
        CAppPrefManager::GetInstance().ReadStoredText(CPluginStates::PluginFileExtensions.GetKey(), &stored));
    EXPECT_EQ(stored, VtlStringT(L"flt;plg"));
}

} // namespace
