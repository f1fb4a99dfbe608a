/*
 * Checks how preference objects and the CAppPrefManager singleton they share turn stored texts
 * into typed values and back. An object registers under the key "section/name", and its entry
 * starts from a pending text, a stored text or a default. Reads and sets then go through that
 * entry, and a changed value reaches the value store when the last object of the key is released.
 * The tests therefore put objects in inner scopes: texts are planted before the scope opens, and
 * the store is read after it closes.
 */
#include <gtest/gtest.h>

#include <optional>
#include <typeinfo>
#include <vector>

#include "settings/evk_prefs.h"
#include "settings/prefobject.h"

namespace {

using VtlPref::PrefNotFound;
using VtlPref::Detail::BadConversion;
using VtlPref::Detail::ConversionPolicy;

class PrefObjects : public ::testing::Test {
protected:
    // The manager outlives each test, so texts left by one test would become starting values in
    // the next.
    void SetUp() override { mgr().ClearTexts(); }
    void TearDown() override {
        mgr().ClearTexts();
        // The listener captures this fixture, so it has to go before the fixture does, or the
        // manager would call into a dead object. Zero means that Listen was not called.
        if (listener_) mgr().RemoveChangeListener(listener_);
    }
    static CAppPrefManager& mgr() { return CAppPrefManager::GetInstance(); }

    // Records the keys of every change notification.
    void Listen() {
        // Call this at most once per test: a second call would overwrite the id, and TearDown
        // could then remove only the later listener.
        listener_ = mgr().AddChangeListener([this](const VtlStringT& key) { heard_.push_back(key); });
    }
    // Gives nullopt for a key without a stored text, which keeps that case apart from a stored
    // empty text.
    std::optional<VtlStringT> Stored(const wchar_t* key) {
        VtlStringT text;
        if (!mgr().ReadStoredText(key, &text)) return std::nullopt;
        return text;
    }

    std::vector<VtlStringT> heard_;
    int listener_ = 0;
};

// A stored text that converts becomes the value; one that does not leaves
// the effective default (here the default source's "9", not the object's 7)
// in the entry, no longer marked as the default, so that GetValue gives it
// and release puts it in the text's place. A text that converts is not
// written back: the store keeps it as it was.
TEST_F(PrefObjects, StoredIntTextsConvertExactlyOrLeaveTheEffectiveDefault) {
    // The numeric edges show that overflow is refused, not wrapped: -2147483648 converts, while
    // one less throws, as does 2147483648.
    struct Case {
        const wchar_t* text;
        std::optional<int> converts; // nullopt: BadConversion
    } cases[] = {
        {L"42", 42},
        {L"+42", 42},
        {L"-42", -42},
        {L"-2147483648", INT32_MIN},
        {L"", std::nullopt},
        {L"-", std::nullopt},
        {L"+", std::nullopt},
        {L"4 2", std::nullopt},
        {L"0x10", std::nullopt},
        {L"2147483648", std::nullopt},
        {L"-2147483649", std::nullopt},
    };
    ConversionPolicy<int> policy;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text \"" << VtlPlatform::ToUtf8(c.text) << "\"");
        if (c.converts)
            EXPECT_EQ(VtlUtils::AnyCast<int>(policy.TextToValue(c.text)), *c.converts);
        else
            EXPECT_THROW(policy.TextToValue(c.text), BadConversion);

        // The previous round may have left its text or a written "9" under the same key, so each
        // case starts from a cleared manager.
        mgr().ClearTexts();
        mgr().WriteStoredText(L"T/Int", c.text);
        mgr().SetDefaultText(L"T/Int", L"9");
        {
            CAppPrefObject<int> pref(L"T", L"Int", 7);
            EXPECT_EQ(pref.GetValue(), c.converts.value_or(9));
        }
        // For example, "+42" reads as 42 yet stays "+42" in the store, while "0x10" throws, reads
        // as 9 and is replaced by "9".
        EXPECT_EQ(Stored(L"T/Int"), c.converts ? VtlStringT(c.text) : VtlStringT(L"9"));
    }
}

TEST_F(PrefObjects, StoredBoolTextsConvertExactlyOrLeaveTheEffectiveDefault) {
    struct Case {
        const wchar_t* text;
        std::optional<bool> converts;
    } cases[] = {
        {L"1", true}, {L"0", false}, {L"true", std::nullopt}, {L" 1", std::nullopt}, {L"", std::nullopt}};
    ConversionPolicy<bool> policy;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text \"" << VtlPlatform::ToUtf8(c.text) << "\"");
        if (c.converts)
            EXPECT_EQ(VtlUtils::AnyCast<bool>(policy.TextToValue(c.text)), *c.converts);
        else
            EXPECT_THROW(policy.TextToValue(c.text), BadConversion);

        // The same through a pending text, which wins over the value store.
        mgr().ClearTexts();
        mgr().SetPendingText(L"T/Bool", c.text);
        // The stored "0" is a decoy that differs from the default "1". With the pending text
        // "true", which does not convert, a result of true shows that the default was used and not
        // the store.
        mgr().WriteStoredText(L"T/Bool", L"0");
        mgr().SetDefaultText(L"T/Bool", L"1");
        {
            CAppPrefObject<bool> pref(L"T", L"Bool", false);
            EXPECT_FALSE(mgr().GetPendingText(L"T/Bool", nullptr)) << "a pending text is used once";
            EXPECT_EQ(pref.GetValue(), c.converts.value_or(true));
        }
        // Unlike a converted stored text, a converted pending text is written at release: pending
        // "1" overwrites the stored "0".
        EXPECT_EQ(Stored(L"T/Bool"), VtlStringT(c.converts.value_or(true) ? L"1" : L"0"));
    }
}

TEST_F(PrefObjects, PoliciesConvertToAndFromInt) {
    ConversionPolicy<bool> b;
    ConversionPolicy<int> i;
    ConversionPolicy<VtlStringT> s;
    int n = -1;
    VtlUtils::Any a;
    EXPECT_TRUE(b.ValueToInt(VtlPref::Detail::MakeAny(true), n));
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(b.IntToValue(-3, a));
    EXPECT_TRUE(VtlUtils::AnyCast<bool>(a)) << "any non-zero int is true";
    EXPECT_TRUE(i.IntToValue(-3, a));
    EXPECT_EQ(VtlUtils::AnyCast<int>(a), -3);
    // The string policy refuses int conversion in both directions, even for a text such as "5"
    // that looks like a number.
    EXPECT_FALSE(s.ValueToInt(VtlPref::Detail::MakeAny(VtlStringT(L"5")), n));
    EXPECT_FALSE(s.IntToValue(5, a));
    // Text passes through unchanged: the outer spaces and the semicolon are neither trimmed nor
    // treated as separators.
    EXPECT_EQ(s.TextToValue(L" a;b ") == VtlPref::Detail::MakeAny(VtlStringT(L" a;b ")), 1);
    EXPECT_EQ(i.ValueToText(VtlPref::Detail::MakeAny(-5)), VtlStringT(L"-5"));
    // The value must hold exactly the policy's type; a bool is not widened to int.
    EXPECT_THROW(i.ValueToText(VtlPref::Detail::MakeAny(true)), std::bad_cast);
    EXPECT_NE(dynamic_cast<ConversionPolicy<int>*>(i.Clone().get()), nullptr);
}

TEST_F(PrefObjects, SetValueNotifiesOnlyAChangeAndStoresItAtRelease) {
    Listen();
    {
        CAppPrefObject<VtlStringT> pref(L"T", L"Dir", VtlStringT(L"/a"));
        pref.SetValue(VtlStringT(L"/a"));
        EXPECT_TRUE(heard_.empty()) << "the current value: nothing";
        pref.SetValue(VtlStringT(L"/A"));
        EXPECT_EQ(heard_, std::vector<VtlStringT>{VtlStringT(L"T/Dir")}) << "texts differ in case";
        pref.SetValue(VtlStringT(L"/A"));
        EXPECT_EQ(heard_.size(), 1u);
        EXPECT_EQ(pref.GetValue(), VtlStringT(L"/A"));
        EXPECT_FALSE(Stored(L"T/Dir")) << "not before release";
    }
    EXPECT_EQ(Stored(L"T/Dir"), VtlStringT(L"/A"));

    // Left at its default, nothing is written.
    { CAppPrefObject<int> untouched(L"T", L"Untouched", 3); }
    EXPECT_FALSE(Stored(L"T/Untouched"));
}

TEST_F(PrefObjects, AValueEqualToTheDefaultIsStillWrittenBackWhenItCameFromAText) {
    // The value 5 equals the object's default, but the store does not have it yet. Skipping the
    // write because of that equality would lose the pending text, which is used only once.
    mgr().SetPendingText(L"T/Same", L"5");
    { CAppPrefObject<int> pref(L"T", L"Same", 5); }
    EXPECT_EQ(Stored(L"T/Same"), VtlStringT(L"5"));
}

TEST_F(PrefObjects, ObjectsOfOneKeyShareOneEntryReleasedByTheLast) {
    // Held by pointer so that this object can outlive the second one and be released at a chosen
    // point, with the store checked on both sides.
    auto first = std::make_unique<CAppPrefObject<int>>(L"T", L"Shared", 1);
    {
        CAppPrefObject<int> second(L"T", L"Shared", 2);
        EXPECT_EQ(mgr().GetRegistrationCount(L"T/Shared"), 2u);
        EXPECT_EQ(mgr().GetDefault<int>(L"T/Shared"), 1) << "the first registration's default";
        second.SetValue(7);
        EXPECT_EQ(first->GetValue(), 7);
    }
    EXPECT_EQ(mgr().GetRegistrationCount(L"T/Shared"), 1u);
    EXPECT_FALSE(Stored(L"T/Shared")) << "the entry is still held";
    EXPECT_EQ(first->GetValue(), 7);
    first.reset();
    EXPECT_FALSE(mgr().IsRegistered(L"T/Shared"));
    EXPECT_EQ(Stored(L"T/Shared"), VtlStringT(L"7"));
}

TEST_F(PrefObjects, GetValueOrGivesTheFallbackForADetachedObjectOrOneHoldingItsDefault) {
    Listen();
    CAppPrefObject<int> pref(L"T", L"Or", 4);
    EXPECT_EQ(pref.GetValueOr(8), 8) << "attached, holding its default";
    pref.SetValue(5);
    EXPECT_EQ(pref.GetValueOr(8), 5);

    // Unregistering by hand acts as the release: as the only registration it drops the entry and
    // writes the 5, while the object itself lives on detached and falls back to its own default,
    // 4.
    mgr().UnregisterPrefObject(&pref);
    EXPECT_FALSE(mgr().IsRegistered(L"T/Or"));
    EXPECT_EQ(pref.GetValueOr(8), 8) << "detached";
    EXPECT_EQ(pref.GetValue(), 4);
    // Forgets the notice of the earlier change, so that the check below judges SetValue(6) alone.
    heard_.clear();
    pref.SetValue(6);
    EXPECT_TRUE(heard_.empty()) << "a detached object sets nothing";
    EXPECT_EQ(Stored(L"T/Or"), VtlStringT(L"5"));
}

TEST_F(PrefObjects, MissingEntriesAndEntriesOfAnotherTypeRaise) {
    CAppPrefObject<int> number(L"T", L"Typed", 1);
    CAppPrefObject<VtlStringT> text(L"T", L"Typed", VtlStringT(L"x"));
    // The entry was created by the int object, yet the text object reads its own default "x". The
    // type mismatch shows only once a set value has to be cast.
    EXPECT_EQ(text.GetValue(), VtlStringT(L"x")) << "the shared entry still holds its default";
    number.SetValue(2);
    EXPECT_THROW(text.GetValue(), std::bad_cast);

    // Removes the entry behind the objects' backs. They are still attached, so access raises
    // PrefNotFound, whereas a detached object quietly gives its default.
    mgr().GetEntryTable().erase(VtlStringT(L"T/Typed"));
    EXPECT_THROW(number.GetValue(), PrefNotFound);
    EXPECT_THROW(number.SetValue(3), PrefNotFound);
    // Both objects withdraw without an entry.
}

// Clamps to 0..10 and accepts only values it left unchanged.
class ClampValidator final : public VtlPref::BaseValidator<int> {
public:
    // The value is changed in place even when it is refused: 50 becomes 10 and the result is
    // false, while 6 stays 6 and gives true. The second argument is ignored.
    bool ValidateValue(int& value, const int&) const override {
        int clamped = value < 0 ? 0 : (value > 10 ? 10 : value);
        bool ok = clamped == value;
        value = clamped;
        return ok;
    }
    std::unique_ptr<VtlPref::Validator> Clone() const override { return std::make_unique<ClampValidator>(); }
};

TEST_F(PrefObjects, ARejectedValueLeavesTheEntryAtItsDefault) {
    auto clamp = std::make_shared<ClampValidator>();
    mgr().WriteStoredText(L"T/Clamped", L"50");
    mgr().SetDefaultText(L"T/Clamped", L"-4"); // the effective default becomes 0
    Listen();
    {
        CAppPrefObject<int> pref(L"T", L"Clamped", 3, clamp);
        // The 3 is the object's own default, not the 0 made from the default text: an entry still
        // at its default lets the object answer with its own.
        EXPECT_EQ(pref.GetValue(), 3) << "a rejected stored value";
        pref.SetValue(20);
        EXPECT_EQ(pref.GetValue(), 3) << "a rejected set value";
        // One notification in total up to here, counting both the construction and the refused
        // set.
        EXPECT_EQ(heard_.size(), 1u);
        pref.SetValue(6);
        EXPECT_EQ(pref.GetValue(), 6);
    }
    EXPECT_EQ(Stored(L"T/Clamped"), VtlStringT(L"6"));

    // A provider stands in for the default.
    mgr().ClearTexts();
    // The provider's 11 wins over the 3 passed as default; the null argument means no validator.
    CAppPrefObject<int> provided(L"T", L"Provided", 3, nullptr, [] { return 11; });
    EXPECT_EQ(provided.GetValue(), 11);
}

TEST_F(PrefObjects, DelegatesReachTheValue) {
    CAppPrefObject<bool> pref(L"T", L"Delegates", true);
    pref.GetSetterDelegate()(false);
    EXPECT_FALSE(pref.GetGetterDelegate()());
    // The fallback is true, so getting false shows that the value set through the setter delegate
    // counts as no longer default.
    EXPECT_FALSE(pref.GetDefaultedGetterDelegate()(true));
    EXPECT_TRUE(pref.GetValueRuntimeType().IsSame(runtime_type<bool>::Instance()));
    // Inside typeid, bool() names a function type, taking nothing and returning bool, and not a
    // bool value.
    EXPECT_EQ(pref.GetGetterRuntimeType().ValueType(), typeid(bool()));
    EXPECT_EQ(pref.GetSetterRuntimeType().ValueType(), typeid(void(const bool&)));
}

// No object is created here; the test reads the ones that evk::Prefs hands out, so it relies on
// nothing having set them earlier in the process.
TEST_F(PrefObjects, TheLibrarysPreferencesAreRegisteredWithTheirDefaults) {
    EXPECT_EQ(evk::Prefs::UseGrayscaleColorProfile().GetKey(),
              VtlStringT(L"GrayscaleColorConversionDialog/UseGrayscaleColorProfile"));
    EXPECT_EQ(evk::Prefs::PaletteLastSaveDir().GetKey(), VtlStringT(L"Palettes/LastSaveDir"));
    EXPECT_EQ(evk::Prefs::PluginInitStartup().GetKey(), VtlStringT(L"PlugInFilters64/PluginInitStartup"));
    EXPECT_EQ(evk::Prefs::CMWarningChoice().GetKey(), VtlStringT(L"File Locations/CMWarningChoice"));
    EXPECT_TRUE(evk::Prefs::UseGrayscaleColorProfile().GetValue());
    EXPECT_EQ(evk::Prefs::PaletteLastSaveDir().GetValue(), VtlStringT());
    EXPECT_EQ(evk::Prefs::PluginInitStartup().GetValue(), 0);
    EXPECT_EQ(evk::Prefs::CMWarningChoice().GetValue(), 1);
    // A count of one shows that repeated calls of the accessor above reach the same object and do
    // not register another.
    EXPECT_EQ(mgr().GetRegistrationCount(evk::Prefs::kUseGrayscaleColorProfileKey), 1u);
}

} // namespace
