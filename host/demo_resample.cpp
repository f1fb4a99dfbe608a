// The demo's resample row: a few linked edits, each shown as a table of the
// record the accepted dialog left, and a super-resolution time estimate.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "binding/properties.h"
#include "evk_dlgbase.h"
#include "evk_params.h"
#include "evk_resample.h"
#include "host/demo_common.h"
#include "platform/fx/fx.h"
#include "platform/painting/timer.h"
#include "platform/raster/rip.h"
#include "platform/uiframework/property_access.h"
#include "platform/units/units.h"

namespace evkhost {

namespace {

using Edit = std::function<void(IDataSource* ds)>;

// Picks the unit's node from the dialog's own UnitsList and hands that node back as the selection.
// A unit missing from the list throws before anything is changed.
void SelectUnit(IDataSource* ds, int unit) {
    WXmlNode item = Binding::GetProperty<WXmlNode>(ds, L"UnitsList").GetNodeNoThrow(MakeItemIndexXPath(unit));
    if (!item.IsValid()) throw std::runtime_error("no unit " + std::to_string(unit) + " in the list");
    Binding::PutProperty<WXmlNode>(ds, L"SelectedUnitType", item);
}

// A length in a unit, written as the layout's field would write it.
void PutLength(IDataSource* ds, bool width, double value, int unit) {
    // The resolution of the matching axis is read at the moment of the call, so an edit that
    // changes it has to come before PutLength.
    const double resolution =
        Binding::GetProperty<double>(ds, width ? L"WidthResolution" : L"HeightResolution");
    Binding::PutProperty<double>(ds, width ? L"Width" : L"Height",
                                 UNITConvertUnitToBase(unit, resolution, value));
}

// One run of the row: label captions the tile, the table and the log line, how is the tile's
// second caption, and edit changes the dialog through its properties.
struct ResampleJob {
    const char* label;
    const char* how;
    Edit edit;
};

// Turns a dialog text into UTF-8, which cairo_show_text expects.
std::string Narrow(const VtlStringT& s) {
    return VtlPlatform::ToUtf8(s.str());
}

// The record as a captioned table on a tile.
SurfacePtr RecordTable(const char* title, const EVK_RESAMPLE_PARAMS& r, const std::string& extra) {
    // The tile owns the surface; the drawing context holds a reference of its own and is destroyed
    // before the return.
    SurfacePtr tile(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kThumbW, kThumbH));
    cairo_t* cr = cairo_create(tile.get());
    cairo_set_source_rgb(cr, 0.97, 0.97, 0.95);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 14);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, 12, 22);
    cairo_show_text(cr, title);
    // Values are turned into text here so that the loop can draw all fields alike; a mode other
    // than 0 or 1 is shown as noise.
    const std::pair<const char*, std::string> rows[] = {
        {"width", std::to_string(r.width) + " px"},
        {"height", std::to_string(r.height) + " px"},
        {"horizontalRes", std::to_string(r.horizontalRes) + " dpi"},
        {"verticalRes", std::to_string(r.verticalRes) + " dpi"},
        {"unit", std::to_string(r.unit) + (r.unit == UNIT_PIXEL ? " (pixels)" : "")},
        {"keepAspectRatio", std::to_string(r.keepAspectRatio)},
        {"antiAlias", std::to_string(r.antiAlias)},
        {"mode", std::to_string(r.mode) + (r.mode == 0   ? " (scale)"
                                           : r.mode == 1 ? " (photograph)"
                                                         : " (noise)")},
        {"noiseReduction", std::to_string(r.noiseReduction)},
        {"estimatedSeconds", std::to_string(r.estimatedSeconds)},
    };
    cairo_set_font_size(cr, 13);
    // Baseline of the first row. Ten rows of 19 take y from 46 to 236, which puts the extra line
    // at 240; another field moves it 19 further down.
    double y = 46;
    for (const auto& [name, value] : rows) {
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
        cairo_move_to(cr, 16, y);
        cairo_show_text(cr, name);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, 170, y);
        cairo_show_text(cr, value.c_str());
        y += 19;
    }
    if (!extra.empty()) {
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_ITALIC, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_source_rgb(cr, 0.1, 0.2, 0.6);
        cairo_move_to(cr, 16, y + 4);
        cairo_show_text(cr, extra.c_str());
    }
    cairo_destroy(cr);
    return tile;
}

bool RunResampleRow(DemoContext& ctx, SheetRow& row) {
    const int w = RIPGetWidth(ctx.source), h = RIPGetHeight(ctx.source);
    row.title = "Resample (132): linked sizes, units and resolutions, and a super-resolution estimate";
    // Each job gets a new record and a new dialog run, so no edit builds on an earlier one. Within
    // an edit the order counts: unit first, then resolution or aspect ratio, then lengths.
    const ResampleJob jobs[] = {
        {"50 percent", "WidthPercent 50, aspect ratio on",
         [](IDataSource* ds) { Binding::PutProperty<double>(ds, L"WidthPercent", 50.0); }},
        {"8 inches wide at the image's resolution", "unit in, width 8 in",
         [](IDataSource* ds) {
             SelectUnit(ds, UNIT_INCH);
             PutLength(ds, true, 8.0, UNIT_INCH);
         }},
        {"8 inches wide at 150 dpi", "unit in, 150 dpi, width 8 in",
         [](IDataSource* ds) {
             SelectUnit(ds, UNIT_INCH);
             // Set before the length, so that the width is converted after the change: 8 in at 150
             // dpi make 1200 pixels.
             Binding::PutProperty<double>(ds, L"HorizontalRes", 150.0);
             PutLength(ds, true, 8.0, UNIT_INCH);
         }},
        {"1600 x 600 pixels, aspect ratio off", "unit px, aspect off, 1600 x 600 px",
         [](IDataSource* ds) {
             SelectUnit(ds, UNIT_PIXEL);
             // With the ratio kept, 1600 x 600 could hold only for a source of 8 : 3, so the link
             // is released before the two sizes go in.
             Binding::PutProperty<int>(ds, L"AspectRatio", 0);
             PutLength(ds, true, 1600, UNIT_PIXEL);
             PutLength(ds, false, 600, UNIT_PIXEL);
         }},
        {"super resolution: 200 percent, photograph", "200 %, photograph, estimate",
         [](IDataSource* ds) {
             Binding::PutProperty<double>(ds, L"WidthPercent", 200.0);
             Binding::PutProperty<VtlStringT>(ds, L"CurrentMode",
                                              VtlStringT(BaseResampleDialogDS::kModePhotograph));
             // the host's clock: the countdown ends, the estimate runs
             WTimer::AdvanceClock(BaseResampleDialogDS::kEstimateCountdown);
             // Waits at most 60 seconds for the work to end; running out of time throws, and the
             // run is then reported as failed.
             if (!VtlFX::WaitForIdle(std::chrono::seconds(60)))
                 throw std::runtime_error("the estimate did not end");
         }},
    };
    const size_t total = std::size(jobs);
    ctx.log << "resample: " << total << " runs\n";
    for (size_t i = 0; i < total; ++i) {
        const ResampleJob& job = jobs[i];
        auto start = DemoClock::now();
        auto* rec = static_cast<EVK_RESAMPLE_PARAMS*>(
            CEVKDlgManagerBase::CreateDlgParams(CEVKDlgManagerBase::EVKD_RESAMPLE, ctx.source));
        if (!rec) {
            ctx.err << "evkhost: demo: no resample record could be made\n";
            return false;
        }
        std::string problem, newSize, stamp;
        int result = RunOnce(ctx, CEVKDlgManagerBase::EVKD_RESAMPLE, rec, [&](DialogSession& s) {
            try {
                IDataSource* ds = s.Source(BaseResampleDialogDS::kDataSourceName);
                job.edit(ds);
                s.ProcessPending(); // the estimate's completion, when there is one
                // The texts are fetched while the dialog is still open, before OnOK.
                newSize = Narrow(Binding::GetProperty<VtlStringT>(ds, L"NewPixelSizeText")) + ", " +
                          Narrow(Binding::GetProperty<VtlStringT>(ds, L"NewSizeText"));
                stamp = Narrow(Binding::GetProperty<VtlStringT>(ds, L"EstimatedTimeStamp"));
                Binding::CallCommand(ds, L"OnOK");
            } catch (const std::exception& e) {
                problem = e.what();
            }
            // Reached after OnOK and after an exception alike, so the session is ended on both
            // paths; acceptance is judged by the result that RunOnce returns.
            s.End(false);
        });
        // The copy outlives the record, which is freed before the checks so that the failure
        // return needs no clean-up; the table and the log read the copy.
        const EVK_RESAMPLE_PARAMS record = *rec;
        std::free(rec);
        if (!problem.empty() || result != 1) {
            ctx.err << "evkhost: demo: resample run (" << job.label << ") failed"
                    << (problem.empty() ? " (result " + std::to_string(result) + ")" : ": " + problem)
                    << "\n";
            return false;
        }
        // A mode other than 0 shows the estimated time; mode 0 shows the two size texts instead.
        const std::string extra = record.mode != 0 ? "estimated time " + stamp : newSize;
        row.tiles.push_back({job.label, job.how, RecordTable(job.label, record, extra)});
        ctx.log << Counter(i, total) << " resample " << job.label << " (" << w << " x " << h << " -> "
                << record.width << " x " << record.height << " at " << record.horizontalRes << "/"
                << record.verticalRes << " dpi" << (record.mode ? ", estimate " + stamp : std::string())
                << "): " << Seconds(SecondsSince(start)) << "\n";
        ctx.log.flush();
    }
    return true;
}

// Order 70 places this row after the paletted one, which has 30.
const DemoRowRegistration kRow{70, "resample", RunResampleRow};

} // namespace

} // namespace evkhost
