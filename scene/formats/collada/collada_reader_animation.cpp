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
    // Without clips no ancestor can match, so the walk is skipped.
    if (clips.GetCount() == 0)
        return ownId;
    // The parent of the root element is the document, which is no element node, so the type test
    // ends the walk there.
    for (xmlNode* element = animation; element && element->type == XML_ELEMENT_NODE;
         element = element->parent) {
        // The channel's own id comes from the caller, as the sampler read it; only the elements
        // around it are asked for their attribute.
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

// Returns the layer of the first clip that names the animation, or the default layer when none
// does. A clip's stack and layer are made on the first request and kept in the clip, so later
// animations of the same clip share them.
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

// Factor from the unit found for this animation to the scene's system unit; 1.0, meaning no
// scaling, when either side is unknown.
double ColladaFileReader::AnimationUnitFactor(xmlNode* animation)
{
    ColladaElementHandle handle;
    handle.SetElement(animation);
    const ZevSystemUnit* unit = handle.GetUnit();
    if (!unit || !mSettings)
        return 1.0;
    return unit->GetConversionFactorTo(mSettings->GetSystemUnit());
}

// Having no animation for the target counts as success here, unlike in
// ReadScaledPropertyAnimation. The first animation that cannot be read or converted ends the loop
// and marks the target as unfit; curves filled before it are not undone.
bool ColladaFileReader::ReadMatrixAnimation(ZevNode* node, const ZevString& target)
{
    ZevString listed;
    const auto* found = FindAnimations(target, listed);
    if (!found || !found->value)
        return true;
    // The name under which the target is listed is recorded, not the one asked for, so that an
    // aliased target is marked under its key in mAnimationTargets.
    mReadTargets.Insert(listed, true);
    ColladaSamplerData& sampler = mAnimationSampler;
    for (xmlNode* animation : *found->value) {
        // ReadChannel must come first: the sampler is a shared member that each call refills, and
        // GetId and ToTransformCurves work on what it read.
        if (!sampler.ReadChannel(animation, mSources) ||
            !sampler.ToTransformCurves(node, GetAnimLayerFor(ColladaClipAnimationId(animation, sampler.GetId(), mClips)),
                                       AnimationUnitFactor(animation))) {
            mUnfitTargets.Insert(listed, true);
            return false;
        }
    }
    return true;
}

bool ColladaFileReader::ReadPropertyAnimation(ZevProperty& property, const ZevString& target, const char* channel)
{
    return ReadScaledPropertyAnimation(property, target, channel, 1.0);
}

// Returns true only if animations exist and all of them became curves. A failing animation does
// not stop the others. The scale is multiplied with the unit factor, so a unit factor of 0.01 and
// a scale of 2 give keys times 0.02.
bool ColladaFileReader::ReadScaledPropertyAnimation(ZevProperty& property, const ZevString& target,
                                                    const char* channel, double scale)
{
    ZevString listed;
    const auto* found = FindAnimations(target, listed);
    if (!found || !found->value)
        return false;
    mReadTargets.Insert(listed, true);
    bool result = true;
    bool fits = true;
    static const char* const kChannels[3] = {"X", "Y", "Z"};
    ColladaSamplerData& sampler = mAnimationSampler;
    for (xmlNode* animation : *found->value) {
        if (!sampler.ReadChannel(animation, mSources)) {
            result = fits = false;
            continue;
        }
        ZevAnimLayer* layer = GetAnimLayerFor(ColladaClipAnimationId(animation, sampler.GetId(), mClips));
        const double factor = AnimationUnitFactor(animation) * scale;
        const ZevString name(property.GetName());
        // A single output goes to the channel the caller named; three outputs go to X, Y and Z,
        // and the caller's channel is not used. Other strides do not fit a property.
        if (sampler.GetOutputStride() == 1) {
            ZevAnimCurve* curve = property.GetCurve(layer, name, channel, true);
            // ToCurve stands on the left of && so that it still runs after an earlier failure. A
            // failure here lowers only the result and does not mark the target as unfit.
            result = sampler.ToCurve(curve, 0, factor) && result;
        } else if (sampler.GetOutputStride() == 3) {
            for (int k = 0; k < 3; ++k) {
                ZevAnimCurve* curve = property.GetCurve(layer, name, kChannels[k], true);
                result = sampler.ToCurve(curve, k, factor) && result;
            }
        } else {
            result = fits = false;
        }
    }
    if (!fits)
        mUnfitTargets.Insert(listed, true);
    return result;
}

// Looks for the target itself first and for its alias only then, so animations listed directly
// win. The name last looked up is left in listed, for callers that record it.
const ColladaFileReader::AnimationTargets::Node* ColladaFileReader::FindAnimations(const ZevString& target,
                                                                                  ZevString& listed) const
{
    listed = target;
    if (const auto* found = mAnimationTargets.Find(target))
        return found;
    const auto* alias = mTargetAliases.Find(target);
    if (!alias)
        return nullptr;
    listed = alias->value;
    return mAnimationTargets.Find(listed);
}

// Must run before the values ask for their animations, since FindAnimations sees only the aliases
// present by then. Example: no element is called "lamp-lib", but the node "lamp" instances one
// light with the id "bulb". Then "bulb/color" becomes an alias of the listed "lamp-lib/color".
void ColladaFileReader::AliasAttributeTargets()
{
    // "<node>-lib" where no element has that id, and a node of that id or
    // name that instances one light or one camera: that element's id.
    ZevRedBlackTree<ZevString, ZevString> elementOf;
    ColladaElementMap nodesByName;
    bool nodesNamed = false;
    for (auto& animated : mAnimatedElements) {
        const ZevString& id = animated.key;
        const size_t length = id.GetLength();
        // The length test comes first, so at least one character is left as node name once the
        // four of "-lib" are cut off.
        if (length <= 4 || id.Right(4) != "-lib" || ElementWithId(id))
            continue;
        const ZevString nodeName = id.Left(length - 4);
        xmlNode* node = ElementWithId(nodeName);
        if (!node || !ColladaSupport::IsNamed(node, "node")) {
            // The map from names to nodes needs a walk through the whole document, so it is built
            // once and only when a look-up by id found no node.
            if (!nodesNamed) {
                nodesNamed = true;
                ZevArray<xmlNode*> nodes;
                ColladaSupport::CollectDescendants(mRoot, "node", nodes);
                for (xmlNode* named : nodes)
                    nodesByName.Insert(ColladaSupport::GetAttribute(named, "name"), named);
            }
            const auto* found = nodesByName.Find(nodeName);
            node = found ? found->value : nullptr;
        }
        xmlNode* instance = nullptr;
        int instances = 0;
        for (xmlNode* child = node ? node->children : nullptr; child; child = child->next) {
            if (child->type == XML_ELEMENT_NODE &&
                (ColladaSupport::IsNamed(child, "instance_light") || ColladaSupport::IsNamed(child, "instance_camera"))) {
                instance = child;
                ++instances;
            }
        }
        ZevString documentPart;
        // With several lights or cameras under the node it is unclear which one is meant, so no
        // alias is made. A reference into another document is passed over too.
        const ZevString url = instances == 1 ? ColladaSupport::GetUrlReference(instance, documentPart) : ZevString();
        if (!url.IsEmpty() && documentPart.IsEmpty())
            elementOf.Insert(id, url).node->value = url;
    }
    if (elementOf.GetCount() == 0)
        return;
    for (auto& entry : mAnimationTargets) {
        // Only keys with something before the slash can match; the part from the slash on is
        // carried over unchanged to the new name.
        const int slash = entry.key.Find('/');
        const auto* element = slash > 0 ? elementOf.Find(entry.key.Left(static_cast<size_t>(slash))) : nullptr;
        if (!element)
            continue;
        const ZevString own = element->value + entry.key.Mid(static_cast<size_t>(slash));
        // A target that the document already animates under the element's own id needs no alias.
        if (!mAnimationTargets.Find(own))
            mTargetAliases.Insert(own, entry.key).node->value = entry.key;
    }
}
