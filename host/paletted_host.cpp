// The host's side of the paletted dialog: the English captions of its
// resource keys, its record, printer, entry function and result image, and
// the palette-manager service with the named palettes the host offers.
#include <array>
#include <memory>
#include <vector>

#include <stdexcept>

#include "evk_dlgbase.h"
#include "evk_entry.h"
#include "evk_palette_chooser.h"
#include "evk_paletted.h"
#include "host/extend.h"
#include "host/paletted_host.h"
#include "host/script.h"
#include "platform/uiframework/property_access.h"
#include "platform/imaging/imaging.h"
#include "platform/palettemgr/palette_service.h"
#include "platform/raster/rip.h"

namespace {

// Ties the paletted dialog into the host through constant objects that are built from a name and a
// table or a set of functions. A record travels as an untyped pointer through MakePaletted,
// EntryPaletted, PrintPaletted and FreePaletted. The palette step goes from ParsePalette through
// ValidatePalette to RunPalette, which finds the chooser in the dialog's data context and writes
// its selected item. The choices come partly from the chooser and partly from the service that
// InstallPaletteService registers, so a context without that service offers the chooser's methods
// alone.
constexpr evkhost::CaptionEntry kCaptions[] = {
    // dither types
    {L"ad0ecfe3-9c18-4fd1-8f54-bdad2b633c50", L"None"},
    {L"e67c641c-3092-467c-b955-de6231c03de2", L"Floyd-Steinberg"},
    {L"d42c9444-3e20-41a2-9318-a5f24988bcca", L"Stucki"},
    {L"69f5b37d-7ea1-479d-9e3a-40619456efa1", L"Jarvis, Judice and Ninke"},
    {L"178d3282-3ec8-4d6c-9e6b-e2d7cc022490", L"Ordered"},
    // the chooser's methods and its custom palette
    {L"e142e200-e4c0-4a2f-9369-b60164db0752", L"Adaptive"},
    {L"8dd223d2-8b38-4a6a-a1d6-adb143e0f4ad", L"Optimized"},
    {L"36fd93a5-feb8-49f2-86bd-69b41be66f36", L"Custom palette"},
};
const evkhost::CaptionSet kCaptionSet{"paletted", kCaptions};

// ---- record -------------------------------------------------------------------

void* MakePaletted(_RIMAGE* image) {
    return CEVKDlgManagerBase::CreateDlgParams(CEVKDlgManagerBase::EVKD_CONVERT_TO_PALETTED, image);
}

// The record and the palette it holds (the dialog's, which the holder owns).
void FreePaletted(void* record) {
    // The record arrives as a void pointer, through which delete could run no destructor, so the
    // imaging library's own function releases it.
    IMGDeleteEffectParams(74, record);
}

void PrintPaletted(const void* record, std::ostream& out) {
    auto* r = static_cast<const ConvertToPalettedParams*>(record);
    // Only the low 24 bits of the colour are printed, as a decimal number: 0xFF0000FF would show
    // as 255. The palette is told by its entry count, or "none" when null, so no pointer value
    // gets into the output.
    out << "record ConvertToPalettedParams:\n"
        << "  colors = " << r->colors << "\n"
        << "  ditherIntensity = " << r->ditherIntensity << "\n"
        << "  smoothing = " << r->smoothing << "\n"
        << "  ditherType = " << r->ditherType << "\n"
        << "  paletteType = " << r->paletteType << "\n"
        << "  importance = " << r->importance << "\n"
        << "  toleranceL = " << r->toleranceL << "\n"
        << "  toleranceA = " << r->toleranceA << "\n"
        << "  toleranceB = " << r->toleranceB << "\n"
        << "  mostImportantColor = " << (r->mostImportantColor.GetRGB() & 0xFFFFFF) << "\n"
        << "  colorSensitive = " << r->colorSensitive << "\n"
        << "  palette = "
        << (r->palette ? std::to_string(RIPGetPaletteSize(r->palette)) + " entries" : "none") << "\n"
        << "  paletteGuid = " << VtlPlatform::ToUtf8(r->paletteGuid.ToString().c_str()) << "\n";
}

int EntryPaletted(IDataContext* context, void* record, _RIMAGE* image) {
    return EVKConvertToPaletted(context, static_cast<ConvertToPalettedParams*>(record), image) ? 1 : 0;
}

// ---- the palettes the chooser offers -----------------------------------------

constexpr const wchar_t* kChooserName = L"WConvertToPalettedDialogDS";

// The chooser of the dialog a script step runs on.
IDataSource* ChooserOf(IDataSource* ds) {
    // A null data source, a missing context and a missing chooser all fall through to the one
    // throw below, so callers get a usable pointer or an exception.
    IDataContext* context = ds ? ds->GetDataContext() : nullptr;
    IDataSource* chooser = context ? context->FindDataSource(kChooserName) : nullptr;
    if (!chooser) throw std::runtime_error("the dialog has no palette chooser");
    return chooser;
}

std::string ParsePalette(const std::vector<std::wstring>& words, evkhost::Step& step) {
    // The first word is the step's own name, so a caption with a space must arrive as one quoted
    // word: palette Black body gives three words and is refused. An empty return means the step
    // was accepted.
    if (words.size() != 2) return "palette takes one caption: palette \"Black body\"";
    step.args = {words[1]};
    return {};
}

// Makes the same lookup as ChooserOf but answers with a text instead of throwing. It does not
// check the caption, which is compared with the offered palettes only when the step runs.
std::string ValidatePalette(IDataSource* ds, const evkhost::Step&) {
    IDataContext* context = ds ? ds->GetDataContext() : nullptr;
    return context && context->FindDataSource(kChooserName) ? std::string()
                                                            : "only the paletted dialog has this step";
}

void RunPalette(evkhost::StepRun& run) {
    evkhost::ChoosePalette(ChooserOf(run.ds), run.step.args.at(0));
}

const evkhost::StepType kPaletteStep{
    {"palette", "palette <caption>",
     "paletted: choose the palette of that caption in the palette chooser (\"SelectedPalette\"): one of\n"
     "its methods, the fixed palette types or the host's palettes (--list shows them)",
     ParsePalette, ValidatePalette, RunPalette}};

// For --list: the captions the step chooses among.
void ListPalettes(IDataContext* context, std::ostream& out) {
    // A context without a chooser prints nothing, not even the heading.
    IDataSource* chooser = context ? context->FindDataSource(kChooserName) : nullptr;
    if (!chooser) return;
    out << "  palettes of " << VtlPlatform::ToUtf8(kChooserName)
        << ".SelectedPalette (script step: palette <caption>)\n";
    for (const WXmlNode& item : evkhost::OfferedPalettes(chooser))
        out << "      item @text=\"" << VtlPlatform::ToUtf8(item.Attribute(L"text").GetString().str())
            << "\"\n";
}

// The result as the paletted image it shows: the result image's pixels as
// indexes of its palette, with its resolution (the "save" step writes it as a
// paletted PNG). Kept until the next call (a call without a data source only
// lets it go).
_RIMAGE* ResultPaletted(IDataSource* ds) {
    // The static pointer keeps ownership of the image handed out. The reset comes before every
    // return, so a pointer to a converted image from an earlier call is dead from here on,
    // whatever this call returns.
    static std::unique_ptr<_RIMAGE, void (*)(_RIMAGE*)> shown(nullptr, RIPDestroyImage);
    shown.reset();
    // The cast gives null for a null source as well as for another dialog's, so both end in a null
    // result after the reset.
    auto* d = dynamic_cast<PalettedDS*>(ds);
    _RIMAGE* result = d ? d->GetResultImage() : nullptr;
    if (!result) return nullptr;
    const __RPALETTE* palette = RIPGetPalette(result);
    if (!palette) return result;
    const int32_t w = RIPGetWidth(result), h = RIPGetHeight(result);
    // The new image is built on a duplicate of the palette, so the result image keeps its own when
    // this one is destroyed.
    shown.reset(RIPCreatePalettedImageEx2(RIPDuplicatePalette(palette), w, h, 8, 1, RIPGetHRes(result),
                                          RIPGetVRes(result), 1, nullptr, nullptr, nullptr));
    // If making or filling the paletted copy fails, the caller still gets the result image itself,
    // unconverted, rather than null.
    if (!shown) return result;
    // Every pixel is a palette colour: the nearest entry of each pixel is that
    // colour's first entry.
    if (!RIPConvertImageToImage(nullptr, shown.get(), 0, 0, result, 0, 0, w, h)) return result;
    return shown.get();
}

// The functions are matched by position, so their order here must follow the hook's fields.
const evkhost::DialogHooks kHooks{"paletted",
                                  {MakePaletted, FreePaletted, PrintPaletted, EntryPaletted, ResultPaletted,
                                   "the library's default (256 colours, uniform palette, no dither)",
                                   ListPalettes}};

// ---- the host's palettes ------------------------------------------------------

struct HostPalette {
    const wchar_t* guid;
    const wchar_t* name;
    std::vector<WClrColor> colours;
};

// The table is built on the first call, not at program start, so it does not depend on the order
// in which static objects are set up. The index must be 0, 1 or 2.
const HostPalette& Palette(int i) {
    static const HostPalette palettes[] = {
        {L"4d0a7c2e-5b1f-4e36-9a8d-2f6b1c9e0a01",
         L"Primaries",
         {{0, 0, 0},
          {255, 255, 255},
          {255, 0, 0},
          {0, 255, 0},
          {0, 0, 255},
          {255, 255, 0},
          {0, 255, 255},
          {255, 0, 255}}},
        {L"4d0a7c2e-5b1f-4e36-9a8d-2f6b1c9e0a02",
         L"Earth tones",
         {{59, 36, 21},
          {101, 67, 33},
          {150, 105, 60},
          {193, 154, 107},
          {226, 202, 160},
          {85, 107, 47},
          {128, 128, 64},
          {160, 82, 45},
          {205, 133, 63},
          {240, 230, 200},
          {30, 30, 30},
          {112, 128, 144}}},
        {L"4d0a7c2e-5b1f-4e36-9a8d-2f6b1c9e0a03",
         L"Pastels",
         {{255, 209, 220},
          {255, 236, 179},
          {204, 255, 204},
          {179, 229, 252},
          {225, 190, 231},
          {255, 255, 255},
          {200, 200, 200},
          {120, 120, 140}}},
    };
    return palettes[i];
}

// The application's palette-manager service, installed in its data context
// when the application is made; it makes no data source.
IDataSource* InstallPaletteService(IDataSourceProvider* provider) {
    // The initialiser runs once per process, so the palettes are added to the shared manager a
    // single time however often an application is made, and every provider context gets the same
    // service object.
    static StandardPaletteMgrService* service = [] {
        // The bound is the number of entries in Palette's table; an entry added there is offered
        // only if this number grows with it.
        for (int i = 0; i < 3; ++i) {
            const HostPalette& p = Palette(i);
            WClrPaletteMgr::Instance().AddPalette(VtlUtils::Guid::FromString(p.guid), p.name, p.colours);
        }
        return new StandardPaletteMgrService();
    }();
    if (IDataContext* app = provider ? provider->GetProviderContext() : nullptr)
        app->RegisterService(IPaletteMgrService::kServiceName, service);
    return nullptr;
}

const evkhost::AppDataSourceType kPaletteService{"paletted", InstallPaletteService};

} // namespace

namespace evkhost {

// The order of the result matters: the chooser's own methods come first, then the four service
// lists, and ChoosePalette takes the first match. An invalid list adds nothing, and an item
// without a "text" attribute is left out, so callers can read the caption of each item.
std::vector<WXmlNode> OfferedPalettes(IDataSource* chooser) {
    std::vector<WXmlNode> items;
    auto add = [&](const WXmlNode& list) {
        if (!list.IsValid()) return;
        for (const WXmlNode& n : list.GetNodes(WXPath(L".//itemData")))
            if (n.Attribute(L"text").Exists()) items.push_back(n);
    };
    add(Binding::GetProperty<WXmlNode>(chooser, L"PaletteMethodList"));
    if (IPaletteMgrService* service = IPaletteMgrService::Find(chooser->GetDataContext())) {
        add(service->GetPaletteList1());
        add(service->GetPaletteList2());
        add(service->GetPaletteList3());
        add(service->GetPaletteList4());
    }
    return items;
}

// The comparison is exact, including case and spaces. If two items share a caption, the earlier
// one is chosen.
void ChoosePalette(IDataSource* chooser, const std::wstring& caption) {
    std::string captions;
    for (const WXmlNode& item : OfferedPalettes(chooser)) {
        const std::wstring text = item.Attribute(L"text").GetString().str();
        if (text == caption) {
            Binding::PutProperty<WXmlNode>(chooser, L"SelectedPalette", item);
            return;
        }
        // The captions passed over are gathered for the error text. The first gets only its
        // opening quote, later ones a comma before it: after Adaptive and Optimized the text reads
        // "Adaptive", "Optimized".
        captions += (captions.empty() ? "\"" : ", \"") + VtlPlatform::ToUtf8(text) + "\"";
    }
    throw std::runtime_error("no palette is named \"" + VtlPlatform::ToUtf8(caption) +
                             "\" (palettes: " + captions + ")");
}

} // namespace evkhost
