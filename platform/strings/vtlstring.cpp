/*
 * Compares, formats, trims and converts wide strings. Comparisons give exactly -1, 0 or 1.
 * Formatting first rewrites the format text for the C library, then prints into a buffer that
 * grows until the result fits. The converters take one wchar_t as one whole code point and put
 * U+FFFD where input can't be encoded or decoded, so they report no errors.
 */
#include "platform/strings/vtlstring.h"

#include <cerrno>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace VtlPlatform {

int CompareOrdinal(std::wstring_view a, std::wstring_view b) {
    // compare() may return any negative or positive number; only its sign is kept.
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Folds one character at a time with towlower, which follows the current C locale, so the order
// can change with it. "abc" against "ABD" differs at c and d and gives -1.
int CompareOrdinalNoCase(std::wstring_view a, std::wstring_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        wint_t x = std::towlower(static_cast<wint_t>(a[i]));
        wint_t y = std::towlower(static_cast<wint_t>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    // Equal over the shared length, so the shorter text sorts first: "ab" against "ABC" gives -1.
    return a.size() < b.size() ? -1 : 1;
}

// Format texts follow the wide-character convention of the original platform:
// %s and %c take wide arguments, %hs / %S and %hc / %C narrow ones. The C
// library's wide printf reads %s and %c as narrow, so those conversions are
// rewritten as %ls and %lc (and the narrow forms as %s and %c) first.
static std::wstring ToLibraryFormat(const wchar_t* fmt) {
    std::wstring out;
    for (const wchar_t* p = fmt; *p;) {
        if (*p != L'%') {
            out += *p++;
            continue;
        }
        out += *p++;
        // "%%" is copied as a pair; otherwise its second sign would be read as the start of a
        // conversion.
        if (*p == L'%') {
            out += *p++;
            continue;
        }
        // The test of *p must come first: wcschr also finds the terminator of its search string,
        // so a zero character would count as a flag and the loop would run past the end.
        while (*p && std::wcschr(L"-+ #0'", *p))
            out += *p++; // flags
        while (*p && (std::iswdigit(static_cast<wint_t>(*p)) || *p == L'*'))
            out += *p++;  // width
        if (*p == L'.') { // precision
            out += *p++;
            while (*p && (std::iswdigit(static_cast<wint_t>(*p)) || *p == L'*'))
                out += *p++;
        }
        std::wstring length;
        // The length letters are held back because the conversion letter after them decides
        // whether they are kept.
        while (*p && std::wcschr(L"hlLqjzt", *p))
            length += *p++;
        wchar_t conv = *p;
        // The text ended inside a conversion. What was read is passed on, and the loop stops
        // before ++p could step over the terminator.
        if (!conv) {
            out += length;
            break;
        }
        ++p;
        if (conv == L's' || conv == L'c') {
            // "%s" and "%ls" both become "%ls"; "%hs" becomes "%s".
            out += (length == L"h" ? L"" : L"l");
            out += conv;
        } else if (conv == L'S' || conv == L'C') {
            // "%S" and "%hS" become "%s"; "%lS" becomes "%ls".
            out += (length == L"l" ? L"l" : L"");
            out += static_cast<wchar_t>(conv == L'S' ? L's' : L'c');
        } else {
            out += length;
            out += conv;
        }
    }
    return out;
}

std::wstring VFormat(const wchar_t* fmt, va_list ap) {
    if (!fmt) return std::wstring();
    const std::wstring libraryFmt = ToLibraryFormat(fmt);
    std::vector<wchar_t> buf(256);
    for (;;) {
        va_list copy;
        // vswprintf uses up the list it is given, so each try needs a fresh copy while ap stays at
        // the first argument.
        va_copy(copy, ap);
        // Cleared so that an EILSEQ left by an earlier call isn't taken for a failure of this one.
        errno = 0;
        int n = std::vswprintf(buf.data(), buf.size(), libraryFmt.c_str(), copy);
        va_end(copy);
        // When the text doesn't fit, vswprintf returns a negative number and not the size needed,
        // so the buffer is enlarged by steps: 256, 1024, 4096 and on to 4194304 characters.
        if (n >= 0 && static_cast<size_t>(n) < buf.size())
            return std::wstring(buf.data(), static_cast<size_t>(n));
        // A narrow argument that is not valid text can never be formatted.
        if (errno == EILSEQ) return std::wstring();
        if (buf.size() >= (1u << 22)) return std::wstring(); // a format that never fits
        buf.resize(buf.size() * 4);
    }
}

std::wstring TrimmedCopy(std::wstring_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::iswspace(static_cast<wint_t>(s[b])))
        ++b;
    // For text of blanks alone, b has already reached e, so this loop doesn't run and the result
    // is empty.
    while (e > b && std::iswspace(static_cast<wint_t>(s[e - 1])))
        --e;
    return std::wstring(s.substr(b, e - b));
}

std::string ToUtf8(std::wstring_view w) {
    std::string out;
    out.reserve(w.size());
    for (wchar_t wc : w) {
        uint32_t c = static_cast<uint32_t>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // U+1F600 gives F0 9F 98 80.
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring FromUtf8(std::string_view s) {
    std::wstring out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        uint32_t c;
        size_t len;
        if (b < 0x80) {
            c = b;
            len = 1;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            len = 4;
        } else {
            // A continuation byte, or one from 0xF8 up, can't begin a sequence. It is replaced
            // alone and decoding resumes at the next byte.
            out += L'\xFFFD';
            ++i;
            continue;
        }
        // The sequence would run past the end of the input; one U+FFFD stands for all the
        // remaining bytes.
        if (i + len > s.size()) {
            out += L'\xFFFD';
            break;
        }
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cb = static_cast<unsigned char>(s[i + k]);
            if ((cb & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (cb & 0x3F);
        }
        if (!ok) {
            out += L'\xFFFD';
            // Only the lead byte is skipped, so the byte that broke the sequence is read again as
            // a start: C3 41 gives U+FFFD and then "A".
            ++i;
            continue;
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        // kMin is indexed by sequence length. C0 80 decodes to 0 with length 2, below 0x80, so
        // both bytes together become one U+FFFD.
        if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        out += static_cast<wchar_t>(c);
        i += len;
    }
    return out;
}

std::u16string ToUtf16(std::wstring_view w) {
    std::u16string out;
    out.reserve(w.size());
    for (wchar_t wc : w) {
        uint32_t c = static_cast<uint32_t>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200,
            // give DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        }
    }
    return out;
}

std::wstring FromUtf16(std::u16string_view s) {
    std::wstring out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra ++i then skips the low
            // half.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        out += static_cast<wchar_t>(c);
    }
    return out;
}

} // namespace VtlPlatform
