// A preference object of the platform libraries themselves (T = bool, int or
// VtlStringT): registered with the preference manager while it exists, read
// and set through its entry.
//
// At registration the entry takes the key's pending text, else its stored
// text, else the default (a text that does not convert gives the default).
// GetValue reads the entry (the default while withdrawn); SetValue changes
// the entry, writes the stored text at once and tells the manager's
// listeners. The last object of a key to withdraw removes the entry, and
// writes its value only when it came from a pending text (a value read from
// the store is never written back: another process may have changed it).
#pragma once

#include <memory>
#include <typeinfo>
#include <utility>

#include "platform/prefs/prefmanager.h"

namespace VtlPref {

template <class T> class RegisteredPref : public IAppPrefObject {
public:
    RegisteredPref(const wchar_t* key, T defaultValue) : key_(key), default_(std::move(defaultValue)) {
        CAppPrefManager::GetInstance().RegisterPrefObject(this);
    }
    ~RegisteredPref() override { CAppPrefManager::GetInstance().UnregisterPrefObject(this); }
    RegisteredPref(const RegisteredPref&) = delete;
    RegisteredPref& operator=(const RegisteredPref&) = delete;

    void Attach(CAppPrefManager* manager, uint32_t, bool) override {
        if (manager_ || !manager) return;
        auto& table = manager->GetEntryTable();
        auto it = table.find(key_);
        if (it == table.end()) {
            auto entry = std::make_unique<Entry>(default_);
            VtlStringT text;
            if (manager->GetPendingText(key_, &text)) {
                entry->unwritten = entry->Apply(text);
                manager->RemovePendingText(key_);
            } else if (manager->ReadStoredText(key_, &text)) {
                entry->Apply(text);
            }
            it = table.emplace(key_, std::move(entry)).first;
        }
        ++Typed(it)->count;
        manager_ = manager;
    }

    void Detach(CAppPrefManager* manager) override {
        if (!manager_) return;
        auto& table = manager_->GetEntryTable();
        auto it = table.find(key_);
        if (it != table.end()) {
            Entry* e = Typed(it);
            if (e->count > 0) --e->count;
            if (e->count == 0) {
                if (e->unwritten) manager_->WriteStoredText(key_, Detail::ValueToText(e->value));
                table.erase(it);
            }
        }
        manager_ = nullptr;
    }

    VtlStringT GetKey() const override { return key_; }

    T GetValue() const {
        if (!manager_) return default_;
        auto& table = manager_->GetEntryTable();
        auto it = table.find(key_);
        if (it == table.end()) throw PrefNotFound(key_);
        return Typed(it)->value;
    }

    void SetValue(const T& value) {
        if (!manager_) return;
        auto& table = manager_->GetEntryTable();
        auto it = table.find(key_);
        if (it == table.end()) throw PrefNotFound(key_);
        Entry* e = Typed(it);
        const bool changed = !(e->value == value);
        e->value = value;
        e->unwritten = false;
        manager_->WriteStoredText(key_, Detail::ValueToText(value));
        if (changed) manager_->NotifyPrefValueChanged(this);
    }

private:
    struct Entry : Detail::PrefEntryBase {
        explicit Entry(const T& def) : value(def), defaultValue(def) {}
        uint32_t GetRegistrationCount() const override { return count; }
        VtlStringT GetValueText() const override { return Detail::ValueToText(value); }
        VtlStringT GetDefaultText() const override { return Detail::ValueToText(defaultValue); }
        // False (and the default) when the text does not convert.
        bool Apply(const VtlStringT& text) {
            try {
                value = Detail::TextToValue<T>(text);
                return true;
            } catch (const Detail::BadConversion&) {
                value = defaultValue;
                return false;
            }
        }
        T value;
        T defaultValue;
        uint32_t count = 0;
        bool unwritten = false; // a pending text's value, not yet stored
    };
    // An entry of the key made by an object of another type: std::bad_cast.
    static Entry* Typed(Detail::PrefEntryTable::iterator it) {
        Entry* e = dynamic_cast<Entry*>(it->second.get());
        if (!e) throw std::bad_cast();
        return e;
    }

    VtlStringT key_;
    T default_;
    CAppPrefManager* manager_ = nullptr;
};

} // namespace VtlPref
