#include "scene/model/zev_bind_pose_builder.h"

namespace {

bool Contains(const ZevArray<ZevObject*>& objects, const ZevObject* object)
{
    for (const ZevObject* candidate : objects) {
        if (candidate == object)
            return true;
    }
    return false;
}

// Whether the mesh is already bound: through this node, or through another
// node sharing the geometry.
bool IsCovered(ZevBindPoseSceneAccess& scene, ZevObject* node, ZevObject* geometry, bool found)
{
    const int users = scene.GetGeometryNodeCount(geometry);
    if (users <= 1)
        return found;
    for (int i = 0; i < users; ++i) {
        ZevObject* other = scene.GetGeometryNode(geometry, i);
        if (!other || other == node)
            continue;
        ZevArray<ZevObject*> poses;
        if (scene.FindBindPosesWithNode(other, poses))
            return true;
    }
    return found;
}

struct ClusterSurvey {
    bool allLinksIdentity = true;
    bool allTransformsEqual = true;
};

ClusterSurvey SurveyClusters(ZevBindPoseSceneAccess& scene, ZevObject* geometry)
{
    ClusterSurvey survey;
    const int clusters = scene.GetClusterCount(geometry);
    ZevAffineMatrix reference;
    for (int j = 0; j < clusters; ++j) {
        const ZevAffineMatrix link = scene.GetClusterTransformLink(geometry, j);
        const ZevAffineMatrix transform = scene.GetClusterTransform(geometry, j);
        if (!link.IsIdentity(kZevBindPoseMatrixTolerance))
            survey.allLinksIdentity = false;
        if (j == 0)
            reference = transform;
        else if (transform.Compare(reference, kZevBindPoseMatrixTolerance) != 0)
            survey.allTransformsEqual = false;
    }
    return survey;
}

} // namespace

int ZevGetBindPoseCount(ZevBindPoseSceneAccess& scene)
{
    int count = 0;
    for (int i = 0; i < scene.GetPoseCount(); ++i) {
        if (scene.IsBindPose(i))
            ++count;
    }
    return count;
}

ZevObject* ZevCreateMissingBindPoses(ZevBindPoseSceneAccess& scene)
{
    ZevObject* newPose = nullptr;
    for (int t = 0; t < scene.GetNodeCount(); ++t) {
        ZevObject* node = scene.GetNode(t);
        ZevObject* geometry = node ? scene.GetGeometry(node) : nullptr;
        if (!geometry)
            continue;

        ZevArray<ZevObject*> poses;
        const bool found = scene.FindBindPosesWithNode(node, poses);
        const bool inNewPose = found && newPose && Contains(poses, newPose);
        const bool covered = IsCovered(scene, node, geometry, found);
        if (!scene.HasSkin(geometry) || (covered && !inNewPose))
            continue;

        // Identity links with differing transforms cannot give a consistent
        // bind pose; the scene is left as it stands from here on.
        const ClusterSurvey survey = SurveyClusters(scene, geometry);
        if (survey.allLinksIdentity && !survey.allTransformsEqual)
            return newPose;

        if (!newPose) {
            newPose = scene.CreateBindPose(kZevMissingBindPoseName);
            if (!newPose)
                return nullptr;
        }

        const bool nodeIsIdentity = !scene.HasParent(node) ||
                                    scene.EvaluateGlobalTransform(node).IsIdentity(kZevBindPoseMatrixTolerance);
        const int clusters = scene.GetClusterCount(geometry);
        for (int j = 0; j < clusters; ++j) {
            ZevObject* link = scene.GetClusterLink(geometry, j);
            if (!link)
                continue;
            ZevAffineMatrix linkMatrix = scene.GetClusterTransformLink(geometry, j);
            ZevAffineMatrix transform = scene.GetClusterTransform(geometry, j);
            if (!nodeIsIdentity) {
                // Re-express the bones against where the mesh really is.
                const ZevAffineMatrix global = scene.EvaluateGlobalTransform(node);
                linkMatrix = global * transform.Inverse() * linkMatrix;
                transform = global;
            }
            if (j == 0)
                scene.AddToPose(newPose, node, transform);
            scene.AddToPose(newPose, link, linkMatrix);
        }
    }
    return newPose;
}
