// The animation members of properties, which the core library declares but
// cannot define: they need the animation classes.

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_evaluator.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_property.h"
#include "scene/model/zev_scene.h"

ZevAnimCurveNode* ZevProperty::FindCurveNodeInLayer(ZevAnimLayer* layer) const
{
    if (!layer || !IsValid())
        return nullptr;
    const ZevCriteria nodes = ZevCriteria::ObjectType(ZevAnimCurveNode::ClassId);
    const int count = GetSrcObjectCount(nodes);
    for (int i = 0; i < count; ++i) {
        ZevObject* node = GetSrcObject(nodes, i);
        if (layer->HasMember(node))
            return static_cast<ZevAnimCurveNode*>(node);
    }
    return nullptr;
}

namespace {

// The evaluator of the scene the owner belongs to (null: none), else the
// manager's default one.
ZevAnimEvaluator* EvaluatorFor(const ZevObject& owner, ZevObject* document)
{
    if (document && document->GetClassId().Is(ZevScene::ClassId)) {
        if (ZevAnimEvaluator* evaluator = static_cast<ZevScene*>(document)->GetAnimationEvaluator())
            return evaluator;
    }
    ZevManager* manager = owner.GetZevManager();
    return manager ? static_cast<ZevAnimEvaluator*>(manager->GetDefaultAnimationEvaluator()) : nullptr;
}

// The property's curve node in the layer through the evaluator's cache (a
// search without one), created when asked; the property is valid, has an
// owner, and the layer is not null.
ZevAnimCurveNode* CurveNodeInLayer(ZevProperty& property, ZevAnimLayer* layer, bool create,
                                   ZevAnimEvaluator* evaluator)
{
    ZevAnimCurveNode* node =
        evaluator ? evaluator->GetPropertyCurveNode(property, layer) : property.FindCurveNodeInLayer(layer);
    if (!node && create)
        node = layer->CreateCurveNode(property);
    return node;
}

} // namespace

ZevAnimEvaluator* ZevProperty::GetAnimationEvaluator() const
{
    ZevObject* owner = GetZevObject();
    return owner ? EvaluatorFor(*owner, owner->GetScene()) : nullptr;
}

namespace {

// The scene the property's owner belongs to, or null.
ZevScene* OwnerScene(const ZevProperty& property)
{
    ZevObject* owner = property.IsValid() ? property.GetZevObject() : nullptr;
    ZevObject* document = owner ? owner->GetScene() : nullptr;
    return document && document->GetClassId().Is(ZevScene::ClassId) ? static_cast<ZevScene*>(document) : nullptr;
}

// A layer's own properties are animated in that layer; everything else in
// the stack's base layer.
ZevAnimLayer* LayerFor(const ZevProperty& property, ZevAnimStack* stack)
{
    ZevObject* owner = property.GetZevObject();
    if (owner->GetClassId().Is(ZevAnimLayer::ClassId))
        return static_cast<ZevAnimLayer*>(owner);
    return stack ? stack->GetSrcObject<ZevAnimLayer>(0) : nullptr;
}

} // namespace

ZevAnimCurveNode* ZevProperty::GetCurveNode(bool create)
{
    ZevScene* scene = OwnerScene(*this);
    if (!scene)
        return nullptr;
    // The current stack falls back on the first one.
    ZevAnimLayer* layer = LayerFor(*this, scene->GetCurrentAnimationStack());
    return layer ? CurveNodeInLayer(*this, layer, create, EvaluatorFor(*GetZevObject(), scene)) : nullptr;
}

ZevAnimCurveNode* ZevProperty::GetCurveNode(ZevAnimStack* stack, bool create)
{
    ZevScene* scene = OwnerScene(*this);
    if (!scene)
        return nullptr;
    if (!stack)
        stack = scene->GetSrcObject<ZevAnimStack>(0);
    // The scene found once serves for its evaluator too.
    ZevAnimLayer* layer = LayerFor(*this, stack);
    return layer ? CurveNodeInLayer(*this, layer, create, EvaluatorFor(*GetZevObject(), scene)) : nullptr;
}

ZevAnimCurveNode* ZevProperty::GetCurveNode(ZevAnimLayer* layer, bool create)
{
    if (!IsValid() || !layer || !GetZevObject())
        return nullptr;
    return CurveNodeInLayer(*this, layer, create, GetAnimationEvaluator());
}

ZevAnimCurveNode* ZevProperty::CreateCurveNode(ZevAnimLayer* layer)
{
    return layer ? layer->CreateCurveNode(*this) : nullptr;
}

// The curve of the channel (the first one for a null name) of the named
// curve node below the property's curve node in the layer.
ZevAnimCurve* ZevProperty::GetCurve(ZevAnimLayer* layer, const char* nodeName, const char* channelName, bool create)
{
    ZevAnimCurveNode* node = GetCurveNode(layer, create);
    if (!node)
        return nullptr;
    ZevAnimCurveNode* owner = (nodeName && *nodeName) ? node->FindCurveNode(nodeName) : node;
    if (!owner)
        return nullptr;
    const int channel = owner->GetChannelIndex(channelName);
    if (channel < 0)
        return nullptr;
    ZevAnimCurve* curve = owner->GetCurve(static_cast<unsigned int>(channel));
    if (!curve && create)
        curve = node->CreateCurve(owner->GetName(), static_cast<unsigned int>(channel));
    return curve;
}

bool ZevProperty::IsAnimated(ZevAnimLayer* layer) const
{
    ZevProperty self(*this);
    const ZevAnimCurveNode* node = layer ? self.GetCurveNode(layer, false) : self.GetCurveNode(false);
    return node && node->IsAnimated(false);
}

bool ZevProperty::EvaluateValue(const ZevTime& time, void* value, int valueType, bool forceEval) const
{
    ZevAnimEvaluator* evaluator = IsValid() ? GetAnimationEvaluator() : nullptr;
    const ZevPropertyValue* result = evaluator ? evaluator->GetPropertyValue(*this, time, forceEval) : nullptr;
    return result && result->Get(value, static_cast<ZevValueType>(valueType));
}
