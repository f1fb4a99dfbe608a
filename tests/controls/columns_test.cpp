/*
 * Checks list columns by adding them to a list window and then calling them, clicking them or
 * reading back painted pixels. Row operations, measured widths and swatches are tested on a colour
 * column; two folder-editing columns are tested through an edit field with a browse button. A
 * click runs the folder browser, whose answers come from a queue set by the test, and the outcome
 * is read from the row text, the shown messages and the list's notifications. The message log,
 * dialog calls and mount table are global, so the fixture resets them.
 */
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "evk_ctrlcolumns.h"
#include "harness.h"
#include "platform/resources/resources.h"
#include "platform/uiutils/filedlg.h"

namespace {

namespace In = VtlCtl::Input;
using In::Button;

// A mount table with a fixed root, a removable stick and a network share.
const char kMounts[] = "21 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
                       "30 21 8:17 / /media/stick rw - vfat /dev/sdb1 rw\n"
                       "31 21 0:50 / /net/share rw - nfs4 server:/share rw\n"
                       "32 21 0:51 / /media/disc ro - iso9660 /dev/sr0 ro\n";

class ColumnsTest : public WindowTest {
protected:
    // The base call comes first because it resets the window layer that both windows live in. The
    // parent must exist before the list, whose Create takes it as an argument, and a failed ASSERT
    // here keeps the test body from running.
    void SetUp() override {
        WindowTest::SetUp();
        parent = std::make_unique<ParentWindow>();
        list = std::make_unique<WCtrlContainerList>();
        ASSERT_TRUE(list->Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), parent->Wnd(), 500));
        VtlComponent::MessageMgr::ClearShownMessages();
        VtlClearFileDlgCalls();
    }
    // The responder goes first, since it holds state of the finished test. The list is destroyed
    // before its parent, because destroying a parent window also destroys its children and would
    // take the window from under the list object.
    void TearDown() override {
        VtlSetFileDlgResponder(nullptr);
        EvkSetMountTableForTesting("", "");
        list.reset();
        parent.reset();
        WindowTest::TearDown();
    }
    // Answers the folder browser with the paths in turn, then cancels.
    void Answer(std::vector<std::wstring> paths) {
        // The responder outlives this call, so it shares ownership of the queue, and copies of the
        // callback use up the same answers.
        auto queue = std::make_shared<std::vector<std::wstring>>(std::move(paths));
        VtlSetFileDlgResponder([queue](VtlFileDlgKind, VtlFileDlgParams& p) {
            // An empty queue means cancel, which also ends a browser that asks again after a
            // refused folder.
            if (queue->empty()) return false;
            p.chosen = {VtlStringT(queue->front().c_str())};
            queue->erase(queue->begin());
            return true;
        });
    }
    std::unique_ptr<ParentWindow> parent;
    std::unique_ptr<WCtrlContainerList> list;
};

TEST_F(ColumnsTest, ColourColumnRowOperations) {
    WCtrlColumnColorSpec* col = WCtrlColumnColorSpec::ConstructCol();
    CtrlColumnData data;
    data.columnId = 1;
    data.width = 30;
    ASSERT_TRUE(list->AddColumn(col, data));
    EXPECT_EQ(col->AppendRows(3), 1);
    EXPECT_EQ(col->GetRowCount(), 3);
    WCCCSDATA red{};
    red.color.MakeRGB(255, 0, 0);
    red.flag = 1;
    // The cases run in order on one column, so each count builds on the one before: 3 rows, 4
    // after the insert at 0, 3 after the remove. Inserting at 3 with 3 rows is refused, so adding
    // at the end takes AppendRows.
    struct Case {
        const char* op;
        int row;
        int result;
        int count;
    } cases[] = {
        {"set", 1, 1, 3},    {"set", 3, 0, 3},     {"set", -1, 0, 3},
        {"insert", 3, 0, 3}, {"insert", -2, 0, 3}, {"insert", 0, 1, 4},
        {"remove", 4, 0, 4}, {"remove", -1, 0, 4}, {"remove", 0, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.op << " " << c.row);
        int r = -1;
        if (std::string(c.op) == "set") r = col->SetRowData(c.row, &red);
        if (std::string(c.op) == "insert") r = col->InsertRow(c.row);
        if (std::string(c.op) == "remove") r = col->RemoveRow(c.row);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(col->GetRowCount(), c.count);
    }
    // Row 1 kept its colour through the insert and remove at 0.
    const WCCCSDATA* shared = static_cast<const WCCCSDATA*>(col->GetRowData(1));
    EXPECT_EQ(shared->flag, 1);
    EXPECT_EQ(shared->color.GetRed(), 255);
    EXPECT_EQ(col->GetRowData(-1), shared) << "one record for every call";
    EXPECT_EQ(static_cast<const WCCCSDATA*>(col->GetRowData(99))->flag, 1)
        << "left as the last valid call made it";
    // Reading row 0 refills the record that shared points to, so its flag falls from 1 to 0. A
    // caller who needs two rows at once has to copy the first.
    col->GetRowData(0);
    EXPECT_EQ(shared->flag, 0);
    EXPECT_EQ(col->SetRowData(0, nullptr), 0);
    col->ResetContents();
    EXPECT_EQ(col->GetRowCount(), 0);
    EXPECT_EQ(col->GetRowCapacity(), 0u);
    EXPECT_EQ(col->AppendRows(-4), 0);
}

TEST_F(ColumnsTest, ColourColumnInitialRowsAndMinimumWidth) {
    WCCCSDATA rows[2]{};
    rows[0].color.MakeGRAY(128);
    rows[0].flag = 1;
    rows[1].flag = 7;
    CtrlColumnData data;
    data.rowCount = 2;
    data.rows = rows;
    data.leftRightMargin = 2;
    WCtrlColumnColorSpec* col = WCtrlColumnColorSpec::ConstructCol();
    ASSERT_TRUE(list->AddColumn(col, data));
    EXPECT_EQ(col->GetRowCount(), 2);
    EXPECT_EQ(static_cast<const WCCCSDATA*>(col->GetRowData(1))->flag, 7);
    // The widths fit 12 pixels at 96 dpi, scaled and not below 1, plus the two margins of 2, which
    // do not scale: 18 + 4 = 22 at 144 dpi, 6 + 4 = 10 at 48, and 1 + 4 = 5 at 1 dpi.
    const std::pair<int, int> widths[] = {{96, 16}, {144, 22}, {48, 10}, {1, 5}};
    for (auto [dpi, w] : widths) {
        list->SetDpi(dpi);
        EXPECT_EQ(col->MeasureItemMinWidth(), w) << dpi;
    }
}

TEST_F(ColumnsTest, SwatchesArePainted) {
    WCtrlColumnColorSpec* col = WCtrlColumnColorSpec::ConstructCol();
    CtrlColumnData data;
    data.width = 30;
    data.leftRightMargin = 2;
    data.topMargin = 1;
    ASSERT_TRUE(list->AddColumn(col, data));
    list->SetRowHeight(20);
    col->AppendRows(3);
    WCCCSDATA red{};
    red.color.MakeCMYK(0, 100, 100, 0);
    red.flag = 1;
    col->SetRowData(1, &red);
    list->Invalidate();
    // Invalidating only marks the area; the paint message has to be handled before pixels are
    // read.
    EvkPumpMessages();
    const HWND h = list->m_hWnd;
    // Row 0: a white box crossed by its diagonals inside a raised edge.
    // Cell 0..30 x 0..20; edge around 2..26 x 1..17; box inside it 3..25 x 2..16.
    EXPECT_EQ(Rgb(h, 2, 1), 0xE3E3E3u) << "raised edge, light outer";
    EXPECT_EQ(Rgb(h, 26, 17), 0x696969u) << "raised edge, dark outer";
    EXPECT_EQ(Rgb(h, 3, 2), 0x000000u) << "diagonal from the top left";
    EXPECT_EQ(Rgb(h, 3, 17), 0x000000u) << "diagonal from the bottom left";
    EXPECT_EQ(Rgb(h, 8, 3), 0xFFFFFFu) << "white box";
    EXPECT_EQ(Rgb(h, 1, 10), 0xFFFFFFu) << "the margin";
    // Row 1: a red swatch.
    EXPECT_EQ(Rgb(h, 14, 30), 0xFF0000u);
    // This is the offset of row 0's diagonal, y = 20 + 2 instead of 2; red here shows that a row
    // with its flag set has no cross.
    EXPECT_EQ(Rgb(h, 3, 22), 0xFF0000u);
    EXPECT_EQ(Rgb(h, 2, 21), 0xE3E3E3u);
    // Row 2 crossed again; below the rows the list's background.
    EXPECT_EQ(Rgb(h, 3, 42), 0x000000u);
    EXPECT_EQ(Rgb(h, 14, 70), 0xFFFFFFu);
}

class BrowseTest : public ColumnsTest {
protected:
    // Works for either folder column type and gives it three rows. With columnId 10 the tests find
    // the edit field under id 2010 and the button under 3010.
    template <class Col> Col* Add(int mode = 0) {
        Col* col = Col::ConstructCol();
        CtrlColumnData data;
        data.columnId = 10;
        data.width = 200;
        data.controlMode = mode;
        const wchar_t* texts[] = {L"/data/a/", L"/data/b/", L"/data/c/"};
        data.rowCount = 3;
        data.rows = texts;
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and does not
        // compile in a function that returns a pointer.
        EXPECT_TRUE(list->AddColumn(col, data));
        return col;
    }
    // The button reports on release over itself, so press and release use the same point. The
    // browser runs inside this call, and results can be checked as soon as it returns.
    void Click(WCtrlButton* b) {
        In::MouseDown(b->m_hWnd, Button::Left, 3, 3);
        In::MouseUp(b->m_hWnd, Button::Left, 3, 3);
    }
};

TEST_F(BrowseTest, ButtonLivesBetweenCreateAndDestroyInTheSameModes) {
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        auto* col = Add<WCtrlColEditAndBrowse>(mode);
        EXPECT_EQ(col->GetBrowseButton() != nullptr, mode != 1);
        if (col->GetBrowseButton()) {
            EXPECT_EQ(col->GetBrowseButton()->GetDlgCtrlID(), 3010);
            EXPECT_FALSE(col->GetBrowseButton()->IsWindowVisible()) << "made hidden";
        }
        col->DestroyControl();
        EXPECT_EQ(col->GetBrowseButton(), nullptr);
        EXPECT_EQ(GetDlgItem(list->m_hWnd, 3010), nullptr);
        col->DestroyControl();
        col->CreateControl();
        EXPECT_EQ(col->GetBrowseButton() != nullptr, mode != 1);
        // Each pass adds another column with id 10 to the same list. Without this destroy, the
        // next pass would still find a window with id 3010 after destroying its own button.
        col->DestroyControl();
    }
}

TEST_F(BrowseTest, EditingShowsTheButtonAndEndingRestoresTheField) {
    auto* col = Add<WCtrlColEditAndBrowse>();
    // Here 0 means editing has begun and 1 means refused, the reverse of what the row methods
    // return.
    EXPECT_EQ(col->BeginEditRow(5, CPoint(0, 18)), 1) << "no such row";
    EXPECT_EQ(col->BeginEditRow(-1, CPoint(0, 18)), 1);
    EXPECT_FALSE(col->IsInEdit());
    EXPECT_FALSE(col->GetBrowseButton()->IsWindowVisible());
    ASSERT_EQ(col->BeginEditRow(1, CPoint(0, 18)), 0);
    RECT edit, button;
    GetWindowRect(col->GetEditCtrl()->m_hWnd, &edit);
    GetWindowRect(col->GetBrowseButton()->m_hWnd, &button);
    // The button takes the width of its text plus 6, and the edit field gives up exactly that much
    // of the 200 pixel column while editing.
    const int bw = 6 + EvkMeasureTextWidth(L"...", 96);
    EXPECT_EQ(edit.right - edit.left, 200 - bw);
    EXPECT_EQ(button.left, edit.right);
    EXPECT_EQ(button.right - button.left, bw);
    EXPECT_TRUE(col->GetBrowseButton()->IsWindowVisible());
    EXPECT_EQ(col->GetEditCtrl()->GetWindowText(), L"/data/b/");
    col->GetEditCtrl()->SetWindowText(L"/typed/");
    col->EndEdit();
    EXPECT_FALSE(col->IsInEdit());
    EXPECT_FALSE(col->GetBrowseButton()->IsWindowVisible());
    GetWindowRect(col->GetEditCtrl()->m_hWnd, &edit);
    EXPECT_EQ(edit.right - edit.left, 200);
    EXPECT_EQ(col->GetRowText(1), L"/typed/");
}

TEST_F(BrowseTest, OnlyFixedOrNetworkFoldersAreAccepted) {
    EvkSetMountTableForTesting(kMounts, "sdb");
    auto* col = Add<WCtrlColEditAndBrowse>();
    ASSERT_EQ(col->BeginEditRow(0, CPoint(0, 0)), 0);
    Framework::Resources::AddString(L"441bdf89-1e6b-42c3-ac20-d87f5ee5f5cb", L"Not a fixed drive");
    // /media/stick and /media/disc do not exist here: no root directory, so refused too.
    Answer({L"/media/stick/photos", L"/media/disc", L"/"});
    Click(col->GetBrowseButton());
    const auto calls = VtlGetFileDlgCalls();
    // A refused folder shows a message and opens the browser again, so two refusals and one
    // accepted folder make three calls.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].params.initialFolder, L"/data/a/");
    EXPECT_EQ(calls[0].params.owner, list->m_hWnd);
    EXPECT_EQ(VtlComponent::MessageMgr::GetShownMessages().size(), 2u);
    EXPECT_EQ(VtlComponent::MessageMgr::GetShownMessages()[0].text, L"Not a fixed drive");
    // The accepted folder goes to the row and the edit field at once, without waiting for EndEdit.
    EXPECT_EQ(col->GetRowText(0), L"/");
    EXPECT_EQ(col->GetEditCtrl()->GetWindowText(), L"/");
    EXPECT_EQ(GetFocus(), col->GetEditCtrl()->m_hWnd);
    ASSERT_FALSE(list->GetNotifications().empty());
    EXPECT_EQ(list->GetNotifications()[0].number, 1026u);
    EXPECT_EQ(list->GetNotifications()[0].hwndFrom, col->GetBrowseButton()->m_hWnd);
    EXPECT_EQ(list->GetNotifications()[0].code, 0u);
}

TEST_F(BrowseTest, DriveTypesByTheFolderOwnMount) {
    EvkSetMountTableForTesting(kMounts, "sdb");
    struct Case {
        const wchar_t* path;
        UINT type;
    } cases[] = {
        {L"/", DRIVE_FIXED}, {L"/no/such/folder", DRIVE_NO_ROOT_DIR}, {L"relative", DRIVE_NO_ROOT_DIR}};
    for (const Case& c : cases)
        EXPECT_EQ(GetDriveTypeW(c.path), c.type) << c.path;
    // Mount points of the table that exist here: classify /tmp (or the test folder) by a table of its own.
    const std::string base = std::getenv("EVK_TEST_TMP") ? std::getenv("EVK_TEST_TMP") : "/tmp";
    std::filesystem::create_directories(base);
    // Symbolic links are resolved, so the mount point written in the table and the path asked
    // about name the same real directory.
    const std::string tmp = std::filesystem::canonical(base);
    const std::pair<std::string, UINT> kinds[] = {{"vfat /dev/sdb1", DRIVE_REMOVABLE},
                                                  {"nfs4 srv:/x", DRIVE_REMOTE},
                                                  {"iso9660 /dev/sr0", DRIVE_CDROM},
                                                  {"tmpfs tmpfs", DRIVE_RAMDISK},
                                                  {"ext4 /dev/sdc1", DRIVE_FIXED}};
    for (const auto& [fs, type] : kinds) {
        // Adds the test folder as a mount point of its own, for example 40 21 0:60 / /tmp rw -
        // tmpfs tmpfs rw. That entry must win over the root's ext4, or each kind would come out as
        // fixed.
        std::string table = std::string(kMounts) + "40 21 0:60 / " + tmp + " rw - " + fs + " rw\n";
        EvkSetMountTableForTesting(table, "sdb");
        const std::wstring w(tmp.begin(), tmp.end());
        EXPECT_EQ(GetDriveTypeW(w.c_str()), type) << fs;
    }
}

TEST_F(BrowseTest, FileLocationsRejectAnotherRowsFolder) {
    auto* col = Add<WCtrlFileLocationsEditBrowse>();
    ASSERT_EQ(col->BeginEditRow(1, CPoint(0, 18)), 0);
    // /data/c exists in another row; the current row's own folder is accepted.
    Answer({L"/data/c", L"/data/b"});
    // The comparison ignores the final slash: /data/c is refused because of the row /data/c/,
    // which gives one message, and /data/b is then taken.
    Click(col->GetBrowseButton());
    EXPECT_EQ(VtlComponent::MessageMgr::GetShownMessages().size(), 1u);
    EXPECT_EQ(col->GetRowText(1), L"/data/b/");
    // First comes the button's click, then 1029 from the edit field when the folder is taken; the
    // refusal in between sends nothing.
    ASSERT_EQ(list->GetNotifications().size(), 2u);
    const WCtrlListNotification n = list->GetNotifications()[1];
    EXPECT_EQ(n.number, 1029u);
    EXPECT_EQ(n.code, 1029u);
    EXPECT_EQ(n.hwndFrom, col->GetEditCtrl()->m_hWnd);
    EXPECT_EQ(n.idFrom, 2010u);
    const auto calls = VtlGetFileDlgCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].params.options, 16u);
    // After a refusal the browser starts again from the row's folder, not from the refused one.
    EXPECT_EQ(calls[1].params.initialFolder, L"/data/b/");
}

TEST_F(BrowseTest, CancellingHidesTheButtonWithoutNotice) {
    auto* col = Add<WCtrlFileLocationsEditBrowse>();
    ASSERT_EQ(col->BeginEditRow(2, CPoint(0, 36)), 0);
    Answer({});
    Click(col->GetBrowseButton());
    EXPECT_FALSE(col->GetBrowseButton()->IsWindowVisible());
    ASSERT_EQ(list->GetNotifications().size(), 1u);
    EXPECT_EQ(list->GetNotifications()[0].number, 1026u);
    EXPECT_EQ(col->GetRowText(2), L"/data/c/");
}

TEST_F(BrowseTest, RowsRemovedWhileEditingAreNotWritten) {
    auto* col = Add<WCtrlColEditAndBrowse>();
    ASSERT_EQ(col->BeginEditRow(2, CPoint(0, 36)), 0);
    col->RemoveRow(2);
    col->RemoveRow(1);
    // With one row left, the edited index 2 no longer exists. An answer is queued all the same, so
    // a browser that opened would show up in the calls.
    Answer({L"/"});
    col->GetNewDir();
    EXPECT_TRUE(VtlGetFileDlgCalls().empty()) << "no current row: nothing to fill";
    EXPECT_EQ(col->GetRowCount(), 1);
}

// A list that closes the column's in-place editor (its edit field and button)
// inside one of its notifications.
class ClosingList : public WCtrlContainerList {
public:
    // The base records the notification first, while the sending window still exists. The column
    // is still inside the call that sent it, so on return it must not use the controls destroyed
    // here.
    void OnCtrlColNotify(UINT number, NMHDR* header) override {
        WCtrlContainerList::OnCtrlColNotify(number, header);
        if (number == closeOn && column) column->DestroyControl();
    }
    UINT closeOn = 0;
    WCtrlColumn* column = nullptr;
};

TEST_F(BrowseTest, ListClosesTheEditorInsideANotification) {
    for (UINT number : {1026u, 1029u}) {
        SCOPED_TRACE(number);
        ClosingList closing;
        ASSERT_TRUE(closing.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), parent->Wnd(), 501));
        auto* col = WCtrlFileLocationsEditBrowse::ConstructCol();
        CtrlColumnData data;
        data.columnId = 10;
        data.width = 200;
        const wchar_t* texts[] = {L"/data/a/", L"/data/b/"};
        data.rowCount = 2;
        data.rows = texts;
        ASSERT_TRUE(closing.AddColumn(col, data));
        ASSERT_EQ(col->BeginEditRow(1, CPoint(0, 18)), 0);
        // Armed only once editing has begun, so nothing sent during set-up can close the editor.
        closing.closeOn = number;
        closing.column = col;
        VtlClearFileDlgCalls();
        Answer({L"/"});
        Click(col->GetBrowseButton());
        EXPECT_EQ(col->GetBrowseButton(), nullptr);
        EXPECT_EQ(col->GetEditCtrl(), nullptr);
        // Closed at the button's own report, the browser never opens; closed
        // when the folder is taken, the row keeps it.
        EXPECT_EQ(VtlGetFileDlgCalls().size(), number == 1026u ? 0u : 1u);
        EXPECT_EQ(closing.GetNotifications().size(), number == 1026u ? 1u : 2u);
        EXPECT_EQ(col->GetRowText(1), number == 1026u ? L"/data/b/" : L"/");
    }
}

TEST_F(BrowseTest, MissingLocationsAreRed) {
    auto* col = Add<WCtrlFileLocationsEditBrowse>();
    list->SetRowHeight(18);
    col->markRowAsMissingLocation(1);
    col->markRowAsMissingLocation(1);
    EXPECT_TRUE(col->IsMissingLocation(1));
    EXPECT_FALSE(col->IsMissingLocation(0));
    list->Invalidate();
    EvkPumpMessages();
    // Takes the largest excess of red over blue in an 18 pixel row. Grey, black and white give 0
    // and pure red gives 255, so a limit of 100 still accepts blended glyph edges.
    auto reddest = [&](int top) {
        int best = 0;
        for (int y = top; y < top + 18; ++y)
            for (int x = 0; x < 80; ++x) {
                const uint32_t c = Rgb(list->m_hWnd, x, y);
                best = std::max(best, int((c >> 16) & 0xFF) - int(c & 0xFF));
            }
        return best;
    };
    EXPECT_GT(reddest(18), 100);
    EXPECT_EQ(reddest(0), 0);
    col->resetMissingLocations();
    EXPECT_FALSE(col->IsMissingLocation(1));
}

} // namespace
