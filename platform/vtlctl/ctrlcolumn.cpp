/*
 * Implements a list window built from columns, the column base and a column of editable texts. The
 * list owns its columns: AddColumn initialises one, stores it and lets it create its control, and
 * the list's destructor destroys the control and then the column. Columns hold the row data, and
 * OnPaint gives each row the top left point of its cell. An edit starts in BeginEditRow, which
 * fills and shows the column's single edit control, and ends in EndEdit, where CommitEdit copies
 * the text back. Overrides that add or remove rows change their own data first and then call the
 * base, which asks for a repaint.
 */
#include "platform/vtlctl/ctrlcolumn.h"

#include <algorithm>

#include "platform/win32/winbase.h"

// Base column -----------------------------------------------------------------

int WCtrlColumn::AppendRows(int count) {
    // A column may have no list yet, and the list may have no window yet; a repaint is asked for
    // only when both exist.
    if (m_pList && m_pList->m_hWnd) m_pList->Invalidate();
    return count >= 0 ? 1 : 0;
}

int WCtrlColumn::BeginEditRow(int row, CPoint) {
    return 1;
}

void WCtrlColumn::EndEdit() {
    // The flag guards the commit, so calling EndEdit with no edit open only repaints.
    if (m_bInEdit) CommitEdit();
    m_bInEdit = false;
    if (m_pList && m_pList->m_hWnd) m_pList->Invalidate();
}

int WCtrlColumn::Initialize(WCtrlContainerList* list, const CtrlColumnData* data, int) {
    // The 0 matters to AddColumn, which then destroys the column.
    if (!list || !data) return 0;
    m_pList = list;
    m_nColumnId = data->columnId;
    m_nWidth = std::max(0, data->width);
    m_nLeftRightMargin = std::max(0, data->leftRightMargin);
    m_nTopMargin = std::max(0, data->topMargin);
    m_nControlMode = data->controlMode;
    return 1;
}

int WCtrlColumn::InsertRow(int) {
    if (m_pList && m_pList->m_hWnd) m_pList->Invalidate();
    return 1;
}

int WCtrlColumn::RemoveRow(int row) {
    // The row under edit is going away, so the edit is dropped without CommitEdit.
    if (m_bInEdit && row == m_nCurRow) {
        m_bInEdit = false;
        m_nCurRow = -1;
    }
    if (m_pList && m_pList->m_hWnd) m_pList->Invalidate();
    return 1;
}

void WCtrlColumn::ResetContents() {
    m_bInEdit = false;
    m_nCurRow = -1;
    if (m_pList && m_pList->m_hWnd) m_pList->Invalidate();
}

int WCtrlColumn::GetRowHeight() const {
    // 18 here and 96 in GetMetrics match the list's own defaults, so a column without a list
    // measures the same.
    return m_pList ? m_pList->GetRowHeight() : 18;
}

Framework::WindowMetrics WCtrlColumn::GetMetrics() const {
    Framework::WindowMetrics m;
    m.dpi = m_pList ? m_pList->GetDpi() : 96;
    return m;
}

CRect WCtrlColumn::GetItemRect(CPoint point) const {
    // Point (10, 36) with width 80 and row height 18 gives the cell (10, 36, 90, 54).
    return CRect(point.x, point.y, point.x + m_nWidth, point.y + GetRowHeight());
}

// Text column -----------------------------------------------------------------

WCtrlColumnTextEdit::~WCtrlColumnTextEdit() {
    // DestroyControl leaves this null, so the delete does nothing after it.
    delete m_pEdit;
}

int WCtrlColumnTextEdit::AppendRows(int count) {
    // Checked before the cast below, where -1 would turn into a huge count.
    if (count < 0) return 0;
    m_rowTexts.resize(m_rowTexts.size() + static_cast<size_t>(count));
    return WCtrlColumn::AppendRows(count);
}

int WCtrlColumnTextEdit::BeginEditRow(int row, CPoint point) {
    // Editing needs a live control and an existing row; 1 tells the caller that no edit began.
    if (!m_pEdit || !m_pEdit->m_hWnd || row < 0 || row >= GetRowCount()) return 1;
    m_nCurRow = row;
    m_bInEdit = true;
    m_pEdit->SetWindowText(m_rowTexts[static_cast<size_t>(row)].c_str());
    // The control is a child of the list, so point must be in the list's client coordinates, as it
    // is for DrawRow.
    m_pEdit->SetWindowPos(nullptr, point.x, point.y, m_nWidth, GetRowHeight(), SWP_NOZORDER);
    m_pEdit->ShowWindow(SW_SHOW);
    m_pEdit->SetFocus();
    return 0;
}

void WCtrlColumnTextEdit::CreateControl() {
    // Needs the list's window as parent, and keeps a control that already exists.
    if (!m_pList || !m_pList->m_hWnd || m_pEdit) return;
    m_pEdit = new CEdit;
    // Without WS_VISIBLE the control starts hidden until BeginEditRow shows it. Column identifier
    // 3 gives control identifier 2003.
    if (!m_pEdit->Create(WS_CHILD, CRect(0, 0, m_nWidth, GetRowHeight()), m_pList,
                         static_cast<UINT>(m_nColumnId + 2000))) {
        delete m_pEdit;
        // With no control the column still draws, and BeginEditRow refuses to edit.
        m_pEdit = nullptr;
    }
}

void WCtrlColumnTextEdit::DestroyControl() {
    if (!m_pEdit) return;
    m_pEdit->DestroyWindow();
    delete m_pEdit;
    m_pEdit = nullptr;
    // An open edit is dropped here without being committed; call EndEdit first to keep its text.
    m_bInEdit = false;
}

void WCtrlColumnTextEdit::DrawRow(CDC* dc, int row, CPoint point) {
    if (!dc || row < 0 || row >= GetRowCount()) return;
    CRect r = GetItemRect(point);
    const VtlStringT& text = m_rowTexts[static_cast<size_t>(row)];
    // The margins move only the start of the text; clipping to the whole cell keeps long text out
    // of the next column.
    dc->ExtTextOut(r.left + m_nLeftRightMargin, r.top + m_nTopMargin, ETO_CLIPPED, &r, text.c_str(),
                   static_cast<UINT>(text.GetLength()));
}

void* WCtrlColumnTextEdit::GetRowData(int row) {
    if (row < 0 || row >= GetRowCount()) return nullptr;
    // The cast only fits the void* signature. The pointer leads into the stored text, so do not
    // write through it or keep it across changes to the rows.
    return const_cast<wchar_t*>(m_rowTexts[static_cast<size_t>(row)].c_str());
}

int WCtrlColumnTextEdit::Initialize(WCtrlContainerList* list, const CtrlColumnData* data, int flags) {
    // The base call comes first because it rejects a null data, which is read below.
    if (!WCtrlColumn::Initialize(list, data, flags)) return 0;
    m_rowTexts.clear();
    // rows must point to rowCount text pointers. A null array or a null entry gives an empty text.
    const auto* texts = static_cast<const wchar_t* const*>(data->rows);
    for (int i = 0; i < data->rowCount; ++i)
        m_rowTexts.emplace_back(texts && texts[i] ? texts[i] : L"");
    return 1;
}

int WCtrlColumnTextEdit::InsertRow(int row) {
    // A row equal to the count is allowed and adds the new row at the end.
    if (row < 0 || row > GetRowCount()) return 0;
    m_rowTexts.insert(m_rowTexts.begin() + row, VtlStringT());
    return WCtrlColumn::InsertRow(row);
}

int WCtrlColumnTextEdit::RemoveRow(int row) {
    if (row < 0 || row >= GetRowCount()) return 0;
    m_rowTexts.erase(m_rowTexts.begin() + row);
    return WCtrlColumn::RemoveRow(row);
}

void WCtrlColumnTextEdit::ResetContents() {
    m_rowTexts.clear();
    WCtrlColumn::ResetContents();
}

int WCtrlColumnTextEdit::SetRowData(int row, void* data) {
    if (row < 0 || row >= GetRowCount() || !data) return 0;
    m_rowTexts[static_cast<size_t>(row)] = static_cast<const wchar_t*>(data);
    return 1;
}

VtlStringT WCtrlColumnTextEdit::GetRowText(int row) const {
    return row >= 0 && row < static_cast<int>(m_rowTexts.size()) ? m_rowTexts[static_cast<size_t>(row)]
                                                                 : VtlStringT();
}

bool WCtrlColumnTextEdit::SetRowText(int row, const VtlStringT& text) {
    if (row < 0 || row >= GetRowCount()) return false;
    m_rowTexts[static_cast<size_t>(row)] = text;
    return true;
}

void WCtrlColumnTextEdit::CommitEdit() {
    if (m_pEdit && m_pEdit->m_hWnd) {
        // Rows may have gone since the edit began, so the index is checked again before the write.
        if (m_nCurRow >= 0 && m_nCurRow < GetRowCount())
            m_rowTexts[static_cast<size_t>(m_nCurRow)] = m_pEdit->GetWindowText();
        m_pEdit->ShowWindow(SW_HIDE);
    }
}

// List ------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(WCtrlContainerList, CWnd)

const AFX_MSGMAP_ENTRY WCtrlContainerList::_messageEntries[] = {
    {WM_PAINT,
     [](CWnd* w, WPARAM, LPARAM) -> LRESULT {
         static_cast<WCtrlContainerList*>(w)->OnPaint();
         return 0;
     }},
    {0, nullptr},
};
IMPLEMENT_MESSAGE_MAP(WCtrlContainerList, CWnd)

namespace {
const wchar_t kListClass[] = L"WCtrlContainerList";
}

WCtrlContainerList::~WCtrlContainerList() {
    for (WCtrlColumn* c : columns_) {
        // The control goes first, while its column still exists; DestroyCol deletes the column by
        // default, so c must not be used afterwards.
        c->DestroyControl();
        c->DestroyCol();
    }
}

void WCtrlContainerList::OnCtrlColNotify(UINT number, NMHDR* header) {
    WCtrlListNotification n{number, nullptr, 0, 0};
    // Without a header only the number is recorded and the other fields stay zero.
    if (header) {
        n.hwndFrom = header->hwndFrom;
        n.idFrom = header->idFrom;
        n.code = header->code;
    }
    notifications_.push_back(n);
}

BOOL WCtrlContainerList::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    const HINSTANCE instance = GetModuleHandleFromAddress(reinterpret_cast<const void*>(&kListClass));
    WNDCLASSW wc;
    // The class is looked up and registered under the same instance, so later lists find it and
    // skip the registration.
    if (!GetClassInfoW(instance, kListClass, &wc)) {
        wc = WNDCLASSW{};
        wc.style = CS_GLOBALCLASS;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = instance;
        // Win32 accepts a system colour index plus one in place of a brush handle.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
        wc.lpszClassName = kListClass;
        if (!RegisterClassW(&wc)) return FALSE;
    }
    return CWnd::CreateEx(0, kListClass, L"", style, rect, parent, id);
}

bool WCtrlContainerList::AddColumn(WCtrlColumn* column, const CtrlColumnData& data) {
    if (!column) return false;
    if (!column->Initialize(this, &data, 0)) {
        // The column is destroyed on this path, so the caller must not use it after false. A null
        // column is the only other cause of false.
        column->DestroyCol();
        return false;
    }
    columns_.push_back(column);
    // Create the list's window before adding columns, or a text column gets no edit control here.
    column->CreateControl();
    Invalidate();
    return true;
}

WCtrlColumn* WCtrlContainerList::GetColumn(int index) const {
    return index >= 0 && index < GetColumnCount() ? columns_[static_cast<size_t>(index)] : nullptr;
}

// Adds the widths of the columns before index. With widths 80 and 50, index 1 gives 80, and any
// index from 2 up gives 130.
int WCtrlContainerList::GetColumnLeft(int index) const {
    int x = 0;
    for (int i = 0; i < index && i < GetColumnCount(); ++i)
        x += columns_[static_cast<size_t>(i)]->GetViewWidth();
    return x;
}

void WCtrlContainerList::OnPaint() {
    // The paint DC also validates the update region; without that, Windows would keep sending
    // WM_PAINT.
    CPaintDC dc(this);
    for (int c = 0; c < GetColumnCount(); ++c) {
        WCtrlColumn* col = columns_[static_cast<size_t>(c)];
        for (int row = 0; row < col->GetRowCount(); ++row)
            col->DrawRow(&dc, row, CPoint(GetColumnLeft(c), row * rowHeight_));
    }
}
