/*
 * Stores a polyline as a list of control point indices plus a list of end points, which are
 * positions in the first list and not control points. Indices given to SetPointIndexAt and
 * AddPointIndex are checked against the control points present at that moment, so those must be
 * set first. Reset runs after the base class is constructed and before it is destructed, because
 * it also clears the base's control points and layers.
 */
#include "scene/geometry/zev_line.h"

#include "scene/model/zev_class_property.h"

ZevObject& ZevLine::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    ZevGeometry::Copy(other);
    const ZevLine& source = static_cast<const ZevLine&>(other);
    mPointIndices = source.mPointIndices;
    mEndPoints = source.mEndPoints;
    return *this;
}

void ZevLine::Construct(const ZevObject* cloneSource)
{
    ZevGeometry::Construct(cloneSource);
    Reset();
}

void ZevLine::Destruct(bool recursive)
{
    Reset();
    ZevGeometry::Destruct(recursive);
}

void ZevLine::ConstructProperties(bool forceSet)
{
    ZevGeometryBase::ConstructProperties(forceSet);
    Renderable = ZevInitClassProperty(*this, ZevBuiltInDataType::Bool, "Renderable", forceSet, false);
}

void ZevLine::Reset()
{
    InitControlPoints(0);
    mPointIndices.Clear();
    mEndPoints.Clear();
    ClearLayers();
}

void ZevLine::SetIndexArraySize(int count)
{
    mPointIndices.Resize(count);
}

bool ZevLine::SetPointIndexAt(int controlPointIndex, int position, bool asEndPoint)
{
    if (position < 0 || position >= mPointIndices.GetCount() || !IsControlPoint(controlPointIndex))
        return false;
    mPointIndices[position] = controlPointIndex;
    return asEndPoint ? AddEndPoint(position) : true;
}

bool ZevLine::AddPointIndex(int controlPointIndex, bool asEndPoint)
{
    if (!IsControlPoint(controlPointIndex) || mPointIndices.Add(controlPointIndex) < 0)
        return false;
    // The entry just added is the last one, so its position is the count less one.
    return asEndPoint ? AddEndPoint(mPointIndices.GetCount() - 1) : true;
}

bool ZevLine::AddEndPoint(int position)
{
    if (position < 0 || position >= mPointIndices.GetCount())
        return false;
    const int count = mEndPoints.GetCount();
    // Keeps the positions strictly increasing: after end points 2 and 5, a position of 4 or 5 is
    // refused and 6 is accepted.
    if (count > 0 && position <= mEndPoints[count - 1])
        return false;
    return mEndPoints.Add(position) >= 0;
}

int ZevLine::GetPointIndexAt(int position) const
{
    const int* entry = mPointIndices.GetAt(position);
    return entry ? *entry : -1;
}

int ZevLine::GetEndPointAt(int index) const
{
    const int* entry = mEndPoints.GetAt(index);
    return entry ? *entry : -1;
}
