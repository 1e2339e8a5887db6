#pragma once

// Polylines: indexed control points in drawing order, split into segments
// by end points (strictly increasing positions in the index array).

#include "scene/core/zev_array.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_registered_class.h"
#include "scene/geometry/zev_geometry.h"

class ZevLine : public ZevRegisteredClass<ZevLine, ZevGeometry> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    ZevObject& Copy(const ZevObject& other) override;
    void Construct(const ZevObject* cloneSource) override;
    void Destruct(bool recursive) override;
    void ConstructProperties(bool forceSet) override;
    int GetAttributeType() const override { return eLine; }

    void Reset();

    // Exactly n entries, new ones 0; a negative size changes nothing.
    void SetIndexArraySize(int count);
    int GetIndexArraySize() const { return mPointIndices.GetCount(); }
    // The index stays written even when the end point is refused.
    bool SetPointIndexAt(int controlPointIndex, int position, bool asEndPoint = false);
    bool AddPointIndex(int controlPointIndex, bool asEndPoint = false);
    bool AddEndPoint(int position);
    // -1 out of range.
    int GetPointIndexAt(int position) const;
    int GetEndPointAt(int index) const;
    int GetEndPointCount() const { return mEndPoints.GetCount(); }

    ZevTypedProperty<bool> Renderable;

private:
    bool IsControlPoint(int index) const { return index >= 0 && index < GetControlPointsCount(); }

    ZevArray<int> mPointIndices;
    ZevArray<int> mEndPoints;
};
