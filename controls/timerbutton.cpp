/*
 * A button that repeats while it is held down: a press starts a timer, and each tick with the
 * mouse captured and the cursor over the window sends the parent a WM_NOTIFY with a running count.
 * The first tick that fails this test stops the timer and clears the count, so sliding off the
 * button ends the repeat until the next press.
 */
#include "evk_timerbutton.h"

#include "platform/painting/cursor.h"

IMPLEMENT_DYNAMIC(CTimerButton, CButton)

const AFX_MSGMAP_ENTRY CTimerButton::_messageEntries[] = {
    {WM_LBUTTONDOWN,
     [](CWnd* w, WPARAM wp, LPARAM lp) -> LRESULT {
         static_cast<CTimerButton*>(w)->OnLButtonDown(static_cast<UINT>(wp),
                                                      CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
         return 0;
     }},
    {WM_TIMER,
     [](CWnd* w, WPARAM wp, LPARAM) -> LRESULT {
         static_cast<CTimerButton*>(w)->OnTimer(wp);
         return 0;
     }},
    {0, nullptr},
};
IMPLEMENT_MESSAGE_MAP(CTimerButton, CButton)

void CTimerButton::OnLButtonDown(UINT, CPoint) {
    SetTimer(kTimerId, kPeriodMs, nullptr);
    m_nRepeatCount = 0;
    // The standard press handling takes the mouse capture that OnTimer tests.
    Default();
}

void CTimerButton::OnTimer(UINT_PTR id) {
    if (id != kTimerId) {
        Default();
        return;
    }
    POINT cursor{};
    RECT window{};
    UICUR_GetCursorPos(&cursor);
    GetWindowRect(&window);
    if (::GetCapture() == m_hWnd && PtInRect(&window, cursor) == 1) {
        ++m_nRepeatCount;
        const HWND parent = ::GetParent(m_hWnd);
        if (!::IsWindow(parent)) return;
        NMTIMERBUTTON rec{};
        const int ctrlId = GetDlgCtrlID();
        rec.hdr.hwndFrom = m_hWnd;
        rec.hdr.idFrom = static_cast<UINT_PTR>(static_cast<intptr_t>(ctrlId));
        rec.hdr.code = kNotifyCode;
        rec.count = m_nRepeatCount;
        ::SendMessageW(parent, WM_NOTIFY, static_cast<WPARAM>(static_cast<intptr_t>(ctrlId)),
                       reinterpret_cast<LPARAM>(&rec));
    } else {
        // Releasing the mouse ends the capture, so the next tick lands here.
        m_nRepeatCount = 0;
        KillTimer(kTimerId);
    }
}
