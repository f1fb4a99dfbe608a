// Preference objects: named, typed values kept by the suite's preference
// manager for the whole application.
//
// A preference object registers with the manager when it is made and
// withdraws when it is destroyed. While it is registered (attached) it keeps
// one entry in the manager's entry table under its key, group + "/" + name;
// objects of one key share that entry. The entry holds the current value and
// the default (type-erased), the conversion policy between value and stored
// text, and a validator. The value reaches the manager's value store only
// when the last object of the key lets the entry go, and only when this
// process changed it (set it, or took it from a pending text): a value read
// from the store is not written back, so that processes sharing one store
// keep each other's changes of the same key.
//
//   CAppPrefObject<bool> pref(L"Group", L"Name", true);
//   bool on = pref.GetValue();
//   pref.SetValue(false); // tells the manager's listeners once
//
// Value types: bool, int and VtlStringT.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "binding/any.h"
#include "binding/runtime_type.h"
#include "platform/prefs/prefmanager.h"
#include "platform/utils/delegate.h"

namespace VtlPref {

// Checks a value against a fallback. A validator may adjust the value; the
// answer says whether the value is accepted.
class Validator {
public:
    virtual ~Validator();
    // std::bad_cast when either Any holds another type than the validator's.
    virtual bool Validate(VtlUtils::Any& value, const VtlUtils::Any& fallback) const = 0;
    virtual std::unique_ptr<Validator> Clone() const = 0;
};

// A validator of T: takes both values out of their Any and checks them typed.
template <class T> class BaseValidator : public Validator {
public:
    bool Validate(VtlUtils::Any& value, const VtlUtils::Any& fallback) const final {
        return ValidateValue(VtlUtils::AnyCast<T>(value), VtlUtils::AnyCast<T>(fallback));
    }
    virtual bool ValidateValue(T& value, const T& fallback) const = 0;
};

// Accepts every value unchanged.
template <class T> class NullValidator final : public BaseValidator<T> {
public:
    bool ValidateValue(T&, const T&) const override { return true; }
    std::unique_ptr<Validator> Clone() const override { return std::make_unique<NullValidator>(); }
};

namespace Detail {

// Conversion between an entry's value and its stored text.
class IConversionPolicy {
public:
    virtual ~IConversionPolicy();
    virtual VtlStringT ValueToText(const VtlUtils::Any& value) const = 0;
    // BadConversion when the text does not convert.
    virtual VtlUtils::Any TextToValue(const VtlStringT& text) const = 0;
    virtual std::unique_ptr<IConversionPolicy> Clone() const = 0;
    // Whether the value has an int form (and then that form).
    virtual bool ValueToInt(const VtlUtils::Any& value, int& out) const = 0;
    // Whether an int has a value form (and then that value).
    virtual bool IntToValue(int value, VtlUtils::Any& out) const = 0;
};

template <class T> VtlUtils::Any MakeAny(T value) {
    VtlUtils::Any a;
    a.Emplace<T>(std::move(value));
    return a;
}

// The typed half of a policy: the untyped operations take the value out of
// its Any (std::bad_cast for another type) and forward.
template <class T> class IConversionPolicyImpl : public IConversionPolicy {
public:
    VtlStringT ValueToText(const VtlUtils::Any& value) const final {
        return TypedValueToText(VtlUtils::AnyCast<T>(value));
    }
    VtlUtils::Any TextToValue(const VtlStringT& text) const final {
        return MakeAny<T>(TypedTextToValue(text));
    }
    bool ValueToInt(const VtlUtils::Any& value, int& out) const final {
        return TypedValueToInt(VtlUtils::AnyCast<T>(value), out);
    }
    bool IntToValue(int value, VtlUtils::Any& out) const final {
        T typed{};
        if (!TypedIntToValue(value, typed)) return false;
        out = MakeAny<T>(std::move(typed));
        return true;
    }

protected:
    virtual VtlStringT TypedValueToText(const T& value) const = 0;
    virtual T TypedTextToValue(const VtlStringT& text) const = 0;
    virtual bool TypedValueToInt(const T& value, int& out) const = 0;
    virtual bool TypedIntToValue(int value, T& out) const = 0;
};

template <class T> class ConversionPolicy;

// "1" / "0"; exactly these two texts convert back. As an int: 1 / 0, and any
// non-zero int is true.
template <> class ConversionPolicy<bool> final : public IConversionPolicy {
public:
    VtlStringT ValueToText(const VtlUtils::Any& value) const override;
    VtlUtils::Any TextToValue(const VtlStringT& text) const override;
    std::unique_ptr<IConversionPolicy> Clone() const override;
    bool ValueToInt(const VtlUtils::Any& value, int& out) const override;
    bool IntToValue(int value, VtlUtils::Any& out) const override;
};

// Decimal; back: an optional sign and one or more digits, nothing else,
// within the signed 32-bit range.
template <> class ConversionPolicy<int> final : public IConversionPolicyImpl<int> {
public:
    std::unique_ptr<IConversionPolicy> Clone() const override;

protected:
    VtlStringT TypedValueToText(const int& value) const override;
    int TypedTextToValue(const VtlStringT& text) const override;
    bool TypedValueToInt(const int& value, int& out) const override;
    bool TypedIntToValue(int value, int& out) const override;
};

// The text itself, both ways; no int form.
template <> class ConversionPolicy<VtlStringT> final : public IConversionPolicyImpl<VtlStringT> {
public:
    std::unique_ptr<IConversionPolicy> Clone() const override;

protected:
    VtlStringT TypedValueToText(const VtlStringT& value) const override;
    VtlStringT TypedTextToValue(const VtlStringT& text) const override;
    bool TypedValueToInt(const VtlStringT& value, int& out) const override;
    bool TypedIntToValue(int value, VtlStringT& out) const override;
};

// The entry of one key in the manager's entry table.
class PrefEntry final : public PrefEntryBase {
public:
    PrefEntry(VtlUtils::Any def, std::unique_ptr<IConversionPolicy> conversion,
              std::shared_ptr<Validator> check);
    ~PrefEntry() override;

    uint32_t GetRegistrationCount() const override { return registrationCount; }
    VtlStringT GetValueText() const override { return policy->ValueToText(value); }
    VtlStringT GetDefaultText() const override { return policy->ValueToText(defaultValue); }

    VtlUtils::Any value;
    VtlUtils::Any defaultValue; // the default that the first registering object gave
    // When set, release writes the value only if it differs from the default.
    bool compareBeforeWrite = false;
    uint32_t registrationCount = 0; // attached objects with this key
    bool stillDefault = true;       // holds its default rather than a stored or set value
    // Set by this process (SetValue, a pending text): release writes it.
    bool changed = false;
    // A stored text that did not convert: release puts the value in its
    // place, unless the store holds another text by then.
    bool repair = false;
    VtlStringT unconvertedText;
    std::unique_ptr<IConversionPolicy> policy;
    std::shared_ptr<Validator> validator;
};

// The entry of a key: null when there is none; std::bad_cast when the key's
// entry was not made by a preference object of this kind.
PrefEntry* FindPrefEntry(const PrefEntryTable& table, const VtlStringT& key);

// The entry's default as the manager's default source overrides it: the
// source's text for the key, converted and validated against the entry's
// default; the entry's default when there is no such text or it does not
// convert.
VtlUtils::Any EffectiveDefault(CAppPrefManager& manager, const VtlStringT& key, const PrefEntry& entry);

// Makes a stored or pending text the entry's value. A text that does not
// convert leaves the fallback in its place (and the entry then no longer
// counts as holding its default). False when the text did not convert.
bool ApplyText(PrefEntry& entry, const VtlStringT& text, const VtlUtils::Any& fallback);

// Registers one object of the key: inserts the fresh entry unless the key has
// one, counts the object and takes the entry's initial value from the
// pending texts or the value store.
void AttachEntry(CAppPrefManager& manager, const VtlStringT& key, std::unique_ptr<PrefEntry> fresh);

// Releases one object of the key; the last one writes the value to the
// value store when this process changed it (unless the entry holds its
// default) and removes the entry.
void DetachEntry(CAppPrefManager& manager, const VtlStringT& key);

// Sets the entry's value (PrefNotFound when the key has no entry).
void SetEntryValue(CAppPrefManager& manager, const VtlStringT& key, VtlUtils::Any value);

inline bool PrefValuesDiffer(const VtlStringT& a, const VtlStringT& b) {
    return a.Compare(b.View()) != 0;
}
template <class T> bool PrefValuesDiffer(const T& a, const T& b) {
    return a != b;
}

} // namespace Detail

// The value of a key: PrefNotFound when the key has no entry; the provider's
// value (or, without a provider, def) while the entry holds its default;
// otherwise the entry's value (std::bad_cast when it is not a T).
template <class T>
T LookUpPrefValue(const Detail::PrefEntryTable& table, const VtlStringT& key,
                  const std::function<T()>& provider, const T& def) {
    const Detail::PrefEntry* entry = Detail::FindPrefEntry(table, key);
    if (!entry) throw PrefNotFound(key);
    if (entry->stillDefault) return provider ? provider() : def;
    return VtlUtils::AnyCast<T>(entry->value);
}

} // namespace VtlPref

template <class T, class Manager> class CPrefObject : public VtlPref::IAppPrefObject {
public:
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, VtlStringT>,
                  "preferences are bool, int or VtlStringT");
    using DefaultProvider = std::function<T()>;

    // Registers with the manager at once. Without a validator the entry gets
    // one that accepts everything; a provider, when given, stands in for the
    // default.
    CPrefObject(const VtlStringT& group, const VtlStringT& name, T defaultValue,
                std::shared_ptr<VtlPref::Validator> validator = {}, DefaultProvider provider = {})
        : key_(group + L"/" + name), validator_(std::move(validator)), provider_(std::move(provider)),
          default_(std::move(defaultValue)) {
        Manager::GetInstance().RegisterPrefObject(this);
    }
    // Withdraws from the manager, which writes a changed value.
    ~CPrefObject() override { Manager::GetInstance().UnregisterPrefObject(this); }

    CPrefObject(const CPrefObject&) = delete;
    CPrefObject& operator=(const CPrefObject&) = delete;

    // The reserved word and the flag are not used.
    void Attach(Manager* manager, uint32_t reserved, bool flag) override {
        if (manager_ || !manager) return;
        std::shared_ptr<VtlPref::Validator> validator = validator_;
        if (!validator) validator = std::make_shared<VtlPref::NullValidator<T>>();
        auto fresh = std::make_unique<VtlPref::Detail::PrefEntry>(
            VtlPref::Detail::MakeAny<T>(default_), std::make_unique<VtlPref::Detail::ConversionPolicy<T>>(),
            std::move(validator));
        VtlPref::Detail::AttachEntry(*manager, key_, std::move(fresh));
        manager_ = manager;
    }
    void Detach(Manager* manager) override {
        if (!manager_) return;
        VtlPref::Detail::DetachEntry(*manager_, key_);
        manager_ = nullptr;
    }
    VtlStringT GetKey() const override { return key_; }

    virtual const runtime_type_base& GetValueRuntimeType() const { return runtime_type<T>::Instance(); }
    virtual const runtime_type_base& GetGetterRuntimeType() const { return runtime_type<T()>::Instance(); }
    virtual const runtime_type_base& GetSetterRuntimeType() const {
        return runtime_type<void(T const&)>::Instance();
    }
    virtual VtlUtils::Delegate<T()> GetGetterDelegate() const {
        return VtlUtils::Delegate<T()>(this, &CPrefObject::GetValue);
    }
    virtual VtlUtils::Delegate<T(T)> GetDefaultedGetterDelegate() const {
        return VtlUtils::Delegate<T(T)>(this, &CPrefObject::GetValueOr);
    }
    virtual VtlUtils::Delegate<void(T const&)> GetSetterDelegate() {
        return VtlUtils::Delegate<void(T const&)>(this, &CPrefObject::SetValue);
    }

    // The current value; detached: the provider's value, else the default.
    T GetValue() const {
        if (manager_)
            return VtlPref::LookUpPrefValue<T>(manager_->GetEntryTable(), key_, provider_, default_);
        return provider_ ? provider_() : default_;
    }
    // The current value, with the fallback standing in for the default;
    // detached: the fallback.
    T GetValueOr(T fallback) const {
        if (!manager_) return fallback;
        return VtlPref::LookUpPrefValue<T>(manager_->GetEntryTable(), key_, provider_, fallback);
    }
    // A new value is kept in the entry and announced once; setting the
    // current value, or setting while detached, does nothing.
    void SetValue(const T& value) {
        if (!manager_) return;
        if (!VtlPref::Detail::PrefValuesDiffer(GetValue(), value)) return;
        VtlPref::Detail::SetEntryValue(*manager_, key_, VtlPref::Detail::MakeAny<T>(value));
        manager_->NotifyPrefValueChanged(this);
    }

private:
    VtlStringT key_;
    Manager* manager_ = nullptr;
    std::shared_ptr<VtlPref::Validator> validator_;
    DefaultProvider provider_;
    T default_;
};

// A preference of the application's preference manager.
template <class T> class CAppPrefObject : public CPrefObject<T, CAppPrefManager> {
public:
    using CPrefObject<T, CAppPrefManager>::CPrefObject;
};

extern template class CPrefObject<bool, CAppPrefManager>;
extern template class CPrefObject<int, CAppPrefManager>;
extern template class CPrefObject<VtlStringT, CAppPrefManager>;
extern template class CAppPrefObject<bool>;
extern template class CAppPrefObject<int>;
extern template class CAppPrefObject<VtlStringT>;
