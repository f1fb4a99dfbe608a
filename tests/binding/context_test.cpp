// Named child contexts: joined by name, destroyed with their last handle,
// their data sources destroyed in reverse order of adoption.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "binding/datasource_templates.h"
#include "support/test_app.h"

namespace {

// Checks how handles share a named context, how a context owns the data sources given to it, how
// services are found through parents, and how the headless user-interface manager queues delegates
// and runs dialogs. Destruction is observed through this pointer: while it is set, a TrackedDS
// appends its id to the vector as it is destroyed. The vector is a local of the test, so the
// pointer is set before the first source is created and cleared before the test returns.
std::vector<int>* g_destroyed = nullptr;

class TrackedDS : public DataSource<TrackedDS> {
public:
    static constexpr const wchar_t* kDataSourceName = L"TrackedDS";
    explicit TrackedDS(int id = 0) : id_(id) {}
    ~TrackedDS() override {
        if (g_destroyed) g_destroyed->push_back(id_);
    }
    void FillDataSourceMap() {}
    int id_;
};

TEST(DataContextTest, HandlesJoinByNameAndDestroyInReverseOrder) {
    TestApplication app;
    std::vector<int> destroyed;
    g_destroyed = &destroyed;
    {
        // Held in an optional so that this one handle can be dropped in the middle of the scope
        // while joined stays alive.
        std::optional<DataContext> first;
        first.emplace(app.GetAppDataContext(), L"Dialog");
        DataContext joined(app.GetAppDataContext(), L"Dialog");
        DataContext other(app.GetAppDataContext(), L"Other");
        EXPECT_EQ(first->Get(), joined.Get());
        EXPECT_NE(first->Get(), other.Get());
        EXPECT_EQ(first->GetParentContext(), app.GetAppDataContext());
        for (int i = 1; i <= 3; ++i)
            ASSERT_NE(first->AddDataSource(new TrackedDS(i)), nullptr);
        // a data source given up survives its context
        auto* keep = new TrackedDS(9);
        first->AddDataSource(keep);
        // Removal hands ownership back to the test, which deletes the source itself below. A
        // second removal finds nothing and reports false.
        EXPECT_TRUE(first->RemoveDataSource(keep));
        EXPECT_FALSE(first->RemoveDataSource(keep));
        // a refused data source stays the caller's
        EXPECT_EQ(first->AddDataSource(nullptr), nullptr);
        {
            DataContext tmp = *first; // another handle
        }
        EXPECT_TRUE(destroyed.empty());
        first.reset(); // drop one handle, keep 'joined'
        EXPECT_TRUE(destroyed.empty());
        EXPECT_TRUE(DataContext::HasLiveChild(app.GetAppDataContext(), L"Dialog"));
        delete keep;
        // Deleting keep has just recorded 9; without this the final list would start with 9
        // instead of 3.
        destroyed.clear();
    }
    // Leaving the block destroyed joined, the last handle to "Dialog". Sources 1, 2, 3 were
    // adopted in that order, so they go as 3, 2, 1.
    EXPECT_EQ(destroyed, (std::vector<int>{3, 2, 1}));
    EXPECT_FALSE(DataContext::HasLiveChild(app.GetAppDataContext(), L"Dialog"));
    g_destroyed = nullptr;
}

TEST(DataContextTest, ServicesAreFoundThroughParents) {
    TestApplication app;
    struct Service : IVantelGeneric {
        // The service is a local variable, so Destroy must not delete it.
        void Destroy() override {}
    } palettes;
    app.root().RegisterService(L"PaletteMgr", &palettes);
    DataContext child(app.GetAppDataContext(), L"A");
    // The service sits on the root, two levels up from here, so the lookup has to pass through "A"
    // as well.
    DataContext grandchild(child.Get(), L"B");
    EXPECT_EQ(grandchild.FindService(L"PaletteMgr"), &palettes);
    EXPECT_EQ(grandchild.FindService(L"Nothing"), nullptr);
    EXPECT_EQ(grandchild.GetUserInterfaceMgr(), &app.ui());
}

TEST(UserInterfaceMgrTest, PostedDelegatesRunOnTheUiThreadUnlessReleased) {
    HeadlessUserInterfaceMgr ui;
    int ran = 0;
    // The returned handle keeps the call pending. The next one is discarded, so its temporary
    // handle dies at the end of the statement and withdraws the call.
    auto kept = ui.PostDelegate(VtlUtils::Delegate<void()>::FromCallable([&] { ++ran; }));
    ui.PostDelegate(VtlUtils::Delegate<void()>::FromCallable([&] { ran += 100; })); // released at once
    PostedCallHandle fromThread;
    std::thread t([&] {
        fromThread = ui.PostDelegate(VtlUtils::Delegate<void()>::FromCallable([&] { ran += 10; }));
        EXPECT_EQ(ui.ProcessPendingCalls(), 0u); // not the user-interface thread
    });
    // fromThread is written by the worker, so the join has to come before the queue is examined
    // and run here.
    t.join();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(ui.PendingCallCount(), 2u);
    EXPECT_EQ(ui.ProcessPendingCalls(), 2u);
    // 1 from the kept call plus 10 from the thread's; the withdrawn call would have added 100.
    EXPECT_EQ(ran, 11);
    EXPECT_EQ(ui.ProcessPendingCalls(), 0u);
}

TEST(UserInterfaceMgrTest, CloseEndsTheRunAndElementsReportOpen) {
    TestApplication app;
    const WCmnUI_Guid dialog(L"aaaaaaaa-0000-0000-0000-000000000001");
    const WCmnUI_Guid popup(L"aaaaaaaa-0000-0000-0000-000000000002");
    bool openInside = false, closedAfter = false;
    // The player runs inside RunModalDialog, so the locals it captures by reference are alive and
    // already set when that call returns.
    app.ui().RegisterDialogPlayer(dialog, [&](DialogSession& s) {
        openInside = app.ui().IsDialogElementOpen(dialog, 0);
        s.OpenElement(popup);
        EXPECT_TRUE(app.ui().IsDialogElementOpen(popup, 0));
        EXPECT_TRUE(app.ui().CloseDialogElement(popup, 0));
        EXPECT_FALSE(app.ui().IsDialogElementOpen(popup, 0));
        app.ui().CloseDialog(dialog, 0, 0);
        closedAfter = !s.IsOpen();
        s.End(true); // too late: the dialog was closed without acceptance
    });
    DataContext child(app.GetAppDataContext(), L"D");
    WCmnUI_Guid result;
    app.ui().RunModalDialog(result, dialog, child.Get());
    EXPECT_TRUE(openInside);
    EXPECT_TRUE(closedAfter);
    // CloseDialog ended the run first, so the later End(true) has no effect and the result stays
    // empty.
    EXPECT_TRUE(result.IsEmpty());
    EXPECT_FALSE(app.ui().IsDialogElementOpen(dialog, 0));
}

} // namespace
