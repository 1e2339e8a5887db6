// Blend-shape deform-percent animation following a geometry to its
// converted form, and the removal of a geometry's blend shapes with their
// animation.

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_manager.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/converter/zev_deformer_transfer.h"
#include "scene/processing/converter/zev_geometry_converter.h"

// Looks up by index first and creates only on a miss. An object already at the index is reused as
// it stands, without comparing its name to the source's. New objects get no explicit position,
// since the add calls take no index.
ZevBlendShapeChannel* FindOrAddBlendShapeChannel(ZevManager* manager, ZevGeometry* destination, int blendShapeIndex,
                                                 int channelIndex, const ZevBlendShape& sourceBlendShape,
                                                 const ZevBlendShapeChannel& sourceChannel)
{
    if (!destination)
        return nullptr;
    ZevBlendShape* blendShape =
        ZevBlendShape::Cast(destination->GetDeformer(blendShapeIndex, ZevDeformer::eBlendShape));
    if (!blendShape) {
        blendShape = ZevBlendShape::Create(manager, sourceBlendShape.GetName());
        if (!blendShape)
            return nullptr;
        // The destination did not take the new blend shape, so it is destroyed here; otherwise it
        // would stay behind with nothing using it. The channel below is handled the same way.
        if (destination->AddDeformer(blendShape) < 0) {
            blendShape->Destroy();
            return nullptr;
        }
    }
    ZevBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(channelIndex);
    if (!channel) {
        channel = ZevBlendShapeChannel::Create(manager, sourceChannel.GetName());
        if (!channel)
            return nullptr;
        if (!blendShape->AddBlendShapeChannel(channel)) {
            channel->Destroy();
            return nullptr;
        }
    }
    return channel;
}

// Goes through the layers of each animation stack and, per layer, through the source's channels.
// The same (blend shape, channel) indices address both geometries, so the destination's deformers
// must line up with the source's.
void ZevGeometryConverter::CopyDeformPercentAnimation(ZevScene* scene, ZevGeometry* source, ZevGeometry* destination)
{
    if (!scene || !source || !destination)
        return;
    const ZevCriteria stacks = ZevCriteria::ObjectType(ZevAnimStack::ClassId);
    const ZevCriteria layers = ZevCriteria::ObjectType(ZevAnimLayer::ClassId);
    const int stackCount = scene->GetRootProperty().GetSrcObjectCount(stacks);
    for (int s = 0; s < stackCount; ++s) {
        ZevAnimStack* stack = static_cast<ZevAnimStack*>(scene->GetRootProperty().GetSrcObject(stacks, s));
        const int layerCount = stack ? stack->GetMemberCount(layers) : 0;
        for (int l = 0; l < layerCount; ++l) {
            ZevAnimLayer* layer = static_cast<ZevAnimLayer*>(stack->GetMember(layers, l));
            ForEachBlendShapeChannel(*source, [&](int b, int c, ZevBlendShape& blendShape,
                                                  ZevBlendShapeChannel& channel) {
                ZevBlendShapeChannel* target =
                    FindOrAddBlendShapeChannel(mManager, destination, b, c, blendShape, channel);
                // True means go on with the next channel. False would end the walk and leave the
                // remaining channels of this layer uncopied.
                if (!target)
                    return true;
                // The last argument is false here, so a missing curve is answered with null and
                // the source gains nothing. The destination call below passes true to have its
                // curve made.
                ZevAnimCurve* curve = source->GetShapeChannel(b, c, layer, false);
                if (!curve) {
                    // Without a curve on this layer the channel's plain value is carried over
                    // instead.
                    target->DeformPercent.Set(channel.DeformPercent.Get());
                    return true;
                }
                ZevAnimCurve* copy = destination->GetShapeChannel(b, c, layer, true);
                // Both geometries may answer the same curve, for instance when source and
                // destination are one object; copying a curve onto itself is skipped.
                if (copy && copy != curve)
                    copy->CopyFrom(*curve, true);
                return true;
            });
        }
    }
}

namespace {

// Disconnects every curve of the curve node's channels, destroying those
// left unused when asked, then destroys the curve node.
void RemoveDeformPercentCurveNode(ZevAnimCurveNode& curveNode, bool destroyCurves)
{
    // The curves of a channel are gathered before the first disconnect, because disconnecting
    // changes the count and the indices that GetCurve works with.
    for (unsigned int channel = 0; channel < curveNode.GetChannelsCount(); ++channel) {
        ZevArray<ZevAnimCurve*> curves;
        const int count = curveNode.GetCurveCount(channel);
        for (int i = 0; i < count; ++i)
            curves.Add(curveNode.GetCurve(channel, static_cast<unsigned int>(i)));
        for (ZevAnimCurve* curve : curves) {
            if (!curve)
                continue;
            // Must come before the counting below, so that this channel no longer counts among the
            // curve's destinations.
            curveNode.DisconnectFromChannel(curve, channel);
            // Destinations count objects and the properties (other curve
            // nodes' channels) the curve still drives.
            const ZevProperty& root = curve->GetRootProperty();
            // One remaining destination is tolerated. A curve with one destination object and no
            // driven property sums to 1 and is destroyed; one that also drives another curve
            // node's channel sums to 2 and is kept.
            if (destroyCurves && root.GetSrcObjectCount() == 0 &&
                root.GetDstObjectCount() + root.GetDstPropertyCount() <= 1)
                curve->Destroy();
        }
    }
    curveNode.Destroy();
}

} // namespace

// Works from the inside out: curve nodes, then their channel, then the blend shape, since the
// curve nodes are reached through the channel. Index 0 is asked for again after each removal, as
// the next item moves up to it.
void ZevGeometryConverter::RemoveBlendShapes(ZevGeometry* geometry, bool destroyCurves)
{
    if (!geometry)
        return;
    const ZevCriteria curveNodes = ZevCriteria::ObjectType(ZevAnimCurveNode::ClassId);
    while (ZevBlendShape* blendShape = ZevBlendShape::Cast(geometry->GetDeformer(0, ZevDeformer::eBlendShape))) {
        while (ZevBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(0)) {
            while (ZevAnimCurveNode* curveNode =
                       static_cast<ZevAnimCurveNode*>(channel->DeformPercent.GetSrcObject(curveNodes, 0))) {
                RemoveDeformPercentCurveNode(*curveNode, destroyCurves);
                // The pointer is only compared, not followed, as its object may be gone. If the
                // same node is still first, destroying it had no effect and the loop would not
                // end.
                if (channel->DeformPercent.GetSrcObject(curveNodes, 0) == curveNode)
                    break;
            }
            channel->Destroy();
            if (blendShape->GetBlendShapeChannel(0) == channel)
                break;
        }
        blendShape->Destroy();
        if (geometry->GetDeformer(0, ZevDeformer::eBlendShape) == blendShape)
            break;
    }
}
