// Script steps of the duotone dialog: pointer steps on the curve graph in the
// graph's own levels, ink and overprint colours, and duotone and ink files.
//
//   curve-press <x> <y>      press on the graph at levels x, y (0..255, y up)
//   curve-drag <x> <y>       drag the pressed node there
//   curve-release            end the drag (the result is rendered again)
//   ink-colour <colour> [yes|no]        pick the current ink's colour
//   overprint-colour <colour>           pick the current overprint entry's colour
//   duotone-load <file>      load a .cpd or .cik file
//   duotone-save <file>      save the dialog's duotone (.cpd) or current ink (.cik)
//
// A file that is not loaded or not saved ends the run (exit code 2).
//
// A colour is "cmyk C M Y K", "rgb R G B" or "gray G". The yes or no after an
// ink colour answers the question about a colour that is no printing ink.
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "evk_curves.h"
#include "evk_duotone.h"
#include "host/extend.h"
#include "host/script.h"
#include "platform/colorui/modal_selector.h"
#include "platform/imaging/imaging.h"
#include "platform/uiframework/component.h"
#include "platform/uiframework/property_access.h"
#include "platform/uiframework/uimanager.h"
#include "platform/uiutils/filedlg.h"
#include "platform/utils/safefile.h"

namespace {

std::string U8(const std::wstring& w) {
    return VtlPlatform::ToUtf8(w);
}

// std::stod throws when it finds no number or one out of range, and both cases become false here.
// Comparing used with the size refuses trailing characters such as "12px". Both bounds are
// inclusive. out may already be overwritten when the result is false, so callers must not use it
// then.
bool Number(const std::wstring& w, double lo, double hi, double& out) {
    try {
        size_t used = 0;
        out = std::stod(w, &used);
        return used == w.size() && std::isfinite(out) && out >= lo && out <= hi;
    } catch (const std::exception&) {
        return false;
    }
}

// An empty result means the step fits; any other text is the reason it does not.
std::string ValidateDuotone(IDataSource* ds, const evkhost::Step&) {
    return DataSource<DuotoneDS>::FromDataSource(ds) ? std::string()
                                                     : "only the duotone dialog has this step";
}

// Gives the run functions a reference they need not test, by throwing when the data source is of
// another type. The object still belongs to the session.
DuotoneDS& Duotone(evkhost::StepRun& run) {
    DuotoneDS* d = DataSource<DuotoneDS>::FromDataSource(run.ds);
    if (!d) throw std::runtime_error("not the duotone dialog");
    return *d;
}

// ---- the curve graph ------------------------------------------------------

std::string ParsePoint(const std::vector<std::wstring>& words, evkhost::Step& step) {
    double v;
    if (words.size() != 3 || !Number(words[1], 0, 255, v) || !Number(words[2], 0, 255, v))
        return "write " + U8(words[0]) + " <x> <y> (levels 0..255, y up)";
    step.args = {words[1], words[2]};
    return {};
}

std::string ParseNothing(const std::vector<std::wstring>& words, evkhost::Step& step) {
    if (words.size() != 1) return "write " + U8(words[0]) + " alone";
    step.args.clear();
    return {};
}

// Shows the curve's state after a press or a drag. Inks are counted from 0 inside and printed from
// 1, the current node gets a star, and an ink without a curve prints the heading alone.
void PrintNodes(evkhost::StepRun& run) {
    DuotoneDS& d = Duotone(run);
    const LINEDATA* L = d.Curve(d.CurrentInk());
    run.out << "  ink " << d.CurrentInk() + 1 << " nodes:";
    for (const LINENODE* n = L ? L->first : nullptr; n; n = n->next)
        run.out << " (" << n->x << ", " << n->y << ")" << (n == L->current ? "*" : "");
    run.out << "\n";
}

// Graph levels to the marker position the graph reports.
std::pair<double, double> ToMarker(const evkhost::Step& step) {
    // Markers use 0..1 with y running downward, hence the 1.0 - for y. Levels 51, 204 become x =
    // 0.2 and y = 1 - 0.8 = 0.2. ParsePoint must have filled args with two numbers.
    return {std::stod(step.args[0]) / 255.0, 1.0 - std::stod(step.args[1]) / 255.0};
}

void RunPress(evkhost::StepRun& run) {
    auto [x, y] = ToMarker(run.step);
    VtlUtils::Any handler = Binding::GetProperty<VtlUtils::Any>(run.ds, L"NewMarkerHandler");
    const bool added =
        VtlUtils::AnyCast<PreviewPane::NewMarkerDelegate>(handler)(x, y, Framework::ModifierLeftButton);
    bool selected = false;
    if (!added) {
        // A press on a marker selects it, as the graph does.
        auto markers = VtlUtils::AnyCast<DuotoneDS::MarkerList>(
            Binding::GetProperty<VtlUtils::Any>(run.ds, L"LineMarkers"));
        for (const Framework::Marker& m : markers)
            if (std::abs(m.x - x) * 255 <= 3.5 && std::abs(m.y - y) * 255 <= 3.5) {
                Binding::PutProperty<VtlUtils::Any>(run.ds, L"SelectedMarker",
                                                    VtlUtils::Any(DuotoneDS::MarkerSet{m.id}));
                selected = true;
                break;
            }
    }
    // A press that added no node and hit none (an end's level, a level of a
    // node's column off the node) leaves no node current.
    DuotoneDS& d = Duotone(run);
    const LINEDATA* L = d.Curve(d.CurrentInk());
    const bool current = L && L->current;
    run.out << (!current   ? "  pressed on nothing\n"
                : added    ? "  pressed on the curve\n"
                : selected ? "  pressed on a node: selected it\n"
                           : "  pressed on nothing\n");
    PrintNodes(run);
}

// Passes the target position to the constraint enforcer, as moving a marker would. Neither marker
// is given an id here, so the step depends on an earlier curve-press for the node to move. The
// outcome is read back from the curve by PrintNodes, not from moved.
void RunDrag(evkhost::StepRun& run) {
    auto [x, y] = ToMarker(run.step);
    VtlUtils::Any enforcer = Binding::GetProperty<VtlUtils::Any>(run.ds, L"ConstraintEnforcer");
    Framework::Marker old, moved;
    moved.x = x;
    moved.y = y;
    VtlUtils::AnyCast<PreviewPane::ConstraintDelegate>(enforcer)(old, moved);
    PrintNodes(run);
}

void RunRelease(evkhost::StepRun& run) {
    Binding::CallCommand(run.ds, L"OnCommitMarker");
}

// ---- colours --------------------------------------------------------------

std::string ParseColourWords(const std::vector<std::wstring>& words, size_t from, CLR_COLORSPEC& out,
                             size_t& used) {
    // from is the index of the model word, and used returns how many words the colour took, the
    // model included. For "ink-colour cmyk 0 50 100 0" with from = 1, six words are needed and
    // used becomes 5.
    if (words.size() <= from) return "no colour given";
    const std::wstring& model = words[from];
    // A count of 0 stands for an unknown model and is refused on the next line.
    const size_t count = model == L"cmyk" ? 4 : model == L"rgb" ? 3 : model == L"gray" ? 1 : 0;
    if (!count) return "a colour is cmyk C M Y K, rgb R G B or gray G";
    if (words.size() < from + 1 + count) return "too few components for " + U8(model);
    double v[4] = {};
    // CMYK components are percentages, the others 8-bit levels. With whole numbers in these
    // ranges, the uint8_t casts below lose nothing.
    const double hi = model == L"cmyk" ? 100 : 255;
    for (size_t i = 0; i < count; ++i)
        if (!Number(words[from + 1 + i], 0, hi, v[i]) || v[i] != std::floor(v[i]))
            return "components are whole numbers 0.." + std::to_string(int(hi));
    if (model == L"cmyk")
        out.MakeCMYK(uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3]));
    else if (model == L"rgb")
        out.MakeRGB(uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]));
    else
        out.MakeGRAY(uint8_t(v[0]));
    used = 1 + count;
    return {};
}

std::string ParseColour(const std::vector<std::wstring>& words, evkhost::Step& step) {
    CLR_COLORSPEC c;
    size_t used = 0;
    std::string problem = ParseColourWords(words, 1, c, used);
    if (!problem.empty()) return problem;
    // Only the ink step may carry one more word, its yes or no. The comparison uses the verb's
    // text, so it must stay equal to the one given in kInkColour.
    const bool ink = words[0] == L"ink-colour";
    if (words.size() > 1 + used + (ink ? 1 : 0)) return "too many words";
    if (words.size() == 2 + used && words.back() != L"yes" && words.back() != L"no")
        return "answer the question with yes or no";
    // args gets the words after the verb, but WithColour reads step.words, where the colour starts
    // at index 1 as it does here.
    step.args.assign(words.begin() + 1, words.end());
    return {};
}

// Answers the colour selector with the step's colour for the length of the call.
template <class F> void WithColour(evkhost::StepRun& run, F call) {
    // Parses the colour again from the step's words; the returned message can be ignored because
    // ParseColour accepted the same words earlier.
    std::vector<std::wstring> words = run.step.words;
    CLR_COLORSPEC colour;
    size_t used = 0;
    ParseColourWords(words, 1, colour, used);
    // The answer is yes unless the step says no. "ink-colour cmyk 0 0 0 100 no" has 7 words, more
    // than 1 + 5, and ends in no, so the question is answered with no.
    const bool yes = words.size() <= 1 + used || words.back() != L"no";
    // The lambda holds its own copy of the colour, and the previous responder is kept so that it
    // can be put back afterwards.
    colorUI::ModalColorResponder old =
        colorUI::SetModalColorResponder([colour](const colorUI::ModalColorRequest&, CLR_COLORSPEC& chosen) {
            chosen = colour;
            return true;
        });
    VtlComponent::MessageMgr::SetConfirmationResponder([yes](const auto&) { return yes; });
    // Both ways out must undo the responders; otherwise a command that throws would leave this
    // step's colour answering later colour requests. The confirmation responder is reset to an
    // empty one.
    try {
        call();
    } catch (...) {
        colorUI::SetModalColorResponder(std::move(old));
        VtlComponent::MessageMgr::SetConfirmationResponder({});
        throw;
    }
    colorUI::SetModalColorResponder(std::move(old));
    VtlComponent::MessageMgr::SetConfirmationResponder({});
}

void RunInkColour(evkhost::StepRun& run) {
    WithColour(run, [&] { Binding::CallCommand(run.ds, L"OnEditColor"); });
    // Read after the command, so the line shows the colour the record holds now.
    DuotoneDS& d = Duotone(run);
    run.out << "  ink " << d.CurrentInk() + 1 << " = "
            << VtlPlatform::ToUtf8(DUOGetColorName(d.GetRecord()->inks[d.CurrentInk()].colour).c_str())
            << "\n";
}

void RunOverprintColour(evkhost::StepRun& run) {
    // The command belongs to the overprint tab's data source, not to run.ds, which is the duotone
    // dialog itself.
    IDataSource* tab = run.session.Source(L"DuotoneOverprintDS");
    WithColour(run, [&] { Binding::CallCommand(tab, L"OnEditOverprint"); });
}

// ---- files ----------------------------------------------------------------

std::string ParseFile(const std::vector<std::wstring>& words, evkhost::Step& step) {
    if (words.size() != 2) return "write " + U8(words[0]) + " <file>";
    step.args = {words[1]};
    return {};
}

// The handles a trial load gave an ink (the loaders allocate them with calloc).
void FreeTrialHandles(LINEINFODUO& ink) {
    for (LINEHANDLE* h = ink.handles; h;) {
        LINEHANDLE* next = h->next;
        std::free(h);
        h = next;
    }
    ink.handles = nullptr;
}

// Why the file cannot be loaded as the kind its extension names ("" when it
// can), read with the loaders the dialog uses.
std::string LoadProblem(const std::filesystem::path& path) {
    const std::string notAFile = SafeFile::NotAFileProblem(path.string());
    if (!notAFile.empty()) return notAFile;
    std::string ext = path.extension().string();
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::wstring w = path.wstring();
    if (ext == ".cpd") {
        DUOTONEEVK scratch{};
        const bool ok = DUOLoadDuotoneFile(&scratch, w.c_str()) == 1;
        for (LINEINFODUO& ink : scratch.inks)
            FreeTrialHandles(ink);
        return ok ? "" : "it is missing or no readable duotone file";
    }
    if (ext == ".cik") {
        LINEINFODUO scratch{};
        const bool ok = DUOLoadInkFile(&scratch, w.c_str()) == 1;
        FreeTrialHandles(scratch);
        return ok ? "" : "it is missing or no readable ink file";
    }
    return "a duotone file ends in .cpd, an ink file in .cik";
}

// A file the step did not load or save ends the run: "not loaded: ..." or
// "not saved: ...", with the reason.
void RunFile(evkhost::StepRun& run) {
    std::filesystem::path path(run.step.args[0]);
    if (path.is_relative() && !run.baseDir.empty()) path = run.baseDir / path;
    const bool load = run.step.words[0] == L"duotone-load";
    if (load) {
        const std::string problem = LoadProblem(path);
        if (!problem.empty()) throw std::runtime_error("not loaded: " + path.string() + ": " + problem);
    }
    const VtlStringT chosen(path.wstring());
    VtlFileDlgResponder old = VtlSetFileDlgResponder([chosen](VtlFileDlgKind, VtlFileDlgParams& p) {
        p.chosen = {chosen};
        return true;
    });
    const size_t warnings = VtlComponent::MessageMgr::GetShownMessages().size();
    (void)SafeFile::TakeLastWriteProblem(); // only this save's own reason is told
    struct stat before {};
    const bool existed = ::stat(path.c_str(), &before) == 0;
    try {
        Binding::CallCommand(run.ds, load ? L"OnLoad" : L"OnSave");
    } catch (...) {
        VtlSetFileDlgResponder(std::move(old));
        throw;
    }
    VtlSetFileDlgResponder(std::move(old));
    if (!load) {
        const auto shown = VtlComponent::MessageMgr::GetShownMessages();
        struct stat after {};
        const bool written =
            ::stat(path.c_str(), &after) == 0 &&
            (!existed || after.st_ino != before.st_ino || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec ||
             after.st_mtim.tv_sec != before.st_mtim.tv_sec);
        const std::string writeProblem = SafeFile::TakeLastWriteProblem();
        if (shown.size() > warnings || !written) {
            std::string reason = !writeProblem.empty()     ? writeProblem
                                 : shown.size() > warnings ? U8(shown.back().text.str())
                                                           : "the file was not written";
            throw std::runtime_error("not saved: " + path.string() + ": " + reason);
        }
    }
    run.out << "  " << (load ? "loaded from " : "saved to ") << path.string() << "\n";
}

const evkhost::StepType kPress{{"curve-press", "curve-press <x> <y>",
                                "duotone: press on the curve graph at levels x, y (0..255, y up); on a node: "
                                "select it;\nsays whether it pressed on the curve, on a node or on nothing",
                                ParsePoint, ValidateDuotone, RunPress}};
const evkhost::StepType kDrag{{"curve-drag", "curve-drag <x> <y>",
                               "duotone: drag the pressed node to levels x, y (0..255)", ParsePoint,
                               ValidateDuotone, RunDrag}};
const evkhost::StepType kRelease{{"curve-release", "curve-release",
                                  "duotone: end the drag; the result is rendered again", ParseNothing,
                                  ValidateDuotone, RunRelease}};
const evkhost::StepType kInkColour{
    {"ink-colour", "ink-colour <colour> [yes|no]",
     "duotone: pick the current ink's colour (cmyk C M Y K, rgb R G B, gray G; yes/no: convert)", ParseColour,
     ValidateDuotone, RunInkColour}};
// Shares ParseColour with the ink step, which refuses a trailing yes or no for this verb.
const evkhost::StepType kOverprintColour{{"overprint-colour", "overprint-colour <colour>",
                                          "duotone: pick the colour of the overprint tab's current entry",
                                          ParseColour, ValidateDuotone, RunOverprintColour}};
const evkhost::StepType kLoad{{"duotone-load", "duotone-load <file>",
                               "duotone: load a duotone (.cpd) or ink (.cik) file", ParseFile,
                               ValidateDuotone, RunFile}};
const evkhost::StepType kSave{{"duotone-save", "duotone-save <file>",
                               "duotone: save the duotone (.cpd) or the current ink (.cik)", ParseFile,
                               ValidateDuotone, RunFile}};

} // namespace
