/*
 * Parses XML from a file or memory through libxml2, moves through the resulting tree and converts
 * attributes to C++ types. Each read filters its options through SafeParseOptions and hands the
 * result to DocumentElementOf, so callers hold just the root element and reach the document
 * through it for freeing. Typed attribute reads take the text through XmlAttributeText, which
 * releases the library's copy, and the numeric ones share NumberAttribute.
 */
#include "scene/core/zev_xml_document_helper.h"
#include "scene/core/zev_xml_text.h"

#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// What no caller may switch on: entity expansion, DTD loading and
// validation, XInclude and the lifted size limits.
constexpr int kRefusedParseOptions =
    XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_DTDVALID | XML_PARSE_XINCLUDE | XML_PARSE_HUGE;
// Blocks network access and mutes the library's own messages, so the one text printed for a failed
// file read comes from ReportError.
constexpr int kForcedParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Clearing comes before adding, and other flags pass through: XML_PARSE_NOENT with
// XML_PARSE_NOBLANKS leaves XML_PARSE_NOBLANKS plus the forced ones.
int SafeParseOptions(int options) { return (options & ~kRefusedParseOptions) | kForcedParseOptions; }

// The document element, or null with the document freed.
xmlNode* DocumentElementOf(xmlDoc* document)
{
    // Callers receive just the element, so a document without one has to be freed here; nobody
    // could reach it later.
    xmlNode* root = document ? xmlDocGetRootElement(document) : nullptr;
    if (!root && document)
        xmlFreeDoc(document);
    return root;
}

// The attribute's text as libxml2 stores it, released on every way out.
class XmlAttributeText {
public:
    // xmlGetNoNsProp returns an allocated copy, or null when the attribute is absent, and finds
    // attributes without a namespace. Copying this object is disabled because two owners would
    // free the same text twice.
    XmlAttributeText(const xmlNode* node, const char* name)
        : mText(node && name ? xmlGetNoNsProp(node, ZevXmlText(name)) : nullptr)
    {
    }
    ~XmlAttributeText() { xmlFree(mText); }
    XmlAttributeText(const XmlAttributeText&) = delete;
    XmlAttributeText& operator=(const XmlAttributeText&) = delete;
    const char* Get() const { return ZevPlainText(mText); }

private:
    xmlChar* mText;
};

// What "%f" and "%d" skip and accept before the digits.
const char* SkipNumberLead(const char* text)
{
    // The range from tab to carriage return takes in line feed, vertical tab and form feed as
    // well.
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    // std::from_chars rejects a leading plus, so it is stepped over. Before a minus it stays,
    // which makes "+-5" unreadable instead of -5.
    if (*text == '+' && text[1] != '-')
        ++text;
    return text;
}

// Parsing stops at the first character that does not fit: as an int, "12px" gives 12 and "3.7"
// gives 3. An empty value, "abc" or a number outside the range of T gives the default. The
// floating-point types also accept "inf" and "nan", so callers may receive non-finite values.
template <typename T>
T NumberAttribute(const xmlNode* node, const char* name, T defaultValue)
{
    const XmlAttributeText text(node, name);
    if (!text.Get())
        return defaultValue;
    const char* start = SkipNumberLead(text.Get());
    T value{};
    const auto result = std::from_chars(start, start + std::strlen(start), value);
    return result.ec == std::errc() ? value : defaultValue;
}

// Starts with the node itself and skips text, comments and other non-elements; the white space
// between elements is a text node too.
xmlNode* FirstElementFrom(xmlNode* node)
{
    while (node && node->type != XML_ELEMENT_NODE)
        node = node->next;
    return node;
}

} // namespace

// ---- reading

xmlNode* XmlDocumentHelper::ReadFile(const char* path, int options, xmlParserCtxt* context)
{
    // A null path leaves the document null and so ends in the same error message as an unreadable
    // file. A context that is passed in remains the caller's to free.
    xmlDoc* document = nullptr;
    if (path) {
        const int safe = SafeParseOptions(options);
        document = context ? xmlCtxtReadFile(context, path, nullptr, safe) : xmlReadFile(path, nullptr, safe);
    }
    xmlNode* root = DocumentElementOf(document);
    if (!root)
        ReportError("Cannot read file %s", path ? path : "");
    return root;
}

xmlNode* XmlDocumentHelper::ReadString(const char* text, int options, xmlParserCtxt* context)
{
    return text ? ReadMemory(text, std::strlen(text), options, context) : nullptr;
}

xmlNode* XmlDocumentHelper::ReadMemory(const char* data, size_t size, int options, xmlParserCtxt* context)
{
    // libxml2 takes the length as an int, so a larger size must be refused before the cast below.
    if (!data || size > static_cast<size_t>(INT_MAX))
        return nullptr;
    const int safe = SafeParseOptions(options);
    const int length = static_cast<int>(size);
    xmlDoc* document = context ? xmlCtxtReadMemory(context, data, length, nullptr, nullptr, safe)
                               : xmlReadMemory(data, length, nullptr, nullptr, safe);
    return DocumentElementOf(document);
}

// Frees the whole tree, whichever of its nodes is passed, so every pointer into that document
// becomes invalid. A node without a document is left alone.
void XmlDocumentHelper::FreeDocumentOf(xmlNode* node)
{
    if (node && node->doc)
        xmlFreeDoc(node->doc);
}

void XmlDocumentHelper::FreeDocument(xmlDoc* document)
{
    if (document)
        xmlFreeDoc(document);
}

// Iterative, so a deep document cannot exhaust the stack.
void XmlDocumentHelper::Walk(xmlNode* node, WalkCallback callback, void* userData)
{
    if (!node || !callback)
        return;
    xmlNode* current = node;
    // The node is read again after the callback returns, so the callback may change its children
    // but must not free the node itself.
    for (;;) {
        // Entity references lead into the entity's declaration, not the document.
        const bool descend = callback(current, userData) && current->type != XML_ENTITY_REF_NODE;
        if (descend && current->children) {
            current = current->children;
            continue;
        }
        // Climbs until an ancestor has a next sibling. If a holds b and d, and b holds c, the walk
        // goes a, b, c, climbs back to b and moves on to d. Stopping at the start node keeps its
        // own siblings out of the walk.
        while (current != node && !current->next)
            current = current->parent;
        if (current == node)
            return;
        current = current->next;
    }
}

// Does not look at the node type, and libxml2 names its text nodes "text"; callers that want
// elements check the type themselves.
bool XmlDocumentHelper::IsNamed(const xmlNode* node, const char* name)
{
    return node && name && node->name && xmlStrcmp(node->name, ZevXmlText(name)) == 0;
}

xmlNode* XmlDocumentHelper::FirstChildElement(const xmlNode* node)
{
    return node ? FirstElementFrom(node->children) : nullptr;
}

xmlNode* XmlDocumentHelper::NextElement(const xmlNode* node) { return node ? FirstElementFrom(node->next) : nullptr; }

xmlNode* XmlDocumentHelper::FindChild(const xmlNode* node, const char* name)
{
    for (xmlNode* child = FirstChildElement(node); child; child = NextElement(child)) {
        if (IsNamed(child, name))
            return child;
    }
    return nullptr;
}

xmlNode* XmlDocumentHelper::FindSelfOrChild(xmlNode* node, const char* name)
{
    // The type test keeps a text node from matching the name "text".
    if (node && node->type == XML_ELEMENT_NODE && IsNamed(node, name))
        return node;
    return FindChild(node, name);
}

// ---- attributes

bool XmlDocumentHelper::HasAttribute(const xmlNode* element, const char* name)
{
    // The null namespace matches the way XmlAttributeText looks attributes up.
    return element && name && xmlHasNsProp(element, ZevXmlText(name), nullptr) != nullptr;
}

ZevString XmlDocumentHelper::GetStringAttribute(const xmlNode* element, const char* name, const char* defaultText)
{
    const XmlAttributeText text(element, name);
    // An attribute that is present but empty gives an empty string, not the default.
    if (text.Get())
        return ZevString(text.Get());
    return ZevString(defaultText ? defaultText : "");
}

int XmlDocumentHelper::GetIntAttribute(const xmlNode* element, const char* name, int defaultValue)
{
    return NumberAttribute(element, name, defaultValue);
}

float XmlDocumentHelper::GetFloatAttribute(const xmlNode* element, const char* name, float defaultValue)
{
    return NumberAttribute(element, name, defaultValue);
}

double XmlDocumentHelper::GetDoubleAttribute(const xmlNode* element, const char* name, double defaultValue)
{
    return NumberAttribute(element, name, defaultValue);
}

bool XmlDocumentHelper::GetBoolAttribute(const xmlNode* element, const char* name, bool defaultValue)
{
    const XmlAttributeText text(element, name);
    if (!text.Get())
        return defaultValue;
    // The whole value must match: "true" with a blank before it, or "1", gives the default.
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

bool XmlDocumentHelper::SetAttribute(xmlNode* element, const char* name, const char* value)
{
    if (!element || !name || !value)
        return false;
    return xmlSetProp(element, ZevXmlText(name), ZevXmlText(value)) != nullptr;
}

// Text from outside belongs in the arguments, not in format, where a percent sign would be taken
// as a conversion.
void XmlDocumentHelper::ReportError(const char* format, ...)
{
    std::printf("Error: ");
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format ? format : "", arguments);
    va_end(arguments);
    std::printf("\n");
}
