// Plug-in settings of the host: the folders searched for plug-ins, each with
// its enabled state, and the preference that lists the plug-in file
// extensions.
#pragma once

#include <utility>
#include <vector>

#include "platform/strings/vtlstring.h"

class CPluginStates {
public:
    using PathAndState = std::pair<VtlStringT, bool>;

    // A string preference kept in the preference manager's value store under
    // its key; GetValue gives the stored text, or the default when none is
    // stored.
    class StringPreference {
    public:
        constexpr StringPreference(const wchar_t* key, const wchar_t* defaultValue)
            : key_(key), default_(defaultValue) {}
        VtlStringT GetKey() const { return VtlStringT(key_); }
        VtlStringT GetValue() const;
        void SetValue(const VtlStringT& value) const;

    private:
        const wchar_t* key_;
        const wchar_t* default_;
    };

    // The plug-in search folders with their states, in the host's order.
    static std::vector<PathAndState> GetPluginSearchPathAndState();
    static void SetPluginSearchPathAndState(std::vector<PathAndState> paths);

    // The plug-in file extensions, separated by ";" ("PlugInFilters64" /
    // "PluginFileExtensions"; empty by default).
    static const StringPreference PluginFileExtensions;
};
