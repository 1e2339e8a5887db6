// The reader's tree built in blocks holds what libxml2's own builder makes
// of the same file: every node, name, namespace, text, line and attribute.

#include "collada_test_support.h"

#include "scene/formats/collada/collada_xml_scan.h"
#include "scene/formats/collada/collada_xml_tree.h"

#include <libxml/parser.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

namespace {

// The options the reader opens documents with.
constexpr int kReaderOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE |
                               XML_PARSE_BIG_LINES | XML_PARSE_COMPACT;

// The text goes out in binary mode, so "\r\n" pairs and bytes such as "\xe9" reach the readers
// unchanged. Every call writes the same file name in the working directory, so a case must be done
// with its file before the next one is written.
std::string WriteDocument(const std::string& text)
{
    const std::string path = "xml_tree_case.dae";
    // The stream is a temporary that closes at the end of this statement, so all bytes are in the
    // file before the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Null equals only null here: a node without content and a node with an empty string count as
// different, which a plain comparison of characters could not tell.
bool SameText(const xmlChar* a, const xmlChar* b)
{
    if (!a || !b)
        return a == b;
    return std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b)) == 0;
}

// Failure messages also print names and contents that may be null, and a std::string cannot be
// built from a null pointer.
std::string Shown(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : "(null)"; }

void ExpectSameNamespace(const xmlNs* a, const xmlNs* b, const std::string& where)
{
    // A fatal check, because it returns from this function when just one side is null. After it,
    // testing `a` alone is enough to know that `b` can be read.
    ASSERT_EQ(a == nullptr, b == nullptr) << where;
    if (!a)
        return;
    EXPECT_EQ(a->type, b->type) << where;
    EXPECT_TRUE(SameText(a->href, b->href)) << where << ": " << Shown(a->href) << " / " << Shown(b->href);
    EXPECT_TRUE(SameText(a->prefix, b->prefix)) << where;
}

// Lines of texts are compared unless the tree was read from the whole
// text: libxml2 gives a text the line where the first piece its input
// buffer held ends, which only a text past line 65,535 keeps (and such a
// document is never read whole).
void ExpectSameNodes(const xmlNode* a, const xmlNode* b, const xmlNode* parent, const std::string& where,
                     bool textLines);

// Compares one node of the tree under test, `a`, with libxml2's node, `b`, then goes down into
// attributes and children. `parent` belongs to a's tree: it is the node that a's parent link must
// point to. `where` grows by one name per level, so a failure shows its path from the root.
void ExpectSameNode(const xmlNode* a, const xmlNode* b, const xmlNode* parent, const std::string& where,
                    bool textLines)
{
    // The type must match before anything else is read, because the casts and the choice of fields
    // below depend on it.
    ASSERT_EQ(a->type, b->type) << where;
    const bool attribute = a->type == XML_ATTRIBUTE_NODE;
    // An attribute has no line.
    const std::string here = where + "/" + Shown(a->name) + (attribute ? "" : "@" + std::to_string(a->line));
    EXPECT_TRUE(SameText(a->name, b->name)) << here << " / " << Shown(b->name);
    EXPECT_EQ(a->parent, parent) << here;
    // An xmlAttr shares just its leading fields with xmlNode (type, name, children, parent and the
    // sibling links). This branch therefore has to return before line, content or nsDef are read
    // through the node pointer.
    if (attribute) {
        const auto* attributeA = reinterpret_cast<const xmlAttr*>(a);
        const auto* attributeB = reinterpret_cast<const xmlAttr*>(b);
        ExpectSameNamespace(attributeA->ns, attributeB->ns, here);
        EXPECT_EQ(attributeA->atype, attributeB->atype) << here;
        // An attribute's value is held as child nodes, so it goes through the same list comparison
        // as the children of an element.
        ExpectSameNodes(a->children, b->children, a, here, textLines);
        return;
    }
    if (textLines || a->type != XML_TEXT_NODE) {
        EXPECT_EQ(a->line, b->line) << here;
    }
    EXPECT_EQ(a->extra, b->extra) << here;
    EXPECT_TRUE(SameText(a->content, b->content)) << here << ": \"" << Shown(a->content) << "\" / \""
                                                  << Shown(b->content) << "\"";
    // Comparing the pointers compares numbers: with XML_PARSE_BIG_LINES, libxml2 stores the line
    // of a text past 65,535 in psvi, as `line` has just 16 bits.
    EXPECT_EQ(a->psvi, b->psvi) << here;
    ExpectSameNamespace(a->ns, b->ns, here);
    // Texts must not get further: with XML_PARSE_COMPACT, libxml2 keeps a short text's characters
    // inside the node, over the field that is `properties` in an element. Walking it as a list
    // would follow characters as if they were an address.
    if (a->type != XML_ELEMENT_NODE)
        return;
    const xmlNs* nsA = a->nsDef;
    const xmlNs* nsB = b->nsDef;
    // Declarations are compared pair by pair in list order, so the same namespaces in another
    // order fail too.
    for (; nsA && nsB; nsA = nsA->next, nsB = nsB->next)
        ExpectSameNamespace(nsA, nsB, here + " xmlns");
    // The loop stops at the end of the shorter list; both pointers are null just when the two
    // lists have the same length.
    EXPECT_EQ(nsA == nullptr, nsB == nullptr) << here << " namespace count";
    const xmlAttr* attributeA = a->properties;
    const xmlAttr* attributeB = b->properties;
    for (; attributeA && attributeB; attributeA = attributeA->next, attributeB = attributeB->next)
        ExpectSameNode(reinterpret_cast<const xmlNode*>(attributeA), reinterpret_cast<const xmlNode*>(attributeB),
                       a, here, textLines);
    EXPECT_EQ(attributeA == nullptr, attributeB == nullptr) << here << " attribute count";
    ExpectSameNodes(a->children, b->children, a, here, textLines);
}

// Walks two sibling lists in step. In a's list it also checks the links that a block builder has
// to set itself: each `prev`, and the parent's `last`. An empty list leaves `previous` null, so an
// element without children must have a null `last`.
void ExpectSameNodes(const xmlNode* a, const xmlNode* b, const xmlNode* parent, const std::string& where,
                     bool textLines)
{
    const xmlNode* previous = nullptr;
    // `previous` has to take `a` before `a` moves on; the order inside the step expression
    // matters.
    for (; a && b; previous = a, a = a->next, b = b->next) {
        EXPECT_EQ(a->prev, previous) << where;
        ExpectSameNode(a, b, parent, where, textLines);
        // A fatal check inside ExpectSameNode leaves that function alone, so the walk has to ask
        // and stop by itself. Each level of the recursion does the same, which ends the whole
        // comparison. The question covers the test so far, not just this pair of nodes.
        if (::testing::Test::HasFatalFailure())
            return;
    }
    EXPECT_EQ(a == nullptr, b == nullptr) << where << " child count";
    // Attributes and the document come through here as parents too, but their `last` is not
    // compared.
    if (parent && parent->type != XML_ATTRIBUTE_NODE && parent->type != XML_DOCUMENT_NODE) {
        EXPECT_EQ(parent->last, previous) << where;
    }
}

// `built` is the reader's document and `plain` is libxml2's. URL is among the compared fields, so
// both must have been read under the same path. Of an internal subset only its presence is
// compared here.
void ExpectSameDocument(const xmlDoc* built, const xmlDoc* plain, bool textLines)
{
    EXPECT_TRUE(SameText(plain->version, built->version));
    EXPECT_TRUE(SameText(plain->encoding, built->encoding)) << Shown(plain->encoding) << " / " << Shown(built->encoding);
    EXPECT_TRUE(SameText(plain->URL, built->URL)) << Shown(plain->URL) << " / " << Shown(built->URL);
    EXPECT_EQ(plain->standalone, built->standalone);
    EXPECT_EQ(plain->properties, built->properties);
    EXPECT_EQ(plain->parseFlags, built->parseFlags);
    EXPECT_EQ(plain->charset, built->charset);
    EXPECT_EQ(plain->compression, built->compression);
    EXPECT_EQ(plain->intSubset == nullptr, built->intSubset == nullptr);
    // The top-level nodes must name the built document itself as their parent, so it is passed as
    // the expected parent.
    ExpectSameNodes(built->children, plain->children, reinterpret_cast<const xmlNode*>(built), "", textLines);
}

// The tree the reader reads from the whole text, or null.
xmlDoc* ScanFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Taken before the padding is added, so that the zero bytes after the text are not counted as
    // part of the document.
    const size_t size = text.size();
    text.append(kColladaScanPadding, '\0');
    // `text` is gone once this returns while the tree is still compared and freed afterwards, so
    // the tree must not point into the buffer.
    return ColladaScanXmlText(text.data(), size, path.c_str(), kReaderOptions);
}

// The values also serve as indexes into the three counters of the random and changed-bytes tests;
// another way would need larger arrays there.
enum class TreeWay { Libxml2, Blocks, Scanned };

// Reads the file the reader's ways and libxml2's and compares; says which
// way the reader took.
TreeWay ExpectSameTree(const std::string& path)
{
    // The yardstick for both comparisons below. It is null when libxml2 refuses the document.
    xmlDoc* plain = xmlReadFile(path.c_str(), nullptr, kReaderOptions);
    xmlDoc* scanned = ScanFile(path);
    if (scanned) {
        // A null from the scan is a permitted answer, meaning the text is left to another way. A
        // scanned tree for a document that libxml2 refuses is a failure.
        EXPECT_TRUE(plain) << path;
        if (plain)
            ExpectSameDocument(scanned, plain, false);
        ColladaFreeXmlDocument(scanned);
    }
    // The second read goes through the reader's own entry point, which picks its way itself. It
    // must succeed or fail exactly as libxml2 does.
    xmlDoc* built = ColladaReadXmlFile(path.c_str(), kReaderOptions);
    EXPECT_EQ(plain == nullptr, built == nullptr) << path;
    // A successful scan decides the answer first, since a scanned tree may count as built in
    // blocks as well. When both readers refuse the file, as for "unclosed", `built` is null and
    // the case is expected to count as Libxml2.
    const TreeWay way = scanned ? TreeWay::Scanned : ColladaXmlTreeInBlocks(built) ? TreeWay::Blocks : TreeWay::Libxml2;
    // Text lines are compared just when the scan gave no tree, for the reason given above
    // ExpectSameNodes.
    if (plain && built)
        ExpectSameDocument(built, plain, !scanned);
    // The two kinds of tree are freed differently: libxml2's own with xmlFreeDoc, the reader's
    // with ColladaFreeXmlDocument.
    xmlFreeDoc(plain);
    ColladaFreeXmlDocument(built);
    return way;
}

// `way` is checked as strictly as the tree: a case whose tree is right still fails when the reader
// took another way to it.
struct TreeCase {
    const char* what;
    std::string text;
    TreeWay way;
};

// Zero times gives an empty text, which RandomDocument can ask for.
std::string Repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

const char* const kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
const char* const kRootOpen = "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n";

TEST(ColladaXmlTree, BuildsWhatLibxml2BuildsOrHandsTheDocumentBack)
{
    const std::string root = std::string(kHead) + kRootOpen;
    constexpr TreeWay kScanned = TreeWay::Scanned;
    constexpr TreeWay kBlocks = TreeWay::Blocks;
    constexpr TreeWay kLibxml2 = TreeWay::Libxml2;
    const TreeCase cases[] = {
        {"plain", root + "  <asset><up_axis>Y_UP</up_axis><unit meter=\"0.01\" name=\"cm\"/></asset>\n</COLLADA>\n",
         kScanned},
        {"no declaration", std::string("\n <COLLADA version=\"1.4.0\"><a b=\"c\">d</a></COLLADA>"), kScanned},
        {"no encoding", std::string("<?xml version='1.0' ?><COLLADA version = '1'><a b='c\"'>d</a ></COLLADA>"),
         kScanned},
        {"prefixes", std::string(kHead) +
                         "<COLLADA xmlns=\"u:a\" xmlns:xsi=\"u:xsi\" xsi:schemaLocation=\"u:a s.xsd\">"
                         "<x:e xmlns:x=\"u:x\" x:k=\"1\" k=\"2\"><f xmlns=\"\">g<h/></f><x:h/></x:e></COLLADA>",
         kScanned},
        {"entities in text", root + "<author>Tom &amp; Jerry &lt;&#x41;&#66;&gt; &quot;q&apos;</author></COLLADA>",
         kBlocks},
        {"blanks in values", root + "<node id=\"a\tb\nc\r\nd\" name=\"  x  y \" sid=\"\"/></COLLADA>", kBlocks},
        {"reference in a value", root + "<node id=\"a&amp;b\" name=\"&#65;\"/></COLLADA>", kLibxml2},
        {"comment inside", root + "<!-- c1 --><asset><!--" + Repeated("long comment\n", 40) + "--></asset></COLLADA>",
         kScanned},
        {"comment before the root", std::string(kHead) + "<!-- made by hand -->\n" + kRootOpen + "</COLLADA>",
         kLibxml2},
        {"cdata", root + "<author><![CDATA[a < b]]></author></COLLADA>", kLibxml2},
        {"instruction", root + "<?app do this?></COLLADA>", kLibxml2},
        {"document type", std::string(kHead) + "<!DOCTYPE COLLADA [<!ENTITY e \"x\">]>\n" + kRootOpen +
                              "<author>&e;</author></COLLADA>",
         kLibxml2},
        {"undeclared prefix", root + "<q:node/></COLLADA>", kLibxml2},
        {"xml prefix", root + "<node xml:id=\"n\"/></COLLADA>", kLibxml2},
        {"not well formed", root + "<asset></COLLADA>", kLibxml2},
        {"second root", root + "</COLLADA><COLLADA/>", kLibxml2},
        {"text outside the root", root + "</COLLADA>x", kLibxml2},
        {"no blank between attributes", root + "<a b=\"1\"c=\"2\"/></COLLADA>", kLibxml2},
        {"attribute twice", root + "<a b=\"1\" b=\"2\"/></COLLADA>", kLibxml2},
        {"hyphens in a comment", root + "<!-- a -- b --></COLLADA>", kLibxml2},
        {"cdata end in text", root + "<a>x ]]> y</a></COLLADA>", kLibxml2},
        {"blanks before the declaration", std::string(" ") + kHead + kRootOpen + "</COLLADA>", kLibxml2},
        {"unclosed", root + "<a>", kLibxml2},
        {"escapes in text", root + "<a>&amp;</a><b>Tom &amp; Jerry &lt;x&gt; &quot;q&apos;\r\n</b></COLLADA>",
         kScanned},
        {"escape without end", root + "<a>&amp b</a></COLLADA>", kLibxml2},
        {"line ends of two bytes", root + "<a\r\n  b=\"1\"\r\n>1\r\n2\r\n</a>\r\n<c/>\r\n</COLLADA>\r\n",
         kScanned},
        {"a carriage return alone", root + "<a>1\r2</a></COLLADA>", kBlocks},
        {"other characters", root + "<author>Ren\xc3\xa9</author></COLLADA>", kBlocks},
        {"compact sizes", root + "<a>" + std::string(15, 'x') + "</a><b>" + std::string(16, 'y') + "</b><c k=\"" +
                              std::string(15, 'k') + "\" l=\"" + std::string(16, 'l') + "\"/></COLLADA>",
         kScanned},
        {"separate sizes", root + "<a>" + std::string(255, '1') + "</a><b>" + std::string(256, '2') + "</b><c>" +
                               std::string(257, '3') + "</c><d k=\"" + std::string(300, 'k') + "\"/></COLLADA>",
         kScanned},
        {"long texts", root + "<float_array>" + Repeated("0.125 -1.5e3 7 ", 20000) + "</float_array><p>" +
                           Repeated("1 2 3\n", 700) + "</p><q>" + Repeated("z", 70000) + "</q></COLLADA>",
         kScanned},
        {"long texts with references", root + "<p>" + Repeated("1 &#50; 3\n", 700) + "</p></COLLADA>", kBlocks},
        {"mixed content", root + "<a>one<b/>two<!--c-->three<d>in</d>  </a></COLLADA>", kScanned},
        {"mixed content with a reference", root + "<a>one<b/>two<!--c-->three&amp;<d>in</d>  </a></COLLADA>",
         kScanned},
        {"lines past 65,535",
         root + Repeated("<node id=\"n\">\n  <matrix>1 0 0 0</matrix>\n</node>\n", 23000) +
             "<last k=\"v\">t</last>\n<!--end-->\n</COLLADA>\n",
         kBlocks},
        {"latin-1", std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n") + kRootOpen +
                        "<author name=\"G\xe9rard\">Ren\xe9</author></COLLADA>",
         kBlocks},
        {"standalone", std::string("<?xml version=\"1.0\" standalone=\"yes\"?><COLLADA/>"), kBlocks},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ExpectSameTree(WriteDocument(c.text)), c.way);
    }
}

// Beyond equal trees, these files must be read by the whole-text scan; falling back to blocks or
// to libxml2 fails the test even though the tree would be right.
TEST(ColladaXmlTree, RealFilesAreBuiltInBlocksAsLibxml2BuildsThem)
{
    for (const char* file : {"duck.dae", "library_animation_clips.dae", "skin_2_influence.dae", "trifans.dae"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(ExpectSameTree(ColladaDataPath(file)), TreeWay::Scanned);
    }
}

// Random documents of elements, namespaces, attributes, texts with
// references and line breaks, comments, and now and then a form only
// libxml2's builder reads.
std::string RandomDocument(std::mt19937& random)
{
    const char* const names[] = {"node", "source", "float_array", "p", "input", "x:e", "mesh"};
    // The order matters: comments below draw from the first four entries, which hold no reference,
    // tab or carriage return.
    const char* const texts[] = {"", " ", "\n    ", "1 2 3", "a&amp;b", "&#x3b1;", "tab\there", "\r\n", "&lt;&gt;"};
    // A third of the documents in the plainest form, a third with texts
    // and values libxml2 rewrites, a third with anything.
    const unsigned form = random() % 3;
    const bool plainest = form == 0;
    // Forms 0 and 1 are both plain, so whatever `plain` rules out is ruled out of the plainest
    // form as well.
    const bool plain = form != 2;
    // Swaps a text holding a reference, carriage return or tab for a harmless one, in the plainest
    // form alone; the other forms get the text as it is.
    auto plainestText = [&](const char* text, const char* instead) {
        return plainest && std::strpbrk(text, "&\r\t") ? instead : text;
    };
    std::string text = "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"u:c\" xmlns:x=\"u:x\">";
    // A stack of the names still to be closed, without the root. The depth test below keeps it
    // within its 12 entries.
    std::string open[12];
    int depth = 0;
    const int steps = 20 + static_cast<int>(random() % 200);
    for (int step = 0; step < steps; ++step) {
        const unsigned pick = random() % 100;
        // The branches lean on their order. A pick under 30 at depth 12 falls through to the next
        // branch and closes an element; a pick from 30 to 49 with nothing open falls through to a
        // text.
        if (pick < 30 && depth < 12) {
            const std::string name = names[random() % 7];
            text += "<" + name;
            const int attributes = static_cast<int>(random() % 4);
            for (int i = 0; i < attributes; ++i) {
                // Names are taken by position, not at random, so an element cannot get the same
                // attribute twice, which would not be well formed.
                const char* const attributeNames[] = {"id", "x:k", "count", "name"};
                const char* value = plainestText(texts[random() % 9], "v");
                // A reference in a value sends a document to libxml2's builder, as "reference in a
                // value" expects, so both plain forms avoid it.
                if (plain && std::strchr(value, '&'))
                    value = "v";
                // plainestText lets a line break through because texts may have one. In a value it
                // is a blank that has to be rewritten, so the plainest form replaces it here.
                if (plainest && std::strchr(value, '\n'))
                    value = "w";
                text += std::string(" ") + attributeNames[i] + "=\"" + value + "\"";
            }
            if (random() % 4 == 0)
                text += " xmlns:y=\"u:y\"";
            // An element closed in its own tag is not put on the stack, as it needs no end tag
            // later.
            if (random() % 3 == 0) {
                text += "/>";
            } else {
                text += ">";
                open[depth++] = name;
            }
        } else if (pick < 50 && depth > 0) {
            text += "</" + open[--depth] + ">";
        } else if (pick < 85) {
            text += plainestText(texts[random() % 9], "x");
            // One text in ten grows by up to 399 x 4 = 1,596 characters, so that long runs occur
            // beside the short ones.
            if (random() % 10 == 0)
                text += Repeated("0.5 ", static_cast<int>(random() % 400));
        } else if (pick < 95 || plain) {
            // Plain documents also come here for picks of 95 and above, which would otherwise add
            // a CDATA section or an instruction.
            text += "<!--" + std::string(texts[random() % 4]) + "-->";
        } else if (pick < 97) {
            text += "<![CDATA[c]]>";
        } else {
            text += "<?i?>";
        }
    }
    // Closes what is still open, innermost first, so the document is well formed whatever the
    // steps did.
    while (depth > 0)
        text += "</" + open[--depth] + ">";
    return text + "</COLLADA>\n";
}

TEST(ColladaXmlTree, RandomDocumentsReadAsLibxml2ReadsThem)
{
    // The fixed seed, used without a standard distribution, gives the same documents on each run,
    // so a failing round can be repeated.
    std::mt19937 random(171);
    int ways[3] = {};
    // Ends at the first failure; the trace then holds the one document that caused it.
    for (int round = 0; round < 300 && !::testing::Test::HasFailure(); ++round) {
        const std::string text = RandomDocument(random);
        SCOPED_TRACE(text);
        ++ways[static_cast<int>(ExpectSameTree(WriteDocument(text)))];
    }
    // Every way was taken.
    for (const int taken : ways)
        EXPECT_GT(taken, 20);
}

// Frees texts of 20,000, 5 and 300 characters while the tree lives on. Freeing must unlink the
// text from its element, and the document must still be walkable and freeable afterwards.
TEST(ColladaXmlTree, FreedTextsLeaveTheirElementsEmpty)
{
    const std::string path = WriteDocument(std::string(kHead) + kRootOpen + "<a>" + Repeated("1.5 ", 5000) +
                                           "</a><b>short</b><c>" + std::string(300, 'c') + "</c></COLLADA>");
    xmlDoc* document = ColladaReadXmlFile(path.c_str(), kReaderOptions);
    ASSERT_TRUE(ColladaXmlTreeInBlocks(document));
    xmlNode* root = xmlDocGetRootElement(document);
    for (xmlNode* element = xmlFirstElementChild(root); element; element = xmlNextElementSibling(element)) {
        ColladaFreeTextNode(element->children);
        EXPECT_EQ(element->children, nullptr);
        EXPECT_EQ(element->last, nullptr);
    }
    // No text stands between the three elements, so the node after "a" is directly "b". The line
    // break before "a" is skipped by asking for the first element.
    EXPECT_STREQ(reinterpret_cast<const char*>(xmlFirstElementChild(root)->next->name), "b");
    ColladaFreeXmlDocument(document);
}

} // namespace

// Bytes of markup changed here and there: the whole-text parse reads the
// result as libxml2 does or leaves it to libxml2, and never keeps a
// document libxml2 refuses.
TEST(ColladaXmlTree, ChangedBytesReadAsLibxml2ReadsThem)
{
    std::ifstream in(ColladaDataPath("trifans.dae"), std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty text would make the modulo that picks a position below divide by zero.
    ASSERT_FALSE(original.empty());
    // Small, so that a change often hits markup: both kinds of quotes, a prefix used ahead of its
    // declaration in the same tag, a comment, a two-byte line end, a reference and an empty
    // element.
    const std::string small = std::string(kHead) + kRootOpen +
                              "<a b=\"1\" x:c='2' xmlns:x=\"u:x\"><!-- c --><p>1 2\r\n3 &amp;</p><d/>\n</a></COLLADA>\n";
    const char kBytes[] = "<>&;\"'=/!-?:[] \t\r\nax1#\x80\x01";
    std::mt19937 random(17);
    int ways[3] = {};
    for (int round = 0; round < 2000 && !::testing::Test::HasFailure(); ++round) {
        // Even rounds start from the small document, odd ones from the real file, and each starts
        // from an unchanged copy.
        std::string text = round % 2 ? original : small;
        const int changes = 1 + static_cast<int>(random() % 3);
        for (int c = 0; c < changes; ++c) {
            // Drawn again for each change, since the one before may have altered the length. At
            // most three bytes are erased in a round, so the text cannot run empty.
            const size_t at = random() % text.size();
            // The size less one leaves out the literal's terminator, so no zero byte is written.
            const char byte = kBytes[random() % (sizeof kBytes - 1)];
            const char* const pieces[] = {"<!--", "-->", "</a>", "<a>", " xmlns:y=\"q:y\"", " y:k=\"1\"", "&lt;",
                                          "&#1;", "]]>", "<![CDATA[", "<?p?>", " xmlns=\"\"", "\r\n", "/>", "&amp"};
            switch (random() % 4) {
            case 0: text[at] = byte; break;
            case 1: text.insert(at, 1, byte); break;
            // Whole pieces reach states that single bytes would rarely form, such as a comment
            // opened and not closed or a second default namespace.
            case 2: text.insert(at, pieces[random() % (sizeof pieces / sizeof pieces[0])]); break;
            default: text.erase(at, 1); break;
            }
        }
        SCOPED_TRACE(text);
        ++ways[static_cast<int>(ExpectSameTree(WriteDocument(text)))];
    }
    // Most changes still leave a plain document.
    EXPECT_GT(ways[static_cast<int>(TreeWay::Scanned)], 200);
    // Without lower bounds, a reader that handed each document straight to libxml2 would pass
    // every comparison above.
    EXPECT_GT(ways[static_cast<int>(TreeWay::Libxml2)], 100);
}
