// Item lists offered to a dialog: a container bound to one node of a data
// source's document, to which items ("itemData" elements) are appended.
#pragma once

#include "platform/xml/wxml.h"

class XmlItem : public WXmlNode {
public:
    XmlItem() = default;
    explicit XmlItem(const WXmlNode& n) : WXmlNode(n) {}
};

class XmlContainer {
public:
    XmlContainer() = default;
    explicit XmlContainer(const WXmlDoc& doc) : doc_(doc) {}
    // Binds the container to a node.
    XmlContainer& operator=(const WXmlNode& node) {
        node_ = node;
        return *this;
    }

    const WXmlNode& GetNode() const { return node_; }
    bool HasChildren() const { return node_.GetNumChildren() > 0; }
    // Appends one "itemData" element whose text is `text`; the two optional
    // texts, when given, become its "@value" and "@tooltip" attributes.
    // Callers set the attributes they read back themselves.
    XmlItem CreateItem(const wchar_t* text, const wchar_t* value = nullptr,
                       const wchar_t* tooltip = nullptr) {
        WXmlNode item = node_.CreateChild(L"itemData");
        if (!item.IsValid()) return XmlItem();
        if (text) item.SetText(text);
        if (value) item.Attribute(L"value").SetString(value);
        if (tooltip) item.Attribute(L"tooltip").SetString(tooltip);
        return XmlItem(item);
    }
    void RemoveAllChildren() { node_.RemoveAllChildren(); }

private:
    WXmlDoc doc_;
    WXmlNode node_;
};
