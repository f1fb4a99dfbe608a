/*
 * Converts between the text of a value and its typed form: strict parsers for int, unsigned,
 * double, bool and colours, formatters for colours and doubles, and names for C++ types. The
 * number parsers refuse text that is not used up to its last character and report failure by
 * returning false, leaving the output as it was. Integers of each width go through one long long
 * reader and are then narrowed by a range check. Colours are matched form by form on lower-cased
 * text, and FormatColour writes the same forms, so its output can be parsed again. Apart from
 * errno, which the number readers clear first, no state is kept between calls.
 */
#include "host/values.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <cxxabi.h>
#include <memory>
#include <vector>

#include "binding/any.h"
#include "platform/databinding/datacontext_interface.h"
#include "platform/painting/imagelist.h"
#include "platform/strings/vtlstring.h"
#include "platform/xml/wxml.h"

namespace evkhost {

// The match is on the exact type: a class derived from one listed here, or a pointer to another
// context type, gives Other.
ValueKind KindOf(const std::type_info& t) {
    if (t == typeid(int)) return ValueKind::Int;
    if (t == typeid(unsigned)) return ValueKind::Unsigned;
    if (t == typeid(double)) return ValueKind::Double;
    if (t == typeid(bool)) return ValueKind::Bool;
    if (t == typeid(VtlStringT)) return ValueKind::Text;
    if (t == typeid(WXmlNode)) return ValueKind::Node;
    if (t == typeid(VtlUtils::Any)) return ValueKind::Any;
    if (t == typeid(Framework::ImageList)) return ValueKind::ImageList;
    if (t == typeid(IDataContext*)) return ValueKind::Context;
    return ValueKind::Other;
}

std::string KindName(ValueKind k) {
    switch (k) {
    case ValueKind::Int:
        return "int";
    case ValueKind::Unsigned:
        return "unsigned";
    case ValueKind::Double:
        return "double";
    case ValueKind::Bool:
        return "bool";
    case ValueKind::Text:
        return "text";
    case ValueKind::Node:
        return "list/item (WXmlNode)";
    case ValueKind::Any:
        return "Any";
    case ValueKind::ImageList:
        return "image list";
    case ValueKind::Context:
        return "data context";
    case ValueKind::Other:
        // Leaves the switch for the shared return below, which also serves a value outside the
        // enumerators. Without a default label, compilers can warn when a new ValueKind has no
        // name here.
        break;
    }
    return "other";
}

std::string TypeName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, so the owner must release it with std::free, not
    // delete. When demangling fails, the raw type.name() is returned instead.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

namespace {

bool ParseLongLong(std::wstring_view text, long long& out) {
    // wcstoll would skip leading white space, so it is refused here; a sign is still accepted.
    if (text.empty() || std::iswspace(text[0])) return false;
    std::wstring s(text);
    // wcstoll sets errno on overflow but never clears it, so a stale ERANGE would make a good
    // number fail.
    errno = 0;
    wchar_t* end = nullptr;
    long long v = std::wcstoll(s.c_str(), &end, 10);
    // Comparing with the full length refuses trailing characters ("12x"), a lone sign and an
    // embedded null character.
    if (end != s.c_str() + s.size() || errno == ERANGE) return false;
    out = v;
    return true;
}

std::wstring Lower(std::wstring_view s) {
    std::wstring r(s);
    for (auto& c : r)
        c = static_cast<wchar_t>(std::towlower(c));
    return r;
}

// "name(a,b,c)" with the expected number of whole-number arguments.
bool ParseCall(std::wstring_view text, std::wstring_view name, std::vector<long long>& args, size_t count) {
    std::wstring t = Lower(text);
    // The parenthesis must follow the name directly, so "cmyk(...)" does not match "cmy", nor
    // "cmyk255(...)" match "cmyk". The name must be given in lower case, as only the text is
    // lowered.
    if (t.size() < name.size() + 2 || t.compare(0, name.size(), name) != 0 || t[name.size()] != L'(' ||
        t.back() != L')')
        return false;
    // For "rgb(1, 20,3)" this takes 12 - 3 - 2 = 7 characters from index 4: "1, 20,3".
    std::wstring inner = t.substr(name.size() + 1, t.size() - name.size() - 2);
    args.clear();
    size_t pos = 0;
    while (true) {
        size_t comma = inner.find(L',', pos);
        std::wstring part = inner.substr(pos, comma == std::wstring::npos ? std::wstring::npos : comma - pos);
        size_t b = part.find_first_not_of(L' ');
        size_t e = part.find_last_not_of(L' ');
        // An empty part fails, which refuses "rgb()" as well as a trailing or doubled comma.
        if (b == std::wstring::npos) return false;
        long long v;
        if (!ParseLongLong(std::wstring_view(part).substr(b, e - b + 1), v)) return false;
        args.push_back(v);
        if (comma == std::wstring::npos) break;
        pos = comma + 1;
    }
    return args.size() == count;
}

// Both bounds are inclusive.
bool InRange(const std::vector<long long>& a, long long lo, long long hi) {
    for (long long v : a)
        if (v < lo || v > hi) return false;
    return true;
}

} // namespace

bool ParseIntValue(std::wstring_view text, int& out) {
    long long v;
    if (!ParseLongLong(text, v) || v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

bool ParseUnsignedValue(std::wstring_view text, unsigned& out) {
    long long v;
    // Reading as signed first lets "-1" be refused; an unsigned conversion would wrap it to a
    // large number.
    if (!ParseLongLong(text, v) || v < 0 || v > static_cast<long long>(UINT_MAX)) return false;
    out = static_cast<unsigned>(v);
    return true;
}

bool ParseDoubleValue(std::wstring_view text, double& out) {
    // As with integers, wcstod would skip leading white space. It also reads "inf" and "nan",
    // which the isfinite test below refuses.
    if (text.empty() || std::iswspace(text[0])) return false;
    std::wstring s(text);
    errno = 0;
    wchar_t* end = nullptr;
    double v = std::wcstod(s.c_str(), &end);
    // An underflow that gives a subnormal number still reads it (the host
    // prints such numbers); one that gives zero, or an overflow, does not.
    if (end != s.c_str() + s.size() || !std::isfinite(v) || (errno == ERANGE && v == 0)) return false;
    out = v;
    return true;
}

bool ParseBoolValue(std::wstring_view text, bool& out) {
    std::wstring t = Lower(text);
    if (t == L"1" || t == L"true")
        out = true;
    else if (t == L"0" || t == L"false")
        out = false;
    else
        return false;
    return true;
}

// An out-of-range component fails its own form and falls through to the final false, since no
// other form matches that name. ParseCall comes first in each condition because it guarantees the
// number of elements indexed afterwards.
bool ParseColour(std::wstring_view text, CLR_COLORSPEC& out) {
    std::wstring t = Lower(text);
    std::vector<long long> a;
    if (t == L"none") {
        out.MakeInvalid();
        return true;
    }
    if (t.size() == 7 && t[0] == L'#') {
        unsigned v = 0;
        for (size_t i = 1; i < 7; ++i) {
            wchar_t c = t[i];
            unsigned d;
            if (c >= L'0' && c <= L'9')
                d = c - L'0';
            else if (c >= L'a' && c <= L'f')
                d = 10 + (c - L'a');
            else
                return false;
            // Each digit shifts the earlier ones up by four bits: "#ff8000" gives 0xFF8000, split
            // below into 255, 128, 0.
            v = v * 16 + d;
        }
        out.MakeRGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        return true;
    }
    if (ParseCall(t, L"rgb", a, 3) && InRange(a, 0, 255)) {
        out.MakeRGB(uint8_t(a[0]), uint8_t(a[1]), uint8_t(a[2]));
        return true;
    }
    if (ParseCall(t, L"gray", a, 1) && InRange(a, 0, 255)) {
        out.MakeGRAY(uint8_t(a[0]));
        return true;
    }
    if (ParseCall(t, L"cmyk", a, 4) && InRange(a, 0, 100)) {
        out.MakeCMYK(uint8_t(a[0]), uint8_t(a[1]), uint8_t(a[2]), uint8_t(a[3]));
        return true;
    }
    if (ParseCall(t, L"cmy", a, 3) && InRange(a, 0, 255)) {
        out.MakeCMY(uint8_t(a[0]), uint8_t(a[1]), uint8_t(a[2]));
        return true;
    }
    if (ParseCall(t, L"cmyk255", a, 4) && InRange(a, 0, 255)) {
        out.MakeCMYK255(uint8_t(a[0]), uint8_t(a[1]), uint8_t(a[2]), uint8_t(a[3]));
        return true;
    }
    if (ParseCall(t, L"bw", a, 1) && InRange(a, 0, 1)) {
        out.MakeBW(a[0] == 1);
        return true;
    }
    // The limits keep the narrowing casts lossless: the last two components span exactly the
    // int16_t range.
    if (ParseCall(t, L"lab", a, 3) && a[0] >= 0 && a[0] <= 10000 && a[1] >= -32768 && a[1] <= 32767 &&
        a[2] >= -32768 && a[2] <= 32767) {
        out.MakeLab(uint16_t(a[0]), int16_t(a[1]), int16_t(a[2]));
        return true;
    }
    if ((ParseCall(t, L"hsb", a, 3) || ParseCall(t, L"hls", a, 3)) && a[0] >= 0 && a[0] <= 359 && a[1] >= 0 &&
        a[1] <= 100 && a[2] >= 0 && a[2] <= 100) {
        // Both names share the ranges above; the second letter tells "hsb" from "hls".
        if (t[1] == L's')
            out.MakeHSB(int16_t(a[0]), uint8_t(a[1]), uint8_t(a[2]));
        else
            out.MakeHLS(int16_t(a[0]), uint8_t(a[1]), uint8_t(a[2]));
        return true;
    }
    return false;
}

// An RGB colour comes out as "rgb(...)" even if it was read from "#rrggbb". The component order
// must stay that of ParseColour, for hls hue, lightness, saturation.
std::string FormatColour(const CLR_COLORSPEC& c) {
    char buf[64];
    switch (c.GetType()) {
    case CLR_MODEL_RGB:
        std::snprintf(buf, sizeof buf, "rgb(%u,%u,%u)", c.GetRed(), c.GetGreen(), c.GetBlue());
        break;
    case CLR_MODEL_GRAY:
        std::snprintf(buf, sizeof buf, "gray(%u)", c.GetGray());
        break;
    case CLR_MODEL_CMYK:
        std::snprintf(buf, sizeof buf, "cmyk(%u,%u,%u,%u)", c.GetCyan(), c.GetMagenta(), c.GetYellow(),
                      c.GetBlack());
        break;
    case CLR_MODEL_HSB:
        std::snprintf(buf, sizeof buf, "hsb(%d,%u,%u)", c.GetHue(), c.GetSaturation(), c.GetBrightness());
        break;
    case CLR_MODEL_HLS:
        std::snprintf(buf, sizeof buf, "hls(%d,%u,%u)", c.GetHLSHue(), c.GetHLSLightness(),
                      c.GetHLSSaturation());
        break;
    case CLR_MODEL_CMY:
        std::snprintf(buf, sizeof buf, "cmy(%u,%u,%u)", c.GetCMYCyan(), c.GetCMYMagenta(), c.GetCMYYellow());
        break;
    case CLR_MODEL_CMYK255:
        std::snprintf(buf, sizeof buf, "cmyk255(%u,%u,%u,%u)", c.GetCMYK255Cyan(), c.GetCMYK255Magenta(),
                      c.GetCMYK255Yellow(), c.GetCMYK255Black());
        break;
    case CLR_MODEL_BW:
        return c.IsWhite() ? "bw(1)" : "bw(0)";
    case CLR_MODEL_LAB:
        std::snprintf(buf, sizeof buf, "lab(%u,%d,%d)", c.GetLabL(), c.GetLabA(), c.GetLabB());
        break;
    // An invalid colour and any model without a case above print alike, and ParseColour reads
    // "none" back as the invalid colour.
    default:
        return "none";
    }
    return buf;
}

std::string FormatDouble(double v) {
    char buf[64];
    // to_chars without a precision writes the shortest text that reads back as the same double, so
    // 0.1 gives "0.1". It adds no terminating null, hence the string is built up to r.ptr.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

} // namespace evkhost
