// XML documents and node handles with XPath 1.0 queries.
//
// Ownership: a WXmlDoc and every WXmlNode taken from it share the document's
// tree; a node handle keeps that tree alive after the WXmlDoc is gone.
// Copying a WXmlNode copies the handle (both refer to the same node); Clone
// makes a deep copy that lives in a document of its own. Nodes made with
// WXmlDoc::CreateNode are free-standing elements, each in its own small tree,
// so an absolute path ("//itemData") searched from such a node sees only the
// nodes under it.
//
// A handle becomes invalid when its node is removed (RemoveAllChildren) or
// when nothing was found; every operation on an invalid handle is harmless:
// getters give empty values, setters and creators do nothing and report it.
// Only GetNode throws (WXmlException), on a malformed XPath or an invalid handle.
//
// Text is wchar_t; names, values and XPaths are converted to UTF-8 inside.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/strings/vtlstring.h"

namespace pugi {
struct xml_node_struct;
}

namespace VtlXml {
struct Tree; // the shared tree behind documents and handles
}

class WXmlNode;
class WXmlNodeList;

class WXmlException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An XPath 1.0 expression.
class WXPath {
public:
    WXPath() = default;
    WXPath(VtlStringT text) : text_(std::move(text)) {}
    WXPath(const wchar_t* text) : text_(text) {}

    const VtlStringT& GetText() const { return text_; }
    // Whether the expression is well-formed XPath 1.0.
    bool IsValid() const;

    // An XPath string literal for any text: quoted with ' or ", or built
    // with concat() when the text holds both quote characters. Use it to put
    // outside text into a predicate such as [@text=...].
    static VtlStringT Literal(std::wstring_view text);

private:
    VtlStringT text_;
};

// Reads and writes one attribute of a node. Attribute names may be given with
// or without a leading '@'.
class WXmlValueAccessor {
public:
    WXmlValueAccessor(const WXmlNode& node, std::wstring_view name);

    bool Exists() const;
    // The attribute's text; def when it is missing.
    VtlStringT GetString(std::wstring_view def = {}) const;
    // The attribute as a decimal integer (optional blanks and sign, then
    // digits; text after the digits is ignored); def when it is missing or
    // does not start with a number, the nearest int when it is out of range.
    int GetInt(int def = 0) const;
    // Set the attribute, creating it when needed; false on an invalid node.
    bool SetString(std::wstring_view value);
    bool SetInt(int value);

private:
    std::shared_ptr<VtlXml::Tree> tree_;
    pugi::xml_node_struct* node_ = nullptr;
    std::string name_; // UTF-8, without '@'
};

class WXmlNode {
public:
    WXmlNode() = default; // an invalid node

    bool IsValid() const;
    explicit operator bool() const { return IsValid(); }

    VtlStringT GetName() const;
    // The node's own text (its first text child); SetText replaces it.
    VtlStringT GetText() const;
    bool SetText(std::wstring_view text);

    WXmlValueAccessor Attribute(std::wstring_view name) const { return WXmlValueAccessor(*this, name); }

    // Element children.
    size_t GetNumChildren() const;
    WXmlNodeList GetChildren() const;
    WXmlNode GetParent() const;
    // Appends a new element and returns it (invalid on an invalid node or an empty name).
    WXmlNode CreateChild(std::wstring_view name);
    // Appends a deep copy of child (from any document) as the last child and
    // returns that copy; child itself stays where it is.
    WXmlNode AppendChild(const WXmlNode& child);
    // Removes every child (elements and text); handles to them become invalid.
    void RemoveAllChildren();

    // The first node, in document order, that the XPath selects from this
    // node. GetNode throws WXmlException on a malformed XPath or an invalid
    // node and gives an invalid node when nothing matches; GetNodeNoThrow
    // gives an invalid node in every one of these cases.
    WXmlNode GetNode(const WXPath& xpath) const;
    WXmlNode GetNodeNoThrow(const WXPath& xpath) const noexcept;
    // Every node the XPath selects, in document order (attributes are left
    // out). Empty on a malformed XPath or an invalid node.
    WXmlNodeList GetNodes(const WXPath& xpath) const;

    // A copy in a new document of its own: with deep, the whole subtree; else
    // the node with its attributes only.
    WXmlNode Clone(bool deep = true) const;

    // The node as XML text (no declaration, no added blanks).
    VtlStringT GetXml() const;

    // The same node (two invalid handles are equal).
    friend bool operator==(const WXmlNode& a, const WXmlNode& b);

private:
    friend class WXmlDoc;
    friend class WXmlValueAccessor;
    WXmlNode(std::shared_ptr<VtlXml::Tree> tree, pugi::xml_node_struct* node)
        : tree_(std::move(tree)), node_(node) {}

    std::shared_ptr<VtlXml::Tree> tree_;
    pugi::xml_node_struct* node_ = nullptr;
};

class WXmlNodeList {
public:
    WXmlNodeList() = default;
    explicit WXmlNodeList(std::vector<WXmlNode> nodes) : nodes_(std::move(nodes)) {}

    size_t GetCount() const { return nodes_.size(); }
    bool IsEmpty() const { return nodes_.empty(); }
    // The node at index; an invalid node past the end.
    WXmlNode GetItem(size_t index) const { return index < nodes_.size() ? nodes_[index] : WXmlNode(); }
    std::vector<WXmlNode>::const_iterator begin() const { return nodes_.begin(); }
    std::vector<WXmlNode>::const_iterator end() const { return nodes_.end(); }

private:
    std::vector<WXmlNode> nodes_;
};

class WXmlDoc {
public:
    // With preserveWhitespace, text that is only blanks is kept when loading.
    explicit WXmlDoc(bool preserveWhitespace = false);

    static WXmlDoc CreateFromString(std::wstring_view xml, bool preserveWhitespace = false);

    // Replaces the document with the parsed text. Malformed text leaves the
    // document empty (not loaded) and returns false. Handles into the old
    // content stay usable; they keep the old tree.
    bool LoadFromString(std::wstring_view xml);
    // Whether the document has a root element.
    bool IsLoaded() const;
    // The root element; invalid when not loaded.
    WXmlNode GetRootNode() const;
    // A new free-standing element (see the top of this file); invalid for an empty name.
    WXmlNode CreateNode(std::wstring_view name) const;
    // The document as XML text; empty when not loaded.
    VtlStringT GetXml() const;

private:
    std::shared_ptr<VtlXml::Tree> tree_;
    bool preserveWhitespace_ = false;
};
