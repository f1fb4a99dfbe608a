/*
 * Implements list columns that show colour swatches or let the user edit a folder path with a
 * browse button beside the edit field. The colour column keeps its own row array in step with the
 * rows of its base class, so row changes have to go through both. In the browse columns
 * BeginEditRow shares the cell between edit field and button, and EndEdit gives the space back. A
 * click travels from the button to the container list first and then to the owning column, which
 * opens the folder dialog and writes the accepted path to the current row and the edit field.
 */
#include "evk_ctrlcolumns.h"

#include <algorithm>
#include <new>

#include "platform/color/clrconvert.h"
#include "platform/color/colorcontext.h"
#include "platform/config/config.h"
#include "platform/resources/resources.h"
#include "platform/uiframework/component.h"
#include "platform/uiutils/filedlg.h"
#include "platform/utils/systemio.h"

namespace {

// Keys, not display text: the dialogs and warnings below pass them to Resources::GetString when
// they need the string.
const wchar_t kBrowseTitle[] = L"e28edbcd-71a7-4f09-a9c0-afc4b3188a3e";
const wchar_t kNotFixedWarning[] = L"441bdf89-1e6b-42c3-ac20-d87f5ee5f5cb";
const wchar_t kLocationsTitle[] = L"c0c2443c-646e-66ba-4e0d-2cc1510fc463";
const wchar_t kDuplicateWarning[] = L"09ac0cbf-1c58-eabe-493c-f7819b368117";

// Flag 0 makes DrawRow show a crossed white box, so a new row does not look like a chosen black
// until SetRowData stores flag 1.
WCCCSDATA BlackRow() {
    WCCCSDATA row{};
    row.color.MakeRGB(0, 0, 0);
    row.flag = 0;
    return row;
}

} // namespace

// Colour column -----------------------------------------------------------------

WCtrlColumnColorSpec::WCtrlColumnColorSpec() {
    m_rows.SetSize(0, 10);
}

// Allocation failure gives null instead of an exception, so the caller has to test the result.
WCtrlColumnColorSpec* WCtrlColumnColorSpec::ConstructCol() {
    return new (std::nothrow) WCtrlColumnColorSpec;
}

// The base class goes first, and its failure leaves the colour rows untouched. A negative row
// count is taken as zero, and data->rows must point to WCCCSDATA records.
int WCtrlColumnColorSpec::Initialize(WCtrlContainerList* list, const CtrlColumnData* data, int flags) {
    if (!WCtrlColumn::Initialize(list, data, flags)) return 0;
    const int n = std::max(0, data->rowCount);
    const auto* rows = static_cast<const WCCCSDATA*>(data->rows);
    m_rows.SetSize(rows ? n : 0, 10);
    for (int i = 0; rows && i < n; ++i) {
        m_rows[i].color = rows[i].color;
        m_rows[i].flag = rows[i].flag;
    }
    return 1;
}

// A negative count is refused with 0, while a count of zero succeeds and adds nothing. The colour
// entries are in place before the base class hears of the new rows.
int WCtrlColumnColorSpec::AppendRows(int count) {
    if (count < 0) return 0;
    for (int i = 0; i < count; ++i)
        m_rows.Add(BlackRow());
    WCtrlColumn::AppendRows(count);
    return 1;
}

// The row must already exist, so this inserts before a row and cannot append: with 3 rows, 0 to 2
// are accepted and 3 is refused. Use AppendRows to add at the end.
int WCtrlColumnColorSpec::InsertRow(int row) {
    if (row < 0 || row >= GetRowCount()) return 0; // refused before anything changes
    WCtrlColumn::InsertRow(row);
    m_rows.InsertAt(row, BlackRow());
    return 1;
}

int WCtrlColumnColorSpec::RemoveRow(int row) {
    // The bounds are tested before the base call, against a count that still includes the row to
    // be removed.
    if (row < 0 || row >= GetRowCount()) return 0;
    WCtrlColumn::RemoveRow(row);
    m_rows.RemoveAt(row);
    return 1;
}

void WCtrlColumnColorSpec::ResetContents() {
    m_rows.RemoveAll();
    WCtrlColumn::ResetContents();
}

// The result points to one static record shared by all columns of this class: the next call with a
// valid row overwrites it, and writing through it does not change the row. For an invalid row the
// record keeps what it held before. Copy the data at once and store changes with SetRowData.
void* WCtrlColumnColorSpec::GetRowData(int row) {
    static WCCCSDATA shared{};
    if (row >= 0 && row < GetRowCount()) shared = m_rows[row];
    return &shared;
}

int WCtrlColumnColorSpec::SetRowData(int row, void* data) {
    if (row < 0 || row >= GetRowCount() || !data) return 0;
    const WCCCSDATA* in = static_cast<const WCCCSDATA*>(data);
    m_rows[row].color = in->color;
    m_rows[row].flag = in->flag;
    // Values may be set before the list has a window; then there is nothing to repaint.
    if (m_pList && m_pList->m_hWnd) m_pList->Invalidate();
    return 1;
}

// The swatch is 12 pixels wide at 96 dpi and grows with the dpi. At 144 dpi with a margin of 2 the
// result is 18 + 4 = 22. The lower limit of 1 keeps some width at very small dpi values.
int WCtrlColumnColorSpec::MeasureItemMinWidth() {
    return std::max(1, (12 * GetMetrics().dpi) / 96) + 2 * m_nLeftRightMargin;
}

void WCtrlColumnColorSpec::DrawRow(CDC* dc, int row, CPoint point) {
    if (!dc || row < 0 || row >= GetRowCount()) return;
    CRect r = GetItemRect(point);
    const int m = m_nLeftRightMargin, t = m_nTopMargin;
    r.left += m;
    r.right -= m + 1;
    r.top += t;
    r.bottom -= t + 1;
    const WCCCSDATA& data = m_rows[row];
    // Flag 1 means the row has a colour to show; other values get the crossed box.
    if (data.flag == 1) {
        dc->DrawEdge(&r, EDGE_RAISED, BF_RECT);
        r.DeflateRect(1, 1);
        CLR_COLORSPEC rgb;
        // A colour that cannot be converted to RGB is shown as black.
        if (!WClrConvert::ConvertColorSpec(data.color, CLR_MODEL_RGB, rgb,
                                           ColorSystem::ColorContext::GetActiveColorContext()))
            rgb.MakeRGB(0, 0, 0);
        const COLORREF previous = dc->SetBkColor(rgb.GetRGB());
        // With ETO_OPAQUE and no text, ExtTextOut simply fills the rectangle with the background
        // colour, which is why that colour is set before and restored after.
        dc->ExtTextOut(r.left, r.top, ETO_OPAQUE, &r, L"", 0);
        dc->SetBkColor(previous);
    } else {
        const COLORREF previous = dc->SetBkColor(RGB(255, 255, 255));
        dc->DrawEdge(&r, EDGE_RAISED, BF_RECT);
        r.DeflateRect(1, 1);
        dc->ExtTextOut(r.left, r.top, ETO_OPAQUE, &r, L"", 0);
        dc->SetBkColor(previous);
        dc->SelectStockObject(BLACK_PEN);
        dc->MoveTo(r.left, r.top);
        dc->LineTo(r.right, r.bottom);
        dc->MoveTo(r.left, r.bottom);
        dc->LineTo(r.right, r.top);
    }
}

// Edit-and-browse column ------------------------------------------------------------

WCtrlColEditAndBrowse* WCtrlColEditAndBrowse::ConstructCol() {
    return new (std::nothrow) WCtrlColEditAndBrowse;
}

// Covers a column deleted without DestroyControl, which otherwise has already set the pointer to
// null.
WCtrlColEditAndBrowse::~WCtrlColEditAndBrowse() {
    delete m_pBrowseButton;
}

// In control mode 1 neither the edit field nor the button is made. An earlier button is deleted
// first, so repeated calls do not leak it.
void WCtrlColEditAndBrowse::CreateControl() {
    if (m_nControlMode == 1) return;
    WCtrlColumnTextEdit::CreateControl();
    delete m_pBrowseButton;
    m_pBrowseButton = new WCtrlButton(this);
    // The button starts hidden, since WS_VISIBLE is not given, until BeginEditRow shows it. Its id
    // is the column id plus 3000, so column 4 gets 3004. On failure the pointer returns to null,
    // which the other methods read as having no button.
    if (!m_pList || !m_pList->m_hWnd ||
        !m_pBrowseButton->Create(L"...", WS_CHILD, CRect(0, 0, GetViewWidth(), GetRowHeight()), m_pList,
                                 static_cast<UINT>(m_nColumnId + 3000))) {
        delete m_pBrowseButton;
        m_pBrowseButton = nullptr;
    }
}

void WCtrlColEditAndBrowse::DestroyControl() {
    WCtrlColumnTextEdit::DestroyControl();
    // The button goes whenever there is one: it is made in the same control
    // modes in which it is destroyed.
    if (m_pBrowseButton) {
        m_pBrowseButton->DestroyWindow();
        delete m_pBrowseButton;
        m_pBrowseButton = nullptr;
    }
}

// Returns 0 when editing has begun; without a button, or for a row out of range, it returns 1, and
// a refusal from the base class is passed on as it is.
int WCtrlColEditAndBrowse::BeginEditRow(int row, CPoint point) {
    if (!m_pBrowseButton) return 1;
    if (row < 0 || row >= GetRowCount()) return 1; // refused before anything changes
    if (const int r = WCtrlColumnTextEdit::BeginEditRow(row, point)) return r;
    const int dpi = GetMetrics().dpi;
    // The button takes its width from the right end of the cell. At 96 dpi, with dots 9 pixels
    // wide, it is 6 + 9 = 15; a client width of 100 then leaves 85 for the edit field and puts the
    // button at point.x + 85.
    const int bw = std::max((6 * dpi) / 96, 1) + EvkMeasureTextWidth(L"...", dpi);
    RECT client{};
    m_pEdit->GetClientRect(&client);
    const int w = client.right - client.left, h = client.bottom - client.top;
    // Remembers the full width before the edit field shrinks, so that EndEdit can restore it.
    m_rEdit = {point.x, point.y, point.x + w, point.y + h};
    m_pEdit->SetWindowPos(nullptr, point.x, point.y, std::max(0, w - bw), h, SWP_NOZORDER);
    m_pBrowseButton->SetWindowPos(nullptr, point.x + w - bw, point.y, bw, h, SWP_NOZORDER);
    m_pBrowseButton->SetWindowText(L"...");
    m_pBrowseButton->ShowWindow(SW_SHOW);
    m_pEdit->SendMessage(EM_SETSEL, 0, -1);
    m_pEdit->SendMessage(EM_SCROLLCARET);
    return 0;
}

void WCtrlColEditAndBrowse::EndEdit() {
    // Clicking the button takes the focus from the edit field. Ending the edit at that moment
    // would hide the button before its click is handled, so the edit stays open. The handle test
    // keeps a null focus from matching a button without a window.
    if (m_pBrowseButton && ::GetFocus() == m_pBrowseButton->m_hWnd && m_pBrowseButton->m_hWnd) return;
    if (IsInEdit()) {
        if (m_pBrowseButton) m_pBrowseButton->ShowWindow(SW_HIDE);
        if (m_pEdit)
            m_pEdit->SetWindowPos(nullptr, m_rEdit.left, m_rEdit.top, m_rEdit.right - m_rEdit.left,
                                  m_rEdit.bottom - m_rEdit.top, SWP_NOZORDER);
    }
    WCtrlColumn::EndEdit();
}

// Returns 1 when the click was used to open the dialog, and 0 when the button is missing or lacks
// the focus.
int WCtrlColEditAndBrowse::OnCtrlColLButtonUp(UINT, CPoint) {
    if (!m_pBrowseButton || !m_pBrowseButton->m_hWnd || ::GetFocus() != m_pBrowseButton->m_hWnd) return 0;
    GetNewDir();
    return 1;
}

// Once there are rows, m_nCurRow must be a valid index; GetNewDir checks that before calling.
VtlStringT WCtrlColEditAndBrowse::StartFolder() const {
    if (m_rowTexts.empty()) return INIGetProgramsDir();
    return GetRowText(m_nCurRow);
}

// The row text is stored first, then shown in the edit field. Moving the focus there also takes it
// off the button, so a later EndEdit is no longer held back by its focus test.
void WCtrlColEditAndBrowse::AcceptFolder(const VtlStringT& path) {
    SetRowText(m_nCurRow, path);
    if (m_pEdit && m_pEdit->m_hWnd) {
        m_pEdit->SetWindowText(path.c_str());
        m_pEdit->SetFocus();
        m_pEdit->SendMessage(EM_SETSEL, 0, -1);
        m_pEdit->SendMessage(EM_SCROLLCARET);
    }
}

void WCtrlColEditAndBrowse::GetNewDir() {
    if (m_nCurRow < 0 || m_nCurRow >= GetRowCount()) return; // no row to fill
    // Repeats until the user cancels or picks a folder whose drive type is accepted; a refused
    // choice brings the warning and then the dialog again.
    for (;;) {
        VtlFileDlgParams params;
        params.title = Framework::Resources::GetString(kBrowseTitle);
        params.initialFolder = StartFolder();
        params.owner = m_pList ? m_pList->m_hWnd : nullptr;
        if (!VtlBrowseForFolder(params) || params.chosen.empty()) return;
        const VtlStringT path = params.chosen.front();
        // The storage that holds the folder itself decides (a mount below the
        // root may be removable or remote).
        const UINT type = GetDriveTypeW(path.c_str());
        if (type == DRIVE_FIXED || type == DRIVE_REMOTE) {
            // The dialog handles messages while it is open, so the rows may have changed since the
            // check at the top.
            if (m_nCurRow >= 0 && m_nCurRow < GetRowCount()) AcceptFolder(path);
            return;
        }
        VtlComponent::MessageMgr::ShowWarning(VtlStringT(),
                                              Framework::Resources::GetString(kNotFixedWarning));
    }
}

// File-locations column ---------------------------------------------------------------

WCtrlFileLocationsEditBrowse* WCtrlFileLocationsEditBrowse::ConstructCol() {
    return new (std::nothrow) WCtrlFileLocationsEditBrowse;
}

void WCtrlFileLocationsEditBrowse::GetNewDir() {
    if (m_nCurRow < 0 || m_nCurRow >= GetRowCount()) return;
    const VtlStringT title = Framework::Resources::GetString(kLocationsTitle);
    // Title and start folder are read once, so a dialog reopened after a duplicate starts from the
    // same folder as the first.
    const VtlStringT start = StartFolder();
    for (;;) {
        VtlFileDlgParams params;
        params.title = title;
        params.initialFolder = start;
        params.owner = m_pList ? m_pList->m_hWnd : nullptr;
        params.options = 16;
        if (!VtlBrowseForFolder(params) || params.chosen.empty()) {
            // Cancelling also hides the browse button, unlike in the base column.
            if (m_pBrowseButton) m_pBrowseButton->ShowWindow(SW_HIDE);
            return;
        }
        const VtlStringT path = SystemIO::Path::AddBackslash(params.chosen.front().View().view());
        bool duplicate = false;
        // The current row is left out, so choosing its own folder again is not a duplicate.
        for (int row = 0; row < GetRowCount(); ++row)
            if (row != m_nCurRow && GetRowText(row).Compare(path.View()) == 0) duplicate = true;
        if (duplicate) {
            VtlComponent::MessageMgr::ShowWarning(VtlStringT(),
                                                  Framework::Resources::GetString(kDuplicateWarning));
            continue;
        }
        if (m_nCurRow < 0 || m_nCurRow >= GetRowCount()) return;
        AcceptFolder(path);
        if (m_pList && m_pEdit && m_pEdit->m_hWnd) {
            // Sent after AcceptFolder, so the list finds the new path in the row when it handles
            // the notification. The header names the edit field as the sender, not the button.
            NMHDR hdr{m_pEdit->m_hWnd, static_cast<UINT_PTR>(static_cast<intptr_t>(m_pEdit->GetDlgCtrlID())),
                      WCTRL_NOTIFY_LOCATIONCHANGED};
            m_pList->OnCtrlColNotify(WCTRL_NOTIFY_LOCATIONCHANGED, &hdr);
        }
        return;
    }
}

// Marks are kept by row index; marking the same row twice changes nothing.
void WCtrlFileLocationsEditBrowse::markRowAsMissingLocation(int row) {
    m_missing.emplace(row, 1);
}

void WCtrlFileLocationsEditBrowse::resetMissingLocations() {
    m_missing.clear();
}

bool WCtrlFileLocationsEditBrowse::IsMissingLocation(int row) const {
    auto it = m_missing.find(row);
    return it != m_missing.end() && it->second == 1;
}

void WCtrlFileLocationsEditBrowse::DrawRow(CDC* dc, int row, CPoint point) {
    if (!dc) return;
    if (IsMissingLocation(row)) {
        // The red text colour is undone after the row, so that later drawing on the same device
        // context keeps its normal colour.
        const COLORREF previous = dc->SetTextColor(RGB(255, 0, 0));
        WCtrlColumnTextEdit::DrawRow(dc, row, point);
        dc->SetTextColor(previous);
    } else {
        WCtrlColumnTextEdit::DrawRow(dc, row, point);
    }
}

// Browse button -------------------------------------------------------------------

IMPLEMENT_DYNAMIC(WCtrlButton, CButton)

const AFX_MSGMAP_ENTRY WCtrlButton::_messageEntries[] = {
    {WM_LBUTTONUP,
     [](CWnd* w, WPARAM wp, LPARAM lp) -> LRESULT {
         static_cast<WCtrlButton*>(w)->OnLButtonUp(static_cast<UINT>(wp),
                                                   CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
         return 0;
     }},
    {0, nullptr},
};
IMPLEMENT_MESSAGE_MAP(WCtrlButton, CButton)

void WCtrlButton::OnLButtonUp(UINT flags, CPoint point) {
    // The standard button handling finishes first, before the list or the column can react and
    // remove the button.
    Default();
    // Kept in a local because the notification below may destroy this object; the test after it
    // must not read a member.
    const HWND self = m_hWnd;
    // The point is in client coordinates, and a release outside the button yields a different
    // window or null, so dragging off the button cancels the click.
    if (!::IsWindow(self) || ::ChildWindowFromPoint(self, point) != self) return;
    NotifyContainer(0);
    if (!::IsWindow(self) || CWnd::FromHandlePermanent(self) != this) return; // the list took the button away
    if (WCtrlColumn* owner = m_pOwner) owner->OnCtrlColLButtonUp(flags, point);
}

// The list is called directly instead of through WM_NOTIFY. The kind of event is the first
// argument, while the code parameter merely fills the header. A parent that is not a
// WCtrlContainerList gets nothing.
void WCtrlButton::NotifyContainer(int code) {
    m_hdr.hwndFrom = m_hWnd;
    m_hdr.idFrom = static_cast<UINT_PTR>(static_cast<intptr_t>(GetDlgCtrlID()));
    m_hdr.code = static_cast<UINT>(code);
    CWnd* parent = CWnd::FromHandlePermanent(::GetParent(m_hWnd));
    if (parent && parent->IsKindOf(RUNTIME_CLASS(WCtrlContainerList)))
        static_cast<WCtrlContainerList*>(parent)->OnCtrlColNotify(WCTRL_NOTIFY_BUTTONUP, &m_hdr);
}
