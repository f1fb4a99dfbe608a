// The user-interface utilities' file dialogs: open, save and browse for a
// folder. Headless: nothing is shown; the dialog player (a test or the host's
// script) installs a responder that answers each dialog as the user would.
// With no responder every dialog is cancelled.
#pragma once

#include <functional>
#include <vector>

#include "platform/strings/vtlstring.h"
#include "platform/win32/windef.h"

// Flags of the Win32 file dialogs the callers pass through unchanged
// (OFN_OVERWRITEPROMPT 2, OFN_HIDEREADONLY 4, OFN_PATHMUSTEXIST 0x800, ...).
struct VtlFileDlgParams {
    unsigned flags = 0;
    VtlStringT title;
    VtlStringT filter;           // "Text|*.ext|..." as the resource gives it
    VtlStringT defaultExtension; // without the dot
    VtlStringT initialFolder;
    VtlStringT fileName; // the proposed name
    int filterIndex = 0;
    HWND owner = nullptr;
    unsigned options = 0; // browse-for-folder options
    // Filled when the dialog is accepted: the chosen files (or folder), first
    // one first.
    std::vector<VtlStringT> chosen;
};

enum class VtlFileDlgKind { Open, Save, BrowseFolder };

// Answers one dialog: fill params.chosen and return true to accept, return
// false to cancel. The responder sees every parameter the caller set.
using VtlFileDlgResponder = std::function<bool(VtlFileDlgKind kind, VtlFileDlgParams& params)>;

// Installs the responder (an empty one cancels every dialog) and returns the
// one it replaces.
VtlFileDlgResponder VtlSetFileDlgResponder(VtlFileDlgResponder responder);

// Each returns true when the user accepted with at least one path; params
// then holds the chosen paths. A cancelled dialog clears params.chosen.
bool VtlGetOpenFileName(VtlFileDlgParams& params);
bool VtlGetSaveFileName(VtlFileDlgParams& params);
bool VtlBrowseForFolder(VtlFileDlgParams& params);

// What the dialogs were asked, oldest first (for players and tests).
struct VtlFileDlgCall {
    VtlFileDlgKind kind;
    VtlFileDlgParams params; // as the caller filled them
};
std::vector<VtlFileDlgCall> VtlGetFileDlgCalls();
void VtlClearFileDlgCalls();
