// A small preference object for the manager's tests: its entry keeps the
// value as stored text. It registers when made and withdraws when destroyed.
#pragma once

#include <memory>

#include "platform/prefs/prefmanager.h"

// Objects with the same key share one Entry in the manager's table, and the Entry counts them. The
// object that creates the entry decides its default, and the one that leaves last writes the value
// to the store.
template <class T> class TestPref : public VtlPref::IAppPrefObject {
public:
    TestPref(const wchar_t* key, T def) : key_(key), default_(def) {
        // Registered in the body, when key_ and default_ are already set, because Attach needs
        // both.
        CAppPrefManager::GetInstance().RegisterPrefObject(this);
    }
    ~TestPref() override { CAppPrefManager::GetInstance().UnregisterPrefObject(this); }

    void Attach(CAppPrefManager* manager, uint32_t, bool) override {
        // An object counts once at most; a repeated Attach must not raise the count, as a single
        // Detach would then leave the entry behind.
        if (manager_) return;
        auto& table = manager->GetEntryTable();
        auto it = table.find(key_);
        if (it == table.end()) {
            auto entry = std::make_unique<Entry>();
            entry->defaultText = VtlPref::Detail::ValueToText(default_);
            entry->value = entry->defaultText;
            it = table.emplace(key_, std::move(entry)).first;
            VtlStringT text;
            // A pending text goes before a stored one and is removed after use, so it reaches one
            // new entry only.
            if (manager->GetPendingText(key_, &text)) {
                Apply(static_cast<Entry&>(*it->second), text);
                manager->RemovePendingText(key_);
            } else if (manager->ReadStoredText(key_, &text)) {
                Apply(static_cast<Entry&>(*it->second), text);
            }
        }
        ++static_cast<Entry&>(*it->second).count;
        manager_ = manager;
    }
    void Detach(CAppPrefManager* manager) override {
        if (!manager_) return;
        auto& table = manager->GetEntryTable();
        auto it = table.find(key_);
        if (it != table.end()) {
            Entry& e = static_cast<Entry&>(*it->second);
            if (--e.count < 1) {
                // Written before the erase, which destroys the entry that e refers to.
                manager->WriteStoredText(key_, e.value);
                table.erase(it);
            }
        }
        manager_ = nullptr;
    }
    VtlStringT GetKey() const override { return key_; }

    T GetValue() const {
        // A withdrawn object answers with its own default, not with the last value it had.
        if (!manager_) return default_;
        return VtlPref::Detail::TextToValue<T>(manager_->GetRegisteredValueText(key_));
    }
    void SetValue(const T& v) {
        if (!manager_ || GetValue() == v) return;
        auto& table = manager_->GetEntryTable();
        auto it = table.find(key_);
        if (it == table.end()) throw VtlPref::PrefNotFound(key_);
        static_cast<Entry&>(*it->second).value = VtlPref::Detail::ValueToText(v);
        manager_->NotifyPrefValueChanged(this);
    }

private:
    struct Entry : VtlPref::Detail::PrefEntryBase {
        uint32_t GetRegistrationCount() const override { return count; }
        VtlStringT GetValueText() const override { return value; }
        VtlStringT GetDefaultText() const override { return defaultText; }
        VtlStringT value, defaultText;
        uint32_t count = 0;
    };
    // A text that does not convert leaves the default.
    static void Apply(Entry& e, const VtlStringT& text) {
        try {
            // The way through T and back gives each value one spelling: "+42" becomes 42 and is
            // kept as "42".
            e.value = VtlPref::Detail::ValueToText(VtlPref::Detail::TextToValue<T>(text));
        } catch (const VtlPref::Detail::BadConversion&) {
            e.value = e.defaultText;
        }
    }

    VtlStringT key_;
    T default_;
    // Null while the object is not attached; Attach, Detach, GetValue and SetValue all decide by
    // it.
    CAppPrefManager* manager_ = nullptr;
};
