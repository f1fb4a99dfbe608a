// Wide-string helpers of the C runtime that the library uses on wchar_t text.
#pragma once

#include <cstddef>

// Writes value in the given radix (2 to 36) into buffer and returns buffer.
// Radix 10 writes a minus sign for a negative value; the other radixes write
// the value's 32-bit pattern as an unsigned number. The buffer must hold 34
// characters (33 digits for radix 2 and the terminator). An invalid radix
// writes an empty text.
wchar_t* _itow(int value, wchar_t* buffer, int radix);

// Compares two texts without regard to case (simple Unicode case folding,
// independent of the process locale): < 0, 0 or > 0. A null text compares
// like an empty one.
int _wcsicmp(const wchar_t* a, const wchar_t* b);

// The same comparison on at most count characters.
int _wcsnicmp(const wchar_t* a, const wchar_t* b, size_t count);
