// The demo's 1-bit row: every method of "ConvMethodList", the halftone
// method once per screen of "ScreenTypeList".
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "evk_params.h"
#include "host/demo_common.h"
#include "host/imageio.h"
#include "platform/painting/dc.h"
#include "platform/raster/rip.h"
#include "platform/uiframework/property_access.h"

namespace evkhost {

namespace {

// Plays the dialog once to collect its choices, turns them into a list of jobs, and then plays it
// again for each job with a fresh record. The first job that fails ends the row with false, and
// RunDemo then leaves its tiles off the sheet.
bool Run1BitRow(DemoContext& ctx, SheetRow& row) {
    const int w = RIPGetWidth(ctx.source), h = RIPGetHeight(ctx.source);
    row.title = "Convert to 1-bit (131): each conversion method, the halftone method with each screen";

    // A first run reads the lists and the source view, and is cancelled.
    std::vector<Choice> methods, screens;
    // Id of the method for which the dialog reports IsHalftone. It is found by selecting each
    // method in turn, and stays empty if none reports it.
    std::wstring halftone;
    std::unique_ptr<Framework::ImageDC> sourceView;
    // Carries an error message out of the player. The players catch their exceptions themselves,
    // so that none passes through the dialog code that called them.
    std::string problem;
    auto probeStart = DemoClock::now();
    const DialogRow* oneBit = FindDialog("1bit");
    void* record = oneBit->makeRecord(ctx.source);
    int result = RunOnce(ctx, oneBit->id, record, [&](DialogSession& s) {
        try {
            IDataSource* ds = s.Source();
            methods = ReadChoices(ds, L"ConvMethodList");
            screens = ReadChoices(ds, L"ScreenTypeList");
            for (const Choice& m : methods) {
                // These trial selections change the dialog's state, which does not matter here
                // because this run ends as cancelled.
                SelectItem(ds, L"ConvMethod", L"ConvMethodList", m.id);
                if (Binding::GetProperty<int>(ds, L"IsHalftone") == 1) halftone = m.id;
            }
            sourceView = DrawImageItem(ds, L"SourcePreviewImage", L"", w, h);
        } catch (const std::exception& e) {
            problem = e.what();
        }
        // Stands after the catch block so that the session is ended on failure too.
        s.End(false);
    });
    // Freed before the outcome is examined, so the error return below needs no cleanup of its own.
    oneBit->freeRecord(record);
    if (!problem.empty() || methods.empty() || !sourceView) {
        ctx.err << "evkhost: demo: the 1-bit dialog could not be run"
                << (problem.empty() ? " (result " + std::to_string(result) + ")" : ": " + problem) << "\n";
        return false;
    }
    row.tiles.push_back(
        {"source",
         std::to_string(w) + " x " + std::to_string(h) + ", " + ImageTypeName(RIPGetImageType(ctx.source)),
         Thumbnail(sourceView->get()->surface)});
    // The thumbnail is a separate surface, so the full-size view can be released before the runs
    // begin.
    sourceView.reset();

    // The method is copied, but screen points into the screens vector, which must therefore stay
    // unchanged while jobs exist. A null screen means that the dialog's screen settings are left
    // alone.
    struct Job {
        Choice method;
        const Choice* screen;
    };
    std::vector<Job> jobs;
    for (const Choice& m : methods) {
        // With 5 methods, one of them the halftone method, and 10 screens, this gives 4 + 10 = 14
        // jobs. If the screen list is empty, the halftone method still gets one plain run.
        if (m.id == halftone && !screens.empty())
            for (const Choice& s : screens)
                jobs.push_back({m, &s});
        else
            jobs.push_back({m, nullptr});
    }
    ctx.log << "1bit: " << methods.size() << " methods, " << screens.size() << " screens: " << jobs.size()
            << " runs (lists read in " << Seconds(SecondsSince(probeStart)) << ")\n";

    for (size_t i = 0; i < jobs.size(); ++i) {
        const Job& job = jobs[i];
        auto start = DemoClock::now();
        std::unique_ptr<Framework::ImageDC> view;
        problem.clear();
        // Numbers below 10 get a leading zero, so the files sort in run order up to 99: the third
        // starts with "1bit-03-method".
        std::string file = "1bit-" + std::string(i + 1 < 10 ? "0" : "") + std::to_string(i + 1) + "-method" +
                           VtlPlatform::ToUtf8(job.method.id) +
                           (job.screen ? "-screen" + VtlPlatform::ToUtf8(job.screen->id) : std::string()) +
                           ".png";
        auto* rec = static_cast<EVK_CONV1BIT_PARAMS*>(oneBit->makeRecord(ctx.source));
        result = RunOnce(ctx, oneBit->id, rec, [&](DialogSession& s) {
            try {
                IDataSource* ds = s.Source();
                SelectItem(ds, L"ConvMethod", L"ConvMethodList", job.method.id);
                if (job.screen) {
                    SelectItem(ds, L"ScreenType", L"ScreenTypeList", job.screen->id);
                    // A screen of about 6-pixel cells: at two lines per unit the cell
                    // size is half the pixels per unit. A unit too small for that
                    // gives way to the list's first unit.
                    auto pixelsPerUnit = [&] {
                        // Writing 3 first means that writing 2 is a change of value even if the
                        // dialog already held 2.
                        Binding::PutProperty<double>(ds, L"WidthPerUnitVal", 3.0);
                        Binding::PutProperty<double>(ds, L"WidthPerUnitVal", 2.0);
                        // Works back from the cell size that the dialog stored in the record: a
                        // cell of 36 pixels at two lines per unit means 72 pixels per unit.
                        return rec ? 2.0 * rec->cellSize : 64.0;
                    };
                    double perUnit = pixelsPerUnit();
                    if (perUnit < 16.0) {
                        SelectItem(ds, L"UnitVal", L"UnitsList", L"0");
                        // The earlier figure belonged to the old unit, so it has to be measured
                        // again after the switch.
                        perUnit = pixelsPerUnit();
                    }
                    // With 72 pixels per unit this sets 12 lines, which makes cells of 6 pixels.
                    // The lower limit of 1 matters when the quotient rounds to zero, as 2 / 6
                    // does.
                    Binding::PutProperty<double>(ds, L"WidthPerUnitVal",
                                                 std::max(1.0, std::round(perUnit / 6.0)));
                }
                // Pending work is processed before the preview is drawn and the result saved, so
                // that both follow the settings just made.
                s.ProcessPending();
                view = DrawImageItem(ds, L"ResultPreviewImage", L"", w, h);
                SaveDemoResult(ctx, *oneBit, ds, file);
                // The dialog's own OK command runs before the session is ended as accepted. If no
                // such command is found, ending the session is all that happens.
                std::wstring ok = FindOkCommand(ds);
                if (!ok.empty()) Binding::CallCommand(ds, ok.c_str());
                s.End(true);
            } catch (const std::exception& e) {
                problem = e.what();
                s.End(false);
            }
        });
        // The captions below need the settings after the record is gone, so they are copied before
        // it is freed.
        EVK_CONV1BIT_PARAMS settings = rec ? *rec : EVK_CONV1BIT_PARAMS{};
        oneBit->freeRecord(rec);
        // Unlike the first run, this one was meant to be accepted, so a result other than 1 counts
        // as a failure.
        if (!problem.empty() || result != 1 || !view) {
            ctx.err << "evkhost: demo: 1-bit run " << i + 1 << " failed"
                    << (problem.empty() ? " (result " + std::to_string(result) + ")" : ": " + problem)
                    << "\n";
            return false;
        }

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
        // The nearest render type covers two cases, told apart by screenType: non-zero is
        // described by screen, angle and cell size, zero by its threshold. Other types show their
        // table name and intensity, or just the number if the table has no entry.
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
        // Released only after the thumbnail has been made from its surface.
        view.reset();
        ctx.log << Counter(i, jobs.size()) << " 1bit " << line1 << " (" << line2
                << "): " << Seconds(SecondsSince(start)) << " -> " << file << "\n";
        // Flushed after each job so that progress shows while the remaining runs are still going.
        ctx.log.flush();
    }
    return true;
}

// RunDemo matches the name "1bit" against the rows asked for, and calls Run1BitRow through this
// registration.
const DemoRowRegistration kRow{10, "1bit", Run1BitRow};

} // namespace

} // namespace evkhost
