// Case folding shared by the wide-string helpers and the profile functions.
#pragma once

#include <string_view>

namespace Win32Detail {

// The lower-case form of a character under the Unicode case mapping of the
// C.UTF-8 locale (ASCII only where that locale is missing); independent of
// the process locale.
wchar_t FoldCase(wchar_t c);

// True when both texts are equal without regard to case.
bool EqualNoCase(std::wstring_view a, std::wstring_view b);

} // namespace Win32Detail
