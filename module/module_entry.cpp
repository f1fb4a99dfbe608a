// Library load and unload.
//
// While the library is loaded it holds a few registrations with the suite's
// services. They are static objects of this one file, so that their order is
// fixed: they are made in the order below when the library is loaded and
// withdrawn in the reverse order when it is unloaded.
//
//   1. the preference "GrayscaleColorConversionDialog/UseGrayscaleColorProfile"
//   2. the palette chooser's data-source factory (scope "frame")
//   3. the warning "ContentMigrationWarning"
//   4. the preference "PlugInFilters64/PluginInitStartup"
//   5. the preference "File Locations/CMWarningChoice"
//   6. the preference "Palettes/LastSaveDir"
//
// The module entry, defined after them, plays the part of the library's
// entry function: its constructor runs once every registration is made and
// initialises the extension-module record; its destructor ends the record
// before the registrations are withdrawn. The services registered with (the
// preference manager, the data-binding registry, the warning manager) live
// until the process ends, so withdrawing from static destructors is safe.
//
// A shared library's load cannot be made to fail from its initialisers.
// When the extension module cannot be initialised, the library therefore
// withdraws every registration at once (in the same reverse order), reports
// the failure on stderr and stays inactive: PmxEVK::IsModuleInitialized
// answers false and PmxEVKInitModule does nothing.
#include <cstdio>

#include "binding/datasource_templates.h"
#include "evk_module.h"
#include "evk_palette_chooser.h"
#include "platform/databinding/datasource.h"
#include "platform/mfc/afxdll.h"
#include "platform/uiframework/warnings.h"
#include "platform/win32/winbase.h"
#include "settings/evk_prefs.h"

namespace {

// A warning registered with the framework's warning manager (with an empty
// text) while it lives.
class WarningRegistration {
public:
    explicit WarningRegistration(const wchar_t* key) : key_(key) {
        Framework::WarningManager::Register(key_, VtlStringT(), false);
    }
    ~WarningRegistration() { Withdraw(); }
    WarningRegistration(const WarningRegistration&) = delete;
    WarningRegistration& operator=(const WarningRegistration&) = delete;

    void Withdraw() {
        if (!registered_) return;
        registered_ = false;
        Framework::WarningManager::Unregister(key_);
    }

private:
    VtlStringT key_;
    bool registered_ = true;
};

// A data-source factory registered with the data-binding registry while it
// lives (the factory unregisters itself when destroyed).
template <class T> class FactoryRegistration {
public:
    explicit FactoryRegistration(const wchar_t* scope) : factory_(scope) {
        IDataSourceRegistrar::GetInstance().RegisterFactory(&factory_);
    }
    FactoryRegistration(const FactoryRegistration&) = delete;
    FactoryRegistration& operator=(const FactoryRegistration&) = delete;

    void Withdraw() { IDataSourceRegistrar::GetInstance().UnregisterFactory(&factory_); }

private:
    DataSourceFactory<T> factory_;
};

// --- The registrations, in their order ------------------------------------------

// 1.
CAppPrefObject<bool> g_useGrayscaleColorProfile(L"GrayscaleColorConversionDialog",
                                                L"UseGrayscaleColorProfile",
                                                evk::Prefs::kUseGrayscaleColorProfileDefault);

// 2. The palette chooser's factory (dialogs/paletted/).
FactoryRegistration<WConvertToPalettedDialogDS> g_paletteChooserFactory(L"frame");

// 3.
WarningRegistration g_contentMigrationWarning(L"ContentMigrationWarning");

// 4.
CAppPrefObject<int> g_pluginInitStartup(L"PlugInFilters64", L"PluginInitStartup",
                                        evk::Prefs::kPluginInitStartupDefault);

// 5.
CAppPrefObject<int> g_cmWarningChoice(L"File Locations", L"CMWarningChoice",
                                      evk::Prefs::kCMWarningChoiceDefault);

// 6.
CAppPrefObject<VtlStringT> g_paletteLastSaveDir(L"Palettes", L"LastSaveDir", VtlStringT());

// Withdraws every registration above, last first. Each one is withdrawn once:
// the static destructors that run at unload then find nothing left to do.
void WithdrawRegistrations() {
    CAppPrefManager& prefs = CAppPrefManager::GetInstance();
    prefs.UnregisterPrefObject(&g_paletteLastSaveDir);
    prefs.UnregisterPrefObject(&g_cmWarningChoice);
    prefs.UnregisterPrefObject(&g_pluginInitStartup);
    g_contentMigrationWarning.Withdraw();
    g_paletteChooserFactory.Withdraw();
    prefs.UnregisterPrefObject(&g_useGrayscaleColorProfile);
}

// --- Module entry ---------------------------------------------------------------

AFX_EXTENSION_MODULE g_extensionModule = {};
bool g_moduleInitialized = false;

class ModuleEntry {
public:
    ModuleEntry() {
        HMODULE self = GetModuleHandleFromAddress(&g_extensionModule);
        if (!AfxInitExtensionModule(g_extensionModule, self)) {
            WithdrawRegistrations();
            std::fputs("evk: the extension module could not be initialised; the library stays inactive\n",
                       stderr);
            return;
        }
        g_moduleInitialized = true;
    }
    ~ModuleEntry() {
        g_moduleInitialized = false;
        AfxTermExtensionModule(g_extensionModule, FALSE);
    }
    ModuleEntry(const ModuleEntry&) = delete;
    ModuleEntry& operator=(const ModuleEntry&) = delete;
};

// Last in this file: made after the registrations, destroyed before them.
ModuleEntry g_moduleEntry;

} // namespace

namespace evk::Prefs {

CAppPrefObject<bool>& UseGrayscaleColorProfile() {
    return g_useGrayscaleColorProfile;
}
CAppPrefObject<VtlStringT>& PaletteLastSaveDir() {
    return g_paletteLastSaveDir;
}
CAppPrefObject<int>& PluginInitStartup() {
    return g_pluginInitStartup;
}
CAppPrefObject<int>& CMWarningChoice() {
    return g_cmWarningChoice;
}

} // namespace evk::Prefs

void PmxEVKInitModule() {
    if (!g_moduleInitialized) return;
    // Made with the framework's allocator, which raises the memory exception
    // when it cannot allocate. The chain owns the object; ending the
    // extension module at unload deletes it.
    new CDynLinkLibrary(g_extensionModule, FALSE);
}

namespace PmxEVK {

bool IsModuleInitialized() {
    return g_moduleInitialized;
}

} // namespace PmxEVK
