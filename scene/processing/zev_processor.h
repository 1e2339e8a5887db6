#pragma once

// Processors walk a collection (a scene, document or library) and act on
// each object: copying the files that objects name, or collecting shader
// dependencies (zev_processor_shader_dependency.h).

#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_string.h"

#include <map>
#include <string>

// Per owner object (by identity), per property (by hierarchical name): the
// value before a copier first rewrote it. The first record of a property is
// never replaced.
using ZevTrackedPropertyMap = std::map<ZevObject*, std::map<std::string, ZevString>>;

class ZevProcessor : public ZevRegisteredClass<ZevProcessor, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    virtual bool BeginCollection(ZevObject* /*collection*/) { return true; }
    virtual bool EndCollection(ZevObject* /*collection*/) { return true; }
    virtual bool HandleObject(ZevObject* /*object*/) { return false; }
    // Every member in connection order; stops at the first gap.
    virtual bool WalkCollection(ZevObject* collection);

    // Begin, walk, end; false when Begin refuses.
    bool ApplyToCollection(ZevObject* collection);
    bool ApplyToObject(ZevObject* object) { return HandleObject(object); }
    bool ProcessObject(ZevObject* object) { return HandleObject(object); }
};

// Copies the files named by the "XRefUrl" properties of the objects it
// handles into "OutputDirectory" and rewrites the properties to name the
// copies: a relative URL keeps its sub-folders below the output folder, an
// absolute one keeps only its file name. URLs come from files, so a copy
// lands only inside the output folder, never through a symbolic link on
// the way, and is written beside its target and renamed over it. A copy
// that fails or is refused leaves the URL's text as it was.
class ZevProcessorXRefCopy : public ZevRegisteredClass<ZevProcessorXRefCopy, ZevProcessor> {
public:
    // Told of every URL that does not resolve; not owned.
    class UnresolvedUrlCallback {
    public:
        virtual ~UnresolvedUrlCallback() = default;
        virtual void operator()(const ZevString& url, const ZevProperty& property) = 0;
    };
    using TrackedProperties = ZevTrackedPropertyMap;

    using ZevRegisteredClass::ZevRegisteredClass;

    void Construct(const ZevObject* cloneSource) override;

    void ConstructProperties(bool forceSet) override;
    // Makes the output folder; false when it does not exist afterwards.
    bool BeginCollection(ZevObject* collection) override;
    bool HandleObject(ZevObject* object) override;
    // An "XRefUrl" property (not a derived type) with a value.
    virtual bool IsCopyCandidate(ZevObject* object, const ZevProperty& property);

    // Whether a copy is due: forced, missing, or different time or size.
    bool NeedsCopy(const char* target, const char* source);
    const ZevTrackedPropertyMap& GetTrackedProperties() const { return mTracked; }
    // Every tracked property back to its recorded value; the records stay.
    void RevertTrackedProperties();

    UnresolvedUrlCallback* mUnresolvedUrlCallback = nullptr;

    ZevTypedProperty<ZevString> OutputDirectory;
    ZevTypedProperty<bool> UpdateProperties;
    ZevTypedProperty<bool> TrackUpdatedProperties;
    ZevTypedProperty<bool> ForceCopy;
    ZevTypedProperty<bool> CopyFileTimes;

protected:
    // Copies the files of every URL of the property and rewrites it.
    void CopyPropertyFiles(ZevProperty& property);

private:
    // Copies the source to the name below the output folder; false when
    // the copy fails or the name would leave the folder.
    bool CopyIntoOutput(const ZevString& outputName, const ZevString& source);
    void ReportFailedCopy(const ZevProperty& property, const ZevString& source, const ZevString& target);

    ZevTrackedPropertyMap mTracked;
};

// The copier of asset libraries: which URLs are worth a copy depends on
// where the file comes from.
class ZevProcessorXRefCopyUserLibrary
    : public ZevRegisteredClass<ZevProcessorXRefCopyUserLibrary, ZevProcessorXRefCopy> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    void ConstructProperties(bool forceSet) override;
    // Everything with "CopyAllAssets"; absolute URLs by
    // "CopyAbsoluteUrlAssets"; relative ones, without "CopyExternalAssets",
    // only when the object's document provides the file, and with it unless
    // the value is inherited from a system library that provides it.
    bool IsCopyCandidate(ZevObject* object, const ZevProperty& property) override;

    ZevTypedProperty<bool> CopyAllAssets;
    ZevTypedProperty<bool> CopyExternalAssets;
    ZevTypedProperty<bool> CopyAbsoluteUrlAssets;

private:
    // Whether the URL reaches the object through a property template that
    // lives in a system library providing the file.
    static bool IsInheritedFromSystemLibrary(const ZevObject* object, const ZevProperty& property,
                                             const ZevString& url);
};
