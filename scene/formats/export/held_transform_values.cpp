/*
 * Swaps the values a take holds still into the nodes' transform properties for the lifetime of one
 * object. The constructor walks the scene, records each property it is about to change and sets
 * it; the destructor sets the recorded values again. The nodes must therefore outlive the object.
 */
#include "scene/formats/export/held_transform_values.h"

#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/formats/export/held_channel_value.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

namespace {

ZevProperty& TransformProperty(ZevNode& node, int property)
{
    return property == 0 ? static_cast<ZevProperty&>(node.LclTranslation)
                         : property == 1 ? static_cast<ZevProperty&>(node.LclRotation)
                                         : static_cast<ZevProperty&>(node.LclScaling);
}

} // namespace

ZevHeldTransformValues::ZevHeldTransformValues(ZevScene& scene)
{
    ZevAnimStack* stack = scene.GetCurrentAnimationStack();
    auto* layer = stack ? static_cast<ZevAnimLayer*>(stack->GetMember(ZevCriteria::ObjectType(ZevAnimLayer::ClassId), 0))
                        : nullptr;
    ZevNode* root = scene.GetRootNode();
    if (!layer || !root)
        return;
    root->VisitSubtree([this, layer](ZevNode* node) {
        for (int kind = 0; kind < 3; ++kind) {
            ZevProperty& property = TransformProperty(*node, kind);
            const ZevDouble3 stated = property.Get<ZevDouble3>();
            ZevDouble3 held = stated;
            bool differs = false;
            for (int channel = 0; channel < 3; ++channel) {
                // A channel that really animates comes back as stated, so one property can mix
                // replaced and untouched channels.
                held[channel] = ZevHeldChannelValue(property, channel, layer, stated[channel]);
                differs = differs || held[channel] != stated[channel];
            }
            if (!differs)
                continue;
            // The record holds all three original channels and is made before Set overwrites them.
            mKept.Add({node, kind, {stated[0], stated[1], stated[2]}});
            property.Set(held);
        }
    });
}

ZevHeldTransformValues::~ZevHeldTransformValues()
{
    // Undone in reverse order, last change first.
    for (int i = mKept.GetCount() - 1; i >= 0; --i) {
        const Kept& kept = mKept[i];
        TransformProperty(*kept.node, kept.property).Set(ZevDouble3(kept.value[0], kept.value[1], kept.value[2]));
    }
}
