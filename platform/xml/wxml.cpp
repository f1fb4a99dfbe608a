/*
 * Puts wide-text handles over pugixml trees. A handle pairs a shared Tree with a raw node pointer,
 * and node operations check that pointer against the tree's set of removed nodes before following
 * it. Text goes in through Utf8 and comes out through Wide. Code that deletes nodes must call Bury
 * first, and code that adds nodes to an existing tree must call Revive afterwards. Loading, Clone
 * and CreateNode build a fresh Tree, where there is nothing to revive.
 */
#include "platform/xml/wxml.h"

#include <climits>
#include <cwctype>
#include <string>
#include <unordered_set>

#include <pugixml.hpp>

namespace VtlXml {

// One tree of nodes. Nodes removed through a handle are remembered so that
// the handles that still point at them report themselves invalid instead of
// reaching freed memory; a node made later at the same address is taken out
// of that set again.
struct Tree {
    pugi::xml_document doc;
    std::unordered_set<pugi::xml_node_struct*> removed;

    // Compares the address only and does not follow it, so it can be asked about a node whose
    // memory is already released.
    bool Alive(pugi::xml_node_struct* node) const { return node && !removed.count(node); }

    // Visits top and all its descendants, but not top's siblings. The explicit stack keeps deeply
    // nested documents from using up the call stack.
    template <class F> static void ForSubtree(pugi::xml_node top, F&& f) {
        std::vector<pugi::xml_node> stack{top};
        while (!stack.empty()) {
            pugi::xml_node n = stack.back();
            stack.pop_back();
            f(n.internal_object());
            for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
                stack.push_back(c);
        }
    }
    // Must run while the subtree is still linked, because the walk reads child and sibling
    // pointers.
    void Bury(pugi::xml_node top) {
        ForSubtree(top, [this](pugi::xml_node_struct* n) { removed.insert(n); });
    }
    void Revive(pugi::xml_node top) {
        if (removed.empty() || !top) return;
        ForSubtree(top, [this](pugi::xml_node_struct* n) { removed.erase(n); });
    }
};

} // namespace VtlXml

using VtlXml::Tree;

namespace {

std::string Utf8(std::wstring_view w) {
    return VtlPlatform::ToUtf8(w);
}
VtlStringT Wide(const char* s) {
    return VtlStringT(VtlPlatform::FromUtf8(s ? s : ""));
}

bool IsNameStart(wchar_t c) {
    // Beyond ASCII one threshold decides: 0x80 to 0xBF is refused and anything higher is accepted.
    return c == L'_' || c == L':' || (c < 128 ? std::iswalpha(static_cast<wint_t>(c)) != 0 : c > 0xBF);
}
bool IsNameChar(wchar_t c) {
    return IsNameStart(c) || c == L'-' || c == L'.' || (c < 128 && std::iswdigit(static_cast<wint_t>(c)));
}
// pugixml writes names out as given, so they are checked before a node or attribute is made:
// "item-2" passes, while "2nd" and "a b" fail.
bool IsXmlName(std::wstring_view name) {
    if (name.empty() || !IsNameStart(name[0])) return false;
    for (wchar_t c : name)
        if (!IsNameChar(c)) return false;
    return true;
}

std::wstring_view WithoutAt(std::wstring_view name) {
    if (!name.empty() && name[0] == L'@') name.remove_prefix(1);
    return name;
}

struct StringWriter : pugi::xml_writer {
    std::string out;
    // pugixml may deliver the output in several chunks, so each one is appended.
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

unsigned ParseFlags(bool preserveWhitespace) {
    return pugi::parse_default | (preserveWhitespace ? pugi::parse_ws_pcdata : 0u);
}

} // namespace

// ---------------------------------------------------------------- WXPath

bool WXPath::IsValid() const {
    try {
        // A malformed expression makes the constructor throw, or leaves the query false when
        // pugixml is built without exceptions; both end as false.
        pugi::xpath_query q(Utf8(text_.str()).c_str());
        return static_cast<bool>(q);
    } catch (const std::exception&) {
        return false;
    }
}

// XPath 1.0 literals have no escape character, so a text holding both quote kinds is split at each
// apostrophe. For example a'b"c becomes concat('a', "'", 'b"c').
VtlStringT WXPath::Literal(std::wstring_view text) {
    if (text.find(L'\'') == std::wstring_view::npos) return VtlStringT(L"'" + std::wstring(text) + L"'");
    if (text.find(L'"') == std::wstring_view::npos) return VtlStringT(L"\"" + std::wstring(text) + L"\"");
    std::wstring out = L"concat(";
    size_t start = 0;
    for (;;) {
        size_t quote = text.find(L'\'', start);
        // On the last piece quote is npos, and substr cuts the oversized length down to the rest
        // of the text.
        out += L"'" + std::wstring(text.substr(start, quote - start)) + L"'";
        if (quote == std::wstring_view::npos) break;
        out += L", \"'\", ";
        start = quote + 1;
    }
    out += L")";
    return VtlStringT(out);
}

// ---------------------------------------------------------------- WXmlValueAccessor

WXmlValueAccessor::WXmlValueAccessor(const WXmlNode& node, std::wstring_view name)
    : tree_(node.tree_), node_(node.IsValid() ? node.node_ : nullptr), name_(Utf8(WithoutAt(name))) {}

bool WXmlValueAccessor::Exists() const {
    // An attribute with an empty value still exists; only a missing one gives a null handle, which
    // converts to false.
    return tree_ && tree_->Alive(node_) && pugi::xml_node(node_).attribute(name_.c_str());
}

VtlStringT WXmlValueAccessor::GetString(std::wstring_view def) const {
    if (!Exists()) return VtlStringT(def);
    return Wide(pugi::xml_node(node_).attribute(name_.c_str()).value());
}

int WXmlValueAccessor::GetInt(int def) const {
    if (!Exists()) return def;
    const char* p = pugi::xml_node(node_).attribute(name_.c_str()).value();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Tested after the sign, so a lone "-" or "+x" gives def, while " -42px" goes on to give -42.
    if (*p < '0' || *p > '9') return def;
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v <= static_cast<long long>(INT_MAX) + 1) v = v * 10 + (*p - '0');
    if (negative) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

bool WXmlValueAccessor::SetString(std::wstring_view value) {
    if (!tree_ || !tree_->Alive(node_) || !IsXmlName(VtlPlatform::FromUtf8(name_))) return false;
    pugi::xml_node n(node_);
    if (n.type() != pugi::node_element) return false;
    pugi::xml_attribute a = n.attribute(name_.c_str());
    // An existing attribute is reused, so setting a name twice changes its value instead of
    // writing a duplicate.
    if (!a) a = n.append_attribute(name_.c_str());
    return a && a.set_value(Utf8(value).c_str());
}

bool WXmlValueAccessor::SetInt(int value) {
    return SetString(std::to_wstring(value));
}

// ---------------------------------------------------------------- WXmlNode

bool WXmlNode::IsValid() const {
    return tree_ && tree_->Alive(node_);
}

VtlStringT WXmlNode::GetName() const {
    if (!IsValid()) return VtlStringT();
    pugi::xml_node n(node_);
    return n.type() == pugi::node_element ? Wide(n.name()) : VtlStringT();
}

VtlStringT WXmlNode::GetText() const {
    if (!IsValid()) return VtlStringT();
    // Takes the first text or CDATA child only: <a>x<b/>y</a> gives "x".
    return Wide(pugi::xml_node(node_).text().get());
}

bool WXmlNode::SetText(std::wstring_view text) {
    if (!IsValid()) return false;
    pugi::xml_node n(node_);
    if (n.type() != pugi::node_element) return false;
    pugi::xml_text t = n.text();
    if (!t.set(Utf8(text).c_str())) return false;
    // When the element had no text, set() made a new text node, possibly at the address of a
    // removed one. Text that was already there is overwritten in place, and later text children
    // stay.
    tree_->Revive(t.data());
    return true;
}

size_t WXmlNode::GetNumChildren() const {
    if (!IsValid()) return 0;
    size_t count = 0;
    for (pugi::xml_node c = pugi::xml_node(node_).first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) ++count;
    return count;
}

WXmlNodeList WXmlNode::GetChildren() const {
    std::vector<WXmlNode> nodes;
    if (IsValid())
        for (pugi::xml_node c = pugi::xml_node(node_).first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element) nodes.push_back(WXmlNode(tree_, c.internal_object()));
    return WXmlNodeList(std::move(nodes));
}

WXmlNode WXmlNode::GetParent() const {
    if (!IsValid()) return WXmlNode();
    pugi::xml_node p = pugi::xml_node(node_).parent();
    // The root element's parent is the document node, which is not an element, so climbing by
    // GetParent ends there with an invalid handle.
    return p.type() == pugi::node_element ? WXmlNode(tree_, p.internal_object()) : WXmlNode();
}

WXmlNode WXmlNode::CreateChild(std::wstring_view name) {
    if (!IsValid() || !IsXmlName(name)) return WXmlNode();
    pugi::xml_node c = pugi::xml_node(node_).append_child(Utf8(name).c_str());
    if (!c) return WXmlNode();
    // The allocator can reuse the address of a removed node; without this the new element's handle
    // would report itself invalid.
    tree_->Revive(c);
    return WXmlNode(tree_, c.internal_object());
}

WXmlNode WXmlNode::AppendChild(const WXmlNode& child) {
    if (!IsValid() || !child.IsValid()) return WXmlNode();
    pugi::xml_node c = pugi::xml_node(node_).append_copy(pugi::xml_node(child.node_));
    if (!c) return WXmlNode();
    // Every node of the copied subtree may sit at a reused address, so Revive walks all of it, not
    // just its top.
    tree_->Revive(c);
    return WXmlNode(tree_, c.internal_object());
}

void WXmlNode::RemoveAllChildren() {
    if (!IsValid()) return;
    pugi::xml_node n(node_);
    // Burying comes before remove_children, which releases the nodes this loop walks through.
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        tree_->Bury(c);
    n.remove_children();
}

WXmlNode WXmlNode::GetNode(const WXPath& xpath) const {
    if (!IsValid()) throw WXmlException("XPath query on an invalid XML node");
    try {
        pugi::xpath_node found = pugi::xml_node(node_).select_node(Utf8(xpath.GetText().str()).c_str());
        // A match on an attribute counts as no match, since a handle can only refer to a node. The
        // path "/" does match and gives a handle to the document node, which Clone and GetXml
        // treat separately.
        if (!found.node() || found.attribute()) return WXmlNode();
        return WXmlNode(tree_, found.node().internal_object());
    } catch (const pugi::xpath_exception& e) {
        // Also reached by a well-formed expression that does not select nodes, such as
        // count(item).
        throw WXmlException(std::string("bad XPath \"") + Utf8(xpath.GetText().str()) + "\": " + e.what());
    }
}

WXmlNode WXmlNode::GetNodeNoThrow(const WXPath& xpath) const noexcept {
    try {
        // Checking first spares an invalid handle the cost of a throw and catch.
        return IsValid() ? GetNode(xpath) : WXmlNode();
    } catch (...) {
        return WXmlNode();
    }
}

WXmlNodeList WXmlNode::GetNodes(const WXPath& xpath) const {
    std::vector<WXmlNode> nodes;
    if (!IsValid()) return WXmlNodeList();
    try {
        pugi::xpath_node_set set = pugi::xml_node(node_).select_nodes(Utf8(xpath.GetText().str()).c_str());
        // select_nodes does not promise an order, so the set is sorted into document order.
        set.sort();
        for (const pugi::xpath_node& x : set)
            if (x.node() && !x.attribute()) nodes.push_back(WXmlNode(tree_, x.node().internal_object()));
    } catch (const pugi::xpath_exception&) {
        return WXmlNodeList();
    }
    return WXmlNodeList(std::move(nodes));
}

WXmlNode WXmlNode::Clone(bool deep) const {
    if (!IsValid()) return WXmlNode();
    auto tree = std::make_shared<Tree>();
    pugi::xml_node src(node_);
    pugi::xml_node copy;
    // A document node cannot be appended to another document, so its children are copied one by
    // one. A shallow copy of it is an empty document.
    if (src.type() == pugi::node_document) {
        if (deep)
            for (pugi::xml_node c = src.first_child(); c; c = c.next_sibling())
                tree->doc.append_copy(c);
        copy = tree->doc;
    } else if (deep || src.type() != pugi::node_element) {
        copy = tree->doc.append_copy(src);
    } else {
        // Built by hand because append_copy would bring the children along.
        copy = tree->doc.append_child(src.name());
        for (pugi::xml_attribute a = src.first_attribute(); a; a = a.next_attribute())
            copy.append_copy(a);
    }
    if (!copy) return WXmlNode();
    return WXmlNode(std::move(tree), copy.internal_object());
}

VtlStringT WXmlNode::GetXml() const {
    if (!IsValid()) return VtlStringT();
    StringWriter w;
    pugi::xml_node n(node_);
    if (n.type() == pugi::node_document) {
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            c.print(w, "", pugi::format_raw);
    } else {
        n.print(w, "", pugi::format_raw);
    }
    return Wide(w.out.c_str());
}

bool operator==(const WXmlNode& a, const WXmlNode& b) {
    bool va = a.IsValid(), vb = b.IsValid();
    if (!va || !vb) return va == vb;
    // Both nodes are alive here and each address belongs to one tree, so comparing the pointers is
    // enough.
    return a.node_ == b.node_;
}

// ---------------------------------------------------------------- WXmlDoc

WXmlDoc::WXmlDoc(bool preserveWhitespace) : preserveWhitespace_(preserveWhitespace) {}

WXmlDoc WXmlDoc::CreateFromString(std::wstring_view xml, bool preserveWhitespace) {
    WXmlDoc doc(preserveWhitespace);
    doc.LoadFromString(xml);
    return doc;
}

bool WXmlDoc::LoadFromString(std::wstring_view xml) {
    // The old tree is let go first and the new one is stored only after all checks, so every
    // failure leaves the document not loaded.
    tree_.reset();
    auto tree = std::make_shared<Tree>();
    std::string text = Utf8(xml);
    // The encoding is stated because the text has just been converted to UTF-8, whatever its XML
    // declaration says. load_buffer keeps its own copy, so the local string may go away.
    pugi::xml_parse_result r =
        tree->doc.load_buffer(text.data(), text.size(), ParseFlags(preserveWhitespace_), pugi::encoding_utf8);
    if (!r) return false;
    int elements = 0; // exactly one root element
    for (pugi::xml_node c = tree->doc.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) ++elements;
    // pugixml also accepts several top-level elements, so "<a/><b/>" parses but is refused here
    // with a count of 2.
    if (elements != 1) return false;
    tree_ = std::move(tree);
    return true;
}

bool WXmlDoc::IsLoaded() const {
    // The element is tested as well as the tree, since RemoveAllChildren on a document-node handle
    // can take the root away.
    return tree_ && tree_->doc.document_element();
}

WXmlNode WXmlDoc::GetRootNode() const {
    if (!IsLoaded()) return WXmlNode();
    return WXmlNode(tree_, tree_->doc.document_element().internal_object());
}

WXmlNode WXmlDoc::CreateNode(std::wstring_view name) const {
    if (!IsXmlName(name)) return WXmlNode();
    // The element does not join this document, even when one is loaded; AppendChild on one of its
    // nodes copies it in.
    auto tree = std::make_shared<Tree>();
    pugi::xml_node n = tree->doc.append_child(Utf8(name).c_str());
    if (!n) return WXmlNode();
    return WXmlNode(std::move(tree), n.internal_object());
}

VtlStringT WXmlDoc::GetXml() const {
    if (!IsLoaded()) return VtlStringT();
    StringWriter w;
    // Without format_no_declaration, save would put an XML declaration in front.
    tree_->doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return Wide(w.out.c_str());
}
