// Colour values of the colour library: one colour in any of the supported
// colour models, plus its compact 12-byte storage form.
//
// Models and component ranges:
//   CLR_MODEL_INVALID (0)  no colour; what a default-constructed (or zero-filled) value holds
//   CLR_MODEL_CMYK    (2)  cyan, magenta, yellow, black: percent, 0..100
//   CLR_MODEL_CMY     (3)  cyan, magenta, yellow: 0 (no ink) .. 255 (full ink)
//   CLR_MODEL_CMYK255 (4)  cyan, magenta, yellow, black: 0 (no ink) .. 255 (full ink), as the
//                          pixels of a CMYK raster image
//   CLR_MODEL_RGB     (5)  red, green, blue: 0..255
//   CLR_MODEL_HSB     (6)  hue in degrees 0..359 (signed 16-bit), saturation, brightness: percent 0..100
//   CLR_MODEL_HLS     (7)  hue in degrees 0..359 (signed 16-bit), lightness, saturation: percent 0..100
//   CLR_MODEL_BW      (8)  black and white: 0 black, 1 white
//   CLR_MODEL_GRAY    (9)  gray level 0 (black) .. 255 (white)
//   CLR_MODEL_LAB     (18) CIE L*a*b* (D65 white) in hundredths: lightness 0..10000 (0..100),
//                          a and b -12800..12700 (signed 16-bit; -128..127)
// The raster library names the colour model of each image type with these
// numbers (platform/raster/rip.h).
// The Make functions store the components as given; conversions (clrconvert.h)
// wrap hues into 0..359 and clamp percentages to 100.
//
// The type is trivially copyable and all-zero bytes are a valid (invalid-model)
// colour, so records holding colours may be calloc'd and memcpy'd.
#pragma once

#include <cstdint>
#include <type_traits>

namespace ColorSystem {
class ColorContext;
}

enum : uint32_t {
    CLR_MODEL_INVALID = 0,
    CLR_MODEL_CMYK = 2,
    CLR_MODEL_CMY = 3,
    CLR_MODEL_CMYK255 = 4,
    CLR_MODEL_RGB = 5,
    CLR_MODEL_HSB = 6,
    CLR_MODEL_HLS = 7,
    CLR_MODEL_BW = 8,
    CLR_MODEL_GRAY = 9,
    CLR_MODEL_LAB = 18,
};

// Whether the number is one of the models above (the invalid model is not).
constexpr bool ClrIsKnownModel(uint32_t model) {
    switch (model) {
    case CLR_MODEL_CMYK:
    case CLR_MODEL_CMY:
    case CLR_MODEL_CMYK255:
    case CLR_MODEL_RGB:
    case CLR_MODEL_HSB:
    case CLR_MODEL_HLS:
    case CLR_MODEL_BW:
    case CLR_MODEL_GRAY:
    case CLR_MODEL_LAB:
        return true;
    default:
        return false;
    }
}

// The one luminance formula of the colour and raster libraries, for 8- and
// 16-bit channels alike: Y = (77 R + 150 G + 29 B + 128) / 256. A gray colour
// (R = G = B = v) gives v exactly.
constexpr uint32_t ClrLuminance(uint32_t r, uint32_t g, uint32_t b) {
    return (77 * r + 150 * g + 29 * b + 128) >> 8;
}

// The 12-byte storage form: the model number and up to four 16-bit components
// in the order of the model's Make function (a hue is stored as its 16-bit
// two's-complement pattern). Unused components are 0.
struct CLR_COLORSPEC_125X {
    uint16_t model;
    uint16_t reserved;
    uint16_t components[4];
};
static_assert(sizeof(CLR_COLORSPEC_125X) == 12, "the storage form is 12 bytes");
static_assert(std::is_trivially_copyable_v<CLR_COLORSPEC_125X>);

class CLR_COLORSPEC {
public:
    CLR_COLORSPEC() = default;
    // Reads the storage form; an unknown model gives the invalid colour.
    explicit CLR_COLORSPEC(const CLR_COLORSPEC_125X& stored) { LoadFrom12(stored); }

    // Setters: each replaces the whole colour and returns it.
    CLR_COLORSPEC& MakeRGB(uint8_t red, uint8_t green, uint8_t blue);
    CLR_COLORSPEC& MakeCMYK(uint8_t cyan, uint8_t magenta, uint8_t yellow, uint8_t black);
    CLR_COLORSPEC& MakeHSB(int16_t hue, uint8_t saturation, uint8_t brightness);
    CLR_COLORSPEC& MakeHLS(int16_t hue, uint8_t lightness, uint8_t saturation);
    CLR_COLORSPEC& MakeGRAY(uint8_t gray);
    CLR_COLORSPEC& MakeCMY(uint8_t cyan, uint8_t magenta, uint8_t yellow);
    CLR_COLORSPEC& MakeCMYK255(uint8_t cyan, uint8_t magenta, uint8_t yellow, uint8_t black);
    CLR_COLORSPEC& MakeBW(bool white);
    CLR_COLORSPEC& MakeLab(uint16_t lightness, int16_t a, int16_t b); // hundredths
    // No colour: the invalid model, every component 0.
    CLR_COLORSPEC& MakeInvalid();

    uint32_t GetType() const { return model_; }
    bool IsValid() const { return model_ != CLR_MODEL_INVALID; }

    // Component getters: each gives 0 when the colour is in another model.
    uint8_t GetRed() const { return Component8(CLR_MODEL_RGB, 0); }
    uint8_t GetGreen() const { return Component8(CLR_MODEL_RGB, 1); }
    uint8_t GetBlue() const { return Component8(CLR_MODEL_RGB, 2); }
    uint8_t GetCyan() const { return Component8(CLR_MODEL_CMYK, 0); }
    uint8_t GetMagenta() const { return Component8(CLR_MODEL_CMYK, 1); }
    uint8_t GetYellow() const { return Component8(CLR_MODEL_CMYK, 2); }
    uint8_t GetBlack() const { return Component8(CLR_MODEL_CMYK, 3); }
    int16_t GetHue() const { return model_ == CLR_MODEL_HSB ? static_cast<int16_t>(c_[0]) : int16_t(0); }
    uint8_t GetSaturation() const { return Component8(CLR_MODEL_HSB, 1); }
    uint8_t GetBrightness() const { return Component8(CLR_MODEL_HSB, 2); }
    int16_t GetHLSHue() const { return model_ == CLR_MODEL_HLS ? static_cast<int16_t>(c_[0]) : int16_t(0); }
    uint8_t GetHLSLightness() const { return Component8(CLR_MODEL_HLS, 1); }
    uint8_t GetHLSSaturation() const { return Component8(CLR_MODEL_HLS, 2); }
    uint8_t GetGray() const { return Component8(CLR_MODEL_GRAY, 0); }
    uint8_t GetCMYCyan() const { return Component8(CLR_MODEL_CMY, 0); }
    uint8_t GetCMYMagenta() const { return Component8(CLR_MODEL_CMY, 1); }
    uint8_t GetCMYYellow() const { return Component8(CLR_MODEL_CMY, 2); }
    uint8_t GetCMYK255Cyan() const { return Component8(CLR_MODEL_CMYK255, 0); }
    uint8_t GetCMYK255Magenta() const { return Component8(CLR_MODEL_CMYK255, 1); }
    uint8_t GetCMYK255Yellow() const { return Component8(CLR_MODEL_CMYK255, 2); }
    uint8_t GetCMYK255Black() const { return Component8(CLR_MODEL_CMYK255, 3); }
    bool IsWhite() const { return model_ == CLR_MODEL_BW && c_[0] != 0; } // false for another model
    // Lab components in hundredths.
    uint16_t GetLabL() const { return model_ == CLR_MODEL_LAB ? c_[0] : uint16_t(0); }
    int16_t GetLabA() const { return model_ == CLR_MODEL_LAB ? static_cast<int16_t>(c_[1]) : int16_t(0); }
    int16_t GetLabB() const { return model_ == CLR_MODEL_LAB ? static_cast<int16_t>(c_[2]) : int16_t(0); }
    // Component i (0..3) in the order of the model's Make function, as stored
    // (a hue or a signed component as its 16-bit pattern); 0 outside 0..3.
    uint16_t GetComponent(int i) const { return i >= 0 && i < 4 ? c_[i] : uint16_t(0); }

    // The colour as red | green << 8 | blue << 16 (the COLORREF layout),
    // converted from its model when needed; 0 (black) for an invalid colour.
    uint32_t GetRGB() const;

    // Stores the colour in the 12-byte form. With toRgb the colour is first
    // converted to RGB under the context (null: no context). An invalid
    // colour is stored as model 0. Returns false only for a null out.
    bool SaveIn12(CLR_COLORSPEC_125X* out, const ColorSystem::ColorContext* context, bool toRgb) const;
    // Replaces the colour with a stored one; false (colour invalid) for an unknown model.
    bool LoadFrom12(const CLR_COLORSPEC_125X& stored);

    // Equal when model and every component are equal.
    friend bool operator==(const CLR_COLORSPEC& a, const CLR_COLORSPEC& b);
    // Strict weak ordering: by model, then by the components in order.
    friend bool operator<(const CLR_COLORSPEC& a, const CLR_COLORSPEC& b);

private:
    uint8_t Component8(uint32_t model, int i) const {
        return model_ == model ? static_cast<uint8_t>(c_[i]) : uint8_t(0);
    }
    void Set(uint32_t model, uint16_t a, uint16_t b, uint16_t c, uint16_t d);

    uint32_t model_ = CLR_MODEL_INVALID;
    uint16_t c_[4] = {}; // components in the order of the model's Make function
};

static_assert(std::is_trivially_copyable_v<CLR_COLORSPEC>);
