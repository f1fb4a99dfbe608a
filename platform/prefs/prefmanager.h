// The suite's preference manager: named, typed values kept for the whole
// application.
//
// A preference is registered by a preference object (VtlPref::IAppPrefObject)
// under its key, group + "/" + name. The manager keeps, for the life of the
// process:
//   - the entry table: one entry per registered key. The preference objects
//     make and read the entries themselves (their typed part); the manager
//     only holds them and answers queries through PrefEntryBase.
//   - the value store: the stored text of each key (values that are kept
//     from one registration to the next and from one run to the next), in
//     the file "preferences.ini" of the user's configuration folder (see
//     prefstore.h);
//   - the pending texts: values that arrived before their preference was
//     registered;
//   - the default source: default texts that override a preference's own
//     default.
// The manager is created on first use and never destroyed, so preference
// objects may register and withdraw from static constructors and
// destructors of any library, in any order. It is meant for one thread (the
// user-interface thread); it takes no locks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/prefs/prefstore.h"
#include "platform/strings/vtlstring.h"

class CAppPrefManager;

namespace VtlPref {

// No preference is registered under the key.
class PrefNotFound : public std::runtime_error {
public:
    explicit PrefNotFound(const VtlStringT& key);
    ~PrefNotFound() override;
    const VtlStringT& GetKey() const noexcept { return key_; }

private:
    VtlStringT key_;
};

namespace Detail {

// A stored text does not convert to the preference's type.
class BadConversion : public std::runtime_error {
public:
    explicit BadConversion(const VtlStringT& text);
    ~BadConversion() override;
    const VtlStringT& GetText() const noexcept { return text_; }

private:
    VtlStringT text_;
};

// The stored-text forms of the value types:
//   bool        "1" / "0"; exactly these two texts convert back
//   int         decimal; back: an optional sign and one or more digits,
//               nothing else, within the signed 32-bit range
//   VtlStringT  the text itself
// Conversions back raise BadConversion for any other text.
VtlStringT ValueToText(bool value);
VtlStringT ValueToText(int value);
VtlStringT ValueToText(const VtlStringT& value);
template <class T> T TextToValue(const VtlStringT& text);
template <> bool TextToValue<bool>(const VtlStringT& text);
template <> int TextToValue<int>(const VtlStringT& text);
template <> VtlStringT TextToValue<VtlStringT>(const VtlStringT& text);

// Order of the entry table: keys compared exactly (case-sensitive).
struct PrefKeyLess {
    bool operator()(const VtlStringT& a, const VtlStringT& b) const { return a.Compare(b.View()) < 0; }
};

// One registered preference. The preference objects derive their typed entry
// from it (value, default, marks, registration count, conversion policy,
// validator) and answer the manager's queries through it.
class PrefEntryBase {
public:
    virtual ~PrefEntryBase();
    // Number of attached objects with this key.
    virtual uint32_t GetRegistrationCount() const = 0;
    // The current value and the default, in their stored-text forms.
    virtual VtlStringT GetValueText() const = 0;
    virtual VtlStringT GetDefaultText() const = 0;
};

using PrefEntryTable = std::map<VtlStringT, std::unique_ptr<PrefEntryBase>, PrefKeyLess>;

} // namespace Detail

// What the manager asks of a preference object.
class IAppPrefObject {
public:
    virtual ~IAppPrefObject();
    // Registers the object's entry in the manager's entry table (reserved and
    // flag have no meaning to the manager; it passes 0 and false).
    virtual void Attach(CAppPrefManager* manager, uint32_t reserved, bool flag) = 0;
    // Releases the object's entry.
    virtual void Detach(CAppPrefManager* manager) = 0;
    // Group, "/" and name.
    virtual VtlStringT GetKey() const = 0;
};

} // namespace VtlPref

class CAppPrefManager {
public:
    using ChangeListener = std::function<void(const VtlStringT& key)>;

    // The one manager of the process; never destroyed.
    static CAppPrefManager& GetInstance();

    CAppPrefManager(const CAppPrefManager&) = delete;
    CAppPrefManager& operator=(const CAppPrefManager&) = delete;

    // --- Operations of the preference objects --------------------------------

    // Registration attaches the object (Attach with this manager); withdrawal
    // detaches it. Exceptions of Attach pass on.
    void RegisterPrefObject(VtlPref::IAppPrefObject* object);
    void UnregisterPrefObject(VtlPref::IAppPrefObject* object);
    // An object's value was set: tells every change listener the key.
    void NotifyPrefValueChanged(VtlPref::IAppPrefObject* object);

    VtlPref::Detail::PrefEntryTable& GetEntryTable() { return entries_; }
    const VtlPref::Detail::PrefEntryTable& GetEntryTable() const { return entries_; }

    // Pending texts: true with the text when the key has one.
    bool GetPendingText(const VtlStringT& key, VtlStringT* text) const;
    void RemovePendingText(const VtlStringT& key);
    // Value store: true with the text when the key has a stored text.
    bool ReadStoredText(const VtlStringT& key, VtlStringT* text) const;
    void WriteStoredText(const VtlStringT& key, const VtlStringT& text);
    // Writes text only while the store still holds expected for the key.
    void ReplaceStoredText(const VtlStringT& key, const VtlStringT& expected, const VtlStringT& text);
    // Default source: true with the text when the key has a default text.
    bool ReadDefaultText(const VtlStringT& key, VtlStringT* text) const;

    // --- Host side -----------------------------------------------------------

    // The value store's file is the one of the configuration folder at the
    // store's first use. After the host moved that folder (EVK_HOME set
    // anew), ReopenStore withdraws every registered object (writing its
    // value to the old file), opens the new folder's file and registers the
    // objects again, in their order, so that they hold its values.
    void ReopenStore();
    // Withdraws every registered object (each writes what this process
    // changed) and registers them again, in their order, so that they hold
    // the stored values: what the run changed is in the store when the call
    // returns, and nothing is left to write at unload.
    void WriteBack();
    std::string GetStorePath() const { return store_.GetPath(); }
    // Files of the value store that could not be read and writes that failed
    // since the last call (each file and reason as the store saw it).
    std::vector<VtlPref::Detail::PrefStoreProblem> TakeStoreProblems() { return store_.TakeProblems(); }

    void SetPendingText(const VtlStringT& key, const VtlStringT& text);
    void RemoveStoredText(const VtlStringT& key);
    void SetDefaultText(const VtlStringT& key, const VtlStringT& text);
    void RemoveDefaultText(const VtlStringT& key);
    // Empties the value store, the pending texts and the default source (the
    // entry table is left alone).
    void ClearTexts();

    // Listeners of NotifyPrefValueChanged; the id removes the listener again.
    int AddChangeListener(ChangeListener listener);
    void RemoveChangeListener(int id);

    // Registered keys, their registration counts, values and defaults.
    bool IsRegistered(const VtlStringT& key) const;
    uint32_t GetRegistrationCount(const VtlStringT& key) const; // 0 when not registered
    std::vector<VtlStringT> GetRegisteredKeys() const;          // in key order
    // The stored-text forms; PrefNotFound when the key is not registered.
    VtlStringT GetRegisteredValueText(const VtlStringT& key) const;
    VtlStringT GetRegisteredDefaultText(const VtlStringT& key) const;

    // Typed access (T = bool, int, VtlStringT). GetValue and GetDefault read
    // a registered preference (PrefNotFound otherwise; BadConversion when the
    // preference holds another type). StoreValue writes the value store;
    // ReadStoredValue reads it (false when the key has no stored text;
    // BadConversion when the text does not convert).
    template <class T>
    static constexpr bool IsPrefType =
        std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, VtlStringT>;

    template <class T> T GetValue(const VtlStringT& key) const {
        static_assert(IsPrefType<T>, "preferences are bool, int or VtlStringT");
        return VtlPref::Detail::TextToValue<T>(GetRegisteredValueText(key));
    }
    template <class T> T GetDefault(const VtlStringT& key) const {
        static_assert(IsPrefType<T>, "preferences are bool, int or VtlStringT");
        return VtlPref::Detail::TextToValue<T>(GetRegisteredDefaultText(key));
    }
    template <class T> void StoreValue(const VtlStringT& key, const T& value) {
        static_assert(IsPrefType<T>, "preferences are bool, int or VtlStringT");
        WriteStoredText(key, VtlPref::Detail::ValueToText(value));
    }
    template <class T> bool ReadStoredValue(const VtlStringT& key, T* value) const {
        static_assert(IsPrefType<T>, "preferences are bool, int or VtlStringT");
        VtlStringT text;
        if (!ReadStoredText(key, &text)) return false;
        *value = VtlPref::Detail::TextToValue<T>(text);
        return true;
    }

private:
    CAppPrefManager() = default;
    ~CAppPrefManager() = default;

    using TextMap = std::unordered_map<VtlStringT, VtlStringT>;

    VtlPref::Detail::PrefEntryTable entries_;
    std::vector<VtlPref::IAppPrefObject*> objects_; // registered, in order
    mutable VtlPref::Detail::PrefFileStore store_;
    TextMap pending_;
    TextMap defaults_;
    std::vector<std::pair<int, ChangeListener>> listeners_;
    int nextListenerId_ = 1;
};
