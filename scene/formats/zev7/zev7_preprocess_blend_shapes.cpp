// Blend-shape weights in the form of the oldest files: each channel's
// weight is kept on its geometry, in an animatable number named after the
// channel's first target shape, and animated there. The scene is changed
// only in ways the undo can take back: the channel keeps its weight, the
// weight's curve moves over and back, and the objects that must not reach
// the file are left out of it rather than destroyed.

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_property.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/formats/zev7/zev7_write_state.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_shape.h"
#include "scene/model/zev_scene.h"

namespace {

// The first layer of the scene's first stack; null without either.
ZevAnimLayer* Zev7FirstAnimationLayer(ZevScene& scene)
{
    const ZevCriteria stacks = ZevCriteria::ObjectType(ZevAnimStack::ClassId);
    const ZevProperty& root = scene.GetRootProperty();
    ZevAnimStack* stack = root.GetSrcObjectCount(stacks) > 0 ? static_cast<ZevAnimStack*>(root.GetSrcObject(stacks, 0))
                                                             : nullptr;
    return stack ? static_cast<ZevAnimLayer*>(stack->GetMember(ZevCriteria::ObjectType(ZevAnimLayer::ClassId), 0))
                 : nullptr;
}

} // namespace

void Zev7FileWriter::MoveBlendShapeWeightsToGeometries(ZevScene& scene)
{
    ZevAnimLayer* layer = Zev7FirstAnimationLayer(scene);
    for (ZevObject* object : Zev7SceneObjectsOfClass(scene, "ZevGeometry")) {
        ZevGeometry* geometry = static_cast<ZevGeometry*>(object);
        for (int b = 0; b < geometry->GetDeformerCount(ZevDeformer::eBlendShape); ++b) {
            auto* blendShape = static_cast<ZevBlendShape*>(geometry->GetDeformer(b, ZevDeformer::eBlendShape));
            for (int c = 0; blendShape && c < blendShape->GetBlendShapeChannelCount(); ++c) {
                if (ZevBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(c))
                    MoveBlendShapeWeight(*geometry, *channel, layer);
            }
        }
    }
}

void Zev7FileWriter::MoveBlendShapeWeight(ZevGeometry& geometry, ZevBlendShapeChannel& channel, ZevAnimLayer* layer)
{
    ZevProperty percent(channel.DeformPercent);
    ZevAnimCurveNode* percentNode = layer ? percent.GetCurveNode(layer, false) : nullptr;
    // The weight's curve: the first of the curve node named after it.
    ZevAnimCurveNode* percentOwner = percentNode ? percentNode->FindCurveNode(percent.GetName().Buffer()) : nullptr;
    ZevAnimCurve* percentCurve = percentOwner ? percentOwner->GetCurve(0) : nullptr;
    // The weight's curve node stays out of the file, with or without a
    // target to carry the weight.
    ExcludeObject(percentNode);
    ZevShape* shape = channel.GetTargetShape(0);
    if (!shape)
        return;
    Zev7SceneChanges::ShapeWeight change{&geometry, ZevString(shape->GetName()), false, 0.0, percentOwner,
                                         nullptr,   nullptr,                       nullptr};
    ZevProperty shapeProperty = geometry.FindProperty(shape->GetName(), true);
    if (shapeProperty.IsValid()) {
        change.value = shapeProperty.Get<double>();
    } else {
        geometry.CreateShapeProperty(shape->GetName());
        shapeProperty = geometry.FindProperty(shape->GetName(), true);
        change.created = shapeProperty.IsValid();
    }
    if (!shapeProperty.IsValid())
        return;
    shapeProperty.Set<double>(percent.Get<double>());
    if (percentCurve) {
        ZevAnimCurveNode* shapeNode = shapeProperty.GetCurveNode(layer, false);
        if (!shapeNode) {
            shapeNode = shapeProperty.CreateCurveNode(layer);
            if (shapeNode)
                mState->changes.temporaryObjects.push_back(shapeNode);
        }
        if (shapeNode) {
            ZevAnimCurve* displaced = shapeNode->GetCurve(0);
            if (displaced) {
                shapeNode->DisconnectFromChannel(displaced, 0);
                ExcludeObject(displaced);
            }
            percentOwner->DisconnectFromChannel(percentCurve, 0);
            shapeNode->ConnectToChannel(percentCurve, 0u, true);
            change.movedCurve = percentCurve;
            change.shapeCurveNode = shapeNode;
            change.displacedCurve = displaced;
        }
    }
    mState->changes.shapeWeights.push_back(change);
}

void Zev7FileWriter::RestoreBlendShapeWeights()
{
    std::vector<Zev7SceneChanges::ShapeWeight>& weights = mState->changes.shapeWeights;
    // Last first: a property two channels shared ends with its own curve.
    for (auto change = weights.rbegin(); change != weights.rend(); ++change) {
        if (change->movedCurve) {
            auto* shapeNode = static_cast<ZevAnimCurveNode*>(change->shapeCurveNode);
            auto* moved = static_cast<ZevAnimCurve*>(change->movedCurve);
            shapeNode->DisconnectFromChannel(moved, 0);
            static_cast<ZevAnimCurveNode*>(change->percentCurveNode)->ConnectToChannel(moved, 0u, true);
            if (change->displacedCurve)
                shapeNode->ConnectToChannel(static_cast<ZevAnimCurve*>(change->displacedCurve), 0u, true);
        }
        ZevProperty shapeProperty = change->geometry->FindProperty(change->shapeProperty.Buffer(), true);
        if (!shapeProperty.IsValid())
            continue;
        if (change->created)
            shapeProperty.Destroy();
        else
            shapeProperty.Set<double>(change->value);
    }
    weights.clear();
}
