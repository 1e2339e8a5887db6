// Finding child elements, attributes and "#" references in the libxml2 tree.

#include "scene/formats/collada/collada_support.h"

#include "scene/core/zev_xml_text.h"

#include <cstddef>
#include <cstring>

namespace {

// The first bytes decide most comparisons of names: only a match on them
// goes on to the whole text.
bool SameName(const xmlChar* held, const char* name)
{
    const char* text = ZevPlainText(held);
    return text[0] == name[0] && std::strcmp(text, name) == 0;
}

bool IsElementNamed(const xmlNode* node, const char* name)
{
    return node && node->type == XML_ELEMENT_NODE && name && SameName(node->name, name);
}

// An attribute's value: read in place when it is one text node (what
// libxml2 would copy), else libxml2's own copy (entity references, default
// values a document type declares), released on every way out.
class ColladaAttributeCopy {
public:
    ColladaAttributeCopy(const xmlNode* element, const char* name)
    {
        // Anything else, and a missing attribute a declaration may default,
        // is libxml2's copy.
        if (!FindInPlace(element, name, mInPlace))
            mText = xmlGetProp(element, ZevXmlText(name));
    }
    // False when only libxml2 can tell; else text is the value in place
    // or null when there is none.
    static bool FindInPlace(const xmlNode* element, const char* name, const char*& text)
    {
        text = nullptr;
        if (!element || !name || element->type != XML_ELEMENT_NODE)
            return true;
        const xmlAttr* attribute = element->properties;
        while (attribute && !(attribute->name && SameName(attribute->name, name)))
            attribute = attribute->next;
        if (!attribute)
            return !element->doc || (!element->doc->intSubset && !element->doc->extSubset);
        const xmlNode* value = attribute->children;
        if (!value) {
            text = "";
            return true;
        }
        if (!value->next && (value->type == XML_TEXT_NODE || value->type == XML_CDATA_SECTION_NODE) &&
            value->content) {
            text = ZevPlainText(value->content);
            return true;
        }
        return false;
    }
    ~ColladaAttributeCopy() { xmlFree(mText); }
    ColladaAttributeCopy(const ColladaAttributeCopy&) = delete;
    ColladaAttributeCopy& operator=(const ColladaAttributeCopy&) = delete;
    const char* Get() const { return mInPlace ? mInPlace : ZevPlainText(mText); }

private:
    const char* mInPlace = nullptr;
    xmlChar* mText = nullptr;
};

// The text after the first "#"; empty when there is none.
ZevString ColladaAfterHash(const ZevString& text, ZevString* before)
{
    const int hash = text.Find('#');
    if (hash < 0)
        return ZevString();
    if (before)
        *before = text.Left(static_cast<size_t>(hash));
    return text.Mid(static_cast<size_t>(hash) + 1);
}

} // namespace

xmlNode* ColladaSupport::FindChildElement(const xmlNode* parent, const char* name, const xmlNode* after)
{
    if (!parent)
        return nullptr;
    for (xmlNode* child = after ? after->next : parent->children; child; child = child->next) {
        if (IsElementNamed(child, name))
            return child;
    }
    return nullptr;
}

xmlNode* ColladaSupport::FindChildByAttribute(const xmlNode* parent, const char* attribute, const char* value,
                                              const char* missingText)
{
    if (!parent || !attribute)
        return nullptr;
    for (xmlNode* child = parent->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const ColladaAttributeCopy copy(child, attribute);
        const char* compared = copy.Get() ? copy.Get() : missingText;
        if (compared && value && std::strcmp(compared, value) == 0)
            return child;
    }
    return nullptr;
}

ZevString ColladaSupport::GetAttribute(const xmlNode* element, const char* name)
{
    const ColladaAttributeCopy copy(element, name);
    return copy.Get() ? ZevString(copy.Get()) : ZevString();
}

bool ColladaSupport::AttributeEquals(const xmlNode* element, const char* name, const char* text)
{
    const ColladaAttributeCopy copy(element, name);
    return copy.Get() && text && std::strcmp(copy.Get(), text) == 0;
}

bool ColladaSupport::AttributeInPlace(const xmlNode* element, const char* name, const char*& text)
{
    return ColladaAttributeCopy::FindInPlace(element, name, text);
}

int ColladaSupport::IntAttribute(const xmlNode* element, const char* name, int fallback)
{
    const ColladaAttributeCopy copy(element, name);
    int value = fallback;
    if (!copy.Get() || !*copy.Get() || !ParseInt(copy.Get(), value))
        return fallback;
    return value;
}

void ColladaSupport::GetElementName(const xmlNode* element, ZevString& name)
{
    if (element)
        name = ZevPlainText(element->name);
}

void ColladaSupport::CollectChildren(const xmlNode* element, const char* name, ZevArray<xmlNode*>& children)
{
    if (!element)
        return;
    for (xmlNode* child = element->children; child; child = child->next) {
        if (IsElementNamed(child, name))
            children.Add(child);
    }
}

void ColladaSupport::CollectChildrenNamedIn(const xmlNode* element, const ColladaNameSet& names,
                                            ZevArray<xmlNode*>& children)
{
    if (!element)
        return;
    for (xmlNode* child = element->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && names.Find(ZevString(ZevPlainText(child->name))))
            children.Add(child);
    }
}

void ColladaSupport::CollectDescendants(const xmlNode* element, const char* name, ZevArray<xmlNode*>& found)
{
    if (name)
        CollectDescendantsNamed(element, {name, nullptr, nullptr}, {&found, nullptr, nullptr});
}

void ColladaSupport::CollectDescendantsNamed(const xmlNode* element, const char* const (&names)[3],
                                             ZevArray<xmlNode*>* const (&lists)[3])
{
    if (!element)
        return;
    // An explicit walk: a deeply nested document must not exhaust the stack.
    for (const xmlNode* node = NextInTree(element, element); node; node = NextInTree(node, element)) {
        for (int i = 0; i < 3 && node->name; ++i) {
            if (names[i] && SameName(node->name, names[i])) {
                lists[i]->Add(const_cast<xmlNode*>(node));
                break;
            }
        }
    }
}

xmlNode* ColladaSupport::NextInTree(const xmlNode* node, const xmlNode* root)
{
    // An entity reference's children belong to the entity, not the tree.
    if (node->children && node->type != XML_ENTITY_REF_NODE)
        return node->children;
    while (node && node != root && !node->next)
        node = node->parent;
    return node && node != root ? node->next : nullptr;
}

xmlNode* ColladaSupport::FindTechnique(const xmlNode* element, const char* profile)
{
    if (!element)
        return nullptr;
    for (xmlNode* child = element->children; child; child = child->next) {
        if (IsElementNamed(child, "technique") && AttributeEquals(child, "profile", profile))
            return child;
    }
    return nullptr;
}

xmlNode* ColladaSupport::FindCommonAccessor(const xmlNode* element)
{
    return FindChildElement(FindChildElement(element, "technique_common"), "accessor");
}

ZevString ColladaSupport::GetUrlReference(const xmlNode* element, ZevString& documentPart)
{
    documentPart.Clear();
    return ColladaAfterHash(GetAttribute(element, "url"), &documentPart);
}

ZevString ColladaSupport::GetSourceReference(const xmlNode* element)
{
    return ColladaAfterHash(GetAttribute(element, "source"), nullptr);
}

ZevString ColladaSupport::GetTargetReference(const xmlNode* element)
{
    const ZevString target = GetAttribute(element, "target");
    return target.Find('#') < 0 ? target : ColladaAfterHash(target, nullptr);
}

ZevString ColladaSupport::GetElementText(const xmlNode* element)
{
    if (!element)
        return ZevString();
    // One text node is the whole content: read in place.
    const xmlNode* child = element->children;
    if (element->type == XML_ELEMENT_NODE && child && !child->next &&
        (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE))
        return ZevString(child->content ? ZevPlainText(child->content) : "");
    xmlChar* content = xmlNodeGetContent(element);
    ZevString text(content ? ZevPlainText(content) : "");
    xmlFree(content);
    return text;
}

bool ColladaSupport::IsNamed(const xmlNode* element, const char* name)
{
    return element && name && SameName(element->name, name);
}

// Past 65,535 libxml2 keeps lines only on text nodes, each at the line
// where it ends: the text before the element ends where the element starts
// (xmlGetLineNo would take the text after).
long ColladaSupport::LineOf(const xmlNode* element)
{
    constexpr unsigned short kLineKept = 65535;
    const xmlNode* before = element->prev;
    if (element->line == kLineKept && before && before->type == XML_TEXT_NODE && before->psvi)
        return static_cast<long>(reinterpret_cast<std::ptrdiff_t>(before->psvi));
    return xmlGetLineNo(element);
}

ZevString ColladaSupport::FirstWord(const xmlNode* element)
{
    ZevString word;
    ParseToken(GetElementText(element), word);
    return word;
}

double ColladaSupport::ElementReal(const xmlNode* element)
{
    double value = 0.0;
    ParseDouble(GetElementText(element), value);
    return value;
}

xmlNode* ColladaSupport::NewChild(xmlNode* parent, const char* name, const char* text)
{
    xmlNode* child = parent ? xmlNewChild(parent, nullptr, ZevXmlText(name), nullptr) : nullptr;
    // The text as it is, never read as markup: the save escapes it.
    if (child && text && *text)
        xmlNodeAddContent(child, ZevXmlText(text));
    return child;
}

void ColladaSupport::SetAttribute(xmlNode* element, const char* name, const char* value)
{
    if (element)
        xmlNewProp(element, ZevXmlText(name), ZevXmlText(value));
}
