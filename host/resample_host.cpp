// The host's resample data source "ResampleDialogDS", kept in the
// application's data context, with the captions and script steps of the
// resample dialog. The host drives the timers' clock: the "estimate" step
// moves it past the countdown and waits for the estimate.
#include <chrono>
#include <cmath>
#include <string>

#include "binding/properties.h"
#include "evk_resample.h"
#include "host/extend.h"
#include "host/script.h"
#include "platform/fx/fx.h"
#include "platform/painting/timer.h"
#include "platform/uiframework/property_access.h"
#include "platform/uiframework/uimanager.h"
#include "platform/units/units.h"

namespace evkhost {

namespace {

// Joins the resample logic of the base class and the data-source interface in one object.
// GetDataSourceBaseImpl returns this very object, so the pointer it gives is good only while the
// data source lives.
class HostResampleDS : public BaseResampleDialogDS, public IDataSourceBase {
public:
    const wchar_t* GetDataSourceName() const override { return kDataSourceName; }
    IDataSourceBase* GetDataSourceBaseImpl() override { return this; }
    // Hands over an estimate that has already finished instead of computing one here, which is why
    // RunEstimate waits for idle before it reads the time stamp.
    int GetEstimatedTime() override { return TakeFinishedEstimate(); }
};

// Builds the data source in two stages: the provider is set first, so it is in place when
// PostConstruct runs. The caller gets a raw pointer to a fully constructed object, or an
// exception.
IDataSource* MakeResampleDS(IDataSourceProvider* provider) {
    auto* ds = new HostResampleDS();
    ds->SetDataSourceProvider(provider);
    try {
        ds->PostConstruct();
    } catch (...) {
        // No smart pointer holds the object yet, so without this delete a throwing PostConstruct
        // would leak it. The exception then goes on to the caller unchanged.
        delete ds;
        throw;
    }
    return ds;
}

const AppDataSourceType kDataSource{"resample", MakeResampleDS};

// The keys are constants of the base class. The four mode ids here are the same ones that kModes
// maps script words to, so a new mode needs an entry in both tables.
constexpr CaptionEntry kCaptions[] = {
    {BaseResampleDialogDS::kDialogGuid, L"Resample"},
    {BaseResampleDialogDS::kEstimatingCaptionKey, L"Estimating..."},
    {BaseResampleDialogDS::kModeScaleAntiAliased, L"Scale (anti-aliased)"},
    {BaseResampleDialogDS::kModeScalePlain, L"Scale"},
    {BaseResampleDialogDS::kModePhotograph, L"Photograph (super resolution)"},
    {BaseResampleDialogDS::kModeNoiseReduction, L"Noise reduction (super resolution)"},
};
const CaptionSet kCaptionSet{"resample", kCaptions};

// The sizes, percentages and resolutions the dialog ignores (0 and below):
// it keeps its value, and a set step says so.
constexpr KeptValueEntry kKept[] = {
    {L"ResampleDialogDS", L"Width", 0.0},         {L"ResampleDialogDS", L"Height", 0.0},
    {L"ResampleDialogDS", L"WidthPercent", 0.0},  {L"ResampleDialogDS", L"HeightPercent", 0.0},
    {L"ResampleDialogDS", L"HorizontalRes", 0.0}, {L"ResampleDialogDS", L"VerticalRes", 0.0},
};
const KeptValueSet kKeptSet{"resample", kKept};

// ---- steps ------------------------------------------------------------------

std::string U8(std::wstring_view s) {
    return VtlPlatform::ToUtf8(std::wstring(s));
}

// A unit of the dialog's list by its abbreviation or name ("in", "inches").
int FindUnit(std::wstring_view word) {
    // The list ends at UNIT_END and has no count. Both spellings are compared without regard to
    // case, so "IN" finds the same unit as "in", and the first match wins.
    for (const int* u = UNITGetUnitArray(2); *u != UNIT_END; ++u)
        if (UNITGetUnitAsString(*u, 2).CompareNoCase(std::wstring(word).c_str()) == 0 ||
            UNITGetUnitAsString(*u, 1).CompareNoCase(std::wstring(word).c_str()) == 0)
            return *u;
    // Callers test for a value below 0, which is how "no such unit" is told from a unit number.
    return -1;
}

// Walks the same list as FindUnit, so the units named in an error message are ones the step
// accepts. The comma goes before a name unless it is the first, giving text like "px, in, cm".
std::string UnitNames() {
    std::string s;
    for (const int* u = UNITGetUnitArray(2); *u != UNIT_END; ++u)
        s += (s.empty() ? "" : ", ") + U8(UNITGetUnitAsString(*u, 2).str());
    return s;
}

struct ModeName {
    const wchar_t* word;
    const wchar_t* id;
};
// "scale" stands for the anti-aliased mode and "plain" for the one without. RunMode turns the word
// into the id, so scripts do not depend on the ids.
constexpr ModeName kModes[] = {
    {L"scale", BaseResampleDialogDS::kModeScaleAntiAliased},
    {L"plain", BaseResampleDialogDS::kModeScalePlain},
    {L"photograph", BaseResampleDialogDS::kModePhotograph},
    {L"noise-reduction", BaseResampleDialogDS::kModeNoiseReduction},
};

// The comparison is exact, unlike FindUnit's: "Scale" is not found and gives null.
const wchar_t* FindMode(std::wstring_view word) {
    for (const ModeName& m : kModes)
        if (word == m.word) return m.id;
    return nullptr;
}

// Tests the object's type, not its name, so the run functions can rely on the resample properties.
// An empty string means no problem; a null data source fails the cast and is refused too.
std::string ValidateResample(IDataSource* ds, const Step&) {
    if (!dynamic_cast<BaseResampleDialogDS*>(ds)) return "this step belongs to the resample dialog";
    return {};
}

// Accepts a word only if the whole of it is a finite number. "12abc" stops after 2 of 5 characters
// and is refused, "inf" fails isfinite, and "abc" or "1e999" makes stod throw. The output may have
// been changed even when the result is false.
bool ParseNumber(const std::wstring& w, double& out) {
    try {
        size_t used = 0;
        out = std::stod(w, &used);
        return used == w.size() && std::isfinite(out);
    } catch (...) {
        return false;
    }
}

// width <value> [<unit>] / height <value> [<unit>]
std::string ParseLength(const std::vector<std::wstring>& words, Step& step) {
    if (words.size() < 2 || words.size() > 3) return "write " + U8(words[0]) + " <value> [<unit>]";
    double v;
    if (!ParseNumber(words[1], v)) return "not a number: " + U8(words[1]);
    if (words.size() == 3 && FindUnit(words[2]) < 0)
        return "unknown unit " + U8(words[2]) + "; units: " + UnitNames();
    // Drops the step's name, so "width 10 cm" leaves "10" and "cm". Zero and negative numbers pass
    // here, because the dialog itself decides about them when the step runs.
    step.args.assign(words.begin() + 1, words.end());
    return {};
}

// Serves both width and height; the step's first word picks the set of properties. ParseLength has
// already proved the number and the unit, so neither is checked again.
void RunLength(StepRun& run) {
    const bool width = run.step.words[0] == L"width";
    IDataSource* ds = run.ds;
    double value = std::stod(run.step.args[0]);
    const int unit = run.step.args.size() > 1
                         ? FindUnit(run.step.args[1])
                         : Binding::GetProperty<int>(ds, width ? L"WidthDisplayUnit" : L"HeightDisplayUnit");
    const double resolution =
        Binding::GetProperty<double>(ds, width ? L"WidthResolution" : L"HeightResolution");
    // The property holds base units, so the value is converted first, with the resolution of its
    // own axis, as the two axes may differ.
    const double base = UNITConvertUnitToBase(unit, resolution, value);
    const wchar_t* property = width ? L"Width" : L"Height";
    // Must be read before the put: an ignored size is recognised by the property still holding
    // exactly this value afterwards.
    const double before = Binding::GetProperty<double>(ds, property);
    Binding::PutProperty<double>(ds, property, base);
    run.out << "  " << (width ? "Width" : "Height") << " = " << base << " (base units)\n";
    // A size of 0 or below is ignored: the dialog keeps its size.
    if (!(base > 0) && Binding::GetProperty<double>(ds, property) == before)
        run.out << "  the dialog kept its " << (width ? "width" : "height") << " ("
                << UNITConvertBaseToUnit(unit, resolution, before) << " "
                << U8(UNITGetUnitAsString(unit, 2).str()) << "): it takes only sizes above 0\n";
}

// unit <abbreviation or name>
std::string ParseUnit(const std::vector<std::wstring>& words, Step& step) {
    if (words.size() != 2) return "write unit <unit>; units: " + UnitNames();
    if (FindUnit(words[1]) < 0) return "unknown unit " + U8(words[1]) + "; units: " + UnitNames();
    step.args = {words[1]};
    return {};
}

void RunUnit(StepRun& run) {
    const int unit = FindUnit(run.step.args[0]);
    // The property takes an item of the dialog's own list, not a unit number. The lookup that does
    // not throw lets a unit missing from that list be reported by the word the script used.
    WXmlNode item =
        Binding::GetProperty<WXmlNode>(run.ds, L"UnitsList").GetNodeNoThrow(MakeItemIndexXPath(unit));
    if (!item.IsValid()) throw std::runtime_error("the dialog offers no unit " + U8(run.step.args[0]));
    Binding::PutProperty<WXmlNode>(run.ds, L"SelectedUnitType", item);
}

// resample-mode <scale|plain|photograph|noise-reduction>
std::string ParseMode(const std::vector<std::wstring>& words, Step& step) {
    if (words.size() != 2 || !FindMode(words[1]))
        return "write resample-mode scale, plain, photograph or noise-reduction";
    step.args = {words[1]};
    return {};
}

void RunMode(StepRun& run) {
    Binding::PutProperty<VtlStringT>(run.ds, L"CurrentMode", VtlStringT(FindMode(run.step.args[0])));
    // The dialog may refuse a mode without an error, so the value is read back and compared. A
    // refusal is printed and the script goes on.
    const VtlStringT now = Binding::GetProperty<VtlStringT>(run.ds, L"CurrentMode");
    if (now != VtlStringT(FindMode(run.step.args[0])))
        run.out << "  the dialog kept its mode (" << U8(now.str())
                << "): the super-resolution modes need an enlargement\n";
}

// estimate [<milliseconds>]
std::string ParseEstimate(const std::vector<std::wstring>& words, Step& step) {
    double ms = BaseResampleDialogDS::kEstimateCountdown;
    if (words.size() > 2 || (words.size() == 2 && (!ParseNumber(words[1], ms) || ms < 0 || ms > 3.6e6)))
        return "write estimate [<milliseconds>] (0 to 3600000)";
    // The cast drops a fraction, so 250.9 becomes "250". The limit of 3600000 checked above keeps
    // the value well inside the integer range.
    step.args = {std::to_wstring(static_cast<long long>(ms))};
    return {};
}

void RunEstimate(StepRun& run) {
    const long long ms = std::stoll(run.step.args[0]);
    // The order matters: moving the clock lets the countdown run out, the wait lets the work end,
    // and ProcessPending delivers what is queued for the session. Reading the property earlier
    // could show the text from before the estimate.
    WTimer::AdvanceClock(static_cast<uint64_t>(ms));
    // The wait ends after 60 seconds, so work that hangs becomes a failed step and does not block
    // the run.
    if (!VtlFX::WaitForIdle(std::chrono::seconds(60))) throw std::runtime_error("the estimate did not end");
    run.session.ProcessPending();
    run.out << "  EstimatedTimeStamp = \""
            << U8(Binding::GetProperty<VtlStringT>(run.ds, L"EstimatedTimeStamp").str()) << "\"\n";
}

const StepType kWidth{{"width", "width <value> [<unit>]",
                       "resample: the new width in a unit (px, in, cm, ...; default: the shown unit)",
                       ParseLength, ValidateResample, RunLength}};
// Shares its functions with kWidth. RunLength treats any first word other than "width" as height,
// so a third step using it would change the height.
const StepType kHeight{{"height", "height <value> [<unit>]", "resample: the new height, likewise",
                        ParseLength, ValidateResample, RunLength}};
const StepType kUnit{{"unit", "unit <unit>",
                      "resample: show the sizes in a unit (px, in, cm, mm, pt, pc, dd, cc)", ParseUnit,
                      ValidateResample, RunUnit}};
const StepType kMode{{"resample-mode", "resample-mode <mode>",
                      "resample: scale, plain (scale without anti-aliasing), photograph or\n"
                      "        noise-reduction (the last two only while the image is enlarged)",
                      ParseMode, ValidateResample, RunMode}};
const StepType kEstimate{{"estimate", "estimate [<milliseconds>]",
                          "resample: move the clock on (default: the 1000 ms countdown), wait for\n"
                          "        the time estimate and show it",
                          ParseEstimate, ValidateResample, RunEstimate}};

} // namespace

} // namespace evkhost
