// Item lists offered to a dialog: building their "itemData" entries, finding
// the entry of a selection, and reading back the index of an entry that the
// dialog hands to a selection setter. Shared by every dialog's data source.
#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>

#include "platform/strings/vtlstring.h"
#include "platform/uiframework/xmlcontainer.h"
#include "platform/xml/wxml.h"

namespace evk::ItemList {

// One attribute of a new entry: a text or a whole number.
struct Attr {
    Attr(const wchar_t* n, VtlStringT text) : name(n), text(std::move(text)) {}
    Attr(const wchar_t* n, int value) : name(n), number(value) {}

    const wchar_t* name;
    VtlStringT text;
    std::optional<int> number;
};

// Appends one "itemData" entry with the given element text and attributes.
XmlItem AddItem(XmlContainer& list, const wchar_t* text, std::initializer_list<Attr> attributes);

// A deep clone of the first entry that the XPath selects under the list; an
// invalid node when nothing matches.
WXmlNode FindItem(const WXmlNode& list, const VtlStringT& xpath);

// The whole-number attribute ("@itemID", "@index") of an entry; 0 when the
// entry has none.
int ReadIndex(const WXmlNode& item, std::wstring_view attribute);

// The same, only when it names one of the `count` entries of its list; an
// index outside the list gives nothing (the setter then ignores the entry).
std::optional<int> ReadIndexInList(const WXmlNode& item, std::wstring_view attribute, int count);

} // namespace evk::ItemList
