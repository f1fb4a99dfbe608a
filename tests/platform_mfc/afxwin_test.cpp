/*
 * Checks how CWnd objects tie themselves to window handles, and how CArray reports bad indexes. A
 * fixture registers a window class with its own procedure and creates one window of it before each
 * test. A Probe object is then subclassed onto that window, attached to it, or made to create its
 * own, and messages sent to the handle show whether the message map or the class procedure
 * answers. The array test needs no window and runs outside the fixture.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/mfc/afxtempl.h"
#include "platform/mfc/afxwin.h"

namespace {

// A window class whose own procedure answers WM_USER with 7 and records what
// reaches it.
std::vector<UINT>& ClassSeen() {
    static std::vector<UINT> seen;
    return seen;
}
// The answer 7 to WM_USER marks this procedure: a 7 coming back from SendMessageW can only have
// passed through here, since default processing gives 0.
LRESULT ClassProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    ClassSeen().push_back(msg);
    if (msg == WM_USER) return 7;
    return DefWindowProcW(h, msg, wp, lp);
}

// Its message map has one handler that falls through to the default and two that throw. The two
// fields record what happened to the object.
class Probe : public CWnd {
    DECLARE_DYNAMIC(Probe)
    DECLARE_MESSAGE_MAP()

public:
    int handled = 0;
    bool destroyedAfter = false;
    // Only sets a flag and does not delete the object, so a Probe may live on the stack.
    void PostNcDestroy() override { destroyedAfter = true; }
};
IMPLEMENT_DYNAMIC(Probe, CWnd)
const AFX_MSGMAP_ENTRY Probe::_messageEntries[] = {
    {WM_USER + 1,
     [](CWnd* w, WPARAM, LPARAM) -> LRESULT {
         ++static_cast<Probe*>(w)->handled;
         // Default() passes the current message on to the procedure that was there before
         // subclassing. ClassProc sends WM_USER + 1 to DefWindowProcW, which returns 0, so the
         // sender gets 100 + 0.
         return 100 + w->Default(); // the class procedure's default processing
     }},
    {WM_USER + 2, [](CWnd*, WPARAM, LPARAM) -> LRESULT { throw std::runtime_error("boom"); }},
    {WM_USER + 3, [](CWnd*, WPARAM, LPARAM) -> LRESULT { AfxThrowInvalidArgException(); }},
    {0, nullptr},
};
IMPLEMENT_MESSAGE_MAP(Probe, CWnd)

class AfxWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts from an empty window layer, so that registering the class "Own" cannot collide
        // with the one from an earlier test.
        EvkResetWindowLayer();
        ClassSeen().clear();
        WNDCLASSW wc{};
        wc.lpfnWndProc = ClassProc;
        // A global class is found whatever instance handle the creator passes; the windows here
        // are created with a null instance although the class is registered under 3.
        wc.style = CS_GLOBALCLASS;
        wc.hInstance = reinterpret_cast<HINSTANCE>(3);
        wc.lpszClassName = L"Own";
        RegisterClassW(&wc);
        hwnd = CreateWindowExW(0, L"Own", L"", 0, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        // The temporary objects made by FromHandle refer to windows of this layer, so they go
        // before it is reset.
        AfxTesting::ClearTemporaryWindows();
        EvkResetWindowLayer();
    }
    HWND hwnd = nullptr;
};

TEST_F(AfxWindows, SubclassingRoutesDefaultsToTheOldProcedure) {
    Probe p;
    ASSERT_TRUE(p.SubclassWindow(hwnd));
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), &p);
    EXPECT_TRUE(p.IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_FALSE(p.IsKindOf(RUNTIME_CLASS(CButton)));
    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 1, 0, 0), 100 + 0);
    EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 7) << "no entry: the class procedure";
    EXPECT_EQ(p.handled, 1);
    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 2, 0, 0), 0) << "a handler's exception stays inside";
    // MFC exceptions are thrown as pointers, unlike the std::runtime_error above; both kinds have
    // to be stopped before they leave the window procedure.
    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 3, 0, 0), 0);
    // Undoes both halves of subclassing: the handle leaves the permanent map and the window gets
    // ClassProc back.
    EXPECT_EQ(p.UnsubclassWindow(), hwnd);
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)), ClassProc);
}

TEST_F(AfxWindows, AttachKeepsTheProcedureAndDestructionDetaches) {
    auto* p = new Probe;
    ASSERT_TRUE(p->Attach(hwnd));
    EXPECT_FALSE(Probe().Attach(hwnd)) << "one object per window";
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)), ClassProc);
    CWnd* temp =
        CWnd::FromHandle(CreateWindowExW(0, L"Own", L"", 0, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(temp->m_hWnd), nullptr) << "a temporary object";
    DestroyWindow(hwnd);
    EXPECT_EQ(p->m_hWnd, hwnd) << "an attached (not subclassed) window's messages bypass the object";
    // The object still holds the handle of a window that is gone, so it is detached by hand before
    // being deleted.
    p->Detach();
    delete p;
    Probe q;
    // A window created through the object does route its messages to it, so destroying the window
    // clears m_hWnd and calls PostNcDestroy.
    ASSERT_TRUE(q.CreateEx(0, L"Own", L"", 0, CRect(0, 0, 10, 10), nullptr, 0));
    // Kept apart because q.m_hWnd is null once the window is destroyed.
    const HWND made = q.m_hWnd;
    DestroyWindow(made);
    EXPECT_EQ(q.m_hWnd, nullptr);
    EXPECT_TRUE(q.destroyedAfter);
}

TEST(CArrayTest, BoundsRaiseTheInvalidArgumentException) {
    CArray<int> a;
    // The second argument is the growth step: 3 elements are in use but room for at least 10 is
    // reserved.
    a.SetSize(3, 10);
    EXPECT_EQ(a.GetSize(), 3);
    EXPECT_GE(a.GetCapacity(), 10u);
    a[1] = 5;
    // Moves the 5 from index 1 to index 2 and brings the size to 4.
    a.InsertAt(1, 9);
    EXPECT_EQ(a[1], 9);
    EXPECT_EQ(a[2], 5);
    // Indexes 4 and 5 are filled in first, then the new element lands at 6, giving a size of 7.
    a.InsertAt(6, 1); // beyond the end: grows to it first
    EXPECT_EQ(a.GetSize(), 7);
    // One below the range, the first index past the end, and one far beyond.
    for (ptrdiff_t bad : {ptrdiff_t(-1), ptrdiff_t(7), ptrdiff_t(100)}) {
        try {
            (void)a.GetAt(bad);
            ADD_FAILURE() << bad;
        } catch (CInvalidArgException* e) {
            // The exception arrives as a pointer, and whoever catches it must dispose of it
            // through Delete.
            e->Delete();
        }
    }
    try {
        // Elements 5 to 7 are asked for but the last index is 6, so the whole call is refused
        // rather than shortened.
        a.RemoveAt(5, 3);
        ADD_FAILURE();
    } catch (CException* e) {
        EXPECT_TRUE(e->IsKindOf(&CInvalidArgException::classCInvalidArgException));
        e->Delete();
    }
    EXPECT_EQ(a.GetSize(), 7) << "nothing changed";
    a.RemoveAll();
    // RemoveAll gives the storage back as well, not just the elements.
    EXPECT_EQ(a.GetCapacity(), 0u);
}

} // namespace
