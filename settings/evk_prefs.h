// The library's own preferences. The objects are made and registered with
// the preference manager when the library is loaded and withdrawn when it is
// unloaded (module/module_entry.cpp, which fixes their order); do not use
// them from static initialisers of other files.
#pragma once

#include "settings/prefobject.h"

namespace evk::Prefs {

// Group, name and default of each preference.
inline constexpr const wchar_t* kUseGrayscaleColorProfileKey =
    L"GrayscaleColorConversionDialog/UseGrayscaleColorProfile";
inline constexpr bool kUseGrayscaleColorProfileDefault = true;
inline constexpr const wchar_t* kPluginInitStartupKey = L"PlugInFilters64/PluginInitStartup";
inline constexpr int kPluginInitStartupDefault = 0;
inline constexpr const wchar_t* kCMWarningChoiceKey = L"File Locations/CMWarningChoice";
inline constexpr int kCMWarningChoiceDefault = 1;
inline constexpr const wchar_t* kPaletteLastSaveDirKey = L"Palettes/LastSaveDir";

// "GrayscaleColorConversionDialog" / "UseGrayscaleColorProfile", default true:
// the grayscale dialog's "use the grayscale colour profile" choice.
CAppPrefObject<bool>& UseGrayscaleColorProfile();

// "Palettes" / "LastSaveDir", default empty: the folder in which the palette
// page last saved a palette.
CAppPrefObject<VtlStringT>& PaletteLastSaveDir();

// "PlugInFilters64" / "PluginInitStartup", default 0, and "File Locations" /
// "CMWarningChoice", default 1: kept for the host while the library is
// loaded; the library itself neither reads nor writes them.
CAppPrefObject<int>& PluginInitStartup();
CAppPrefObject<int>& CMWarningChoice();

} // namespace evk::Prefs
