/*
 * Builds the string properties of containers and their templates, and reads template files with
 * libxml2 to list the templates they extend. Constructing a container also creates its template
 * object. A template holds two separate resources: the parsed document, kept behind an allocated
 * holder until the next load or destruction, and its own list of extends paths. Loading a file
 * fills the caller's array and leaves the template's own list alone.
 */
#include "scene/model/zev_container.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_string_list.h"
#include "scene/model/zev_class_property.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <new>

namespace {

using Type = ZevBuiltInDataType;

bool IsElement(const xmlNode* node, const char* name)
{
    // The type is tested first because libxml2 also gives text and comment nodes a name. The
    // comparison is case sensitive.
    return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

ZevString* NewString(const char* text)
{
    // Built in ZevMalloc storage so that the arrays holding these strings can free them the
    // toolkit's way. Null text becomes an empty string; a null result means the allocation failed.
    void* storage = ZevMalloc(sizeof(ZevString));
    return storage ? new (storage) ZevString(text ? text : "") : nullptr;
}

} // namespace

// ---- container

void ZevContainer::ConstructProperties(bool force)
{
    ZevObject::ConstructProperties(force);
    const ZevString empty;
    TemplateName = ZevInitClassProperty(*this, Type::KString, "templateName", force, empty);
    TemplatePath = ZevInitClassProperty(*this, Type::KString, "templatePath", force, empty);
    TemplateVersion = ZevInitClassProperty(*this, Type::KString, "templateVersion", force, empty);
    ViewName = ZevInitClassProperty(*this, Type::KString, "viewName", force, empty);
}

void ZevContainer::Construct(const ZevObject* cloneSource)
{
    ZevObject::Construct(cloneSource);
    // Runs after the base Construct, since the template takes its name from this object.
    mTemplate = ZevContainerTemplate::Create(GetManagerInterface(), GetName());
}

ZevProperty ZevContainer::AddDynamicProperty(const ZevString& name, const ZevDataType& type, const ZevString& label)
{
    return ZevProperty::Create(GetRootProperty(), type, name.Buffer(), label.Buffer(), true);
}

// ---- template

void ZevContainerTemplate::ConstructProperties(bool force)
{
    ZevObject::ConstructProperties(force);
    const ZevString empty;
    ContainerTemplateName = ZevInitClassProperty(*this, Type::KString, "containerTemplateName", force, empty);
    ContainerTemplatePath = ZevInitClassProperty(*this, Type::KString, "containerTemplatePath", force, empty);
    ContainerTemplatePackageName =
        ZevInitClassProperty(*this, Type::KString, "containerTemplatePackageName", force, empty);
    ContainerTemplateVersion = ZevInitClassProperty(*this, Type::KString, "containerTemplateVersion", force, empty);
}

void ZevContainerTemplate::Construct(const ZevObject* cloneSource)
{
    ZevObject::Construct(cloneSource);
    // If this allocation fails the holder stays null, and LoadTemplateFile then returns without
    // reading anything.
    mDocumentHolder = static_cast<void**>(ZevMalloc(sizeof(void*)));
    if (mDocumentHolder)
        *mDocumentHolder = nullptr;
}

void ZevContainerTemplate::ReleaseDocument()
{
    if (mDocumentHolder && *mDocumentHolder) {
        xmlFreeDoc(static_cast<xmlDoc*>(*mDocumentHolder));
        *mDocumentHolder = nullptr;
    }
}

void ZevContainerTemplate::Destruct(bool recursive)
{
    // The document goes before the holder, because the holder is the sole pointer to it.
    ReleaseDocument();
    ZevFree(mDocumentHolder);
    mDocumentHolder = nullptr;
    ClearExtendsPaths();
    ZevObject::Destruct(recursive);
}

void ZevContainerTemplate::LoadTemplateFile(const char* path, ZevArray<ZevString*>& extendsPaths)
{
    if (!mDocumentHolder || !path)
        return;
    // Happens before the parse, so a failed load leaves no document rather than the previous one.
    ReleaseDocument();
    // Outside bytes: no network, no entity substitution, no DTD loading.
    xmlDoc* document = xmlReadFile(path, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // A subset means the file had a document type declaration. Dropping the document makes root
    // null below, and the method returns with the array unchanged.
    if (document && (document->intSubset || document->extSubset)) {
        xmlFreeDoc(document);
        document = nullptr;
    }
    *mDocumentHolder = document;
    const xmlNode* root = document ? xmlDocGetRootElement(document) : nullptr;
    if (!root || !IsElement(root, "templates"))
        return;
    // Just direct children count: an extends element nested deeper inside a template is passed
    // over.
    for (const xmlNode* entry = root->children; entry; entry = entry->next) {
        if (!IsElement(entry, "template"))
            continue;
        for (const xmlNode* extends = entry->children; extends; extends = extends->next) {
            if (!IsElement(extends, "extends"))
                continue;
            // xmlGetProp returns a copy that must go back through xmlFree. A missing attribute
            // gives null, which NewString turns into an empty entry instead of skipping the
            // element.
            xmlChar* value = xmlGetProp(extends, reinterpret_cast<const xmlChar*>("template"));
            if (ZevString* text = NewString(reinterpret_cast<const char*>(value)))
                extendsPaths.Add(text);
            if (value)
                xmlFree(value);
        }
    }
}

void ZevContainerTemplate::AddExtendsPath(const char* path)
{
    if (ZevString* text = NewString(path))
        mExtendsPaths.Add(text);
}

const char* ZevContainerTemplate::GetExtendsPath(int index) const
{
    ZevString* const* path = mExtendsPaths.GetAt(index);
    // GetAt answers null for a bad index, which is tested before the stored pointer is followed.
    return path ? (*path)->Buffer() : nullptr;
}

void ZevContainerTemplate::ClearExtendsPaths() { ZevArrayDeleteAll(mExtendsPaths); }
