// The control library's list control and its column bases. A list
// (WCtrlContainerList) is a window that shows rows in columns; each column
// (WCtrlColumn) keeps its rows' data, draws a row into its cell and may edit a
// row in place through a control of its own. Columns report to their list
// through the list's notification operation.
#pragma once

#include <vector>

#include "platform/mfc/afxwin.h"
#include "platform/painting/image.h"
#include "platform/strings/vtlstring.h"

class WCtrlContainerList;

// How a column is set up: its identifier, width, margins, control mode
// (0 an in-place edit control, 1 no control: the column is not edited) and
// its first rows (an array of the column's row records; count rows).
struct CtrlColumnData {
    int columnId = 0;
    int width = 80;
    int leftRightMargin = 2;
    int topMargin = 1;
    int controlMode = 0;
    int rowCount = 0;
    const void* rows = nullptr;
};

class WCtrlColumn {
public:
    virtual ~WCtrlColumn() = default;

    virtual void DestroyCol() { delete this; }
    virtual int MeasureItemMinWidth() { return 2 * m_nLeftRightMargin; }
    virtual int AppendRows(int count);
    virtual int BeginEditRow(int row, CPoint point); // 0 when an edit began
    virtual void CreateControl() {}
    virtual void DestroyControl() {}
    virtual void DrawRow(CDC* dc, int row, CPoint point) {}
    // Ends an edit: the column's CommitEdit takes the edited value.
    virtual void EndEdit();
    virtual int GetRowCount() { return 0; }
    virtual void* GetRowData(int row) { return nullptr; }
    virtual int Initialize(WCtrlContainerList* list, const CtrlColumnData* data, int flags);
    virtual int InsertRow(int row);
    virtual int RemoveRow(int row);
    virtual void ResetContents();
    virtual int SetRowData(int row, void* data) { return 0; }
    virtual int OnCtrlColLButtonUp(UINT flags, CPoint point) { return 0; }

    WCtrlContainerList* GetList() const { return m_pList; }
    int GetColumnId() const { return m_nColumnId; }
    int GetControlMode() const { return m_nControlMode; }
    void SetControlMode(int mode) { m_nControlMode = mode; }
    bool IsInEdit() const { return m_bInEdit; }
    int GetCurRow() const { return m_nCurRow; }
    int GetViewWidth() const { return m_nWidth; }
    int GetRowHeight() const;
    Framework::WindowMetrics GetMetrics() const;
    int GetLeftRightMargin() const { return m_nLeftRightMargin; }
    int GetTopMargin() const { return m_nTopMargin; }
    // The cell of a row whose top left corner is at the point (list client coordinates).
    CRect GetItemRect(CPoint point) const;

protected:
    virtual void CommitEdit() {}

    WCtrlContainerList* m_pList = nullptr;
    int m_nColumnId = 0;
    int m_nWidth = 80;
    int m_nLeftRightMargin = 2;
    int m_nTopMargin = 1;
    int m_nControlMode = 0;
    int m_nCurRow = -1;
    bool m_bInEdit = false;
};

// A column of texts, edited in place with an edit control (identifier:
// column identifier + 2000). Row data is the row's text (const wchar_t*).
class WCtrlColumnTextEdit : public WCtrlColumn {
public:
    ~WCtrlColumnTextEdit() override;

    int AppendRows(int count) override;
    int BeginEditRow(int row, CPoint point) override;
    void CreateControl() override;
    void DestroyControl() override;
    void DrawRow(CDC* dc, int row, CPoint point) override;
    int GetRowCount() override { return static_cast<int>(m_rowTexts.size()); }
    void* GetRowData(int row) override;
    int Initialize(WCtrlContainerList* list, const CtrlColumnData* data, int flags) override;
    int InsertRow(int row) override;
    int RemoveRow(int row) override;
    void ResetContents() override;
    int SetRowData(int row, void* data) override;

    VtlStringT GetRowText(int row) const;
    bool SetRowText(int row, const VtlStringT& text);
    CEdit* GetEditCtrl() const { return m_pEdit; }

protected:
    void CommitEdit() override;

    std::vector<VtlStringT> m_rowTexts;
    CEdit* m_pEdit = nullptr;
};

// A recorded notification of a list.
struct WCtrlListNotification {
    UINT number;
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

// The list control: a window of the class "WCtrlContainerList" that draws
// its rows column by column. It owns its columns (DestroyCol when it goes).
class WCtrlContainerList : public CWnd {
    DECLARE_DYNAMIC(WCtrlContainerList)
    DECLARE_MESSAGE_MAP()

public:
    ~WCtrlContainerList() override;

    // The notification operation through which columns report (number, header).
    virtual void OnCtrlColNotify(UINT number, NMHDR* header);

    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Adds a column (the list then owns it), initialised from the data, and
    // creates its control.
    bool AddColumn(WCtrlColumn* column, const CtrlColumnData& data);
    WCtrlColumn* GetColumn(int index) const;
    int GetColumnCount() const { return static_cast<int>(columns_.size()); }
    // The left edge of a column in the client area.
    int GetColumnLeft(int index) const;

    int GetRowHeight() const { return rowHeight_; }
    void SetRowHeight(int h) { rowHeight_ = h > 1 ? h : 1; }
    int GetDpi() const { return dpi_; }
    void SetDpi(int dpi) { dpi_ = dpi > 0 ? dpi : 96; }

    const std::vector<WCtrlListNotification>& GetNotifications() const { return notifications_; }
    void ClearNotifications() { notifications_.clear(); }

    void OnPaint();

private:
    std::vector<WCtrlColumn*> columns_;
    std::vector<WCtrlListNotification> notifications_;
    int rowHeight_ = 18;
    int dpi_ = 96;
};
