// Cost of the duotone dialog on a 24-megapixel 8-bit gray image (6000 x 4000):
//  - GrayMemcpy: a plain copy of the gray image, the floor;
//  - DuotoneRender: the render alone (the source's gray levels onto the
//    result image and the duotone palette filled), which should stay within
//    4 times the copy;
//  - DuotoneCurveDrag: one curve drag as the graph sends it, one constrained
//    move and the release (the ink table, the palette, the render, the blit
//    and the copy into the result view), which should stay within 1.5 times
//    the render followed by the view copy it needs to be seen.
//  - DuotoneViewCopy: that copy alone (each gray pixel looked up in the
//    256-entry palette).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_image.h"
#include "evk_duotone.h"
#include "evk_manager.h"
#include "platform/bitmapview/bitmapview.h"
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
using bench::NewImage;

const _RIMAGE* GraySource() {
    static ImagePtr gray = [] {
        ImagePtr g = NewImage(RIP_TYPE_GRAY8);
        RIPConvertImageToImage(nullptr, g.get(), 0, 0, bench::Source(), 0, 0, kWidth, kHeight);
        return g;
    }();
    return gray.get();
}

// The application, with the library started for the dialog manager.
class BenchApp : public TestApplication {
public:
    BenchApp() { CEVKDlgManager::Initialize(); }
    ~BenchApp() override { CEVKDlgManagerBase::ShutdownLib(); }
};

// Runs the duotone dialog (two inks) on the gray picture; the player gets the session.
void RunDuotone(std::function<void(DialogSession&, DuotoneDS&)> player) {
    BenchApp app;
    DUOTONEEVK* record = DUOCreateDuotone(nullptr);
    record->inkCount = 2;
    {
        DataContext child(app.GetAppDataContext(), L"DuotoneDialog");
        DuotoneDS* made = DuotoneDS::Construct();
        made->SetDataSourceProvider(child.GetDataSourceProvider());
        made->PostConstruct();
        DuotoneDS* ds = AdoptDataSource(child.Get(), made);
        ds->SetSrcImage(const_cast<_RIMAGE*>(GraySource()));
        ds->SetResultImage(
            RIPCreateImageEx2(RIP_TYPE_GRAY8, kWidth, kHeight, 0, 0, 1, nullptr, nullptr, nullptr));
        app.ui().RegisterDialogPlayer(WCmnUI_Guid(DuotoneDS::kDialogGuid),
                                      [&](DialogSession& s) { player(s, *ds); });
        ds->ShowDuotoneDlg(record, L"");
    }
    DUODeleteDuotone(&record);
}

void GrayMemcpy(benchmark::State& state) {
    ImagePtr copy = NewImage(RIP_TYPE_GRAY8);
    const size_t row = size_t(kWidth);
    for (auto _ : state) {
        for (int32_t r = 0; r < kHeight; ++r)
            std::memcpy(RIPGetRowPtr(copy.get(), r), RIPGetRowPtr(GraySource(), r), row);
        benchmark::DoNotOptimize(RIPGetRowPtr(copy.get(), 0));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void DuotoneRender(benchmark::State& state) {
    RunDuotone([&](DialogSession&, DuotoneDS& ds) {
        for (auto _ : state) {
            ds.UpdateDialogPreview();
            benchmark::DoNotOptimize(RIPGetRowPtr(static_cast<const _RIMAGE*>(ds.GetResultImage()), 0));
        }
    });
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void DuotoneViewCopy(benchmark::State& state) {
    RunDuotone([&](DialogSession&, DuotoneDS& ds) {
        VtlGfxView::BitmapViewImage* view = new VtlGfxView::BitmapViewImage();
        for (auto _ : state)
            benchmark::DoNotOptimize(view->CopyFromRIMAGE(ds.GetResultImage(), false));
        view->Release();
    });
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void DuotoneCurveDrag(benchmark::State& state) {
    RunDuotone([&](DialogSession& s, DuotoneDS&) {
        VtlUtils::Any press = s.Get<VtlUtils::Any>(L"NewMarkerHandler");
        VtlUtils::AnyCast<PreviewPane::NewMarkerDelegate>(press)(0.5, 0.5, Framework::ModifierLeftButton);
        VtlUtils::Any any = s.Get<VtlUtils::Any>(L"ConstraintEnforcer");
        auto& drag = VtlUtils::AnyCast<PreviewPane::ConstraintDelegate>(any);
        double y = 0.4;
        for (auto _ : state) {
            y = y == 0.4 ? 0.6 : 0.4;
            Framework::Marker old, moved;
            moved.x = 0.5;
            moved.y = y;
            drag(old, moved);
            s.Call(L"OnCommitMarker");
        }
    });
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

} // namespace

BENCHMARK(GrayMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(DuotoneRender)->Unit(benchmark::kMillisecond);
BENCHMARK(DuotoneViewCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(DuotoneCurveDrag)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
