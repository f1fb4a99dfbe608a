// Extension modules: a shared library that extends the host's framework
// initialises its module record when it is loaded and joins the host's
// resource chain through a CDynLinkLibrary object.
#pragma once

#include <vector>

#include "platform/mfc/afx.h"
#include "platform/win32/windef.h"

// The record of one extension module.
struct AFX_EXTENSION_MODULE {
    BOOL bInitialized;
    HMODULE hModule;   // the module's handle
    HMODULE hResource; // where its resources are found (the module itself)
};

// Initialises the record for the module. FALSE for a null module handle (and
// when a test has made it fail); TRUE, and nothing changes, when the record is
// already initialised.
BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE hModule);

// Ends the module: deletes the CDynLinkLibrary objects of the module (of every
// module when bAll is TRUE), which leave the resource chain, and marks the
// record uninitialised. Nothing for a record that is not initialised.
void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL bAll = FALSE);

// A module in the resource chain. Made with new (the framework's allocator);
// it joins the chain when made and leaves it when deleted.
class CDynLinkLibrary : public CObject {
public:
    static const CRuntimeClass classCDynLinkLibrary;

    explicit CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL bSystem = FALSE);
    ~CDynLinkLibrary() override;
    const CRuntimeClass* GetRuntimeClass() const override;

    HMODULE m_hModule;
    HMODULE m_hResource;
    BOOL m_bSystem; // a module of the framework itself rather than of the application
};

// The process-wide resource chain, in the order in which its modules joined
// (the order in which resources are searched).
std::vector<CDynLinkLibrary*> AfxGetResourceChain();

namespace AfxTesting {
// While set, AfxInitExtensionModule fails (returns FALSE).
void FailExtensionModuleInit(bool fail);
} // namespace AfxTesting
