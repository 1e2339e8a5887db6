// The span of keys that animate a node and the nodes below it on one layer.

#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_time_span.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_scene.h"

namespace {

// Every curve node of the object's properties that is on the layer.
bool GatherObject(const ZevObject& object, ZevAnimLayer& layer, ZevTimeSpan& span)
{
    bool found = false;
    const ZevCriteria curveNodes = ZevCriteria::ObjectType(ZevAnimCurveNode::ClassId);
    for (ZevProperty property = object.GetFirstProperty(); property.IsValid();
         property = object.GetNextProperty(property)) {
        const int count = property.GetSrcObjectCount(curveNodes);
        for (int i = 0; i < count; ++i) {
            auto* curveNode = static_cast<ZevAnimCurveNode*>(property.GetSrcObject(curveNodes, i));
            if (curveNode && layer.HasMember(curveNode))
                found = curveNode->GetAnimationInterval(span) || found;
        }
    }
    return found;
}

} // namespace

bool ZevNode::GetAnimationInterval(ZevTimeSpan& span, ZevAnimStack* stack, int layerIndex)
{
    span.Set(ZevTime(ZevTime::kInfinite), ZevTime(ZevTime::kMinusInfinite));
    if (!stack) {
        ZevObject* scene = GetScene();
        stack = scene ? scene->GetSrcObject<ZevAnimStack>(0) : nullptr;
    }
    if (!stack || layerIndex < 0)
        return false;
    auto* layer = static_cast<ZevAnimLayer*>(
        stack->GetMember(ZevCriteria::ObjectType(ZevAnimLayer::ClassId), layerIndex));
    if (!layer)
        return false;
    // Only the layer's curve nodes count: a layer without any has nothing
    // to find in the subtree.
    if (layer->GetMemberCount(ZevCriteria::ObjectType(ZevAnimCurveNode::ClassId)) == 0)
        return false;
    bool found = false;
    VisitSubtree([&](ZevNode* node) {
        found = GatherObject(*node, *layer, span) || found;
        if (ZevNodeAttribute* attribute = node->GetNodeAttribute())
            found = GatherObject(*attribute, *layer, span) || found;
    });
    return found;
}
