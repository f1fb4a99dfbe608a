/*
 * Builds list entries, looks them up by XPath and reads their index attributes back, with the
 * range check layered on the plain read.
 */
#include "dialogs/previews/item_list.h"

namespace evk::ItemList {

XmlItem AddItem(XmlContainer& list, const wchar_t* text, std::initializer_list<Attr> attributes) {
    XmlItem item = list.CreateItem(text);
    for (const Attr& a : attributes) {
        WXmlValueAccessor access = item.Attribute(a.name);
        // Tests for presence, not value, so a number of 0 is still written as a number.
        if (a.number)
            access.SetInt(*a.number);
        else
            access.SetString(a.text.str());
    }
    return item;
}

WXmlNode FindItem(const WXmlNode& list, const VtlStringT& xpath) {
    WXmlNode found = list.GetNodeNoThrow(WXPath(xpath));
    return found.IsValid() ? found.Clone(true) : WXmlNode();
}

int ReadIndex(const WXmlNode& item, std::wstring_view attribute) {
    return item.Attribute(attribute).GetInt(0);
}

std::optional<int> ReadIndexInList(const WXmlNode& item, std::wstring_view attribute, int count) {
    const int index = ReadIndex(item, attribute);
    // With a count of 3, 0 to 2 pass; a missing attribute reads as 0 and so selects the first
    // entry.
    if (index < 0 || index >= count) return std::nullopt;
    return index;
}

} // namespace evk::ItemList
