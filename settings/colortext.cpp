#include "settings/colortext.h"

#include <cwctype>

namespace evk {

bool FormatColorText(const CLR_COLORSPEC& c, VtlStringT& text) {
    text.Empty();
    switch (c.GetType()) {
    case CLR_MODEL_CMYK:
        text.Format(L"%u,%d,%d,%d,%d", c.GetType(), int(c.GetCyan()), int(c.GetMagenta()), int(c.GetYellow()),
                    int(c.GetBlack()));
        return true;
    case CLR_MODEL_RGB:
        text.Format(L"%u,%d,%d,%d", c.GetType(), int(c.GetRed()), int(c.GetGreen()), int(c.GetBlue()));
        return true;
    case CLR_MODEL_HSB:
        text.Format(L"%u,%d,%d,%d", c.GetType(), int(c.GetHue()), int(c.GetSaturation()),
                    int(c.GetBrightness()));
        return true;
    case CLR_MODEL_HLS:
        text.Format(L"%u,%d,%d,%d", c.GetType(), int(c.GetHLSHue()), int(c.GetHLSLightness()),
                    int(c.GetHLSSaturation()));
        return true;
    case CLR_MODEL_GRAY:
        text.Format(L"%u,%d", c.GetType(), int(c.GetGray()));
        return true;
    default:
        return false;
    }
}

namespace {

// Scans numbers separated by single commas the way "%u,%d,..." scans them:
// blanks may stand before a number, the commas must follow the numbers
// directly, anything after the last number is ignored. Returns how many
// numbers were read (-1 when the text is blank, as a scan at the end of the
// input reports), or -2 when a number does not fit in 64 bits.
int ScanNumbers(std::wstring_view t, int64_t* values, int count) {
    size_t i = 0;
    auto blank = [&] {
        while (i < t.size() && std::iswspace(static_cast<wint_t>(t[i])))
            ++i;
    };
    for (int n = 0; n < count; ++n) {
        if (n > 0) {
            if (i >= t.size() || t[i] != L',') return n;
            ++i;
        }
        blank();
        if (i >= t.size()) return n == 0 ? -1 : n;
        bool negative = false;
        if (t[i] == L'+' || t[i] == L'-') {
            negative = t[i] == L'-';
            ++i;
        }
        if (i >= t.size() || t[i] < L'0' || t[i] > L'9') return n;
        uint64_t v = 0;
        while (i < t.size() && t[i] >= L'0' && t[i] <= L'9') {
            uint64_t d = static_cast<uint64_t>(t[i] - L'0');
            if (v > (UINT64_MAX - d) / 10) return -2;
            v = v * 10 + d;
            ++i;
        }
        if (v > uint64_t(INT64_MAX) + (negative ? 1 : 0)) return -2;
        values[n] = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
    }
    return count;
}

uint8_t Low8(int64_t v) {
    return static_cast<uint8_t>(static_cast<uint64_t>(v) & 0xFF);
}
int16_t Low16(int64_t v) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xFFFF));
}

} // namespace

bool ParseColorText(std::wstring_view text, CLR_COLORSPEC* out) {
    if (!out) return false;
    int64_t v[5] = {};
    int got = ScanNumbers(text, v, 1);
    if (got <= 0) return false;
    uint32_t model = static_cast<uint32_t>(static_cast<uint64_t>(v[0]) & 0xFFFFFFFFu);
    CLR_COLORSPEC c;
    auto need = [&](int fields) { return ScanNumbers(text, v, fields) == fields; };
    switch (model) {
    case CLR_MODEL_CMYK:
        if (!need(5)) return false;
        c.MakeCMYK(Low8(v[1]), Low8(v[2]), Low8(v[3]), Low8(v[4]));
        break;
    case CLR_MODEL_RGB:
        if (!need(4)) return false;
        c.MakeRGB(Low8(v[1]), Low8(v[2]), Low8(v[3]));
        break;
    case CLR_MODEL_HSB:
        if (!need(4)) return false;
        c.MakeHSB(Low16(v[1]), Low8(v[2]), Low8(v[3]));
        break;
    case CLR_MODEL_HLS:
        if (!need(4)) return false;
        c.MakeHLS(Low16(v[1]), Low8(v[2]), Low8(v[3]));
        break;
    case CLR_MODEL_GRAY:
        if (!need(2)) return false;
        c.MakeGRAY(Low8(v[1]));
        break;
    default:
        break; // a model outside the table: the default-constructed colour
    }
    *out = c;
    return true;
}

} // namespace evk
