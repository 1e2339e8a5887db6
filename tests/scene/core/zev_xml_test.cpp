/*
 * Checks the tree walk and ZevXmlWriter, which builds a document from begun and ended elements and
 * saves it to a path. The walk hands each node to a callback whose result decides whether its
 * children follow. The writer accepts one root, and a step out of order or a text XML cannot hold
 * makes it invalid. Save tests look at the file's bytes, its mode and the entries left in the
 * folder.
 */
#include "scene/core/zev_xml_walk.h"
#include "scene/core/zev_xml_writer.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Reaches the callback through the walk's void* data and gathers the names in the order visited.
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
    // Refusing "skip" leaves out its children, not the siblings after it, so "b" still follows in
    // the expected order.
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
    // root->children is the element a, as the text has no whitespace before it; skip and b are its
    // siblings and must not appear.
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
    // In the "second root" case the first element is begun and ended properly, so the refusal
    // falls on beginning "two". AddElement also needs an open element around it.
    const Case cases[] = {
        {"attribute without element", [](ZevXmlWriter& w) { return w.AddAttribute("a", "b"); }},
        {"child without element", [](ZevXmlWriter& w) { return w.AddElement("a", "b"); }},
        {"end without element", [](ZevXmlWriter& w) { return w.EndElement(); }},
        {"second root",
         [](ZevXmlWriter& w) { return w.BeginElement("one") && w.EndElement() && w.BeginElement("two"); }},
        {"null name", [](ZevXmlWriter& w) { return w.BeginElement(nullptr); }},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh writer, since the state left by one misuse would decide the next.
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
    // Nothing but the replaced file is in the folder after the save.
    EXPECT_EQ(dir.EntryCount(), 1);
}

mode_t ModeOf(const std::string& path)
{
    struct stat status {};
    // Must be EXPECT, as ASSERT does not compile in a function that returns a value.
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Sets the process umask for one scope.
class UmaskGuard {
public:
    // Keeps the mask that umask returns while setting the new one, so the destructor can put it
    // back.
    explicit UmaskGuard(mode_t mask) : mOld(umask(mask)) {}
    ~UmaskGuard() { umask(mOld); }
    UmaskGuard(const UmaskGuard&) = delete;
    UmaskGuard& operator=(const UmaskGuard&) = delete;

private:
    mode_t mOld;
};

bool SaveSmallDocument(const std::string& path)
{
    ZevXmlWriter writer;
    // && stops at the first failed step, so Save is reached only with root begun and ended.
    return writer.BeginElement("root") && writer.EndElement() && writer.Save(path.c_str());
}

TEST(ZevXmlWriter, SaveKeepsTheReplacedFilesPermissionsOrFollowsTheUmask)
{
    ScratchDir dir;
    // The replaced file has its mode set first, and the new one must carry exactly that mode,
    // including 0444, which grants nobody write access.
    for (mode_t kept : {mode_t{0600}, mode_t{0640}, mode_t{0664}, mode_t{0444}}) {
        dir.Write("kept.xml", "old");
        ASSERT_EQ(chmod(dir.File("kept.xml").c_str(), kept), 0);
        ASSERT_TRUE(SaveSmallDocument(dir.File("kept.xml")));
        EXPECT_EQ(ModeOf(dir.File("kept.xml")), kept) << std::oct << kept;
    }
    for (mode_t mask : {mode_t{077}, mode_t{022}, mode_t{002}}) {
        UmaskGuard guard(mask);
        // A different name for each mask (63, 18 and 2 in decimal) makes every save create a file.
        const std::string path = dir.File("new" + std::to_string(mask) + ".xml");
        ASSERT_TRUE(SaveSmallDocument(path));
        // With mask 002, for example, 0666 loses the write bit for others and becomes 0664.
        EXPECT_EQ(ModeOf(path), 0666 & ~mask) << std::oct << mask;
    }
}

TEST(ZevXmlWriter, TextsXmlCannotHoldMarkTheWriterInvalid)
{
    // The third text starts with valid characters, so a check of the beginning alone would miss
    // the encoded surrogate behind them.
    for (const char* text : {"a\x01", "\xff", "ok\xed\xbf\xbf"}) {
        ZevXmlWriter element;
        element.BeginElement("root");
        EXPECT_FALSE(element.AddElement("text", text));
        EXPECT_FALSE(element.IsValid());
        ZevXmlWriter attribute;
        // An open element is needed first, or the attribute would be refused for its place and not
        // for its text.
        attribute.BeginElement("root");
        EXPECT_FALSE(attribute.AddAttribute("name", text));
        EXPECT_FALSE(attribute.IsValid());
    }
}

}  // namespace
