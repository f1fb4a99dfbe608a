// The graphics-device subset that the controls draw with, on a device context
// (HDC, a cairo ARGB32 image with its drawing state, platform/win32/windef.h).
// Lines, fills and raster operations are pixel exact (no anti-aliasing);
// text is drawn with cairo's text API. A device context with a clip rectangle
// (a paint DC) touches no pixel outside it.
#pragma once

#include <string_view>

#include "platform/win32/windef.h"

// Raster operations of SetROP2 (R2_BLACK 1 .. R2_WHITE 16).
enum : int {
    R2_BLACK = 1,
    R2_NOTMERGEPEN = 2,
    R2_MASKNOTPEN = 3,
    R2_NOTCOPYPEN = 4,
    R2_MASKPENNOT = 5,
    R2_NOT = 6,
    R2_XORPEN = 7,
    R2_NOTMASKPEN = 8,
    R2_MASKPEN = 9,
    R2_NOTXORPEN = 10,
    R2_NOP = 11,
    R2_MERGENOTPEN = 12,
    R2_COPYPEN = 13,
    R2_MERGEPENNOT = 14,
    R2_MERGEPEN = 15,
    R2_WHITE = 16,
};
// Pen styles.
enum : int { PS_SOLID = 0, PS_NULL = 5 };
// Stock objects.
enum : int { WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8 };
// ExtTextOutW options.
enum : UINT { ETO_OPAQUE = 0x0002, ETO_CLIPPED = 0x0004 };
// DrawEdge edges and borders.
enum : UINT {
    BDR_RAISEDOUTER = 0x1,
    BDR_SUNKENOUTER = 0x2,
    BDR_RAISEDINNER = 0x4,
    BDR_SUNKENINNER = 0x8,
    EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER,
    EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER,
    BF_LEFT = 0x1,
    BF_TOP = 0x2,
    BF_RIGHT = 0x4,
    BF_BOTTOM = 0x8,
    BF_RECT = 0xF,
    BF_ADJUST = 0x2000,
};

typedef HGDIOBJ HPEN;

// A pen (solid or null; width at least 1); null for another style.
HPEN CreatePen(int style, int width, COLORREF color);
// Deletes a pen made by CreatePen; stock objects and null are refused.
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int index); // the stock pens; null otherwise
// Selects a pen into the device context and returns the one it replaces.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);

int SetROP2(HDC dc, int rop); // returns the previous one; 0 (no change) for a value outside 1..16
int GetROP2(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
// A line from the current position to (x, y), the end point not drawn, in
// the pen's colour combined with the pixels by the raster operation; the
// current position becomes (x, y).
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* points, int count); // count >= 2; the current position is kept

// Fills the rectangle with the background colour when ETO_OPAQUE is given,
// then draws the text with its reference point at the top left (x, y) in the
// text colour.
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, const wchar_t* text, UINT count,
                 const int* dx);
// The size of a text in the device context's font (12 pixels at 96 dots per inch).
BOOL GetTextExtentPoint32W(HDC dc, const wchar_t* text, int count, SIZE* size);
// The width of a text in that font at a resolution, without a device context.
int EvkMeasureTextWidth(std::wstring_view text, int dpi);
// Draws a three-dimensional edge along the inside of the rectangle in the
// system's 3D colours; with BF_ADJUST the rectangle is shrunk by the edge.
BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags);
