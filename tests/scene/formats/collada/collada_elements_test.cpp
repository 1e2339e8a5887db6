/*
 * Checks the COLLADA helpers piece by piece: looking up elements, attributes and parameters,
 * building source arrays, turning numbers into text, and encoding names as XML names. Most tests
 * parse a small inline document, call a helper on its nodes, and compare the answer with a literal
 * or with what libxml2 or the toolkit's strings give for the same input. The text builder is
 * followed from a single number, through the move into an element, to the bytes of a saved file.
 * The naming tests keep one encoder across many names, because an id depends on the names encoded
 * before it, and decode with a fresh one.
 */
#include "collada_test_support.h"

#include "scene/formats/collada/collada_param_stack.h"
#include "scene/formats/collada/collada_renaming_strategy.h"
#include "scene/formats/collada/collada_sources.h"
#include "scene/formats/collada/collada_support.h"
#include "scene/formats/collada/collada_text_builder.h"

#include "scene/core/zev_xml_document_writer.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(ColladaElements, ReferencesAndFinders)
{
    // The URL splits at its hash into a document part and an id. A source loses its leading hash,
    // and a target comes back whole because it is a path and not an id. A source without a hash,
    // as on b, gives an empty string.
    ColladaTestDocument doc(R"(<r>
        <a url="other.dae#thing" source="#src" target="node1/translate.X"/>
        <b source="nohash"/>
        <list><c id="x"/><c/><c id="y"/></list>
    </r>)");
    xmlNode* a = ColladaSupport::FindChildElement(doc.Root(), "a");
    ZevString part;
    EXPECT_EQ(ColladaSupport::GetUrlReference(a, part), "thing");
    EXPECT_EQ(part, "other.dae");
    EXPECT_EQ(ColladaSupport::GetSourceReference(a), "src");
    EXPECT_EQ(ColladaSupport::GetTargetReference(a), "node1/translate.X");
    EXPECT_EQ(ColladaSupport::GetSourceReference(ColladaSupport::FindChildElement(doc.Root(), "b")), "");
    xmlNode* list = ColladaSupport::FindChildElement(doc.Root(), "list");
    // A missing attribute reads as empty, so searching for an empty id finds the middle c, the one
    // without an id.
    xmlNode* noId = ColladaSupport::FindChildByAttribute(list, "id", "", "");
    ASSERT_NE(noId, nullptr);
    EXPECT_EQ(ColladaSupport::GetAttribute(noId, "id"), "");
    // The third argument is where the search resumes: it starts after that sibling, so the answer
    // is y and not x or the given node itself.
    EXPECT_EQ(ColladaSupport::FindChildElement(list, "c", noId), ColladaSupport::FindChildByAttribute(list, "id", "y", ""));
    EXPECT_EQ(ColladaSupport::FindChildElement(nullptr, "c"), nullptr);
}

// Attributes and texts read in place give what libxml2's own copies give,
// whatever form the document writes them in.
TEST(ColladaElements, AttributesAndTextsAsTheXmlLibraryReadsThem)
{
    // The internal DTD matters here: it defines the entity that ref and the last t use, and gives
    // declared a default value, which the second e takes because it doesn't write its own. Parsed
    // attributes can therefore be one text node, several nodes, or absent from the element
    // altogether.
    ColladaTestDocument doc(R"(<!DOCTYPE r [
        <!ENTITY who "ent">
        <!ATTLIST e declared CDATA "by default">
    ]>
    <r>
        <e plain="p" empty="" amp="a&amp;b" ref="x&who;y" chars="&#65;B" declared="own"/>
        <e plain="second" num="12" spaced=" 7 " bad="x" part="3x" neg="-4" huge="99999999999"/>
        <t>plain text</t>
        <t><![CDATA[cdata <text>]]></t>
        <t>before<![CDATA[ cdata ]]>after</t>
        <t>a<!-- c -->b</t>
        <t>outer<i>inner</i>tail</t>
        <t/>
        <t>&who;</t>
    </r>)");
    ASSERT_NE(doc.Root(), nullptr);
    // Returns whether libxml2 finds the attribute, along with its text. The flag is needed because
    // an absent attribute and an empty one both give an empty text. xmlGetProp hands back a copy
    // that the caller must free.
    auto libraryAttribute = [](const xmlNode* element, const char* name) {
        xmlChar* copy = xmlGetProp(element, reinterpret_cast<const xmlChar*>(name));
        const std::string text = copy ? reinterpret_cast<const char*>(copy) : "";
        xmlFree(copy);
        return std::make_pair(copy != nullptr, text);
    };
    // The count is checked after the loop, since a finder that returned nothing would skip every
    // comparison and still pass.
    int elements = 0;
    for (xmlNode* e = ColladaSupport::FindChildElement(doc.Root(), "e"); e;
         e = ColladaSupport::FindChildElement(doc.Root(), "e", e), ++elements) {
        for (const char* name : {"plain", "empty", "amp", "ref", "chars", "declared", "missing", "num", "spaced",
                                 "bad", "part", "neg", "huge"}) {
            const auto expected = libraryAttribute(e, name);
            // The expected number falls back to -5, the same default passed to IntAttribute, when
            // the text is empty or doesn't parse. It is set again after a failed parse so that
            // nothing the parse left behind counts. The neg value is -4, so a real negative number
            // can't be mistaken for the default.
            int number = -5;
            if (expected.second.empty() || !ColladaSupport::ParseInt(expected.second.c_str(), number))
                number = -5;
            EXPECT_EQ(ColladaSupport::IntAttribute(e, name, -5), number) << name;
            // Known in place: the same text, or none where libxml2 has none.
            const char* inPlace = nullptr;
            // A false return means the value can't be read in place, and says nothing about
            // whether the attribute exists. A true return with a null pointer means it is absent.
            if (ColladaSupport::AttributeInPlace(e, name, inPlace)) {
                EXPECT_EQ(inPlace != nullptr, expected.first) << name;
                EXPECT_EQ(std::string(inPlace ? inPlace : ""), expected.second) << name;
            }
            EXPECT_EQ(std::string(ColladaSupport::GetAttribute(e, name).Buffer()), expected.second) << name;
            // For an absent attribute the expected text is empty but the expected answer is false:
            // a missing attribute doesn't equal even the empty string.
            EXPECT_EQ(ColladaSupport::AttributeEquals(e, name, expected.second.c_str()), expected.first) << name;
        }
    }
    EXPECT_EQ(elements, 2);
    // The forms read by other means than one text node are still read.
    xmlNode* first = ColladaSupport::FindChildElement(doc.Root(), "e");
    // The value is stored as the text x, a reference to the entity, and the text y; joined with
    // the entity's text ent they give xenty.
    EXPECT_EQ(ColladaSupport::GetAttribute(first, "ref"), "xenty");
    xmlNode* second = ColladaSupport::FindChildElement(doc.Root(), "e", first);
    EXPECT_EQ(ColladaSupport::GetAttribute(second, "declared"), "by default");
    EXPECT_EQ(ColladaSupport::IntAttribute(second, "num", 0), 12);
    EXPECT_EQ(ColladaSupport::IntAttribute(second, "neg", 0), -4);
    EXPECT_EQ(ColladaSupport::IntAttribute(second, "bad", 9), 9);
    EXPECT_EQ(ColladaSupport::IntAttribute(first, "num", 9), 9);
    const char* inPlace = nullptr;
    // The entity reference splits ref into several nodes, so there is no single string to point
    // at. The predefined &amp; is resolved by the parser into ordinary text, which leaves amp
    // readable in place.
    EXPECT_FALSE(ColladaSupport::AttributeInPlace(first, "ref", inPlace));
    EXPECT_TRUE(ColladaSupport::AttributeInPlace(first, "amp", inPlace));
    // The search sees DTD defaults as well: the first e is passed over because it writes its own
    // value, and the second matches without writing any.
    EXPECT_EQ(ColladaSupport::FindChildByAttribute(doc.Root(), "declared", "by default", nullptr), second);
    EXPECT_EQ(ColladaSupport::FindChildByAttribute(doc.Root(), "amp", "a&b", nullptr), first);
    int texts = 0;
    for (xmlNode* t = ColladaSupport::FindChildElement(doc.Root(), "t"); t;
         t = ColladaSupport::FindChildElement(doc.Root(), "t", t), ++texts) {
        // xmlNodeGetContent joins the text of all descendants, passes over comments and expands
        // entities. The fifth t therefore reads outerinnertail and the fourth reads ab.
        xmlChar* copy = xmlNodeGetContent(t);
        const std::string expected = copy ? reinterpret_cast<const char*>(copy) : "";
        xmlFree(copy);
        EXPECT_EQ(std::string(ColladaSupport::GetElementText(t).Buffer()), expected) << texts;
    }
    EXPECT_EQ(texts, 7);
}

TEST(ColladaElements, TransformStackFit)
{
    // The cases mark the edges of what fits: two translates pass and three don't, a lookat is
    // accepted where a matrix is not, and rotates pass with the sids rotateZ, rotateY and rotateX
    // but not with spin.
    struct Case {
        const char* node;
        bool fits;
    } cases[] = {
        {"<node><matrix/></node>", false},
        {"<node><translate/><translate/><translate/></node>", false},
        {"<node><translate/><translate/><lookat/></node>", true},
        {"<node><rotate sid='rotateZ'/><rotate sid='rotateY'/><rotate sid='rotateX'/><scale/></node>", true},
        {"<node><rotate sid='spin'/></node>", false},
    };
    for (const Case& c : cases) {
        ColladaTestDocument doc(c.node);
        EXPECT_EQ(ColladaSupport::FitsTransformStack(doc.Root()), c.fits) << c.node;
    }
}

TEST(ColladaElements, ParamScopesHideOuterParameters)
{
    // Both scopes declare a, so the parent of the element found tells which declaration won. The
    // setparam exists only in the inner scope and must disappear when that scope is popped.
    ColladaTestDocument doc(R"(<effect><newparam sid="a"/>
        <technique><newparam sid="a"/><setparam ref="r"/></technique></effect>)");
    ColladaParamStack stack;
    stack.Push(doc.Root());
    xmlNode* technique = ColladaSupport::FindChildElement(doc.Root(), "technique");
    stack.Push(technique);
    EXPECT_EQ(stack.FindNewParam("a")->parent, technique);
    EXPECT_NE(stack.FindSetParam("r"), nullptr);
    stack.Pop();
    EXPECT_EQ(stack.FindNewParam("a")->parent, doc.Root());
    EXPECT_EQ(stack.FindSetParam("r"), nullptr);
}

TEST(ColladaSources, Vector3SourceText)
{
    ColladaTestDocument doc("<mesh/>");
    ZevArray<ZevVector4> points;
    points.Add(ZevVector4(1, 2, 3));
    points.Add(ZevVector4(4, 5, 6));
    xmlNode* source = ColladaSupport::AddVector3Source(doc.Root(), "pos", points);
    xmlNode* array = ColladaSupport::FindChildElement(source, "float_array");
    EXPECT_EQ(ColladaSupport::GetAttribute(array, "id"), "pos-array");
    EXPECT_EQ(ColladaSupport::GetAttribute(array, "count"), "6");
    // Two points give six numbers in the array, but the accessor counts points, so it says 2 with
    // a stride of 3. Each point starts on a new line, another newline closes the text, and the
    // fourth component is not written.
    EXPECT_EQ(ColladaSupport::GetElementText(array), "\n1.000000 2.000000 3.000000\n4.000000 5.000000 6.000000\n");
    xmlNode* accessor = ColladaSupport::FindCommonAccessor(source);
    EXPECT_EQ(ColladaSupport::GetAttribute(accessor, "source"), "#pos-array");
    EXPECT_EQ(ColladaSupport::GetAttribute(accessor, "count"), "2");
    EXPECT_EQ(ColladaSupport::GetAttribute(accessor, "stride"), "3");
}

TEST(ColladaSources, DoubleSourceParamsAndInputLookup)
{
    ColladaTestDocument doc(R"(<vertices><input semantic="NORMAL" source="#nrm"/></vertices>)");
    ZevStringList names;
    names.Add("TIME");
    ZevArray<double> values;
    for (int i = 0; i < 17; ++i)
        values.Add(i);
    xmlNode* source = ColladaSupport::AddDoubleSource(doc.Root(), "t", names, values, true);
    xmlNode* accessor = ColladaSupport::FindCommonAccessor(source);
    EXPECT_EQ(ColladaSupport::GetAttribute(accessor, "count"), "17");
    // No stride is expected for a source with a single parameter: the attribute reads as empty,
    // whereas the vector source above writes 3.
    EXPECT_EQ(ColladaSupport::GetAttribute(accessor, "stride"), "");
    EXPECT_EQ(ColladaSupport::GetAttribute(ColladaSupport::FindChildElement(accessor, "param"), "name"), "TIME");
    const ZevString text = ColladaSupport::GetElementText(ColladaSupport::FindChildElement(source, "float_array"));
    EXPECT_EQ(text.Left(3), "\n\n0");
    EXPECT_EQ(text.Right(10), "\n16.000000");
    EXPECT_EQ(ColladaSupport::GetArrayElementName("Name"), "");

    ColladaElementMap map;
    // The input is found by its semantic, but its source is resolved through the map. With nrm not
    // yet registered the lookup gives null and not an error.
    EXPECT_EQ(ColladaSupport::FindInputSource(doc.Root(), "NORMAL", map), nullptr);
    map.Insert("nrm", source);
    EXPECT_EQ(ColladaSupport::FindInputSource(doc.Root(), "NORMAL", map), source);
    EXPECT_EQ(ColladaSupport::GetLayerElementType("UV").components, 2);
    EXPECT_EQ(ColladaSupport::GetLayerElementType("BINORMAL").type, 0);
}

// The builder's own number formatting gives the toolkit strings' "%f" text,
// near ties, signs of zero and out-of-range values included.
TEST(ColladaTextBuilder, NumbersAsTheToolkitWritesThem)
{
    // With six decimals, rounding turns at half a millionth, so 5e-7 and 4.9999999e-7 sit on
    // either side of that point. The large values have far more digits before the decimal point
    // than ordinary coordinates, and infinity and NaN have none at all.
    std::vector<double> values = {0.0, -0.0, 1e-9, -1e-9, 5e-7, -5e-7, 4.9999999e-7, 1.5e-6, 2.5e-6, 0.1234565,
                                  0.5, -1.0, 123456.789, 8.7e6, 9e6, 1e13, -1e13, 1e300, -1e300,
                                  std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()};
    // The fixed seed makes a failing value come up again on the next run.
    std::mt19937_64 random(79);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 20000; ++i) {
        // The exponent runs from -6 to 9, so the sizes range from below the last printed decimal
        // to about a billion.
        values.push_back(unit(random) * std::pow(10.0, static_cast<int>(random() % 16) - 6));
        // Builds a value halfway between two six-decimal numbers: 1234567 gives 1.2345675. A
        // double seldom holds such a value exactly, so its two nearest neighbours are tested too,
        // to catch rounding that goes the wrong way by one step.
        const double tie = static_cast<double>(static_cast<long long>(random() % 20000000)) / 1e6 + 5e-7;
        values.push_back(tie);
        values.push_back(std::nextafter(tie, 1e9));
        values.push_back(std::nextafter(tie, -1e9));
    }
    for (double value : values) {
        ColladaTextBuilder text;
        text.Append(value);
        ASSERT_STREQ(text.Text(), ZevString(value).Buffer()) << value;
    }
}

TEST(ColladaTextBuilder, TextMovesIntoTheElement)
{
    ColladaTestDocument doc("<mesh/>");
    // The thousand numbers with their blanks come to 3890 characters, against the 4 given to the
    // constructor, so the text has to survive growth before it is moved.
    ColladaTextBuilder text(4);
    for (int i = 0; i < 1000; ++i)
        text.AppendAfterBlank(i);
    xmlNode* p = ColladaSupport::NewChild(doc.Root(), "p");
    text.MoveIntoElement(p);
    // After the move the builder can be used again: it is empty, and its text is still a valid
    // empty string, not a null pointer.
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_STREQ(text.Text(), "");
    const ZevString moved = ColladaSupport::GetElementText(p);
    EXPECT_EQ(moved.Left(6), " 0 1 2");
    EXPECT_EQ(moved.Right(4), " 999");
    xmlNode* empty = ColladaSupport::NewChild(doc.Root(), "vcount");
    text.MoveIntoElement(empty);
    // Moving an empty builder adds no text node at all, so the element stays without children.
    EXPECT_EQ(empty->children, nullptr);
}

// Texts of numbers are saved without the escaping scan, texts with markup
// characters, carriage returns or other bytes escaped as before: either way
// the file holds the bytes ordinary text nodes give.
TEST(ColladaTextBuilder, SavedTextsAreTheBytesOrdinaryTextNodesGive)
{
    struct Case {
        std::string text;
        bool verbatim;
    } cases[] = {
        {"\n1.000000 -2.500000\n3 4 5\t6", true},
        {"a & b < c > d", false},
        {"line\r\nbreak", false},
        {"caf\xc3\xa9 7", false},
        {"", true},
    };
    test_support::ScratchFolder folder;
    // The first pass fills the elements through the builder and the second through libxml2 alone,
    // which makes the second file the reference for the first.
    std::string saved[2];
    for (int built = 0; built < 2; ++built) {
        xmlDoc* doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
        xmlNode* root = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar*>("r"), nullptr);
        xmlDocSetRootElement(doc, root);
        for (const Case& c : cases) {
            xmlNode* element = ColladaSupport::NewChild(root, "e");
            if (built == 0) {
                ColladaTextBuilder text;
                text.Append(c.text.c_str());
                text.MoveIntoElement(element);
                if (!c.text.empty()) {
                    ASSERT_NE(element->children, nullptr);
                    // libxml2 marks text to be saved without escaping by pointing the node's name
                    // at this particular constant, so the pointers are compared and not the
                    // strings. The empty case is left out because it has no node.
                    EXPECT_EQ(element->children->name == xmlStringTextNoenc, c.verbatim) << c.text;
                }
            } else {
                xmlNodeAddContent(element, reinterpret_cast<const xmlChar*>(c.text.c_str()));
            }
        }
        const std::string path = (folder / ("saved" + std::to_string(built) + ".dae")).string();
        EXPECT_TRUE(ZevSaveXmlDocument(doc, path.c_str()));
        xmlFreeDoc(doc);
        saved[built] = test_support::ReadFileBytes(path);
    }
    // Comparing the two files wouldn't show an escape missing from both, so the escaped markup is
    // looked for as well.
    EXPECT_NE(saved[0].find("a &amp; b &lt; c &gt; d"), std::string::npos);
    EXPECT_EQ(saved[0], saved[1]);
}

// Adds nothing to SceneTest but a name for the group; the last test takes its node from it.
class ColladaNames : public SceneTest {};

TEST_F(ColladaNames, EncodingClashesAndDecoding)
{
    // One strategy encodes all the cases in order, so the second and third box clash with the
    // first and get the suffixes 1 and 2. A and a differ in case and don't clash. A character not
    // allowed at its place becomes its three-digit decimal code: a space is 032, a leading 1 is
    // 049 and a colon is 058.
    ColladaRenamingStrategy strategy;
    struct Case {
        const char* name;
        const char* encoded;
    } cases[] = {
        {"box", "box"}, {"box", "box_ncl1_1"}, {"box", "box_ncl1_2"}, {"my box", "myZEVASC032box"},
        {"1a", "ZEVASC049a"}, {"A", "A"}, {"a", "a"}, {"ns:b", "nsZEVASC058b"},
    };
    for (const Case& c : cases) {
        ZevObjectName name(c.name);
        strategy.EncodeString(name, false);
        EXPECT_STREQ(name.GetCurrentName(), c.encoded) << c.name;
        // A new decoder knows nothing of the names already encoded, so the original must be
        // recoverable from the encoded text alone.
        ColladaRenamingStrategy decoder;
        ZevObjectName back(name.GetCurrentName());
        decoder.DecodeString(back);
        EXPECT_STREQ(back.GetCurrentName(), c.name) << c.encoded;
    }
}

// Names made of pieces the encodings give meaning to, and of bytes a name
// attribute cannot hold: each gives a name attribute that is an XML name
// and decodes to it, and an id that is one and no other name's.
TEST_F(ColladaNames, NameAttributesReadBackAsGivenAndIdsStayApart)
{
    // Joined at random, the pieces can spell an escape by accident: ZEVASC followed by 065 looks
    // like an encoded A but must come back as those nine characters. Others are a control
    // character, a lone byte that isn't valid UTF-8, and a proper two-byte character.
    const std::vector<std::string> pieces = {"ZEVASC", "ZEVCHR", "_ncl1_", "_ncl2_", "ul", "lu", "(", ")", "3", "0",
                                             "065", "000E9", "a", "Z", "_", "-", ".", " ", "&", "<", "\"",
                                             std::string(1, '\x01'), "\xE9", "\xC3\xA9", ":", "/"};
    std::mt19937 random(168);
    std::set<std::string> ids;
    std::set<std::string> given;
    ColladaRenamingStrategy strategy;
    for (int n = 0; n < 20000; ++n) {
        std::string name;
        // From zero to five pieces are joined, so the empty name comes up too. Its attribute must
        // be empty, while its id must still be a valid name.
        const int count = static_cast<int>(random() % 6);
        for (int i = 0; i < count; ++i)
            name += pieces[random() % pieces.size()];
        const ZevString attribute = ColladaNameAttribute(name.c_str());
        EXPECT_EQ(attribute.IsEmpty(), name.empty()) << name;
        if (!name.empty()) {
            // xmlValidateNCName returns 0 for a valid name, and the second argument of 0 forbids
            // blanks around it. A colon is not allowed in such a name, so it has to be encoded.
            EXPECT_EQ(xmlValidateNCName(reinterpret_cast<const xmlChar*>(attribute.Buffer()), 0), 0) << name;
        }
        ColladaRenamingStrategy decoder;
        ZevObjectName back(attribute.Buffer());
        decoder.DecodeString(back);
        EXPECT_EQ(std::string(back.GetCurrentName()), name) << attribute.Buffer();
        // Each name once, as the scene's objects are: every id apart.
        if (!given.insert(name).second)
            continue;
        // The strategy lives through the whole loop, so each id has to differ from those of all
        // the names before it, including names that already look like a clash suffix.
        ZevObjectName id(name.c_str());
        strategy.EncodeString(id, false);
        const std::string encoded = id.GetCurrentName();
        EXPECT_EQ(xmlValidateNCName(reinterpret_cast<const xmlChar*>(encoded.c_str()), 0), 0) << name;
        EXPECT_TRUE(ids.insert(encoded).second) << name << " as " << encoded;
    }
}

TEST_F(ColladaNames, ObjectsKeepTheirColladaId)
{
    ZevNode* node = SceneNode("n");
    // With no name given, the id serves as the node's name as well. The second call shows that a
    // given name wins, and that the stored id is replaced.
    ColladaSupport::SetNameAndColladaId(node, "", "node-id");
    EXPECT_STREQ(node->GetName(), "node-id");
    EXPECT_EQ(node->FindProperty("COLLADA_ID").Get<ZevString>(), "node-id");
    ColladaSupport::SetNameAndColladaId(node, "Named", "other");
    EXPECT_STREQ(node->GetName(), "Named");
    EXPECT_EQ(node->FindProperty("COLLADA_ID").Get<ZevString>(), "other");
}

} // namespace
