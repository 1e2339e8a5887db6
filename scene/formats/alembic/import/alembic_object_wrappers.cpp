/*
 * Gives archive objects of different schemas one common interface for properties, sample counts,
 * times and animation. AlembicObjectHolder picks the wrapper from the object's metadata and
 * forwards each query to it, or answers with a default when it has none. A wrapper collects its
 * properties once, on construction, and owns them until it is destroyed. Sample counts and times
 * are worked out anew on each call, and an object with fewer than two samples takes them from the
 * transforms above it.
 */
#include "scene/formats/alembic/import/alembic_object_wrappers.h"

#include "scene/formats/alembic/import/alembic_allocation.h"

#include <cstring>

namespace Abc = zev_alembic::Abc;
namespace AbcGeom = zev_alembic::AbcGeom;
namespace AbcMaterial = zev_alembic::AbcMaterial;

// The lists hold pointers this object owns, so each entry is deleted before the lists are cleared.
// A derived wrapper's destructor runs earlier and has let go of its schema object by then.
AlembicObjectWrapper::~AlembicObjectWrapper()
{
    for (int i = 0; i < mArrayProperties.GetCount(); ++i)
        AlembicDelete(mArrayProperties[i]);
    for (int i = 0; i < mScalarProperties.GetCount(); ++i)
        AlembicDelete(mScalarProperties[i]);
    mArrayProperties.Clear();
    mScalarProperties.Clear();
}

// Walks the compound in its own order and descends into a nested compound where it stands. With
// scalars a and d around a compound that holds scalar c, the list reads a, c, d. Compounds
// themselves appear in neither list.
void AlembicObjectWrapper::CollectProperties(const Abc::ICompoundProperty& compound)
{
    if (!compound.valid())
        return;
    const size_t count = compound.getNumProperties();
    for (size_t i = 0; i < count; ++i) {
        const Abc::PropertyHeader& header = compound.getPropertyHeader(i);
        if (header.isScalar()) {
            // A null result is left out, so the lists hold no null entries; the getters and
            // finders dereference them without a test.
            if (auto* property = AlembicNew<Abc::IScalarProperty>(compound, header.getName(),
                                                                  compound.getErrorHandlerPolicy()))
                mScalarProperties.Add(property);
        } else if (header.isArray()) {
            if (auto* property = AlembicNew<Abc::IArrayProperty>(compound, header.getName(),
                                                                 compound.getErrorHandlerPolicy()))
                mArrayProperties.Add(property);
        } else {
            CollectProperties(Abc::ICompoundProperty(compound, header.getName(), compound.getErrorHandlerPolicy()));
        }
    }
}

Abc::IArrayProperty AlembicObjectWrapper::GetArrayProperty(int index) const
{
    if (index < 0 || index >= mArrayProperties.GetCount())
        return Abc::IArrayProperty();
    return *mArrayProperties[index];
}

Abc::IScalarProperty AlembicObjectWrapper::GetScalarProperty(int index) const
{
    if (index < 0 || index >= mScalarProperties.GetCount())
        return Abc::IScalarProperty();
    return *mScalarProperties[index];
}

// Nested properties share the list with those of the top level, so the same name can occur more
// than once and the earlier one hides the rest. A null name matches nothing, because the loop
// never starts.
Abc::IArrayProperty AlembicObjectWrapper::FindArrayProperty(const char* name) const
{
    for (int i = 0; name && i < mArrayProperties.GetCount(); ++i) {
        if (mArrayProperties[i]->getName() == name)
            return *mArrayProperties[i];
    }
    return Abc::IArrayProperty();
}

Abc::IScalarProperty AlembicObjectWrapper::FindScalarProperty(const char* name) const
{
    for (int i = 0; name && i < mScalarProperties.GetCount(); ++i) {
        if (mScalarProperties[i]->getName() == name)
            return *mScalarProperties[i];
    }
    return Abc::IScalarProperty();
}

// Count and time sampling are always replaced together, so they belong to the same object. A mesh
// with 1 sample below transforms with 1 and then 24 samples answers with 24 and the sampling of
// the upper one. If no transform has two samples, the values of the last one visited remain.
AlembicSampling AlembicResolveSampling(const Abc::IObject& object, size_t ownCount,
                                       const Abc::TimeSamplingPtr& ownSampling)
{
    AlembicSampling sampling;
    size_t count = ownCount;
    sampling.timeSampling = ownSampling;
    Abc::IObject ancestor = object.getParent();
    while (count < 2 && ancestor.valid() && AbcGeom::IXform::matches(ancestor.getMetaData())) {
        const AbcGeom::IXform xform(ancestor);
        count = xform.getSchema().getNumSamples();
        sampling.timeSampling = xform.getSchema().getTimeSampling();
        ancestor = ancestor.getParent();
    }
    // Capped, not wrapped, as a larger count would not fit the int.
    sampling.count = count > size_t(INT32_MAX) ? INT32_MAX : int(count);
    return sampling;
}

// Looks only at the ancestors; the schema wrapper tests the object itself first. An animated
// transform above a non-transform parent is not noticed.
bool AlembicHasAnimatedTransformAncestor(const Abc::IObject& object)
{
    for (Abc::IObject ancestor = object.getParent();
         ancestor.valid() && AbcGeom::IXform::matches(ancestor.getMetaData()); ancestor = ancestor.getParent()) {
        if (!AbcGeom::IXform(ancestor).getSchema().isConstant())
            return true;
    }
    return false;
}

ZevTime AlembicSecondsToTime(double seconds)
{
    ZevTime time;
    time.SetSeconds(seconds);
    return time;
}

AlembicMaterialWrapper::AlembicMaterialWrapper(const Abc::IObject& object) : mObject(object)
{
    CollectProperties(mObject.getSchema());
}

AlembicMaterialWrapper::~AlembicMaterialWrapper()
{
    mObject = AbcMaterial::IMaterial();
}

namespace {

// Each matching test replaces the wrapper of the one before.
template <class Wrapper>
void AlembicReplaceWrapper(AlembicObjectWrapper*& wrapper, const Abc::IObject& object)
{
    // Deleting first keeps an earlier match from leaking. If the new wrapper cannot be made, the
    // holder ends up with none.
    AlembicDelete(wrapper);
    wrapper = AlembicNew<Wrapper>(object);
}

} // namespace

// The tests are independent, so with several matches the last one decides. An object that matches
// no schema leaves the wrapper null.
AlembicObjectHolder::AlembicObjectHolder(const Abc::IObject& object)
{
    const Abc::MetaData& metaData = object.getMetaData();
    if (AbcGeom::IXform::matches(metaData))
        AlembicReplaceWrapper<AlembicXformWrapper>(mWrapper, object);
    if (AbcGeom::IPolyMesh::matches(metaData))
        AlembicReplaceWrapper<AlembicPolyMeshWrapper>(mWrapper, object);
    if (AbcGeom::ICurves::matches(metaData))
        AlembicReplaceWrapper<AlembicCurvesWrapper>(mWrapper, object);
    if (AbcGeom::ISubD::matches(metaData))
        AlembicReplaceWrapper<AlembicSubDWrapper>(mWrapper, object);
    if (AbcGeom::INuPatch::matches(metaData))
        AlembicReplaceWrapper<AlembicNuPatchWrapper>(mWrapper, object);
    if (AbcMaterial::IMaterial::matches(metaData))
        AlembicReplaceWrapper<AlembicMaterialWrapper>(mWrapper, object);
}

// Only the wrapper is deleted; the node belongs to someone else.
AlembicObjectHolder::~AlembicObjectHolder()
{
    AlembicDelete(mWrapper);
}

AlembicObjectWrapper::ObjectReaderPtr AlembicObjectHolder::GetObjectReader() const
{
    return mWrapper ? mWrapper->GetObjectReader() : nullptr;
}

// Without a wrapper the object counts as not animated, with default times and no samples or
// properties. A material differs from that in its sample count, which is 1.
bool AlembicObjectHolder::IsAnimated() const { return mWrapper && mWrapper->IsAnimated(); }
ZevTime AlembicObjectHolder::GetStartTime() const { return mWrapper ? mWrapper->GetStartTime() : ZevTime(); }
ZevTime AlembicObjectHolder::GetEndTime() const { return mWrapper ? mWrapper->GetEndTime() : ZevTime(); }
int AlembicObjectHolder::GetSampleCount() const { return mWrapper ? mWrapper->GetSampleCount() : 0; }
int AlembicObjectHolder::GetArrayPropertyCount() const { return mWrapper ? mWrapper->GetArrayPropertyCount() : 0; }
int AlembicObjectHolder::GetScalarPropertyCount() const
{
    return mWrapper ? mWrapper->GetScalarPropertyCount() : 0;
}

// A missing wrapper and an index out of range give the same invalid property, so one valid() test
// covers both.
Abc::IArrayProperty AlembicObjectHolder::GetArrayProperty(int index) const
{
    return mWrapper ? mWrapper->GetArrayProperty(index) : Abc::IArrayProperty();
}

Abc::IScalarProperty AlembicObjectHolder::GetScalarProperty(int index) const
{
    return mWrapper ? mWrapper->GetScalarProperty(index) : Abc::IScalarProperty();
}

Abc::IScalarProperty AlembicObjectHolder::FindScalarProperty(const char* name) const
{
    return mWrapper ? mWrapper->FindScalarProperty(name) : Abc::IScalarProperty();
}
