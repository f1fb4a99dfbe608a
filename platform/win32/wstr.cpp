/*
 * Folds case and offers small C-runtime style helpers on wchar_t text. FoldCase is the one rule
 * behind the case-blind comparisons: EqualNoCase applies it to sized views, while _wcsicmp goes
 * through _wcsnicmp, which applies it to null-terminated text. The number formatter and the
 * bounded copy write into the caller's buffer and allocate nothing.
 */
#include "platform/win32/wstr.h"

#include <clocale>
#include <cstdint>
#include <cwctype>
#include <locale.h>

#include "platform/win32/casefold.h"
#include "platform/win32/winbase.h"

namespace Win32Detail {

namespace {

locale_t FoldLocale() {
    // Made once and kept for the life of the process.
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return loc;
}

} // namespace

wchar_t FoldCase(wchar_t c) {
    // ASCII is folded by arithmetic without touching the locale; if the locale could not be made,
    // other characters come back unchanged and so compare exactly.
    if (c < 0x80) return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
    locale_t loc = FoldLocale();
    if (loc == static_cast<locale_t>(nullptr)) return c;
    return static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), loc));
}

bool EqualNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

} // namespace Win32Detail

wchar_t* _itow(int value, wchar_t* buffer, int radix) {
    if (!buffer) return buffer;
    if (radix < 2 || radix > 36) {
        buffer[0] = 0;
        return buffer;
    }
    static const wchar_t digits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
    wchar_t tmp[40];
    size_t n = 0;
    bool negative = radix == 10 && value < 0;
    // Work on the unsigned pattern so that INT_MIN needs no special case.
    uint32_t u = static_cast<uint32_t>(value);
    // Modular negation turns -120 into 120 and INT_MIN into 2147483648, which still fits. The
    // digits come out lowest first (0, 2, 1) and are reversed below.
    if (negative) u = 0u - u;
    do {
        tmp[n++] = digits[u % static_cast<uint32_t>(radix)];
        u /= static_cast<uint32_t>(radix);
    } while (u != 0);
    size_t k = 0;
    if (negative) buffer[k++] = L'-';
    while (n > 0)
        buffer[k++] = tmp[--n];
    buffer[k] = 0;
    return buffer;
}

int _wcsnicmp(const wchar_t* a, const wchar_t* b, size_t count) {
    static const wchar_t empty[1] = {0};
    if (!a) a = empty;
    if (!b) b = empty;
    for (size_t i = 0; i < count; ++i) {
        wchar_t x = Win32Detail::FoldCase(a[i]);
        wchar_t y = Win32Detail::FoldCase(b[i]);
        // A shorter text meets its terminator against a real character here, so neither text is
        // read past its end.
        if (x != y) return static_cast<int64_t>(x) < static_cast<int64_t>(y) ? -1 : 1;
        if (x == 0) return 0;
    }
    return 0;
}

int _wcsicmp(const wchar_t* a, const wchar_t* b) {
    return _wcsnicmp(a, b, static_cast<size_t>(-1));
}

int lstrlenW(const wchar_t* s) {
    if (!s) return 0;
    size_t n = 0;
    while (s[n])
        ++n;
    return static_cast<int>(n);
}

wchar_t* lstrcpynW(wchar_t* dst, const wchar_t* src, int maxLength) {
    if (!dst || !src || maxLength <= 0) return nullptr;
    int i = 0;
    // maxLength counts the terminator: with 4, "abcdef" is cut to "abc".
    for (; i < maxLength - 1 && src[i]; ++i)
        dst[i] = src[i];
    dst[i] = 0;
    return dst;
}
