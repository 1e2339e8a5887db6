/*
 * Keeps two lists in step: the connected target shapes and mFullWeights, where entry i of one
 * belongs to entry i of the other. Adding and removing a target change both lists, and Reset
 * empties both. Copy and Clone start from Reset, bring in new shapes one by one and then take over
 * the source's weights as a whole.
 */
#include "scene/geometry/zev_blend_shape_channel.h"

#include "scene/core/zev_property_flags.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_deformer_links.h"
#include "scene/geometry/zev_shape.h"
#include "scene/model/zev_class_property.h"

void ZevBlendShapeChannel::ConstructProperties(bool forceSet)
{
    ZevSubDeformer::ConstructProperties(forceSet);
    DeformPercent = ZevInitClassProperty(*this, ZevBuiltInDataType::Number, "DeformPercent", forceSet, 0.0,
                                         ZevPropertyFlags::kAnimatable);
}

void ZevBlendShapeChannel::Construct(const ZevObject* cloneSource)
{
    ZevSubDeformer::Construct(cloneSource);
    // Puts the percentage, weights and targets into the empty state, whether or not there is a
    // clone source.
    Reset();
}

void ZevBlendShapeChannel::Reset()
{
    DeformPercent.Set(0.0);
    mFullWeights.Clear();
    // Only shapes are disconnected, other sources stay. The shapes themselves are not destroyed.
    GetRootProperty().DisconnectAllSrcObject(ZevCriteria::ObjectType(ZevShape::ClassId));
}

bool ZevBlendShapeChannel::SetBlendShapeDeformer(ZevBlendShape* blendShape)
{
    return ZevReplaceDstObject(*this, ZevBlendShape::ClassId, blendShape);
}

ZevBlendShape* ZevBlendShapeChannel::GetBlendShapeDeformer() const { return GetDstObject<ZevBlendShape>(0); }

bool ZevBlendShapeChannel::AddTargetShape(ZevShape* shape, double fullWeight)
{
    // A weight without its target would shift every later pairing.
    if (!shape)
        return false;
    // The weight goes in first because it is easy to take back: a negative result means it was not
    // stored, and nothing has been connected yet.
    if (mFullWeights.Add(fullWeight) < 0)
        return false;
    if (GetRootProperty().ConnectSrcObject(shape))
        return true;
    // Undoes the Add above, so a refused connection leaves the weights as they were.
    mFullWeights.RemoveLast();
    return false;
}

ZevShape* ZevBlendShapeChannel::RemoveTargetShape(ZevShape* shape)
{
    // The index must be found while the shape is still connected; afterwards there would be no way
    // to tell which weight was its own.
    const int index = GetTargetShapeIndex(shape);
    if (index < 0)
        return nullptr;
    mFullWeights.RemoveAt(index);
    GetRootProperty().DisconnectSrcObject(shape);
    return shape;
}

int ZevBlendShapeChannel::GetTargetShapeCount() const { return GetSrcObjectCount<ZevShape>(); }

ZevShape* ZevBlendShapeChannel::GetTargetShape(int index) const
{
    return index >= 0 ? GetSrcObject<ZevShape>(index) : nullptr;
}

// A linear search through the connected shapes. Null and unknown shapes both give -1, which
// RemoveTargetShape takes as nothing to remove.
int ZevBlendShapeChannel::GetTargetShapeIndex(const ZevShape* shape) const
{
    const int count = GetTargetShapeCount();
    for (int i = 0; i < count; ++i) {
        if (GetTargetShape(i) == shape)
            return shape ? i : -1;
    }
    return -1;
}

ZevObject& ZevBlendShapeChannel::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    const auto& channel = static_cast<const ZevBlendShapeChannel&>(other);
    Reset();
    ZevObject::Copy(other);
    DeformPercent.Set(channel.DeformPercent.Get());
    const int count = channel.GetTargetShapeCount();
    for (int i = 0; i < count; ++i) {
        ZevShape* shape = ZevShape::Create(GetManagerInterface(), "");
        if (!shape)
            continue;
        // The flag is on only while the shape takes over the other's content, and off again before
        // it is connected.
        shape->SetObjectFlags(eZevObjectGeometryFlag, true);
        shape->Copy(*channel.GetTargetShape(i));
        shape->SetObjectFlags(eZevObjectGeometryFlag, false);
        // Connected directly, not through AddTargetShape, since that would also store a weight and
        // the whole weight list is assigned below.
        GetRootProperty().ConnectSrcObject(shape);
    }
    mFullWeights = channel.mFullWeights;
    return *this;
}

ZevObject* ZevBlendShapeChannel::Clone(int cloneType, ZevObject* container, void* cloneSet) const
{
    if (cloneType != 0)
        return ZevSubDeformer::Clone(cloneType, container, cloneSet);
    auto* clone =
        static_cast<ZevBlendShapeChannel*>(ZevCreateCloneOf(*this, container, ZevBlendShapeChannel::ClassId));
    if (!clone)
        return nullptr;
    // Drops targets and weights the new object may already hold, before the cloned ones are added.
    clone->Reset();
    clone->ZevObject::Copy(*this);
    const int count = GetTargetShapeCount();
    for (int i = 0; i < count; ++i) {
        ZevShape* shape = GetTargetShape(i);
        ZevObject* shapeClone = shape->Clone(0, container, cloneSet);
        if (!shapeClone)
            continue;
        // The shape's own clone enters it into the set.
        clone->AddTargetShape(static_cast<ZevShape*>(shapeClone), 100.0);
    }
    clone->DeformPercent.Set(DeformPercent.Get());
    // Replaces the 100.0 that AddTargetShape stored for each clone with the real weights, in the
    // same order.
    clone->mFullWeights = mFullWeights;
    return clone;
}
