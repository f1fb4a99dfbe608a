// The headless runner reads bound properties again after each announcement,
// as a layout bound to the data source does.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "binding/datasource_templates.h"
#include "binding/properties.h"
#include "support/test_app.h"

namespace {

// Every getter logs its name; "Applied" has an effect (it copies the
// selection, as a list getter that applies its current entry does);
// "Chain" announces again from inside its getter; "Broken" throws.
class RereadDS : public DataSource<RereadDS> {
public:
    static constexpr const wchar_t* kDataSourceName = L"RereadDS";

    // The property names equal the strings that the getters log, so one expected list can be
    // compared both with the session's records and with ds.log.
    void FillDataSourceMap() {
        AddMemberProperty(this, this, L"Selection", &RereadDS::GetSelection, &RereadDS::SetSelection);
        AddReadOnlyMemberProperty(this, this, L"Applied", &RereadDS::GetApplied);
        AddReadOnlyMemberProperty(this, this, L"Other", &RereadDS::GetOther);
        AddReadOnlyMemberProperty(this, this, L"Chain", &RereadDS::GetChain);
        AddReadOnlyMemberProperty(this, this, L"Broken", &RereadDS::GetBroken);
        AddMemberCommand(this, this, L"Announce", &RereadDS::Announce);
    }

    int GetSelection() {
        log.push_back("Selection");
        return selection;
    }
    // The value is stored before the announcement, so a getter run by that announcement sees the
    // new selection. What is announced is whatever the test put in next, which need not include
    // Selection.
    void SetSelection(const int& v) {
        selection = v;
        UpdateListeners(next);
    }
    int GetApplied() {
        log.push_back("Applied");
        applied = selection;
        return applied;
    }
    double GetOther() {
        log.push_back("Other");
        return 1.5;
    }
    // The counter is tested and then lowered on each read, also below zero: with chains at 2, two
    // reads announce and the third does not. Tests therefore set it after their first, binding
    // read.
    int GetChain() {
        log.push_back("Chain");
        if (chains-- > 0) UpdateListeners(L"Chain,Other");
        return 0;
    }
    int GetBroken() {
        log.push_back("Broken");
        if (breakNow) throw std::runtime_error("getter failed");
        return 0;
    }
    void Announce() { UpdateListeners(next); }

    // applied starts at -1, which differs from the initial selection 0, so a value of 0 shows that
    // the getter ran.
    int selection = 0, applied = -1, chains = 0;
    bool breakNow = false;
    VtlStringT next = L"Selection";
    std::vector<std::string> log;
};

class Reread : public ::testing::Test {
protected:
    // Runs the player inside a modal dialog over a new child context and a new data source, so
    // bindings and logs do not carry over from one call to the next. The references passed to the
    // player, and the player captured by reference, are needed only until RunModalDialog returns.
    void Play(const std::function<void(DialogSession&, RereadDS&)>& player) {
        const WCmnUI_Guid dialog(L"0b7dd0a4-4f7e-4a63-9d4e-5a1f60c3b1e2");
        DataContext child(app.GetAppDataContext(), L"Reread");
        RereadDS* ds = AdoptDataSource(
            child.Get(), DataSource<RereadDS>::CreateDataSourceInstance(child.GetDataSourceProvider()));
        app.ui().RegisterDialogPlayer(dialog, [&](DialogSession& s) { player(s, *ds); });
        WCmnUI_Guid result;
        app.ui().RunModalDialog(result, dialog, child.Get());
        app.ui().UnregisterDialogPlayer(dialog);
    }
    // Gives the property names in the order they were read again; a read whose getter threw gets a
    // trailing "!", as in "Broken!".
    static std::vector<std::string> Names(const DialogSession& s) {
        std::vector<std::string> out;
        for (const auto& r : s.Rereads())
            out.push_back(VtlPlatform::ToUtf8(r.property.str()) + (r.failed ? "!" : ""));
        return out;
    }
    TestApplication app;
};

using Strings = std::vector<std::string>;

TEST_F(Reread, OnlyBoundPropertiesAreReadAgainInAnnouncementOrder) {
    struct Case {
        const wchar_t* announced;
        Strings reread;
    } cases[] = {
        {L"Selection", {}},                               // announced but never read: not bound
        {L"Other,Applied", {"Other", "Applied"}},         // announcement order
        {L"Applied,Other,Applied", {"Applied", "Other"}}, // each once
        {L"*", {"Applied", "Other"}},                     // all bound, in first-read order
        {L"Nothing,Other", {"Other"}},                    // unknown names are skipped
        {L"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VtlPlatform::ToUtf8(c.announced));
        Play([&](DialogSession& s, RereadDS& ds) {
            // Reading through the session is what binds a property. Selection is not read here, so
            // announcing it leads to no read.
            s.Get<int>(L"Applied");
            s.Get<double>(L"Other");
            s.Get<int>(L"Applied"); // read twice: bound once
            EXPECT_EQ(s.BoundProperties(&ds), (std::vector<VtlStringT>{L"Applied", L"Other"}));
            ds.next = c.announced;
            // Both records are emptied after the binding reads, so what follows comes from
            // Announce alone and its announcement has index 0.
            s.ClearAnnouncements();
            ds.log.clear();
            s.Call(L"Announce");
            EXPECT_EQ(Names(s), c.reread);
            EXPECT_EQ(ds.log, c.reread) << "the getters themselves ran";
            for (const auto& r : s.Rereads()) {
                EXPECT_EQ(r.source, VtlStringT(L"RereadDS"));
                EXPECT_EQ(r.announcement, 0u);
            }
        });
    }
}

TEST_F(Reread, AGetterWithAnEffectRunsAfterTheChange) {
    Play([&](DialogSession& s, RereadDS& ds) {
        EXPECT_EQ(s.Get<int>(L"Applied"), 0);
        ds.next = L"Selection,Applied";
        // Put stores 4 and then announces "Selection,Applied". Selection was written but never
        // read, so only Applied is read again, and it copies the 4.
        s.Put<int>(L"Selection", 4);
        EXPECT_EQ(ds.applied, 4) << "the bound getter applied the new selection";
        EXPECT_EQ(Names(s), (Strings{"Applied"}));
    });
}

TEST_F(Reread, AnnouncementsFromGettersWaitForTheCurrentOneAndLongChainsEnd) {
    Play([&](DialogSession& s, RereadDS& ds) {
        s.Get<int>(L"Chain");
        s.Get<double>(L"Other");
        // Set after the binding read, which has already lowered the counter. Announcement 0 reads
        // Chain (2 to 1) and queues number 1; that reads Chain (1 to 0), queues number 2, and
        // reads Other; number 2 reads Chain and Other and queues nothing. That makes five reads in
        // three announcements.
        ds.chains = 2;
        ds.next = L"Chain";
        s.ClearAnnouncements();
        ds.log.clear();
        s.Call(L"Announce");
        // Chain announces "Chain,Other" twice; each is read after the one before.
        EXPECT_EQ(ds.log, (Strings{"Chain", "Chain", "Other", "Chain", "Other"}));
        ASSERT_EQ(s.Announcements().size(), 3u);
        ASSERT_EQ(s.Rereads().size(), 5u);
        // Read 0 belongs to the first announcement, reads 1 and 2 to the second, and reads 3 and 4
        // to the third.
        EXPECT_EQ(s.Rereads()[1].announcement, 1u);
        EXPECT_EQ(s.Rereads()[4].announcement, 2u);

        ds.chains = 1000000; // would never end
        s.ClearAnnouncements();
        s.Call(L"Announce");
        // Only a span is checked, so the runner's exact limit may change within it. A follow-up
        // announcement gives two reads, so the span allows roughly 500 to 1000 announcements.
        EXPECT_LE(s.Rereads().size(), 2000u);
        EXPECT_GE(s.Rereads().size(), 1000u);
        // With the counter at 0, a later read of Chain cannot start another chain.
        ds.chains = 0;
    });
}

TEST_F(Reread, AGetterThatThrowsIsRecordedAndTheChangeCompletes) {
    Play([&](DialogSession& s, RereadDS& ds) {
        s.Get<int>(L"Broken");
        s.Get<double>(L"Other");
        // The getter must succeed once to be bound, so it starts to throw only after the first
        // reads. Broken was read first and "*" follows that order, so Other in the result shows
        // that the reads go on after the exception.
        ds.breakNow = true;
        ds.next = L"*";
        EXPECT_NO_THROW(s.Put<int>(L"Selection", 3));
        EXPECT_EQ(ds.selection, 3);
        EXPECT_EQ(Names(s), (Strings{"Broken!", "Other"}));
    });
}

} // namespace
