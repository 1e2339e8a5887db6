#include "scene/core/zev_xml_walk.h"
#include "scene/core/zev_xml_writer.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>

#include <cstring>
#include <string>

namespace {

struct Visit {
    std::string order;
};

// Records element names; never descends into "skip".
bool RecordElement(xmlNode* node, void* data)
{
    if (node->type != XML_ELEMENT_NODE)
        return true;
    const char* name = reinterpret_cast<const char*>(node->name);
    static_cast<Visit*>(data)->order += std::string(name) + " ";
    return std::strcmp(name, "skip") != 0;
}

TEST(ZevXmlWalk, VisitsPreOrderAndSkipsRefusedSubtrees)
{
    const char text[] = "<r><a><a1/><a2><deep/></a2></a><skip><hidden/></skip><b/></r>";
    xmlDoc* document = xmlReadMemory(text, sizeof(text) - 1, nullptr, nullptr, XML_PARSE_NONET);
    ASSERT_NE(document, nullptr);
    xmlNode* root = xmlDocGetRootElement(document);

    Visit whole;
    ZevXmlWalk(root, RecordElement, &whole);
    EXPECT_EQ(whole.order, "r a a1 a2 deep skip b ");

    // Walking a subtree stays inside it: its following siblings are not visited.
    Visit sub;
    ZevXmlWalk(root->children, RecordElement, &sub);
    EXPECT_EQ(sub.order, "a a1 a2 deep ");

    ZevXmlWalk(nullptr, RecordElement, &sub);
    xmlFreeDoc(document);
}

TEST(ZevXmlWriter, MisusedStepsMarkTheWriterInvalid)
{
    struct Case {
        const char* name;
        bool (*steps)(ZevXmlWriter&);
    };
    const Case cases[] = {
        {"attribute without element", [](ZevXmlWriter& w) { return w.AddAttribute("a", "b"); }},
        {"child without element", [](ZevXmlWriter& w) { return w.AddElement("a", "b"); }},
        {"end without element", [](ZevXmlWriter& w) { return w.EndElement(); }},
        {"second root",
         [](ZevXmlWriter& w) { return w.BeginElement("one") && w.EndElement() && w.BeginElement("two"); }},
        {"null name", [](ZevXmlWriter& w) { return w.BeginElement(nullptr); }},
    };
    for (const Case& c : cases) {
        ZevXmlWriter writer;
        EXPECT_TRUE(writer.IsValid()) << c.name;
        EXPECT_FALSE(c.steps(writer)) << c.name;
        EXPECT_FALSE(writer.IsValid()) << c.name;
    }
}

TEST(ZevXmlWriter, SaveReplacesAnExistingFile)
{
    ScratchDir dir;
    dir.Write("doc.xml", "old contents");
    ZevXmlWriter writer;
    EXPECT_TRUE(writer.BeginElement("root"));
    EXPECT_TRUE(writer.AddElement("text", "a<b"));
    EXPECT_TRUE(writer.EndElement());
    ASSERT_TRUE(writer.Save(dir.File("doc.xml").c_str()));
    EXPECT_EQ(dir.Read("doc.xml"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n  <text>a&lt;b</text>\n</root>\n");
    EXPECT_EQ(dir.EntryCount(), 1);
}

}  // namespace
