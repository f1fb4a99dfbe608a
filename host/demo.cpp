/*
 * Runs the chosen demo rows on one picture, collects their tiles into a contact sheet, and holds
 * the helpers that the rows share. RunDemo checks the row names, prepares the output folder, the
 * settings home and the source image, and only then creates the HostApplication and passes a
 * DemoContext to each row. A row plays its dialogs through RunOnce, saves results with
 * SaveDemoResult and fills a SheetRow, which WriteSheet lays out at the end. The context is the
 * shared state: rows append to its list of written files, and RunOnce leaves the settings path in
 * it for the closing report.
 */
#include "host/demo.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "evk_manager.h"
#include "evk_params.h"
#include "host/demo_common.h"
#include "host/imageio.h"
#include "host/testimage.h"
#include "platform/prefs/prefmanager.h"
#include "platform/raster/rip.h"
#include "platform/uiframework/property_access.h"
#include "platform/utils/guid.h"
#include "platform/win32/profile_status.h"
#include "platform/xml/wxml.h"

namespace evkhost {

SurfacePtr Thumbnail(cairo_surface_t* picture) {
    int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
    // The smaller ratio keeps the whole picture inside the thumbnail: 1920 x 1080 gives
    // min(0.1875, 0.25) = 0.1875, so 360 x 203. Small pictures are enlarged, as the ratio has no
    // upper limit.
    double s = std::min(double(kThumbW) / w, double(kThumbH) / h);
    // At least one pixel on each side, since a very long, thin picture would otherwise round to a
    // zero-sized surface.
    int tw = std::max(1, int(w * s + 0.5)), th = std::max(1, int(h * s + 0.5));
    SurfacePtr thumb(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw, th));
    cairo_t* cr = cairo_create(thumb.get());
    // Scales by the rounded size rather than by s, so the picture reaches the last row and column
    // of the thumbnail.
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

double SecondsSince(DemoClock::time_point start) {
    return std::chrono::duration<double>(DemoClock::now() - start).count();
}

std::string Counter(size_t i, size_t total) {
    // The number is padded to the width of the total, which keeps log lines aligned: i = 2 of 12
    // gives "[ 3/12]". The index i counts from 0.
    const int digits = int(std::to_string(total).size());
    char buf[48];
    std::snprintf(buf, sizeof buf, "[%*zu/%zu]", digits, i + 1, total);
    return buf;
}

// The record stays the caller's: the dialog works on it, and the caller reads and frees it after
// the return. The player runs inside DoDialogUI, so whatever it stores through its captures is
// ready when this returns.
int RunOnce(DemoContext& ctx, int id, void* record, DialogPlayer player) {
    ctx.app.ui().SetFallbackPlayer(std::move(player));
    CEVKDlgManager manager(ctx.app.GetAppDataContext());
    CEVKDlgManager::Initialize();
    EVKDlgInfo info{};
    CEVKDlgManagerBase::InitializeDlgInfo(&info, manager.GetIniFileName());
    // Set after InitializeDlgInfo, which is handed the whole structure, so that the caller's
    // record is what the dialog sees.
    info.record = record;
    const int32_t w = RIPGetWidth(ctx.source), h = RIPGetHeight(ctx.source);
    // The whole image as an inclusive rectangle with the top edge at the highest row number: 640 x
    // 480 gives left 0, top 479, right 639, bottom 0.
    RECT whole{0, h - 1, w - 1, 0};
    const auto evkd = static_cast<CEVKDlgManagerBase::EVKD>(id);
    int result = manager.DoDialogUI(evkd, ctx.source, &whole, &info);
    manager.Shutdown();
    ctx.iniPath = VtlPlatform::ToUtf8(manager.GetIniFileName());
    // Players capture their caller's local variables by reference, so the player must not stay
    // installed after this run.
    ctx.app.ui().SetFallbackPlayer(nullptr);
    return result;
}

void SelectItem(IDataSource* ds, const wchar_t* property, const wchar_t* list, const std::wstring& id) {
    WXmlNode items = Binding::GetProperty<WXmlNode>(ds, list);
    for (const WXmlNode& n : items.GetChildren()) {
        // The comparison is exact and the first match wins. The list's own node is what the
        // property receives, not just the id.
        if (n.Attribute(L"itemID").GetString().str() == id) {
            Binding::PutProperty<WXmlNode>(ds, property, n);
            return;
        }
    }
    throw std::runtime_error("no item " + VtlPlatform::ToUtf8(id) + " in " + VtlPlatform::ToUtf8(list));
}

std::vector<Choice> ReadChoices(IDataSource* ds, const wchar_t* list) {
    std::vector<Choice> out;
    for (const WXmlNode& n : Binding::GetProperty<WXmlNode>(ds, list).GetChildren())
        out.push_back({n.Attribute(L"itemID").GetString().str(), n.Attribute(L"text").GetString().str()});
    return out;
}

std::string CaptionText(const std::wstring& text) {
    VtlUtils::Guid g;
    // A caption the resources do not hold comes back as its GUID.
    if (text.empty() || VtlUtils::Guid::FromString(text, g)) return {};
    return VtlPlatform::ToUtf8(text);
}

void SaveDemoResult(DemoContext& ctx, const DialogRow& dialog, IDataSource* ds, const std::string& file) {
    // The file is recorded only after the save returned, so a save that throws adds nothing to the
    // count of written files.
    SaveResultImage(ds, dialog.resultImage, ctx.out / file);
    ctx.written.push_back(ctx.out / file);
}

std::string FitText(cairo_t* cr, const std::string& text, double maxWidth) {
    auto width = [cr](const std::string& t) {
        cairo_text_extents_t e;
        cairo_text_extents(cr, t.c_str(), &e);
        // The larger of the pen advance and the right edge of the ink, because a slanted or
        // overhanging last glyph can reach past its advance.
        return std::max(e.x_advance, e.x_bearing + e.width);
    };
    if (width(text) <= maxWidth) return text;
    static const std::string kEllipsis = "\xE2\x80\xA6";
    // Where each character starts: the text is cut only there.
    std::vector<size_t> starts;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter such
    // as 0xC3 0xA9 counts as one start.
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    auto cut = [&](size_t kept) {
        std::string t = text.substr(0, kept < starts.size() ? starts[kept] : text.size());
        // Spaces before the cut are dropped, so "black body" cut after six characters becomes
        // "black" plus the ellipsis, with no gap.
        while (!t.empty() && t.back() == ' ')
            t.pop_back();
        return t + kEllipsis;
    };
    // The most characters that fit with the ellipsis (at least none).
    size_t lo = 0, hi = starts.size();
    while (lo < hi) {
        // Rounds up so that the search always advances: with lo 4 and hi 5, mid is 5, whereas
        // rounding down would give 4 and set lo to 4 again forever.
        const size_t mid = (lo + hi + 1) / 2;
        if (width(cut(mid)) <= maxWidth)
            lo = mid;
        else
            hi = mid - 1;
    }
    // When not even one character fits, lo is 0 and the result is the ellipsis alone, even if that
    // is wider than maxWidth.
    return cut(lo);
}

bool WriteSheet(const std::vector<SheetRow>& rows, const std::filesystem::path& path) {
    const int margin = 20, titleH = 36, captionH = 44, cols = 4;
    const int cellW = kThumbW + margin, cellH = kThumbH + captionH + margin;
    // The height is summed before drawing because the surface needs its size up front. A row of 6
    // tiles takes (6 + 3) / 4 = 2 lines of 334 pixels plus its title, 704 in all. The drawing loop
    // must advance y by the same amounts, or the last rows would run off the sheet.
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
        // FitText measures with the context's current font, so the face and size have to be set
        // before it is called.
        cairo_show_text(cr, FitText(cr, r.title, width - 2 * margin).c_str());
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
            // The half-pixel offset puts the one-pixel line exactly on the pixels just outside the
            // thumbnail, so the frame stays sharp and covers none of the picture.
            cairo_rectangle(cr, ox - 0.5, oy - 0.5, tw + 1, th + 1);
            cairo_stroke(cr);
            cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
            cairo_set_font_size(cr, 13);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_move_to(cr, cx, cy + kThumbH + 17);
            cairo_show_text(cr, FitText(cr, t.line1, kThumbW).c_str());
            cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
            cairo_move_to(cr, cx, cy + kThumbH + 35);
            cairo_show_text(cr, FitText(cr, t.line2, kThumbW).c_str());
        }
        y += int((r.tiles.size() + cols - 1) / cols) * cellH;
    }
    cairo_destroy(cr);
    try {
        // The callback reports failure as text and success as an empty string. An ImageError from
        // the write becomes the false result here.
        WriteFileAtomically(path, [&sheet](const std::filesystem::path& tmp) -> std::string {
            cairo_status_t status = cairo_surface_write_to_png(sheet.get(), tmp.c_str());
            return status == CAIRO_STATUS_SUCCESS ? std::string() : cairo_status_to_string(status);
        });
    } catch (const ImageError&) {
        return false;
    }
    return true;
}

int RunDemo(const Options& o, std::ostream& out, std::ostream& err) {
    const auto start = DemoClock::now();
    std::vector<const DemoRowRegistration*> chosen;
    // Rows keep the order of DemoRows(), whatever order the options name them in, and a name given
    // twice still runs its row once.
    for (const DemoRowRegistration* r : DemoRows()) {
        if (o.demoRows.empty() ||
            std::find(o.demoRows.begin(), o.demoRows.end(), r->name) != o.demoRows.end())
            chosen.push_back(r);
    }
    // An unknown name ends the demo before any folder or file is made.
    for (const std::string& name : o.demoRows) {
        const auto rows = DemoRows();
        if (std::none_of(rows.begin(), rows.end(),
                         [&](const DemoRowRegistration* r) { return name == r->name; })) {
            std::string names;
            for (const DemoRowRegistration* r : rows)
                names += std::string(names.empty() ? "" : ", ") + r->name;
            err << "evkhost: the demo has no row " << name << " (rows: " << names << ")\n";
            return kExitBadInput;
        }
    }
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
        // An absolute path keeps the settings in one place even if the working directory changes
        // later; if it cannot be formed, the relative path is used.
        std::filesystem::path home = std::filesystem::absolute(dir / "home", ec);
        ::setenv("EVK_HOME", (ec ? dir / "home" : home).c_str(), 1);
        CAppPrefManager::GetInstance().ReopenStore(); // preferences too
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
                    // Packs opaque ARGB: red 0x12, green 0x34 and blue 0x56 give 0xFF123456.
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

    Win32Profile::TakeWriteFailures(); // only the demo's own writes count
    HostApplication app;
    // The context only borrows the source image, which RunDemo owns until it returns. The written
    // list starts with source.png, so the final count includes it.
    DemoContext ctx{app, source.get(), dir, out, err, {dir / "source.png"}, {}};
    std::vector<SheetRow> rows;
    bool ok = true;
    try {
        for (const DemoRowRegistration* r : chosen) {
            SheetRow row;
            // A row that reports failure is left off the sheet with all its tiles, and the next
            // row still runs. An exception instead ends the loop, but the rows finished by then
            // still get their sheet.
            if (!r->run(ctx, row)) {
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
        auto sheetStart = DemoClock::now();
        std::filesystem::path sheet = dir / "contact-sheet.png";
        if (WriteSheet(rows, sheet)) {
            ctx.written.push_back(sheet);
            out << "contact sheet: " << Seconds(SecondsSince(sheetStart)) << " -> " << sheet.string() << "\n";
        } else {
            err << "evkhost: cannot write " << sheet.string() << "\n";
            ok = false;
        }
    }
    out << "wrote " << ctx.written.size() << " files in " << dir.string() << " ("
        << Seconds(SecondsSince(start)) << ")\n";
    if (!ctx.iniPath.empty()) out << "effects.ini: " << ctx.iniPath << "\n";
    // Checked last, after all dialogs have run, so that settings that could not be saved also turn
    // the exit code into a failure.
    if (ReportUnsavedSettings(err)) ok = false;
    return ok ? kExitOk : kExitBadInput;
}

} // namespace evkhost
