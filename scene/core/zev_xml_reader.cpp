/*
 * Parses XML into a tree the reader owns and answers questions about its elements and attributes.
 * Both read methods drop the earlier tree, make a fresh parser context and meet in Finish, which
 * keeps the new tree or prints the error and frees everything. The remaining functions hold no
 * state: they step over nodes that are not elements, and turn attribute text into strings, numbers
 * or booleans through one short-lived copy.
 */
#include "scene/core/zev_xml_reader.h"
#include "scene/core/zev_xml_text.h"

#include <libxml/parser.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// No network, no DTD, no entity substitution: a document can name nothing
// outside itself. Errors are ours to report, not libxml2's to print.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// The attribute's text as libxml2 stores it, released on every way out.
class AttributeText {
public:
    // xmlGetNoNsProp hands out a copy the caller must free, or null when the attribute is missing.
    // A null node or name ends as null too, so callers need to test only Get().
    AttributeText(const xmlNode* node, const char* name)
        : mText(node && name ? xmlGetNoNsProp(node, ZevXmlText(name)) : nullptr)
    {
    }
    ~AttributeText() { xmlFree(mText); }
    // A copied object would free the same text twice.
    AttributeText(const AttributeText&) = delete;
    AttributeText& operator=(const AttributeText&) = delete;
    const char* Get() const { return reinterpret_cast<const char*>(mText); }

private:
    xmlChar* mText;
};

// What "%f" and "%d" skip and accept before the digits.
const char* SkipLead(const char* text)
{
    // std::from_chars takes neither leading white space nor a "+", so both are skipped for it.
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    // "+5" reads as 5, but "+-5" keeps its plus and so fails instead of reading as -5.
    if (*text == '+' && text[1] != '-')
        ++text;
    return text;
}

} // namespace

ZevXmlReader::ZevXmlReader() = default;

ZevXmlReader::~ZevXmlReader() { Free(); }

void ZevXmlReader::Free()
{
    if (mDocument)
        xmlFreeDoc(mDocument);
    // Cleared pointers let Free run again, as the destructor does after a failed read.
    mDocument = nullptr;
    if (mContext)
        xmlFreeParserCtxt(mContext);
    mContext = nullptr;
}

xmlNode* ZevXmlReader::Finish(xmlDoc* document, const char* name)
{
    // Stored before the root is checked, so that Free below also releases a document without a
    // root.
    mDocument = document;
    xmlNode* root = document ? xmlDocGetRootElement(document) : nullptr;
    if (!root) {
        std::printf("Error: ");
        std::printf("Cannot read file %s\n", name ? name : "");
        Free();
    }
    return root;
}

xmlNode* ZevXmlReader::ReadFile(const char* fileName)
{
    Free();
    mContext = xmlNewParserCtxt();
    xmlDoc* document =
        mContext && fileName ? xmlCtxtReadFile(mContext, fileName, nullptr, kParseOptions) : nullptr;
    return Finish(document, fileName);
}

xmlNode* ZevXmlReader::ReadMemory(const char* data, size_t size, const char* name)
{
    Free();
    mContext = xmlNewParserCtxt();
    xmlDoc* document = nullptr;
    // The library takes the size as an int; a larger one skips the parse and is reported as a
    // failed read.
    if (mContext && data && size <= static_cast<size_t>(INT32_MAX))
        document = xmlCtxtReadMemory(mContext, data, static_cast<int>(size), name, nullptr, kParseOptions);
    return Finish(document, name);
}

bool ZevXmlIsElement(const xmlNode* node, const char* name)
{
    // The type is tested first because libxml2 names text nodes "text", which would pass for an
    // element of that name. The name is the local one, without its namespace prefix.
    return node && name && node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, ZevXmlText(name)) == 0;
}

namespace {

xmlNode* ElementFrom(xmlNode* node)
{
    // Indented files have text nodes between their elements; these and comments are passed over. A
    // node that is an element already is returned itself.
    while (node && node->type != XML_ELEMENT_NODE)
        node = node->next;
    return node;
}

} // namespace

xmlNode* ZevXmlFirstChildElement(const xmlNode* node) { return node ? ElementFrom(node->children) : nullptr; }

xmlNode* ZevXmlNextElement(const xmlNode* node) { return node ? ElementFrom(node->next) : nullptr; }

bool ZevXmlHasAttribute(const xmlNode* node, const char* name)
{
    // A null namespace finds only attributes without one, matching what the attribute getters
    // read.
    return node && name && xmlHasNsProp(node, ZevXmlText(name), nullptr) != nullptr;
}

ZevString ZevXmlGetAttribute(const xmlNode* node, const char* name, const char* defaultText)
{
    const AttributeText text(node, name);
    // An attribute that is present but empty gives "", not the default.
    return ZevString(text.Get() ? text.Get() : defaultText);
}

namespace {

// A number as "%f" or "%d" reads it; the default when missing or unreadable.
template <typename T>
T NumberAttribute(const xmlNode* node, const char* name, T defaultValue)
{
    const AttributeText text(node, name);
    if (!text.Get())
        return defaultValue;
    const char* start = SkipLead(text.Get());
    T value{};
    // Reading stops at the first character that does not fit: "12px" gives 12, and "3.7" as an int
    // gives 3. Text without a number, or a number out of range for the type, gives the default.
    const auto result = std::from_chars(start, start + std::strlen(start), value);
    return result.ec == std::errc() ? value : defaultValue;
}

} // namespace

float ZevXmlGetAttributeFloat(const xmlNode* node, const char* name, float defaultValue)
{
    return NumberAttribute(node, name, defaultValue);
}

int ZevXmlGetAttributeInt(const xmlNode* node, const char* name, int defaultValue)
{
    return NumberAttribute(node, name, defaultValue);
}

bool ZevXmlGetAttributeBool(const xmlNode* node, const char* name, bool defaultValue)
{
    const AttributeText text(node, name);
    if (!text.Get())
        return defaultValue;
    // The whole text has to match: " true" with its space and "1" both give the default.
    for (const char* word : {"true", "on", "yes", "enabled"}) {
        if (strcasecmp(text.Get(), word) == 0)
            return true;
    }
    for (const char* word : {"false", "off", "no", "disabled"}) {
        if (strcasecmp(text.Get(), word) == 0)
            return false;
    }
    return defaultValue;
}
