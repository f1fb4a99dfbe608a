/*
 * Answers the three file dialogs through one Run function, which logs the request and passes it to
 * the installed responder. The responder and the log are shared by the whole process and guarded
 * by one mutex.
 */
#include "platform/uiutils/filedlg.h"

#include <mutex>

namespace {

struct FileDialogs {
    std::mutex mutex;
    VtlFileDlgResponder responder;
    std::vector<VtlFileDlgCall> calls;
};

FileDialogs& TheDialogs() {
    static FileDialogs* d = new FileDialogs(); // outlives every library's statics
    return *d;
}

bool Run(VtlFileDlgKind kind, VtlFileDlgParams& params) {
    auto& d = TheDialogs();
    VtlFileDlgResponder responder;
    params.chosen.clear();
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        // Logged after the old choices are cleared and before the responder can change anything,
        // so the entry shows the request alone.
        d.calls.push_back({kind, params});
        responder = d.responder;
    }
    // Called on a copy and outside the lock, so a responder can open another dialog or install a
    // different responder without deadlock.
    bool accepted = responder && responder(kind, params);
    // An accepted dialog without a path, or with an empty one, is a cancel.
    if (accepted && (params.chosen.empty() || params.chosen.front().IsEmpty())) accepted = false;
    if (!accepted) params.chosen.clear();
    return accepted;
}

} // namespace

VtlFileDlgResponder VtlSetFileDlgResponder(VtlFileDlgResponder responder) {
    auto& d = TheDialogs();
    std::lock_guard<std::mutex> lock(d.mutex);
    // After the swap the parameter holds the previous responder, which is what gets returned.
    std::swap(d.responder, responder);
    return responder;
}

bool VtlGetOpenFileName(VtlFileDlgParams& params) {
    return Run(VtlFileDlgKind::Open, params);
}
bool VtlGetSaveFileName(VtlFileDlgParams& params) {
    return Run(VtlFileDlgKind::Save, params);
}
bool VtlBrowseForFolder(VtlFileDlgParams& params) {
    return Run(VtlFileDlgKind::BrowseFolder, params);
}

std::vector<VtlFileDlgCall> VtlGetFileDlgCalls() {
    auto& d = TheDialogs();
    std::lock_guard<std::mutex> lock(d.mutex);
    return d.calls;
}

void VtlClearFileDlgCalls() {
    auto& d = TheDialogs();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.calls.clear();
}
