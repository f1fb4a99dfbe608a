// Default parameter records and per-call options.
#include <cstdlib>

#include "evk_dlgbase.h"
#include "evk_params.h"
#include "platform/color/colorcontext.h"
#include "platform/imaging/imaging.h"
#include "platform/raster/rip.h"
#include "platform/win32/winbase.h"

namespace {

// Dots per kilometre to dots per inch, rounded.
int32_t ToDotsPerInch(uint32_t perKm) {
    // Adding 0.5 before the truncating cast rounds to nearest: 2834646 dots per kilometre gives
    // 72.0000084, then 72.5000084, and is stored as 72.
    return static_cast<int32_t>(perKm * 2.54 / 100000.0 + 0.5);
}

} // namespace

// Identifiers accepted by IsIMGID go to the imaging library first, so a case added below for one
// of them would never run. The records made here come from calloc: fields not assigned start as
// zero, and a failed allocation returns null, as does an identifier without a case.
void* CEVKDlgManagerBase::CreateDlgParams(EVKD id, _RIMAGE* image) {
    if (IsIMGID(id)) return IMGCreateEffectParams(GetIMGEffectID(id));
    switch (static_cast<int>(id)) {
    case 130:
        return DUOCreateDuotone(ColorSystem::ColorContext::GetActiveColorContext());
    case 131: {
        auto* p = static_cast<EVK_CONV1BIT_PARAMS*>(std::calloc(1, sizeof(EVK_CONV1BIT_PARAMS)));
        if (!p) return nullptr;
        p->renderType = 1;
        p->screenType = 1;
        p->angle = 45;
        p->cellSize = 2;
        p->threshold = 128;
        p->intensity = 0;
        p->unit = 6;
        // Held in dots per kilometre, equal to 72 dots per inch, unlike the resample record below.
        p->resolution = 2834646.0;
        return p;
    }
    case 132: {
        auto* p = static_cast<EVK_RESAMPLE_PARAMS*>(std::calloc(1, sizeof(EVK_RESAMPLE_PARAMS)));
        if (!p) return nullptr;
        p->width = RIPGetWidth(image);
        p->height = RIPGetHeight(image);
        // This record keeps whole dots per inch; EVKResample turns them back into dots per
        // kilometre after the dialog.
        p->horizontalRes = ToDotsPerInch(RIPGetHRes(image));
        p->verticalRes = ToDotsPerInch(RIPGetVRes(image));
        p->unit = 6;
        p->bitsPerPlane = static_cast<int32_t>(RIPGetBitsPerPlane(image));
        p->antiAlias = 1;
        p->keepAspectRatio = 1;
        p->mode = 0;
        p->noiseReduction = -1;
        p->estimatedSeconds = 0;
        return p;
    }
    case 133: {
        auto* p = static_cast<CropWClrParams*>(std::calloc(1, sizeof(CropWClrParams)));
        if (!p) return nullptr;
        p->color.MakeRGB(255, 255, 255);
        return p;
    }
    default:
        return nullptr;
    }
}

void CEVKDlgManagerBase::InitializeDlgInfo(EVKDlgInfo* info, const wchar_t* iniPath) {
    if (!info) return;
    // A missing path reads the defaults.
    const wchar_t* file = iniPath ? iniPath : L"";
    // The signed cast lets the next line catch negative settings: -1 fails the range test and
    // becomes 3, the same value a missing key gives.
    int method = static_cast<int>(GetPrivateProfileIntW(L"EVK_Misc", L"InitialPreviewMethod", 3, file));
    info->initialPreviewMethod = (method >= 0 && method <= 2) ? static_cast<uint32_t>(method) : 3u;
    info->hostWords[0] = 1;
    info->hostWords[1] = 2;
    info->hostWords[2] = info->hostWords[3] = info->hostWords[4] = 0;
    // A missing key counts as on, and so does every value except 0.
    info->Prefill = GetPrivateProfileIntW(L"EVK_Misc", L"Prefill", 1, file) != 0 ? 1u : 0u;
    info->record = nullptr;
}
