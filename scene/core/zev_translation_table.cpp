/*
 * Loads XLIFF text into a map of translations and writes that map back out. Loading walks the XML
 * tree with one LoadState shared by all callbacks: a trans-unit sets the id, its source sets the
 * source text, and its target completes the entry through AddEntry, so a source must come before
 * its target. AddEntry interns the texts first, because the map holds bare pointers, and lookups
 * go through FindEntry. Saving iterates the same map and writes source before target, the order
 * that loading needs.
 */
#include "scene/core/zev_translation_table.h"
#include "scene/core/zev_xml_text.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_xml_document_helper.h"
#include "scene/core/zev_xml_document_writer.h"

#include <libxml/parser.h>

#include <new>

namespace {

// Attribute text owned by libxml2, released on every way out.
class XmlText {
public:
    explicit XmlText(xmlChar* text) : mText(text) {}
    ~XmlText() { xmlFree(mText); }
    XmlText(const XmlText&) = delete;
    XmlText& operator=(const XmlText&) = delete;

    bool IsEmpty() const { return !mText || !*mText; }
    const char* Get() const { return mText ? ZevPlainText(mText) : ""; }
    // A missing attribute equals nothing, not even an empty string.
    bool EqualsNoCase(const char* other) const { return mText && xmlStrcasecmp(mText, ZevXmlText(other)) == 0; }

private:
    xmlChar* mText;
};

bool IsElement(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, ZevXmlText(name)) == 0;
}

// XmlText cannot be copied, so the result is built directly in the caller's variable.
XmlText LangOf(xmlNode* node) { return XmlText(xmlGetNsProp(node, ZevXmlText("lang"), XML_XML_NAMESPACE)); }

// Reads only the first child, so text that follows a nested element is not seen. Null when the
// element is empty or starts with another element.
const char* FirstChildText(const xmlNode* node)
{
    const xmlNode* child = node->children;
    return child && child->type == XML_TEXT_NODE && child->content ? ZevPlainText(child->content) : nullptr;
}

struct LoadState {
    ZevTranslationTable* table;
    ZevString id;
    ZevString source;
};

bool VisitXliffNode(xmlNode* node, void* userData)
{
    auto& state = *static_cast<LoadState*>(userData);
    const char* language = state.table->GetLanguage();
    if (IsElement(node, "file")) {
        XmlText sourceLanguage(xmlGetProp(node, ZevXmlText("source-language")));
        XmlText targetLanguage(xmlGetProp(node, ZevXmlText("target-language")));
        // For a "de" table, en to fr is refused, while en with no target language is accepted. A
        // missing source language is refused.
        return sourceLanguage.EqualsNoCase("en") && (targetLanguage.IsEmpty() || targetLanguage.EqualsNoCase(language));
    }
    if (IsElement(node, "trans-unit")) {
        XmlText id(xmlGetProp(node, ZevXmlText("id")));
        // A missing id becomes "", which also drops the id of the previous unit.
        state.id = id.Get();
        // Each unit starts without a source, so a unit cannot pick up the
        // source text of the one before it.
        state.source.Clear();
        return true;
    }
    if (IsElement(node, "source")) {
        XmlText lang = LangOf(node);
        // With the source cleared, the unit's target can still be stored under its id.
        if (!lang.IsEmpty() && !lang.EqualsNoCase("en"))
            state.source.Clear();
        else if (const char* text = FirstChildText(node))
            state.source = text;
        return true;
    }
    if (IsElement(node, "target")) {
        if (state.id.IsEmpty() && state.source.IsEmpty())
            return true;
        XmlText lang = LangOf(node);
        const char* text = FirstChildText(node);
        // A second matching target in the same unit has the same key, so it replaces the first.
        if ((lang.IsEmpty() || lang.EqualsNoCase(language)) && text)
            state.table->AddEntry(state.id, state.source, text);
        return true;
    }
    return true;
}

}  // namespace

ZevTranslationTable* ZevTranslationTable::Create(const char* language)
{
    return new (ZevMalloc(sizeof(ZevTranslationTable))) ZevTranslationTable(language);
}

ZevTranslationTable* ZevTranslationTable::CreateFromFile(const char* language, const char* path)
{
    ZevTranslationTable* table = Create(language);
    if (!table->LoadXliff(path)) {
        table->Destroy();
        return nullptr;
    }
    return table;
}

void ZevTranslationTable::Destroy()
{
    // Create uses placement new on ZevMalloc memory, so destruction and release are two separate
    // steps here, and plain delete must not be used.
    this->~ZevTranslationTable();
    ZevFree(this);
}

ZevTranslationTable::ZevTranslationTable(const char* language) : mLanguage(language) {}

const ZevTranslationTable::Entry* ZevTranslationTable::FindEntry(const char* key) const
{
    // TextLess calls strcmp, which must not get null. Empty keys are never stored.
    if (!key || !*key)
        return nullptr;
    const auto* node = mEntries.Find(key);
    return node ? &node->value : nullptr;
}

const char* ZevTranslationTable::Translate(const char* id, const char* defaultText) const
{
    if (const Entry* entry = FindEntry(id))
        return entry->target;
    return defaultText ? defaultText : id;
}

bool ZevTranslationTable::Has(const char* id) const { return FindEntry(id) != nullptr; }

const char* ZevTranslationTable::Intern(const char* text)
{
    // The node is used whether or not the text was new, so equal texts share one pointer.
    return mPool.Insert(ZevString(text), 0).node->key.Buffer();
}

bool ZevTranslationTable::AddEntry(const char* id, const char* source, const char* target)
{
    if (!target)
        return false;
    const char* pooledTarget = Intern(target);
    // The literal "" lives for the whole program, so it needs no pooling.
    const char* pooledId = (id && *id) ? Intern(id) : "";
    const char* pooledSource = (source && *source) ? Intern(source) : "";
    const char* key = *pooledId ? pooledId : pooledSource;
    if (!*key)
        return true;
    const auto result = mEntries.Insert(key, Entry{pooledSource, pooledTarget});
    if (!result.inserted) {
        result.node->key = key;
        result.node->value = Entry{pooledSource, pooledTarget};
    }
    return true;
}

bool ZevTranslationTable::GetEntry(int index, ZevString* key, ZevString* source, ZevString* target) const
{
    if (index < 0 || index >= GetEntryCount())
        return false;
    // Walks from the first entry, so the cost grows with the index.
    auto node = mEntries.First();
    for (int i = 0; i < index; ++i)
        node = mEntries.Next(node);
    if (key)
        *key = node->key;
    if (source)
        *source = node->value.source;
    if (target)
        *target = node->value.target;
    return true;
}

bool ZevTranslationTable::LoadXliff(const char* path)
{
    if (!path || !ZevFileUtils::Exist(path))
        return false;
    const XmlDocumentHolder root(XmlDocumentHelper::ReadFile(path));
    if (!root.Get())
        return false;
    // Entries are added to those already in the table; equal keys take the newly loaded texts.
    LoadState state{this, ZevString(), ZevString()};
    XmlDocumentHelper::Walk(root.Get(), VisitXliffNode, &state);
    return true;
}

bool ZevTranslationTable::SaveXliff(const char* path) const
{
    if (!path || !*path)
        return false;
    XmlDocumentWriter writer;
    writer.BeginElement("xliff");
    writer.AddAttribute("version", "1.2");
    writer.AddAttribute("xmlns", "urn:oasis:names:tc:xliff:document:1.2");
    writer.BeginElement("file");
    writer.AddAttribute("source-language", "en");
    writer.AddAttribute("target-language", GetLanguage());
    writer.AddAttribute("datatype", "ZEV");
    writer.BeginElement("body");
    for (auto node = mEntries.First(); node; node = mEntries.Next(node)) {
        writer.BeginElement("trans-unit");
        // An entry keyed by its source is written with that text as id, so it keeps its key when
        // loaded again.
        if (*node->key)
            writer.AddAttribute("id", node->key);
        if (*node->value.source)
            writer.AddElement("source", node->value.source);
        writer.AddElement("target", node->value.target);
        writer.EndElement();
    }
    // Closes body, file and xliff, in that order.
    writer.EndElement();
    writer.EndElement();
    writer.EndElement();
    return writer.IsValid() && writer.Save(path);
}
