// Render states: render type, intensity, map mode, origins and the
// conversions between logical (window) and device (image) coordinates.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "platform/raster/rip_internal.h"

namespace {

// Coordinates are 32-bit, map-mode terms up to 2^31: a product of a
// coordinate difference (33 bits) and a term (32 bits) needs 65 bits with its
// sign, so the axis arithmetic is done in 128 bits and clamped at the end.
using Wide = __int128;

// Integer division truncates toward zero, so a quotient with a remainder and operands of opposite
// sign is lowered by one: -7 / 2 gives -3, which becomes -4. Without this, coordinates left of an
// origin would round the wrong way. b must not be zero.
Wide FloorDiv(Wide a, Wide b) {
    Wide q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
// Negating before and after turns the floor into a ceiling: for 7 / 2, floor(-7 / 2) is -4, so the
// result is 4.
Wide CeilDiv(Wide a, Wide b) {
    return -FloorDiv(-a, b);
}

// Out-of-range results saturate at the 32-bit limits instead of wrapping to the other side.
LONG Clamp(Wide v) {
    return static_cast<LONG>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

// One axis of a map mode.
struct Axis {
    // Kept positive, with the sign moved to flip, so that the divisions always have a positive
    // divisor.
    Wide num; // |numerator|
    Wide den;
    bool flip;
    Wide devOrigin;
    Wide logOrigin;

    // Logical offset (mirrored on a flipped axis) to a logical coordinate and back.
    Wide LogOf(Wide t) const { return flip ? logOrigin - t : logOrigin + t; }
    Wide OffsetOf(Wide log) const { return flip ? logOrigin - log : log - logOrigin; }

    // Logical pixel t shows device pixel floor(t den / num).
    Wide ToDev(Wide log) const { return devOrigin + FloorDiv(OffsetOf(log) * den, num); }
    // Device pixel k begins at logical pixel ceil(k num / den).
    Wide First(Wide k) const { return CeilDiv((k - devOrigin) * num, den); }
    // Unlike First, this also takes in a logical pixel that begins before device pixel k but
    // reaches into it: at num 3, den 2 and origin 0, k = 1 gives 1 here and 2 from First.
    Wide Floor(Wide k) const { return FloorDiv((k - devOrigin) * num, den); }
    Wide ToLog(Wide dev) const { return LogOf(First(dev)); }

    // The logical range [lo, hi] of the device range [k0, k1]; false when empty.
    bool Range(Wide k0, Wide k1, bool largest, Wide& lo, Wide& hi) const {
        const Wide t0 = largest ? Floor(k0) : First(k0);
        // k1 is inclusive, so the range ends just before the logical pixel at which device pixel
        // k1 + 1 begins.
        const Wide t1 = First(k1 + 1) - 1;
        // With num 1 and den 2, device pixel 1 alone gives t0 = ceil(1/2) = 1 and t1 = 1 - 1 = 0:
        // no logical pixel begins there. With largest set, t0 is 0 and the range holds one pixel.
        if (t1 < t0) return false;
        // On a flipped axis the larger offset is the smaller coordinate, so the ends change places
        // to keep lo <= hi.
        lo = flip ? LogOf(t1) : LogOf(t0);
        hi = flip ? LogOf(t0) : LogOf(t1);
        return true;
    }
};

// The conversions divide by both terms, so neither may be zero. A numerator may be negative, which
// mirrors its axis; a denominator may not.
bool Valid(const _RS* rs) {
    return rs && rs->mapXNum != 0 && rs->mapYNum != 0 && rs->mapXDen > 0 && rs->mapYDen > 0;
}

// The numerator is widened before it is negated, because the magnitude of INT32_MIN does not fit
// in 32 bits.
Axis XAxis(const _RS* rs) {
    return {rs->mapXNum < 0 ? -Wide(rs->mapXNum) : Wide(rs->mapXNum), rs->mapXDen, rs->mapXNum < 0,
            rs->devOrigin.x, rs->logOrigin.x};
}
Axis YAxis(const _RS* rs) {
    return {rs->mapYNum < 0 ? -Wide(rs->mapYNum) : Wide(rs->mapYNum), rs->mapYDen, rs->mapYNum < 0,
            rs->devOrigin.y, rs->logOrigin.y};
}

// Edges are inclusive and may come in either order. Nothing is written unless both axes give a
// range, and the input is fully read before the first write, so in and out may be the same
// rectangle.
int DevRectToLog(const _RS* rs, const RECT* in, RECT* out, bool largest) {
    if (!Valid(rs) || !in || !out) return 0;
    const Axis ax = XAxis(rs), ay = YAxis(rs);
    Wide x0, x1, y0, y1;
    if (!ax.Range(std::min(in->left, in->right), std::max(in->left, in->right), largest, x0, x1) ||
        !ay.Range(std::min(in->top, in->bottom), std::max(in->top, in->bottom), largest, y0, y1))
        return 0;
    out->left = Clamp(x0);
    out->right = Clamp(x1);
    out->top = Clamp(y0);
    out->bottom = Clamp(y1);
    return 1;
}

// Scales 0..255 to 0..100, rounding to the nearest: 2 gives 327 / 255 = 1 and 255 gives 100.
BYTE Percent(int v) {
    return static_cast<BYTE>((v * 100 + 127) / 255);
}
// A full turn is 256 steps, so 64 gives 90 degrees and 255 gives 359.
int16_t Degrees(int hueByte) {
    return static_cast<int16_t>((hueByte * 360 + 128) / 256 % 360);
}

} // namespace

// A failed allocation gives null instead of an exception. The caller frees the result with
// RIPDestroyRS.
_RS* RIPCreateRS(const ColorSystem::ColorContext* context) {
    _RS* rs = new (std::nothrow) _RS;
    if (!rs) return nullptr;
    rs->foreground.MakeRGB(0, 0, 0);
    rs->colorContext = context;
    return rs;
}

void RIPDestroyRS(_RS* rs) {
    delete rs;
}

int RIPSetRenderType(_RS* rs, int32_t renderType) {
    if (!rs || !RIPGetRenderTypeInfo(renderType)) return 0;
    rs->renderType = renderType;
    return 1;
}

// Everything is checked before anything is stored, so a refused call leaves the old mode whole. A
// numerator of 1 with a denominator of 2 makes one logical unit cover two device pixels.
int RIPSetMapMode(_RS* rs, int32_t xNum, int32_t yNum, int32_t xDen, int32_t yDen) {
    if (!rs || xNum == 0 || yNum == 0 || xDen <= 0 || yDen <= 0) return 0;
    rs->mapXNum = xNum;
    rs->mapYNum = yNum;
    rs->mapXDen = xDen;
    rs->mapYDen = yDen;
    return 1;
}

// Each output pointer may be null when that term is not wanted.
int RIPGetMapMode(const _RS* rs, int32_t* xNum, int32_t* yNum, int32_t* xDen, int32_t* yDen) {
    if (!rs) return 0;
    if (xNum) *xNum = rs->mapXNum;
    if (yNum) *yNum = rs->mapYNum;
    if (xDen) *xDen = rs->mapXDen;
    if (yDen) *yDen = rs->mapYDen;
    return 1;
}

int RIPSetDevOriginPoint(_RS* rs, const POINT* p) {
    if (!rs || !p) return 0;
    rs->devOrigin = *p;
    return 1;
}
int RIPGetDevOriginPoint(const _RS* rs, POINT* p) {
    if (!rs || !p) return 0;
    *p = rs->devOrigin;
    return 1;
}
int RIPSetLogOriginPoint(_RS* rs, const POINT* p) {
    if (!rs || !p) return 0;
    rs->logOrigin = *p;
    return 1;
}
int RIPGetLogOriginPoint(const _RS* rs, POINT* p) {
    if (!rs || !p) return 0;
    *p = rs->logOrigin;
    return 1;
}

int RIPLogPtToDevPt(const _RS* rs, const POINT* in, POINT* out) {
    if (!Valid(rs) || !in || !out) return 0;
    // Copied first, so that in and out may be the same point.
    const POINT p = *in;
    out->x = Clamp(XAxis(rs).ToDev(p.x));
    out->y = Clamp(YAxis(rs).ToDev(p.y));
    return 1;
}

int RIPDevPtToLogPt(const _RS* rs, const POINT* in, POINT* out) {
    if (!Valid(rs) || !in || !out) return 0;
    const POINT p = *in;
    // With num 3, den 2 and zero origins, device 1 gives ceil(3/2) = 2, and RIPLogPtToDevPt takes
    // 2 back to floor(4/3) = 1.
    out->x = Clamp(XAxis(rs).ToLog(p.x));
    out->y = Clamp(YAxis(rs).ToLog(p.y));
    return 1;
}

int RIPLogRectToDevRect(const _RS* rs, const RECT* in, RECT* out) {
    if (!Valid(rs) || !in || !out) return 0;
    const Axis ax = XAxis(rs), ay = YAxis(rs);
    const Wide xa = ax.ToDev(in->left), xb = ax.ToDev(in->right);
    const Wide ya = ay.ToDev(in->top), yb = ay.ToDev(in->bottom);
    // A mirrored axis reverses the order of the two corners, so they are sorted again here.
    out->left = Clamp(std::min(xa, xb));
    out->right = Clamp(std::max(xa, xb));
    // Device y grows upwards, as the row lookup in RIPGetPixel shows, so bottom takes the smaller
    // value.
    out->bottom = Clamp(std::min(ya, yb));
    out->top = Clamp(std::max(ya, yb));
    return 1;
}

int RIPDevRectToLogRect(const _RS* rs, const RECT* in, RECT* out) {
    return DevRectToLog(rs, in, out, false);
}
int RIPDevRectToLargestLogRect(const _RS* rs, const RECT* in, RECT* out) {
    return DevRectToLog(rs, in, out, true);
}

int RIPSetForegroundClr(CLR_COLORSPEC* previous, _RS* rs, const CLR_COLORSPEC* colour) {
    if (!rs || !colour) return 0;
    // The old colour has to be handed out before the next line overwrites it.
    if (previous) *previous = rs->foreground;
    rs->foreground = *colour;
    return 1;
}

int RIPSetCurrentPosition(_RS* rs, const POINT* p) {
    if (!rs || !p) return 0;
    rs->currentPosition = *p;
    return 1;
}

int RIPGetPixel(const _RS* rs, const _RIMAGE* image, CLR_COLORSPEC* colour) {
    if (!Valid(rs) || !image || !colour) return 0;
    POINT dev;
    // The current position is logical. Valid has passed above, so this conversion cannot fail and
    // dev is always set.
    RIPLogPtToDevPt(rs, &rs->currentPosition, &dev);
    if (dev.x < 0 || dev.y < 0 || dev.x >= image->width || dev.y >= image->height) return 0;
    if (!rip::Unpack(image)) return 0;
    // Device y 0 is the last stored row: at height 100 it reads row 99.
    const uint8_t* row = image->row(image->height - 1 - dev.y);
    const int32_t x = dev.x;
    switch (image->type()) {
    case RIP_TYPE_RGB:
        colour->MakeRGB(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
        break;
    case RIP_TYPE_CMYK: {
        const uint8_t* p = row + 4 * x;
        colour->MakeCMYK(Percent(p[0]), Percent(p[1]), Percent(p[2]), Percent(p[3]));
        break;
    }
    case RIP_TYPE_HSB: {
        const uint8_t* p = row + 3 * x;
        colour->MakeHSB(Degrees(p[0]), Percent(p[1]), Percent(p[2]));
        break;
    }
    case RIP_TYPE_HLS: {
        const uint8_t* p = row + 3 * x;
        colour->MakeHLS(Degrees(p[0]), Percent(p[1]), Percent(p[2]));
        break;
    }
    case RIP_TYPE_GRAY8:
        colour->MakeGRAY(row[x]);
        break;
    case RIP_TYPE_BW:
        colour->MakeGRAY(rip::GetBit(row, x) ? 255 : 0);
        break;
    case RIP_TYPE_PAL8: {
        const uint8_t* c = image->palette->rgb[row[x]];
        colour->MakeRGB(c[0], c[1], c[2]);
        break;
    }
    case RIP_TYPE_RGB48: {
        uint16_t v[3];
        // Copying the bytes avoids a misaligned or wrongly typed 16-bit read from the byte row.
        std::memcpy(v, row + 6 * x, sizeof v);
        // 65535 is 255 * 257, so dividing by 257 maps the full range onto 0..255; adding 128
        // rounds to the nearest, and 65535 still gives 255.
        colour->MakeRGB(static_cast<uint8_t>((v[0] + 128) / 257), static_cast<uint8_t>((v[1] + 128) / 257),
                        static_cast<uint8_t>((v[2] + 128) / 257));
        break;
    }
    case RIP_TYPE_GRAY16: {
        uint16_t v;
        std::memcpy(&v, row + 2 * x, sizeof v);
        colour->MakeGRAY(static_cast<uint8_t>((v + 128) / 257));
        break;
    }
    default:
        return 0;
    }
    return 1;
}
