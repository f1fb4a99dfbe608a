// Cost of one value change of the paletted dialog on the 24-megapixel picture
// (6000 x 4000): smoothing, palette generation, the dithered conversion, the
// blit into the result image and the copy into the result view, as a dialog
// layout causes it by writing the options page's "Colors". Beside it one
// render's work without the dialog (palette, conversion and blit), the
// palette generation alone and the conversion alone.
//
// With BENCH_PALETTED_OUT set to a folder, the source picture and the results
// of the dialog (optimized palette, 256 colours, without dither and with
// Floyd-Steinberg) are written there as binary PPM files before the
// benchmarks run, so that bench/paletted.sh can measure their PSNR and time
// other quantizers on the same picture; so are the raster conversions alone
// (optimized palette at 256 and 16 colours, without dither and with
// Floyd-Steinberg), as conv-<colours>-<dither>.ppm.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_image.h"
#include "evk_paletted.h"
#include "platform/imaging/imaging.h"
#include "platform/raster/rip.h"
#include "platform/uiframework/component.h"
#include "platform/uiframework/datacontext.h"
#include "platform/uiframework/uimanager.h"
#include "tests/support/test_app.h"

namespace {

using bench::ImagePtr;
using bench::kHeight;
using bench::kWidth;
using bench::Source;

using BenchApp = TestApplication;

ConvertToPalettedParams Record(int type, int colours, int dither) {
    ConvertToPalettedParams r{};
    r.colors = colours;
    r.paletteType = type;
    r.ditherType = dither;
    r.ditherIntensity = 100;
    r.importance = 20;
    r.toleranceL = 500;
    r.toleranceA = r.toleranceB = 300;
    return r;
}

// Runs the dialog on the picture as the manager does; the player gets the session.
void RunDialog(ConvertToPalettedParams& record, std::function<void(DialogSession&, PalettedDS&)> player) {
    BenchApp app;
    DataContext child(app.GetAppDataContext(), PalettedDS::kContextName);
    PalettedDS* ds = AdoptDataSource(
        child.Get(), DataSource<PalettedDS>::CreateDataSourceInstance(child.GetDataSourceProvider()));
    ds->SetSrcImage(const_cast<_RIMAGE*>(Source()));
    ds->SetResultImage(RIPCreateImageEx2(RIP_TYPE_RGB, kWidth, kHeight, 0, 0, 1, nullptr, nullptr, nullptr));
    // The dialog opens on its current preset; the wanted values go in as a
    // loaded preset's would.
    const ConvertToPalettedParams wanted = record;
    app.ui().RegisterDialogPlayer(WCmnUI_Guid(PalettedDS::kDialogGuid), [&](DialogSession& s) {
        record.paletteType = wanted.paletteType;
        record.colors = wanted.colors;
        record.ditherType = wanted.ditherType;
        ds->RebindPages();
        player(s, *ds);
    });
    ds->ShowConvertToPalettedDlg(&record, L"", const_cast<_RIMAGE*>(Source()));
    RIPDestroyPalette(record.palette);
    record.palette = nullptr;
}

// One "Colors" change (256 and 255 in turn): the whole render.
void PalettedValueChange(benchmark::State& state) {
    auto record = Record(static_cast<int>(state.range(0)), 256, static_cast<int>(state.range(1)));
    RunDialog(record, [&](DialogSession& s, PalettedDS&) {
        double colours = 256;
        for (auto _ : state) {
            colours = colours == 256 ? 255 : 256;
            s.Put<double>(L"Colors", colours, L"PalettedOptionsPageDS");
        }
    });
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void PaletteGeneration(benchmark::State& state) {
    auto record = Record(static_cast<int>(state.range(0)), 256, 0);
    for (auto _ : state) {
        __RPALETTE* p = IMGGetPalette(Source(), &record, nullptr, nullptr);
        benchmark::DoNotOptimize(p);
        RIPDestroyPalette(p);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void DitheredConversion(benchmark::State& state) {
    auto record = Record(3, 256, 0);
    __RPALETTE* p = IMGGetPalette(Source(), &record, nullptr, nullptr);
    ImagePtr out(RIPCreatePalettedImageEx2(p, kWidth, kHeight, 8, 1, 0, 0, 1, nullptr, nullptr, nullptr),
                 RIPDestroyImage);
    _RS* rs = RIPCreateRS();
    RIPSetRenderType(rs, PalettedDS::RenderTypeOf(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        RIPConvertImageToImage(rs, out.get(), 0, 0, Source(), 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(RIPGetRowPtr(out.get(), 0));
    }
    RIPDestroyRS(rs);
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

// What one render of the dialog does, without the dialog: the palette of the
// values, the dithered conversion and the blit into an RGB result image.
void RenderAlone(benchmark::State& state) {
    auto record = Record(3, 256, static_cast<int>(state.range(0)));
    ImagePtr result = bench::NewImage(RIP_TYPE_RGB);
    for (auto _ : state) {
        __RPALETTE* p = IMGGetPalette(Source(), &record, nullptr, nullptr);
        ImagePtr out(RIPCreatePalettedImageEx2(p, kWidth, kHeight, 8, 1, 0, 0, 1, nullptr, nullptr, nullptr),
                     RIPDestroyImage);
        _RS* rs = RIPCreateRS();
        RIPSetRenderType(rs, PalettedDS::RenderTypeOf(record.ditherType));
        RIPConvertImageToImage(rs, out.get(), 0, 0, Source(), 0, 0, kWidth, kHeight);
        RIPDestroyRS(rs);
        RIPStretchBlitInContext(nullptr, result.get(), 0, 0, kWidth, kHeight, nullptr, out.get(), 0, 0,
                                kWidth, kHeight, nullptr, RIP_ROP_INDEXCOPY);
        benchmark::DoNotOptimize(RIPGetRowPtr(result.get(), 0));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

BENCHMARK(PalettedValueChange)
    ->ArgsProduct({{3, 2, 0}, {0, 1}})
    ->ArgNames({"paletteType", "ditherType"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(RenderAlone)->Arg(0)->Arg(1)->ArgName("ditherType")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PaletteGeneration)
    ->Arg(3)
    ->Arg(2)
    ->ArgName("paletteType")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(DitheredConversion)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("ditherType")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

bool WritePpm(const std::string& path, const _RIMAGE* image) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const int32_t w = RIPGetWidth(image), h = RIPGetHeight(image);
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    std::vector<uint8_t> row(size_t(w) * 3);
    bool ok = true;
    for (int32_t r = 0; r < h && ok; ++r)
        ok = RIPReadRowRGB(image, r, row.data()) && std::fwrite(row.data(), 1, row.size(), f) == row.size();
    return std::fclose(f) == 0 && ok;
}

bool WriteResults(const std::string& dir) {
    if (!WritePpm(dir + "/source.ppm", Source())) return false;
    for (int dither : {0, 1}) {
        auto record = Record(3, 256, dither);
        bool ok = false;
        RunDialog(record, [&](DialogSession&, PalettedDS& ds) {
            ds.UpdateResultImage(false); // the opening rendered the current preset's values
            ok = WritePpm(dir + (dither ? "/ours-floyd.ppm" : "/ours-nodither.ppm"), ds.GetResultImage());
        });
        if (!ok) return false;
    }
    // The raster conversion alone (optimized palette, no dialog): 256 and 16
    // colours, without dither and with Floyd-Steinberg.
    for (int colours : {256, 16}) {
        auto record = Record(3, colours, 0);
        __RPALETTE* p = IMGGetPalette(Source(), &record, nullptr, nullptr);
        if (!p) return false;
        ImagePtr out(RIPCreatePalettedImageEx2(p, kWidth, kHeight, 8, 1, 0, 0, 1, nullptr, nullptr, nullptr),
                     RIPDestroyImage);
        for (int dither : {0, 1}) {
            _RS* rs = RIPCreateRS();
            RIPSetRenderType(rs, PalettedDS::RenderTypeOf(dither));
            const bool ok =
                RIPConvertImageToImage(rs, out.get(), 0, 0, Source(), 0, 0, kWidth, kHeight) == 1 &&
                WritePpm(dir + "/conv-" + std::to_string(colours) + "-" + std::to_string(dither) + ".ppm",
                         out.get());
            RIPDestroyRS(rs);
            if (!ok) return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (const char* dir = std::getenv("BENCH_PALETTED_OUT"); dir && !WriteResults(dir)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
