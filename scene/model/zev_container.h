#pragma once

// Containers bundle scene content to be swapped as one; a template
// describes what a container offers and lists the templates it extends.

#include "scene/core/zev_array.h"
#include "scene/core/zev_data_type.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_string.h"

class ZevContainerTemplate;

class ZevContainer : public ZevRegisteredClass<ZevContainer, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    // Also makes the template, named like the container; the template is
    // an independent object of the manager and outlives the container.
    void Construct(const ZevObject* cloneSource) override;
    void ConstructProperties(bool forceSet) override;

    // An existing child of that name is returned unchanged.
    ZevProperty AddDynamicProperty(const ZevString& name, const ZevDataType& type, const ZevString& label);
    ZevContainerTemplate* GetTemplate() const { return mTemplate; }

    ZevTypedProperty<ZevString> TemplateName;
    ZevTypedProperty<ZevString> TemplatePath;
    ZevTypedProperty<ZevString> TemplateVersion;
    ZevTypedProperty<ZevString> ViewName;

private:
    ZevContainerTemplate* mTemplate = nullptr;
};

class ZevContainerTemplate : public ZevRegisteredClass<ZevContainerTemplate, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    void Construct(const ZevObject* cloneSource) override;
    void ConstructProperties(bool forceSet) override;
    void Destruct(bool recursive) override;

    // Appends the "template" attribute of every "extends" element of every
    // "template" element under the root "templates" to the caller's array
    // (strings from ZevMalloc, owned by the array). The files named are
    // only listed, never opened; the file is parsed without network
    // access, and one with a document type declaration (the only place
    // entities can come from) yields nothing.
    void LoadTemplateFile(const char* path, ZevArray<ZevString*>& extendsPaths);

    void AddExtendsPath(const char* path);
    // Null outside 0 .. count-1.
    const char* GetExtendsPath(int index) const;
    int GetExtendsCount() const { return mExtendsPaths.GetCount(); }
    void ClearExtendsPaths();

    ZevTypedProperty<ZevString> ContainerTemplateName;
    ZevTypedProperty<ZevString> ContainerTemplatePath;
    ZevTypedProperty<ZevString> ContainerTemplatePackageName;
    ZevTypedProperty<ZevString> ContainerTemplateVersion;

private:
    void ReleaseDocument();

    // The last template file read, a libxml2 document.
    void** mDocumentHolder = nullptr;
    ZevArray<ZevString*> mExtendsPaths;
};
