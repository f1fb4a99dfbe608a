/*
 * Supplies the paint and paper colours that the library's dialog manager asks the host for.
 * ReadColourOptions sets the defaults and then parses the two options over them; the manager keeps
 * its own pair, which setters replace and the two overrides copy out on request.
 */
#include "host/host_manager.h"

#include "host/extend.h"
#include "host/run.h"
#include "host/values.h"
#include "platform/strings/vtlstring.h"

namespace evkhost {

namespace {

// The defaults in these help texts are set separately in ReadColourOptions and in the constructor,
// so change them together.
const OptionType kPaint{
    {"--paint", "COLOUR", "the paint colour the host offers the crop dialog (default rgb(0,0,0))", nullptr}};
const OptionType kPaper{{"--paper", "COLOUR",
                         "the paper colour the host offers the crop dialog (default rgb(255,255,255))",
                         nullptr}};

// An option that is not given counts as success and leaves out as it was, which is how the
// caller's default survives.
bool ReadColour(const Options& o, const char* option, CLR_COLORSPEC& out, std::ostream& err) {
    auto it = o.extra.find(option);
    if (it == o.extra.end()) return true;
    CLR_COLORSPEC c;
    if (!ParseColour(VtlPlatform::FromUtf8(it->second), c) || !c.IsValid()) {
        err << "evkhost: " << option << " \"" << it->second
            << "\" is not a colour (#rrggbb, rgb(r,g,b), gray(g), cmyk(c,m,y,k), hsb(h,s,b), hls(h,l,s))\n";
        return false;
    }
    // Assigned only after both checks, so a bad colour never reaches the caller.
    out = c;
    return true;
}

} // namespace

HostDlgManager::HostDlgManager(IDataContext* context) : CEVKDlgManager(context) {
    paint_.MakeRGB(0, 0, 0);
    paper_.MakeRGB(255, 255, 255);
}

bool ReadColourOptions(const Options& o, CLR_COLORSPEC& paint, CLR_COLORSPEC& paper, std::ostream& err) {
    paint.MakeRGB(0, 0, 0);
    paper.MakeRGB(255, 255, 255);
    return ReadColour(o, "--paint", paint, err) && ReadColour(o, "--paper", paper, err);
}

void HostDlgManager::GetPaintColor(CLR_COLORSPEC* out) {
    if (out) *out = paint_;
}

void HostDlgManager::GetPaperColor(CLR_COLORSPEC* out) {
    if (out) *out = paper_;
}

} // namespace evkhost
