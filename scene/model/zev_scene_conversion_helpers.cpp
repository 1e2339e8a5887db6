/*
 * Rewrites stored animation values, skin matrices and pose matrices in place, so that a scene-wide
 * change of scale or space also reaches data kept outside the nodes' own transforms.
 * ScaleCurveNodes handles channel values and passes each channel's curve to ScaleCurveKeys, while
 * the two Premultiply functions put their factor on the left of existing matrices. Nothing records
 * that a factor was applied, so running a step twice applies it twice.
 */
#include "scene/model/zev_scene_conversion_helpers.h"

#include <cstring>

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/core/zev_matrix.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"

namespace zev_scene_conversion {

void ScaleCurveKeys(ZevAnimCurve* curve, float factor)
{
    if (!curve || curve->KeyGetCount() <= 0)
        return;
    curve->KeyModifyBegin();
    curve->KeyScaleValueAndTangent(factor);
    curve->KeyModifyEnd();
}

void ScaleCurveNodes(const ZevArray<ZevAnimCurveNode*>& curveNodes, double f)
{
    for (ZevAnimCurveNode* curveNode : curveNodes) {
        if (!curveNode)
            continue;
        const int channels = static_cast<int>(curveNode->GetChannelsCount());
        // A fourth channel is left alone, and a curve node with fewer than three ends the loop
        // early.
        for (int channel = 0; channel < 3 && channel < channels; ++channel) {
            const ZevProperty value = curveNode->GetChannel(channel);
            if (value.IsValid())
                curveNode->SetChannelValue(channel, value.Get<double>() * f);
            ScaleCurveKeys(curveNode->GetCurve(static_cast<unsigned int>(channel)), static_cast<float>(f));
        }
    }
}

void PremultiplyClusters(ZevNode* node, const ZevAffineMatrix& factor)
{
    ZevGeometry* geometry = node ? node->GetGeometry() : nullptr;
    if (!geometry)
        return;
    const int skins = geometry->GetDeformerCount(ZevDeformer::eSkin);
    for (int i = 0; i < skins; ++i) {
        auto* skin = static_cast<ZevSkin*>(geometry->GetDeformer(i, ZevDeformer::eSkin));
        if (!skin)
            continue;
        for (int j = 0; j < skin->GetClusterCount(); ++j) {
            ZevCluster* cluster = skin->GetCluster(j);
            if (!cluster)
                continue;
            // Scratch storage for the three getters. All three matrices take the same factor F, so
            // for an invertible F relative products stay the same: inverse(F x A) x (F x B) =
            // inverse(A) x B.
            ZevAffineMatrix matrix;
            cluster->SetTransformMatrix(factor * cluster->GetTransformMatrix(matrix));
            cluster->SetTransformLinkMatrix(factor * cluster->GetTransformLinkMatrix(matrix));
            cluster->SetTransformAssociateModelMatrix(factor * cluster->GetTransformAssociateModelMatrix(matrix));
        }
    }
}

void PremultiplyPoses(ZevScene* scene, const ZevMatrix& factor, bool topLocalToo)
{
    ZevNode* root = scene->GetRootNode();
    ZevArray<bool> flagged;
    for (int p = 0; p < scene->GetPoseCount(); ++p) {
        ZevPose* pose = scene->GetPose(p);
        if (!pose)
            continue;
        const int count = pose->GetCount();
        flagged.Clear();
        flagged.Reserve(count);
        // One flag per entry, in index order. They are collected before the pose is changed
        // because converted entries move to the end, which would shift the indices during the
        // walk.
        for (int i = 0; i < count; ++i) {
            // With root > A > B, both local, topLocalToo picks A but not B, whose matrix is
            // relative to A.
            bool convert = !pose->IsLocalMatrix(i);
            if (!convert && topLocalToo) {
                ZevNode* node = pose->GetNode(i);
                convert = node && node->GetParent() == root;
            }
            flagged.Add(convert);
        }
        pose->PremultiplyAndMoveToEnd(flagged, factor);
    }
}

bool IsNamedZevRoot(const ZevNode* node)
{
    // A case-sensitive substring test: "MyZev_Root2" matches, "zev_root" does not.
    return node && node->GetName() && std::strstr(node->GetName(), "Zev_Root") != nullptr;
}

} // namespace zev_scene_conversion
