/*
 * Stores a colour as a model number plus four 16-bit slots, and packs it to and from the 12-byte
 * record. The Make functions and LoadFrom12 all write through Set, which replaces model and slots
 * together, so nothing of an earlier colour remains. GetRGB and SaveIn12 hand model changes to
 * WClrConvert, which in turn builds its results with the Make functions. The comparisons work on
 * the raw slots.
 */
#include "platform/color/colorspec.h"

#include "platform/color/clrconvert.h"

// Callers pass 0 for slots their model does not use; both comparison operators read all four slots
// and depend on this.
void CLR_COLORSPEC::Set(uint32_t model, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    model_ = model;
    c_[0] = a;
    c_[1] = b;
    c_[2] = c;
    c_[3] = d;
}

CLR_COLORSPEC& CLR_COLORSPEC::MakeRGB(uint8_t red, uint8_t green, uint8_t blue) {
    Set(CLR_MODEL_RGB, red, green, blue, 0);
    return *this;
}

CLR_COLORSPEC& CLR_COLORSPEC::MakeCMYK(uint8_t cyan, uint8_t magenta, uint8_t yellow, uint8_t black) {
    Set(CLR_MODEL_CMYK, cyan, magenta, yellow, black);
    return *this;
}

CLR_COLORSPEC& CLR_COLORSPEC::MakeHSB(int16_t hue, uint8_t saturation, uint8_t brightness) {
    // A negative hue keeps its bit pattern, so -30 is stored as 65506 and GetHue casts it back to
    // -30.
    Set(CLR_MODEL_HSB, static_cast<uint16_t>(hue), saturation, brightness, 0);
    return *this;
}

CLR_COLORSPEC& CLR_COLORSPEC::MakeHLS(int16_t hue, uint8_t lightness, uint8_t saturation) {
    Set(CLR_MODEL_HLS, static_cast<uint16_t>(hue), lightness, saturation, 0);
    return *this;
}

CLR_COLORSPEC& CLR_COLORSPEC::MakeGRAY(uint8_t gray) {
    Set(CLR_MODEL_GRAY, gray, 0, 0, 0);
    return *this;
}

CLR_COLORSPEC& CLR_COLORSPEC::MakeCMY(uint8_t cyan, uint8_t magenta, uint8_t yellow) {
    Set(CLR_MODEL_CMY, cyan, magenta, yellow, 0);
    return *this;
}

CLR_COLORSPEC& CLR_COLORSPEC::MakeCMYK255(uint8_t cyan, uint8_t magenta, uint8_t yellow, uint8_t black) {
    Set(CLR_MODEL_CMYK255, cyan, magenta, yellow, black);
    return *this;
}

CLR_COLORSPEC& CLR_COLORSPEC::MakeBW(bool white) {
    // White is stored as exactly 1, so two white values compare equal.
    Set(CLR_MODEL_BW, white ? 1 : 0, 0, 0, 0);
    return *this;
}

CLR_COLORSPEC& CLR_COLORSPEC::MakeLab(uint16_t lightness, int16_t a, int16_t b) {
    Set(CLR_MODEL_LAB, lightness, static_cast<uint16_t>(a), static_cast<uint16_t>(b), 0);
    return *this;
}

CLR_COLORSPEC& CLR_COLORSPEC::MakeInvalid() {
    Set(CLR_MODEL_INVALID, 0, 0, 0, 0);
    return *this;
}

uint32_t CLR_COLORSPEC::GetRGB() const {
    CLR_COLORSPEC rgb;
    if (!WClrConvert::ConvertColorSpec(*this, CLR_MODEL_RGB, rgb, nullptr)) return 0;
    return static_cast<uint32_t>(rgb.GetRed()) | (static_cast<uint32_t>(rgb.GetGreen()) << 8) |
           (static_cast<uint32_t>(rgb.GetBlue()) << 16);
}

bool CLR_COLORSPEC::SaveIn12(CLR_COLORSPEC_125X* out, const ColorSystem::ColorContext* context,
                             bool toRgb) const {
    if (!out) return false;
    CLR_COLORSPEC colour = *this;
    // A failed conversion leaves the copy in its old model, so it is made invalid explicitly; the
    // record is still written and the result is still true.
    if (toRgb && !WClrConvert::ConvertColorSpec(*this, CLR_MODEL_RGB, colour, context)) colour.MakeInvalid();
    out->model = static_cast<uint16_t>(colour.model_);
    out->reserved = 0;
    for (int i = 0; i < 4; ++i)
        out->components[i] = colour.c_[i];
    return true;
}

bool CLR_COLORSPEC::LoadFrom12(const CLR_COLORSPEC_125X& stored) {
    const uint16_t* v = stored.components;
    // Keeps the low byte only: a stored 0x0180 loads as 0x80.
    auto lo = [](uint16_t x) { return static_cast<uint8_t>(x & 0xFF); };
    switch (stored.model) {
    case CLR_MODEL_RGB:
        MakeRGB(lo(v[0]), lo(v[1]), lo(v[2]));
        return true;
    case CLR_MODEL_CMYK:
        MakeCMYK(lo(v[0]), lo(v[1]), lo(v[2]), lo(v[3]));
        return true;
    case CLR_MODEL_HSB:
        MakeHSB(static_cast<int16_t>(v[0]), lo(v[1]), lo(v[2]));
        return true;
    case CLR_MODEL_HLS:
        MakeHLS(static_cast<int16_t>(v[0]), lo(v[1]), lo(v[2]));
        return true;
    case CLR_MODEL_GRAY:
        MakeGRAY(lo(v[0]));
        return true;
    case CLR_MODEL_CMY:
        MakeCMY(lo(v[0]), lo(v[1]), lo(v[2]));
        return true;
    case CLR_MODEL_CMYK255:
        MakeCMYK255(lo(v[0]), lo(v[1]), lo(v[2]), lo(v[3]));
        return true;
    case CLR_MODEL_BW:
        // Any nonzero value loads as white and is normalised to 1.
        MakeBW(v[0] != 0);
        return true;
    case CLR_MODEL_LAB:
        MakeLab(v[0], static_cast<int16_t>(v[1]), static_cast<int16_t>(v[2]));
        return true;
    default:
        // Model 0 is a proper stored "no colour" and counts as success; other unlisted numbers
        // also give the invalid colour but report false.
        MakeInvalid();
        return stored.model == CLR_MODEL_INVALID;
    }
}

bool operator==(const CLR_COLORSPEC& a, const CLR_COLORSPEC& b) {
    if (a.model_ != b.model_) return false;
    for (int i = 0; i < 4; ++i)
        if (a.c_[i] != b.c_[i]) return false;
    return true;
}

bool operator<(const CLR_COLORSPEC& a, const CLR_COLORSPEC& b) {
    if (a.model_ != b.model_) return a.model_ < b.model_;
    // Slots compare as unsigned patterns, so a hue of -30 sorts after 359. The order suits sorted
    // containers, not ranking by hue.
    for (int i = 0; i < 4; ++i)
        if (a.c_[i] != b.c_[i]) return a.c_[i] < b.c_[i];
    return false;
}
