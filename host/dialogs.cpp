#include "host/dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "evk_dlgbase.h"
#include "evk_entry.h"
#include "evk_params.h"
#include "host/values.h"
#include "platform/imaging/imaging.h"
#include "platform/raster/rip.h"

namespace evkhost {

namespace {

void* MakeDefault(int id, _RIMAGE* image) {
    return CEVKDlgManagerBase::CreateDlgParams(static_cast<CEVKDlgManagerBase::EVKD>(id), image);
}

void FreeCalloc(void* record) {
    std::free(record);
}

// The library's default record, with the image's own resolution (the record
// carries the image's resolution; the default is 72 dots per inch).
void* Make1Bit(_RIMAGE* image) {
    auto* r = static_cast<EVK_CONV1BIT_PARAMS*>(MakeDefault(CEVKDlgManagerBase::EVKD_CONVERT_1BIT, image));
    if (r && RIPGetHRes(image) > 0) r->resolution = RIPGetHRes(image);
    return r;
}
// The library makes no record for the grayscale dialogs: the caller's starts
// zeroed, and the dialog fills its weights from the last-used settings.
void* MakeGray(_RIMAGE*) {
    return std::calloc(1, sizeof(BWLensParams));
}

void* MakeCrop(_RIMAGE* image) {
    return MakeDefault(CEVKDlgManagerBase::EVKD_CROP_BORDER_COLOR, image);
}
void* MakeResample(_RIMAGE* image) {
    return MakeDefault(CEVKDlgManagerBase::EVKD_RESAMPLE, image);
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
        << "  resolution = " << FormatDouble(r->resolution) << " dots per km (" << Dpi(r->resolution)
        << " dpi)\n";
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

void PrintCrop(const void* record, std::ostream& out) {
    auto* r = static_cast<const CropWClrParams*>(record);
    out << "record CropWClrParams:\n"
        << "  mode = " << r->mode << "\n"
        << "  normal = " << r->normal << "\n"
        << "  hue = " << r->hue << "\n"
        << "  saturation = " << r->saturation << "\n"
        << "  brightness = " << r->brightness << "\n"
        << "  color = " << FormatColour(r->color) << "\n";
}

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

int Entry1Bit(IDataContext* context, void* record, _RIMAGE* image) {
    return EVKBlackAndWhite(context, record, image);
}

int EntryResample(IDataContext* context, void* record, _RIMAGE* image) {
    return EVKResample(context, record, image);
}

} // namespace

const std::vector<DialogRow>& Dialogs() {
    static const std::vector<DialogRow> rows = {
        {"1bit", 131, L"36578a59-93f1-1d9a-4210-796227f55e67", "convert to 1-bit black and white", Make1Bit,
         FreeCalloc, Print1Bit, Entry1Bit},
        {"gray8", 136, L"22788570-3cf5-edb9-4cc8-272e9e02de01", "convert to 8-bit grayscale", MakeGray,
         FreeCalloc, PrintGray, nullptr},
        {"gray16", 137, L"22788570-3cf5-edb9-4cc8-272e9e02de01", "convert to 16-bit grayscale", MakeGray,
         FreeCalloc, PrintGray, nullptr},
        {"crop", 133, L"7f490edb-617d-b2b8-4cf3-7e9a9e2d8aa6", "crop by border colour", MakeCrop, FreeCalloc,
         PrintCrop, nullptr},
        {"paletted", 74, L"48e1f06a-69a0-5799-41cd-762ab210603c", "convert to paletted", nullptr, nullptr,
         nullptr, nullptr},
        {"duotone", 130, L"3ec68169-c053-3e9b-45db-5784683bef09", "duotone", nullptr, nullptr, nullptr,
         nullptr},
        {"resample", 132, L"4f9fc293-6009-9cb9-4ded-a9f028dc60b8", "resample", MakeResample, FreeCalloc,
         PrintResample, EntryResample},
    };
    return rows;
}

const DialogRow* FindDialog(const std::string& key) {
    if (key.empty()) return nullptr;
    char* end = nullptr;
    long id = std::strtol(key.c_str(), &end, 10);
    bool numeric = end && *end == 0;
    for (const DialogRow& r : Dialogs()) {
        if (numeric ? r.id == id : strcasecmp(r.name, key.c_str()) == 0) return &r;
    }
    return nullptr;
}

std::string DialogNames() {
    std::string s;
    for (const DialogRow& r : Dialogs()) {
        if (!s.empty()) s += ", ";
        s += std::string(r.name) + " (" + std::to_string(r.id) + ")";
    }
    return s;
}

} // namespace evkhost
