// Axis conversion of scenes and node hierarchies.

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_limits.h"
#include "scene/animation/zev_limits_utilities.h"
#include "scene/core/zev_matrix.h"
#include "scene/model/zev_axis_system.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_conversion_collector.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_scene_conversion_helpers.h"

using namespace zev_scene_conversion;

namespace {

// Lets loops pair two conventions by role: index 0 is the up axis in both, whichever coordinate
// each of them uses for it.
struct AxisRoles {
    int axis[3];
    int sign[3];
};

// Up, front and coordinate axes with their signs, in that role order.
AxisRoles RolesOf(const ZevAxisSystem& axes)
{
    return {{axes.mUpAxis, axes.mFrontAxis, axes.mCoordAxis}, {axes.mUpSign, axes.mFrontSign, axes.mCoordSign}};
}


ZevVector4 TransformPoint(const ZevAffineMatrix& c, const ZevDouble3& v)
{
    // The weight of 1 makes the matrix treat v as a point; it is cleared afterwards because
    // callers store the result as a plain vector.
    ZevVector4 point = c.TransformPoint(ZevVector4(v[0], v[1], v[2], 1.0));
    point[3] = 0.0;
    return point;
}

void RemapTranslationCurves(const ZevAxisSystem& target, const ZevAxisSystem& source, ZevAnimCurveNode* curveNode)
{
    // The count bounds every channel access below, so a curve node with fewer than three channels
    // is handled as far as it goes.
    const int channels = static_cast<int>(curveNode->GetChannelsCount());
    ZevVector4 values;
    for (int i = 0; i < 3 && i < channels; ++i)
        values[i] = curveNode->GetChannel(i).Get<double>();
    const ZevVector4 remapped = target.RemapFrom(source, values);
    for (int i = 0; i < 3 && i < channels; ++i)
        curveNode->SetChannelValue(i, remapped[i]);

    // All curves are taken off before any is put back. From Z up to Y up, channels 1 and 2 trade
    // curves, and reconnecting one at a time would put two curves on one channel and then pick up
    // the wrong one.
    ZevAnimCurve* taken[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < 3 && i < channels; ++i) {
        taken[i] = curveNode->GetCurve(static_cast<unsigned int>(i));
        if (taken[i])
            curveNode->DisconnectFromChannel(taken[i], static_cast<unsigned int>(i));
    }
    const AxisRoles to = RolesOf(target);
    const AxisRoles from = RolesOf(source);
    for (int role = 0; role < 3; ++role) {
        ZevAnimCurve* curve = taken[from.axis[role]];
        if (!curve)
            continue;
        // Opposite signs mean the role points the other way along its new axis, so the key values
        // are negated. This happens when front -Y becomes front +Z, for instance.
        if (to.sign[role] * from.sign[role] < 0)
            ScaleCurveKeys(curve, -1.0f);
        // A curve node too short for the target channel keeps the curve
        // where it was rather than dropping it.
        const int channel = to.axis[role] < channels ? to.axis[role] : from.axis[role];
        curveNode->ConnectToChannel(curve, static_cast<unsigned int>(channel));
    }
}

void RemapTranslationLimits(const ZevAxisSystem& target, const ZevAxisSystem& source, ZevNode* node)
{
    ZevLimits& limits = node->GetTranslationLimits();
    const ZevDouble3 min = limits.GetMin();
    const ZevDouble3 max = limits.GetMax();
    bool minActive[3];
    bool maxActive[3];
    limits.GetMinActive(minActive[0], minActive[1], minActive[2]);
    limits.GetMaxActive(maxActive[0], maxActive[1], maxActive[2]);
    ZevDouble3 newMin = min;
    ZevDouble3 newMax = max;
    bool newMinActive[3] = {minActive[0], minActive[1], minActive[2]};
    bool newMaxActive[3] = {maxActive[0], maxActive[1], maxActive[2]};
    const AxisRoles to = RolesOf(target);
    const AxisRoles from = RolesOf(source);
    for (int role = 0; role < 3; ++role) {
        const int i = to.axis[role];
        const int j = from.axis[role];
        const bool same = to.sign[role] * from.sign[role] > 0;
        // Negating an axis also swaps the ends of its range: limits of -2 to 5 become -5 to 2.
        // Reading from the untouched min and max keeps earlier roles from disturbing later ones.
        newMin[i] = same ? min[j] : -max[j];
        newMax[i] = same ? max[j] : -min[j];
        newMinActive[i] = minActive[j];
        newMaxActive[i] = maxActive[j];
    }
    ZevLimitsUtilities utilities(node);
    utilities.SetMin(ZevLimitsUtilities::eTranslation, ZevToVector4(newMin));
    utilities.SetMax(ZevLimitsUtilities::eTranslation, ZevToVector4(newMax));
    limits.SetMinActive(newMinActive[0], newMinActive[1], newMinActive[2]);
    limits.SetMaxActive(newMaxActive[0], newMaxActive[1], newMaxActive[2]);
}

void ConvertTopNode(const ZevAffineMatrix& c, ZevNode* node)
{
    const int set = ZevNode::kSourcePivot;
    // The conversion is stored in the pre-rotation, so rotation has to be active. On a node where
    // it was off, the pre-rotation is zeroed first, and the product below then starts from no
    // rotation.
    if (!node->GetRotationActive()) {
        node->SetPreRotation(set, ZevVector4());
        node->SetPostRotation(set, ZevVector4());
        node->SetRotationOrder(set, 0);
        node->SetRotationActive(true);
    }
    const ZevVector4 pre = node->GetPreRotation(set);
    const ZevAffineMatrix preMatrix(ZevVector4(), ZevVector4(pre[0], pre[1], pre[2], 0.0), ZevVector4(1.0, 1.0, 1.0));
    // The product applies its right-hand factor first, so the conversion acts outside the node's
    // existing pre-rotation. The local rotation and its curves can then stay as they are.
    ZevVector4 angles = (c * preMatrix).GetRotation();
    angles[3] = 0.0;
    node->SetPreRotation(set, angles);
    const ZevVector4 offset = node->GetRotationOffset(set);
    const ZevVector4 pivot = node->GetRotationPivot(set);
    const ZevVector4 movedOffset = TransformPoint(c, ZevToDouble3(offset));
    const ZevVector4 movedPivot = TransformPoint(c, ZevToDouble3(pivot));
    // The pivot itself is left in place, so the offset absorbs its movement: new offset plus old
    // pivot equals the converted offset plus the converted pivot. With no offset and a pivot of
    // (0, 0, 4), going from Z up to Y up gives an offset of (0, 4, -4).
    node->SetRotationOffset(set, ZevVector4(movedOffset[0] + movedPivot[0] - pivot[0],
                                            movedOffset[1] + movedPivot[1] - pivot[1],
                                            movedOffset[2] + movedPivot[2] - pivot[2], 0.0));
}

void ConvertCameraAndClusters(const ZevAffineMatrix& c, ZevNode* node)
{
    if (ZevCamera* camera = node->GetCamera()) {
        // The up vector is a direction, yet it can go through TransformPoint like the positions,
        // because a matrix built from two axis systems has no translation.
        for (ZevTypedProperty<ZevDouble3>* property : {&camera->Position, &camera->UpVector, &camera->InterestPosition})
            property->Set(ZevToDouble3(TransformPoint(c, property->Get())));
    }
    PremultiplyClusters(node, c);
}

void ConvertChildren(const ZevAxisSystem& target, ZevNode* root, const ZevAxisSystem& source, bool skipNodes)
{
    if (!root || source == target)
        return;
    ZevAffineMatrix c;
    target.ComputeConversionMatrix(source, c);
    const ZevArray<int> noExclusions;
    ZevNodeConversionCollector collector;
    if (!skipNodes) {
        // Only the direct children have their transforms rewritten. Deeper nodes follow through
        // their parents and would be converted twice if they were included.
        collector.Collect(root, ZevNodeConversionCollector::kOnlyChildren, noExclusions);
        for (ZevAnimCurveNode* curveNode : collector.mTranslationCurveNodes) {
            if (curveNode)
                RemapTranslationCurves(target, source, curveNode);
        }
        // RemapFrom moves and negates components directly, which gives the same mapping as c
        // without rounding from an inverse.
        for (ZevNode* node : collector.mNodes)
            node->LclTranslation.Set(ZevToDouble3(target.RemapFrom(source, ZevToVector4(node->LclTranslation.Get()))));
        for (ZevNode* node : collector.mNodes) {
            ConvertTopNode(c, node);
            RemapTranslationLimits(target, source, node);
        }
        // Empties the collector so that the second pass starts afresh with its wider selection.
        collector.Clear();
    }
    // Cameras and clusters are converted at every depth, and this pass also runs when the nodes
    // are skipped.
    collector.Collect(root, ZevNodeConversionCollector::kAllDescendants, noExclusions);
    for (ZevNode* node : collector.mNodes)
        ConvertCameraAndClusters(c, node);
}

} // namespace

void ZevAxisSystem::ApplyToScene(ZevScene* scene) const
{
    ZevGlobalSettings* settings = scene ? scene->GetGlobalSettings() : nullptr;
    if (!settings)
        return;
    const ZevAxisSystem source = settings->GetAxisSystem();
    if (source == *this)
        return;
    ConvertChildren(*this, scene->GetRootNode(), source, false);
    ZevAffineMatrix c;
    ComputeConversionMatrix(source, c);
    // ConvertChildren does not reach the poses, so they get the same matrix here.
    PremultiplyPoses(scene, ZevMatrix(c), false);
    // Recorded after the conversion; a repeated call then finds source equal to this system and
    // returns without converting again.
    settings->SetAxisSystem(*this);
}

void ZevAxisSystem::ApplyToSceneUnderRoot(ZevScene* scene, ZevNode* zevRoot) const
{
    ZevGlobalSettings* settings = scene ? scene->GetGlobalSettings() : nullptr;
    if (!settings || !IsNamedZevRoot(zevRoot))
        return;
    const ZevAxisSystem source = settings->GetAxisSystem();
    if (source == *this)
        return;
    ZevAffineMatrix c;
    ComputeConversionMatrix(source, c);
    // Replaces whatever local rotation the node had rather than adding to it.
    zevRoot->LclRotation.Set(ZevToDouble3(c.GetRotation()));
    // Nodes are skipped because they inherit the rotation just set on their parent; converting
    // them too would apply it twice.
    ConvertChildren(*this, zevRoot, source, true);
    PremultiplyPoses(scene, ZevMatrix(c), false);
    settings->SetAxisSystem(*this);
}

void ZevAxisSystem::ApplyToChildren(ZevNode* root, const ZevAxisSystem& source) const
{
    // Neither poses nor the scene's recorded axis system change here, so a caller that needs them
    // to match must see to it.
    ConvertChildren(*this, root, source, false);
}
