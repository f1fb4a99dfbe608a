// The paletted dialog's preset commands on a settings file of many presets:
// "OnSave" of a new preset and "OnDelete" of it again, each timed from the
// command to its return (the update of the file and the list that follows).
//
//   build/bin/presets_bench --benchmark_filter=64000
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "dialogs/paletted/presets.h"
#include "evk_manager.h"
#include "evk_paletted.h"
#include "evk_params.h"
#include "platform/imaging/imaging.h"
#include "platform/raster/rip.h"
#include "platform/resources/resources.h"
#include "platform/uiframework/component.h"
#include "tests/support/test_app.h"

namespace {

namespace P = evk::PalettedPresets;
namespace fs = std::filesystem;

// A settings file whose index lists the given number of presets (besides
// the last-used entry), each with a section of its twelve keys for the
// first thousand.
void WriteSettings(const fs::path& ini, int presets) {
    std::wstring text = L"[EVK_ConvPal]\r\nPresets=1\r\nPreset0=Last Used\r\n";
    for (int k = 1; k <= presets; ++k)
        text += L"Preset" + std::to_wstring(k) + L"=P" + std::to_wstring(k) + L"\r\n";
    const wchar_t* keys = L"C2P_Smoothing=0\r\nC2P_Colors=256\r\nC2P_PaletteType=0\r\n"
                          L"C2P_PaletteGUID={00000000-0000-0000-0000-000000000000}\r\nC2P_DitherType=1\r\n"
                          L"C2P_DitherIntensity=100\r\nC2P_ColorSensitive=0\r\nC2P_Importance=20\r\n"
                          L"C2P_ToleranceL=500\r\nC2P_ToleranceA=300\r\nC2P_ToleranceB=300\r\n"
                          L"C2P_MostImportantColor=5,255,255,255\r\n";
    text += L"[EVK_ConvPal Last Used]\r\n";
    text += keys;
    for (int k = 1; k <= presets && k <= 1000; ++k) {
        text += L"[EVK_ConvPal P" + std::to_wstring(k) + L"]\r\n";
        text += keys;
    }
    std::string bytes("\xFF\xFE", 2);
    // The low byte goes first, so the text is little-endian UTF-16 on any host, as the FF FE mark
    // in front of it announces: "P" (0x0050) is written as 50 00.
    for (char16_t c : VtlPlatform::ToUtf16(text)) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    fs::create_directories(ini.parent_path());
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << bytes;
}

using Clock = std::chrono::steady_clock;

// Both benchmarks share this body. Each iteration saves one preset and deletes it again, so the
// next one starts from an index of the same length; timeSave only picks which of the two spans is
// reported.
void SaveAndDelete(benchmark::State& state, bool timeSave) {
    const int presets = static_cast<int>(state.range(0));
    const fs::path home = fs::temp_directory_path() / ("evk-presets-bench-" + std::to_string(::getpid()));
    ::setenv("EVK_HOME", home.c_str(), 1);
    WriteSettings(home / "config" / "effects.ini", presets);
    // These texts have to match what WriteSettings puts in the file: the keys "Presets" and
    // "Preset0" and the reserved name "Last Used".
    Framework::Resources::AddString(P::kIndexKeyKey, L"Presets");
    Framework::Resources::AddString(P::kNamePrefixKey, L"Preset");
    Framework::Resources::AddString(P::kReservedNameKey, L"Last Used");
    Framework::Resources::AddString(P::kDefaultNameKey, L"My preset");
    VtlComponent::MessageMgr::SetConfirmationResponder([](const auto&) { return true; });

    TestApplication app;
    CEVKDlgManager::Initialize();
    // Held in an optional so that reset() can destroy the manager before the library is shut down,
    // while app is still alive.
    std::optional<CEVKDlgManager> manager(std::in_place, app.GetAppDataContext());
    app.ui().RegisterDialogPlayer(WCmnUI_Guid(SavePresetDS::kDialogGuid), [](DialogSession& s) {
        s.Put<VtlStringT>(L"PresetText", VtlStringT(L"Bench"), SavePresetDS::kDataSourceName);
        s.Call(L"OnOk", SavePresetDS::kDataSourceName);
    });
    app.ui().RegisterDialogPlayer(WCmnUI_Guid(PalettedDS::kDialogGuid), [&](DialogSession& s) {
        // The measuring loop sits inside the dialog's player because the session that carries the
        // commands is handed out only there.
        for (auto _ : state) {
            const auto saveStart = Clock::now();
            s.Call(L"OnSave", L"PalettedDS");
            const auto saved = Clock::now();
            // The search for the new entry runs between the two timed spans, so its cost over a
            // long list counts in neither. If several entries had this name, the last would be
            // taken.
            WXmlNode item;
            for (const WXmlNode& n :
                 s.Get<WXmlNode>(L"PresetsList", L"PalettedDS").GetNodes(WXPath(L".//itemData")))
                if (n.Attribute(L"text").GetString() == VtlStringT(L"Bench")) item = n;
            if (!item.IsValid()) {
                state.SkipWithError("the saved preset is not listed");
                break;
            }
            s.Put<WXmlNode>(L"SelectedPresetItem", item, L"PalettedDS");
            const auto deleteStart = Clock::now();
            s.Call(L"OnDelete", L"PalettedDS");
            const auto deleted = Clock::now();
            const auto took = timeSave ? saved - saveStart : deleted - deleteStart;
            // Manual time is given in seconds: a save of 5 ms is reported as 0.005.
            state.SetIterationTime(std::chrono::duration<double>(took).count());
        }
    });
    std::vector<uint8_t> rgb(32 * 20 * 3, 128);
    _RIMAGE* image = RIPCreateImageEx2(RIP_TYPE_RGB, 32, 20, 0, 0, 1, nullptr, rgb.data(), nullptr);
    // Apart from the colors (16 here, 256 there), these values repeat those WriteSettings gives to
    // its presets.
    ConvertToPalettedParams record{};
    record.colors = 16;
    record.ditherIntensity = 100;
    record.importance = 20;
    record.toleranceL = 500;
    record.toleranceA = 300;
    record.toleranceB = 300;
    EVKDlgInfo info{3, {0, 0, 0, 0, 0}, 1, &record};
    manager->DoDialogUI(CEVKDlgManagerBase::EVKD_CONVERT_TO_PALETTED, image, nullptr, &info);
    RIPDestroyPalette(record.palette);
    RIPDestroyImage(image);
    manager.reset();
    // The function runs once for each Arg and calls Initialize each time, so the startup count is
    // brought back to zero before it returns.
    while (CEVKDlgManagerBase::GetStartupCount() > 0)
        CEVKDlgManagerBase::ShutdownLib();
    // The responder and the string table outlive this call, so both are emptied here or the next
    // run would inherit them.
    VtlComponent::MessageMgr::SetConfirmationResponder({});
    Framework::Resources::Clear();
    fs::remove_all(home);
}

void SavePreset(benchmark::State& state) {
    SaveAndDelete(state, true);
}
void DeletePreset(benchmark::State& state) {
    SaveAndDelete(state, false);
}
// With 1000 presets each has its own section; with 64000 only the first 1000 do, so the larger run
// mainly lengthens the index. The iteration count is fixed, giving five save and delete pairs per
// run.
BENCHMARK(SavePreset)->Arg(1000)->Arg(64000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(DeletePreset)->Arg(1000)->Arg(64000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
