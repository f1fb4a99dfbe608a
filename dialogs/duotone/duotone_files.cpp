// The duotone dialog's files: loading and saving duotone ("cpd") and ink
// ("cik") files through the user-interface utilities' file dialogs.
#include <climits>
#include <cwctype>

#include "dialogs/duotone/duo_calls.h"
#include "evk_duotone.h"
#include "platform/config/config.h"
#include "platform/imaging/imaging.h"
#include "platform/resources/resources.h"
#include "platform/uiframework/component.h"
#include "platform/uiframework/uimanager.h"
#include "platform/uiutils/filedlg.h"
#include "platform/utils/systemio.h"

namespace {

constexpr const wchar_t* kTitleKey = L"7b35b073-2cc6-4060-b51f-4fce4e9b1cef";
constexpr const wchar_t* kFilterKey = L"e2327be1-e6e1-4dfc-a7c0-5f09ecef9aa6";
// One less than PATH_MAX leaves room for the terminating null; a path of exactly this length is
// still accepted, since AskDuotoneFileName refuses only longer ones.
constexpr size_t kMaxPath = PATH_MAX - 1;

enum class FileKind { None, Duotone, Ink };

// The lengths are compared first, so the loop can index b with a's positions and a longer text
// such as "cpdx" never matches "cpd".
bool SameNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return true;
}

// A file's kind is its extension: the text after the last dot of its name.
FileKind KindOf(const VtlStringT& path) {
    std::wstring_view p(path.c_str(), path.GetLength());
    const size_t slash = p.find_last_of(L"/\\");
    const size_t dot = p.find_last_of(L'.');
    // A dot that stands before the last slash belongs to a folder: in "set.cpd/notes" the dot is
    // at 3 and the slash at 7, so the name has no extension. In "set/INK.CIK" the dot comes later
    // and the text after it matches "cik".
    if (dot == std::wstring_view::npos || (slash != std::wstring_view::npos && dot < slash))
        return FileKind::None;
    const std::wstring_view ext = p.substr(dot + 1);
    if (SameNoCase(ext, L"cpd")) return FileKind::Duotone;
    if (SameNoCase(ext, L"cik")) return FileKind::Ink;
    return FileKind::None;
}

} // namespace

// path works both ways: its content on entry is the name the dialog proposes, and it is
// overwritten only when true is returned. A cancelled dialog, an empty choice or an overlong path
// leaves it as it was.
bool DuotoneDS::AskDuotoneFileName(bool save, const VtlStringT& defaultExtension,
                                   const VtlStringT& startFolder, VtlStringT* path) {
    if (!path) return false;
    VtlFileDlgParams params;
    params.flags = save ? 64 : 2;
    params.title = Framework::Resources::GetString(kTitleKey);
    params.filter = Framework::Resources::GetString(kFilterKey);
    params.defaultExtension = defaultExtension.IsEmpty() ? VtlStringT(L"crv") : defaultExtension;
    params.initialFolder = startFolder;
    params.fileName = *path;
    params.filterIndex = 1;
    auto* app = VtlComponent::GetAppInterface();
    params.owner = app ? app->GetMainWindow() : nullptr;
    const bool chosen = save ? VtlGetSaveFileName(params) : VtlGetOpenFileName(params);
    if (!chosen || params.chosen.empty() || params.chosen.front().GetLength() > kMaxPath) return false;
    *path = params.chosen.front();
    return true;
}

// The chosen extension picks the scope: a duotone file goes into the whole record, an ink file
// only into the ink at currentInk_. Only a load result of 1 counts as success; any other ends
// here, before the line points are rebuilt and before RefreshAfterLoad.
void DuotoneDS::OnLoad() {
    if (!record_) return;
    VtlStringT path;
    if (!AskDuotoneFileName(false, L"cpd", loadFolder_, &path)) return;
    switch (KindOf(path)) {
    case FileKind::Duotone:
        if (evk::duo::LoadDuotone(record_, path.c_str()) != 1) return;
        for (auto& ink : record_->inks)
            evk::duo::CreateLinePoints(&ink);
        break;
    case FileKind::Ink:
        if (evk::duo::LoadInk(&record_->inks[currentInk_], path.c_str()) != 1) return;
        evk::duo::CreateLinePoints(&record_->inks[currentInk_]);
        break;
    case FileKind::None:
        return;
    }
    RefreshAfterLoad();
}

void DuotoneDS::OnSave() {
    if (!record_) return;
    const VtlStringT folder = SystemIO::Path::Combine(GetUserProfileCustomDir().c_str(), L"Duotone");
    // The folder is made before the dialog opens, because it is passed on as the dialog's initial
    // folder.
    SystemIO::Folder::EnsureExists(folder.c_str());
    VtlStringT path;
    if (!AskDuotoneFileName(true, L"cpd", folder, &path)) return;
    int saved = 0;
    switch (KindOf(path)) {
    case FileKind::Duotone:
        saved = evk::duo::SaveDuotone(record_, path.c_str());
        break;
    case FileKind::Ink:
        saved = evk::duo::SaveInk(&record_->inks[currentInk_], path.c_str());
        break;
    case FileKind::None:
        return;
    }
    // A cancelled dialog has already returned above, so the warning appears only after a save was
    // really tried and gave something other than 1.
    if (saved != 1)
        VtlComponent::MessageMgr::ShowWarning(Framework::Resources::GetString(kTitleKey),
                                              L"The file could not be saved: " + path);
}
