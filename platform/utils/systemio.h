// Path and folder helpers. Paths use '/' here; '\\' is accepted as a
// separator when reading a path.
#pragma once

#include "platform/strings/vtlstring.h"

namespace SystemIO {

struct Path {
    static constexpr wchar_t Separator = L'/';
    static bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }
    // a + separator + b; an absolute b replaces a; empty parts are skipped.
    static VtlStringT Combine(std::wstring_view a, std::wstring_view b);
    static VtlStringT GetFileName(std::wstring_view path);   // text after the last separator
    static VtlStringT GetFolderName(std::wstring_view path); // text before it ("" when none; "/" for root)
    static VtlStringT GetRoot(std::wstring_view path);       // "/" for an absolute path, else ""
    static VtlStringT AddBackslash(std::wstring_view path);  // ensures one trailing separator
};

struct Folder {
    // Creates the folder and its parents; true when it exists afterwards.
    static bool EnsureExists(std::wstring_view path);
    static bool Exists(std::wstring_view path);
};

} // namespace SystemIO
