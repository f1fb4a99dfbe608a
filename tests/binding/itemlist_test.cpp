// Item lists: a container node of a data source's document, selected by XPath.
#include <gtest/gtest.h>

#include "binding/properties.h"
#include "platform/uiframework/xmlcontainer.h"

TEST(ItemList, ItemsAreAppendedAndSelectedByIndex) {
    WXmlDoc doc = WXmlDoc::CreateFromString(L"<SampleDS/>");
    XmlContainer list(doc);
    // The wrapper is built on the document first; assigning the created node gives it the element
    // that the items go into.
    list = doc.CreateNode(L"container");
    EXPECT_FALSE(list.HasChildren());
    for (int i = 0; i < 3; ++i) {
        XmlItem item = list.CreateItem(L"itemData");
        item.Attribute(L"@index").SetInt(i);
        item.Attribute(L"@text").SetString(VtlStringT::Formatted(L"entry %d", i).c_str());
    }
    EXPECT_EQ(list.GetNode().GetNumChildren(), 3u);
    // The path compares the @index attribute set in the loop, which counts from 0, so 1 finds the
    // second item; an XPath position would count from 1.
    WXmlNode second = list.GetNode().GetNodeNoThrow(MakeItemIndexXPath(1));
    ASSERT_TRUE(second.IsValid());
    EXPECT_EQ(second.Attribute(L"@text").GetString(), VtlStringT(L"entry 1"));
    // The stored indexes are 0 to 2, so 7 matches nothing, and the result is an invalid node
    // instead of an exception.
    EXPECT_FALSE(list.GetNode().GetNodeNoThrow(MakeItemIndexXPath(7)).IsValid());
    EXPECT_EQ(MakeItemIndexXPath(12), VtlStringT(L".//itemData[@index='12']"));

    // A clone is deep and independent of the list.
    WXmlNode copy = list.GetNode().Clone(true);
    list.RemoveAllChildren();
    EXPECT_EQ(copy.GetNumChildren(), 3u);
    EXPECT_EQ(copy.GetNodeNoThrow(L"itemData[@index='2']").Attribute(L"@text").GetString(),
              VtlStringT(L"entry 2"));
    EXPECT_FALSE(list.HasChildren());
}
