// Kernel functions of the platform layer: the private-profile (ini file)
// functions and the wide-string copies.
//
// Private-profile files are read and written one call at a time, with no
// cache: every read opens the file, every write replaces it whole. Text is
// wchar_t in memory and, in a file, UTF-16LE with a byte-order mark (new
// files are written that way). An existing file keeps its form: UTF-16LE or
// UTF-16BE with its mark, UTF-8 with or without a mark, or, for a file
// without a mark that is not valid UTF-8, 8-bit Latin-1 text.
//
// A write goes to a temporary file in the file's folder, which then replaces
// the file (rename), so the file is always either the old or the new one
// whole. Lines the write does not change keep their bytes.
#pragma once

#include "platform/win32/windef.h"

// Reads the integer of a key: an optional sign and the leading decimal
// digits of the value ("12abc" gives 12, text without leading digits 0).
// Values beyond the 32-bit range are clamped to it. A missing key, an empty
// value, a null section or key give nDefault. Negative values are returned
// in their 32-bit two's-complement form.
UINT GetPrivateProfileIntW(const wchar_t* lpAppName, const wchar_t* lpKeyName, INT nDefault,
                           const wchar_t* lpFileName);

// Reads a key's value into the buffer (blanks around it removed, one pair of
// surrounding quotes " or ' removed), or lpDefault (trailing blanks removed;
// null: empty) when the key or the file is missing. Returns the number of
// characters copied without the terminator; a value that does not fit is cut
// and the result is nSize - 1.
// A null section copies all section names, a null key all key names of the
// section: each name ends with a zero and the list with a second one; when
// the list does not fit, the last name is cut, followed by two zeros, and
// the result is nSize - 2. Nothing is written when the buffer is null or
// nSize is 0.
DWORD GetPrivateProfileStringW(const wchar_t* lpAppName, const wchar_t* lpKeyName, const wchar_t* lpDefault,
                               wchar_t* lpReturnedString, DWORD nSize, const wchar_t* lpFileName);

// Writes key = value into the section, adding the section and the key where
// missing. A null value deletes the key; a null key deletes the whole
// section. Everything else in the file stays as it was. Returns FALSE, and
// leaves the file as it was, when the section is null, when a name or the
// value holds a line break, the section name a ']', the key name a '=' or a
// leading '[' or ';', when the text cannot be written in the file's
// encoding, when the file is read-only (no write permission bit), and on any
// failure to read or replace the file.
BOOL WritePrivateProfileStringW(const wchar_t* lpAppName, const wchar_t* lpKeyName, const wchar_t* lpString,
                                const wchar_t* lpFileName);

// Length of a text (0 for null).
int lstrlenW(const wchar_t* lpString);

// Copies at most iMaxLength - 1 characters and a terminator; returns
// lpString1, or null when either pointer is null or iMaxLength is not
// positive.
wchar_t* lstrcpynW(wchar_t* lpString1, const wchar_t* lpString2, int iMaxLength);

// The handle of the loaded module (shared object or program) that holds the
// given address; null when the address belongs to none.
HMODULE GetModuleHandleFromAddress(const void* address);
