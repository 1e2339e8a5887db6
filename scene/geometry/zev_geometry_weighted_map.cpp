/*
 * Holds a weighted mapping between two geometries that are found through the object's connections
 * rather than stored pointers. The mapping is an owned copy, replaced through SetValues, which
 * Copy also uses.
 */
#include "scene/geometry/zev_geometry_weighted_map.h"
#include "scene/core/zev_connection_by_class.h"

#include "scene/core/zev_alloc.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/processing/zev_weighted_mapping.h"

#include <new>

void ZevGeometryWeightedMap::FreeValues()
{
    // The pointer is reset after freeing, so Destruct followed by the C++ destructor releases the
    // mapping only once.
    if (mValues) {
        mValues->~ZevWeightedMapping();
        ZevFree(mValues);
        mValues = nullptr;
    }
}

void ZevGeometryWeightedMap::SetValues(const ZevWeightedMapping* mapping)
{
    FreeValues();
    if (!mapping)
        return;
    void* storage = ZevMalloc(sizeof(ZevWeightedMapping));
    // The copy is first built with the original's source and destination element counts, then
    // assigned its contents.
    mValues = new (storage) ZevWeightedMapping(mapping->GetElementCount(ZevWeightedMapping::eSource),
                                               mapping->GetElementCount(ZevWeightedMapping::eDestination));
    *mValues = *mapping;
}

ZevGeometry* ZevGeometryWeightedMap::GetSourceGeometry() const { return ZevSrcObjectOf<ZevGeometry>(GetRootProperty(), 0); }

ZevGeometry* ZevGeometryWeightedMap::GetDestinationGeometry() const { return ZevDstObjectOf<ZevGeometry>(GetRootProperty(), 0); }

ZevObject& ZevGeometryWeightedMap::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    ZevObject::Copy(other);
    SetValues(static_cast<const ZevGeometryWeightedMap&>(other).mValues);
    return *this;
}

void ZevGeometryWeightedMap::Construct(const ZevObject* cloneSource)
{
    ZevObject::Construct(cloneSource);
    mValues = nullptr;
}

void ZevGeometryWeightedMap::Destruct(bool recursive)
{
    // Released before the base class tears down the object.
    FreeValues();
    ZevObject::Destruct(recursive);
}
