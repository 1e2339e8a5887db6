// Unit conversion of scenes and node hierarchies. The class lives in
// scene/core; these members need scenes and nodes, so they are defined here.

#include <cmath>

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/animation/zev_limits_utilities.h"
#include "scene/core/zev_matrix.h"
#include "scene/core/zev_system_unit.h"
#include "scene/geometry/zev_light.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_conversion_collector.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_scene_conversion_helpers.h"

using namespace zev_scene_conversion;

namespace {

// The fourth component is forced to 1, so pivots and offsets, which carry 0 there, can be passed
// as they are.
ZevAffineMatrix Translation(const ZevVector4& v)
{
    ZevAffineMatrix m;
    m.SetTranslationOnly(ZevVector4(v[0], v[1], v[2], 1.0));
    return m;
}

// Unit scale and zero translation leave a pure rotation, which can be chained with the pivot
// translations.
ZevAffineMatrix Rotation(const ZevVector4& euler)
{
    return ZevAffineMatrix(ZevVector4(), ZevVector4(euler[0], euler[1], euler[2], 0.0), ZevVector4(1.0, 1.0, 1.0, 0.0));
}

ZevAffineMatrix Scaling(const ZevVector4& v) { return ZevAffineMatrix(ZevVector4(), ZevVector4(), v); }


void Multiply(ZevTypedProperty<ZevDouble3>& property, double f)
{
    ZevDouble3 value = property.Get();
    for (int i = 0; i < 3; ++i)
        value[i] *= f;
    property.Set(value);
}

// Does nothing when the object has no property of that name, so callers can try names that only
// some objects carry.
void MultiplyNamed(ZevObject* object, const char* name, double f)
{
    ZevProperty property = object->FindProperty(name);
    if (property.IsValid())
        property.Set(property.Get<double>() * f);
}

// The node keeps its shape once its translation and scaling are f times
// larger: the rotation pivot, rotation offset and scaling offset of the
// source pivot set are recomputed from the local matrix kept before.
void RecomputePivots(ZevNode* node, const ZevAffineMatrix& kept, double f)
{
    // Expects translation and scaling already multiplied by f, and kept evaluated before that. The
    // local matrix is treated as translation, rotation offset, rotation about the pivot, scaling
    // offset, then scaling about the scaling pivot. The target is that product equal to kept with
    // a uniform scale of f in front.
    const int set = ZevNode::kSourcePivot;
    const ZevVector4 t = ZevToVector4(node->LclTranslation.Get());
    const ZevVector4 s = ZevToVector4(node->LclScaling.Get());
    const ZevVector4 r = ZevToVector4(node->LclRotation.Get());
    const ZevVector4 offset = node->GetRotationOffset(set);
    const ZevVector4 pivot = node->GetRotationPivot(set);
    const ZevVector4 scalingPivot = node->GetScalingPivot(set);
    const ZevAffineMatrix w =
        Rotation(node->GetPreRotation(set)) * Rotation(r) * Rotation(node->GetPostRotation(set));
    const ZevAffineMatrix scale = Scaling(ZevVector4(f, f, f, 0.0));
    const ZevAffineMatrix aroundPivot = Translation(pivot) * w * Translation(pivot).Inverse();

    // Finds where the old pivot lands once the old placement is scaled by f; t * (1 / f) recovers
    // the old translation, so f must not be 0. With f = 2, old translation 10, pivot 1, no offset
    // and no rotation, q is 2 * (10 + 1) = 22.
    const ZevVector4 q =
        (scale * Translation(t * (1.0 / f)) * Translation(offset) * aroundPivot).TransformPoint(pivot);
    const ZevAffineMatrix m = Translation(t) * Translation(offset) * aroundPivot;
    // Picks the point that the new translation carries to q. Continuing the example, the
    // translation is now 20, so the new pivot is 22 - 20 = 2.
    ZevVector4 newPivot = m.Inverse().TransformPoint(q);
    newPivot[3] = 0.0;
    const ZevAffineMatrix aroundNewPivot = Translation(newPivot) * w * Translation(newPivot).Inverse();
    // Moving the pivot of a rotation shifts its result; the new offset absorbs that shift, so
    // offset and rotation together act as before. Without rotation there is no shift and an offset
    // of 0 stays 0.
    ZevVector4 newOffset = (Translation(offset) * aroundPivot * aroundNewPivot.Inverse()).GetTranslation();
    newOffset[3] = 0.0;
    const ZevAffineMatrix g = Translation(t) * Translation(newOffset) * aroundNewPivot;
    const ZevAffineMatrix scaled =
        Translation(scalingPivot) * Scaling(s) * Translation(scalingPivot).Inverse();
    // Solves g * X * scaled = scale * kept for X. The factor f in the new scaling cancels the one
    // in scale, which leaves a translation: the scaling offset. In the example with unit scaling
    // and a scaling pivot of 0, it comes out as 0.
    ZevVector4 scalingOffset = (g.Inverse() * scale * kept * scaled.Inverse()).GetTranslation();
    scalingOffset[3] = 0.0;

    // Written only now, since the values above were all derived from the old pivot set. The
    // scaling pivot keeps its value.
    node->SetRotationPivot(set, newPivot);
    node->SetRotationOffset(set, newOffset);
    node->SetScalingOffset(set, scalingOffset);
}

// Light that decays with a power of distance needs its intensity raised by the same power of f to
// look equally bright over distances f times longer. For f = 10 the factors are 10, 100 and 1000;
// without decay it is 1.
double LightIntensityFactor(int decayType, double f)
{
    switch (decayType) {
    case ZevLight::eLinear:
        return f;
    case ZevLight::eQuadratic:
        return f * f;
    case ZevLight::eCubic:
        return f * f * f;
    default:
        return 1.0;
    }
}

// Works through the intensity curve nodes on each layer of the scene's animation stacks, so the
// light must be connected to a scene. Layers without such a curve node are skipped.
void ScaleLightIntensity(ZevLight* light, double f)
{
    const double factor = LightIntensityFactor(light->DecayType.Get(), f);
    auto* scene = light->GetDstObject<ZevScene>();
    if (factor == 1.0 || !scene)
        return;
    for (int i = 0; i < scene->GetSrcObjectCount<ZevAnimStack>(); ++i) {
        ZevAnimStack* stack = scene->GetSrcObject<ZevAnimStack>(i);
        const ZevCriteria layerCriteria = ZevCriteria::ObjectType(ZevAnimLayer::ClassId);
        const int layers = stack ? stack->GetMemberCount(layerCriteria) : 0;
        for (int j = 0; j < layers; ++j) {
            auto* layer = static_cast<ZevAnimLayer*>(stack->GetMember(layerCriteria, j));
            ZevAnimCurveNode* curveNode = light->Intensity.GetCurveNode(layer, false);
            if (!curveNode)
                continue;
            // The channel's own value is scaled as well as the keys, so the two stay in
            // proportion.
            curveNode->SetChannelValue(0, static_cast<float>(curveNode->GetChannelValue(0, 0.0f) * factor));
            ZevAnimCurve* curve = curveNode->GetCurve(0);
            if (curve && curve->KeyGetCount() > 0)
                curve->KeyScaleValueAndTangent(static_cast<float>(factor));
        }
    }
}

void ScaleLightAreaSizes(ZevLight* light, double f)
{
    static const char* const kSizes[] = {"illuminanceAt",   "disc_radius",     "cylinder_radius",
                                         "sphere_radius",   "rectangle_width", "rectangle_length"};
    for (const char* name : kSizes)
        MultiplyNamed(light, name, f);
    // The axis is a vector, so it is scaled component by component and not through MultiplyNamed.
    ZevProperty axis = light->FindProperty("cylinder_axis");
    if (axis.IsValid()) {
        ZevDouble3 value = axis.Get<ZevDouble3>();
        for (int i = 0; i < 3; ++i)
            value[i] *= f;
        axis.Set(value);
    }
}

void ConvertNodeExtras(ZevNode* node, double f, const ZevUnitConversionOptions& options)
{
    if (options.limits) {
        ZevLimitsUtilities limits(node);
        // Rotation limits are angles, which do not depend on the unit of length.
        for (int kind : {ZevLimitsUtilities::eScaling, ZevLimitsUtilities::eTranslation}) {
            limits.SetMin(kind, limits.GetMin(kind) * f);
            limits.SetMax(kind, limits.GetMax(kind) * f);
        }
    }
    if (options.clusters)
        PremultiplyClusters(node, Scaling(ZevVector4(f, f, f, 0.0)));
    ZevLight* light = node->GetLight();
    if (light && options.lightIntensity)
        ScaleLightIntensity(light, f);
    if (light && options.lightAreaSizes)
        ScaleLightAreaSizes(light, f);
    ZevCamera* camera = node->GetCamera();
    if (camera && options.cameraClipPlanes) {
        camera->NearPlane.Set(camera->NearPlane.Get() * f);
        camera->FarPlane.Set(camera->FarPlane.Get() * f);
    }
}

void ScalePoses(ZevScene* scene, double f)
{
    PremultiplyPoses(scene, ZevMatrix(Scaling(ZevVector4(f, f, f, 0.0))), true);
}

// The multiplier on the node's "Lcl Scaling", or on its direct children's.
void ApplyMultiplier(const ZevSystemUnit& unit, ZevNode* node, bool toChildren)
{
    const double multiplier = unit.GetMultiplier();
    if (multiplier == 1.0 || !node || !std::isfinite(multiplier))
        return;
    if (!toChildren) {
        Multiply(node->LclScaling, multiplier);
        return;
    }
    ZevNodeConversionCollector collector;
    collector.Collect(node, ZevNodeConversionCollector::kOnlyChildren, ZevArray<int>());
    for (ZevNode* child : collector.mNodes)
        Multiply(child->LclScaling, multiplier);
}

// Converts what lies below root, never root's own transform. Direct children get the factor in
// their translation and scaling; the per-node extras then run over all descendants. With
// skipNodeScaling only the extras run, for a caller that has put the factor on root itself.
void ConvertChildren(const ZevSystemUnit& target, ZevNode* root, const ZevSystemUnit& source,
                     const ZevUnitConversionOptions& options, bool skipNodeScaling)
{
    if (!root || source == target)
        return;
    const double f = target.GetConversionFactorFrom(source);
    // A factor of 0 must stop here because RecomputePivots divides by it.
    if (!std::isfinite(f) || f == 0.0)
        return;
    const ZevArray<int> noExclusions;
    ZevNodeConversionCollector collector;
    if (!skipNodeScaling) {
        collector.Collect(root, ZevNodeConversionCollector::kOnlyChildren, noExclusions);
        // Local matrices are taken before any curve or property changes, because RecomputePivots
        // needs the unscaled state. kept[i] belongs to mNodes[i], so the collector must not be
        // refilled until the loop below is done.
        ZevArray<ZevAffineMatrix> kept;
        kept.Reserve(collector.mNodes.GetCount());
        for (ZevNode* node : collector.mNodes)
            kept.Add(node->EvaluateLocalTransform(ZevTime(ZevTime::kInfinite), ZevNode::kSourcePivot, false, true));
        ScaleCurveNodes(collector.mScalingCurveNodes, f);
        ScaleCurveNodes(collector.mTranslationCurveNodes, f);
        for (int i = 0; i < collector.mNodes.GetCount(); ++i) {
            ZevNode* node = collector.mNodes[i];
            Multiply(node->LclTranslation, f);
            Multiply(node->LclScaling, f);
            RecomputePivots(node, kept[i], f);
        }
        // Nodes collected as not inheriting scale get the factor, together with the target unit's
        // multiplier, in their own scaling. The collector is cleared first so that the direct
        // children are not scaled again from its old lists.
        if (options.rrsNodes) {
            collector.Clear();
            collector.Collect(root, ZevNodeConversionCollector::kScaleNotInherited, noExclusions);
            ScaleCurveNodes(collector.mScalingCurveNodes, f);
            for (ZevNode* node : collector.mNodes)
                Multiply(node->LclScaling, f * target.GetMultiplier());
        }
        collector.Clear();
    }
    collector.Collect(root, ZevNodeConversionCollector::kAllDescendants, noExclusions);
    for (ZevNode* node : collector.mNodes)
        ConvertNodeExtras(node, f, options);
}

} // namespace

void ZevSystemUnit::ApplyToScene(ZevScene* scene, const ZevUnitConversionOptions& options) const
{
    if (!scene)
        return;
    ZevGlobalSettings* settings = scene->GetGlobalSettings();
    if (!settings)
        return;
    // Held as a copy, because the settings are overwritten at the end while the original unit
    // still has to be recorded.
    const ZevSystemUnit source = settings->GetSystemUnit();
    const double f = GetConversionFactorFrom(source);
    if (source != *this && std::isfinite(f)) {
        // The multiplier goes in before ConvertChildren, so the matrices kept there already
        // include it.
        ApplyMultiplier(*this, scene->GetRootNode(), true);
        ConvertChildren(*this, scene->GetRootNode(), source, options, false);
        ScalePoses(scene, f);
    }
    // Reached even when the units match: nothing is scaled then, but the settings are still
    // written.
    settings->SetOriginalSystemUnit(source);
    settings->SetSystemUnit(*this);
}

void ZevSystemUnit::ApplyToSceneUnderRoot(ZevScene* scene, ZevNode* zevRoot,
                                          const ZevUnitConversionOptions& options) const
{
    if (!scene || !IsNamedZevRoot(zevRoot))
        return;
    ZevGlobalSettings* settings = scene->GetGlobalSettings();
    if (!settings)
        return;
    const ZevSystemUnit source = settings->GetSystemUnit();
    const double f = GetConversionFactorFrom(source);
    if (source == *this || !std::isfinite(f))
        return;
    // Replaces whatever scaling the root had, so it must precede the multiplier, which multiplies
    // onto it. With f = 2 and a multiplier of 3 the root ends at 6 on each axis.
    zevRoot->LclScaling.Set(ZevDouble3(f, f, f));
    ApplyMultiplier(*this, zevRoot, false);
    // Child transforms are skipped because the root's scaling already carries the factor down to
    // them.
    ConvertChildren(*this, zevRoot, source, options, true);
    ScalePoses(scene, f);
    // Unlike ApplyToScene, this leaves the recorded original unit alone.
    settings->SetSystemUnit(*this);
}

// The caller names the source unit, since no scene settings are read or written here; poses are
// not touched either.
void ZevSystemUnit::ApplyToChildren(ZevNode* root, const ZevSystemUnit& source,
                                    const ZevUnitConversionOptions& options) const
{
    ConvertChildren(*this, root, source, options, false);
}
