// A headless window for the controls: a top-level parent that records the
// WM_NOTIFY records its children send, an application interface with
// options and modifier keys, and helpers for images and pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/mfc/afxwin.h"
#include "platform/raster/rip.h"
#include "platform/uiframework/component.h"
#include "platform/vtlctl/input.h"
#include "platform/win32/winuser.h"

// A copy of one notification. The sender's record is only good during the WM_NOTIFY call, so its
// bytes are kept here for checks made later.
struct Recorded {
    UINT code = 0;
    UINT_PTR id = 0;
    HWND from = nullptr;
    std::vector<unsigned char> bytes; // the whole record as sent
    // T is zeroed first and at most the stored bytes are copied, so a T longer than the record
    // ends in zeros. T has to be a plain struct that starts with NMHDR, as the sent records do.
    template <class T> T As() const {
        T t{};
        std::memcpy(&t, bytes.data(), std::min(sizeof(T), bytes.size()));
        return t;
    }
};

// Installs itself as the application interface while it exists and then puts the previous one
// back, so nested instances must be destroyed in reverse order.
class TestApp : public VtlComponent::IAppInterface {
public:
    TestApp() : previous_(VtlComponent::GetAppInterface()) { VtlComponent::SetAppInterface(this); }
    ~TestApp() override { VtlComponent::SetAppInterface(previous_); }
    IDataContext* GetAppDataContext() override { return nullptr; }
    IUserInterfaceMgr* GetUserInterfaceMgr() override { return nullptr; }
    ICmnUI_ModifierKeyMgr* GetModifierKeyMgr() override { return &modifiers; }
    HWND GetMainWindow() override { return nullptr; }
    bool GetOptionValue(const VtlUtils::Guid& option, VtlStringT& value) override {
        auto it = options.find(option.ToString().str());
        // Options not set by the test answer false and leave value as the caller passed it.
        if (it == options.end()) return false;
        value = it->second.c_str();
        return true;
    }
    std::map<std::wstring, std::wstring> options; // by lower-case GUID text without braces
    HeadlessModifierKeyMgr modifiers;

private:
    VtlComponent::IAppInterface* previous_;
};

// Sizes in record bytes of the notification codes the controls send.
inline size_t RecordSize(UINT code) {
    // Five codes, 1124 to 1128, carry 88 bytes. The parent copies this many bytes from the
    // sender's pointer, so the number must not exceed what the sender really passes.
    return code >= 1124 && code <= 1128 ? 88 : 32;
}

// The log and both hooks are static because the window procedure has no object to ask. All
// instances share them and a new one clears them, so a test uses one parent at a time.
class ParentWindow {
public:
    ParentWindow(int width = 800, int height = 600) {
        WNDCLASSW wc;
        if (!GetClassInfoW(nullptr, L"EvkTestParent", &wc)) {
            wc = WNDCLASSW{};
            wc.lpfnWndProc = Proc;
            wc.lpszClassName = L"EvkTestParent";
            wc.hInstance = reinterpret_cast<HINSTANCE>(1);
            RegisterClassW(&wc);
        }
        hwnd = CreateWindowExW(0, L"EvkTestParent", L"", WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                               reinterpret_cast<HINSTANCE>(1), nullptr);
        Log().clear();
        OnNotify() = nullptr;
        OnMessage() = nullptr;
    }
    ~ParentWindow() {
        // Hooks may refer to locals of the test, so they are dropped before DestroyWindow can make
        // the children report once more.
        OnNotify() = nullptr;
        OnMessage() = nullptr;
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
        Log().clear();
    }
    HWND Child(const wchar_t* cls, int id, int x, int y, int w, int h, DWORD style = WS_VISIBLE) {
        return CreateWindowExW(0, cls, L"", WS_CHILD | style, x, y, w, h, hwnd,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    }
    CWnd* Wnd() const { return CWnd::FromHandle(hwnd); }

    static std::vector<Recorded>& Log() {
        static std::vector<Recorded> log;
        return log;
    }
    // Run on each WM_NOTIFY after it is recorded, and on each WM_COMMAND,
    // WM_CONTEXTMENU and WM_HELP: the parent's own reaction (such as deleting
    // the control that reports).
    static std::function<void(const NMHDR&)>& OnNotify() {
        static std::function<void(const NMHDR&)> hook;
        return hook;
    }
    static std::function<void(UINT, WPARAM)>& OnMessage() {
        static std::function<void(UINT, WPARAM)> hook;
        return hook;
    }
    // Returned by value in order of arrival, so back() is the latest.
    static std::vector<Recorded> Codes(UINT code) {
        std::vector<Recorded> out;
        for (const Recorded& r : Log())
            if (r.code == code) out.push_back(r);
        return out;
    }

    HWND hwnd = nullptr;

private:
    static LRESULT Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_NOTIFY && lp) {
            const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lp);
            Recorded r;
            r.code = hdr->code;
            r.id = hdr->idFrom;
            r.from = hdr->hwndFrom;
            EXPECT_EQ(static_cast<UINT_PTR>(wp), hdr->idFrom) << "wParam carries the identifier";
            const unsigned char* p = reinterpret_cast<const unsigned char*>(lp);
            r.bytes.assign(p, p + RecordSize(hdr->code));
            // Recorded before the hook runs, since the hook may delete the sender and its record
            // with it. The hook is copied so that it can also be replaced while it runs.
            Log().push_back(r);
            if (const auto hook = OnNotify()) hook(*hdr);
            return 0;
        }
        if ((msg == WM_COMMAND || msg == WM_CONTEXTMENU || msg == WM_HELP) && OnMessage()) {
            const auto hook = OnMessage();
            hook(msg, wp);
            return 0;
        }
        return DefWindowProcW(h, msg, wp, lp);
    }
};

// An RGB image filled by a function of the device point (x, y upward).
template <class F> _RIMAGE* MakeImage(int w, int h, F colour) {
    _RIMAGE* img = RIPCreateImageEx2(RIP_TYPE_RGB, w, h, 0, 0, 0, nullptr, nullptr, nullptr);
    for (int row = 0; row < h; ++row) {
        uint8_t* p = RIPGetRowPtr(img, row);
        for (int x = 0; x < w; ++x) {
            // Row 0 is the top of the image, while colour takes y upward: with h = 10, row 0 asks
            // for y = 9.
            const COLORREF c = colour(x, h - 1 - row);
            p[3 * x] = GetRValue(c);
            p[3 * x + 1] = GetGValue(c);
            p[3 * x + 2] = GetBValue(c);
        }
    }
    return img;
}

inline uint32_t Rgb(HWND hwnd, int x, int y) {
    return EvkGetWindowPixel(hwnd, x, y) & 0xFFFFFF;
}

// Resets the window layer around each test.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { EvkResetWindowLayer(); }
    // Derived fixtures destroy their own windows and then call this, so the layer is reset last.
    void TearDown() override {
        AfxTesting::ClearTemporaryWindows();
        EvkResetWindowLayer();
    }
};
