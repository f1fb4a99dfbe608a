// Cost of one property change of the 1-bit and grayscale dialogs on a
// 24-megapixel RGB image (6000 x 4000): the whole render into the result
// image and the copy into the result view, as a dialog layout causes
// it by writing one property through its registered name. Beside each, the
// raster library's conversion alone. A dialog's overhead over its conversion
// should stay under 1.5 times.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "evk_conv1bit.h"
#include "evk_grayscale.h"
#include "dialogs/previews/stretch_blit.h"
#include "platform/bitmapview/bitmapview.h"
#include "platform/color/colorcontext.h"
#include "platform/imaging/imaging.h"
#include "bench/bench_image.h"
#include "platform/raster/rip.h"
#include "platform/uiframework/component.h"
#include "platform/uiframework/datacontext.h"
#include "platform/uiframework/uimanager.h"
#include "tests/support/test_app.h"
#include "platform/units/units.h"

namespace {

using bench::ImagePtr;
using bench::kHeight;
using bench::kWidth;
using bench::NewImage;
using bench::Source;

// The application a dialog runs in; its user-interface manager's dialog
// player is the benchmark loop.
using BenchApp = TestApplication;

// Runs the dialog of T in its child context; the player gets the session.
template <class T, class Show>
void RunDialog(BenchApp& app, const wchar_t* guid, Show show, std::function<void(DialogSession&)> player) {
    DataContext child(app.GetAppDataContext(), T::kDataSourceName);
    T* ds =
        AdoptDataSource(child.Get(), DataSource<T>::CreateDataSourceInstance(child.GetDataSourceProvider()));
    ds->SetSrcImage(const_cast<_RIMAGE*>(Source()));
    app.ui().RegisterDialogPlayer(WCmnUI_Guid(guid), std::move(player));
    show(*ds);
    app.ui().UnregisterDialogPlayer(WCmnUI_Guid(guid));
}

// ---- 1-bit ------------------------------------------------------------------

void Conv1BitRaster(benchmark::State& state) {
    ImagePtr bits = NewImage(RIP_TYPE_BW);
    _RS* rs = RIPCreateRS();
    RIPSetRenderType(rs, static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        // The two intensities of the dialog benchmark, so both do the same work.
        rs->intensity = (state.iterations() % 2) ? 60 : 61;
        RIPConvertImageToImage(rs, bits.get(), 0, 0, Source(), 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(RIPGetRowPtr(bits.get(), 0));
    }
    RIPDestroyRS(rs);
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

// One "IntensityValue" change: render, blit, copy into the view.
void Conv1BitPropertyChange(benchmark::State& state) {
    BenchApp app;
    EVK_CONV1BIT_PARAMS record{static_cast<int32_t>(state.range(0)), 0, 45, 2, 128, 60, UNIT_INCH, 2834646.0};
    RunDialog<WConv1BitDS>(
        app, WConv1BitDS::kDialogGuid, [&](WConv1BitDS& ds) { ds.ShowConvertBW1BitDlg(&record); },
        [&](DialogSession& s) {
            double intensity = 60;
            for (auto _ : state) {
                intensity = intensity == 60 ? 61 : 60;
                s.Put<double>(L"IntensityValue", intensity);
            }
        });
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

// The line-art threshold: plain conversion against the explicit threshold on a
// grayscale copy.
void Conv1BitThresholdRaster(benchmark::State& state) {
    ImagePtr bits = NewImage(RIP_TYPE_BW), gray = NewImage(RIP_TYPE_GRAY8);
    for (auto _ : state) {
        RIPConvertImageToImage(nullptr, gray.get(), 0, 0, Source(), 0, 0, kWidth, kHeight);
        RIPSetBWImgFromGrayImg(bits.get(), 0, 0, gray.get(), 0, 0, kWidth, kHeight,
                               (state.iterations() % 2) ? 100 : 101);
        benchmark::DoNotOptimize(RIPGetRowPtr(bits.get(), 0));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void Conv1BitThresholdChange(benchmark::State& state) {
    BenchApp app;
    EVK_CONV1BIT_PARAMS record{1, 0, 45, 2, 100, 100, UNIT_INCH, 2834646.0};
    RunDialog<WConv1BitDS>(
        app, WConv1BitDS::kDialogGuid, [&](WConv1BitDS& ds) { ds.ShowConvertBW1BitDlg(&record); },
        [&](DialogSession& s) {
            double threshold = 100;
            for (auto _ : state) {
                threshold = threshold == 100 ? 101 : 100;
                s.Put<double>(L"ThresholdValue", threshold);
            }
        });
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

// A halftone screen: its render on a grayscale copy, and one "AngleVal"
// change of the dialog on that screen (round dots, cell 4 at 72 dpi).
void Conv1BitScreenRaster(benchmark::State& state) {
    ImagePtr bits = NewImage(RIP_TYPE_BW), gray = NewImage(RIP_TYPE_GRAY8);
    for (auto _ : state) {
        RIPConvertImageToImage(nullptr, gray.get(), 0, 0, Source(), 0, 0, kWidth, kHeight);
        RIPSetBWFromGrayWithHalftone(bits.get(), 0, 0, gray.get(), 0, 0, kWidth, kHeight, RIP_SCREEN_ROUND,
                                     (state.iterations() % 2) ? 45 : 46, 4);
        benchmark::DoNotOptimize(RIPGetRowPtr(bits.get(), 0));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void Conv1BitScreenChange(benchmark::State& state) {
    BenchApp app;
    EVK_CONV1BIT_PARAMS record{1, RIP_SCREEN_ROUND, 45, 4, 128, 100, UNIT_INCH, 2834646.0};
    RunDialog<WConv1BitDS>(
        app, WConv1BitDS::kDialogGuid, [&](WConv1BitDS& ds) { ds.ShowConvertBW1BitDlg(&record); },
        [&](DialogSession& s) {
            double angle = 45;
            for (auto _ : state) {
                angle = angle == 45 ? 46 : 45;
                s.Put<double>(L"AngleVal", angle);
            }
        });
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

// The two steps a render adds to its conversion: the blit of the rendered
// image into the result image, and the copy of the result into its view.
void ResultBlit(benchmark::State& state) {
    const uint32_t type = static_cast<uint32_t>(state.range(0));
    ImagePtr rendered = NewImage(type), result = NewImage(type);
    RIPConvertImageToImage(nullptr, rendered.get(), 0, 0, Source(), 0, 0, kWidth, kHeight);
    for (auto _ : state) {
        evk::StretchBlitWholeImage(result.get(), kWidth, kHeight, rendered.get(), kWidth, kHeight,
                                   RIP_ROP_COPY);
        benchmark::DoNotOptimize(RIPGetRowPtr(result.get(), 0));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void ResultViewCopy(benchmark::State& state) {
    ImagePtr result = NewImage(static_cast<uint32_t>(state.range(0)));
    RIPConvertImageToImage(nullptr, result.get(), 0, 0, Source(), 0, 0, kWidth, kHeight);
    VtlGfxView::BitmapViewImage* view = new VtlGfxView::BitmapViewImage();
    for (auto _ : state)
        benchmark::DoNotOptimize(view->CopyFromRIMAGE(result.get(), false));
    view->Release();
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

// ---- grayscale --------------------------------------------------------------

// The raster library's conversion to 8-bit gray, and the per-hue effect on an
// RGB copy followed by that conversion.
void GrayscaleRaster(benchmark::State& state) {
    ImagePtr gray = NewImage(RIP_TYPE_GRAY8);
    for (auto _ : state) {
        RIPConvertImageToImage(nullptr, gray.get(), 0, 0, Source(), 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(RIPGetRowPtr(gray.get(), 0));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void GrayscaleWeightsRaster(benchmark::State& state) {
    ImagePtr rgb = NewImage(RIP_TYPE_RGB), gray = NewImage(RIP_TYPE_GRAY8);
    for (auto _ : state) {
        bench::HueWeightedGray(rgb.get(), gray.get(), (state.iterations() % 2) ? 40 : 41);
        benchmark::DoNotOptimize(RIPGetRowPtr(gray.get(), 0));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

// One weight change: range(0) 1 renders through the default profile (the
// weights do not act), 0 applies the six weights.
void GrayscalePropertyChange(benchmark::State& state) {
    BenchApp app;
    BWLensParams record{40, 90, 75, 60, 20, 40, 0, 0};
    const bool useProfile = state.range(0) != 0;
    RunDialog<WConvGrayscale8or16BitsDS>(
        app, WConvGrayscale8or16BitsDS::kDialogGuid,
        [&](WConvGrayscale8or16BitsDS& ds) { ds.ShowConvGrayscale8or16BitsDlg(&record, false); },
        [&](DialogSession& s) {
            s.Put<int>(L"UseDefaultColorProfile", useProfile ? 1 : 0);
            double reds = 40;
            for (auto _ : state) {
                reds = reds == 40 ? 41 : 40;
                s.Put<double>(L"RedsValue", reds);
            }
        });
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

} // namespace

BENCHMARK(Conv1BitRaster)->Arg(3)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(Conv1BitPropertyChange)->Arg(3)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(Conv1BitThresholdRaster)->Unit(benchmark::kMillisecond);
BENCHMARK(Conv1BitThresholdChange)->Unit(benchmark::kMillisecond);
BENCHMARK(Conv1BitScreenRaster)->Unit(benchmark::kMillisecond);
BENCHMARK(Conv1BitScreenChange)->Unit(benchmark::kMillisecond);
BENCHMARK(ResultBlit)->Arg(RIP_TYPE_BW)->Arg(RIP_TYPE_GRAY8)->Unit(benchmark::kMillisecond);
BENCHMARK(ResultViewCopy)->Arg(RIP_TYPE_BW)->Arg(RIP_TYPE_GRAY8)->Unit(benchmark::kMillisecond);
BENCHMARK(GrayscaleRaster)->Unit(benchmark::kMillisecond);
BENCHMARK(GrayscaleWeightsRaster)->Unit(benchmark::kMillisecond);
BENCHMARK(GrayscalePropertyChange)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
