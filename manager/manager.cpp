/*
 * Runs the effect dialogs for an image and moves their parameter records to and from the settings
 * file. DoDialogUI checks and stores the image, then SelectDialog gets a record and a settings
 * object, finds the dialog's row by id and runs it on a DialogCall that carries them. Afterwards
 * SelectDialog releases what it made, while a record supplied by the caller stays the caller's.
 * Initialize and Shutdown work on the shared start-up count, so callers must pair them.
 */
#include "evk_manager.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "evk_params.h"
#include "manager/dialog_call.h"
#include "manager/startup.h"
#include "platform/color/colorspec.h"
#include "platform/config/config.h"
#include "platform/imaging/imaging.h"
#include "platform/raster/rip.h"
#include "platform/uiframework/component.h"
#include "platform/utils/systemio.h"
#include "settings/evk_inifile.h"

namespace {

// Copies a path into a fixed buffer only when it fits whole; a path that
// does not fit leaves the buffer empty (the manager then works without it).
void CopyWholePath(wchar_t (&dst)[CEVKDlgManager::kPathSize], const VtlStringT& src) {
    dst[0] = 0;
    // The terminator needs a place too: the longest path that fits has kPathSize - 1 characters.
    if (src.GetLength() >= CEVKDlgManager::kPathSize) return;
    std::wmemcpy(dst, src.c_str(), src.GetLength() + 1);
}

} // namespace

CEVKDlgManager::CEVKDlgManager(IDataContext* context) : context_(context) {
    CopyWholePath(customDir_, INIGetCustomDir());
    CopyWholePath(iniPath_, SystemIO::Path::Combine(GetUserProfileConfigDir().c_str(), L"effects.ini"));
    if (iniPath_[0]) UTLCreateUnicodeIniFile(iniPath_);
}

// The copy refers to the same image and data context as the original; the rectangle, the image
// type and the two paths are independent.
CEVKDlgManager::CEVKDlgManager(const CEVKDlgManager& o)
    : rect_(o.rect_), image_(o.image_), imageType_(o.imageType_), context_(o.context_) {
    std::wmemcpy(iniPath_, o.iniPath_, kPathSize);
    std::wmemcpy(customDir_, o.customDir_, kPathSize);
}

CEVKDlgManager& CEVKDlgManager::operator=(const CEVKDlgManager& o) {
    if (this != &o) {
        rect_ = o.rect_;
        image_ = o.image_;
        imageType_ = o.imageType_;
        std::wmemcpy(iniPath_, o.iniPath_, kPathSize);
        std::wmemcpy(customDir_, o.customDir_, kPathSize);
        context_ = o.context_;
    }
    return *this;
}

CEVKDlgManager::~CEVKDlgManager() = default;

int CEVKDlgManager::Initialize() {
    evk::StartOrCountUp();
    return 1;
}

void CEVKDlgManager::Shutdown() {
    evk::CountDown();
}

void CEVKDlgManager::GetPaintColor(CLR_COLORSPEC* out) {
    if (out) out->MakeRGB(0, 0, 0);
}

void CEVKDlgManager::GetPaperColor(CLR_COLORSPEC* out) {
    if (out) out->MakeRGB(255, 255, 255);
}

void CEVKDlgManager::SetSrcImage(_RIMAGE* image, RECT* rect) {
    image_ = image;
    if (rect) rect_ = *rect;
}

int CEVKDlgManager::DoDialogUI(const CEVKDlgManagerBase::EVKD& id, _RIMAGE* image, RECT* rect,
                               EVKDlgInfo* info) {
    if (!image) return 2;
    if (rect) {
        // Sizes in 64 bits: no corner pair can overflow the comparison.
        int64_t w = std::llabs(int64_t(rect->right) - int64_t(rect->left)) + 1;
        // Both corners count, so top 0 and bottom 99 make 100 rows, and llabs accepts the corners
        // in either order.
        int64_t h = std::llabs(int64_t(rect->top) - int64_t(rect->bottom)) + 1;
        if (w > int64_t(RIPGetWidth(image)) || h > int64_t(RIPGetHeight(image))) return 2;
    }
    // Stored only after the checks, so a refused call leaves the earlier image in place.
    // SelectDialog reads image_ when it creates a record.
    imageType_ = RIPGetImageType(image);
    image_ = image;
    if (rect) rect_ = *rect;
    return SelectDialog(id, info);
}

// An empty path is passed on as null. The caller must delete the returned object.
static CEVKInifile* MakeSettings(CEVKDlgManagerBase::EVKD id, const wchar_t* path, int* ok) {
    CEVKInifile* settings = nullptr;
    *ok = CreateDlgIniFile(id, path[0] ? path : nullptr, &settings);
    return settings;
}

int CEVKDlgManager::LoadDlgParams(CEVKDlgManagerBase::EVKD id, void* record) {
    if (!record) return 0;
    int ok = 0;
    CEVKInifile* settings = MakeSettings(id, iniPath_, &ok);
    if (!ok || !settings) return 0;
    int r = settings->LoadSettings(record);
    delete settings;
    return r;
}

int CEVKDlgManager::SaveDlgParams(CEVKDlgManagerBase::EVKD id, void* record) {
    if (!record) return 0;
    int ok = 0;
    CEVKInifile* settings = MakeSettings(id, iniPath_, &ok);
    if (!ok || !settings) return 0;
    int r = settings->SaveSettings(record);
    delete settings;
    return r;
}

int CEVKDlgManagerBase::OnLoadIniSetting(CEVKInifile* settings, void* record) {
    return settings && record ? settings->LoadSettings(record) : 0;
}

int CEVKDlgManagerBase::OnSaveIniSetting(CEVKInifile* settings, void* record) {
    return settings && record ? settings->SaveSettings(record) : 0;
}

// The id decides how the record is released, so it must be the id the record was made for; an id
// not handled here releases nothing.
void CEVKDlgManager::DestroyDlgParams(CEVKDlgManagerBase::EVKD id, void* record) {
    if (!record) return;
    if (CEVKDlgManagerBase::IsIMGID(id)) {
        IMGDeleteEffectParams(CEVKDlgManagerBase::GetIMGEffectID(id), record);
        return;
    }
    switch (static_cast<int>(id)) {
    case 130: {
        auto* duo = static_cast<DUOTONEEVK*>(record);
        // Receives the address of a local pointer, so the caller's own pointer is not changed and
        // must not be used again.
        DUODeleteDuotone(&duo);
        break;
    }
    case 131:
    case 132:
    case 133:
        std::free(record);
        break;
    default:
        break;
    }
}

int CEVKDlgManager::SelectDialog(CEVKDlgManagerBase::EVKD id, EVKDlgInfo* info) {
    evk::DialogCall call{*this, id, info};
    if (info && info->record) {
        call.record = info->record;
    } else {
        call.record = CEVKDlgManagerBase::CreateDlgParams(id, image_);
        call.recordIsOwn = true;
    }
    if (!call.record) return 2;

    // Stays 2 when no settings object can be made or no row matches the id.
    int result = 2;
    int haveSettings = CreateDlgIniFile(id, iniPath_[0] ? iniPath_ : nullptr, &call.settings);
    if (haveSettings) {
        if (const evk::DialogRow* row = evk::FindDialogRow(static_cast<int>(id))) result = row->run(call);
    }
    // Must come before the settings and the record go: otherwise child would live until call
    // leaves scope, after both were released.
    call.child.reset(); // destroys the data source with its context
    delete call.settings;
    if (call.recordIsOwn) DestroyDlgParams(id, call.record);
    return result;
}

namespace evk {

IDataContext* AppDataContext() {
    auto* app = VtlComponent::GetAppInterface();
    return app ? app->GetAppDataContext() : nullptr;
}

// Loads saved values only into a record made by SelectDialog. A null info counts as a yes; Prefill
// 0 keeps the values from CreateDlgParams.
void DialogCall::Prefill() {
    if (recordIsOwn && settings && (!info || info->Prefill != 0)) settings->LoadSettings(record);
}

void DialogCall::LoadSettings() {
    if (settings) settings->LoadSettings(record);
}

void DialogCall::Save() {
    if (settings) settings->SaveSettings(record);
}

// A second call replaces the earlier child, so a pointer from the first must not be used after it.
IDataContext* DialogCall::OpenChild(IDataContext* parent, const wchar_t* name) {
    if (!parent) return nullptr;
    child.emplace(parent, name);
    return child->Get();
}

} // namespace evk
