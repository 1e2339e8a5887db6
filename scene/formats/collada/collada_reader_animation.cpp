// Animations are pulled by the values they drive: each animatable value
// asks for the animations of its target and the keys go into curves of the
// layer of the animation's clip (or the default layer).

#include "scene/formats/collada/collada_file_reader.h"

#include "scene/formats/collada/collada_sampler_data.h"

#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_property.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_scene.h"

namespace {

// A clip holds the animations it names with everything they nest: the id
// of the nearest animation, the channel's own or one around it, that a clip
// names (the channel's own when none is).
ZevString ColladaClipAnimationId(xmlNode* animation, const ZevString& ownId, const ZevArray<ColladaClipEntry*>& clips)
{
    if (clips.GetCount() == 0)
        return ownId;
    for (xmlNode* element = animation; element && element->type == XML_ELEMENT_NODE;
         element = element->parent) {
        const ZevString id = element == animation ? ownId : ColladaSupport::GetAttribute(element, "id");
        if (id.IsEmpty())
            continue;
        for (ColladaClipEntry* clip : clips) {
            if (clip->animations.Find(id))
                return id;
        }
    }
    return ownId;
}

} // namespace

ZevAnimLayer* ColladaFileReader::GetAnimLayerFor(const ZevString& animationId)
{
    for (ColladaClipEntry* clip : mClips) {
        if (!clip->animations.Find(animationId))
            continue;
        if (!clip->layer) {
            ZevAnimStack* stack = ZevAnimStack::Create(mScene, clip->id);
            clip->layer = ZevAnimLayer::Create(mScene, "Layer0");
            if (stack && clip->layer)
                stack->ConnectMember(clip->layer);
        }
        return clip->layer;
    }
    return mDefaultLayer;
}

double ColladaFileReader::AnimationUnitFactor(xmlNode* animation)
{
    ColladaElementHandle handle;
    handle.SetElement(animation);
    const ZevSystemUnit* unit = handle.GetUnit();
    if (!unit || !mSettings)
        return 1.0;
    return unit->GetConversionFactorTo(mSettings->GetSystemUnit());
}

bool ColladaFileReader::ReadMatrixAnimation(ZevNode* node, const ZevString& target)
{
    const auto* found = mAnimationTargets.Find(target);
    if (!found || !found->value)
        return true;
    ColladaSamplerData& sampler = mAnimationSampler;
    for (xmlNode* animation : *found->value) {
        if (!sampler.ReadChannel(animation, mSources))
            return false;
        if (!sampler.ToTransformCurves(node, GetAnimLayerFor(ColladaClipAnimationId(animation, sampler.GetId(), mClips)), AnimationUnitFactor(animation)))
            return false;
    }
    return true;
}

bool ColladaFileReader::ReadPropertyAnimation(ZevProperty& property, const ZevString& target, const char* channel)
{
    const auto* found = mAnimationTargets.Find(target);
    if (!found || !found->value)
        return false;
    bool result = true;
    static const char* const kChannels[3] = {"X", "Y", "Z"};
    ColladaSamplerData& sampler = mAnimationSampler;
    for (xmlNode* animation : *found->value) {
        if (!sampler.ReadChannel(animation, mSources)) {
            result = false;
            continue;
        }
        ZevAnimLayer* layer = GetAnimLayerFor(ColladaClipAnimationId(animation, sampler.GetId(), mClips));
        const double factor = AnimationUnitFactor(animation);
        const ZevString name(property.GetName());
        if (sampler.GetOutputStride() == 1) {
            ZevAnimCurve* curve = property.GetCurve(layer, name, channel, true);
            result = sampler.ToCurve(curve, 0, factor) && result;
        } else if (sampler.GetOutputStride() == 3) {
            for (int k = 0; k < 3; ++k) {
                ZevAnimCurve* curve = property.GetCurve(layer, name, kChannels[k], true);
                result = sampler.ToCurve(curve, k, factor) && result;
            }
        } else {
            result = false;
        }
    }
    return result;
}
