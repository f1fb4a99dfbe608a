// The paletted dialog opens on its current preset, which replaces the
// caller's values. Tests that hand the dialog a record's values first store
// them as the last-used preset in "effects.ini", so the dialog opens on them.
#pragma once

#include <filesystem>
#include <string>

#include "dialogs/paletted/presets.h"
#include "evk_paletted.h"
#include "platform/config/config.h"
#include "platform/imaging/imaging.h"
#include "platform/resources/resources.h"
#include "platform/utils/systemio.h"
#include "platform/win32/winbase.h"
#include "settings/colortext.h"

namespace presetseed {

// Writes two parts that must agree. The index section gets the reserved name under the prefix
// followed by 0, and a second section, named from the index section and that reserved name, gets
// the values. With the texts of presets_test.cpp that is "Preset0" holding "Last Used". Call it
// after the resource texts are registered and before the dialog opens, because both the keys and
// the section name are built from those texts.
inline void StoreAsLastUsed(const ConvertToPalettedParams& r) {
    namespace P = evk::PalettedPresets;
    const VtlStringT ini = SystemIO::Path::Combine(GetUserProfileConfigDir().c_str(), L"effects.ini");
    // Makes the missing parent directories first, since writing a file doesn't create its
    // directory. An existing directory is no error.
    std::filesystem::create_directories(std::filesystem::path(ini.str()).parent_path());
    const wchar_t* index = PalettedDS::kPresetSection;
    // Cuts a text as a buffer of size characters with its terminator would: 40 leaves 39
    // characters, 20 leaves 19. An uncut long text would give keys that differ from the dialog's
    // shortened ones.
    auto text = [](const wchar_t* key, size_t size) {
        std::wstring t = Framework::Resources::GetString(key).str();
        return t.substr(0, size - 1);
    };
    const std::wstring reserved = text(P::kReservedNameKey, 40);
    WritePrivateProfileStringW(index, text(P::kIndexKeyKey, 40).c_str(), L"1", ini.c_str());
    WritePrivateProfileStringW(index, (text(P::kNamePrefixKey, 20) + L"0").c_str(), reserved.c_str(),
                               ini.c_str());
    // Uses the shortened reserved name, the same one stored in the index, so the name read there
    // leads to this section.
    const std::wstring section = std::wstring(index) + L" " + reserved;
    auto put = [&](const wchar_t* key, int value) {
        WritePrivateProfileStringW(section.c_str(), key, std::to_wstring(value).c_str(), ini.c_str());
    };
    put(L"C2P_Smoothing", r.smoothing);
    put(L"C2P_Colors", r.colors);
    put(L"C2P_PaletteType", r.paletteType);
    WritePrivateProfileStringW(section.c_str(), L"C2P_PaletteGUID", r.paletteGuid.ToString().c_str(),
                               ini.c_str());
    put(L"C2P_DitherType", r.ditherType);
    put(L"C2P_DitherIntensity", r.ditherIntensity);
    put(L"C2P_ColorSensitive", r.colorSensitive ? 1 : 0);
    put(L"C2P_Importance", r.importance);
    put(L"C2P_ToleranceL", r.toleranceL);
    put(L"C2P_ToleranceA", r.toleranceA);
    put(L"C2P_ToleranceB", r.toleranceB);
    VtlStringT colour;
    evk::FormatColorText(r.mostImportantColor, colour);
    WritePrivateProfileStringW(section.c_str(), L"C2P_MostImportantColor", colour.c_str(), ini.c_str());
}

} // namespace presetseed
