// Speed of the raster library's conversions on a 24-megapixel RGB image
// (6000 x 4000): every 1-bit render type, the explicit threshold, the four
// halftone screens, the conversion to 8-bit gray, the gray by hue weights,
// and beside them a plain memcpy of the source image as the floor.
//
// With the environment variables BENCH_PPM and BENCH_PGM set, the source
// image and its gray version are also written there (binary PPM and PGM)
// before the benchmarks run, so that other tools can be timed on the same
// pictures (bench/run.sh does this).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_image.h"
#include "platform/raster/rip.h"

namespace {

using bench::ImagePtr;
using bench::kHeight;
using bench::kWidth;
using bench::NewImage;
using bench::Source;

const _RIMAGE* GraySource() {
    static ImagePtr image = [] {
        ImagePtr img = NewImage(RIP_TYPE_GRAY8);
        RIPConvertImageToImage(nullptr, img.get(), 0, 0, Source(), 0, 0, kWidth, kHeight);
        return img;
    }();
    return image.get();
}

bool WritePnm(const char* path, const _RIMAGE* image, bool rgb) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    std::fprintf(f, "%s\n%d %d\n255\n", rgb ? "P6" : "P5", kWidth, kHeight);
    bool ok = true;
    for (int32_t r = 0; r < kHeight && ok; ++r)
        ok = std::fwrite(RIPGetRowPtr(image, r), rgb ? 3 : 1, kWidth, f) == size_t(kWidth);
    return std::fclose(f) == 0 && ok;
}

void SetPixels(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void BM_MemcpySource(benchmark::State& state) {
    const _RIMAGE* src = Source();
    const size_t bytes = RIPGetBytesPerRow(src) * kHeight;
    std::vector<uint8_t> dst(bytes, 1);
    for (auto _ : state) {
        std::memcpy(dst.data(), RIPGetRowPtr(src, 0), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    SetPixels(state);
}
BENCHMARK(BM_MemcpySource)->Unit(benchmark::kMillisecond);

void BM_Render1Bit(benchmark::State& state) {
    const _RIMAGE* src = Source();
    ImagePtr dst = NewImage(RIP_TYPE_BW);
    _RS* rs = RIPCreateRS();
    RIPSetRenderType(rs, static_cast<int32_t>(state.range(0)));
    rs->intensity = 100;
    for (auto _ : state)
        benchmark::DoNotOptimize(RIPConvertImageToImage(rs, dst.get(), 0, 0, src, 0, 0, kWidth, kHeight));
    RIPDestroyRS(rs);
    SetPixels(state);
}
BENCHMARK(BM_Render1Bit)
    ->ArgName("renderType")
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(5)
    ->Arg(7)
    ->Arg(8)
    ->Arg(9)
    ->Unit(benchmark::kMillisecond);

void BM_Threshold(benchmark::State& state) {
    const _RIMAGE* gray = GraySource();
    ImagePtr dst = NewImage(RIP_TYPE_BW);
    for (auto _ : state)
        benchmark::DoNotOptimize(RIPSetBWImgFromGrayImg(dst.get(), 0, 0, gray, 0, 0, kWidth, kHeight, 100));
    SetPixels(state);
}
BENCHMARK(BM_Threshold)->Unit(benchmark::kMillisecond);

void BM_Halftone(benchmark::State& state) {
    const _RIMAGE* gray = GraySource();
    ImagePtr dst = NewImage(RIP_TYPE_BW);
    const int32_t screen = static_cast<int32_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            RIPSetBWFromGrayWithHalftone(dst.get(), 0, 0, gray, 0, 0, kWidth, kHeight, screen, 45, 8));
    SetPixels(state);
}
BENCHMARK(BM_Halftone)->ArgName("screen")->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_ToGray(benchmark::State& state) {
    const _RIMAGE* src = Source();
    ImagePtr dst = NewImage(RIP_TYPE_GRAY8);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            RIPConvertImageToImage(nullptr, dst.get(), 0, 0, src, 0, 0, kWidth, kHeight));
    SetPixels(state);
}
BENCHMARK(BM_ToGray)->Unit(benchmark::kMillisecond);

// The grayscale dialog's conversion with hue weights (as its benchmark beside
// the dialog has it).
void BM_HueGray(benchmark::State& state) {
    ImagePtr rgb = NewImage(RIP_TYPE_RGB), gray = NewImage(RIP_TYPE_GRAY8);
    for (auto _ : state) {
        bench::HueWeightedGray(rgb.get(), gray.get(), (state.iterations() % 2) ? 40 : 41);
        benchmark::DoNotOptimize(RIPGetRowPtr(gray.get(), 0));
    }
    SetPixels(state);
}
BENCHMARK(BM_HueGray)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (const char* path = std::getenv("BENCH_PPM"); path && !WritePnm(path, Source(), true)) return 1;
    if (const char* path = std::getenv("BENCH_PGM"); path && !WritePnm(path, GraySource(), false)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
