/*
 * Ties a shape to its channel through a destination connection and maintains the list of base
 * point indices. The base geometry is not stored but looked up on each call, through the channel
 * and its blend shape. Clone and Copy cooperate through an object flag that Clone raises around
 * the copy.
 */
#include "scene/geometry/zev_shape.h"

#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_deformer_links.h"
#include "scene/geometry/zev_geometry.h"

ZevStringList ZevShape::GetTypeFlags() const
{
    ZevStringList flags;
    flags.Add("Shape");
    return flags;
}

bool ZevShape::SetBlendShapeChannel(ZevBlendShapeChannel* channel)
{
    return ZevReplaceDstObject(*this, ZevBlendShapeChannel::ClassId, channel);
}

ZevBlendShapeChannel* ZevShape::GetBlendShapeChannel() const { return GetDstObject<ZevBlendShapeChannel>(0); }

ZevGeometry* ZevShape::GetBaseGeometry() const
{
    ZevBlendShapeChannel* channel = GetBlendShapeChannel();
    ZevBlendShape* blendShape = channel ? channel->GetBlendShapeDeformer() : nullptr;
    return blendShape ? blendShape->GetGeometry() : nullptr;
}

void ZevShape::AddControlPointIndex(int index)
{
    if (index >= 0)
        mControlPointIndices.Add(index);
}

ZevObject& ZevShape::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    const auto& shape = static_cast<const ZevShape&>(other);
    Reset();
    ZevGeometryBase::Copy(other);
    // Without the flag the shape joins the source's channel. A source that has no channel leaves
    // this shape's present one in place.
    if (!GetObjectFlags(eZevObjectGeometryFlag)) {
        if (ZevBlendShapeChannel* channel = shape.GetBlendShapeChannel())
            SetBlendShapeChannel(channel);
    }
    mControlPointIndices = shape.mControlPointIndices;
    return *this;
}

ZevObject* ZevShape::Clone(int cloneType, ZevObject* container, void* cloneSet) const
{
    if (cloneType != 0)
        return ZevGeometryBase::Clone(cloneType, container, cloneSet);
    ZevObject* clone = ZevCreateCloneOf(*this, container, ZevShape::ClassId);
    if (!clone)
        return nullptr;
    // The flag must be up only during this call. Left set, it would make every later Copy into the
    // clone skip the channel as well.
    clone->SetObjectFlags(eZevObjectGeometryFlag, true);
    clone->Copy(*this);
    clone->SetObjectFlags(eZevObjectGeometryFlag, false);
    ZevRecordClone(cloneSet, const_cast<ZevShape*>(this), clone);
    return clone;
}

void ZevShape::Compact()
{
    mControlPointIndices.Resize(mControlPointIndices.GetCount());
    ZevGeometryBase::Compact();
}
