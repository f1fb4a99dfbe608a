/*
 * Keeps one process-wide list of search folders behind a mutex and defines the extension
 * preference. Getter and setter both exchange the list by value under the lock, so callers edit a
 * copy and must set it back.
 */
#include "platform/mfc/pluginstates.h"

#include <mutex>

#include "platform/prefs/prefmanager.h"

namespace {

struct SearchPaths {
    std::mutex mutex;
    std::vector<CPluginStates::PathAndState> paths;
};

SearchPaths& Paths() {
    // Never deleted, so the list outlives static destructors at exit.
    static SearchPaths* const paths = new SearchPaths();
    return *paths;
}

} // namespace

VtlPref::RegisteredPref<VtlStringT>
    CPluginStates::PluginFileExtensions(L"PlugInFilters64/PluginFileExtensions", VtlStringT());

std::vector<CPluginStates::PathAndState> CPluginStates::GetPluginSearchPathAndState() {
    SearchPaths& p = Paths();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.paths;
}

void CPluginStates::SetPluginSearchPathAndState(std::vector<PathAndState> paths) {
    SearchPaths& p = Paths();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.paths = std::move(paths);
}
