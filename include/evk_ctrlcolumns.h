// Columns for the control library's list control: colour swatches, and two
// text columns whose in-place edit field gets a "..." button that opens a
// folder browser, with the button class they use.
#pragma once

#include <unordered_map>

#include "platform/color/colorspec.h"
#include "platform/mfc/afxtempl.h"
#include "platform/mfc/afxwin.h"
#include "platform/raster/rip.h"
#include "platform/vtlctl/ctrlcolumn.h"

// One row of the colour column: a colour, and flag 1 when the row has one.
struct WCCCSDATA {
    CLR_COLORSPEC color;
    int flag;
};

// Notifications of the columns to their list (WCtrlContainerList::OnCtrlColNotify).
enum : UINT { WCTRL_NOTIFY_BUTTONUP = 1026, WCTRL_NOTIFY_LOCATIONCHANGED = 1029 };

// A column of colour swatches: a raised box filled with the row's colour, or
// a white box crossed by its diagonals for a row without one. A row index
// outside the rows is refused (0) before anything changes.
class WCtrlColumnColorSpec : public WCtrlColumn {
public:
    static WCtrlColumnColorSpec* ConstructCol();

    void DestroyCol() override { delete this; }
    int MeasureItemMinWidth() override;
    int AppendRows(int count) override;
    void DrawRow(CDC* dc, int row, CPoint point) override;
    int GetRowCount() override { return static_cast<int>(m_rows.GetSize()); }
    // The row in one record shared by all calls and columns: overwritten for
    // a row in range, left as it was for any other.
    void* GetRowData(int row) override;
    int Initialize(WCtrlContainerList* list, const CtrlColumnData* data, int flags) override;
    int InsertRow(int row) override;
    int RemoveRow(int row) override;
    void ResetContents() override;
    int SetRowData(int row, void* data) override;
    virtual void SetRDisplay(_RDISPLAY* display) { m_pDisplay = display; }

    size_t GetRowCapacity() const { return m_rows.GetCapacity(); }

protected:
    WCtrlColumnColorSpec();

private:
    CArray<WCCCSDATA> m_rows;
    _RDISPLAY* m_pDisplay = nullptr;
};

class WCtrlButton;

// A text column whose edit field gets a "..." browse button (identifier:
// column identifier + 3000) that puts a chosen folder into the row; only
// folders on fixed or network storage are accepted.
class WCtrlColEditAndBrowse : public WCtrlColumnTextEdit {
public:
    static WCtrlColEditAndBrowse* ConstructCol();
    ~WCtrlColEditAndBrowse() override;

    void DestroyCol() override { delete this; }
    int BeginEditRow(int row, CPoint point) override;
    void CreateControl() override;
    void DestroyControl() override;
    void EndEdit() override;
    int OnCtrlColLButtonUp(UINT flags, CPoint point) override;
    virtual void GetNewDir();

    WCtrlButton* GetBrowseButton() const { return m_pBrowseButton; }

protected:
    WCtrlColEditAndBrowse() = default;
    // Puts an accepted folder into the current row and the edit field, which
    // gets the focus with its text selected.
    void AcceptFolder(const VtlStringT& path);
    VtlStringT StartFolder() const;

    WCtrlButton* m_pBrowseButton = nullptr;
    RECT m_rEdit{};
};

// The browse column of a list of folder locations: a chosen folder gets a
// trailing separator and may not repeat another row's folder; rows marked as
// missing locations are drawn in red.
class WCtrlFileLocationsEditBrowse : public WCtrlColEditAndBrowse {
public:
    static WCtrlFileLocationsEditBrowse* ConstructCol();

    void DestroyCol() override { delete this; }
    void DrawRow(CDC* dc, int row, CPoint point) override;
    void GetNewDir() override;
    void markRowAsMissingLocation(int row);
    void resetMissingLocations();
    bool IsMissingLocation(int row) const;

protected:
    WCtrlFileLocationsEditBrowse() = default;

private:
    std::unordered_map<int, int> m_missing;
};

// The push button of the browse columns: reports its click to the list
// (1026) and to its column.
class WCtrlButton : public CButton {
    DECLARE_DYNAMIC(WCtrlButton)
    DECLARE_MESSAGE_MAP()

public:
    WCtrlButton() = default;
    explicit WCtrlButton(WCtrlColumn* owner) : m_pOwner(owner) {}

    void OnLButtonUp(UINT flags, CPoint point);

private:
    void NotifyContainer(int code);

    NMHDR m_hdr{};
    WCtrlColumn* m_pOwner = nullptr;
};
