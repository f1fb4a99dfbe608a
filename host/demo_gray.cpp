// The demo's grayscale row: the 8- and 16-bit dialogs with the default
// profile, the default weights with the profile off, and contrasting hue
// weightings.
#include <array>
#include <iterator>
#include <map>

#include "evk_params.h"
#include "platform/imaging/imaging.h"
#include "host/demo_common.h"
#include "platform/painting/dc.h"
#include "platform/raster/rip.h"
#include "platform/uiframework/property_access.h"

namespace evkhost {

namespace {

// The six hue weights in the dialog's order: reds, yellows, greens, cyans,
// blues, magentas.
using HueWeights = std::array<int, 6>;

constexpr const wchar_t* kWeightProperties[6] = {L"RedsValue",  L"YellowsValue", L"GreenValue",
                                                 L"CyansValue", L"BluesValue",   L"MagentasValue"};

// The weights the dialog's "ResetConversion" restores.
constexpr HueWeights kDefaultWeights = {40, 90, 75, 60, 20, 40};

struct GrayJob {
    const char* dialog; // "gray8" or "gray16"
    const char* slug;   // the file name's part
    const char* label;  // caption
    bool profile;       // "UseDefaultColorProfile"
    HueWeights weights; // used when the profile is off
};

const GrayJob kGrayJobs[] = {
    {"gray8", "profile", "default profile", true, kDefaultWeights},
    {"gray8", "default-weights", "default weights, profile off", false, kDefaultWeights},
    {"gray8", "reds-high-blues-low", "reds high, blues low", false, {100, 90, 75, 60, 0, 40}},
    {"gray8", "blues-high-reds-low", "blues high, reds low", false, {0, 90, 75, 60, 100, 40}},
    {"gray8", "greens-high-magentas-low", "greens high, magentas low", false, {40, 90, 100, 60, 20, 0}},
    // The 16-bit dialog differs from the 8-bit one only in its caption: its
    // result is an 8-bit grayscale image as well.
    {"gray16", "profile", "default profile", true, kDefaultWeights},
};

std::string WeightsText(const HueWeights& w) {
    std::string s = "weights R/Y/G/C/B/M ";
    for (size_t i = 0; i < w.size(); ++i)
        s += (i ? "/" : "") + std::to_string(w[i]);
    return s;
}

bool RunGrayRow(DemoContext& ctx, SheetRow& row) {
    const int w = RIPGetWidth(ctx.source), h = RIPGetHeight(ctx.source);
    row.title = "Convert to 8-bit (136) and 16-bit (137) grayscale: default profile, hue weightings";
    const size_t total = std::size(kGrayJobs);
    ctx.log << "gray: " << total << " runs\n";
    std::map<std::string, int> perDialog;
    for (size_t i = 0; i < total; ++i) {
        const GrayJob& job = kGrayJobs[i];
        const DialogRow* dialog = FindDialog(job.dialog);
        auto start = DemoClock::now();
        std::unique_ptr<Framework::ImageDC> view;
        std::string problem;
        int n = ++perDialog[job.dialog];
        std::string file =
            std::string(job.dialog) + "-" + (n < 10 ? "0" : "") + std::to_string(n) + "-" + job.slug + ".png";
        auto* rec = static_cast<BWLensParams*>(dialog->makeRecord(ctx.source));
        int result = RunOnce(ctx, dialog->id, rec, [&](DialogSession& s) {
            try {
                IDataSource* ds = s.Source();
                // From the dialog's defaults, whatever the last-used settings were.
                Binding::CallCommand(ds, L"ResetConversion");
                if (!job.profile) {
                    Binding::PutProperty<int>(ds, L"UseDefaultColorProfile", 0);
                    for (size_t k = 0; k < job.weights.size(); ++k)
                        Binding::PutProperty<double>(ds, kWeightProperties[k], job.weights[k]);
                }
                if ((Binding::GetProperty<int>(ds, L"UseDefaultColorProfile") != 0) != job.profile)
                    throw std::runtime_error("UseDefaultColorProfile did not take the value");
                for (size_t k = 0; k < job.weights.size() && !job.profile; ++k)
                    if (Binding::GetProperty<double>(ds, kWeightProperties[k]) != job.weights[k])
                        throw std::runtime_error(VtlPlatform::ToUtf8(kWeightProperties[k]) +
                                                 " did not take the value");
                s.ProcessPending();
                view = DrawImageItem(ds, L"ResultPreviewImage", L"", w, h);
                // The result view shows the dialog's grayscale result: every
                // pixel has equal red, green and blue.
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        uint32_t p = view->Pixel(x, y);
                        if ((p >> 16 & 0xFF) != (p >> 8 & 0xFF) || (p >> 8 & 0xFF) != (p & 0xFF))
                            throw std::runtime_error("the result preview is not grayscale");
                    }
                SaveDemoResult(ctx, *dialog, ds, file);
                std::wstring ok = FindOkCommand(ds);
                if (!ok.empty()) Binding::CallCommand(ds, ok.c_str());
                s.End(true);
            } catch (const std::exception& e) {
                problem = e.what();
                s.End(false);
            }
        });
        BWLensParams settings = rec ? *rec : BWLensParams{};
        if (rec) dialog->freeRecord(rec);
        if (!problem.empty() || result != 1 || !view) {
            ctx.err << "evkhost: demo: " << job.dialog << " run (" << job.label << ") failed"
                    << (problem.empty() ? " (result " + std::to_string(result) + ")" : ": " + problem)
                    << "\n";
            return false;
        }

        // Captions from the record the dialog left.
        std::string line1 = std::to_string(dialog->id) + " " + job.label;
        HueWeights left = {settings.reds,  settings.yellows, settings.greens,
                           settings.cyans, settings.blues,   settings.magentas};
        std::string line2 =
            settings.useDefaultProfile ? "default grayscale profile, weights unused" : WeightsText(left);
        if (dialog->id == 137) line2 += "; 8-bit result";
        row.tiles.push_back({line1, line2, Thumbnail(view->get()->surface)});
        view.reset();
        ctx.log << Counter(i, total) << " " << job.dialog << " " << job.label << " (" << line2
                << "): " << Seconds(SecondsSince(start)) << " -> " << file << "\n";
        ctx.log.flush();
    }
    return true;
}

const DemoRowRegistration kRow{20, "gray", RunGrayRow};

} // namespace

} // namespace evkhost
