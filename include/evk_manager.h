// The dialog manager: the object through which a host runs one of the
// library's modal dialogs on a raster image.
#pragma once

#include <climits>

#include <cstddef>
#include <cstdint>

#include "evk_dlgbase.h"
#include "platform/win32/windef.h"

class IDataContext;
class CLR_COLORSPEC;
struct _RIMAGE;
struct EVKDlgInfo;

namespace evk {
struct DialogCall;
}

class CEVKDlgManager {
public:
    // Paths are kept whole up to the system's limit (PATH_MAX), not cut to
    // the 260 characters of a Windows path.
    static constexpr size_t kPathSize = PATH_MAX;

    explicit CEVKDlgManager(IDataContext* context);
    CEVKDlgManager(const CEVKDlgManager& other);
    CEVKDlgManager& operator=(const CEVKDlgManager& other);
    virtual ~CEVKDlgManager();

    // Counted library start-up; always 1.
    static int Initialize();
    void Shutdown();

    // Runs the dialog of the identifier on the image. The rectangle, when
    // given, must not be larger than the image (only its size is compared).
    // 1 accepted; 0 (74, 130, 132) or 2 (131, 133, 136, 137) not accepted;
    // 2 for every failure.
    int DoDialogUI(const CEVKDlgManagerBase::EVKD& id, _RIMAGE* image, RECT* rect, EVKDlgInfo* info);
    int LoadDlgParams(CEVKDlgManagerBase::EVKD id, void* record);
    int SaveDlgParams(CEVKDlgManagerBase::EVKD id, void* record);
    // The settings-file path (empty when the manager works without one).
    wchar_t* GetIniFileName() { return iniPath_; }
    IDataContext* GetDataContext() { return context_; }

    // What the last DoDialogUI stored.
    const RECT& GetStoredRect() const { return rect_; }
    _RIMAGE* GetStoredImage() const { return image_; }
    const wchar_t* GetCustomDir() const { return customDir_; }

protected:
    virtual void GetPaintColor(CLR_COLORSPEC* out);
    virtual void GetPaperColor(CLR_COLORSPEC* out);

private:
    friend struct evk::DialogCall;
    friend class EVKEntryAccess;

    int SelectDialog(CEVKDlgManagerBase::EVKD id, EVKDlgInfo* info);
    void DestroyDlgParams(CEVKDlgManagerBase::EVKD id, void* record);
    void SetSrcImage(_RIMAGE* image, RECT* rect);
    uint32_t GetSrcImageType() const { return imageType_; }

    RECT rect_{};
    _RIMAGE* image_ = nullptr;
    uint32_t imageType_ = 0;
    wchar_t iniPath_[kPathSize] = {};
    wchar_t customDir_[kPathSize] = {};
    IDataContext* context_ = nullptr;
};
