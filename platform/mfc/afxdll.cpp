/*
 * Tracks loaded extension modules in one process-wide list guarded by a mutex. A module's record
 * is initialised first, then library objects built from it add themselves to the list, and ending
 * the module deletes them, which takes them out again.
 */
#include "platform/mfc/afxdll.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>

namespace {

std::atomic<bool> g_failInit{false};

// The chain outlives every module: modules leave it from static destructors.
struct ResourceChain {
    std::mutex mutex;
    std::vector<CDynLinkLibrary*> modules;
};

ResourceChain& Chain() {
    // Allocated once and deliberately not deleted, so it is still valid when static destructors
    // run.
    static ResourceChain* const chain = new ResourceChain();
    return *chain;
}

} // namespace

BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE hModule) {
    // Tested before the initialised check, so a forced failure also returns FALSE for a record
    // that is already initialised.
    if (g_failInit.load() || !hModule) return FALSE;
    if (state.bInitialized) return TRUE;
    state.hModule = hModule;
    state.hResource = hModule;
    state.bInitialized = TRUE;
    return TRUE;
}

void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL bAll) {
    if (!state.bInitialized) return;
    // The objects are collected under the lock but deleted after it is released: their destructor
    // locks the same mutex, which is not recursive, and would otherwise deadlock.
    std::vector<CDynLinkLibrary*> doomed;
    {
        ResourceChain& chain = Chain();
        std::lock_guard<std::mutex> lock(chain.mutex);
        for (CDynLinkLibrary* m : chain.modules)
            if (bAll || m->m_hModule == state.hModule) doomed.push_back(m);
    }
    for (CDynLinkLibrary* m : doomed)
        delete m; // each leaves the chain
    state.bInitialized = FALSE;
}

const CRuntimeClass CDynLinkLibrary::classCDynLinkLibrary = {"CDynLinkLibrary", sizeof(CDynLinkLibrary),
                                                             &CObject::classCObject};

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL bSystem)
    : m_hModule(state.hModule), m_hResource(state.hResource), m_bSystem(bSystem) {
    ResourceChain& chain = Chain();
    std::lock_guard<std::mutex> lock(chain.mutex);
    // The handles were copied from the record above, so the record must be initialised before the
    // object is made.
    chain.modules.push_back(this);
}

CDynLinkLibrary::~CDynLinkLibrary() {
    ResourceChain& chain = Chain();
    std::lock_guard<std::mutex> lock(chain.mutex);
    chain.modules.erase(std::remove(chain.modules.begin(), chain.modules.end(), this), chain.modules.end());
}

const CRuntimeClass* CDynLinkLibrary::GetRuntimeClass() const {
    return &classCDynLinkLibrary;
}

std::vector<CDynLinkLibrary*> AfxGetResourceChain() {
    ResourceChain& chain = Chain();
    std::lock_guard<std::mutex> lock(chain.mutex);
    // Returns a copy made under the lock; the pointers in it still dangle once their modules are
    // deleted.
    return chain.modules;
}

namespace AfxTesting {
void FailExtensionModuleInit(bool fail) {
    g_failInit.store(fail);
}
} // namespace AfxTesting
