#pragma once

// Processors walk a collection (a scene, document or library) and act on
// each object: copying the files that objects name, or collecting shader
// dependencies.

#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_string.h"

#include <map>
#include <string>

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
// copies. A copy is always a single file name in that folder, whatever the
// URL says, and is written beside its target and renamed over it, so a
// link already standing there is replaced, never written through.
class ZevProcessorXRefCopy : public ZevRegisteredClass<ZevProcessorXRefCopy, ZevProcessor> {
public:
    // Told of every URL that does not resolve; not owned.
    class UnresolvedUrlCallback {
    public:
        virtual ~UnresolvedUrlCallback() = default;
        virtual void operator()(const ZevString& url, const ZevProperty& property) = 0;
    };
    // Per owner object, per property name: the value before this processor
    // first rewrote it.
    using TrackedProperties = std::map<ZevObject*, std::map<std::string, ZevString>>;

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
    const TrackedProperties& GetTrackedProperties() const { return mTracked; }
    // Every tracked property back to its recorded value; the records stay.
    void RevertTrackedProperties();

    UnresolvedUrlCallback* mUnresolvedUrlCallback = nullptr;

    ZevTypedProperty<ZevString> OutputDirectory;
    ZevTypedProperty<bool> UpdateProperties;
    ZevTypedProperty<bool> TrackUpdatedProperties;
    ZevTypedProperty<bool> ForceCopy;
    ZevTypedProperty<bool> CopyFileTimes;

private:
    void CopyPropertyFiles(ZevProperty& property);
    // Copies one regular file (never a link) to the target by way of a
    // temporary file beside it.
    bool CopyFile(const ZevString& target, const ZevString& source);
    void ReportFailedCopy(const ZevProperty& property, const ZevString& source, const ZevString& target);

    TrackedProperties mTracked;
};

class ZevProcessorXRefCopyUserLibrary
    : public ZevRegisteredClass<ZevProcessorXRefCopyUserLibrary, ZevProcessorXRefCopy> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    void ConstructProperties(bool forceSet) override;
    bool IsCopyCandidate(ZevObject* object, const ZevProperty& property) override;

    ZevTypedProperty<bool> CopyAllAssets;
    ZevTypedProperty<bool> CopyExternalAssets;
    ZevTypedProperty<bool> CopyAbsoluteUrlAssets;
};

class ZevProcessorShaderDependency : public ZevRegisteredClass<ZevProcessorShaderDependency, ZevProcessor> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
