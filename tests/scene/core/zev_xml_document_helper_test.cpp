/*
 * Checks how XML is read through XmlDocumentHelper: text or a file goes in, a root node or null
 * comes out, and the attribute and child lookups then work on that node. Tests that expect a
 * document put the root into an XmlDocumentHolder and use what Get() returns while the holder is
 * in scope. Beside plain lookups they cover missing and malformed values, a locale with a decimal
 * comma, external entities and unreadable input.
 */
#include "scene/core/zev_xml_document_helper.h"

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

xmlNode* ReadXmlText(const std::string& text) { return XmlDocumentHelper::ReadMemory(text.data(), text.size()); }

TEST(XmlDocumentHelperTest, AttributesFallBackToTheirDefaults)
{
    // The value of f has a leading space, a plus sign and a trailing letter and still reads as
    // 2.5. The value of bad does not start with a number and big does not fit a 32-bit int, so
    // both give the caller's default.
    const XmlDocumentHolder document(ReadXmlText(R"(<root a="text" f=" +2.5x" i="-7" bad="x" big="99999999999" b="ENABLED" o="1"/>)"));
    xmlNode* root = document.Get();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(XmlDocumentHelper::IsNamed(root, "root"));
    EXPECT_FALSE(XmlDocumentHelper::IsNamed(root, "Root"));
    EXPECT_EQ(XmlDocumentHelper::GetStringAttribute(root, "a"), "text");
    EXPECT_EQ(XmlDocumentHelper::GetStringAttribute(root, "missing"), "");
    EXPECT_EQ(XmlDocumentHelper::GetStringAttribute(root, "missing", "fallback"), "fallback");
    EXPECT_TRUE(XmlDocumentHelper::HasAttribute(root, "a"));
    EXPECT_FALSE(XmlDocumentHelper::HasAttribute(root, "missing"));
    EXPECT_EQ(XmlDocumentHelper::GetFloatAttribute(root, "f", 0.0f), 2.5f);
    EXPECT_EQ(XmlDocumentHelper::GetFloatAttribute(root, "bad", 4.0f), 4.0f);
    EXPECT_EQ(XmlDocumentHelper::GetIntAttribute(root, "i", 0), -7);
    EXPECT_EQ(XmlDocumentHelper::GetIntAttribute(root, "big", 3), 3);
    EXPECT_EQ(XmlDocumentHelper::GetIntAttribute(root, "missing", 5), 5);
    EXPECT_TRUE(XmlDocumentHelper::GetBoolAttribute(root, "b", false));
    // "1" is not taken as a boolean word, so the result follows the default: false here, true in
    // the next check. One default alone could not tell this from a parsed value.
    EXPECT_FALSE(XmlDocumentHelper::GetBoolAttribute(root, "o", false));
    EXPECT_TRUE(XmlDocumentHelper::GetBoolAttribute(root, "o", true));
}

TEST(XmlDocumentHelperTest, NumbersIgnoreTheLocale)
{
    // Installed locales differ between machines, so the first one that setlocale accepts is used.
    // A refused name returns null and leaves the locale as it was.
    const char* locales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"};
    const char* chosen = nullptr;
    for (const char* name : locales) {
        if (std::setlocale(LC_NUMERIC, name)) {
            chosen = name;
            break;
        }
    }
    if (!chosen)
        GTEST_SKIP() << "no locale with a decimal comma";
    const XmlDocumentHolder document(ReadXmlText(R"(<root f="1.5"/>)"));
    xmlNode* root = document.Get();
    // With a decimal comma in force, the C library's strtof would stop at the point and give 1 for
    // "1.5".
    const float value = XmlDocumentHelper::GetFloatAttribute(root, "f", 0.0f);
    // The locale belongs to the whole process, so it is put back before the check and later tests
    // do not inherit it.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(value, 1.5f);
}

TEST(XmlDocumentHelperTest, ChildElementsInDocumentOrder)
{
    const XmlDocumentHolder document(ReadXmlText("<root>text<a/><!-- note --><b/>more<c/></root>"));
    xmlNode* root = document.Get();
    std::string names;
    // The root has six child nodes, counting two texts and a comment; only the three elements may
    // come back.
    for (xmlNode* child = XmlDocumentHelper::FirstChildElement(root); child; child = XmlDocumentHelper::NextElement(child))
        names += reinterpret_cast<const char*>(child->name);
    EXPECT_EQ(names, "abc");
    EXPECT_EQ(XmlDocumentHelper::FirstChildElement(nullptr), nullptr);
}

TEST(XmlDocumentHelperTest, ExternalEntitiesAreNotExpanded)
{
    const test_support::ScratchFolder scratch;
    const std::string secret = (scratch / "zev_xml_secret.txt").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the parser could open it.
    std::ofstream(secret) << "SECRET";
    const std::string text = "<!DOCTYPE root [<!ENTITY s SYSTEM \"file://" + secret + "\">]><root><a>&s;</a></root>";
    const XmlDocumentHolder document(ReadXmlText(text));
    xmlNode* root = document.Get();
    ASSERT_NE(root, nullptr);
    xmlChar* content = xmlNodeGetContent(root);
    // A std::string must not be built from null, and the copy has to be made before the content is
    // freed.
    const std::string read = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    EXPECT_EQ(read.find("SECRET"), std::string::npos);
}

TEST(XmlDocumentHelperTest, UnreadableInputGivesNullAndOneLineForFiles)
{
    testing::internal::CaptureStdout();
    // The path holds printf conversions and must be printed literally, which would fail if it were
    // used as a format string. The three calls after it add nothing to the output.
    EXPECT_EQ(XmlDocumentHelper::ReadFile("/no/such/%s%n.xml"), nullptr);
    EXPECT_EQ(ReadXmlText("<open>"), nullptr);
    EXPECT_EQ(XmlDocumentHelper::ReadString(nullptr), nullptr);
    EXPECT_EQ(XmlDocumentHelper::ReadString(""), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Cannot read file /no/such/%s%n.xml\n");
}

TEST(XmlDocumentHelperTest, TypedAttributesAsTheyAreWritten)
{
    struct BoolCase {
        const char* text;
        bool defaultValue;
        bool expected;
    };
    // Words are matched whatever their case, and each has the opposite default, so a true or false
    // result must come from the text. "1" appears with both defaults and gives back each of them.
    const BoolCase bools[] = {{"YES", false, true}, {"Disabled", true, false}, {"1", true, true},
                              {"1", false, false}, {"on", false, true},     {"OFF", true, false}};
    for (const BoolCase& c : bools) {
        const std::string text = std::string("<r v=\"") + c.text + "\"/>";
        const XmlDocumentHolder document(XmlDocumentHelper::ReadString(text.c_str()));
        ASSERT_NE(document.Get(), nullptr);
        EXPECT_EQ(XmlDocumentHelper::GetBoolAttribute(document.Get(), "v", c.defaultValue), c.expected) << c.text;
    }
    const XmlDocumentHolder document(XmlDocumentHelper::ReadString(R"(<r i="12abc" n="abc" f="0.5"><a/><b/></r>)"));
    xmlNode* root = document.Get();
    // Digits at the start are enough: "12abc" gives 12, while "abc" has none and gives the
    // default.
    EXPECT_EQ(XmlDocumentHelper::GetIntAttribute(root, "i", -1), 12);
    EXPECT_EQ(XmlDocumentHelper::GetIntAttribute(root, "n", -1), -1);
    EXPECT_EQ(XmlDocumentHelper::GetFloatAttribute(root, "f", 0.0f), 0.5f);
    EXPECT_STREQ(XmlDocumentHelper::GetStringAttribute(root, "missing").Buffer(), "");
    // Replaces the value "12abc" on the parsed node, so the next read sees 3.
    EXPECT_TRUE(XmlDocumentHelper::SetAttribute(root, "i", "3"));
    EXPECT_EQ(XmlDocumentHelper::GetIntAttribute(root, "i", -1), 3);
    EXPECT_FALSE(XmlDocumentHelper::SetAttribute(nullptr, "i", "3"));
    // The node itself is a candidate before its children, so searching the root for its own name
    // returns the root.
    EXPECT_EQ(XmlDocumentHelper::FindSelfOrChild(root, "r"), root);
    xmlNode* b = XmlDocumentHelper::FindSelfOrChild(root, "b");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(XmlDocumentHelper::IsNamed(b, "b"));
    EXPECT_EQ(XmlDocumentHelper::FindChild(root, "c"), nullptr);
}

TEST(XmlDocumentHelperTest, CallerOptionsCannotTurnEntitiesOrDtdsOn)
{
    const test_support::ScratchFolder scratch;
    const std::string secret = (scratch / "zev_xml_options_secret.txt").string();
    std::ofstream(secret) << "SECRET";
    const std::string text =
        "<!DOCTYPE root [<!ENTITY s SYSTEM \"file://" + secret + "\">]><root a=\"x\"><a>&s;</a></root>";
    xmlParserCtxt* context = xmlNewParserCtxt();
    // Runs once without a parser context and once with the caller's own. The cast gives both list
    // entries the same type, without which the list's type could not be deduced.
    for (xmlParserCtxt* given : {static_cast<xmlParserCtxt*>(nullptr), context}) {
        const XmlDocumentHolder document(XmlDocumentHelper::ReadMemory(
            text.data(), text.size(), XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR, given));
        // The extra options must not make the parse fail either; they are simply without effect on
        // the entity.
        ASSERT_NE(document.Get(), nullptr);
        xmlChar* content = xmlNodeGetContent(document.Get());
        const std::string read = content ? reinterpret_cast<const char*>(content) : "";
        xmlFree(content);
        EXPECT_EQ(read.find("SECRET"), std::string::npos);
    }
    // The context stays the caller's after ReadMemory, and the document parsed with it is already
    // gone at the end of its loop pass.
    xmlFreeParserCtxt(context);
}

} // namespace
