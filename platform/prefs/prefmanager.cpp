/*
 * Turns typed preference values into text and back, and forwards text requests to three sources:
 * the file-backed store and the in-memory pending and default maps. The manager holds raw pointers
 * to the registered objects but sees their values only through entries_, which the objects fill
 * and release in Attach and Detach. ReopenStore and WriteBack build on that: detaching every
 * object makes it write out its value, and attaching it again makes it take up the stored one.
 * Change notifications go separately, from an object through the manager to a list of numbered
 * listeners.
 */
#include "platform/prefs/prefmanager.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cwchar>
#include <new>

namespace VtlPref {

PrefNotFound::PrefNotFound(const VtlStringT& key)
    : std::runtime_error("preference not found: " + VtlPlatform::ToUtf8(key.str())), key_(key) {}
// Being defined here and not in the header, the destructor has the class's vtable and type
// information emitted in this one place.
PrefNotFound::~PrefNotFound() = default;

IAppPrefObject::~IAppPrefObject() = default;

namespace Detail {

BadConversion::BadConversion(const VtlStringT& text)
    : std::runtime_error("preference text does not convert: \"" + VtlPlatform::ToUtf8(text.str()) + "\""),
      text_(text) {}
BadConversion::~BadConversion() = default;

PrefEntryBase::~PrefEntryBase() = default;

VtlStringT ValueToText(bool value) {
    return VtlStringT(value ? L"1" : L"0");
}

VtlStringT ValueToText(int value) {
    return VtlStringT::Formatted(L"%d", value);
}

VtlStringT ValueToText(const VtlStringT& value) {
    return value;
}

template <> bool TextToValue<bool>(const VtlStringT& text) {
    if (text.Compare(L"1") == 0) return true;
    if (text.Compare(L"0") == 0) return false;
    throw BadConversion(text);
}

// The digit scan runs before wcstol because wcstol by itself skips leading blanks and stops
// quietly at the first foreign character. "-12" starts the scan at index 1 and passes; " 12" and
// "12a" throw.
template <> int TextToValue<int>(const VtlStringT& text) {
    const std::wstring& s = text.str();
    size_t i = (!s.empty() && (s[0] == L'+' || s[0] == L'-')) ? 1 : 0;
    if (i == s.size()) throw BadConversion(text); // empty, or a lone sign
    for (size_t k = i; k < s.size(); ++k)
        if (s[k] < L'0' || s[k] > L'9') throw BadConversion(text);
    // wcstol leaves errno alone on success, so an old ERANGE would otherwise look like an
    // overflow.
    errno = 0;
    wchar_t* end = nullptr;
    long v = std::wcstol(s.c_str(), &end, 10);
    // Where long has 64 bits, "3000000000" converts without ERANGE and only the INT_MAX comparison
    // rejects it.
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX || !end || *end != 0) throw BadConversion(text);
    return static_cast<int>(v);
}

template <> VtlStringT TextToValue<VtlStringT>(const VtlStringT& text) {
    return text;
}

} // namespace Detail
} // namespace VtlPref

CAppPrefManager& CAppPrefManager::GetInstance() {
    // Made on first use and never destroyed: preference objects withdraw from
    // static destructors, which may run after this library's own.
    static CAppPrefManager* const instance = new CAppPrefManager();
    return *instance;
}

void CAppPrefManager::RegisterPrefObject(VtlPref::IAppPrefObject* object) {
    if (!object) return;
    // Attach comes first so that an exception from it leaves objects_ without the new object.
    object->Attach(this, 0, false);
    if (std::find(objects_.begin(), objects_.end(), object) == objects_.end()) objects_.push_back(object);
}

void CAppPrefManager::UnregisterPrefObject(VtlPref::IAppPrefObject* object) {
    if (!object) return;
    // Delisting is unconditional and harmless for an object that is not in the list; Detach is
    // called in either case.
    objects_.erase(std::remove(objects_.begin(), objects_.end(), object), objects_.end());
    object->Detach(this);
}

void CAppPrefManager::ReopenStore() {
    // The loops run over a copy, since Attach and Detach are virtual and a change to objects_
    // inside them would invalidate the iterators.
    const std::vector<VtlPref::IAppPrefObject*> objects = objects_;
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        (*it)->Detach(this);
    // Must stay between the two loops: Detach still writes to the old path, and Attach has to read
    // from the new one.
    store_.Open();
    for (VtlPref::IAppPrefObject* object : objects)
        object->Attach(this, 0, false);
}

void CAppPrefManager::WriteBack() {
    const std::vector<VtlPref::IAppPrefObject*> objects = objects_;
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        (*it)->Detach(this);
    for (VtlPref::IAppPrefObject* object : objects)
        object->Attach(this, 0, false);
}

void CAppPrefManager::NotifyPrefValueChanged(VtlPref::IAppPrefObject* object) {
    if (!object) return;
    // Fetched once before the first call, so the remaining listeners do not depend on what an
    // earlier one does to the object.
    VtlStringT key = object->GetKey();
    // A listener may add or remove listeners while it is called.
    std::vector<std::pair<int, ChangeListener>> copy = listeners_;
    for (auto& l : copy)
        if (l.second) l.second(key);
}

bool CAppPrefManager::GetPendingText(const VtlStringT& key, VtlStringT* text) const {
    auto it = pending_.find(key);
    if (it == pending_.end()) return false;
    if (text) *text = it->second;
    return true;
}

void CAppPrefManager::RemovePendingText(const VtlStringT& key) {
    pending_.erase(key);
}

// Const although the lookup may open or re-read the file; store_ is mutable for this.
bool CAppPrefManager::ReadStoredText(const VtlStringT& key, VtlStringT* text) const {
    return store_.Read(key, text);
}

void CAppPrefManager::WriteStoredText(const VtlStringT& key, const VtlStringT& text) {
    // The result is dropped here; the store notes a failed write, and TakeStoreProblems hands it
    // out.
    store_.Write(key, text);
}

void CAppPrefManager::ReplaceStoredText(const VtlStringT& key, const VtlStringT& expected,
                                        const VtlStringT& text) {
    store_.Replace(key, expected, text);
}

bool CAppPrefManager::ReadDefaultText(const VtlStringT& key, VtlStringT* text) const {
    auto it = defaults_.find(key);
    if (it == defaults_.end()) return false;
    if (text) *text = it->second;
    return true;
}

void CAppPrefManager::SetPendingText(const VtlStringT& key, const VtlStringT& text) {
    pending_[key] = text;
}

void CAppPrefManager::RemoveStoredText(const VtlStringT& key) {
    store_.Remove(key);
}

void CAppPrefManager::SetDefaultText(const VtlStringT& key, const VtlStringT& text) {
    defaults_[key] = text;
}

void CAppPrefManager::RemoveDefaultText(const VtlStringT& key) {
    defaults_.erase(key);
}

void CAppPrefManager::ClearTexts() {
    // When the file cannot be read the store refuses to clear it, yet both maps below are still
    // emptied.
    store_.Clear();
    pending_.clear();
    defaults_.clear();
}

int CAppPrefManager::AddChangeListener(ChangeListener listener) {
    // Ids are not reused after a removal: with 1 and 2 given out and 1 removed, the next listener
    // gets 3.
    int id = nextListenerId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void CAppPrefManager::RemoveChangeListener(int id) {
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
        if (it->first == id) {
            listeners_.erase(it);
            return;
        }
    }
}

bool CAppPrefManager::IsRegistered(const VtlStringT& key) const {
    return entries_.count(key) != 0;
}

uint32_t CAppPrefManager::GetRegistrationCount(const VtlStringT& key) const {
    auto it = entries_.find(key);
    // GetEntryTable hands out the table for writing, so a key may have an empty slot; that counts
    // as 0.
    return (it == entries_.end() || !it->second) ? 0 : it->second->GetRegistrationCount();
}

std::vector<VtlStringT> CAppPrefManager::GetRegisteredKeys() const {
    std::vector<VtlStringT> keys;
    keys.reserve(entries_.size());
    for (const auto& e : entries_)
        keys.push_back(e.first);
    return keys;
}

VtlStringT CAppPrefManager::GetRegisteredValueText(const VtlStringT& key) const {
    auto it = entries_.find(key);
    if (it == entries_.end() || !it->second) throw VtlPref::PrefNotFound(key);
    return it->second->GetValueText();
}

VtlStringT CAppPrefManager::GetRegisteredDefaultText(const VtlStringT& key) const {
    auto it = entries_.find(key);
    if (it == entries_.end() || !it->second) throw VtlPref::PrefNotFound(key);
    return it->second->GetDefaultText();
}
