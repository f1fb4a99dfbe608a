// One SelectDialog call: what the manager provides to the dialog that runs.
#pragma once

#include <memory>
#include <optional>

#include "evk_manager.h"
#include "platform/uiframework/datacontext.h"

class CEVKInifile;

namespace evk {

struct DialogCall {
    CEVKDlgManager& manager;
    CEVKDlgManagerBase::EVKD id;
    EVKDlgInfo* info;
    void* record = nullptr;
    bool recordIsOwn = false;         // made by the manager for this call
    CEVKInifile* settings = nullptr;  // null for the dialogs that keep no settings
    std::optional<DataContext> child; // the dialog's child context, once opened

    // The prefill step: a record made here is filled with the last-used
    // settings when prefill is on (or no options were given).
    void Prefill();
    // LoadSettings on the record, whatever its origin.
    void LoadSettings();
    void Save();
    // Opens the child context with that name under the parent.
    IDataContext* OpenChild(IDataContext* parent, const wchar_t* name);

    _RIMAGE* Image() const { return manager.image_; }
    uint32_t ImageType() const { return manager.imageType_; }
    const wchar_t* IniPath() const { return manager.iniPath_; }
    const wchar_t* CustomDir() const { return manager.customDir_; }
    IDataContext* ManagerContext() const { return manager.context_; }
    void PaintColor(CLR_COLORSPEC* c) { manager.GetPaintColor(c); }
    void PaperColor(CLR_COLORSPEC* c) { manager.GetPaperColor(c); }
};

// The application's data context, from the installed application interface.
IDataContext* AppDataContext();

// A dialog the manager can run: its identifier and the steps that run it,
// returning the manager's result code.
struct DialogRow {
    int id;
    int (*run)(DialogCall& call);
};

// The dialogs built into the library; an identifier without a row fails.
const DialogRow* FindDialogRow(int id);

} // namespace evk
