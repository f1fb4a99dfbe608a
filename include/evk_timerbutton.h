// The auto-repeat button: a push button that, while held down with the
// pointer over it, tells its parent every 100 ms how many repeat ticks have
// passed (WM_NOTIFY code 25, record NMTIMERBUTTON).
#pragma once

#include <cstddef>

#include "platform/mfc/afxwin.h"

struct NMTIMERBUTTON {
    NMHDR hdr;
    int count;
    int reserved;
};
static_assert(sizeof(NMTIMERBUTTON) == 32 && offsetof(NMTIMERBUTTON, count) == 24,
              "the auto-repeat button's notification record is 32 bytes");

class CTimerButton : public CButton {
    DECLARE_DYNAMIC(CTimerButton)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT_PTR kTimerId = 203;
    static constexpr UINT kPeriodMs = 100;
    static constexpr UINT kNotifyCode = 25;

    int GetRepeatCount() const { return m_nRepeatCount; }

protected:
    void OnLButtonDown(UINT flags, CPoint point);
    void OnTimer(UINT_PTR id);

private:
    int m_nRepeatCount = 0;
};
