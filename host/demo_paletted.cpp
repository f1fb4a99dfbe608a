// The demo's paletted row: every palette type at 16 and 256 colours, without
// dither and with Floyd-Steinberg, each captioned with its PSNR against the
// picture it was made from.
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include "evk_paletted.h"
#include "host/demo_common.h"
#include "host/paletted_host.h"
#include "host/paletted_pages_host.h"
#include "platform/imaging/imaging.h"
#include "platform/painting/dc.h"
#include "platform/raster/rip.h"

namespace evkhost {

namespace {

// The caption is passed to ChoosePalette to find the item, so it has to match the chooser's text;
// slug and label are used only for the file name and the sheet.
struct PaletteType {
    const wchar_t* caption; // of the chooser's item
    const char* slug;
    const char* label;
};

constexpr PaletteType kTypes[] = {
    {L"Uniform colours", "uniform", "uniform colours"},
    {L"Standard VGA", "vga", "standard VGA"},
    {L"Adaptive", "adaptive", "adaptive"},
    {L"Optimized", "optimized", "optimized"},
    {L"Black body", "blackbody", "black body"},
    {L"Grayscale", "grayscale", "grayscale"},
    {L"System", "system", "system"},
};
constexpr int kCounts[] = {16, 256};
// These names pick which of the session's data sources a property is read from or written to: the
// options page or the palette chooser.
constexpr const wchar_t* kOptions = L"PalettedOptionsPageDS";
constexpr const wchar_t* kChooser = L"WConvertToPalettedDialogDS";
// The values are the index attributes of the dialog's dither items and also serve as a plain yes
// or no for the captions.
constexpr int kDithers[] = {0, 1}; // none, Floyd-Steinberg

// The peak signal-to-noise ratio of b against a over the three RGB channels, in dB.
double Psnr(const _RIMAGE* a, const _RIMAGE* b) {
    const int32_t w = RIPGetWidth(a), h = RIPGetHeight(a);
    std::vector<uint8_t> ra(size_t(w) * 3), rb(size_t(w) * 3);
    double sum = 0;
    for (int32_t r = 0; r < h; ++r) {
        RIPReadRowRGB(a, r, ra.data());
        RIPReadRowRGB(b, r, rb.data());
        for (size_t i = 0; i < ra.size(); ++i) {
            const double d = double(ra[i]) - double(rb[i]);
            sum += d * d;
        }
    }
    const double mse = sum / (3.0 * w * h);
    // Identical pictures have no error to divide by and give infinity, which Db prints as
    // "lossless". If every channel is off by 5, the mean square is 25 and the result 10 *
    // log10(65025 / 25), about 34.15 dB.
    return mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : INFINITY;
}

std::string Db(double v) {
    if (std::isinf(v)) return "lossless";
    char buf[32];
    std::snprintf(buf, sizeof buf, "PSNR %.2f dB", v);
    return buf;
}

bool RunPalettedRow(DemoContext& ctx, SheetRow& row) {
    const DialogRow* dialog = FindDialog("paletted");
    if (!dialog) return false;
    // Half the test picture's size on each side keeps the row's 28 runs short.
    const int w = std::max(1, RIPGetWidth(ctx.source) / 2), h = std::max(1, RIPGetHeight(ctx.source) / 2);
    // The smaller copy keeps the source's resolution values, and the pointer's deleter destroys it
    // on every way out of the function.
    std::unique_ptr<_RIMAGE, void (*)(_RIMAGE*)> picture(
        RIPCreateImageEx2(RIP_TYPE_RGB, w, h, RIPGetHRes(ctx.source), RIPGetVRes(ctx.source), 1, nullptr,
                          nullptr, nullptr),
        RIPDestroyImage);
    if (!picture ||
        !RIPStretchBlitInContext(nullptr, picture.get(), 0, 0, w, h, nullptr, ctx.source, 0, 0,
                                 RIPGetWidth(ctx.source), RIPGetHeight(ctx.source), nullptr, RIP_ROP_COPY)) {
        ctx.err << "evkhost: demo: paletted: the picture could not be made\n";
        return false;
    }
    _RIMAGE* const fullSource = ctx.source;
    // RunOnce and makeRecord take their image from the context, so the small copy has to stand
    // there during the runs. The PSNR then also compares against the picture the dialog really
    // converted.
    ctx.source = picture.get();
    struct Restore {
        DemoContext& c;
        _RIMAGE* s;
        // Puts the full-size source back on every return. As it is declared after the picture, it
        // is destroyed first, so the context never points at a destroyed image.
        ~Restore() { c.source = s; }
    } restore{ctx, fullSource};

    row.title = "Convert to paletted (74): each palette type at 16 and 256 colours, no dither and "
                "Floyd-Steinberg, on the picture at " +
                std::to_string(w) + " x " + std::to_string(h);
    // 7 types x 2 colour counts x 2 dithers = 28.
    const size_t total = std::size(kTypes) * std::size(kCounts) * std::size(kDithers);
    ctx.log << "paletted: " << total << " runs\n";
    size_t i = 0;
    for (const PaletteType& type : kTypes)
        for (int colours : kCounts)
            for (int dither : kDithers) {
                auto start = DemoClock::now();
                // Numbered from 01 in run order, so the files sort as they were made: the third
                // run is "paletted-03-uniform-256.png" and the fourth
                // "paletted-04-uniform-256-floyd.png".
                std::string file = "paletted-" + std::string(i + 1 < 10 ? "0" : "") + std::to_string(i + 1) +
                                   "-" + type.slug + "-" + std::to_string(colours) +
                                   (dither ? "-floyd" : "") + ".png";
                auto* rec = static_cast<ConvertToPalettedParams*>(dialog->makeRecord(ctx.source));
                if (!rec) return false;
                std::unique_ptr<Framework::ImageDC> view;
                std::string problem;
                double psnr = 0;
                uint32_t entries = 0;
                const int result = RunOnce(ctx, dialog->id, rec, [&](DialogSession& s) {
                    try {
                        IDataSource* ds = s.Source();
                        // The result image is reached through PalettedDS itself rather than
                        // through a bound property, hence the cast.
                        auto* paletted = dynamic_cast<PalettedDS*>(ds);
                        if (!paletted) throw std::runtime_error("the dialog's data source is not PalettedDS");
                        // The dialog opened on its current preset (the last
                        // run's values): this run's values are chosen on the
                        // options page and in its palette chooser.
                        ChoosePalette(s.Source(kChooser), type.caption);
                        s.Put<double>(L"Colors", colours, kOptions);
                        s.Put<WXmlNode>(
                            L"SelectedDitherType",
                            s.Get<WXmlNode>(L"DitherItems", kOptions)
                                .GetNode(WXPath(L"itemData[@index=" + std::to_wstring(dither) + L"]")),
                            kOptions);
                        // Lets work queued by the changes above finish before the result is read;
                        // otherwise the figures could belong to earlier settings.
                        s.ProcessPending();
                        // Measured inside the player, while the dialog's data source and its
                        // result image still exist; only the numbers and the drawn view are kept.
                        psnr = Psnr(ctx.source, paletted->GetResultImage());
                        entries = RIPGetPaletteSize(RIPGetPalette(paletted->GetResultImage()));
                        view = DrawImageItem(ds, L"ResultPreviewImage", L"", w, h);
                        // Saved before OnOk, while the dialog is still open to supply its result
                        // image.
                        SaveDemoResult(ctx, *dialog, ds, file);
                        Binding::CallCommand(ds, L"OnOk");
                        s.End(true);
                    } catch (const std::exception& e) {
                        problem = e.what();
                        s.End(false);
                    }
                });
                // Nothing after this needs the record, as the captions come from the loop's values
                // and the figures taken in the player.
                dialog->freeRecord(rec);
                if (!problem.empty() || result != 1 || !view) {
                    ctx.err << "evkhost: demo: paletted run (" << type.label << ", " << colours << ") failed"
                            << (problem.empty() ? " (result " + std::to_string(result) + ")" : ": " + problem)
                            << "\n";
                    return false;
                }
                std::string line1 = std::string(type.label) + ", " + std::to_string(colours) + " colours";
                // The palette can hold another number of entries than was asked for: a request for
                // 256 that yields 216 is captioned "256 colours (216 entries)".
                if (entries != uint32_t(colours)) line1 += " (" + std::to_string(entries) + " entries)";
                std::string line2 = std::string(dither ? "Floyd-Steinberg" : "no dither") + ", " + Db(psnr);
                row.tiles.push_back({line1, line2, Thumbnail(view->get()->surface)});
                view.reset();
                ctx.log << Counter(i, total) << " paletted " << line1 << ", " << line2 << ": "
                        << Seconds(SecondsSince(start)) << " -> " << file << "\n";
                ctx.log.flush();
                ++i;
            }
    // Called before the destructors run, so the added tiles are also made while the context holds
    // the half-size picture. Its result decides whether the whole row counts.
    return AddPalettedPageTiles(ctx, row);
}

const DemoRowRegistration kRow{30, "paletted", RunPalettedRow};

} // namespace

} // namespace evkhost
