// Private-profile reads of a large "effects.ini": every entry of a preset
// list read once (as the paletted dialog does when it opens), the file
// unchanged, beside one read right after another writer replaced the file
// (a whole parse).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/strings/vtlstring.h"
#include "platform/win32/winbase.h"

namespace {

std::filesystem::path FileOf(int entries) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("evk-profile-bench-" + std::to_string(::getpid()) + "-" + std::to_string(entries) + ".ini");
    std::wstring text = L"[EVK_ConvPal]\r\nPresetList=1\r\n";
    for (int k = 1; k <= entries; ++k)
        text += L"Preset" + std::to_wstring(k) + L"=P" + std::to_wstring(k) + L"\r\n";
    std::string bytes("\xFF\xFE", 2);
    for (char16_t c : VtlPlatform::ToUtf16(text)) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    std::ofstream(path, std::ios::binary) << bytes;
    // An old file: its parse is kept from the first read on.
    const timespec old[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), old, 0);
    ::usleep(100'000);
    return path;
}

void ReadEveryEntry(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    const std::filesystem::path path = FileOf(entries);
    const std::wstring file = path.wstring();
    wchar_t buf[64];
    for (auto _ : state)
        for (int k = 1; k <= entries; ++k)
            benchmark::DoNotOptimize(GetPrivateProfileStringW(
                L"EVK_ConvPal", (L"Preset" + std::to_wstring(k)).c_str(), L"", buf, 64, file.c_str()));
    state.SetItemsProcessed(state.iterations() * entries);
    std::filesystem::remove(path);
}
BENCHMARK(ReadEveryEntry)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond);

void ReadAfterAReplace(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    const std::filesystem::path path = FileOf(entries), copy = path.string() + ".copy";
    const std::wstring file = path.wstring();
    wchar_t buf[64];
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::rename(copy, path); // another inode: the kept parse is dropped
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            GetPrivateProfileStringW(L"EVK_ConvPal", L"Preset1", L"", buf, 64, file.c_str()));
    }
    std::filesystem::remove(path);
}
BENCHMARK(ReadAfterAReplace)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
