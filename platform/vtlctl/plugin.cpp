/*
 * Offers messages to the owned plug-ins in the order they were added.
 */
#include "platform/vtlctl/plugin.h"

void WWndPlugInClient::AddPlugIn(WWndPlugIn* plugIn, int) {
    if (plugIn) plugIns_.emplace_back(plugIn);
}

BOOL WWndPlugInClient::PLGINWndProcHelper(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                          LRESULT* result, int phase) {
    for (const auto& p : plugIns_) {
        LRESULT r = 0;
        // Outside phase 1 a true return is ignored, so each plug-in gets the message.
        if (p->OnMessage(hwnd, message, wParam, lParam, &r, phase) && phase == 1) {
            if (result) *result = r;
            return TRUE;
        }
    }
    return FALSE;
}

LRESULT WWndPlugInClient::PLGINWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT r = 0;
    for (const auto& p : plugIns_)
        if (p->OnMessage(hwnd, message, wParam, lParam, &r, 0)) return r;
    // A taken message leaves this flag alone, which tells a plug-in's 0 from this one.
    m_plgin.baseCall = 0;
    return 0;
}
