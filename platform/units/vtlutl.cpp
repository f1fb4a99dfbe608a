/*
 * Writes wide text into fixed-size buffers owned by the caller, and turns byte counts into short
 * readable texts. The StringCopy overload that takes a view does the writing. The pointer
 * overloads turn null into an empty view, StringAppend finds the end of the present text and
 * copies into the room left, and StringPrintf formats into a string first and then copies it.
 */
#include "platform/units/vtlutl.h"

#include <cstdarg>
#include <cwchar>

namespace VtlUtl {

bool StringCopy(wchar_t* dest, size_t destSize, std::wstring_view source) {
    if (!dest || destSize == 0) return false;
    // One character is kept for the terminator. With destSize 4, "abc" gives n = 3 and fits, while
    // "abcd" also gives 3 and is reported as cut.
    size_t n = source.size() < destSize ? source.size() : destSize - 1;
    if (n) std::wmemmove(dest, source.data(), n);
    dest[n] = L'\0';
    return n == source.size();
}

bool StringCopy(wchar_t* dest, size_t destSize, const wchar_t* source) {
    return StringCopy(dest, destSize, source ? std::wstring_view(source) : std::wstring_view());
}

bool StringAppend(wchar_t* dest, size_t destSize, std::wstring_view source) {
    if (!dest || destSize == 0) return false;
    size_t len = 0;
    while (len < destSize && dest[len] != L'\0')
        ++len;
    if (len == destSize) return false; // not a terminated text
    return StringCopy(dest + len, destSize - len, source);
}

bool StringAppend(wchar_t* dest, size_t destSize, const wchar_t* source) {
    return StringAppend(dest, destSize, source ? std::wstring_view(source) : std::wstring_view());
}

bool StringPrintf(wchar_t* dest, size_t destSize, const wchar_t* format, ...) {
    if (!dest || destSize == 0) return false;
    if (!format) return StringCopy(dest, destSize, L"");
    va_list ap;
    va_start(ap, format);
    std::wstring text = VtlPlatform::VFormat(format, ap);
    va_end(ap);
    return StringCopy(dest, destSize, std::wstring_view(text));
}

VtlStringT FormatDataSize(uint64_t bytes) {
    static const wchar_t* const kUnits[] = {L"KB", L"MB", L"GB", L"TB", L"PB", L"EB"};
    if (bytes < 1024) return VtlStringT::Formatted(L"%llu bytes", static_cast<unsigned long long>(bytes));
    double v = static_cast<double>(bytes) / 1024.0;
    size_t i = 0;
    // The test on i keeps the index inside kUnits. For 3221225472 bytes v goes 3145728, 3072, 3,
    // so i ends at 2 and the text is "3.00 GB".
    while (v >= 1024.0 && i + 1 < sizeof(kUnits) / sizeof(kUnits[0])) {
        v /= 1024.0;
        ++i;
    }
    return VtlStringT::Formatted(i >= 2 ? L"%.2f %ls" : L"%.1f %ls", v, kUnits[i]);
}

} // namespace VtlUtl
