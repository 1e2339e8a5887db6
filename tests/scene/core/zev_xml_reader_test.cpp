/*
 * Checks ZevXmlReader and the free functions that read attributes and child elements from its
 * nodes. A reader turns memory or a file into a root node, or into null and one printed line on
 * failure, and each test keeps its reader in scope while it uses the node. The cases cover
 * defaults for missing and malformed values, the number format under another locale, and entities
 * that point to a file.
 */
#include "scene/core/zev_xml_reader.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// The name does not lead to a file here; it is what the error line shows when the text cannot be
// parsed.
xmlNode* Read(ZevXmlReader& reader, const std::string& text)
{
    return reader.ReadMemory(text.data(), text.size(), "memory.xml");
}

TEST(ZevXmlReaderTest, AttributesFallBackToTheirDefaults)
{
    ZevXmlReader reader;
    // Parsing stops at the first character that does not belong to the number, so " +2.5x" gives
    // 2.5. "x" has no number at all and 99999999999 is beyond a 32-bit int, and both fall back to
    // the default.
    xmlNode* root = Read(reader, R"(<root a="text" f=" +2.5x" i="-7" bad="x" big="99999999999" b="ENABLED" o="1"/>)");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(ZevXmlIsElement(root, "root"));
    EXPECT_FALSE(ZevXmlIsElement(root, "Root"));
    EXPECT_EQ(ZevXmlGetAttribute(root, "a"), "text");
    EXPECT_EQ(ZevXmlGetAttribute(root, "missing"), "");
    EXPECT_EQ(ZevXmlGetAttribute(root, "missing", "fallback"), "fallback");
    EXPECT_TRUE(ZevXmlHasAttribute(root, "a"));
    EXPECT_FALSE(ZevXmlHasAttribute(root, "missing"));
    EXPECT_EQ(ZevXmlGetAttributeFloat(root, "f", 0.0f), 2.5f);
    EXPECT_EQ(ZevXmlGetAttributeFloat(root, "bad", 4.0f), 4.0f);
    EXPECT_EQ(ZevXmlGetAttributeInt(root, "i", 0), -7);
    EXPECT_EQ(ZevXmlGetAttributeInt(root, "big", 3), 3);
    EXPECT_EQ(ZevXmlGetAttributeInt(root, "missing", 5), 5);
    EXPECT_TRUE(ZevXmlGetAttributeBool(root, "b", false));
    // "1" is not a recognised boolean, so each of the two defaults comes back unchanged.
    EXPECT_FALSE(ZevXmlGetAttributeBool(root, "o", false));
    EXPECT_TRUE(ZevXmlGetAttributeBool(root, "o", true));
}

TEST(ZevXmlReaderTest, NumbersIgnoreTheLocale)
{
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
    ZevXmlReader reader;
    xmlNode* root = Read(reader, R"(<root f="1.5"/>)");
    const float value = ZevXmlGetAttributeFloat(root, "f", 0.0f);
    // Restored before the check, since the setting applies to the whole process and not just this
    // test.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(value, 1.5f);
}

TEST(ZevXmlReaderTest, ChildElementsInDocumentOrder)
{
    ZevXmlReader reader;
    xmlNode* root = Read(reader, "<root>text<a/><!-- note --><b/>more<c/></root>");
    std::string names;
    // The text and comment nodes between the elements are passed over, and null ends the loop
    // after c.
    for (xmlNode* child = ZevXmlFirstChildElement(root); child; child = ZevXmlNextElement(child))
        names += reinterpret_cast<const char*>(child->name);
    EXPECT_EQ(names, "abc");
    EXPECT_EQ(ZevXmlFirstChildElement(nullptr), nullptr);
}

TEST(ZevXmlReaderTest, ExternalEntitiesAreNotExpanded)
{
    const std::string secret = testing::TempDir() + "zev_xml_secret.txt";
    // The file is complete and closed at the end of this statement, before the parse.
    std::ofstream(secret) << "SECRET";
    const std::string text = "<!DOCTYPE root [<!ENTITY s SYSTEM \"file://" + secret + "\">]><root><a>&s;</a></root>";
    ZevXmlReader reader;
    xmlNode* root = Read(reader, text);
    ASSERT_NE(root, nullptr);
    xmlChar* content = xmlNodeGetContent(root);
    // The content may be null, which std::string does not accept, and is copied because it is
    // freed next.
    const std::string read = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    EXPECT_EQ(read.find("SECRET"), std::string::npos);
    // The file lies in the shared temporary folder, so the test removes it itself.
    std::remove(secret.c_str());
}

TEST(ZevXmlReaderTest, UnreadableInputGivesNullAndOneLine)
{
    ZevXmlReader reader;
    testing::internal::CaptureStdout();
    EXPECT_EQ(reader.ReadFile("/no/such/file.xml"), nullptr);
    EXPECT_EQ(Read(reader, "<open>"), nullptr);
    EXPECT_EQ(reader.ReadMemory(nullptr, 0, nullptr), nullptr);
    // One reader takes all three failures and prints one line for each. The unclosed element is
    // reported under the name given to ReadMemory, and a null name leaves the place empty.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: Cannot read file /no/such/file.xml\nError: Cannot read file memory.xml\n"
              "Error: Cannot read file \n");
}

} // namespace
