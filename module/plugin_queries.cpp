// The plug-in queries.
#include "evk_module.h"
#include "platform/mfc/pluginstates.h"
#include "platform/utils/vtlutils_string.h"

namespace PmxEVK {

// Paths whose state is false are dropped; the others keep their order.
std::vector<VtlStringT> GetPluginSearchPaths() {
    std::vector<VtlStringT> enabled;
    for (const CPluginStates::PathAndState& p : CPluginStates::GetPluginSearchPathAndState())
        if (p.second) enabled.push_back(p.first);
    return enabled;
}

std::vector<VtlStringT> GetPluginFileExtensions() {
    // One preference string holds all the extensions: "a;b" is split at the semicolon into "a" and
    // "b".
    VtlStringT extensions = CPluginStates::PluginFileExtensions.GetValue();
    return VtlUtils::String::Split(extensions.str(), L";");
}

} // namespace PmxEVK
