// Basic Windows-style value types used across the platform layer and the library.
#pragma once

#include <cstdint>

typedef int BOOL;
typedef int INT;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef int32_t LONG;
typedef uint32_t COLORREF;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) {
    return static_cast<BYTE>(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c) {
    return static_cast<BYTE>((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c) {
    return static_cast<BYTE>((c >> 16) & 0xFF);
}

struct POINT {
    LONG x = 0;
    LONG y = 0;
};
struct SIZE {
    LONG cx = 0;
    LONG cy = 0;
};
struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};

// A device context is a cairo drawing target: an image surface and its
// drawing state, with the resolution of the window it stands for.
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef void* HGDIOBJ;
struct HDC__ {
    cairo_surface_t* surface = nullptr; // an ARGB32 image surface
    cairo_t* cr = nullptr;
    int dpi = 96;
    // The GDI drawing state (platform/win32/wingdi.h).
    HGDIOBJ pen = nullptr; // the selected pen; null: the stock black pen
    int rop2 = 13;         // R2_COPYPEN
    POINT position;        // the current position of MoveToEx and LineTo
    COLORREF bkColor = 0xFFFFFF;
    COLORREF textColor = 0;
    bool clipped = false; // drawing is limited to clip (a paint DC's update rectangle)
    RECT clip;
};
typedef HDC__* HDC;
typedef struct HWND__* HWND;

// A module handle is the load address of a shared object, as on Windows.
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef void* LPVOID;

// Reasons passed to a library's entry function.
constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;
