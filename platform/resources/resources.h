// Resource texts looked up by GUID key. The host fills the table, from a
// UTF-8 file of "guid<TAB>text" lines or entry by entry. A key that the table
// does not hold gives its own GUID text, so distinct keys always give distinct
// texts.
#pragma once

#include <string_view>

#include "platform/strings/vtlstring.h"
#include "platform/utils/guid.h"

namespace Framework::Resources {

// The text of a key, given as a GUID or as its text (with or without braces,
// either case). An unknown key gives the key's lower-case GUID text; a key
// text that is no GUID is looked up as it is and gives itself when unknown.
VtlStringT GetString(const VtlUtils::Guid& key);
VtlStringT GetString(std::wstring_view key);
VtlStringT GetString(const wchar_t* key);

// The caption of a key: a text kept as a caption (AddCaption) or, when there
// is none, the key's text as GetString gives it.
VtlStringT GetCaption(const VtlUtils::Guid& key);
VtlStringT GetCaption(std::wstring_view key);
VtlStringT GetCaption(const wchar_t* key);

// Adds or replaces one text or caption.
void AddString(std::wstring_view key, std::wstring_view text);
void AddCaption(std::wstring_view key, std::wstring_view text);

// Loads "guid<TAB>text" lines from a UTF-8 file (an optional byte-order mark;
// LF or CRLF line ends) into the text table, replacing texts of the same key.
// Empty lines and lines starting with '#' are skipped, as are lines without
// a tab or with an empty key. In a text, "\n", "\t" and "\\" stand for a line
// break, a tab and a backslash. Returns the number of texts loaded, or -1 when
// the file cannot be read.
int LoadStringTable(std::wstring_view path);

// Empties both tables.
void Clear();

} // namespace Framework::Resources
