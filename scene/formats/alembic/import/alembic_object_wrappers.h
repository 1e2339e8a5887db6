#pragma once

// One wrapper per imported archive object: its typed schema object, flat
// lists of all its scalar and array properties (nested compounds included,
// depth first), and the sample count, time range and animation test that
// the import and the cache channels ask of every object alike.

#include "scene/core/zev_array.h"
#include "scene/core/zev_time.h"
#include "scene/formats/alembic/archive/alembic_archive.h"

class ZevObject;

class AlembicObjectWrapper {
public:
    using ObjectReaderPtr = zev_alembic::AbcCoreAbstract::ObjectReaderPtr;

    AlembicObjectWrapper() = default;
    AlembicObjectWrapper(const AlembicObjectWrapper&) = delete;
    AlembicObjectWrapper& operator=(const AlembicObjectWrapper&) = delete;
    virtual ~AlembicObjectWrapper();

    virtual ObjectReaderPtr GetObjectReader() const = 0;
    virtual bool IsAnimated() const = 0;
    virtual ZevTime GetStartTime() const = 0;
    virtual ZevTime GetEndTime() const = 0;
    virtual int GetSampleCount() const = 0;

    int GetArrayPropertyCount() const { return mArrayProperties.GetCount(); }
    int GetScalarPropertyCount() const { return mScalarProperties.GetCount(); }
    // An invalid property outside [0, count).
    zev_alembic::Abc::IArrayProperty GetArrayProperty(int index) const;
    zev_alembic::Abc::IScalarProperty GetScalarProperty(int index) const;
    // The first entry of that name (byte-wise), else an invalid property.
    zev_alembic::Abc::IArrayProperty FindArrayProperty(const char* name) const;
    zev_alembic::Abc::IScalarProperty FindScalarProperty(const char* name) const;

protected:
    void CollectProperties(const zev_alembic::Abc::ICompoundProperty& compound);

private:
    ZevArray<zev_alembic::Abc::IArrayProperty*> mArrayProperties;
    ZevArray<zev_alembic::Abc::IScalarProperty*> mScalarProperties;
};

// The sample count and time sampling an object answers with: its own, or
// those of the nearest transform ancestor with at least two samples (the
// walk stops at the first ancestor that is not a transform).
struct AlembicSampling {
    int count = 0;
    zev_alembic::Abc::TimeSamplingPtr timeSampling;
};
AlembicSampling AlembicResolveSampling(const zev_alembic::Abc::IObject& object, size_t ownCount,
                                       const zev_alembic::Abc::TimeSamplingPtr& ownSampling);
// True when some transform ancestor (up to the first non-transform) is not
// constant.
bool AlembicHasAnimatedTransformAncestor(const zev_alembic::Abc::IObject& object);
// Seconds to toolkit time, rounded as the time type rounds.
ZevTime AlembicSecondsToTime(double seconds);

// The five geometry and transform wrappers share everything but the schema.
template <class SchemaObject>
class AlembicSchemaWrapper : public AlembicObjectWrapper {
public:
    // The object itself, already open: the same reader as opening it by
    // name from its parent, without searching the parent's children.
    explicit AlembicSchemaWrapper(const zev_alembic::Abc::IObject& object) : mObject(object)
    {
        CollectProperties(mObject.getSchema());
    }
    ~AlembicSchemaWrapper() override { mObject = SchemaObject(); }

    ObjectReaderPtr GetObjectReader() const override { return mObject.getPtr(); }
    const SchemaObject& GetSchemaObject() const { return mObject; }

    bool IsAnimated() const override
    {
        return !mObject.getSchema().isConstant() || AlembicHasAnimatedTransformAncestor(mObject);
    }
    int GetSampleCount() const override { return Sampling().count; }
    ZevTime GetStartTime() const override
    {
        const AlembicSampling sampling = Sampling();
        return AlembicSecondsToTime(sampling.timeSampling ? sampling.timeSampling->getSampleTime(0) : 0.0);
    }
    ZevTime GetEndTime() const override
    {
        // An object without samples ends where it starts.
        const AlembicSampling sampling = Sampling();
        const int last = sampling.count > 0 ? sampling.count - 1 : 0;
        return AlembicSecondsToTime(sampling.timeSampling ? sampling.timeSampling->getSampleTime(last) : 0.0);
    }

private:
    AlembicSampling Sampling() const
    {
        const auto& schema = mObject.getSchema();
        return AlembicResolveSampling(mObject, schema.getNumSamples(), schema.getTimeSampling());
    }

    SchemaObject mObject;
};

using AlembicXformWrapper = AlembicSchemaWrapper<zev_alembic::AbcGeom::IXform>;
using AlembicPolyMeshWrapper = AlembicSchemaWrapper<zev_alembic::AbcGeom::IPolyMesh>;
using AlembicCurvesWrapper = AlembicSchemaWrapper<zev_alembic::AbcGeom::ICurves>;
using AlembicSubDWrapper = AlembicSchemaWrapper<zev_alembic::AbcGeom::ISubD>;
using AlembicNuPatchWrapper = AlembicSchemaWrapper<zev_alembic::AbcGeom::INuPatch>;

class AlembicMaterialWrapper : public AlembicObjectWrapper {
public:
    explicit AlembicMaterialWrapper(const zev_alembic::Abc::IObject& object);
    ~AlembicMaterialWrapper() override;

    ObjectReaderPtr GetObjectReader() const override { return mObject.getPtr(); }
    bool IsAnimated() const override { return false; }
    ZevTime GetStartTime() const override { return ZevTime(); }
    ZevTime GetEndTime() const override { return ZevTime(); }
    int GetSampleCount() const override { return 1; }

private:
    zev_alembic::AbcMaterial::IMaterial mObject;
};

// Pairs an object's wrapper (null when no schema matched) with what the
// scene import made for it (not owned).
class AlembicObjectHolder {
public:
    explicit AlembicObjectHolder(const zev_alembic::Abc::IObject& object);
    ~AlembicObjectHolder();
    AlembicObjectHolder(const AlembicObjectHolder&) = delete;
    AlembicObjectHolder& operator=(const AlembicObjectHolder&) = delete;

    AlembicObjectWrapper* GetWrapper() const { return mWrapper; }
    AlembicObjectWrapper::ObjectReaderPtr GetObjectReader() const;
    bool IsAnimated() const;
    ZevTime GetStartTime() const;
    ZevTime GetEndTime() const;
    int GetSampleCount() const;
    // A node, or the material for a material object.
    ZevObject* GetNode() const { return mNode; }
    void SetNode(ZevObject* node) { mNode = node; }

    int GetArrayPropertyCount() const;
    int GetScalarPropertyCount() const;
    zev_alembic::Abc::IArrayProperty GetArrayProperty(int index) const;
    zev_alembic::Abc::IScalarProperty GetScalarProperty(int index) const;
    zev_alembic::Abc::IScalarProperty FindScalarProperty(const char* name) const;

private:
    AlembicObjectWrapper* mWrapper = nullptr;
    ZevObject* mNode = nullptr;
};
