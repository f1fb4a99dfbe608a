/*
 * Adds three steps for the crop dialog to the host's scripts: choosing the colour source, setting
 * the selector's colour and picking a pixel with the eyedropper. Each step has a parser that
 * validates the words and keeps them as text, a check that the dialog offers what the step needs,
 * and a runner that acts on the dialog's data source. Parsers and checks return an error text,
 * empty when all is well, while the runners' helpers throw. The runners parse the kept words again
 * without testing the result, so a parser must accept just what its runner can read.
 */
#include "host/crop_host.h"

#include <cwctype>
#include <stdexcept>

#include "host/extend.h"
#include "host/script.h"
#include "host/values.h"
#include "platform/jmo/eyedropper.h"
#include "platform/raster/rip.h"
#include "platform/uiframework/property_access.h"
#include "platform/uiframework/uimanager.h"

namespace evkhost {

namespace {

// The dialog layout's item GUIDs of the colour sources and modes.
constexpr const wchar_t* kPaintGuid = L"c30949ed-7ef5-5b8c-49ec-e7ebba4b5cdc";
// These ids serve three purposes below: captions, the choices of the selection texts and the
// values written to "ColorSelection". They must match the layout's items.
constexpr const wchar_t* kPaperGuid = L"48183580-33e6-71b0-4441-eb4f3dd05493";
constexpr const wchar_t* kCustomGuid = L"592ef50c-7c51-b78f-4e56-0ff3ba8b5319";
constexpr const wchar_t* kMode1Guid = L"7f619d86-ba8e-f28b-4f00-999b2e6fe7ea";
constexpr const wchar_t* kMode2Guid = L"a73603e7-3b85-2788-4730-4ec0c3f3371b";

constexpr CaptionEntry kCaptions[] = {
    {L"7f490edb-617d-b2b8-4cf3-7e9a9e2d8aa6", L"Crop by Border Colour"},
    // "ModeSelection"
    {kMode1Guid, L"Crop mode 1"},
    {kMode2Guid, L"Crop mode 2"},
    // "ColorSelection"
    {kPaintGuid, L"Paint colour"},
    {kPaperGuid, L"Paper colour"},
    {kCustomGuid, L"Custom colour"},
};
const CaptionSet kSet{"crop", kCaptions};

// The items the two selection texts take, with their captions: --list shows
// them, and a script picks one by its caption (set ModeSelection
// @text="Crop mode 2").
constexpr TextValueEntry kSelections[] = {
    {L"WCropBColorDS", L"ModeSelection", kMode1Guid, L"Crop mode 1"},
    {L"WCropBColorDS", L"ModeSelection", kMode2Guid, L"Crop mode 2"},
    {L"WCropBColorDS", L"ColorSelection", kPaintGuid, L"Paint colour"},
    {L"WCropBColorDS", L"ColorSelection", kPaperGuid, L"Paper colour"},
    {L"WCropBColorDS", L"ColorSelection", kCustomGuid, L"Custom colour"},
};
const TextValueSet kSelectionSet{"crop", kSelections};

std::string U8(const std::wstring& s) {
    return VtlPlatform::ToUtf8(s);
}

// Returns an empty text when the property exists. A null data source is reported the same way as a
// missing property.
std::string NeedProperty(IDataSource* ds, const wchar_t* property, const char* verb) {
    if (ds && ds->IsProperty(property)) return {};
    return std::string(verb) + ": the dialog has no property \"" + U8(property) +
           "\" (a step of the crop dialog)";
}

// source <paint|paper|custom>
std::string ParseSource(const std::vector<std::wstring>& words, Step& step) {
    // The step's own name is words[0], so one argument makes two words.
    if (words.size() != 2) return "source takes one word: paint, paper or custom";
    std::wstring name = words[1];
    // Lower case first, because the lookup compares exactly: "Paper" is accepted as "paper". The
    // error text still shows the word as it was typed.
    for (wchar_t& c : name)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    if (CropColourSourceGuid(name).empty())
        return "unknown colour source \"" + U8(words[1]) + "\" (paint, paper or custom)";
    // Keeps the name, not the id, so that the runner can print it; the id is looked up again
    // there.
    step.args = {name};
    return {};
}
std::string CheckSource(IDataSource* ds, const Step&) {
    return NeedProperty(ds, L"ColorSelection", "source");
}
void RunSource(StepRun& r) {
    Binding::PutProperty<VtlStringT>(r.ds, L"ColorSelection", CropColourSourceGuid(r.step.args[0]));
    // Lets work queued by the property change finish before the next step uses the dialog.
    r.session.ProcessPending();
    r.out << "colour source: " << U8(r.step.args[0]) << "\n";
}

// selector <colour>
std::string ParseSelector(const std::vector<std::wstring>& words, Step& step) {
    // Parsed here just to validate; the colour itself is dropped and the original word is kept for
    // the runner.
    CLR_COLORSPEC c;
    if (words.size() != 2 || !ParseColour(words[1], c) || !c.IsValid())
        return "selector takes one colour: #rrggbb, rgb(r,g,b), gray(g), cmyk(c,m,y,k), hsb(h,s,b) or "
               "hls(h,l,s)";
    step.args = {words[1]};
    return {};
}
std::string CheckSelector(IDataSource* ds, const Step&) {
    // Tests for the context property alone. Whether that context holds a selector shows up when
    // the step runs, as an exception from SetSelectorColour.
    return NeedProperty(ds, L"ColorSelectionContext", "selector");
}
void RunSelector(StepRun& r) {
    CLR_COLORSPEC c;
    ParseColour(r.step.args[0], c);
    SetSelectorColour(r.ds, c);
    r.out << "selector colour: " << FormatColour(c) << "\n";
}

// eyedropper <x> <y>
std::string ParsePick(const std::vector<std::wstring>& words, Step& step) {
    int x, y;
    // Checks that both words are whole numbers, not that they lie inside the image; the bounds are
    // tested when the step runs.
    if (words.size() != 3 || !ParseIntValue(words[1], x) || !ParseIntValue(words[2], y))
        return "eyedropper takes two whole numbers: the image position x y (from the top-left corner)";
    step.args = {words[1], words[2]};
    return {};
}
std::string CheckPick(IDataSource* ds, const Step&) {
    if (!Binding::IsCommand(ds, L"OnColorPick"))
        return "eyedropper: the dialog has no eyedropper command \"OnColorPick\"";
    return {};
}
void RunPick(StepRun& r) {
    int x = 0, y = 0;
    ParseIntValue(r.step.args[0], x);
    ParseIntValue(r.step.args[1], y);
    // Throws when there is no image, when the pixel can't be had or when no eyedropper starts, so
    // the "picked" line appears just after a completed pick.
    CLR_COLORSPEC picked = PickImagePixel(r.ds, r.source, x, y);
    r.session.ProcessPending();
    r.out << "picked " << FormatColour(picked) << " at " << x << ", " << y << "\n";
}

const StepType kSourceStep{{"source", "source <paint|paper|custom>",
                            "crop: chooses the colour source (sets \"ColorSelection\" to the source's item)",
                            ParseSource, CheckSource, RunSource}};
const StepType kSelectorStep{{"selector", "selector <colour>",
                              "crop: sets the colour of the embedded colour selector, as the user would",
                              ParseSelector, CheckSelector, RunSelector}};
const StepType kEyedropperStep{
    {"eyedropper", "eyedropper <x> <y>",
     "crop: starts the eyedropper (\"OnColorPick\") and picks the image pixel at x y\n"
     "(from the top-left corner), as the screen shows it",
     ParsePick, CheckPick, RunPick}};

} // namespace

// Expects the name in lower case. An unknown name gives an empty string, which ParseSource uses as
// its validity test.
std::wstring CropColourSourceGuid(const std::wstring& name) {
    if (name == L"paint") return kPaintGuid;
    if (name == L"paper") return kPaperGuid;
    if (name == L"custom") return kCustomGuid;
    return {};
}

// Reads one pixel as RGB by converting a 1 x 1 area, so the image may be of another raster type. x
// and y count from the top-left corner; rgb is left unchanged when the result is false.
bool ScreenColourOfPixel(_RIMAGE* image, int x, int y, CLR_COLORSPEC& rgb) {
    if (!image) return false;
    const int32_t w = RIPGetWidth(image), h = RIPGetHeight(image);
    // Must come before the row is flipped: with h 600, y 0 becomes row 599 and y 599 becomes row
    // 0, while y 600 would give -1.
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    _RIMAGE* one = RIPCreateImageEx2(RIP_TYPE_RGB, 1, 1, 0, 0, 1, nullptr, nullptr, nullptr);
    if (!one) return false;
    // Device rows count upward from the bottom row.
    const bool ok = RIPConvertImageToImage(nullptr, one, 0, 0, image, x, h - 1 - y, 1, 1) != 0;
    if (ok) {
        // The bytes are copied into rgb before the small image that owns them is destroyed below.
        const uint8_t* p = RIPGetRowPtr(one, 0);
        rgb.MakeRGB(p[0], p[1], p[2]);
    }
    RIPDestroyImage(one);
    return ok;
}

// Plays a whole eyedropper pick without a mouse: reads the colour, starts the dialog's command and
// hands the colour to the eyedropper that the command opened.
CLR_COLORSPEC PickImagePixel(IDataSource* ds, _RIMAGE* image, int x, int y) {
    if (!image) throw std::runtime_error("eyedropper: the host has no image to pick from");
    CLR_COLORSPEC rgb;
    // Read before the command is called, so a bad position throws while no eyedropper is waiting
    // for a pick.
    if (!ScreenColourOfPixel(image, x, y, rgb))
        throw std::runtime_error("eyedropper: " + std::to_string(x) + ", " + std::to_string(y) +
                                 " is outside the image (" + std::to_string(RIPGetWidth(image)) + " x " +
                                 std::to_string(RIPGetHeight(image)) + ")");
    // Has to precede SupplyPick, which needs a started eyedropper; a false result there means that
    // the command opened none.
    Binding::CallCommand(ds, L"OnColorPick");
    if (!WJmoEyedropper::SupplyPick(rgb))
        throw std::runtime_error("eyedropper: \"OnColorPick\" started no eyedropper");
    return rgb;
}

// The selector is a data source of its own inside the dialog's selection context, so it is reached
// in two lookups. A missing context and a missing selector end in the same exception, before
// anything is written.
void SetSelectorColour(IDataSource* ds, const CLR_COLORSPEC& colour) {
    IDataContext* context = Binding::GetProperty<IDataContext*>(ds, L"ColorSelectionContext");
    IDataSource* selector = context ? context->FindDataSource(L"ColorSelector") : nullptr;
    if (!selector)
        throw std::runtime_error("selector: the dialog's colour-selection context has no colour selector");
    Binding::PutProperty<CLR_COLORSPEC>(selector, L"Color", colour);
}

} // namespace evkhost
