/*
 * Links a deformed geometry on the destination side with a set of channels on the source side, and
 * holds no list of its own: counts and lookups ask the connections each time. Copy and Clone first
 * drop the channels already connected, then copy the base object, then add one new channel for
 * each of the source's, so two blend shapes do not end up sharing channels. Removing a channel
 * breaks the connection but does not destroy the object.
 */
#include "scene/geometry/zev_blend_shape.h"
#include "scene/core/zev_connection_by_class.h"

#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_deformer_links.h"
#include "scene/geometry/zev_geometry.h"

bool ZevBlendShape::SetGeometry(ZevGeometry* geometry)
{
    return ZevReplaceDstObject(*this, ZevGeometry::ClassId, geometry);
}

ZevGeometry* ZevBlendShape::GetGeometry() const { return ZevDstObjectOf<ZevGeometry>(GetRootProperty(), 0); }

bool ZevBlendShape::AddBlendShapeChannel(ZevBlendShapeChannel* channel)
{
    return GetRootProperty().ConnectSrcObject(channel);
}

ZevBlendShapeChannel* ZevBlendShape::RemoveBlendShapeChannel(ZevBlendShapeChannel* channel)
{
    // Null, or a channel whose disconnection fails, gives null. Otherwise the caller gets the same
    // object back, still alive.
    return channel && GetRootProperty().DisconnectSrcObject(channel) ? channel : nullptr;
}

int ZevBlendShape::GetBlendShapeChannelCount() const { return GetSrcObjectCount<ZevBlendShapeChannel>(); }

ZevBlendShapeChannel* ZevBlendShape::GetBlendShapeChannel(int index) const
{
    return index >= 0 ? GetSrcObject<ZevBlendShapeChannel>(index) : nullptr;
}

void ZevBlendShape::RemoveAllChannels()
{
    GetRootProperty().DisconnectAllSrcObject(ZevCriteria::ObjectType(ZevBlendShapeChannel::ClassId));
}

ZevObject& ZevBlendShape::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    const auto& blendShape = static_cast<const ZevBlendShape&>(other);
    RemoveAllChannels();
    ZevObject::Copy(other);
    const int count = blendShape.GetBlendShapeChannelCount();
    for (int i = 0; i < count; ++i) {
        ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(GetManagerInterface(), "");
        if (!channel)
            continue;
        // The channel's own Copy makes new target shapes as well, so the copy goes all the way
        // down.
        channel->Copy(*blendShape.GetBlendShapeChannel(i));
        AddBlendShapeChannel(channel);
    }
    return *this;
}

ZevObject* ZevBlendShape::Clone(int cloneType, ZevObject* container, void* cloneSet) const
{
    // Only type 0 makes deep copies here; other types are left to the base class.
    if (cloneType != 0)
        return ZevDeformer::Clone(cloneType, container, cloneSet);
    auto* clone = static_cast<ZevBlendShape*>(ZevCreateCloneOf(*this, container, ZevBlendShape::ClassId));
    if (!clone)
        return nullptr;
    // Clears channels the new object may already have, so that the loop below does not add to
    // them.
    clone->RemoveAllChannels();
    clone->ZevObject::Copy(*this);
    const int count = GetBlendShapeChannelCount();
    for (int i = 0; i < count; ++i) {
        ZevBlendShapeChannel* channel = GetBlendShapeChannel(i);
        ZevObject* channelClone = channel->Clone(0, container, cloneSet);
        if (!channelClone)
            continue;
        clone->AddBlendShapeChannel(static_cast<ZevBlendShapeChannel*>(channelClone));
        // The channel's Clone records its shapes but not itself, so the pair of channel and clone
        // is entered here.
        ZevRecordClone(cloneSet, channel, channelClone);
    }
    return clone;
}
