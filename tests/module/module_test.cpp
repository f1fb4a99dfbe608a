// The system library loaded and unloaded as the host does it. The program
// does not link the library: it opens EVK_LIBRARY_PATH itself and reaches the
// exported functions by their (decorated) names.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <vector>

#include "evk_module.h"
#include "platform/databinding/datasource.h"
#include "platform/mfc/afxdll.h"
#include "platform/mfc/pluginstates.h"
#include "platform/prefs/prefmanager.h"
#include "platform/uiframework/warnings.h"

namespace {

// Loads the library into the test process, calls its exported functions and watches their effect
// on registries that the host side owns. Loading alone registers preferences and a warning;
// InitModule then joins the resource chain, and unloading must withdraw all of it. The wrapper
// class holds the handle and looks up the functions, and the fixtures clear stored texts and
// failure switches between tests, since those registries outlive each load.
struct Pref {
    const wchar_t* key;
    const wchar_t* defaultText;
};
const Pref kPrefs[] = {
    {L"GrayscaleColorConversionDialog/UseGrayscaleColorProfile", L"1"},
    {L"PlugInFilters64/PluginInitStartup", L"0"},
    {L"File Locations/CMWarningChoice", L"1"},
    {L"Palettes/LastSaveDir", L""},
};
const wchar_t kWarning[] = L"ContentMigrationWarning";

// The loaded library has to reach this same instance; with a copy of its own, its registrations
// would not show up here.
CAppPrefManager& mgr() {
    return CAppPrefManager::GetInstance();
}

// Nothing the library registers at load is known.
void ExpectNoRegistration() {
    for (const Pref& p : kPrefs)
        EXPECT_FALSE(mgr().IsRegistered(p.key)) << VtlPlatform::ToUtf8(p.key);
    EXPECT_FALSE(Framework::WarningManager::IsRegistered(kWarning));
}

bool InChain(HMODULE module) {
    std::vector<CDynLinkLibrary*> chain = AfxGetResourceChain();
    return std::any_of(chain.begin(), chain.end(),
                       [&](CDynLinkLibrary* m) { return m->m_hModule == module; });
}

class Library {
public:
    // Static initialisers run inside dlopen, so load-time registrations are complete when this
    // returns. RTLD_LOCAL keeps the symbols out of the general lookup, which is why they are
    // fetched through the handle.
    Library() : handle_(::dlopen(EVK_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() { Close(); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool IsOpen() const { return handle_ != nullptr; }
    // Closes the library; true when it is really gone from the process.
    bool Close() {
        if (handle_) {
            ::dlclose(handle_);
            handle_ = nullptr;
        }
        // RTLD_NOLOAD finds the library only if it is still loaded. A hit also takes a reference,
        // which is given back before reporting false.
        void* again = ::dlopen(EVK_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
        if (!again) return true;
        ::dlclose(again);
        return false;
    }
    // Call it only while the library is open. An unknown name gives null, so the pointer must be
    // tested before it is called through.
    template <class F> F* Get(const char* symbol) { return reinterpret_cast<F*>(::dlsym(handle_, symbol)); }

    // The type follows the header, but the name is fixed text: 16 is the length of
    // PmxEVKInitModule and v stands for no parameters. Renaming the function or changing its
    // parameters needs a new string here.
    decltype(PmxEVKInitModule)* InitModule() {
        return Get<decltype(PmxEVKInitModule)>("_Z16PmxEVKInitModulev");
    }
    decltype(PmxEVK::GetPluginSearchPaths)* SearchPaths() {
        return Get<decltype(PmxEVK::GetPluginSearchPaths)>("_ZN6PmxEVK20GetPluginSearchPathsEv");
    }
    decltype(PmxEVK::GetPluginFileExtensions)* FileExtensions() {
        return Get<decltype(PmxEVK::GetPluginFileExtensions)>("_ZN6PmxEVK23GetPluginFileExtensionsEv");
    }
    decltype(PmxEVK::IsModuleInitialized)* IsInitialized() {
        return Get<decltype(PmxEVK::IsModuleInitialized)>("_ZN6PmxEVK19IsModuleInitializedEv");
    }

private:
    void* handle_;
};

class Module : public ::testing::Test {
protected:
    void SetUp() override { mgr().ClearTexts(); }
    // Runs even after a fatal assertion, so a failure switch left on cannot reach the next test.
    void TearDown() override {
        AfxTesting::FailExtensionModuleInit(false);
        AfxTesting::FailNextObjectAllocations(0);
        mgr().ClearTexts();
    }
};

TEST_F(Module, LoadingRegistersAndUnloadingWithdraws) {
    ExpectNoRegistration();
    // Taken before the load, so the check after the unload does not depend on which factories the
    // host has.
    std::vector<VtlStringT> factoriesBefore = IDataSourceRegistrar::GetInstance().GetFactoryNames();
    // A value kept from an earlier run reaches its preference.
    mgr().StoreValue(L"File Locations/CMWarningChoice", 4);

    // The second round shows that a reload registers once more with a count of 1, and it reads the
    // 4 that the first round wrote back.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        Library lib;
        ASSERT_TRUE(lib.IsOpen()) << ::dlerror();
        ASSERT_TRUE(lib.IsInitialized() && lib.InitModule());
        EXPECT_TRUE(lib.IsInitialized()());
        for (const Pref& p : kPrefs) {
            SCOPED_TRACE(VtlPlatform::ToUtf8(p.key));
            EXPECT_EQ(mgr().GetRegistrationCount(p.key), 1u);
            EXPECT_EQ(mgr().GetRegisteredDefaultText(p.key), VtlStringT(p.defaultText));
        }
        EXPECT_EQ(mgr().GetValue<int>(L"File Locations/CMWarningChoice"), 4);
        std::optional<Framework::WarningManager::Warning> warning = Framework::WarningManager::Find(kWarning);
        ASSERT_TRUE(warning.has_value());
        EXPECT_EQ(warning->text, VtlStringT());
        EXPECT_EQ(warning->flag, 0);
        // The palette chooser's factory is checked here once the chooser is
        // part of the library; until then no factory of the library may stay
        // behind (below).

        // Joining the resource chain; the unload takes the library out again.
        size_t before = AfxGetResourceChain().size();
        lib.InitModule()();
        ASSERT_EQ(AfxGetResourceChain().size(), before + 1);
        CDynLinkLibrary* link = AfxGetResourceChain().back();
        // Copied because link may no longer exist after the unload; from then on the handle is
        // only compared.
        HMODULE self = link->m_hModule;
        EXPECT_NE(self, nullptr);
        EXPECT_FALSE(link->m_bSystem);

        // Fatal, since the checks below mean nothing while the library is still loaded.
        ASSERT_TRUE(lib.Close()) << "the library stays loaded after dlclose";
        ExpectNoRegistration();
        EXPECT_FALSE(InChain(self));
        EXPECT_EQ(AfxGetResourceChain().size(), before);
        EXPECT_EQ(IDataSourceRegistrar::GetInstance().GetFactoryNames(), factoriesBefore);
        int stored = 0;
        EXPECT_TRUE(mgr().ReadStoredValue(L"File Locations/CMWarningChoice", &stored));
        EXPECT_EQ(stored, 4) << "written back at release";
    }
}

TEST_F(Module, AFailedChainLinkRaisesTheMemoryExceptionAndChangesNothing) {
    Library lib;
    ASSERT_TRUE(lib.IsOpen()) << ::dlerror();
    size_t before = AfxGetResourceChain().size();
    // Makes the next object allocation fail, the one InitModule needs for its chain link.
    AfxTesting::FailNextObjectAllocations(1);
    try {
        lib.InitModule()();
        ADD_FAILURE() << "no exception";
    } catch (CMemoryException* e) {
        // MFC throws a pointer, and the handler that ends the exception frees it with Delete.
        e->Delete();
    }
    EXPECT_EQ(AfxGetResourceChain().size(), before);
    // Registered by the load rather than by InitModule, so the failed join leaves it in place.
    EXPECT_TRUE(mgr().IsRegistered(kPrefs[0].key));
}

TEST_F(Module, AFailedModuleInitialisationLeavesNoRegistrationBehind) {
    mgr().StoreValue(L"Palettes/LastSaveDir", VtlStringT(L"/pal"));
    // The switch has to be on while the constructor runs, because the module initialises during
    // dlopen. The dlopen itself still succeeds.
    AfxTesting::FailExtensionModuleInit(true);
    Library lib;
    AfxTesting::FailExtensionModuleInit(false);
    ASSERT_TRUE(lib.IsOpen()) << ::dlerror();
    ExpectNoRegistration();
    EXPECT_FALSE(lib.IsInitialized()());
    size_t before = AfxGetResourceChain().size();
    lib.InitModule()();
    EXPECT_EQ(AfxGetResourceChain().size(), before) << "an inactive library does not join the chain";

    // Something of the same name registered meanwhile is not taken away by
    // the unload.
    Framework::WarningManager::Register(kWarning, L"host's own", 1);
    ASSERT_TRUE(lib.Close());
    EXPECT_TRUE(Framework::WarningManager::IsRegistered(kWarning));
    Framework::WarningManager::Unregister(kWarning);
    ExpectNoRegistration();
    VtlStringT stored;
    EXPECT_TRUE(mgr().ReadStoredValue(L"Palettes/LastSaveDir", &stored));
    EXPECT_EQ(stored, VtlStringT(L"/pal"));
}

class PluginQueries : public Module {
protected:
    void SetUp() override {
        Module::SetUp();
        ASSERT_TRUE(lib_.IsOpen()) << ::dlerror();
        ASSERT_TRUE(lib_.SearchPaths() && lib_.FileExtensions());
    }
    void TearDown() override {
        CPluginStates::SetPluginSearchPathAndState({});
        Module::TearDown();
    }
    // Built before SetUp and destroyed after TearDown, so the library stays loaded throughout each
    // test.
    Library lib_;
};

using Texts = std::vector<VtlStringT>;

TEST_F(PluginQueries, SearchPathsAreTheEnabledOnesInOrder) {
    CPluginStates::SetPluginSearchPathAndState({{L"/p/A", true}, {L"/p/B", false}, {L"/p/C", true}});
    EXPECT_EQ(lib_.SearchPaths()(), (Texts{L"/p/A", L"/p/C"}));
    CPluginStates::SetPluginSearchPathAndState({{L"/p/B", false}});
    EXPECT_TRUE(lib_.SearchPaths()().empty());
}

TEST_F(PluginQueries, FileExtensionsAreThePreferenceSplitAtSemicolons) {
    struct Case {
        const wchar_t* value;
        // Empty pieces are dropped and blanks kept: ;*.8bf;;*.plg; splits into five pieces, of
        // which three are empty.
        Texts extensions;
    } cases[] = {
        {L"", {}},
        {L"*.8bf", {L"*.8bf"}},
        {L"*.8bf;*.plg;*.x", {L"*.8bf", L"*.plg", L"*.x"}},
        {L";*.8bf;;*.plg;", {L"*.8bf", L"*.plg"}},
        {L" *.a ; b", {L" *.a ", L" b"}},
    };
    for (const Case& c : cases) {
        // Set after the load, so the query must read the current value each time.
        CPluginStates::PluginFileExtensions.SetValue(c.value);
        EXPECT_EQ(lib_.FileExtensions()(), c.extensions) << VtlPlatform::ToUtf8(c.value);
    }
}

TEST_F(PluginQueries, FileExtensionsComeFromTheRegisteredPreferenceObject) {
    const VtlStringT key(L"PlugInFilters64/PluginFileExtensions");
    ASSERT_TRUE(mgr().IsRegistered(key));
    CPluginStates::PluginFileExtensions.SetValue(L"*.a;*.b");
    // A text written to the store behind the object's back is not its value...
    mgr().WriteStoredText(key, VtlStringT(L"*.zzz"));
    EXPECT_EQ(lib_.FileExtensions()(), (Texts{L"*.a", L"*.b"}));
    // A pending text reaches a new registration; one that came after does not.
    mgr().SetPendingText(key, VtlStringT(L"*.p"));
    // Without reopening, the pending text would not arrive, as *.late shows below.
    mgr().ReopenStore();
    EXPECT_EQ(lib_.FileExtensions()(), (Texts{L"*.p"}));
    mgr().SetPendingText(key, VtlStringT(L"*.late"));
    EXPECT_EQ(lib_.FileExtensions()(), (Texts{L"*.p"}));
}

} // namespace
