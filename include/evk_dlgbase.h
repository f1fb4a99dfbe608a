// Static operations of the dialog library: start-up, identifiers, default
// parameter records and per-call options.
#pragma once

#include <cstdint>

struct _RIMAGE;
struct EVKDlgInfo;
class CEVKInifile;

class CEVKDlgManagerBase {
public:
    // Dialog identifiers. Besides the seven dialogs, a fixed set of values
    // names imaging-library effects whose parameter blocks the manager
    // creates and frees (see IsIMGID).
    enum EVKD : int32_t {
        EVKD_CONVERT_TO_PALETTED = 74,
        EVKD_DUOTONE = 130,
        EVKD_CONVERT_1BIT = 131,
        EVKD_RESAMPLE = 132,
        EVKD_CROP_BORDER_COLOR = 133,
        EVKD_CONVERT_GRAY8 = 136,
        EVKD_CONVERT_GRAY16 = 137,
    };

    CEVKDlgManagerBase() = default;
    CEVKDlgManagerBase(const CEVKDlgManagerBase&) = default;
    // Copy and move assignment copy nothing.
    CEVKDlgManagerBase& operator=(const CEVKDlgManagerBase&) { return *this; }
    CEVKDlgManagerBase& operator=(CEVKDlgManagerBase&&) { return *this; }

    // Counted start-up: only the first start takes the imaging entry points
    // and prepares the settings files. Non-zero when this call was the first
    // start and all of it succeeded.
    static int StartupLib();
    static void ShutdownLib();
    // The start-up count (0 when not started).
    static uint32_t GetStartupCount();

    static int IsIMGID(EVKD id);
    static int GetIMGEffectID(EVKD id);
    // A new default record for the identifier, or null when it has none.
    static void* CreateDlgParams(EVKD id, _RIMAGE* image);
    // Fills the options from the "EVK_Misc" section of the settings file.
    static void InitializeDlgInfo(EVKDlgInfo* info, const wchar_t* iniPath);

    static int OnLoadIniSetting(CEVKInifile* settings, void* record);
    static int OnSaveIniSetting(CEVKInifile* settings, void* record);
};
