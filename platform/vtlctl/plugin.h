// The control library's window plug-ins: objects added to a window that may
// take its messages before and after the window's own handling, and the
// appearance plug-in that says how a control's border is shown.
#pragma once

#include <memory>
#include <vector>

#include "platform/strings/vtlstring.h"
#include "platform/win32/winuser.h"

namespace VtlCtl {
// Directions of a pan request: 4 is horizontal, 5 vertical.
enum EPanDir { ePanUp = 0, ePanDown = 1, ePanLeft = 2, ePanRight = 3, ePanHorizontal = 4, ePanVertical = 5 };
// What the mouse wheel does in a view without a modifier held: 0 scrolls, 1 zooms.
enum EWheelBehaviour { eWheelScrolls = 0, eWheelZooms = 1 };
} // namespace VtlCtl

// One plug-in of a window.
class WWndPlugIn {
public:
    virtual ~WWndPlugIn() = default;
    // Offered every message: phase 1 before the window's own handling (true
    // takes the message, with *result its answer), phase 2 after it.
    virtual bool OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                           int phase) {
        return false;
    }
};

// How a control's border is shown: visible, or dim (inactive); neither by default.
class WWndAppearancePlugIn : public WWndPlugIn {
public:
    bool IsBorderVisible() const { return borderVisible_; }
    bool IsDim() const { return dim_; }
    void SetBorderVisible(bool on) { borderVisible_ = on; }
    void SetDim(bool on) { dim_ = on; }

private:
    bool borderVisible_ = false;
    bool dim_ = false;
};

// The bookkeeping of a plug-in client; its first member marks that the
// plug-ins were added.
struct WPLGINData {
    int plugInsAdded = 0;
    int baseCall = 0; // set while the client's own handling is wanted
};

// A window that hosts plug-ins. The class that derives from it routes its
// messages through PLGINWndProcHelper and PLGINWindowProc (see the controls).
class WWndPlugInClient {
public:
    virtual ~WWndPlugInClient() = default;

    // Adds a plug-in, which the client then owns; null is ignored.
    void AddPlugIn(WWndPlugIn* plugIn, int flags);
    // The first plug-in of the type, or null.
    template <class T> T* GetPlugIn() const {
        for (const auto& p : plugIns_)
            if (T* t = dynamic_cast<T*>(p.get())) return t;
        return nullptr;
    }
    size_t GetPlugInCount() const { return plugIns_.size(); }

    const VtlStringT& GetPlugInKey() const { return key_; }
    void SetPlugInKey(const VtlStringT& key) { key_ = key; }

    // Offers the message to the plug-ins in the phase; TRUE when one took it
    // (phase 1), with *result its answer.
    BOOL PLGINWndProcHelper(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                            int phase);
    // The plug-ins' default handling: with no plug-in taking the message it
    // clears the base-call flag, so that the window's own handling runs.
    LRESULT PLGINWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // The window's own handling, behind the plug-ins.
    virtual LRESULT _PLGINBaseClassWindowProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;

    WPLGINData m_plgin;

private:
    std::vector<std::unique_ptr<WWndPlugIn>> plugIns_;
    VtlStringT key_;
};
