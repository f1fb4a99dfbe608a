// Plug-in settings of the host: the folders searched for plug-ins, each with
// its enabled state, and the preference that lists the plug-in file
// extensions.
#pragma once

#include <utility>
#include <vector>

#include "platform/prefs/registered_pref.h"
#include "platform/strings/vtlstring.h"

class CPluginStates {
public:
    using PathAndState = std::pair<VtlStringT, bool>;

    // The plug-in search folders with their states, in the host's order.
    static std::vector<PathAndState> GetPluginSearchPathAndState();
    static void SetPluginSearchPathAndState(std::vector<PathAndState> paths);

    // The plug-in file extensions, separated by ";" ("PlugInFilters64" /
    // "PluginFileExtensions"; empty by default): a preference object
    // registered while this library is loaded.
    static VtlPref::RegisteredPref<VtlStringT> PluginFileExtensions;
};
