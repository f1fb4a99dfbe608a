/*
 * Keeps the entry that all preference objects of one key share, from the first registration to the
 * last release. AttachEntry inserts and counts it, then takes its start value from a pending text,
 * the value store or the default. SetEntryValue replaces the value in memory only; DetachEntry
 * writes it to the store when the last object leaves. The conversion policies turn values into
 * stored text and back, and the flags stillDefault, changed and repair carry what happened to the
 * value forward to the release.
 */
#include "settings/prefobject.h"

#include <typeinfo>

namespace VtlPref {

Validator::~Validator() = default;

namespace Detail {

IConversionPolicy::~IConversionPolicy() = default;

// --- bool ---------------------------------------------------------------------

VtlStringT ConversionPolicy<bool>::ValueToText(const VtlUtils::Any& value) const {
    // The qualified name is needed: inside the class, plain ValueToText finds the member, which
    // takes an Any, and not the free function.
    return VtlPref::Detail::ValueToText(VtlUtils::AnyCast<bool>(value));
}

VtlUtils::Any ConversionPolicy<bool>::TextToValue(const VtlStringT& text) const {
    return MakeAny<bool>(VtlPref::Detail::TextToValue<bool>(text));
}

std::unique_ptr<IConversionPolicy> ConversionPolicy<bool>::Clone() const {
    return std::make_unique<ConversionPolicy<bool>>();
}

bool ConversionPolicy<bool>::ValueToInt(const VtlUtils::Any& value, int& out) const {
    out = VtlUtils::AnyCast<bool>(value) ? 1 : 0;
    return true;
}

bool ConversionPolicy<bool>::IntToValue(int value, VtlUtils::Any& out) const {
    // The number itself is lost: -3 becomes true, which ValueToInt gives back as 1.
    out = MakeAny<bool>(value != 0);
    return true;
}

// --- int ----------------------------------------------------------------------

std::unique_ptr<IConversionPolicy> ConversionPolicy<int>::Clone() const {
    return std::make_unique<ConversionPolicy<int>>();
}

VtlStringT ConversionPolicy<int>::TypedValueToText(const int& value) const {
    return VtlPref::Detail::ValueToText(value);
}

int ConversionPolicy<int>::TypedTextToValue(const VtlStringT& text) const {
    return VtlPref::Detail::TextToValue<int>(text);
}

bool ConversionPolicy<int>::TypedValueToInt(const int& value, int& out) const {
    out = value;
    return true;
}

bool ConversionPolicy<int>::TypedIntToValue(int value, int& out) const {
    out = value;
    return true;
}

// --- VtlStringT ---------------------------------------------------------------

std::unique_ptr<IConversionPolicy> ConversionPolicy<VtlStringT>::Clone() const {
    return std::make_unique<ConversionPolicy<VtlStringT>>();
}

VtlStringT ConversionPolicy<VtlStringT>::TypedValueToText(const VtlStringT& value) const {
    return value;
}

VtlStringT ConversionPolicy<VtlStringT>::TypedTextToValue(const VtlStringT& text) const {
    return text;
}

bool ConversionPolicy<VtlStringT>::TypedValueToInt(const VtlStringT&, int&) const {
    return false;
}

// False makes IntToValue return before it writes its own output, so the caller's Any keeps its old
// content.
bool ConversionPolicy<VtlStringT>::TypedIntToValue(int, VtlStringT&) const {
    return false;
}

// --- Entries ------------------------------------------------------------------

PrefEntry::PrefEntry(VtlUtils::Any def, std::unique_ptr<IConversionPolicy> conversion,
                     std::shared_ptr<Validator> check)
    : value(def), defaultValue(std::move(def)), policy(std::move(conversion)), validator(std::move(check)) {}

PrefEntry::~PrefEntry() = default;

PrefEntry* FindPrefEntry(const PrefEntryTable& table, const VtlStringT& key) {
    auto it = table.find(key);
    if (it == table.end() || !it->second) return nullptr;
    auto* entry = dynamic_cast<PrefEntry*>(it->second.get());
    if (!entry) throw std::bad_cast();
    return entry;
}

// Worked out anew on each call, so the result can differ from entry.defaultValue. Only
// BadConversion falls back to the entry's default; other exceptions, such as std::bad_cast from
// the validator, reach the caller.
VtlUtils::Any EffectiveDefault(CAppPrefManager& manager, const VtlStringT& key, const PrefEntry& entry) {
    VtlStringT text;
    if (manager.ReadDefaultText(key, &text)) {
        try {
            VtlUtils::Any value = entry.policy->TextToValue(text);
            entry.validator->Validate(value, entry.defaultValue); // the value as the validator leaves it
            return value;
        } catch (const BadConversion&) {
        }
    }
    return entry.defaultValue;
}

// The return value tells only whether the text converted, not whether the validator accepted it.
bool ApplyText(PrefEntry& entry, const VtlStringT& text, const VtlUtils::Any& fallback) {
    VtlUtils::Any value;
    try {
        value = entry.policy->TextToValue(text);
    } catch (const BadConversion&) {
        entry.value = fallback;
        entry.stillDefault = false;
        return false;
    }
    // Validation works on the local value, so an exception here leaves the entry untouched.
    bool accepted = entry.validator->Validate(value, fallback);
    entry.value = std::move(value);
    // A rejected value is still stored, but stillDefault keeps its state. If that is true,
    // LookUpPrefValue goes on answering with the provider's value or the default.
    if (accepted) entry.stillDefault = false;
    return true;
}

namespace {

void TakeInitialValue(CAppPrefManager& manager, const VtlStringT& key) {
    VtlStringT text;
    // A pending text wins over the store, which is then not read at all.
    if (manager.GetPendingText(key, &text)) {
        PrefEntry* entry = FindPrefEntry(manager.GetEntryTable(), key);
        if (!entry) throw PrefNotFound(key);
        VtlUtils::Any fallback = EffectiveDefault(manager, key, *entry);
        ApplyText(*entry, text, fallback);
        entry->changed = true; // given to this process, not read from the store
        // Removed only after it was applied: a text is used once, and stays pending if a step
        // above throws.
        manager.RemovePendingText(key);
        return;
    }
    PrefEntry* entry = FindPrefEntry(manager.GetEntryTable(), key);
    if (!entry) throw PrefNotFound(key);
    VtlUtils::Any fallback = EffectiveDefault(manager, key, *entry);
    // Must come before ApplyText, which clears the flag for an accepted or an unconvertible text.
    entry->stillDefault = true;
    if (manager.ReadStoredText(key, &text)) {
        if (!ApplyText(*entry, text, fallback)) {
            // For an int key, a stored "abc" leaves the fallback as the value. The bad text is
            // remembered so that DetachEntry can replace exactly that text.
            entry->repair = true;
            entry->unconvertedText = text;
        }
        entry->compareBeforeWrite = false;
    } else {
        // LookUpPrefValue ignores this value while stillDefault is set, but GetValueText shows it.
        entry->value = std::move(fallback);
    }
}

} // namespace

void AttachEntry(CAppPrefManager& manager, const VtlStringT& key, std::unique_ptr<PrefEntry> fresh) {
    PrefEntryTable& table = manager.GetEntryTable();
    PrefEntry* entry = FindPrefEntry(table, key);
    if (!entry) {
        entry = fresh.get();
        table.emplace(key, std::move(fresh));
    }
    // Counted before the initial value is taken, so the handler below has exactly one registration
    // to take back.
    ++entry->registrationCount;
    try {
        TakeInitialValue(manager, key);
    } catch (...) {
        // The object does not count as attached: take its registration back,
        // so that the entry is not held for good.
        auto it = table.find(key);
        // The entry goes only when no other object holds it: a count of 2 drops to 1 and the entry
        // stays.
        if (it != table.end() && it->second.get() == entry && --entry->registrationCount < 1) table.erase(it);
        throw;
    }
}

// Looks the key up itself, because FindPrefEntry would throw for an entry of another class.
void DetachEntry(CAppPrefManager& manager, const VtlStringT& key) {
    PrefEntryTable& table = manager.GetEntryTable();
    auto it = table.find(key);
    if (it == table.end() || !it->second) return;
    auto* entry = dynamic_cast<PrefEntry*>(it->second.get());
    if (!entry) return; // not one of ours: leave it alone
    if (entry->registrationCount > 0) --entry->registrationCount;
    // With two objects attached, the first release stops here and nothing is written until the
    // second.
    if (entry->registrationCount >= 1) return;
    bool unchanged = entry->compareBeforeWrite && (entry->value == entry->defaultValue);
    if (!entry->stillDefault && !unchanged) {
        // Only what this process changed: a value it read from the store may
        // have been changed there by another process since.
        if (entry->changed)
            manager.WriteStoredText(key, entry->policy->ValueToText(entry->value));
        else if (entry->repair)
            manager.ReplaceStoredText(key, entry->unconvertedText, entry->policy->ValueToText(entry->value));
        entry->compareBeforeWrite = false;
    }
    // Comes last, since erasing destroys the entry whose value and policy the write above uses.
    table.erase(it);
}

void SetEntryValue(CAppPrefManager& manager, const VtlStringT& key, VtlUtils::Any value) {
    PrefEntry* entry = FindPrefEntry(manager.GetEntryTable(), key);
    if (!entry) throw PrefNotFound(key);
    entry->value = std::move(value);
    entry->changed = true;
    VtlUtils::Any fallback = EffectiveDefault(manager, key, *entry);
    // The validator works on the stored value in place, so its adjustments are kept. Acceptance
    // clears stillDefault, which lets LookUpPrefValue return the value and DetachEntry write it.
    if (entry->validator->Validate(entry->value, fallback)) entry->stillDefault = false;
}

} // namespace Detail
} // namespace VtlPref

// The header declares these instantiations extern, so other files link to the code made here. The
// two lists must stay in step.
template class CPrefObject<bool, CAppPrefManager>;
template class CPrefObject<int, CAppPrefManager>;
template class CPrefObject<VtlStringT, CAppPrefManager>;
template class CAppPrefObject<bool>;
template class CAppPrefObject<int>;
template class CAppPrefObject<VtlStringT>;
