// The host's record, printer and entry function of the resample dialog.
#include <cstdlib>

#include "evk_dlgbase.h"
#include "evk_entry.h"
#include "evk_params.h"
#include "host/extend.h"

namespace {

// The defaults depend on the image, so the record should be used with the same image it was made
// for.
void* MakeResample(_RIMAGE* image) {
    return CEVKDlgManagerBase::CreateDlgParams(CEVKDlgManagerBase::EVKD_RESAMPLE, image);
}

// Matches a record held in one C heap block; a null record is harmless here.
void Free(void* record) {
    std::free(record);
}

// The record must not be null: its fields are read without a test.
void PrintResample(const void* record, std::ostream& out) {
    auto* r = static_cast<const EVK_RESAMPLE_PARAMS*>(record);
    out << "record EVK_RESAMPLE_PARAMS:\n"
        << "  width = " << r->width << "\n"
        << "  height = " << r->height << "\n"
        << "  horizontalRes = " << r->horizontalRes << "\n"
        << "  verticalRes = " << r->verticalRes << "\n"
        << "  unit = " << r->unit << "\n"
        << "  bitsPerPlane = " << r->bitsPerPlane << "\n"
        << "  antiAlias = " << r->antiAlias << "\n"
        << "  keepAspectRatio = " << r->keepAspectRatio << "\n"
        << "  mode = " << r->mode << "\n"
        << "  noiseReduction = " << r->noiseReduction << "\n"
        << "  estimatedSeconds = " << r->estimatedSeconds << "\n";
}

// The library's return value is handed back unchanged. The record is passed on as writable, so
// print it before the call if its earlier values matter.
int EntryResample(IDataContext* context, void* record, _RIMAGE* image) {
    return EVKResample(context, record, image);
}

// The null is the result image slot: this dialog offers the host no image to fetch.
const evkhost::DialogHooks kHooks{"resample",
                                  {MakeResample, Free, PrintResample, EntryResample, nullptr,
                                   "the library's default record for the image"}};

} // namespace
