// The imaging library: effect parameter blocks and effects, generated
// palettes, and the duotone engine with its record.
//
// Effect blocks are made by IMGCreateEffectParams with the library's defaults
// and freed by IMGDeleteEffectParams with the same effect number.
//
// Effects that run here (IMGDoEffect):
//  - 127, per-hue grayscale (block BWLensParams). For a pixel with red, green,
//    blue (0..M, M = 255, or 65535 for 16-bit channels):
//      L = the raster library's luminance (RIPLuminance),
//      C = max(r, g, b) - min(r, g, b) (its chroma),
//      H = its hue (0 red, 60 yellow, 120 green, 180 cyan, 240 blue, 300
//          magenta degrees),
//      w = the weight of the two hue centres H lies between, interpolated
//          linearly by H (reds at 0 and 360, yellows at 60, ...),
//      gray = clamp(L + C * (w - 50) / 100, 0, M), rounded half up.
//    So a neutral pixel keeps its luminance, weight 50 leaves every pixel at
//    its luminance, and larger weights lighten the hues they cover. In whole
//    numbers: with the hue position k + n / C (sector k = 0..5, 0 <= n <= C)
//      red largest:   g >= b: k 0, n = g - b;  else k 5, n = C - (b - g)
//      green largest: b >= r: k 2, n = b - r;  else k 1, n = C - (r - b)
//      blue largest:  r >= g: k 4, n = r - g;  else k 3, n = C - (g - r)
//    (ties go to red, then green) and W = reds, yellows, greens, cyans,
//    blues, magentas, reds, w C = W[k] C + (W[k + 1] - W[k]) n and
//    gray = floor((100 L + w C - 50 C + 50) / 100), then clamped.
//    The result is written as gray in all three channels. RGB images are
//    worked on directly; CMYK, HSB, HLS and paletted images through RGB; gray
//    and 1-bit images stay as they are.
//  - 46, smoothing (block starting with a signed 32-bit amount, taken as
//    0..100): each sample moves amount percent of the way to the mean of its
//    3x3 neighbourhood (the source rectangle's edges repeat), rounded half up;
//    amount 0 is an exact copy. RGB, CMYK and gray images (8 or 16 bits) are
//    worked on directly, 1-bit images as 8-bit gray, HSB, HLS and paletted
//    images through RGB (and back to the destination's palette).
// Every other effect number returns 0 (not done).
//
// IMGGetPalette generates the palette of a paletted conversion; its palette
// types and methods are described in palettes.h.
//
// The duotone record (DUOTONEEVK) and its engine live in duotone*.cpp; the
// model is described with the duotone functions below.
#pragma once

#include <cstdint>

#include "platform/color/colorspec.h"
#include "platform/raster/rip.h"
#include "platform/strings/vtlstring.h"
#include "platform/utils/guid.h"
#include "platform/win32/windef.h"

namespace ColorSystem {
class ColorContext;
}

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

// Per-hue grayscale (effect 127); also the grayscale dialog's record.
struct BWLensParams {
    int32_t reds;
    int32_t yellows;
    int32_t greens;
    int32_t cyans;
    int32_t blues;
    int32_t magentas;
    int32_t effectField;       // travels unchanged to the effect; unused here
    int32_t useDefaultProfile; // non-zero: leave the weights out, let the plain gray conversion stand
};

// Smoothing (effect 46).
struct IMGSmoothParams {
    int32_t amount; // 0..100
};

// A node of the host's document list for batch conversion. The host owns the
// list; the paletted dialog's batch page changes only `state`.
struct BatchDocEntry {
    static constexpr int kNameLength = 80;
    void* hostData;            // the host's own value
    wchar_t name[kNameLength]; // null-terminated
    int32_t state;             // 0 not selected, 1 selected, 2 always selected
    BatchDocEntry* next;       // null ends the list
};

// Convert to paletted (effect 74).
struct ConvertToPalettedParams {
    int32_t colors;          // number of palette colours
    int32_t ditherIntensity; // handed to the render state
    int32_t smoothing;       // handed to the smoothing effect
    int32_t ditherType;      // 0..4
    int32_t reserved;
    int32_t paletteType; // 0 uniform, 1 standard VGA, 2 adaptive, 3 optimized, 4 black body,
                         // 5 grayscale, 6 system, 9 a palette of the palette manager (paletteGuid)
    int32_t importance;  // importance of the most important colour
    int32_t toleranceL;
    int32_t toleranceA;
    int32_t toleranceB;
    CLR_COLORSPEC mostImportantColor;
    int32_t colorSensitive; // 1: the colour range is used
    __RPALETTE* palette;    // the conversion's palette (owned by the record's holder)
    BatchDocEntry* documents;
    VtlUtils::Guid paletteGuid;
};

// A curve handle of a duotone ink, in a list linked through next.
struct LINEHANDLE {
    int16_t x;
    int16_t y;
    LINEHANDLE* next;
};

// The position passed to DUOAddHandle.
struct HANDLEPOINT {
    int16_t x;
    int16_t y;
};

// One duotone ink.
struct LINEINFODUO {
    uint8_t handleCount;
    LINEHANDLE* handles; // in x order, end points included; owned by the record
    int32_t reserved;
    int32_t table[256]; // how much of the ink prints at each gray level (0..255)
    CLR_COLORSPEC colour;
};

// One overprint entry: the colour printed where a combination of inks meets.
struct OVERPRINT {
    CLR_COLORSPEC colour;
    int32_t userSet; // non-zero: set by the user rather than computed
};

constexpr int kDuotoneInks = 4;
constexpr int kDuotoneOverprints = 11;

struct DUOTONEEVK {
    LINEINFODUO inks[kDuotoneInks];
    OVERPRINT overprints[kDuotoneOverprints];
    int32_t overprintSetUp; // 0: the overprint colours have not been set up
    uint8_t inkCount;       // 1..4
    int32_t useOverprint;   // non-zero: the duotone table uses the overprint colours
};

// ---------------------------------------------------------------------------
// Effects
// ---------------------------------------------------------------------------

// A new block with the effect's defaults, or null for an effect without one.
void* IMGCreateEffectParams(int32_t effect);
// Frees a block of IMGCreateEffectParams (null allowed). A block of effect
// 74 also destroys the palette it holds.
void IMGDeleteEffectParams(int32_t effect, void* block);
// Runs an effect from src into dst, which has src's type (they may be the
// same image). Rectangles are device rectangles, corners in either order:
//   srcRect: the part of src that is read (null: the whole of src);
//   effectRect: the part of srcRect that the effect changes (null: all of
//     it); the rest of srcRect is copied unchanged;
//   dstRect: where srcRect goes in dst, of srcRect's size (null: the same place).
// progress and colour are not used by the effects that run here. Non-zero on
// success; 0 for a missing block or image, images of different types,
// rectangles that do not fit, or an effect that does not run here. Nothing is
// written on failure, except when memory runs out part way.
int IMGDoEffect(int32_t effect, void* block, _RIMAGE* src, const RECT* srcRect, const RECT* effectRect,
                _RIMAGE* dst, const RECT* dstRect, void* progress, const CLR_COLORSPEC* colour,
                const ColorSystem::ColorContext* context);
// A new palette for a paletted conversion of the image under the record's
// palette type, colour count, smoothing and colour range (palettes.h), owned
// by the caller; null for a null image or record, a palette type that is not
// generated here, or when memory runs out. The record is only read.
__RPALETTE* IMGGetPalette(const _RIMAGE* image, ConvertToPalettedParams* params,
                          const ColorSystem::ColorContext* context, void* progress);

// ---------------------------------------------------------------------------
// Duotone engine
// ---------------------------------------------------------------------------

// A default record: one ink, black, with a straight curve (handles at (0, 0)
// and (255, 255)); the other three inks are set up likewise with cyan,
// magenta and yellow. Null when it cannot be made.
DUOTONEEVK* DUOCreateDuotone(const ColorSystem::ColorContext* context);
// A deep copy, or null.
DUOTONEEVK* DUODuplicateDuotone(const DUOTONEEVK* record, const ColorSystem::ColorContext* context);
// Makes dst a deep copy of src (dst's handles are freed first). 1 on success.
int DUOCopyDuotone(DUOTONEEVK* dst, const DUOTONEEVK* src);
// Frees the record at *record and sets *record to null (null allowed).
void DUODeleteDuotone(DUOTONEEVK** record);

// The duotone model. Palette entry g (0..255) is the colour printed for the
// gray level g of an 8-bit image (0 black .. 255 white). Each ink in use, i,
// prints with the coverage
//     a_i = clamp(table_i[255 - g], 0, 255) / 255
// (the curve's input is the tone: 0 paper white .. 255 full black). Colours are
// mixed subtractively and multiplicatively in RGB fractions: an ink of RGB
// colour c_i (each channel / 255) filters the light by (1 - a_i (1 - c_i)), so
//     entry = 255 * prod_i (1 - a_i (1 - c_i))   per channel, rounded half up.
// With the use-overprint flag set the entry is instead the area-weighted mix
// of the solid colours of every combination S of the inks in use (paper white
// for none, the ink colour for one, the combination's overprint colour for two
// or more), S weighted by prod_{i in S} a_i * prod_{i not in S} (1 - a_i). An
// overprint entry that the user has not set is the product of its inks'
// colours, so with default overprints both ways give the same palette.
//
// Overprint entries by ink count (inks numbered from 1):
//   4 inks (and any count but 3): 0 = 1+2, 1 = 1+3, 2 = 1+4, 3 = 2+3, 4 = 2+4,
//     5 = 3+4, 6 = 1+2+3, 7 = 1+2+4, 8 = 1+3+4, 9 = 2+3+4, 10 = 1+2+3+4
//     (two inks use entry 0 only)
//   3 inks: 0 = 1+2, 1 = 1+3, 2 = 2+3, 3 = 1+2+3, and the combinations with
//     ink 4 in four-ink order: 4 = 1+4, 5 = 2+4, 6 = 3+4, 7 = 1+2+4,
//     8 = 1+3+4, 9 = 2+3+4, 10 = 1+2+3+4
// Every entry stands for one combination under every count; DUOSetInkCount
// changes the count and moves the entries with it.
//
// Fills the palette (entries 0 .. min(size, 256) - 1) from the record. 1 on
// success; 0 (nothing written) for a null record or palette, or an ink count
// outside 1..4.
int DUOCreateDuotoneTable(const DUOTONEEVK* record, __RPALETTE* palette,
                          const ColorSystem::ColorContext* context);
// The colour of overprint entry 0..10 as RGB: the user's colour, or the product
// of the combination's ink colours. 1 on success; 0 for a null argument or an
// entry out of range (colour untouched).
int DUOGetOverPrintColor(const DUOTONEEVK* record, int32_t entry, CLR_COLORSPEC* colour);
// Sets the user's colour of an entry (converted to RGB under the context).
// 0 for a null argument, an invalid colour or an entry out of range.
int DUOSetOverPrintColor(DUOTONEEVK* record, int32_t entry, const CLR_COLORSPEC* colour,
                         const ColorSystem::ColorContext* context);
// Sets the record's ink count (1..4) and moves the overprint entries so that
// each keeps its combination of inks, user colours included. 1 on success; 0
// (record untouched) for a null record or a count outside 1..4.
int DUOSetInkCount(DUOTONEEVK* record, int32_t inkCount);
// Returns overprint entries to their computed colours and marks the record's
// overprints as set up: with ink 0..3 every entry whose combination holds that
// ink; with ink 4 every entry; with ink -1 the one entry `entry`. 1 on
// success; 0 for a null record or arguments that name nothing.
int DUOSetupOverPrint(DUOTONEEVK* record, int32_t ink, int32_t entry,
                      const ColorSystem::ColorContext* context);

// Handles. An ink keeps 2 to 255 handles, the first and the last of which are
// its end points. DUOAddHandle links a new handle at the point in x order,
// never before the first or after the last handle; 0 when the ink holds 255
// handles already or memory runs out. DUODeleteHandle unlinks and frees an
// inner handle of the ink; 0 for an end point, a handle not in the list, or
// an ink with only two handles.
int DUODeleteHandle(LINEINFODUO* ink, LINEHANDLE* handle);
int DUOAddHandle(LINEINFODUO* ink, HANDLEPOINT point);
// Brings an ink to its invariants after a load: the list holds at most 255
// handles (inner ones past that are dropped) and the handle count matches it,
// the first handle's x is 0 and the last one's 255, inner handles lie at
// least one level apart in increasing x (see the files below), y and the
// table lie in 0..255. 1; 0 for a null ink or one with fewer than two handles.
int DUOCreateLinePoints(LINEINFODUO* ink);

// A short name of a colour for lists: "Black", "Cyan", "Magenta", "Yellow"
// for the process inks, otherwise the model and its components
// ("C 20 M 40 Y 0 K 10", "R 255 G 0 B 0", "H 120 S 50 B 80", "H 120 L 50 S 80",
// "Gray 128"); "None" for an invalid colour.
VtlStringT DUOGetColorName(const CLR_COLORSPEC& colour);

// Duotone files (whole record) and ink files (one ink), a text format of this
// library (UTF-8, tokens separated by white space, at most 1 MiB):
//   duotone file:  "EVK-DUOTONE 1"
//                  "inkcount" n (1..4) "useoverprint" 0|1 "overprintsetup" 0|1
//                  four ink blocks, then eleven lines
//                  "overprint" i (0..10 in order) "user" 0|1 "colour" <colour>
//                  "end"
//   ink file:      "EVK-INK 1", one ink block, "end"
//   ink block:     "ink" "colour" <colour>
//                  "handles" k (2..255) then k pairs "x y": the first x 0, the
//                  last x 255, x not decreasing, y 0..255; an inner handle
//                  on the x of the one before it is read one level further
//                  on (moving those after it as needed), so that the curve
//                  passes through every handle
// A file may start with a UTF-8 byte-order mark.
//                  "table" then 256 values 0..255
//   <colour>:      the model number and its components: 2 (CMYK) c m y k in
//                  0..100; 5 (RGB) r g b in 0..255; 6 (HSB) and 7 (HLS) hue
//                  0..359 and two percentages; 9 (gray) one level 0..255.
// Loading reads and checks the whole file before it changes anything: 1 on
// success; 0 for anything else (missing or unreadable file, a wrong or
// missing token, a value out of range, trailing text), with the record or
// ink untouched. Saving refuses (0) a record or ink that would not load back,
// writes a temporary file beside the target and renames it over the target,
// so a failed save leaves an existing file as it was.
int DUOLoadDuotoneFile(DUOTONEEVK* record, const wchar_t* path);
int DUOSaveDuotoneFile(const DUOTONEEVK* record, const wchar_t* path,
                       const ColorSystem::ColorContext* context);
int DUOLoadInkFile(LINEINFODUO* ink, const wchar_t* path);
int DUOSaveInkFile(const LINEINFODUO* ink, const wchar_t* path, const ColorSystem::ColorContext* context);

// The imaging library's other entry points, handed to the dialog library at
// start-up with the ones above. No dialog calls them; here they do nothing
// and report failure.
int IMGMultiEffectAddEffect(void* list);
int IMGMultiEffectDeleteAllEffects(void* list);
int IMGMultiEffectDeleteEffect(void* list);
int IMGMultiEffectGetLastEffect(void* list);
int IMGBuildXlateEqualize(void* table);
int IMGBuildXlateAutoEqualize(void* table);
int BuildXlateSampleTarget(void* table);
int IMGWarpComputeDerivatives(void* data);
int IMGCalculateHLSAdjustments(void* data);
int IMGReplaceColorsDrawMask(void* data);
int IMGMakeHLSAdjustments(void* data);
int IMGWireframePreview(void* data);
int IMGRippleWireframePoint(void* data);
int IMGZigzagWireframePoint(void* data);
int IMGSwirlWireframePoint(void* data);
int IMGPinchWireframePoint(void* data);
int IMGMapObjectWireframePoint(void* data);
int IMGInitEffectData(void* data);
int IMGFFTPrep(void* data);
int IMGBuildXlateHistEqualize(void* table);
int LFXGetScaleFactorOther(void* data);
int GetScanLineEndpoints(void* data);
int CalcSourceDirVector(void* data);
int IMGComputeAmbientBrightness(void* data);
