// The raster library: images, palettes, render states, conversions between
// image types with dithering, stretching, and display onto a device context.
//
// Coordinates. An image's device coordinates grow to the right and UPWARD:
// the whole image is the rectangle left 0, top height - 1, right width - 1,
// bottom 0 (all rectangles are inclusive). A region given by a corner and a
// size (x, y, width, height) is its lower-left corner. In memory the rows are
// stored top row first: memory row r holds device row y = height - 1 - r
// (RIPGetRowPtr counts memory rows, as image files do).
//
// Window (logical) coordinates are device-context pixels, y growing downward.
// A render state maps between the two (see the render-state section).
//
// Resolutions are in dots per kilometre (72 dots per inch = 2834646).
//
// Ownership. Every image, palette, render state and display has one owner that
// destroys it. An image owns its alpha image, and owns its palette when its
// ownership flag says so; RIPDestroyImage frees what the image owns.
//
// Failures. Null handles, sizes that are not positive or whose byte count
// overflows, palette indexes out of range and rectangles outside an image make
// a function return its failure result (null or 0) without writing anything.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/color/colorspec.h"
#include "platform/win32/windef.h"

struct _RIMAGE;
struct __RPALETTE;
struct _RDISPLAY;

// ---------------------------------------------------------------------------
// Image types
// ---------------------------------------------------------------------------

enum : uint32_t {
    RIP_TYPE_RGB = 1,     // 24-bit RGB: red, green, blue bytes
    RIP_TYPE_CMYK = 2,    // 32-bit CMYK: cyan, magenta, yellow, black bytes (0 no ink .. 255 full)
    RIP_TYPE_HSB = 4,     // 24-bit HSB: hue (0..255 for 0..360 degrees), saturation, brightness
    RIP_TYPE_GRAY8 = 5,   // 8-bit grayscale (0 black .. 255 white)
    RIP_TYPE_BW = 6,      // 1 bit a pixel, most significant bit first; 1 white, 0 black
    RIP_TYPE_HLS = 7,     // 24-bit HLS: hue (0..255 for 0..360 degrees), lightness, saturation
    RIP_TYPE_PAL8 = 8,    // 8-bit indexes into the image's palette
    RIP_TYPE_RGB48 = 12,  // 48-bit RGB: red, green, blue as native-endian 16-bit words
    RIP_TYPE_GRAY16 = 14, // 16-bit grayscale as a native-endian 16-bit word
};

enum class RIPPixelKind { RGB, CMYK, HSB, HLS, Gray, BlackWhite, Indexed };

struct RIPImageTypeInfo {
    uint32_t type;
    RIPPixelKind kind;
    uint32_t channels;
    uint32_t bitsPerChannel;
    uint32_t bitsPerPixel; // what RIPGetBitsPerPlane reports
    uint32_t colorModel;   // the colour model of the colour library that the type's colours belong to
    const char* name;
};

// The supported image types; RIPCreateImageEx2 refuses every other number.
inline constexpr RIPImageTypeInfo kRIPImageTypes[] = {
    {RIP_TYPE_RGB, RIPPixelKind::RGB, 3, 8, 24, CLR_MODEL_RGB, "RGB 8 bits a channel"},
    {RIP_TYPE_CMYK, RIPPixelKind::CMYK, 4, 8, 32, CLR_MODEL_CMYK255, "CMYK 8 bits a channel"},
    {RIP_TYPE_HSB, RIPPixelKind::HSB, 3, 8, 24, CLR_MODEL_HSB, "HSB 8 bits a channel"},
    {RIP_TYPE_GRAY8, RIPPixelKind::Gray, 1, 8, 8, CLR_MODEL_GRAY, "grayscale 8 bits"},
    {RIP_TYPE_BW, RIPPixelKind::BlackWhite, 1, 1, 1, CLR_MODEL_BW, "black and white 1 bit"},
    {RIP_TYPE_HLS, RIPPixelKind::HLS, 3, 8, 24, CLR_MODEL_HLS, "HLS 8 bits a channel"},
    {RIP_TYPE_PAL8, RIPPixelKind::Indexed, 1, 8, 8, CLR_MODEL_RGB, "paletted 8 bits"},
    {RIP_TYPE_RGB48, RIPPixelKind::RGB, 3, 16, 48, CLR_MODEL_RGB, "RGB 16 bits a channel"},
    {RIP_TYPE_GRAY16, RIPPixelKind::Gray, 1, 16, 16, CLR_MODEL_GRAY, "grayscale 16 bits"},
};

// The table entry of a type, or null for an unsupported type.
constexpr const RIPImageTypeInfo* RIPGetImageTypeInfo(uint32_t type) {
    for (const RIPImageTypeInfo& info : kRIPImageTypes)
        if (info.type == type) return &info;
    return nullptr;
}

// The one luminance formula, shared with the colour library (ClrLuminance),
// used by every conversion from colour to gray (8- and 16-bit channels alike).
constexpr uint32_t RIPLuminance(uint32_t r, uint32_t g, uint32_t b) {
    return ClrLuminance(r, g, b);
}

// ---------------------------------------------------------------------------
// Render types: how a conversion reduces colours to a 1-bit or paletted image
// ---------------------------------------------------------------------------
//
// To a 1-bit image a pixel of gray level g (after luminance) becomes white when
// g >= its threshold. To a paletted image each method picks entries of the
// destination image's palette (nearest colour by squared RGB distance, the
// lowest index on a tie). Conversions to any other type do not dither.
//
// The render state's intensity (0..100 percent; values outside are clamped)
// scales each method's effect: the ordered and screen methods move their
// thresholds from 128 toward the matrix values by intensity percent, the
// error-diffusion methods pass on intensity percent of each pixel's error.
// At intensity 0 every method equals RIP_RENDER_NEAREST.
enum : int32_t {
    RIP_RENDER_NEAREST = 1,     // no dither: nearest colour; to 1 bit the threshold 128
    RIP_RENDER_ORDERED = 2,     // ordered dither with the 8x8 Bayer matrix
    RIP_RENDER_FLOYD = 3,       // Floyd-Steinberg error diffusion
    RIP_RENDER_SCREEN_DOT = 4,  // fixed halftone screen: round dots, 45 degrees, 8-pixel cell
    RIP_RENDER_SCREEN_LINE = 5, // fixed halftone screen: lines, 0 degrees, 6-pixel cell
    RIP_RENDER_JARVIS = 7,      // Jarvis-Judice-Ninke error diffusion
    RIP_RENDER_STUCKI = 8,      // Stucki error diffusion
    RIP_RENDER_SIERRA = 9,      // Sierra (three-row) error diffusion
};

enum class RIPRenderMethod { Nearest, Ordered, ErrorDiffusion, Screen };

struct RIPRenderTypeInfo {
    int32_t renderType;
    RIPRenderMethod method;
    const char* name;
};

inline constexpr RIPRenderTypeInfo kRIPRenderTypes[] = {
    {RIP_RENDER_NEAREST, RIPRenderMethod::Nearest, "no dither"},
    {RIP_RENDER_ORDERED, RIPRenderMethod::Ordered, "ordered 8x8"},
    {RIP_RENDER_FLOYD, RIPRenderMethod::ErrorDiffusion, "Floyd-Steinberg"},
    {RIP_RENDER_SCREEN_DOT, RIPRenderMethod::Screen, "dot screen"},
    {RIP_RENDER_SCREEN_LINE, RIPRenderMethod::Screen, "line screen"},
    {RIP_RENDER_JARVIS, RIPRenderMethod::ErrorDiffusion, "Jarvis-Judice-Ninke"},
    {RIP_RENDER_STUCKI, RIPRenderMethod::ErrorDiffusion, "Stucki"},
    {RIP_RENDER_SIERRA, RIPRenderMethod::ErrorDiffusion, "Sierra"},
};

constexpr const RIPRenderTypeInfo* RIPGetRenderTypeInfo(int32_t renderType) {
    for (const RIPRenderTypeInfo& info : kRIPRenderTypes)
        if (info.renderType == renderType) return &info;
    return nullptr;
}

// Halftone screen shapes of RIPSetBWFromGrayWithHalftone. A screen is a
// lattice of cells (cell size in pixels, turned by the angle in degrees,
// counter-clockwise in device coordinates); inside a cell the pixels turn
// black in the order of the shape, from its centre outward.
enum : int32_t {
    RIP_SCREEN_ROUND = 1,   // round dots
    RIP_SCREEN_LINE = 2,    // lines along the screen angle
    RIP_SCREEN_SQUARE = 3,  // square dots
    RIP_SCREEN_ELLIPSE = 4, // elliptical dots, elongated along the screen angle
};

struct RIPScreenInfo {
    int32_t screenType;
    const char* name;
};

inline constexpr RIPScreenInfo kRIPScreens[] = {
    {RIP_SCREEN_ROUND, "round dot"},
    {RIP_SCREEN_LINE, "line"},
    {RIP_SCREEN_SQUARE, "square dot"},
    {RIP_SCREEN_ELLIPSE, "elliptical dot"},
};

// Cell sizes above this are taken as this size.
inline constexpr int32_t kRIPMaxScreenCell = 1024;

// ---------------------------------------------------------------------------
// Raster operations of RIPStretchBlitInContext
// ---------------------------------------------------------------------------
typedef uint32_t RIPROP;
enum : uint32_t {
    // Colour copy: each destination pixel takes the colour of its source pixel,
    // converted to the destination type (under the render state's method).
    RIP_ROP_COPY = 0,
    // Index copy: like RIP_ROP_COPY, except that between two paletted images the
    // palette indexes are copied unchanged (the destination's palette then
    // gives them their colours).
    RIP_ROP_INDEXCOPY = 0xC0000,
};

// ---------------------------------------------------------------------------
// Render state
// ---------------------------------------------------------------------------
//
// The map mode (x numerator, y numerator, x denominator, y denominator) scales
// device offsets to logical offsets by numerator / denominator; a negative
// numerator flips the axis (the usual image view is (n, -n, d, d), y flipped).
// Denominators are positive, numerators non-zero. The device origin and the
// logical origin are the pair of points that correspond.
//
// Pixel correspondence, per axis, with s = |numerator| / denominator and t the
// logical offset from the logical origin (negated on a flipped axis):
//   logical pixel t shows device pixel floor(t / s);
//   device pixel k maps to logical pixel ceil(k * s), the first of the logical
//   pixels that show it.
// So RIPLogPtToDevPt(RIPDevPtToLogPt(p)) == p when s >= 1 (zoomed in or 1:1)
// and RIPDevPtToLogPt(RIPLogPtToDevPt(p)) == p when s <= 1.
struct _RS {
    int32_t renderType = RIP_RENDER_NEAREST;
    int32_t intensity = 100; // dither or screen intensity in percent (see render types)
    int32_t mapXNum = 1;
    int32_t mapYNum = 1;
    int32_t mapXDen = 1;
    int32_t mapYDen = 1;
    POINT devOrigin;
    POINT logOrigin;
    POINT currentPosition;    // logical point read by RIPGetPixel
    CLR_COLORSPEC foreground; // the colour in which RIPDisplay shows black pixels of 1-bit images
    const ColorSystem::ColorContext* colorContext = nullptr;
};

// ---------------------------------------------------------------------------
// Images
// ---------------------------------------------------------------------------

// A new image of the type and size.
// hRes, vRes: resolution in dots per kilometre; 0 gives 72 dots per inch.
// rowAlignment: rows start at multiples of this many bytes (0 or a power of two
//   up to 64; the library may align more); other values are refused.
// fill: the colour every pixel starts with (converted to the type); null: white.
// data: optional pixels to copy in, rows top first, each row packed to
//   ceil(width * bitsPerPixel / 8) bytes; overrides the fill.
// context: the colour context the image belongs to (kept, not owned); may be null.
// A paletted image (type 8) gets a palette of its own: the 216-colour cube
// (levels 0, 51, ..., 255) followed by 40 grays.
_RIMAGE* RIPCreateImageEx2(uint32_t type, int32_t width, int32_t height, uint32_t hRes, uint32_t vRes,
                           uint32_t rowAlignment, const CLR_COLORSPEC* fill, const void* data,
                           const ColorSystem::ColorContext* context);
// A new 8-bit paletted image on the palette (bitsPerPixel must be 8 and planes
// 1; the palette at most 256 entries). The palette is handed over in every
// case: the new image owns it, and when no image can be made it is destroyed.
// The fill colour takes its nearest palette entry; null fill: index 0.
_RIMAGE* RIPCreatePalettedImageEx2(__RPALETTE* palette, int32_t width, int32_t height, uint32_t bitsPerPixel,
                                   uint32_t planes, uint32_t hRes, uint32_t vRes, uint32_t rowAlignment,
                                   const CLR_COLORSPEC* fill, const void* data,
                                   const ColorSystem::ColorContext* context);
// A deep copy: pixels, resolution, alpha image and rectangle, and a palette of
// its own (a duplicate, owned) when the image has one.
_RIMAGE* RIPDuplicateImage(const _RIMAGE* image);
// A copy that shares the image's pixels instead of copying them: like
// RIPDuplicateImage (a palette of its own, the alpha image shared in the
// same way), at the cost of a small block. The two hold one pixel buffer
// until one of them is written through the library (a conversion, stretch or
// 1-bit render into it, or RIPGetRowPtr for writing): that one first takes
// pixels of its own, so each image sees only its own writes. A write that
// covers the whole image copies nothing of the old pixels. The share ends
// the row pointers of the image: those for writing taken before it must not
// be used after it (see RIPGetRowPtr); on a shared image take the first one
// on the calling thread before worker threads write. Several threads may
// share, duplicate and read one image at once; sharing and writing the same
// image must not run at the same time.
_RIMAGE* RIPShareImage(const _RIMAGE* image);
// Readies the image for writes that together cover all its pixels, made by
// any thread afterwards: a shared image takes a pixel buffer of its own as the
// first whole-image write would (only the row ends past the last whole byte
// of pixels keep what they held; every other byte is undefined until
// written). 1 on success (also when the image holds its pixels alone), 0 when
// no buffer can be had (the image unchanged) or the image is null.
int RIPPrepareWholeWrite(_RIMAGE* image);
// Frees the image, its alpha image and the palette it owns. Null is allowed.
void RIPDestroyImage(_RIMAGE* image);

int32_t RIPGetWidth(const _RIMAGE* image);      // 0 for null
int32_t RIPGetHeight(const _RIMAGE* image);     // 0 for null
uint32_t RIPGetImageType(const _RIMAGE* image); // 0 for null
uint32_t RIPGetHRes(const _RIMAGE* image);      // dots per kilometre; 0 for null
uint32_t RIPGetVRes(const _RIMAGE* image);
uint32_t RIPGetBitsPerPlane(const _RIMAGE* image); // bits of one pixel, all channels: 1 ... 48; 0 for null
// Sets both resolutions (dots per kilometre, not 0); 0 for null or 0.
int RIPSetResolution(_RIMAGE* image, uint32_t hRes, uint32_t vRes);

// The alpha image (8-bit grayscale, 255 opaque) or null, and its rectangle in
// the image's device coordinates (null without alpha).
_RIMAGE* RIPGetAlpha(const _RIMAGE* image);
const RECT* RIPGetAlphaRectPtr(const _RIMAGE* image);
// Gives the image an alpha image, which it then owns, covering the rectangle
// (null: the whole image); the alpha must be type 5 and of the rectangle's
// size, the rectangle inside the image. A previous alpha image is destroyed.
// A null alpha removes (and destroys) the current one. 0 on refusal (the
// alpha then stays with the caller).
int RIPSetAlpha(_RIMAGE* image, _RIMAGE* alpha, const RECT* rect);

// Direct pixel access: the start of memory row `row` (0 = top row), or null
// when out of range. Samples are laid out as the type table says.
// The form for writing gives a shared image pixels of its own first (null
// when they cannot be allocated). From then on the image keeps that buffer:
// the pointer (and every later one of the image) stays valid, and its writes
// reach this image alone, until the image is destroyed or shared by
// RIPShareImage. Conversions and stretches into the image write into that
// buffer, and those from it copy its bytes rather than share them, so a
// whole-image conversion behaves as a copy for the pointers its caller holds.
// The form for reading (a const image) gives the image's current pixels; the
// pointer stays valid until the image is next changed (written through the
// library, converted or stretched into, its row pointer for writing taken,
// RIPPrepareWholeWrite) or destroyed, and must not be used after that.
uint8_t* RIPGetRowPtr(_RIMAGE* image, int32_t row);
const uint8_t* RIPGetRowPtr(const _RIMAGE* image, int32_t row);
// Distance in bytes between two rows; 0 for null.
size_t RIPGetBytesPerRow(const _RIMAGE* image);
// Memory row `row` as red, green, blue bytes (3 * width), the colours as the
// image shows them: paletted indexes through the palette, a gray image with a
// palette through that palette, 16-bit channels rounded to 8 bits. 1 on success.
int RIPReadRowRGB(const _RIMAGE* image, int32_t row, uint8_t* rgb);

// ---------------------------------------------------------------------------
// Palettes
// ---------------------------------------------------------------------------

// Palette kinds: 4 is the RGB palette, the only kind.
enum : uint32_t { RIP_PALETTE_RGB = 4 };

// A new palette of `count` entries (1..256), all black. Null for another kind or count.
__RPALETTE* RIPCreatePalette(uint32_t kind, uint32_t count);
__RPALETTE* RIPDuplicatePalette(const __RPALETTE* palette);
void RIPDestroyPalette(__RPALETTE* palette); // null allowed
// The image's palette, or null. A paletted image always has one; any other
// image may carry one, which then only colours its display (RIPReadRowRGB,
// RIPDisplay) for gray images.
__RPALETTE* RIPGetPalette(const _RIMAGE* image);
// Replaces the image's palette; the replaced palette is NOT destroyed. The
// image owns the new palette (null removes the palette). For a paletted image
// the palette must have at most 256 entries and cannot be removed. 1 on success.
int RIPSetPalette(_RIMAGE* image, __RPALETTE* palette);
int RIPDoesImageOwnPalette(const _RIMAGE* image); // 1 when the image has a palette and owns it
// Sets whether the image owns its palette; 0 when the image has none.
int RIPSetPaletteOwnership(_RIMAGE* image, int owns);
uint32_t RIPGetPaletteSize(const __RPALETTE* palette); // entry count; 0 for null
// Entry `index` as red, green, blue bytes; 0 (nothing written) for an index out of range.
int RIPGetPaletteEntry(const __RPALETTE* palette, int32_t index, BYTE* red, BYTE* green, BYTE* blue);
int RIPSetPaletteEntry(__RPALETTE* palette, int32_t index, BYTE red, BYTE green, BYTE blue);

// ---------------------------------------------------------------------------
// Render states and coordinates
// ---------------------------------------------------------------------------

// A new render state: render type 1, intensity 100, map mode (1, 1, 1, 1),
// origins (0, 0), foreground black; the colour context is kept (not owned).
_RS* RIPCreateRS(const ColorSystem::ColorContext* context = nullptr);
void RIPDestroyRS(_RS* rs); // null allowed
// Sets a render type of the table; 0 (and no change) for any other number.
int RIPSetRenderType(_RS* rs, int32_t renderType);
// 0 for a zero numerator or a denominator that is not positive.
int RIPSetMapMode(_RS* rs, int32_t xNum, int32_t yNum, int32_t xDen, int32_t yDen);
// Any output pointer may be null.
int RIPGetMapMode(const _RS* rs, int32_t* xNum, int32_t* yNum, int32_t* xDen, int32_t* yDen);
int RIPSetDevOriginPoint(_RS* rs, const POINT* devPoint);
int RIPGetDevOriginPoint(const _RS* rs, POINT* devPoint);
int RIPSetLogOriginPoint(_RS* rs, const POINT* logPoint);
int RIPGetLogOriginPoint(const _RS* rs, POINT* logPoint);
// Point conversions (in and out may be the same object).
int RIPLogPtToDevPt(const _RS* rs, const POINT* logPoint, POINT* devPoint);
int RIPDevPtToLogPt(const _RS* rs, const POINT* devPoint, POINT* logPoint);
// Rectangle conversions. The corners of the input may come in either order;
// a logical result has left <= right and top <= bottom, a device result
// left <= right and bottom <= top.
// RIPLogRectToDevRect: the device pixels that the logical pixels show.
int RIPLogRectToDevRect(const _RS* rs, const RECT* logRect, RECT* devRect);
// RIPDevRectToLogRect: the logical pixels that show a pixel of the device rectangle.
int RIPDevRectToLogRect(const _RS* rs, const RECT* devRect, RECT* logRect);
// RIPDevRectToLargestLogRect: rounded outward, every logical pixel that any
// part of the device rectangle falls in.
int RIPDevRectToLargestLogRect(const _RS* rs, const RECT* devRect, RECT* logRect);
// Sets the foreground colour; the previous one goes to `previous` when given.
int RIPSetForegroundClr(CLR_COLORSPEC* previous, _RS* rs, const CLR_COLORSPEC* colour);
// The logical point that RIPGetPixel reads.
int RIPSetCurrentPosition(_RS* rs, const POINT* logPoint);
// The colour of the image pixel under the current position (converted to
// device coordinates), in the colour model of the image's type (the table's
// colour model; 1-bit and 16-bit pixels as 8-bit gray or RGB, paletted ones as
// RGB). 1 on success; 0 outside the image.
int RIPGetPixel(const _RS* rs, const _RIMAGE* image, CLR_COLORSPEC* colour);

// ---------------------------------------------------------------------------
// Conversion and stretching
// ---------------------------------------------------------------------------

// Converts the source region (lower-left corner sx, sy; width by height) into
// the destination region at dx, dy, in the destination's type, with the render
// state's render type and intensity (null: render type 1). Both regions must
// lie inside their images. A paletted destination keeps its palette. Non-zero
// on success. The destination ends as a copy would leave it, whatever it
// shares with the source afterwards (a whole image into one of its type may
// hold the source's pixels until either is written; see RIPGetRowPtr).
int RIPConvertImageToImage(const _RS* rs, _RIMAGE* dst, int32_t dx, int32_t dy, const _RIMAGE* src,
                           int32_t sx, int32_t sy, int32_t width, int32_t height);
// 1-bit destination from an 8-bit grayscale source: white where gray >= threshold.
// Threshold 128 gives the same bits as RIPConvertImageToImage under render type 1.
int RIPSetBWImgFromGrayImg(_RIMAGE* dst, int32_t dx, int32_t dy, const _RIMAGE* gray, int32_t sx, int32_t sy,
                           int32_t width, int32_t height, BYTE threshold);
// 1-bit destination from an 8-bit grayscale source through a halftone screen
// (RIP_SCREEN_*, angle in degrees, cell size in pixels >= 1, at most
// kRIPMaxScreenCell). The screen lies on the destination image's pixels, so
// regions of one image join seamlessly. Each cell of n pixels gives n + 1 tones.
int RIPSetBWFromGrayWithHalftone(_RIMAGE* dst, int32_t dx, int32_t dy, const _RIMAGE* gray, int32_t sx,
                                 int32_t sy, int32_t width, int32_t height, int32_t screenType, int32_t angle,
                                 int32_t cellSize);
// Stretches the source rectangle (lower-left corner sx, sy; sw by sh) onto the
// destination rectangle (dx, dy; dw by dh) by nearest neighbour: destination
// offset j takes source offset floor(j * s / d) on each axis. A source size of
// 0 by 0 takes the source clip rectangle as the source rectangle (the whole
// source without one). Only destination pixels inside the destination clip
// whose source pixel lies inside the source clip are written (null clips: no
// limit). Both rectangles must lie inside their images, dw and dh be positive,
// the raster operation one of RIP_ROP_*; everything is checked before anything
// is written, and 0 is returned when nothing would be written.
int RIPStretchBlitInContext(const _RS* rs, _RIMAGE* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                            const RECT* dstClip, const _RIMAGE* src, int32_t sx, int32_t sy, int32_t sw,
                            int32_t sh, const RECT* srcClip, RIPROP rop);

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------
//
// Conversions, screens and dithers of large regions share their rows among
// worker threads; the result is the same bit for bit with any number of them.
// The cap starts at the environment variable EVK_THREADS when it holds a
// positive number, else at the number of processors available (1 in builds
// with the thread sanitizer, which cannot follow the OpenMP runtime).

// Without a cap set here or in EVK_THREADS, a conversion takes only the
// processors that the machine's load leaves idle (at least one).
// Caps the worker threads of later conversions at `count` (1: all work on the
// calling thread; 0: back to the starting cap). Values above 256 are taken as
// 256; negative values are refused (0 returned, no change).
int RIPSetMaxThreads(int32_t count);
// The current cap (at least 1).
int32_t RIPGetMaxThreads();
// The worker threads the library takes for work of `pixels` pixels in
// `rows` independent rows (at least 1, at most the cap and the rows; fewer
// while the machine is busy unless a cap was set), for callers that share
// their own rows in the same way.
int32_t RIPGetThreadsFor(int64_t pixels, int64_t rows);

// ---------------------------------------------------------------------------
// Rectangles (device coordinates, inclusive)
// ---------------------------------------------------------------------------

int RIPSetDevRect(RECT* rect, LONG left, LONG top, LONG right, LONG bottom);
// The image's whole rectangle: 0, height - 1, width - 1, 0.
int RIPSetDevRectFromImage(RECT* rect, const _RIMAGE* image);
// Moves the rectangle; 0, leaving it unchanged, when an edge would leave the
// 32-bit range.
int RIPOffsetRRect(RECT* rect, LONG dx, LONG dy);
// The common part of two device rectangles (corners in either order), written
// with left <= right and bottom <= top; 0 (out untouched) when they do not meet.
int RIPIntersectRRect(RECT* out, const RECT* a, const RECT* b);
int RIPIsRRectEqual(const RECT* a, const RECT* b); // 1 when all four members are equal

// ---------------------------------------------------------------------------
// Display
// ---------------------------------------------------------------------------

// A display for drawing images onto device contexts like `dc` (an ARGB32 or
// RGB24 cairo image surface). Null for a null or unusable device context.
_RDISPLAY* RIPInitializeDisplayEx(HDC dc);
void RIPShutdownDisplay(_RDISPLAY* display); // null allowed

// Display dimensions: the window rectangle that shows a device rectangle under
// a render state (RIPDevRectToLogRect), beside that device rectangle.
struct RIPDISPCONTEXT {
    RECT logRect;
    RECT devRect;
    int valid = 0;
};
RIPDISPCONTEXT RIPCalcDispContext(const _RS* rs, const RECT* srcDevRect);

// Draws the device rectangle srcDevRect of the image (null: the whole image)
// stretched onto the window rectangle dstLogRect (null:
// the render state's image of the source rectangle, RIPDevRectToLogRect),
// the image upright (its top row at the window rectangle's top). Only window
// pixels inside the clip rectangle (null: the whole surface) are touched. With
// an alpha image (type 5, the image's size) the image is laid over what the
// device context shows; without, its pixels replace it. Black pixels of 1-bit
// images take the render state's foreground colour. Enlarged (and 1:1) the
// image is stretched by nearest neighbour, so every pixel stays exact; on an
// axis where it is reduced each window pixel shows the average of the source
// pixels it covers, so a 1-bit image keeps its tone. 1 on success.
int RIPDisplay(const _RS* rs, const _RDISPLAY* display, HDC dc, const _RIMAGE* image, const _RIMAGE* alpha,
               const RECT* clip, const RECT* dstLogRect, const RECT* srcDevRect);
