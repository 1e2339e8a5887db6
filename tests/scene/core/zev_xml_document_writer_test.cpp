/*
 * Checks the two halves of XML document handling: walking a parsed tree with a callback, and
 * building a tree step by step with XmlDocumentWriter before saving it. The writer tests depend on
 * order, since elements must be begun before they get text or attributes and ended no more often
 * than begun; a wrong step leaves the writer invalid. Saves are judged by the bytes on disk, the
 * number of entries in the folder and the file mode. The last test covers the function that
 * replaces text XML cannot hold and reports what it changed.
 */
#include "scene/core/zev_xml_document_helper.h"
#include "scene/core/zev_xml_document_writer.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Handed to the walk as its void* data. Each name is followed by a space, so the expected strings
// end in one.
struct Visit {
    std::string order;
};

// Records element names; never descends into "skip".
bool RecordElement(xmlNode* node, void* data)
{
    // True lets the walk go on; text and comment nodes are passed over without being recorded.
    if (node->type != XML_ELEMENT_NODE)
        return true;
    const char* name = reinterpret_cast<const char*>(node->name);
    static_cast<Visit*>(data)->order += std::string(name) + " ";
    // False keeps the walk out of this node's children only. The name has already been recorded,
    // so "skip" shows up in the order but "hidden" does not.
    return std::strcmp(name, "skip") != 0;
}

TEST(XmlDocumentWalk, VisitsPreOrderAndSkipsRefusedSubtrees)
{
    const char text[] = "<r><a><a1/><a2><deep/></a2></a><skip><hidden/></skip><b/></r>";
    // The length leaves out the terminating NUL that sizeof counts.
    xmlDoc* document = xmlReadMemory(text, sizeof(text) - 1, nullptr, nullptr, XML_PARSE_NONET);
    ASSERT_NE(document, nullptr);
    xmlNode* root = xmlDocGetRootElement(document);

    Visit whole;
    XmlDocumentHelper::Walk(root, RecordElement, &whole);
    EXPECT_EQ(whole.order, "r a a1 a2 deep skip b ");

    // Walking a subtree stays inside it: its following siblings are not visited.
    Visit sub;
    XmlDocumentHelper::Walk(root->children, RecordElement, &sub);
    EXPECT_EQ(sub.order, "a a1 a2 deep ");

    XmlDocumentHelper::Walk(nullptr, RecordElement, &sub);
    xmlFreeDoc(document);
}

TEST(XmlDocumentWriter, MisusedStepsMarkTheWriterInvalidForGood)
{
    // The lambdas capture nothing and so convert to plain function pointers. Steps are joined with
    // &&, so the result is that of the last step reached.
    struct Case {
        const char* name;
        bool (*steps)(XmlDocumentWriter&);
    };
    const Case cases[] = {
        {"attribute without element", [](XmlDocumentWriter& w) { return w.AddAttribute("a", "b"); }},
        {"text without element", [](XmlDocumentWriter& w) { return w.AddText("a"); }},
        {"end without element", [](XmlDocumentWriter& w) { return w.EndElement(); }},
        {"ended more than begun",
         [](XmlDocumentWriter& w) { return w.BeginElement("one") && w.EndElement() && w.EndElement(); }},
        {"null name", [](XmlDocumentWriter& w) { return w.BeginElement(nullptr); }},
        {"name with a space", [](XmlDocumentWriter& w) { return w.BeginElement("two words"); }},
        {"attribute name with markup",
         [](XmlDocumentWriter& w) { return w.BeginElement("a") && w.AddAttribute("x=\"1\" y", "2"); }},
    };
    for (const Case& c : cases) {
        XmlDocumentWriter writer;
        EXPECT_TRUE(writer.IsValid()) << c.name;
        EXPECT_FALSE(c.steps(writer)) << c.name;
        EXPECT_FALSE(writer.IsValid()) << c.name;
        // Invalid for good, and nothing is saved.
        EXPECT_FALSE(writer.BeginElement("later")) << c.name;
        // Even an element with a valid name was refused just before, so the failed step cannot be
        // made up for by later good ones.
        EXPECT_FALSE(writer.Save("/nonexistent-folder/never.xml")) << c.name;
    }
}

TEST(XmlDocumentWriter, TheFirstElementIsTheRootAndLaterOnesGoBelowIt)
{
    ScratchDir dir;
    XmlDocumentWriter writer;
    // Refusing to save an empty writer does not spoil it: the steps below still succeed on the
    // same writer.
    EXPECT_FALSE(writer.Save(dir.File("empty.xml").c_str())) << "no document element yet";
    EXPECT_TRUE(writer.AddElement("root", "a & b"));
    EXPECT_TRUE(writer.BeginElement("child"));
    EXPECT_TRUE(writer.AddText("x<y"));
    // Attributes may follow text, as the tree is only written out on Save; k still lands in the
    // start tag of child.
    EXPECT_TRUE(writer.AddAttribute("k", "1"));
    EXPECT_TRUE(writer.EndElement());
    // A null text gives an empty element, written as <second/>.
    EXPECT_TRUE(writer.AddElement("second", nullptr));
    // A refused root stays the caller's.
    xmlNode* other = xmlNewDocNode(writer.GetDocument(), nullptr, BAD_CAST "other", nullptr);
    // The writer already has a root. The refusal leaves ownership of the node with the caller, who
    // frees it, and the writer stays able to save.
    EXPECT_FALSE(writer.SetRoot(other));
    xmlFreeNode(other);
    ASSERT_TRUE(writer.Save(dir.File("doc.xml").c_str()));
    const std::string text = dir.Read("doc.xml");
    EXPECT_NE(text.find("<root>a &amp; b<child k=\"1\">x&lt;y</child><second/></root>"), std::string::npos) << text;
    // Only doc.xml is there: the refused save of empty.xml created nothing, and the good one left
    // no helper file behind.
    EXPECT_EQ(dir.EntryCount(), 1);

    // A writer that ended more than it began saves nothing.
    XmlDocumentWriter overEnded;
    EXPECT_TRUE(overEnded.BeginElement("root"));
    EXPECT_TRUE(overEnded.EndElement());
    EXPECT_FALSE(overEnded.EndElement());
    EXPECT_FALSE(overEnded.Save(dir.File("over.xml").c_str()));
    EXPECT_EQ(dir.EntryCount(), 1);
}

TEST(XmlDocumentWriter, SaveReplacesAnExistingFile)
{
    ScratchDir dir;
    dir.Write("doc.xml", "old contents");
    XmlDocumentWriter writer;
    EXPECT_TRUE(writer.BeginElement("root"));
    EXPECT_TRUE(writer.AddElement("text", "a<b"));
    EXPECT_TRUE(writer.EndElement());
    ASSERT_TRUE(writer.Save(dir.File("doc.xml").c_str()));
    // The whole file is compared, so this fixes the declaration, the two-space indentation and the
    // final newline, and shows that no old contents remain.
    EXPECT_EQ(dir.Read("doc.xml"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n  <text>a&lt;b</text>\n</root>\n");
    EXPECT_EQ(dir.EntryCount(), 1);
}

mode_t ModeOf(const std::string& path)
{
    struct stat status {};
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. After a failed stat the zeroed struct gives mode 0.
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    // Drops the file type bits and keeps the permission, set-id and sticky bits.
    return status.st_mode & 07777;
}

// Sets the process umask for one scope.
class UmaskGuard {
public:
    // umask can only be read by setting it: the call installs the new mask and returns the
    // previous one, which the destructor puts back.
    explicit UmaskGuard(mode_t mask) : mOld(umask(mask)) {}
    ~UmaskGuard() { umask(mOld); }
    // A copy would restore the old mask a second time, possibly in the middle of another scope.
    UmaskGuard(const UmaskGuard&) = delete;
    UmaskGuard& operator=(const UmaskGuard&) = delete;

private:
    mode_t mOld;
};

bool SaveSmallDocument(const std::string& path)
{
    XmlDocumentWriter writer;
    return writer.BeginElement("root") && writer.EndElement() && writer.Save(path.c_str());
}

TEST(XmlDocumentWriter, SaveKeepsTheReplacedFilesPermissionsOrFollowsTheUmask)
{
    ScratchDir dir;
    // 0444 shows that a file without write permission is replaced too and stays read-only. It
    // comes last, so no later pass has to write over it.
    for (mode_t kept : {mode_t{0600}, mode_t{0640}, mode_t{0664}, mode_t{0444}}) {
        dir.Write("kept.xml", "old");
        ASSERT_EQ(chmod(dir.File("kept.xml").c_str(), kept), 0);
        ASSERT_TRUE(SaveSmallDocument(dir.File("kept.xml")));
        EXPECT_EQ(ModeOf(dir.File("kept.xml")), kept) << std::oct << kept;
    }
    for (mode_t mask : {mode_t{077}, mode_t{022}, mode_t{002}}) {
        UmaskGuard guard(mask);
        // The mask is printed in decimal, so 077 gives new63.xml. Each name is new to the folder,
        // which leaves no earlier mode to keep.
        const std::string path = dir.File("new" + std::to_string(mask) + ".xml");
        ASSERT_TRUE(SaveSmallDocument(path));
        // A new file starts from 0666 less the mask: 022 gives 0644, 077 gives 0600 and 002 gives
        // 0664.
        EXPECT_EQ(ModeOf(path), 0666 & ~mask) << std::oct << mask;
    }
}

TEST(XmlDocumentWriter, TextsXmlCannotHoldMarkTheWriterInvalid)
{
    // A control character, a byte that never occurs in UTF-8, and the surrogate U+DFFF encoded in
    // three bytes after valid text.
    for (const char* text : {"a\x01", "\xff", "ok\xed\xbf\xbf"}) {
        XmlDocumentWriter element;
        element.BeginElement("root");
        EXPECT_FALSE(element.AddElement("text", text));
        EXPECT_FALSE(element.IsValid());
        // A second writer is needed, since the first is already invalid and would refuse the
        // attribute whatever its text.
        XmlDocumentWriter attribute;
        attribute.BeginElement("root");
        EXPECT_FALSE(attribute.AddAttribute("name", text));
        EXPECT_FALSE(attribute.IsValid());
    }
}

// Every character XML 1.0 cannot hold and every sequence that is no UTF-8
// becomes U+FFFD; what is said counts the characters and the bytes and
// names the first of each; the rest stays byte for byte.
TEST(XmlHoldableText, ReplacesOnlyWhatXmlCannotHoldAndCountsIt)
{
    const std::string fffd = "\xEF\xBF\xBD";
    // Bad bytes are counted singly, but the number of replacements can be smaller: the cut-off
    // sequence E6 97 counts 2 and becomes one U+FFFD. In ED A0 80 07 no byte can continue the one
    // before, so three bytes give three replacements, and 07 is valid UTF-8 but unheld, which adds
    // a fourth. A U+FFFD already in the input stays and is not counted.
    const struct {
        std::string text;
        std::string holdable;
        int unheld;
        // Zero when nothing of that kind was found, as for the first bad byte below.
        char32_t firstUnheld;
        int notUtf8;
        unsigned char firstNotUtf8;
    } cases[] = {
        {"Tom & <Jerry> \t\r\n \xC3\xA9 \xEF\xBF\xBD \xF0\x9D\x84\x9E", "Tom & <Jerry> \t\r\n \xC3\xA9 " + fffd +
             " \xF0\x9D\x84\x9E", 0, 0, 0, 0},
        {"a\x01" "b\x1F", "a" + fffd + "b" + fffd, 2, 0x01, 0, 0},
        {"\xEF\xBF\xBE end", fffd + " end", 1, 0xFFFE, 0, 0},
        {"caf\xE9 \xC3", "caf" + fffd + " " + fffd, 0, 0, 2, 0xE9},
        {"\xED\xA0\x80\x07", fffd + fffd + fffd + fffd, 1, 0x07, 3, 0xED},
        {"cut \xE6\x97", "cut " + fffd, 0, 0, 2, 0xE6},
        {"", "", 0, 0, 0, 0},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(::testing::PrintToString(item.text));
        ZevXmlTextChanges changes;
        // A leftover value shows that the function sets the counts afresh instead of adding to
        // them.
        changes.unheld = 99;
        const ZevString holdable = ZevXmlHoldableText(item.text.c_str(), &changes);
        EXPECT_EQ(std::string(holdable.Buffer()), item.holdable);
        EXPECT_TRUE(ZevIsXmlText(holdable.Buffer()));
        EXPECT_EQ(changes.unheld, item.unheld);
        EXPECT_EQ(changes.firstUnheld, item.firstUnheld);
        EXPECT_EQ(changes.notUtf8, item.notUtf8);
        EXPECT_EQ(changes.firstNotUtf8, item.firstNotUtf8);
        EXPECT_EQ(changes.Any(), item.unheld + item.notUtf8 > 0);
    }
}

}  // namespace
