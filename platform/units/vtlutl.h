// Bounded wide-string functions and data-size texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/strings/vtlstring.h"

namespace VtlUtl {

// Copies `source` into `dest`, a buffer of `destSize` characters, always
// ending it with a terminator. Returns false when the text had to be cut (the
// part that fits is kept) or when there is no room at all (dest null or
// destSize 0; then nothing is written). A null source copies the empty text.
bool StringCopy(wchar_t* dest, size_t destSize, const wchar_t* source);
bool StringCopy(wchar_t* dest, size_t destSize, std::wstring_view source);

// Appends `source` to the text in `dest` within `destSize` characters, cutting
// it as StringCopy does. False, with `dest` unchanged, when `dest` holds no
// terminator within `destSize`.
bool StringAppend(wchar_t* dest, size_t destSize, const wchar_t* source);
bool StringAppend(wchar_t* dest, size_t destSize, std::wstring_view source);

// swprintf-style formatting into `dest` within `destSize` characters (%ls
// takes wchar_t const*, %s a narrow text), cutting as StringCopy does.
bool StringPrintf(wchar_t* dest, size_t destSize, const wchar_t* format, ...);

// A data size for people: "512 bytes", "1.5 KB", "2.0 MB", "3.25 GB"
// (1 KB = 1024 bytes).
VtlStringT FormatDataSize(uint64_t bytes);

} // namespace VtlUtl
