// The host's record and printer of the crop-by-border-colour dialog.
#include <cstdlib>

#include "evk_dlgbase.h"
#include "evk_params.h"
#include "host/extend.h"
#include "platform/imaging/imaging.h"
#include "host/values.h"

namespace {

// The image goes to the library because the defaults are made for it. A null result is passed on
// unchanged.
void* MakeCrop(_RIMAGE* image) {
    return CEVKDlgManagerBase::CreateDlgParams(CEVKDlgManagerBase::EVKD_CROP_BORDER_COLOR, image);
}

// The record is a single block from the C heap, so std::free releases it whole.
void Free(void* record) {
    std::free(record);
}

void PrintCrop(const void* record, std::ostream& out) {
    auto* r = static_cast<const CropWClrParams*>(record);
    out << "record CropWClrParams:\n"
        << "  mode = " << r->mode << "\n"
        << "  normal = " << r->normal << "\n"
        << "  hue = " << r->hue << "\n"
        << "  saturation = " << r->saturation << "\n"
        << "  brightness = " << r->brightness << "\n"
        << "  color = " << evkhost::FormatColour(r->color) << "\n";
}

// The two nulls stand in the slots for the entry function and the result image, so a caller must
// test both before use.
const evkhost::DialogHooks kHooks{
    "crop", {MakeCrop, Free, PrintCrop, nullptr, nullptr, "the library's default record"}};

} // namespace
