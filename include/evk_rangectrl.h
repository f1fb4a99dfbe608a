// The range slider: two triangular pointers on a horizontal track select a
// sub-range [low, high] of an integer range [minimum, maximum]. Dragging a
// pointer moves it, a click beside the pointers makes the nearer one jump
// there, and a Ctrl-drag inside the band moves both. Every change is reported
// to the parent with WM_NOTIFY code 25 (record NMRANGECTRL).
#pragma once

#include <cstddef>

#include "evk_ctrllife.h"
#include "platform/mfc/afxwin.h"
#include "platform/vtlctl/plugin.h"

struct NMRANGECTRL {
    NMHDR hdr;
    int low;
    int high;
};
static_assert(sizeof(NMRANGECTRL) == 32 && offsetof(NMRANGECTRL, low) == 24 &&
                  offsetof(NMRANGECTRL, high) == 28,
              "the range slider's notification record is 32 bytes");

class CRangeCtrl : public CWnd, public WWndPlugInClient {
    DECLARE_DYNAMIC(CRangeCtrl)
    DECLARE_MESSAGE_MAP()

public:
    // Press modes.
    enum { ModeBand = 0, ModeLow = 1, ModeHigh = 2, ModeIdle = 3, ModeBoth = 4 };
    static constexpr const wchar_t* kClassName = L"ZEP61_Range";
    static constexpr UINT kNotifyCode = 25;

    CRangeCtrl() = default;
    ~CRangeCtrl() override = default;

    // The window class, counted per user; the count never goes below 0 and
    // does not rise on a failed registration. RegisterControlClass returns
    // the class atom (1 when the class was already there), 0 on failure.
    static int RegisterControlClass();
    static int UnRegisterControlClass();
    static int GetRegistrationCount();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT _PLGINBaseClassWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // A subclassed slider does its default processing in the default window
    // procedure, never back through the class's procedure.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void SetRange(int min, int max);
    void SetLowEndPos(int v);
    void SetHighEndPos(int v);
    void SetLowAndHighEndPos(int lo, int hi);
    int GetLowEndPos() const { return m_nLow; }
    int GetHighEndPos() const { return m_nHigh; }
    int GetMinimum() const { return m_nMin; }
    int GetMaximum() const { return m_nMax; }
    int GetMode() const { return m_nMode; }
    int GetPointerWidth() const { return m_nPtrWidth; }
    void SetOrientation(int orientation) { m_nOrientation = orientation; }
    void CalcPtrWidth();
    void AddPlugIns();
    void OnWhatsThis();

    // The client x of a range value and the range value of a client x.
    int GetDeviceCoord(int value) const;
    int GetRangeCoord(int x) const;

protected:
    static LRESULT WndProcHook(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    void OnPaint();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    LRESULT OnContextMenu(WPARAM wParam, LPARAM lParam);
    LRESULT OnHelp(WPARAM wParam, LPARAM lParam);
    void OnCaptureChanged(CWnd* wnd);

private:
    // Sends the pointers to the parent; false when the parent deleted the
    // control meanwhile, and then the caller touches nothing of it any more.
    bool Notify();
    void Repaint();
    int ClampLow(int v) const;
    int ClampHigh(int v) const;

    int m_nMode = ModeIdle;
    int m_nMin = 0, m_nMax = 0;
    int m_nHigh = 0, m_nLow = 0;
    int m_nBandAnchor = 0;
    int m_nPtrWidth = 0;
    int m_nOrientation = 1;
    CtrlLifetime m_life;

    static int s_nRegistrations;
};
