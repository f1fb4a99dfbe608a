/*
 * Keeps registered warnings in one process-wide map, keyed by the text of their key. Each access
 * to the map holds the store's mutex, so the functions can be called from several threads.
 */
#include "platform/uiframework/warnings.h"

#include <map>
#include <mutex>

namespace Framework {

namespace {
struct Store {
    std::mutex mutex;
    std::map<std::wstring, WarningManager::Warning> warnings;
};
Store& TheStore() {
    static Store* s = new Store(); // outlives every library that registers
    return *s;
}
} // namespace

void WarningManager::Register(const VtlStringT& key, const VtlStringT& text, int flag) {
    auto& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.warnings[key.str()] = Warning{key, text, flag};
}

void WarningManager::Unregister(const VtlStringT& key) {
    auto& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.warnings.erase(key.str());
}

bool WarningManager::IsRegistered(const VtlStringT& key) {
    // Takes no lock itself: Find locks the same mutex, which is not recursive.
    return Find(key).has_value();
}

// Returns a copy, which stays valid after the lock is released and the entry is replaced or
// erased.
std::optional<WarningManager::Warning> WarningManager::Find(const VtlStringT& key) {
    auto& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.warnings.find(key.str());
    if (it == s.warnings.end()) return std::nullopt;
    return it->second;
}

} // namespace Framework
