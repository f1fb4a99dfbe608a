// The paletted dialog's presets in "effects.ini" and the save-preset dialog,
// played through their registered names.
#include <deque>
#include <fstream>
#include <sstream>

#include "dialogs/paletted/presets.h"
#include "paletted_pages_fixture.h"
#include "platform/resources/resources.h"
#include "platform/uiframework/component.h"
#include "platform/win32/profile_testing.h"
#include "platform/win32/winbase.h"

namespace {

using namespace pages;
namespace P = evk::PalettedPresets;
namespace Msg = VtlComponent::MessageMgr;
const WCmnUI_Guid kSaveDialog(SavePresetDS::kDialogGuid);

class PresetsTest : public PalettedRunTest {
protected:
    void SetUp() override {
        PalettedRunTest::SetUp();
        Framework::Resources::AddString(P::kIndexKeyKey, L"Presets");
        Framework::Resources::AddString(P::kNamePrefixKey, L"Preset");
        Framework::Resources::AddString(P::kReservedNameKey, L"Last Used");
        Framework::Resources::AddString(P::kDefaultNameKey, L"My preset");
        const wchar_t* names[4] = {L"Standard", L"Smooth", L"16 Colours", L"4 Colours"};
        // Name i belongs to entry i + 1, so "Standard" is entry 1 and "4 Colours" is entry 4.
        // Entry 0 is kept for the reserved name.
        for (int i = 0; i < 4; ++i)
            Framework::Resources::AddString(P::kBuiltInNameKeys[i], names[i]);
        Framework::Resources::AddString(P::kDeleteQuestion, L"Delete %s?");
        // Runs at each opening of the save dialog and uses up one name. When the queue is empty it
        // returns without OnOk, which cancels. A test that queues one refused name therefore ends
        // by itself: the dialog comes back, finds nothing to type and is cancelled.
        app.ui().RegisterDialogPlayer(kSaveDialog, [this](DialogSession& s) {
            offered.push_back(s.Get<VtlStringT>(L"PresetText", L"SavePresetDS"));
            if (typed.empty()) return; // cancelled
            s.Put<VtlStringT>(L"PresetText", typed.front(), L"SavePresetDS");
            typed.pop_front();
            s.Call(L"OnOk", L"SavePresetDS");
        });
        // Questions without a queued answer are answered yes, so a test needs to queue answers
        // only where a no matters or where the reply should be explicit.
        Msg::SetConfirmationResponder([this](const Msg::Message& m) {
            questions.push_back(m.text);
            bool yes = answers.empty() ? true : answers.front();
            if (!answers.empty()) answers.pop_front();
            return yes;
        });
        Msg::ClearShownMessages();
    }
    // The responder and the save player both capture this, so they are removed before the fixture
    // goes away. The base part runs last because it resets the manager and deletes the scratch
    // home.
    void TearDown() override {
        Msg::SetConfirmationResponder({});
        app.ui().UnregisterDialogPlayer(kSaveDialog);
        Framework::Resources::Clear();
        PalettedRunTest::TearDown();
    }

    VtlStringT Read(const wchar_t* section, const wchar_t* key) {
        wchar_t buffer[400] = {};
        GetPrivateProfileStringW(section, key, L"<none>", buffer, 400, ini.c_str());
        return VtlStringT(buffer);
    }
    static std::vector<int> Indices(DialogSession& s) {
        std::vector<int> out;
        for (const WXmlNode& n : s.Get<WXmlNode>(L"PresetsList", kMain).GetNodes(WXPath(L".//itemData")))
            out.push_back(n.Attribute(L"index").GetInt(-1));
        return out;
    }
    static WXmlNode Item(DialogSession& s, int index) {
        for (const WXmlNode& n : s.Get<WXmlNode>(L"PresetsList", kMain).GetNodes(WXPath(L".//itemData")))
            if (n.Attribute(L"index").GetInt(-1) == index) return n;
        return WXmlNode();
    }
    // The settings file's bytes (empty when there is none).
    std::string Bytes() const {
        std::ifstream in(std::string(VtlPlatform::ToUtf8(ini.str())), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    void SetBytes(const std::string& bytes) const {
        std::ofstream(std::string(VtlPlatform::ToUtf8(ini.str())), std::ios::binary | std::ios::trunc)
            << bytes;
    }
    // The file's text (UTF-16LE after its mark).
    std::wstring Text() const {
        const std::string b = Bytes();
        std::wstring t;
        for (size_t i = 2; i + 1 < b.size(); i += 2)
            t += wchar_t(uint8_t(b[i]) | (uint8_t(b[i + 1]) << 8));
        return t;
    }
    size_t Warnings(const wchar_t* key) const {
        size_t n = 0;
        for (const auto& m : Msg::GetShownMessages())
            n += !m.confirmation && m.text == Framework::Resources::GetString(key);
        return n;
    }
    // Runs once and keeps the settings path the dialog used.
    int Open(std::function<void(DialogSession&)> player, ConvertToPalettedParams* rec = nullptr) {
        auto record = Record(2, 64);
        return Run(rec ? *rec : record, [&](DialogSession& s) {
            ini = VtlStringT(Main(s)->GetSettingsPath());
            player(s);
        });
    }

    VtlStringT ini;
    std::deque<VtlStringT> typed;
    std::vector<VtlStringT> offered;
    std::deque<bool> answers;
    std::vector<VtlStringT> questions;
};

TEST_F(PresetsTest, TheBuiltInPresetsAreOfferedAndWrittenWithTheFirstChange) {
    auto record = Record(2, 64);
    record.ditherType = 3;
    // A first opening that changes nothing leaves the file as it was.
    Open(
        [&](DialogSession& s) {
            EXPECT_EQ(Indices(s), (std::vector<int>{1, 2, 3, 4}));
            EXPECT_EQ(Main(s)->SelectedPresetIndex(), 1);
            EXPECT_EQ(s.Get<WXmlNode>(L"SelectedPresetItem", kMain).Attribute(L"text").GetString(),
                      VtlStringT(L"Standard"));
            // The readers' defaults, not the caller's values.
            EXPECT_EQ(Main(s)->GetRecord()->colors, 256);
            EXPECT_EQ(Main(s)->GetRecord()->ditherType, 0);
            EXPECT_EQ(Main(s)->GetRecord()->paletteType, 0);
            // A built-in preset chosen before it is written loads its values.
            s.Put<WXmlNode>(L"SelectedPresetItem", Item(s, 3), kMain);
            EXPECT_EQ(Main(s)->GetRecord()->colors, 16);
            EXPECT_EQ(Main(s)->GetRecord()->ditherType, 1);
            EXPECT_EQ(s.Get<double>(L"Smoothing", kOptions), 2.0);
            s.Call(L"OnReset", kMain);
            EXPECT_EQ(Main(s)->SelectedPresetIndex(), 1);
        },
        &record);
    const std::string untouched = Bytes();
    EXPECT_EQ(Read(L"EVK_ConvPal", L"Presets"), VtlStringT(L"<none>"));
    EXPECT_EQ(Read(L"EVK_ConvPal Standard", L"C2P_Colors"), VtlStringT(L"<none>"));

    // Accepted: the marker, the four presets and then entry 0.
    Open([&](DialogSession& s) {
        EXPECT_EQ(Indices(s), (std::vector<int>{1, 2, 3, 4}));
        s.Put<WXmlNode>(L"SelectedPresetItem", Item(s, 3), kMain);
        s.Call(L"OnOk", kMain);
    });
    EXPECT_NE(Bytes(), untouched);
    EXPECT_EQ(Read(L"EVK_ConvPal", L"Presets"), VtlStringT(L"1"));
    const wchar_t* names[4] = {L"Standard", L"Smooth", L"16 Colours", L"4 Colours"};
    const int colours[4] = {256, 256, 16, 4}, smoothing[4] = {0, 2, 2, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Read(L"EVK_ConvPal", (L"Preset" + std::to_wstring(i + 1)).c_str()), VtlStringT(names[i]));
        const std::wstring section = std::wstring(L"EVK_ConvPal ") + names[i];
        const std::pair<const wchar_t*, VtlStringT> keys[] = {
            {L"C2P_Smoothing", std::to_wstring(smoothing[i])},
            {L"C2P_Colors", std::to_wstring(colours[i])},
            {L"C2P_PaletteType", L"0"},
            {L"C2P_PaletteGUID", VtlUtils::Guid().ToString()},
            {L"C2P_DitherType", L"1"},
            {L"C2P_DitherIntensity", L"100"},
            {L"C2P_ColorSensitive", L"0"},
            {L"C2P_Importance", L"20"},
            {L"C2P_ToleranceL", L"500"},
            {L"C2P_ToleranceA", L"300"},
            {L"C2P_ToleranceB", L"300"},
            {L"C2P_MostImportantColor", L"5,255,255,255"}};
        for (const auto& [key, value] : keys)
            EXPECT_EQ(Read(section.c_str(), key), value) << names[i] << key;
    }
    EXPECT_EQ(Read(L"EVK_ConvPal", L"Preset0"), VtlStringT(L"Last Used"));
    EXPECT_EQ(Read(L"EVK_ConvPal", L"Preset5"), VtlStringT(L"<none>"));
    EXPECT_EQ(Read(L"EVK_ConvPal Last Used", L"C2P_Colors"), VtlStringT(L"16"));
    // The index section first, its keys in entry order, then the sections.
    const std::wstring text = Text();
    size_t at = 0;
    for (const wchar_t* line :
         {L"[EVK_ConvPal]", L"Presets=1", L"Preset1=Standard", L"Preset2=Smooth", L"Preset3=16 Colours",
          L"Preset4=4 Colours", L"Preset0=Last Used", L"[EVK_ConvPal Standard]", L"[EVK_ConvPal Smooth]",
          L"[EVK_ConvPal 16 Colours]", L"[EVK_ConvPal 4 Colours]", L"[EVK_ConvPal Last Used]"}) {
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::wstring::npos) << VtlPlatform::ToUtf8(line);
        at = found;
    }
    Open([&](DialogSession& s) {
        EXPECT_EQ(Indices(s), (std::vector<int>{2, 3, 4, 1, 0}));
        EXPECT_EQ(Main(s)->SelectedPresetIndex(), 0);
        EXPECT_EQ(Main(s)->GetRecord()->colors, 16);
    });
}

// Deleting is a change too; the next opening reads entry 1 from the file.
TEST_F(PresetsTest, ADeleteWritesTheBuiltInPresetsFirst) {
    Open([&](DialogSession& s) {
        s.Put<WXmlNode>(L"SelectedPresetItem", Item(s, 4), kMain);
        s.Call(L"OnDelete", kMain);
        EXPECT_EQ(Indices(s), (std::vector<int>{2, 3, 1}));
    });
    EXPECT_EQ(Read(L"EVK_ConvPal", L"Preset4"), VtlStringT(L"<none>"));
    EXPECT_EQ(Read(L"EVK_ConvPal 4 Colours", L"C2P_Colors"), VtlStringT(L"<none>"));
    EXPECT_EQ(Read(L"EVK_ConvPal Smooth", L"C2P_Smoothing"), VtlStringT(L"2"));
    Open([&](DialogSession& s) {
        EXPECT_EQ(Indices(s), (std::vector<int>{2, 3, 1}));
        EXPECT_EQ(Main(s)->SelectedPresetIndex(), 1);
        EXPECT_EQ(Main(s)->GetRecord()->ditherType, 1);
        EXPECT_EQ(s.Get<double>(L"Colors", kOptions), 256.0);
    });
}

// The steps build on each other within one dialog run, so their order matters. The first, accepted
// run exists to create entry 0, from which the saving below starts.
TEST_F(PresetsTest, SaveResetAndDeleteEntryTwo) {
    Open([](DialogSession& s) { s.Call(L"OnOk", kMain); }); // entries 0 to 4
    Open([&](DialogSession& s) {
        EXPECT_EQ(Indices(s), (std::vector<int>{2, 3, 4, 1, 0}));
        // Saving from the reserved entry proposes the default name; a new name is entry 5.
        s.Put<double>(L"Colors", 40.0, kOptions);
        // The colours and the importance are edited on different pages, and both must end up in
        // the one saved section.
        s.Put<double>(L"Importance", 77.0, kRange);
        // The blanks around the name are removed: the key and the section below hold "Forty".
        typed = {L"  Forty  "};
        s.Call(L"OnSave", kMain);
        EXPECT_EQ(offered.back(), VtlStringT(L"My preset"));
        EXPECT_EQ(Indices(s), (std::vector<int>{2, 3, 4, 1, 0, 5}));
        EXPECT_EQ(Main(s)->SelectedPresetIndex(), 5);
        EXPECT_EQ(Read(L"EVK_ConvPal", L"Preset5"), VtlStringT(L"Forty"));
        EXPECT_EQ(Read(L"EVK_ConvPal Forty", L"C2P_Colors"), VtlStringT(L"40"));
        EXPECT_EQ(Read(L"EVK_ConvPal Forty", L"C2P_Importance"), VtlStringT(L"77"));

        // Overwrite in another case: no is asked again, yes rewrites without a new entry.
        s.Put<double>(L"Colors", 41.0, kOptions);
        // "FORTY" matches the stored "Forty" without regard to case, so the first question
        // appears. The no reopens the save dialog, "forty" raises the second question, and the yes
        // writes 41 into the existing section, which keeps its spelling.
        answers = {false, true};
        typed = {L"FORTY", L"forty"};
        s.Call(L"OnSave", kMain);
        EXPECT_EQ(questions.size(), 2u);
        EXPECT_EQ(offered.back(), VtlStringT(L"Forty")); // every attempt starts from the initial name
        EXPECT_EQ(Indices(s), (std::vector<int>{2, 3, 4, 1, 0, 5}));
        EXPECT_EQ(Read(L"EVK_ConvPal Forty", L"C2P_Colors"), VtlStringT(L"41"));

        // Reset: the defaults with entry 1 selected; entry 1's values are not loaded.
        s.Call(L"OnReset", kMain);
        // Dither type 0 is the default, while entry 1 stores 1. That is how the test sees that the
        // selection moved to entry 1 without loading it.
        EXPECT_EQ(Main(s)->SelectedPresetIndex(), 1);
        EXPECT_EQ(Main(s)->GetRecord()->ditherType, 0);
        EXPECT_EQ(Main(s)->GetRecord()->colors, 256);
        EXPECT_NE(Main(s)->GetRecord()->palette, nullptr); // the next render made one

        // Delete entry 2: the highest entry's name moves to key 2.
        questions.clear();
        // Before the deletion the entries are 0 to 5. "Smooth" leaves key 2, "Forty" moves there
        // from key 5, and key 5 disappears, so the numbers stay 0 to 4 without a gap. The value
        // section of "Forty" doesn't move, because sections go by name and not by number.
        s.Put<WXmlNode>(L"SelectedPresetItem", Item(s, 2), kMain);
        s.Call(L"OnDelete", kMain);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], VtlStringT(L"Delete Smooth?"));
        EXPECT_EQ(Read(L"EVK_ConvPal", L"Preset2"), VtlStringT(L"Forty"));
        EXPECT_EQ(Read(L"EVK_ConvPal", L"Preset5"), VtlStringT(L"<none>"));
        EXPECT_EQ(Read(L"EVK_ConvPal Smooth", L"C2P_Colors"), VtlStringT(L"<none>"));
        EXPECT_EQ(Read(L"EVK_ConvPal Forty", L"C2P_Colors"), VtlStringT(L"41"));
        EXPECT_EQ(Indices(s), (std::vector<int>{2, 3, 4, 1, 0}));
        EXPECT_EQ(Main(s)->SelectedPresetIndex(), 0);

        // Entries 0 and 1 cannot be deleted.
        for (int entry : {0, 1}) {
            // With the answers used up, a question would be answered yes. The unchanged list thus
            // shows that these two entries are refused with a warning, not spared by a no.
            s.Put<WXmlNode>(L"SelectedPresetItem", Item(s, entry), kMain);
            s.Call(L"OnDelete", kMain);
        }
        EXPECT_EQ(Warnings(P::kDeleteReservedWarning), 1u);
        EXPECT_EQ(Warnings(P::kDeleteFirstWarning), 1u);
        EXPECT_EQ(Indices(s), (std::vector<int>{2, 3, 4, 1, 0}));
    });
}

// Another run on the same file saves and deletes presets while this dialog is
// open: its entries are neither overwritten nor cut off from the list by this
// dialog's saves and deletes, and the list shows them after a change.
TEST_F(PresetsTest, PresetsOfAnotherRunOnTheFileAreKept) {
    Open([](DialogSession& s) { s.Call(L"OnOk", kMain); }); // entries 0 to 4
    auto other = [this](int entry, const wchar_t* name) {
        const std::wstring section = std::wstring(L"EVK_ConvPal ") + name;
        ASSERT_TRUE(WritePrivateProfileStringW(section.c_str(), L"C2P_Colors", L"7", ini.c_str()));
        ASSERT_TRUE(WritePrivateProfileStringW(L"EVK_ConvPal", (L"Preset" + std::to_wstring(entry)).c_str(),
                                               name, ini.c_str()));
    };
    Open([&](DialogSession& s) {
        EXPECT_EQ(Indices(s), (std::vector<int>{2, 3, 4, 1, 0}));
        other(5, L"Theirs");
        s.Put<double>(L"Colors", 40.0, kOptions);
        typed = {L"Mine"};
        s.Call(L"OnSave", kMain);
        EXPECT_EQ(Read(L"EVK_ConvPal", L"Preset5"), VtlStringT(L"Theirs"));
        EXPECT_EQ(Read(L"EVK_ConvPal", L"Preset6"), VtlStringT(L"Mine"));
        EXPECT_EQ(Read(L"EVK_ConvPal Mine", L"C2P_Colors"), VtlStringT(L"40"));
        EXPECT_EQ(Indices(s), (std::vector<int>{2, 3, 4, 5, 6, 1, 0}));
        EXPECT_EQ(Main(s)->SelectedPresetIndex(), 6);
        EXPECT_EQ(Item(s, 6).Attribute(L"text").GetString(), VtlStringT(L"Mine"));

        // A name that the other run saved meanwhile keeps its one entry.
        other(7, L"Extra");
        other(8, L"Both");
        typed = {L"both"};
        s.Call(L"OnSave", kMain);
        EXPECT_EQ(Read(L"EVK_ConvPal", L"Preset7"), VtlStringT(L"Extra"));
        EXPECT_EQ(Read(L"EVK_ConvPal", L"Preset8"), VtlStringT(L"both"));
        EXPECT_EQ(Read(L"EVK_ConvPal", L"Preset9"), VtlStringT(L"<none>"));
        EXPECT_EQ(Read(L"EVK_ConvPal Both", L"C2P_Colors"), VtlStringT(L"40"));
        EXPECT_EQ(Main(s)->SelectedPresetIndex(), 8);
        EXPECT_EQ(Indices(s), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 1, 0}));

        // The other run adds entry 9; deleting entry 2 here moves the file's
        // last entry into it, so every other entry stays listed.
        other(9, L"Later");
        questions.clear();
        s.Put<WXmlNode>(L"SelectedPresetItem", Item(s, 2), kMain);
        s.Call(L"OnDelete", kMain);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(Read(L"EVK_ConvPal", L"Preset2"), VtlStringT(L"Later"));
        EXPECT_EQ(Read(L"EVK_ConvPal", L"Preset8"), VtlStringT(L"both"));
        EXPECT_EQ(Read(L"EVK_ConvPal", L"Preset9"), VtlStringT(L"<none>"));
        EXPECT_EQ(Indices(s), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 1, 0}));
    });
}

TEST_F(PresetsTest, RefusedNamesAreWarnedAndAskedAgain) {
    const struct {
        const wchar_t* name;
        const wchar_t* warning;
    } cases[] = {{L"last USED", P::kReservedNameWarning},
                 {L"  Last Used ", P::kReservedNameWarning},
                 {L"a[b", P::kBadNameWarning},
                 {L"x]", P::kBadNameWarning},
                 {L"line\nbreak", P::kBadNameWarning},
                 {L"tab\tname", P::kBadNameWarning},
                 {L"   ", P::kBadNameWarning},
                 {L"bell\x07", P::kBadNameWarning},
                 {L"c1\x85", P::kBadNameWarning},
                 {L"half\xD800", P::kBadNameWarning},
                 {L"", nullptr}}; // an empty name ends the save without a word
    Open([&](DialogSession& s) {
        for (const auto& c : cases) {
            Msg::ClearShownMessages();
            offered.clear();
            typed = {c.name}; // then the dialog is cancelled
            s.Call(L"OnSave", kMain);
            if (c.warning) {
                EXPECT_EQ(Warnings(c.warning), 1u) << c.name;
            }
            EXPECT_EQ(Msg::GetShownMessages().size(), c.warning ? 1u : 0u) << c.name;
            EXPECT_EQ(offered.size(), c.warning ? 2u : 1u) << c.name;        // asked again after a warning
            EXPECT_EQ(Indices(s), (std::vector<int>{1, 2, 3, 4})) << c.name; // as made at this opening
        }
    });
    EXPECT_EQ(Read(L"EVK_ConvPal", L"Preset5"), VtlStringT(L"<none>"));
}

TEST_F(PresetsTest, LongNamesAreCutBeforeTheyAreCompared) {
    const std::wstring base(P::kNameLength, L'n');
    Open([&](DialogSession& s) {
        // Typed as P::kNameLength times n plus "first". The tail is cut off, and key 5 holds just
        // the n's.
        typed = {VtlStringT(base + L"first")};
        s.Call(L"OnSave", kMain);
        EXPECT_EQ(Read(L"EVK_ConvPal", L"Preset5"), VtlStringT(base));
        // A second long name with the same first 39 characters is the same preset.
        answers = {true};
        typed = {VtlStringT(base + L"second")};
        s.Call(L"OnSave", kMain);
        // The question proves that the comparison used the shortened name. Comparing the full
        // texts would have found two different names and added an entry 6 whose section name is
        // the same.
        EXPECT_EQ(questions.size(), 1u);
        EXPECT_EQ(Indices(s), (std::vector<int>{1, 2, 3, 4, 5}));
    });
}

TEST_F(PresetsTest, TheSelectionTakesTheStoredItemsSection) {
    Open([&](DialogSession& s) {
        // A deep copy, so the changes below don't touch the dialog's own list.
        WXmlNode forged = Item(s, 3).Clone(true);
        forged.Attribute(L"section").SetString(L"EVK_ConvPal Standard");
        s.Put<WXmlNode>(L"SelectedPresetItem", forged, kMain);
        // The forged item claims the section of "Standard" with 256 colours but carries index 3.
        // The dialog looks the index up in its own list and loads "16 Colours" with 16.
        EXPECT_EQ(Main(s)->CurrentPresetSection(), VtlStringT(L"EVK_ConvPal 16 Colours"));
        EXPECT_EQ(Main(s)->GetRecord()->colors, 16);
        // An index the list does not hold changes nothing.
        forged.Attribute(L"index").SetInt(42);
        s.Put<WXmlNode>(L"SelectedPresetItem", forged, kMain);
        EXPECT_EQ(Main(s)->SelectedPresetIndex(), 3);
    });
}

TEST_F(PresetsTest, ColourTextsReadAsTheirModelOrKeepTheColour) {
    const struct {
        const wchar_t* text;
        bool red; // reads as RGB red
        bool kept;
    } cases[] = {{L"5,255,0,0", true, false},
                 {L"5,255,0", false, true},
                 {L"", false, true},
                 {L"3,1,2,3", false, false}};
    Open([](DialogSession& s) { s.Call(L"OnOk", kMain); });
    Open([&](DialogSession& s) {
        for (const auto& c : cases) {
            WritePrivateProfileStringW(L"EVK_ConvPal Last Used", L"C2P_MostImportantColor", c.text,
                                       ini.c_str());
            Main(s)->GetRecord()->mostImportantColor.MakeGRAY(9);
            Main(s)->LoadPresetValues();
            const CLR_COLORSPEC& got = Main(s)->GetRecord()->mostImportantColor;
            CLR_COLORSPEC red, gray;
            red.MakeRGB(255, 0, 0);
            gray.MakeGRAY(9);
            const CLR_COLORSPEC expected = c.red ? red : c.kept ? gray : CLR_COLORSPEC();
            EXPECT_TRUE(got == expected) << c.text;
        }
    });
}

// Without texts for the keys the prefix is a GUID text cut to 19 characters:
// the entry numbers still make keys of their own.
TEST_F(PresetsTest, EntryKeysStayDistinctWhateverThePrefix) {
    Framework::Resources::Clear();
    Open([](DialogSession& s) { s.Call(L"OnOk", kMain); });
    Open([&](DialogSession& s) { EXPECT_EQ(Indices(s), (std::vector<int>{2, 3, 4, 1, 0})); });
    const std::wstring prefix = std::wstring(P::kNamePrefixKey).substr(0, 19);
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(Read(L"EVK_ConvPal", (prefix + std::to_wstring(k)).c_str()),
                  VtlStringT(std::wstring(P::kBuiltInNameKeys[k - 1])));
}

// Every accepted name comes back from the file as it was stored: names the
// profile reader would take quotes from, blanks around names and the cut at
// the stored length (trimmed again, so it never ends in a blank).
TEST_F(PresetsTest, AcceptedNamesRoundTripThroughTheFile) {
    Framework::Resources::AddString(P::kBuiltInNameKeys[0], L"Default");
    const std::wstring n38(38, L'n');
    const struct {
        std::wstring typed, stored;
    } cases[] = {
        {L"\"Default\"", L"\"Default\""},
        {L"\"Quoted\"", L"\"Quoted\""},
        {L"'single'", L"'single'"},
        {L"say \"hi\" twice", L"say \"hi\" twice"},
        {L"\"a\" and \"b\"", L"\"a\" and \"b\""},
        {L"'mixed\"", L"'mixed\""},
        {L"\"\"", L"\"\""},
        {L"  \"padded\"  ", L"\"padded\""},
        {L"\"" + std::wstring(37, L'q') + L"\"", L"\"" + std::wstring(37, L'q') + L"\""},
        {std::wstring(39, L'x') + L"yz", std::wstring(39, L'x')},
        {n38 + L" tail", n38},              // the 39-character cut ends in a blank
        {L"a" + n38 + L" ", L"a" + n38},    // 40 characters with a trailing blank
        {L"\"" + n38 + L"\"", L"\"" + n38}, // the cut leaves one quote
    };
    Open([&](DialogSession& s) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            s.Put<double>(L"Colors", double(10 + i), kOptions);
            typed = {VtlStringT(cases[i].typed)};
            s.Call(L"OnSave", kMain);
            EXPECT_EQ(Main(s)->SelectedPresetIndex(), int(5 + i)) << i;
            EXPECT_EQ(s.Get<WXmlNode>(L"SelectedPresetItem", kMain).Attribute(L"text").GetString(),
                      VtlStringT(cases[i].stored))
                << i;
        }
    });
    // Only the names that need it are stored in an extra pair of quotes.
    const std::wstring text = Text();
    EXPECT_NE(text.find(L"=\"\"Default\"\"\r\n"), std::wstring::npos);
    EXPECT_NE(text.find(L"=\"'single'\"\r\n"), std::wstring::npos);
    EXPECT_NE(text.find(L"=say \"hi\" twice\r\n"), std::wstring::npos);
    EXPECT_NE(text.find(L"Preset1=Default\r\n"), std::wstring::npos);
    Open([&](DialogSession& s) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            const WXmlNode item = Item(s, int(5 + i));
            ASSERT_TRUE(item.IsValid()) << i;
            EXPECT_EQ(item.Attribute(L"text").GetString(), VtlStringT(cases[i].stored)) << i;
            s.Put<WXmlNode>(L"SelectedPresetItem", item, kMain);
            EXPECT_EQ(Main(s)->GetRecord()->colors, int(10 + i)) << i;
        }
        // Deleting each removes its own section; entry 1 keeps its values.
        for (size_t i = std::size(cases); i-- > 0;) {
            s.Put<WXmlNode>(L"SelectedPresetItem", Item(s, int(5 + i)), kMain);
            s.Call(L"OnDelete", kMain);
            EXPECT_EQ(Read((L"EVK_ConvPal " + cases[i].stored).c_str(), L"C2P_Colors"), VtlStringT(L"<none>"))
                << i;
        }
        EXPECT_EQ(Indices(s), (std::vector<int>{2, 3, 4, 1}));
    });
    EXPECT_EQ(Read(L"EVK_ConvPal Default", L"C2P_Colors"), VtlStringT(L"256"));
    EXPECT_EQ(Read(L"EVK_ConvPal Default", L"C2P_DitherType"), VtlStringT(L"1"));
}

// The three tolerances (and the importance) each go to their own key and come
// back to their own value of the colour-range page.
TEST_F(PresetsTest, ASavedPresetKeepsEachTolerance) {
    Open([&](DialogSession& s) {
        s.Put<double>(L"Importance", -40.9, kRange);
        s.Put<double>(L"Lightness", 530.0, kRange);
        s.Put<double>(L"GreenRedAxis", 410.7, kRange);
        s.Put<double>(L"BlueYellowAxis", 620.0, kRange);
        typed = {L"Axes"};
        s.Call(L"OnSave", kMain);
    });
    EXPECT_EQ(Read(L"EVK_ConvPal Axes", L"C2P_Importance"), VtlStringT(L"-40"));
    EXPECT_EQ(Read(L"EVK_ConvPal Axes", L"C2P_ToleranceL"), VtlStringT(L"530"));
    EXPECT_EQ(Read(L"EVK_ConvPal Axes", L"C2P_ToleranceA"), VtlStringT(L"410"));
    EXPECT_EQ(Read(L"EVK_ConvPal Axes", L"C2P_ToleranceB"), VtlStringT(L"620"));
    Open([&](DialogSession& s) {
        s.Put<WXmlNode>(L"SelectedPresetItem", Item(s, 5), kMain);
        EXPECT_EQ(Main(s)->GetRecord()->toleranceA, 410);
        EXPECT_EQ(Main(s)->GetRecord()->toleranceB, 620);
        EXPECT_EQ(s.Get<double>(L"Importance", kRange), -40.0);
        EXPECT_EQ(s.Get<double>(L"Lightness", kRange), 530.0);
        EXPECT_EQ(s.Get<double>(L"GreenRedAxis", kRange), 410.0);
        EXPECT_EQ(s.Get<double>(L"BlueYellowAxis", kRange), 620.0);
    });
}

// A save that ends at any of its writes (the write fails and nothing after it
// is written, as when the program ends there) lists no preset without all of
// its keys. The file before the failing write holds the keys written so far;
// writes that change nothing write no file, so those keys are laid in first.
TEST_F(PresetsTest, ASaveCutShortListsNoPresetWithoutItsKeys) {
    Open([](DialogSession& s) { s.Call(L"OnOk", kMain); });
    const std::string base = Bytes();
    std::vector<std::pair<std::wstring, std::wstring>> keys; // the values a save of "Cut" writes
    Open([&](DialogSession& s) {
        typed = {L"Cut"};
        s.Call(L"OnSave", kMain);
    });
    wchar_t names[2000] = {};
    GetPrivateProfileStringW(L"EVK_ConvPal Cut", nullptr, L"", names, 2000, ini.c_str());
    for (const wchar_t* k = names; *k; k += std::wcslen(k) + 1)
        keys.emplace_back(k, Read(L"EVK_ConvPal Cut", k).str());
    ASSERT_EQ(keys.size(), 12u);

    for (size_t written = 0; written <= keys.size(); ++written) {
        SetBytes(base);
        for (size_t k = 0; k < written; ++k)
            WritePrivateProfileStringW(L"EVK_ConvPal Cut", keys[k].first.c_str(), keys[k].second.c_str(),
                                       ini.c_str());
        Open([&](DialogSession& s) {
            Win32Testing::FailNextProfileWriteAfter(7);
            typed = {L"Cut"};
            s.Call(L"OnSave", kMain);
            EXPECT_EQ(Indices(s), (std::vector<int>{2, 3, 4, 1, 0})) << written;
            EXPECT_EQ(Main(s)->CurrentPresetSection(), VtlStringT(L"EVK_ConvPal Last Used")) << written;
        });
        EXPECT_EQ(Read(L"EVK_ConvPal", L"Preset5"), VtlStringT(L"<none>")) << written;
        // Nothing was written after the write that failed.
        for (size_t k = 0; k < keys.size(); ++k)
            EXPECT_EQ(Read(L"EVK_ConvPal Cut", keys[k].first.c_str()),
                      VtlStringT(k < written ? keys[k].second : L"<none>"))
                << written << " " << k;
    }
    // The same save without a failure lists the preset with all its keys.
    Open([&](DialogSession& s) {
        typed = {L"Cut"};
        s.Call(L"OnSave", kMain);
        EXPECT_EQ(Indices(s), (std::vector<int>{2, 3, 4, 1, 0, 5}));
    });
    EXPECT_EQ(Read(L"EVK_ConvPal", L"Preset5"), VtlStringT(L"Cut"));
}

// The first change of a file without presets writes the built-in presets
// with it. Cut short at any of its writes, it lists no preset without all
// twelve of its keys; done, it lists the four and the last-used entry.
TEST_F(PresetsTest, AFirstChangeCutShortListsNoBuiltInPresetWithoutItsKeys) {
    auto keysOf = [&](const std::wstring& section) {
        wchar_t names[2000] = {};
        GetPrivateProfileStringW(section.c_str(), nullptr, L"", names, 2000, ini.c_str());
        size_t n = 0;
        for (const wchar_t* k = names; *k; k += std::wcslen(k) + 1)
            ++n;
        return n;
    };
    for (size_t writes = 0; writes <= 12; ++writes) {
        SCOPED_TRACE(writes);
        if (!ini.IsEmpty()) std::filesystem::remove(std::filesystem::path(ini.str()));
        Open([&](DialogSession& s) {
            Win32Testing::FailProfileWriteAfter(writes, 7);
            s.Call(L"OnOk", kMain);
        });
        Win32Testing::FailProfileWriteAfter(0, SIZE_MAX);
        int listed = 0;
        for (int k = 0; k <= 8; ++k) {
            const VtlStringT name = Read(L"EVK_ConvPal", (L"Preset" + std::to_wstring(k)).c_str());
            if (name == VtlStringT(L"<none>")) continue;
            ++listed;
            EXPECT_EQ(keysOf(L"EVK_ConvPal " + name.str()), 12u) << VtlPlatform::ToUtf8(name.str());
        }
        EXPECT_TRUE(listed == 0 || listed == 5) << listed;
        if (writes > 0) {
            EXPECT_EQ(listed, 5) << "the change needs one write";
        }
    }
}

} // namespace
