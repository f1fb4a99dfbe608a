// The exported entry functions: one manager for the length of the call, the
// library started and stopped around it, the dialog run on the whole image.
#include "evk_entry.h"

#include <climits>

#include "evk_manager.h"
#include "evk_params.h"
#include "manager/startup.h"
#include "platform/color/colorcontext.h"
#include "platform/imaging/imaging.h"
#include "platform/raster/rip.h"

// The entry functions reach the manager's private steps through this class.
class EVKEntryAccess {
public:
    // Runs the dialog on the whole image with the caller's record; 2 when
    // there is no image.
    static int Run(IDataContext* context, CEVKDlgManagerBase::EVKD id, void* record, _RIMAGE* image,
                   const RECT* rectOverride = nullptr) {
        CEVKDlgManager manager(context);
        evk::StartOrCountUp();
        EVKDlgInfo info{};
        info.Prefill = 1;
        info.record = record;
        int result = 2;
        if (image) {
            RECT rect;
            if (rectOverride) {
                rect = *rectOverride;
            } else {
                rect.left = 0;
                rect.top = RIPGetHeight(image) - 1;
                rect.right = RIPGetWidth(image) - 1;
                rect.bottom = 0;
            }
            manager.imageType_ = RIPGetImageType(image);
            manager.SetSrcImage(image, &rect);
            result = manager.SelectDialog(id, &info);
        }
        evk::CountDown();
        return result;
    }
};

namespace {

// Dots per inch to dots per kilometre, saturated to the 32-bit range.
int32_t ToDotsPerKm(int32_t dpi) {
    double v = dpi * 100000.0 / 2.54 + 0.5;
    if (v >= double(INT32_MAX)) return INT32_MAX;
    if (v <= double(INT32_MIN)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

} // namespace

__RPALETTE* EVKCreateDuotonePalette(IDataContext* context, DUOTONEEVK* record, _RIMAGE* image) {
    if (!record) return nullptr;
    _RIMAGE* substitute = nullptr;
    RECT zero{0, 0, 0, 0};
    int result;
    if (image) {
        result = EVKEntryAccess::Run(context, CEVKDlgManagerBase::EVKD_DUOTONE, record, image);
    } else {
        substitute = RIPCreateImageEx2(5, 1, 1, 0, 0, 1, nullptr, nullptr, nullptr);
        RIPSetDevRect(&zero, 0, 0, 0, 0);
        // without a substitute no dialog runs (Run gives 2 for a null image)
        result = EVKEntryAccess::Run(context, CEVKDlgManagerBase::EVKD_DUOTONE, record, substitute, &zero);
        RIPDestroyImage(substitute);
    }
    if (result != 1) return nullptr;
    __RPALETTE* palette = RIPCreatePalette(4, 256);
    if (!palette) return nullptr;
    // A palette that could not be filled is no result.
    if (!DUOCreateDuotoneTable(record, palette, ColorSystem::ColorContext::GetActiveColorContext())) {
        RIPDestroyPalette(palette);
        return nullptr;
    }
    return palette;
}

extern "C" __RPALETTE* EVKConvertToPaletted(IDataContext* context, ConvertToPalettedParams* record,
                                            _RIMAGE* image) {
    if (!record) return nullptr;
    int result = EVKEntryAccess::Run(context, CEVKDlgManagerBase::EVKD_CONVERT_TO_PALETTED, record, image);
    return result == 1 ? record->palette : nullptr;
}

int EVKResample(IDataContext* context, void* record, _RIMAGE* image) {
    if (!record) return 0;
    int result = EVKEntryAccess::Run(context, CEVKDlgManagerBase::EVKD_RESAMPLE, record, image);
    auto* p = static_cast<EVK_RESAMPLE_PARAMS*>(record);
    p->horizontalRes = ToDotsPerKm(p->horizontalRes);
    p->verticalRes = ToDotsPerKm(p->verticalRes);
    return result == 1 ? 1 : 0;
}

int EVKBlackAndWhite(IDataContext* context, void* record, _RIMAGE* image) {
    if (!record) return 0;
    return EVKEntryAccess::Run(context, CEVKDlgManagerBase::EVKD_CONVERT_1BIT, record, image);
}
