// The image view control: shows a raster image in a dialog item with pan and
// zoom, picks pixels and places a centre mark, and reports to its parent with
// WM_NOTIFY (codes RIVN_*, record NMRIVCTRL).
//
// Coordinates: image coordinates are the raster library's device coordinates
// of the image (y growing upward); window coordinates are client pixels. The
// image is shown in the display rectangle (2, 2, W - 3, H - 3) of a client of
// W by H pixels. Until the view has an image, every operation that needs one
// does nothing and returns 0, and every getter reads 0.
#pragma once

#include <climits>
#include <cstddef>

#include "evk_ctrllife.h"
#include "platform/color/colorspec.h"
#include "platform/mfc/afxwin.h"
#include "platform/raster/rip.h"
#include "platform/strings/vtlstring.h"
#include "platform/vtlctl/plugin.h"

namespace ColorSystem {
class ColorContext;
}

enum : UINT {
    RIVN_CENTERMARK = 1124,
    RIVN_PIXELPICKED = 1125,
    RIVN_PIXELTRACKED = 1126,
    RIVN_PANNED = 1127,
    RIVN_VIEWSETTLED = 1128,
};

// The notification record: the header, then the colour, the point and the
// rectangle (image coordinates); which fields carry a value depends on the code.
struct NMRIVCTRL {
    NMHDR hdr;
    CLR_COLORSPEC color;
    BYTE colorReserved[40 - sizeof(CLR_COLORSPEC)]; // the colour field is 40 bytes
    POINT pt;
    RECT rect;
};
static_assert(sizeof(NMRIVCTRL) == 88, "the image view's notification record is 88 bytes");
static_assert(offsetof(NMRIVCTRL, color) == 24 && offsetof(NMRIVCTRL, pt) == 64 &&
              offsetof(NMRIVCTRL, rect) == 72);

class CRIVCtrl : public CWnd, public WWndPlugInClient {
    DECLARE_DYNAMIC(CRIVCtrl)
    DECLARE_MESSAGE_MAP()

public:
    // Tool states.
    enum { StateArrow = 0, StateHand = 1, StatePick = 2, StateCenter = 3 };
    static constexpr const wchar_t* kClassName = L"EVKRIV_V900";
    static constexpr UINT_PTR kSettleTimer = 1;
    static constexpr UINT kSettleMs = 250;

    CRIVCtrl();
    // Destroys the render state and lets the window go back to the default
    // window procedure: the window outlives the object.
    ~CRIVCtrl() override;

    // The window class, counted per user: registered by the first user,
    // unregistered by the last. The count never goes below 0 and does not rise
    // on a failed registration.
    static int RegisterControlClass();
    static int UnRegisterControlClass();
    static int GetRegistrationCount();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT _PLGINBaseClassWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    int Initialize(CWnd* parent, int id, _RDISPLAY* display);
    int SetImage(_RIMAGE* image, _RDISPLAY* display, RECT* viewable, RECT* centerOn,
                 ColorSystem::ColorContext* context);
    int SetState(int state);
    int GetState() const { return m_nState; }
    int SetRDisplay(_RDISPLAY* display);
    int SetTemporaryImage(_RIMAGE* image);

    int ZoomInOneLevel(POINT* at);
    int ZoomOutOneLevel(POINT* at);
    int ZoomToFit(int allowEnlarging);
    int SetPanAndZoom(int n, int d, POINT* at);
    int SetPan(POINT* at);
    int SetZoom(int n, int d);
    int GetPanAndZoom(int* n, int* d, POINT* at);
    int GetPan(POINT* at);
    int GetZoom(int* n, int* d);
    int GetCurrentDevRect(RECT* rect);
    int GetCurrentLogRect(RECT* rect);
    int GetCurrentWinRect(RECT* rect);
    int GetDisplayWidthHeight(long* w, long* h);
    int SetViewableDevRect(RECT* rect);
    int GetViewableDevRect(RECT* rect);
    int GetCenterPoint(POINT* p);
    int GetCenterPoint(long* x, long* y);
    int SetCenterPoint(POINT* p);
    int SetCenterPoint(long x, long y);
    int EnableUpdates();
    int DisableUpdates();
    int CloneMode(CRIVCtrl* other);
    int CloneView(CRIVCtrl* other);
    int CloneWinRect(CRIVCtrl* other);
    int StopTimer();
    int Pan(short delta, VtlCtl::EPanDir dir);
    void AddPlugIns();

    virtual VtlStringT GetOverriddenCursorForHandMode() { return VtlStringT(); }
    virtual bool InZoomOutModeOnLButton() { return false; }

    // Read access for hosts and tests.
    _RIMAGE* GetImage() const { return m_pImage; }
    _RIMAGE* GetTemporaryImage() const { return m_pTempImage; }
    int GetCapturedButton() const { return m_nCapturedButton; }
    bool IsDragging() const { return m_bDragged != 0; }

protected:
    virtual int DrawAdditionalUI(CDC* dc);
    virtual int DrawImage(_RS* rs, _RIMAGE* image, RECT* source, RECT* clip, CPaintDC* dc);
    virtual int ScrollImage(int dx, int dy);

    int ConstrainOrigin(POINT* origin);
    int CenterOnDevPt(POINT* at);
    int GetDisplayLogRect(RECT* rect);

    UINT OnGetDlgCode();
    void OnPaint();
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnRButtonUp(UINT flags, CPoint point);
    void OnMButtonDown(UINT flags, CPoint point);
    void OnMButtonUp(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnTimer(UINT_PTR id);
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    void OnWindowPosChanged(WINDOWPOS* pos);
    void OnCaptureChanged(CWnd* wnd);

private:
    void DeleteTemporaryImage();
    void _AddPlugIns();
    void ClientSize(int* w, int* h) const;
    bool HasView() const { return m_pImage && m_pRS; }
    // The display rectangle in image coordinates, inside the viewable
    // rectangle; the reported one reaches the last image pixels that the
    // window pixels at its edges show.
    void VisibleRect(RECT* rect);
    void ReportedRect(RECT* rect);
    void VisibleRect(RECT* rect, bool wholeEdgePixels);
    void ViewCentre(POINT* p);
    // Sends a notification; false when the parent deleted the control meanwhile,
    // and then the caller touches nothing of the object any more.
    bool Notify(UINT code, const CLR_COLORSPEC* color, const POINT* pt, const RECT* rect);
    void ButtonDown(int button, CPoint point);
    void ButtonUp(int button, UINT flags, CPoint point);
    void StartTimer();
    void DropTemporaryImage();

    CWnd* m_pParent = nullptr;
    HWND m_hParentWnd = nullptr; // where notifications go (the parent object may be a temporary one)
    int m_nID = 0;
    _RIMAGE* m_pImage = nullptr;
    ColorSystem::ColorContext* m_pColorContext = nullptr;
    _RIMAGE* m_pTempImage = nullptr;
    _RS* m_pRS = nullptr;
    _RDISPLAY* m_pDisplay = nullptr;
    RECT m_rViewable;
    VtlStringT m_strHandCursor, m_strPickCursor, m_strCenterCursor;
    POINT m_ptPress{-1, -1};
    int m_bDragged = 0;
    int m_nCapturedButton = 4;
    int m_bPixelReport = 0;
    POINT m_ptCenter{INT_MIN, INT_MIN};
    int m_nState = 0;
    int m_bInitialized = 0;
    CtrlLifetime m_life;

    static int s_nRegistrations;
};
