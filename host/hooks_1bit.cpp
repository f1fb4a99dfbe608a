// The host's record, printer, entry function and result image of the
// convert-to-1-bit dialog.
#include <cstdio>
#include <cstdlib>

#include "evk_conv1bit.h"
#include "evk_dlgbase.h"
#include "evk_entry.h"
#include "evk_params.h"
#include "host/extend.h"
#include "host/values.h"
#include "platform/raster/rip.h"
#include "platform/units/units.h"

namespace {

// The library's default record with the image's own resolution (the
// default is 72 dots per inch) and the unit inch: the library's default
// unit, the pixel, would make every screen a 1-pixel cell on opening, since
// the screen frequency is the resolution over the cell size.
void* Make1Bit(_RIMAGE* image) {
    auto* r = static_cast<EVK_CONV1BIT_PARAMS*>(
        CEVKDlgManagerBase::CreateDlgParams(CEVKDlgManagerBase::EVKD_CONVERT_1BIT, image));
    if (!r) return nullptr;
    if (RIPGetHRes(image) > 0) r->resolution = RIPGetHRes(image);
    r->unit = UNIT_INCH;
    return r;
}

void Free(void* record) {
    std::free(record);
}

std::string Dpi(double dotsPerKm) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", dotsPerKm * 2.54 / 100000.0);
    return buf;
}

void Print1Bit(const void* record, std::ostream& out) {
    auto* r = static_cast<const EVK_CONV1BIT_PARAMS*>(record);
    out << "record EVK_CONV1BIT_PARAMS:\n"
        << "  renderType = " << r->renderType << "\n"
        << "  screenType = " << r->screenType << "\n"
        << "  angle = " << r->angle << "\n"
        << "  cellSize = " << r->cellSize << "\n"
        << "  threshold = " << r->threshold << "\n"
        << "  intensity = " << r->intensity << "\n"
        << "  unit = " << r->unit << "\n"
        << "  resolution = " << evkhost::FormatDouble(r->resolution) << " dots per km (" << Dpi(r->resolution)
        << " dpi)\n";
}

int Entry1Bit(IDataContext* context, void* record, _RIMAGE* image) {
    return EVKBlackAndWhite(context, record, image);
}

_RIMAGE* Result1Bit(IDataSource* ds) {
    auto* d = dynamic_cast<WConv1BitDS*>(ds);
    return d ? d->GetResultImage() : nullptr;
}

const evkhost::DialogHooks kHooks{"1bit",
                                  {Make1Bit, Free, Print1Bit, Entry1Bit, Result1Bit,
                                   "the library's default with the image's resolution and the unit inch"}};

} // namespace
