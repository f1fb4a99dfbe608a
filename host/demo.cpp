#include "host/demo.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "evk_manager.h"
#include "evk_params.h"
#include "host/app.h"
#include "host/dialogs.h"
#include "host/imageio.h"
#include "host/player.h"
#include "host/testimage.h"
#include "platform/imaging/imaging.h"
#include "platform/painting/dc.h"
#include "platform/raster/rip.h"
#include "platform/uiframework/property_access.h"
#include "platform/utils/guid.h"
#include "platform/xml/wxml.h"

namespace evkhost {

namespace {

using Clock = std::chrono::steady_clock;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// One picture of the contact sheet with its two caption lines.
struct Tile {
    std::string line1, line2;
    SurfacePtr thumb;
};

// One row of the contact sheet: the runs of one dialog.
struct SheetRow {
    std::string title;
    std::vector<Tile> tiles;
};

constexpr int kThumbW = 360, kThumbH = 270;

struct DemoContext {
    HostApplication& app;
    _RIMAGE* source;
    std::filesystem::path out;
    std::ostream& log;
    std::ostream& err;
    std::vector<std::filesystem::path> written;
    std::string iniPath;
};

// A demo row: runs one dialog over its choices and fills its sheet row.
// False (after a message on err) when the dialog could not be run.
struct DemoRow {
    const char* name;
    bool (*run)(DemoContext& ctx, SheetRow& row);
};

// The picture scaled to fit the thumbnail size.
SurfacePtr Thumbnail(cairo_surface_t* picture) {
    int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
    double s = std::min(double(kThumbW) / w, double(kThumbH) / h);
    int tw = std::max(1, int(w * s + 0.5)), th = std::max(1, int(h * s + 0.5));
    SurfacePtr thumb(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw, th));
    cairo_t* cr = cairo_create(thumb.get());
    cairo_scale(cr, double(tw) / w, double(th) / h);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    return thumb;
}

std::string Seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f s", s);
    return buf;
}

// Runs the dialog once through the dialog manager with the player, on the
// caller's record. Returns the manager's result.
int RunOnce(DemoContext& ctx, int id, void* record, DialogPlayer player) {
    ctx.app.ui().SetFallbackPlayer(std::move(player));
    CEVKDlgManager manager(ctx.app.GetAppDataContext());
    CEVKDlgManager::Initialize();
    EVKDlgInfo info{};
    CEVKDlgManagerBase::InitializeDlgInfo(&info, manager.GetIniFileName());
    info.record = record;
    const int32_t w = RIPGetWidth(ctx.source), h = RIPGetHeight(ctx.source);
    RECT whole{0, h - 1, w - 1, 0};
    const auto evkd = static_cast<CEVKDlgManagerBase::EVKD>(id);
    int result = manager.DoDialogUI(evkd, ctx.source, &whole, &info);
    manager.Shutdown();
    ctx.iniPath = VtlPlatform::ToUtf8(manager.GetIniFileName());
    ctx.app.ui().SetFallbackPlayer(nullptr);
    return result;
}

// Selects the item of the list whose "@itemID" is id.
void SelectItem(IDataSource* ds, const wchar_t* property, const wchar_t* list, const std::wstring& id) {
    WXmlNode items = Binding::GetProperty<WXmlNode>(ds, list);
    for (const WXmlNode& n : items.GetChildren()) {
        if (n.Attribute(L"itemID").GetString().str() == id) {
            Binding::PutProperty<WXmlNode>(ds, property, n);
            return;
        }
    }
    throw std::runtime_error("no item " + VtlPlatform::ToUtf8(id) + " in " + VtlPlatform::ToUtf8(list));
}

// ---------------------------------------------------------------------------
// Convert to 1-bit: every method of "ConvMethodList", the halftone method
// once per screen of "ScreenTypeList".
// ---------------------------------------------------------------------------

struct Choice {
    std::wstring id;   // "@itemID"
    std::wstring text; // "@text"
};

std::string CaptionText(const std::wstring& text) {
    VtlUtils::Guid g;
    // A caption the suite's resources do not hold comes back as its GUID.
    if (text.empty() || VtlUtils::Guid::FromString(text, g)) return {};
    return VtlPlatform::ToUtf8(text);
}

bool Run1BitRow(DemoContext& ctx, SheetRow& row) {
    const int w = RIPGetWidth(ctx.source), h = RIPGetHeight(ctx.source);
    row.title = "Convert to 1-bit (131): each conversion method, the halftone method with each screen";

    // A first run reads the lists and the source view, and is cancelled.
    std::vector<Choice> methods, screens;
    std::wstring halftone;
    std::unique_ptr<Framework::ImageDC> sourceView;
    std::string problem;
    auto probeStart = Clock::now();
    const DialogRow* oneBit = FindDialog("1bit");
    void* record = oneBit->makeRecord(ctx.source);
    int result = RunOnce(ctx, 131, record, [&](DialogSession& s) {
        try {
            IDataSource* ds = s.Source();
            auto read = [&](const wchar_t* list, std::vector<Choice>& into) {
                for (const WXmlNode& n : Binding::GetProperty<WXmlNode>(ds, list).GetChildren())
                    into.push_back(
                        {n.Attribute(L"itemID").GetString().str(), n.Attribute(L"text").GetString().str()});
            };
            read(L"ConvMethodList", methods);
            read(L"ScreenTypeList", screens);
            for (const Choice& m : methods) {
                SelectItem(ds, L"ConvMethod", L"ConvMethodList", m.id);
                if (Binding::GetProperty<int>(ds, L"IsHalftone") == 1) halftone = m.id;
            }
            sourceView = DrawImageItem(ds, L"SourcePreviewImage", L"", w, h);
        } catch (const std::exception& e) {
            problem = e.what();
        }
        s.End(false);
    });
    std::free(record);
    if (!problem.empty() || methods.empty() || !sourceView) {
        ctx.err << "evkhost: demo: the 1-bit dialog could not be run"
                << (problem.empty() ? " (result " + std::to_string(result) + ")" : ": " + problem) << "\n";
        return false;
    }
    row.tiles.push_back(
        {"source",
         std::to_string(w) + " x " + std::to_string(h) + ", " + ImageTypeName(RIPGetImageType(ctx.source)),
         Thumbnail(sourceView->get()->surface)});
    sourceView.reset();

    struct Job {
        Choice method;
        const Choice* screen;
    };
    std::vector<Job> jobs;
    for (const Choice& m : methods) {
        if (m.id == halftone && !screens.empty())
            for (const Choice& s : screens)
                jobs.push_back({m, &s});
        else
            jobs.push_back({m, nullptr});
    }
    ctx.log << "1bit: " << methods.size() << " methods, " << screens.size() << " screens: " << jobs.size()
            << " runs (lists read in "
            << Seconds(std::chrono::duration<double>(Clock::now() - probeStart).count()) << ")\n";

    for (size_t i = 0; i < jobs.size(); ++i) {
        const Job& job = jobs[i];
        auto start = Clock::now();
        std::unique_ptr<Framework::ImageDC> view;
        problem.clear();
        auto* rec = static_cast<EVK_CONV1BIT_PARAMS*>(oneBit->makeRecord(ctx.source));
        result = RunOnce(ctx, 131, rec, [&](DialogSession& s) {
            try {
                IDataSource* ds = s.Source();
                SelectItem(ds, L"ConvMethod", L"ConvMethodList", job.method.id);
                if (job.screen) {
                    SelectItem(ds, L"ScreenType", L"ScreenTypeList", job.screen->id);
                    // A screen of about 6-pixel cells: at two lines per unit the cell
                    // size is half the pixels per unit. A unit too small for that (the
                    // record's default is the pixel) gives way to the list's first unit.
                    auto pixelsPerUnit = [&] {
                        Binding::PutProperty<double>(ds, L"WidthPerUnitVal", 3.0);
                        Binding::PutProperty<double>(ds, L"WidthPerUnitVal", 2.0);
                        return rec ? 2.0 * rec->cellSize : 64.0;
                    };
                    double perUnit = pixelsPerUnit();
                    if (perUnit < 16.0) {
                        SelectItem(ds, L"UnitVal", L"UnitsList", L"0");
                        perUnit = pixelsPerUnit();
                    }
                    Binding::PutProperty<double>(ds, L"WidthPerUnitVal",
                                                 std::max(1.0, std::round(perUnit / 6.0)));
                }
                view = DrawImageItem(ds, L"ResultPreviewImage", L"", w, h);
                std::wstring ok = FindOkCommand(ds);
                if (!ok.empty()) Binding::CallCommand(ds, ok.c_str());
                s.End(true);
            } catch (const std::exception& e) {
                problem = e.what();
                s.End(false);
            }
        });
        EVK_CONV1BIT_PARAMS settings = rec ? *rec : EVK_CONV1BIT_PARAMS{};
        std::free(rec);
        if (!problem.empty() || result != 1 || !view) {
            ctx.err << "evkhost: demo: 1-bit run " << i + 1 << " failed"
                    << (problem.empty() ? " (result " + std::to_string(result) + ")" : ": " + problem)
                    << "\n";
            return false;
        }
        std::string file = "1bit-" + std::string(i + 1 < 10 ? "0" : "") + std::to_string(i + 1) + "-method" +
                           VtlPlatform::ToUtf8(job.method.id) +
                           (job.screen ? "-screen" + VtlPlatform::ToUtf8(job.screen->id) : std::string()) +
                           ".png";
        Framework::ImageDC& dc = *view;
        RasterPtr bits = MakeImageFromPixels(RIP_TYPE_BW, w, h, int32_t(RIPGetHRes(ctx.source)),
                                             [&dc](int x, int y) { return dc.Pixel(x, y); });
        WritePngFile(bits.get(), ctx.out / file);
        ctx.written.push_back(ctx.out / file);

        // Captions from the record the dialog left, named by the raster library's tables.
        std::string line1 = "method " + VtlPlatform::ToUtf8(job.method.id);
        std::string text = CaptionText(job.method.text);
        if (!text.empty()) line1 += " " + text;
        if (job.screen) {
            line1 += ", screen " + VtlPlatform::ToUtf8(job.screen->id);
            std::string st = CaptionText(job.screen->text);
            if (!st.empty()) line1 += " " + st;
        }
        std::string line2 = "render type " + std::to_string(settings.renderType);
        const RIPRenderTypeInfo* rt = RIPGetRenderTypeInfo(settings.renderType);
        if (settings.renderType == RIP_RENDER_NEAREST && settings.screenType != 0) {
            line2 += ", screen type " + std::to_string(settings.screenType);
            for (const auto& sc : kRIPScreens)
                if (sc.screenType == settings.screenType) line2 += std::string(": ") + sc.name;
            line2 +=
                ", " + std::to_string(settings.angle) + " deg, cell " + std::to_string(settings.cellSize);
        } else if (settings.renderType == RIP_RENDER_NEAREST) {
            line2 += ": threshold " + std::to_string(settings.threshold);
        } else if (rt) {
            line2 += std::string(": ") + rt->name + ", intensity " + std::to_string(settings.intensity);
        }
        row.tiles.push_back({line1, line2, Thumbnail(view->get()->surface)});
        view.reset();
        double took = std::chrono::duration<double>(Clock::now() - start).count();
        char count[32];
        std::snprintf(count, sizeof count, "[%2zu/%zu]", i + 1, jobs.size());
        ctx.log << count << " 1bit " << line1 << " (" << line2 << "): " << Seconds(took) << " -> " << file
                << "\n";
        ctx.log.flush();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Convert to 8-bit and 16-bit grayscale: the default profile, the default
// weights with the profile off, and contrasting hue weightings.
// ---------------------------------------------------------------------------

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
        auto start = Clock::now();
        std::unique_ptr<Framework::ImageDC> view;
        std::string problem;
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
                view = DrawImageItem(ds, L"ResultPreviewImage", L"", w, h);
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

        // The result view shows the dialog's 8-bit grayscale result: every
        // pixel has equal red, green and blue.
        Framework::ImageDC& dc = *view;
        bool gray = true;
        RasterPtr bits = MakeImageFromPixels(RIP_TYPE_GRAY8, w, h, int32_t(RIPGetHRes(ctx.source)),
                                             [&dc, &gray](int x, int y) {
                                                 uint32_t p = dc.Pixel(x, y);
                                                 uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
                                                 if (r != g || g != b) gray = false;
                                                 return p;
                                             });
        if (!gray) {
            ctx.err << "evkhost: demo: " << job.dialog << " run (" << job.label
                    << ") failed: the result preview is not grayscale\n";
            return false;
        }
        int n = ++perDialog[job.dialog];
        std::string file =
            std::string(job.dialog) + "-" + (n < 10 ? "0" : "") + std::to_string(n) + "-" + job.slug + ".png";
        WritePngFile(bits.get(), ctx.out / file);
        ctx.written.push_back(ctx.out / file);

        // Captions from the record the dialog left.
        std::string line1 = std::to_string(dialog->id) + " " + job.label;
        HueWeights left = {settings.reds,  settings.yellows, settings.greens,
                           settings.cyans, settings.blues,   settings.magentas};
        std::string line2 =
            settings.useDefaultProfile ? "default grayscale profile, weights unused" : WeightsText(left);
        if (dialog->id == 137) line2 += "; 8-bit result";
        row.tiles.push_back({line1, line2, Thumbnail(view->get()->surface)});
        view.reset();
        double took = std::chrono::duration<double>(Clock::now() - start).count();
        char count[32];
        std::snprintf(count, sizeof count, "[%zu/%zu]", i + 1, total);
        ctx.log << count << " " << job.dialog << " " << job.label << " (" << line2 << "): " << Seconds(took)
                << " -> " << file << "\n";
        ctx.log.flush();
    }
    return true;
}

// The demo's rows, in sheet order. A dialog joins the demo with a row here.
const DemoRow kDemoRows[] = {
    {"1bit", Run1BitRow},
    {"gray", RunGrayRow},
};

bool WriteSheet(const std::vector<SheetRow>& rows, const std::filesystem::path& path) {
    const int margin = 20, titleH = 36, captionH = 44, cols = 4;
    const int cellW = kThumbW + margin, cellH = kThumbH + captionH + margin;
    int height = margin;
    for (const SheetRow& r : rows)
        height += titleH + int((r.tiles.size() + cols - 1) / cols) * cellH;
    const int width = margin + cols * cellW;
    SurfacePtr sheet(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    cairo_t* cr = cairo_create(sheet.get());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    int y = margin;
    for (const SheetRow& r : rows) {
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, 18);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, margin, y + 22);
        cairo_show_text(cr, r.title.c_str());
        y += titleH;
        for (size_t i = 0; i < r.tiles.size(); ++i) {
            const Tile& t = r.tiles[i];
            int cx = margin + int(i % cols) * cellW, cy = y + int(i / cols) * cellH;
            int tw = cairo_image_surface_get_width(t.thumb.get()),
                th = cairo_image_surface_get_height(t.thumb.get());
            int ox = cx + (kThumbW - tw) / 2, oy = cy + (kThumbH - th) / 2;
            cairo_set_source_surface(cr, t.thumb.get(), ox, oy);
            cairo_paint(cr);
            cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
            cairo_set_line_width(cr, 1);
            cairo_rectangle(cr, ox - 0.5, oy - 0.5, tw + 1, th + 1);
            cairo_stroke(cr);
            cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
            cairo_set_font_size(cr, 13);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_move_to(cr, cx, cy + kThumbH + 17);
            cairo_show_text(cr, t.line1.c_str());
            cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
            cairo_move_to(cr, cx, cy + kThumbH + 35);
            cairo_show_text(cr, t.line2.c_str());
        }
        y += int((r.tiles.size() + cols - 1) / cols) * cellH;
    }
    cairo_destroy(cr);
    return cairo_surface_write_to_png(sheet.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

} // namespace

int RunDemo(const Options& o, std::ostream& out, std::ostream& err) {
    const auto start = Clock::now();
    std::filesystem::path dir = o.out.empty() ? std::filesystem::path("demo-out") : o.out;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        err << "evkhost: cannot make the folder " << dir.string() << ": " << ec.message() << "\n";
        return kExitBadInput;
    }
    // Without --home (or EVK_HOME) the demo keeps its settings in its own
    // folder, so that it leaves the user's last-used settings alone.
    const char* envHome = std::getenv("EVK_HOME");
    if (o.home.empty() && !(envHome && *envHome)) {
        std::filesystem::path home = std::filesystem::absolute(dir / "home", ec);
        ::setenv("EVK_HOME", (ec ? dir / "home" : home).c_str(), 1);
    }
    RasterPtr source;
    try {
        if (!o.image.empty()) {
            source = ReadImageFile(o.image);
        } else {
            RgbPicture p = MakeTestPicture();
            source =
                MakeImageFromPixels(RIP_TYPE_RGB, p.width, p.height, kDefaultDotsPerKm, [&p](int x, int y) {
                    const uint8_t* px = &p.rgb[(size_t(y) * p.width + x) * 3];
                    return 0xFF000000u | uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
                });
        }
        WritePngFile(source.get(), dir / "source.png");
    } catch (const ImageError& e) {
        err << "evkhost: " << e.what() << "\n";
        return kExitBadInput;
    }
    out << "demo: " << (o.image.empty() ? std::string("test picture") : o.image.string()) << ", "
        << RIPGetWidth(source.get()) << " x " << RIPGetHeight(source.get()) << ", into " << dir.string()
        << "\n";

    HostApplication app;
    DemoContext ctx{app, source.get(), dir, out, err, {dir / "source.png"}, {}};
    std::vector<SheetRow> rows;
    bool ok = true;
    try {
        for (const DemoRow& r : kDemoRows) {
            SheetRow row;
            if (!r.run(ctx, row)) {
                ok = false;
                continue;
            }
            rows.push_back(std::move(row));
        }
    } catch (const std::exception& e) {
        err << "evkhost: demo: " << e.what() << "\n";
        ok = false;
    }
    if (!rows.empty()) {
        auto sheetStart = Clock::now();
        std::filesystem::path sheet = dir / "contact-sheet.png";
        if (WriteSheet(rows, sheet)) {
            ctx.written.push_back(sheet);
            out << "contact sheet: "
                << Seconds(std::chrono::duration<double>(Clock::now() - sheetStart).count()) << " -> "
                << sheet.string() << "\n";
        } else {
            err << "evkhost: cannot write " << sheet.string() << "\n";
            ok = false;
        }
    }
    out << "wrote " << ctx.written.size() << " files in " << dir.string() << " ("
        << Seconds(std::chrono::duration<double>(Clock::now() - start).count()) << ")\n";
    if (!ctx.iniPath.empty()) out << "effects.ini: " << ctx.iniPath << "\n";
    return ok ? kExitOk : kExitBadInput;
}

} // namespace evkhost
