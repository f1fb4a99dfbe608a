// PNG encoding settings for the results the dialogs save: a 1-bit result
// (Floyd-Steinberg and a halftone screen) and an 8-bit gray result of the
// 24-megapixel benchmark picture, written through libpng at several zlib
// levels, strategies and row filters. Reports the time and the file size of
// each; every file is a standard PNG.
#include <benchmark/benchmark.h>

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <vector>

#include "bench/bench_image.h"
#include "platform/raster/rip.h"

namespace {

using bench::ImagePtr;
using bench::kHeight;
using bench::kWidth;
using bench::NewImage;
using bench::Source;

const _RIMAGE* Result(int kind) {
    static ImagePtr images[3] = {ImagePtr(nullptr, RIPDestroyImage), ImagePtr(nullptr, RIPDestroyImage),
                                 ImagePtr(nullptr, RIPDestroyImage)};
    if (!images[kind]) {
        images[kind] = NewImage(kind == 2 ? RIP_TYPE_GRAY8 : RIP_TYPE_BW);
        _RS* rs = RIPCreateRS();
        RIPSetRenderType(rs, kind == 0   ? RIP_RENDER_FLOYD
                             : kind == 1 ? RIP_RENDER_SCREEN_DOT
                                         : RIP_RENDER_NEAREST);
        RIPConvertImageToImage(rs, images[kind].get(), 0, 0, Source(), 0, 0, kWidth, kHeight);
        RIPDestroyRS(rs);
    }
    return images[kind].get();
}

struct Sink {
    std::vector<uint8_t> bytes;
};

void Write(const _RIMAGE* image, int level, int strategy, int filters, Sink& sink) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return;
    }
    png_set_write_fn(
        png, &sink,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* s = static_cast<Sink*>(png_get_io_ptr(p));
            s->bytes.insert(s->bytes.end(), data, data + n);
        },
        nullptr);
    const bool bw = RIPGetImageType(image) == RIP_TYPE_BW;
    png_set_IHDR(png, info, kWidth, kHeight, bw ? 1 : 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, level);
    png_set_compression_strategy(png, strategy);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    png_write_info(png, info);
    for (int32_t r = 0; r < kHeight; ++r)
        png_write_row(png, RIPGetRowPtr(image, r));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
}

// Arguments: result kind (0 Floyd-Steinberg 1-bit, 1 dot screen 1-bit, 2 gray),
// zlib level, strategy, filters.
void BM_WritePng(benchmark::State& state) {
    const _RIMAGE* image = Result(static_cast<int>(state.range(0)));
    size_t size = 0;
    for (auto _ : state) {
        Sink sink;
        sink.bytes.reserve(size_t(kWidth) * kHeight);
        Write(image, static_cast<int>(state.range(1)), static_cast<int>(state.range(2)),
              static_cast<int>(state.range(3)), sink);
        size = sink.bytes.size();
        benchmark::DoNotOptimize(sink.bytes.data());
    }
    state.counters["KiB"] = static_cast<double>(size) / 1024.0;
}

void Settings(benchmark::internal::Benchmark* b) {
    for (int kind : {0, 1, 2})
        for (int level : {1, 3, 6})
            for (int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE})
                for (int filters : {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_ALL_FILTERS})
                    b->Args({kind, level, strategy, filters});
}
BENCHMARK(BM_WritePng)
    ->ArgNames({"kind", "level", "strategy", "filters"})
    ->Apply(Settings)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
