/*
 * Checks the XML wrapper: loading and writing documents, reading and changing nodes and
 * attributes, XPath queries, and the lifetime of node handles. Most query, clone and removal tests
 * build their data with MakeList and pick items with IndexPath. Handles refer to shared nodes: a
 * change through one is seen through the others, a handle keeps its tree alive after the document
 * is gone or reloaded, and it turns invalid once its node is removed. Failures mostly show as
 * invalid nodes, empty lists or false; GetNode is the call expected to throw.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/xml/wxml.h"

namespace VtlPlatform {
// GoogleTest calls this when it prints such a string in a failed check, which gives readable UTF-8
// in quotes.
inline void PrintTo(const VtlStringT<wchar_t>& s, std::ostream* os) {
    *os << '"' << ToUtf8(s.str()) << '"';
}
} // namespace VtlPlatform

namespace {

// The leading .// searches at any depth below the node asked, so IndexPath(2) gives
// .//itemData[@index='2'].
VtlStringT IndexPath(int index) {
    return VtlStringT::Formatted(L".//itemData[@index='%d']", index);
}

// A "container" node with n "itemData" items carrying @index and @text.
WXmlNode MakeList(const WXmlDoc& doc, int n) {
    // The container is not attached to the document's root, so several lists made from one
    // document stay apart in searches.
    WXmlNode container = doc.CreateNode(L"container");
    for (int i = 0; i < n; ++i) {
        WXmlNode item = container.CreateChild(L"itemData");
        item.Attribute(L"@index").SetInt(i);
        item.Attribute(L"@text").SetString(L"item " + std::to_wstring(i));
    }
    return container;
}

TEST(XmlDoc, LoadAndSerialise) {
    WXmlDoc doc;
    EXPECT_FALSE(doc.IsLoaded());
    EXPECT_FALSE(doc.GetRootNode().IsValid());
    ASSERT_TRUE(doc.LoadFromString(L"<?xml version='1.0'?><palettedMethods/>"));
    EXPECT_TRUE(doc.IsLoaded());
    EXPECT_EQ(doc.GetRootNode().GetName(), VtlStringT(L"palettedMethods"));
    // The XML declaration is not written back.
    EXPECT_EQ(doc.GetXml(), VtlStringT(L"<palettedMethods/>"));

    // The document is already loaded here, so the first bad text also shows that a failed load
    // drops the earlier tree. The texts are empty, unclosed, wrongly closed, without an element,
    // and with two roots.
    for (const wchar_t* bad : {L"", L"<a>", L"<a></b>", L"text only", L"<a/><b/>"}) {
        SCOPED_TRACE(testing::Message() << "text " << VtlPlatform::ToUtf8(bad));
        EXPECT_FALSE(doc.LoadFromString(bad));
        EXPECT_FALSE(doc.IsLoaded());
        EXPECT_TRUE(doc.GetXml().IsEmpty());
    }
    WXmlDoc made = WXmlDoc::CreateFromString(L"<PalettedPageDS><x a='1'>t</x></PalettedPageDS>");
    EXPECT_EQ(made.GetXml(), VtlStringT(L"<PalettedPageDS><x a=\"1\">t</x></PalettedPageDS>"));
}

TEST(XmlDoc, WhitespaceFlag) {
    const wchar_t* text = L"<r><a> </a></r>";
    // Without the flag, text made only of white space is dropped, which leaves the element empty.
    EXPECT_EQ(WXmlDoc::CreateFromString(text, false).GetXml(), VtlStringT(L"<r><a/></r>"));
    EXPECT_EQ(WXmlDoc::CreateFromString(text, true).GetXml(), VtlStringT(L"<r><a> </a></r>"));
}

TEST(XmlNode, AttributesAsTextAndInt) {
    WXmlDoc doc = WXmlDoc::CreateFromString(L"<r/>");
    WXmlNode root = doc.GetRootNode();
    // Asking for a missing attribute still gives a usable object: reads return the default passed
    // in, and a later set creates the attribute.
    EXPECT_FALSE(root.Attribute(L"@index").Exists());
    EXPECT_EQ(root.Attribute(L"@index").GetInt(7), 7);
    EXPECT_EQ(root.Attribute(L"@text").GetString(L"def"), VtlStringT(L"def"));

    EXPECT_TRUE(root.Attribute(L"@index").SetInt(-42));
    EXPECT_EQ(root.Attribute(L"index").GetInt(), -42); // with or without '@'
    EXPECT_EQ(root.Attribute(L"@index").GetString(), VtlStringT(L"-42"));
    EXPECT_TRUE(root.Attribute(L"index").SetInt(3)); // replaces, no second attribute
    EXPECT_EQ(root.GetXml(), VtlStringT(L"<r index=\"3\"/>"));

    // GetInt skips leading blanks, takes a sign and digits and stops at the first other character,
    // so "12abc" gives 12. Text without digits gives the default, here -1, and values out of range
    // stop at INT_MAX or INT_MIN.
    struct {
        const wchar_t* text;
        int expected;
    } cases[] = {{L"12", 12},
                 {L" +5", 5},
                 {L"12abc", 12},
                 {L"abc", -1},
                 {L"", -1},
                 {L"-", -1},
                 {L"2147483647", INT_MAX},
                 {L"99999999999", INT_MAX},
                 {L"-99999999999", INT_MIN}};
    for (const auto& c : cases) {
        root.Attribute(L"@v").SetString(c.text);
        EXPECT_EQ(root.Attribute(L"@v").GetInt(-1), c.expected) << VtlPlatform::ToUtf8(c.text);
    }

    // Text with markup characters and characters beyond the BMP survives a round trip.
    const std::wstring odd = L"a<b>&\"c' \u00fc \U0001F600";
    ASSERT_TRUE(root.Attribute(L"@text").SetString(odd));
    EXPECT_EQ(root.Attribute(L"@text").GetString().str(), odd);
    // The first check reads the value from the live tree. This one goes through the written XML,
    // where the markup characters must be escaped and then restored.
    WXmlDoc again = WXmlDoc::CreateFromString(doc.GetXml().str());
    EXPECT_EQ(again.GetRootNode().Attribute(L"@text").GetString().str(), odd);

    // A name with a blank, or nothing after the '@', is refused and the set returns false.
    EXPECT_FALSE(root.Attribute(L"@bad name").SetString(L"x"));
    EXPECT_FALSE(root.Attribute(L"@").SetInt(1));
}

TEST(XmlNode, NameTextChildren) {
    WXmlDoc doc = WXmlDoc::CreateFromString(L"<r>hello<a/><b/></r>");
    WXmlNode root = doc.GetRootNode();
    EXPECT_EQ(root.GetText(), VtlStringT(L"hello"));
    EXPECT_EQ(root.GetNumChildren(), 2u); // elements only
    WXmlNodeList children = root.GetChildren();
    ASSERT_EQ(children.GetCount(), 2u);
    EXPECT_EQ(children.GetItem(1).GetName(), VtlStringT(L"b"));
    // An index past the end gives an invalid node, not an error.
    EXPECT_FALSE(children.GetItem(2).IsValid());
    EXPECT_EQ(children.GetItem(0).GetParent(), root);
    // The root element has no parent node, so a walk upwards ends here.
    EXPECT_FALSE(root.GetParent().IsValid());

    EXPECT_TRUE(children.GetItem(0).SetText(L"x\u00e9"));
    EXPECT_EQ(children.GetItem(0).GetText(), VtlStringT(L"x\u00e9"));
    // An empty name, a leading digit and a blank are refused. A prefix such as ns: is accepted
    // although no namespace is declared for it.
    EXPECT_FALSE(root.CreateChild(L"").IsValid());
    EXPECT_FALSE(root.CreateChild(L"1abc").IsValid());
    EXPECT_FALSE(root.CreateChild(L"a b").IsValid());
    EXPECT_TRUE(root.CreateChild(L"ns:item-1.x").IsValid());
    // The elements a and b plus the one accepted child, so the refused calls left nothing behind.
    EXPECT_EQ(root.GetNumChildren(), 3u);
}

TEST(XmlNode, ItemQueries) {
    WXmlDoc doc = WXmlDoc::CreateFromString(L"<WConv1BitDS/>");
    WXmlNode methods = MakeList(doc, 4);
    WXmlNode screens = MakeList(doc, 2);

    WXmlNode third = methods.GetNodeNoThrow(IndexPath(2));
    ASSERT_TRUE(third.IsValid());
    EXPECT_EQ(third.Attribute(L"@text").GetString(), VtlStringT(L"item 2"));
    EXPECT_FALSE(methods.GetNodeNoThrow(IndexPath(4)).IsValid());
    EXPECT_FALSE(methods.GetNode(IndexPath(-1)).IsValid()); // no match is not an error

    // The child axis finds only direct children.
    methods.GetNodeNoThrow(IndexPath(0)).CreateChild(L"itemData").Attribute(L"@itemID").SetInt(9);
    methods.GetNodeNoThrow(IndexPath(1)).Attribute(L"@itemID").SetInt(1);
    EXPECT_TRUE(methods.GetNodeNoThrow(L"itemData[@itemID='1']").IsValid());
    EXPECT_FALSE(methods.GetNodeNoThrow(L"itemData[@itemID='9']").IsValid());
    EXPECT_TRUE(methods.GetNodeNoThrow(L".//itemData[@itemID='9']").IsValid());

    // Absolute paths from a free-standing node see only that node's tree.
    EXPECT_EQ(methods.GetNodes(L"//itemData").GetCount(), 5u);
    EXPECT_EQ(screens.GetNodes(L"//itemData").GetCount(), 2u);
    EXPECT_TRUE(doc.GetRootNode().GetNodes(L"//itemData").IsEmpty());

    // Positional and text predicates; results come in document order.
    EXPECT_EQ(screens.GetNodeNoThrow(L"//itemData[1]").Attribute(L"@index").GetInt(-1), 0);
    EXPECT_EQ(screens.GetNodeNoThrow(L"//itemData[@text='item 1']").Attribute(L"@index").GetInt(-1), 1);
    // The nested item has no @index, so only the second half of the union finds it. The result is
    // still sorted by place in the tree, not by which half matched.
    WXmlNodeList all = methods.GetNodes(L"//itemData[@index] | //itemData[@itemID='9']");
    ASSERT_EQ(all.GetCount(), 5u);
    EXPECT_EQ(all.GetItem(1).Attribute(L"@itemID").GetInt(), 9);      // nested item of item 0 comes second
    EXPECT_EQ(methods.GetNodes(L"//itemData/@index").GetCount(), 0u); // attributes are not nodes here
}

TEST(XmlNode, XPathErrors) {
    // The temporary document is gone after this line; the node keeps the tree alive.
    WXmlNode list = MakeList(WXmlDoc(), 1);
    struct {
        const wchar_t* path;
        bool wellFormed;
    } cases[] = {{L"itemData[", false},
                 {L"//", false},
                 {L"itemData[@index='1']]", false},
                 {L"count(//itemData)", true}}; // well-formed, but not a node set
    for (const auto& c : cases) {
        SCOPED_TRACE(VtlPlatform::ToUtf8(c.path));
        EXPECT_EQ(WXPath(c.path).IsValid(), c.wellFormed);
        // GetNode throws both for a path that cannot be parsed and for one that yields a number.
        // The two calls below turn the same failures into an invalid node and an empty list.
        EXPECT_THROW(list.GetNode(c.path), WXmlException);
        EXPECT_FALSE(list.GetNodeNoThrow(c.path).IsValid());
        EXPECT_TRUE(list.GetNodes(c.path).IsEmpty());
    }
    WXmlNode invalid;
    // The path is fine here; it throws because an invalid node gives it nothing to search.
    EXPECT_THROW(invalid.GetNode(L"//itemData"), WXmlException);
    EXPECT_FALSE(invalid.GetNodeNoThrow(L"//itemData").IsValid());
    EXPECT_TRUE(WXPath(L".//itemData[@index='3']").IsValid());
}

TEST(XmlNode, LiteralQuotesAnyText) {
    WXmlNode list = WXmlDoc().CreateNode(L"container");
    // An XPath 1.0 string literal cannot escape its own quote character, so the fourth and sixth
    // names, which hold both kinds, do not fit in a single literal.
    const std::wstring names[] = {L"plain", L"it's", L"say \"hi\"", L"both ' and \"", L"'", L"''\"'"};
    for (const auto& name : names)
        list.CreateChild(L"itemData").Attribute(L"@text").SetString(name);
    for (const auto& name : names) {
        VtlStringT path = L"//itemData[@text=" + WXPath::Literal(name) + L"]";
        WXmlNodeList found = list.GetNodes(path);
        // Exactly one hit shows that the quoted text matches its own item and none of the others.
        ASSERT_EQ(found.GetCount(), 1u) << VtlPlatform::ToUtf8(path.str());
        EXPECT_EQ(found.GetItem(0).Attribute(L"@text").GetString().str(), name);
    }
}

TEST(XmlNode, CloneIsDeepAndIndependent) {
    WXmlNode clone;
    WXmlNode original;
    {
        // The document ends with this block, so the checks after it also show that both nodes live
        // on without it.
        WXmlDoc doc = WXmlDoc::CreateFromString(L"<DuotoneDS/>");
        original = MakeList(doc, 3);
        clone = original.Clone(true);
    }
    ASSERT_TRUE(clone.IsValid());
    // Nodes compare by identity, not by content: the XML is equal but the nodes are not.
    EXPECT_NE(clone, original);
    EXPECT_EQ(clone.GetXml(), original.GetXml());

    clone.GetNodeNoThrow(IndexPath(0)).Attribute(L"@text").SetString(L"changed");
    clone.CreateChild(L"itemData");
    EXPECT_EQ(original.GetNodeNoThrow(IndexPath(0)).Attribute(L"@text").GetString(), VtlStringT(L"item 0"));
    EXPECT_EQ(original.GetNumChildren(), 3u);
    EXPECT_EQ(clone.GetNumChildren(), 4u);

    // A clone of an inner node searches only its own copy.
    WXmlNode item = original.GetNodeNoThrow(IndexPath(1)).Clone();
    // The one hit is the cloned item itself, so // includes the top node of a free-standing tree.
    // Its former siblings are out of reach.
    EXPECT_EQ(item.GetNodes(L"//itemData").GetCount(), 1u);
    EXPECT_FALSE(item.GetParent().IsValid());

    WXmlNode shallow = original.Clone(false);
    EXPECT_EQ(shallow.GetName(), VtlStringT(L"container"));
    EXPECT_EQ(shallow.GetNumChildren(), 0u);
    // A shallow clone leaves out the children but keeps the attributes, so @index is still 1.
    WXmlNode shallowItem = item.Clone(false);
    EXPECT_EQ(shallowItem.Attribute(L"@index").GetInt(), 1);

    EXPECT_FALSE(WXmlNode().Clone().IsValid());
}

TEST(XmlNode, HandlesShareAndKeepTreesAlive) {
    WXmlDoc doc = WXmlDoc::CreateFromString(L"<r><a/></r>");
    WXmlNode a = doc.GetRootNode().GetNode(L"a");
    WXmlNode copy = a;
    EXPECT_EQ(copy, a);
    copy.Attribute(L"@k").SetInt(1);
    EXPECT_EQ(a.Attribute(L"@k").GetInt(), 1); // the same node
    EXPECT_EQ(doc.GetRootNode().GetNode(L"a"), a);

    // Loading gives the document a new tree and leaves the old one to the handles that still point
    // into it.
    ASSERT_TRUE(doc.LoadFromString(L"<other/>"));
    EXPECT_TRUE(a.IsValid()); // keeps the old tree
    EXPECT_EQ(a.GetParent().GetName(), VtlStringT(L"r"));
    EXPECT_EQ(doc.GetXml(), VtlStringT(L"<other/>"));

    // Copying a document shares its tree, so the child added through the copy shows up in doc.
    WXmlDoc shared = doc;
    shared.GetRootNode().CreateChild(L"x");
    EXPECT_EQ(doc.GetXml(), VtlStringT(L"<other><x/></other>"));
    EXPECT_EQ(WXmlNode(), WXmlNode());
    EXPECT_NE(WXmlNode(), a);
}

TEST(XmlNode, RemovedNodesBecomeInvalid) {
    WXmlDoc doc = WXmlDoc::CreateFromString(L"<DuotoneOverprintDS/>");
    WXmlNode list = MakeList(doc, 3);
    WXmlNode selected = list.GetNodeNoThrow(IndexPath(1));
    // A child below the selected item, to show that removal reaches handles at any depth.
    WXmlNode inner = selected.CreateChild(L"inner");
    ASSERT_TRUE(selected.IsValid());

    list.RemoveAllChildren();
    EXPECT_EQ(list.GetNumChildren(), 0u);
    EXPECT_FALSE(selected.IsValid());
    EXPECT_FALSE(inner.IsValid());
    EXPECT_TRUE(selected.GetName().IsEmpty());
    EXPECT_EQ(selected.Attribute(L"@index").GetInt(-1), -1);
    EXPECT_FALSE(selected.Attribute(L"@index").SetInt(5));
    EXPECT_FALSE(selected.CreateChild(L"x").IsValid());
    EXPECT_NE(selected, list);
    // A handle to a removed node behaves as an empty one: reads give defaults, writes fail, and it
    // equals a default node.
    EXPECT_EQ(selected, WXmlNode());

    // The list is rebuilt and used as before.
    WXmlNode rebuilt = MakeList(doc, 0);
    for (int i = 0; i < 3; ++i)
        list.CreateChild(L"itemData").Attribute(L"@index").SetInt(i + 10);
    EXPECT_EQ(list.GetNodes(L"//itemData").GetCount(), 3u);
    // The new items carry the indexes 10, 11 and 12, so 11 is the middle one.
    EXPECT_EQ(list.GetNodeNoThrow(IndexPath(11)).Attribute(L"@index").GetInt(), 11);
    EXPECT_TRUE(rebuilt.IsValid());

    WXmlNode text = WXmlDoc::CreateFromString(L"<r>t<a/></r>").GetRootNode();
    // Removes text as well as elements, hence the bare <r/> below.
    text.RemoveAllChildren();
    EXPECT_TRUE(text.GetText().IsEmpty());
    EXPECT_EQ(text.GetXml(), VtlStringT(L"<r/>"));
}

TEST(XmlNode, AppendChildCopies) {
    WXmlDoc a = WXmlDoc::CreateFromString(L"<a/>");
    WXmlNode item = MakeList(WXmlDoc(), 2);
    // The node comes from another document. A copy is appended and returned, and the source keeps
    // its two children.
    WXmlNode appended = a.GetRootNode().AppendChild(item);
    ASSERT_TRUE(appended.IsValid());
    EXPECT_NE(appended, item);
    EXPECT_EQ(appended.GetParent(), a.GetRootNode());
    EXPECT_EQ(item.GetNumChildren(), 2u);
    EXPECT_EQ(a.GetXml(), VtlStringT(L"<a><container><itemData index=\"0\" text=\"item 0\"/>"
                                     L"<itemData index=\"1\" text=\"item 1\"/></container></a>"));

    // Copying a node into its own subtree copies the subtree as it was.
    WXmlNode inner = appended.GetNode(L"itemData[1]");
    // The copy has to be complete before it is inserted, or it would go on to contain itself. Two
    // items were there and the copy brings two more, which makes four.
    inner.AppendChild(appended);
    EXPECT_EQ(a.GetRootNode().GetNodes(L"//itemData").GetCount(), 4u);
    // An invalid node on either side gives an invalid result.
    EXPECT_FALSE(WXmlNode().AppendChild(item).IsValid());
    EXPECT_FALSE(appended.AppendChild(WXmlNode()).IsValid());
}

} // namespace
