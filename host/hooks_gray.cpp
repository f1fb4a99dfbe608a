// The host's record, printer and result image of the 8- and 16-bit grayscale
// dialogs.
#include <cstdlib>

#include "evk_grayscale.h"
#include "evk_params.h"
#include "host/extend.h"
#include "platform/imaging/imaging.h"

namespace {

// The library makes no record for these dialogs: the caller's starts zeroed,
// and the dialog fills its weights from the last-used settings.
void* MakeGray(_RIMAGE*) {
    return std::calloc(1, sizeof(BWLensParams));
}

void Free(void* record) {
    std::free(record);
}

void PrintGray(const void* record, std::ostream& out) {
    auto* r = static_cast<const BWLensParams*>(record);
    out << "record BWLensParams:\n"
        << "  reds = " << r->reds << "\n"
        << "  yellows = " << r->yellows << "\n"
        << "  greens = " << r->greens << "\n"
        << "  cyans = " << r->cyans << "\n"
        << "  blues = " << r->blues << "\n"
        << "  magentas = " << r->magentas << "\n"
        << "  effectField = " << r->effectField << "\n"
        << "  useDefaultProfile = " << r->useDefaultProfile << "\n";
}

_RIMAGE* ResultGray(IDataSource* ds) {
    auto* d = dynamic_cast<WConvGrayscale8or16BitsDS*>(ds);
    return d ? d->GetResultImage() : nullptr;
}

const evkhost::DialogHooks kHooks8{"gray8",
                                   {MakeGray, Free, PrintGray, nullptr, ResultGray,
                                    "a zeroed record; the dialog fills it from the last-used settings"}};
const evkhost::DialogHooks kHooks16{"gray16",
                                    {MakeGray, Free, PrintGray, nullptr, ResultGray,
                                     "a zeroed record; the dialog fills it from the last-used settings"}};

} // namespace
