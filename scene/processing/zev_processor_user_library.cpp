// The asset-library copier: which URLs it copies depends on where their
// files come from.

#include "scene/processing/zev_processor.h"

#include "scene/core/zev_external_ref_resolver.h"
#include "scene/core/zev_path.h"
#include "scene/model/zev_class_property.h"
#include "scene/model/zev_library.h"

namespace {

// The class test comes before the cast, so the static_cast is reached only once the class id has
// matched. A null document counts as not a system library.
bool IsSystemLibraryDocument(const ZevObject* document)
{
    return document && document->GetClassId().Is(ZevLibrary::ClassId) &&
           static_cast<const ZevLibrary*>(document)->IsSystemLibrary();
}

// Whether the document itself provides the file: a resolver without
// search folders looks only in the document's own folders.
bool DocumentProvides(const ZevObject* document, const ZevString& url)
{
    const ZevExternalRefResolver documentOnly;
    ZevString path;
    return documentOnly.ResolveUrlForDocument(url.Buffer(), document, path);
}

} // namespace

void ZevProcessorXRefCopyUserLibrary::ConstructProperties(bool force)
{
    using Type = ZevBuiltInDataType;
    ZevProcessorXRefCopy::ConstructProperties(force);
    // With the defaults, relative URLs are copied unless they belong to a system library, and
    // absolute ones are skipped.
    CopyAllAssets = ZevInitClassProperty(*this, Type::Bool, "CopyAllAssets", force, false);
    CopyExternalAssets = ZevInitClassProperty(*this, Type::Bool, "CopyExternalAssets", force, true);
    CopyAbsoluteUrlAssets = ZevInitClassProperty(*this, Type::Bool, "CopyAbsoluteUrlAssets", force, false);
}

bool ZevProcessorXRefCopyUserLibrary::IsCopyCandidate(ZevObject* object, const ZevProperty& property)
{
    // The base test comes first, so even CopyAllAssets cannot let through a property of another
    // type or an empty value.
    if (!ZevProcessorXRefCopy::IsCopyCandidate(object, property))
        return false;
    if (CopyAllAssets.Get())
        return true;
    const ZevString value = property.Get<ZevString>();
    if (value.IsEmpty())
        return false;
    // For an absolute URL this flag alone decides; the document and template tests below see only
    // relative values.
    if (!ZevPathUtils::IsRelative(value.Buffer()))
        return CopyAbsoluteUrlAssets.Get();
    const ZevObject* document = object ? object->GetDocument() : nullptr;
    // With external assets off, a relative URL is copied only if its own document provides the
    // file, and the system library tests are not reached.
    if (!CopyExternalAssets.Get())
        return DocumentProvides(document, value);
    if (IsSystemLibraryDocument(document))
        return false;
    return !IsInheritedFromSystemLibrary(object, property, value);
}

// Walks up the chain of templates while each still has a property of the same name and type.
bool ZevProcessorXRefCopyUserLibrary::IsInheritedFromSystemLibrary(const ZevObject* object,
                                                                   const ZevProperty& property,
                                                                   const ZevString& url)
{
    if (!object)
        return false;
    const ZevString name = property.GetName();
    const ZevDataType type = property.GetPropertyDataType();
    for (const ZevObject* source = object->GetPropertyTemplateObject(); source;
         source = source->GetPropertyTemplateObject()) {
        // The value is the object's own from the first template that lacks it.
        if (!source->FindProperty(name.Buffer(), type).IsValid())
            return false;
        const ZevObject* document = source->GetDocument();
        // Both conditions must hold at the same template. A system library that does not provide
        // the file does not end the walk; a template further up may still match.
        if (IsSystemLibraryDocument(document) && DocumentProvides(document, url))
            return true;
    }
    return false;
}
