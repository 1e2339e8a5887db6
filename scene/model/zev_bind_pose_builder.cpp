/*
 * Counts a scene's bind poses and gathers the skinned meshes that have none into one new pose. The
 * algorithm sees the scene only through ZevBindPoseSceneAccess; ZevSceneBindPoseAccess answers
 * those questions from a real ZevScene, and the ZevManager functions at the end join the two. For
 * each node with geometry it checks whether a pose covers it, surveys the cluster matrices for
 * consistency, and then adds the mesh and its links with their matrices. The new pose is shared by
 * all meshes handled in one run.
 */
#include "scene/model/zev_bind_pose_builder.h"

#include "scene/core/zev_manager.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"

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
    // With a single user there is no other node to ask, so the answer is what the caller already
    // found for this node.
    const int users = scene.GetGeometryNodeCount(geometry);
    if (users <= 1)
        return found;
    for (int i = 0; i < users; ++i) {
        ZevObject* other = scene.GetGeometryNode(geometry, i);
        if (!other || other == node)
            continue;
        // Only the return value matters here; the list is filled because the call requires one.
        ZevArray<ZevObject*> poses;
        if (scene.FindBindPosesWithNode(other, poses))
            return true;
    }
    return found;
}

// Both flags start true and are only ever cleared, so a geometry without clusters is not rejected
// as inconsistent.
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
        // Every later transform is compared with the first one rather than with its neighbour, so
        // small differences cannot add up unnoticed along the list.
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
        // Membership of the pose being built does not count as bound. A mesh node may have been
        // put there merely as a link of an earlier mesh, and its own links would be lost if it
        // were skipped.
        const bool inNewPose = found && newPose && Contains(poses, newPose);
        const bool covered = IsCovered(scene, node, geometry, found);
        if (!scene.HasSkin(geometry) || (covered && !inNewPose))
            continue;

        // Identity links with differing transforms cannot give a consistent
        // bind pose; the scene is left as it stands from here on.
        const ClusterSurvey survey = SurveyClusters(scene, geometry);
        // Meshes handled earlier in the loop stay in the pose that is returned; the result is null
        // if there were none.
        if (survey.allLinksIdentity && !survey.allTransformsEqual)
            return newPose;

        // Created at the first mesh that needs it, so a scene whose meshes are all covered gains
        // no empty pose and the function returns null.
        if (!newPose) {
            newPose = scene.CreateBindPose(kZevMissingBindPoseName);
            if (!newPose)
                return nullptr;
        }

        // A node without a parent is taken as identity without evaluating its transform, and its
        // clusters' stored matrices then go into the pose unchanged.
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
                // Takes the link relative to the mesh's stored transform and places it at the
                // mesh's present one. With plain offsets along one axis, a mesh stored at 10, a
                // link at 12 and the mesh now at 100 put the link at 102.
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

// ---- the access of a real scene

namespace {

// Looks at the first skin only, as GetClusterCount does, so a cluster index means the same in
// both. A geometry without a skin gives null.
ZevCluster* ClusterOf(ZevObject* geometry, int index)
{
    const ZevGeometry* typed = static_cast<const ZevGeometry*>(geometry);
    const ZevSkin* skin = static_cast<const ZevSkin*>(typed->GetDeformer(0, ZevDeformer::eSkin));
    return skin ? skin->GetCluster(index) : nullptr;
}

} // namespace

int ZevSceneBindPoseAccess::GetNodeCount() { return mScene.GetSrcObjectCount<ZevNode>(); }

ZevObject* ZevSceneBindPoseAccess::GetNode(int index) { return mScene.GetSrcObject<ZevNode>(index); }

// The unchecked casts here and below rely on callers passing back objects of the right kind, such
// as nodes that came from GetNode or GetGeometryNode.
ZevObject* ZevSceneBindPoseAccess::GetGeometry(ZevObject* node) { return static_cast<ZevNode*>(node)->GetGeometry(); }

int ZevSceneBindPoseAccess::GetGeometryNodeCount(ZevObject* geometry)
{
    return geometry->GetRootProperty().GetDstObjectCount(ZevCriteria::ObjectType(ZevNode::ClassId));
}

ZevObject* ZevSceneBindPoseAccess::GetGeometryNode(ZevObject* geometry, int index)
{
    return geometry->GetDstObject<ZevNode>(index);
}

bool ZevSceneBindPoseAccess::HasParent(ZevObject* node) { return static_cast<ZevNode*>(node)->GetParent() != nullptr; }

ZevAffineMatrix ZevSceneBindPoseAccess::EvaluateGlobalTransform(ZevObject* node)
{
    // Evaluated at time 0, so an animated mesh is posed where it stands at that moment.
    return static_cast<ZevNode*>(node)->EvaluateGlobalTransform(ZevTime(0), ZevNode::kSourcePivot, false, false);
}

bool ZevSceneBindPoseAccess::FindBindPosesWithNode(ZevObject* node, ZevArray<ZevObject*>& poses)
{
    ZevArray<ZevPose*> found;
    ZevArray<int> indices;
    const bool any = ZevPose::GetBindPoseContaining(mScene.GetZevManager(), static_cast<ZevNode*>(node), found, indices);
    // Copied one by one because an array of ZevPose pointers is a different type from the array of
    // ZevObject pointers that the interface uses. The indices are not passed on.
    for (ZevPose* pose : found)
        poses.Add(pose);
    return any;
}

bool ZevSceneBindPoseAccess::HasSkin(ZevObject* geometry)
{
    return static_cast<const ZevGeometry*>(geometry)->GetDeformerCount(ZevDeformer::eSkin) > 0;
}

int ZevSceneBindPoseAccess::GetClusterCount(ZevObject* geometry)
{
    const ZevGeometry* typed = static_cast<const ZevGeometry*>(geometry);
    const ZevSkin* skin = static_cast<const ZevSkin*>(typed->GetDeformer(0, ZevDeformer::eSkin));
    return skin ? skin->GetClusterCount() : 0;
}

ZevObject* ZevSceneBindPoseAccess::GetClusterLink(ZevObject* geometry, int cluster)
{
    const ZevCluster* found = ClusterOf(geometry, cluster);
    return found ? found->GetLink() : nullptr;
}

ZevAffineMatrix ZevSceneBindPoseAccess::GetClusterTransform(ZevObject* geometry, int cluster)
{
    // Stays as default-constructed when the geometry has no skin or no such cluster; the caller is
    // not told the difference.
    ZevAffineMatrix matrix;
    if (const ZevCluster* found = ClusterOf(geometry, cluster))
        found->GetTransformMatrix(matrix);
    return matrix;
}

ZevAffineMatrix ZevSceneBindPoseAccess::GetClusterTransformLink(ZevObject* geometry, int cluster)
{
    ZevAffineMatrix matrix;
    if (const ZevCluster* found = ClusterOf(geometry, cluster))
        found->GetTransformLinkMatrix(matrix);
    return matrix;
}

ZevObject* ZevSceneBindPoseAccess::CreateBindPose(const char* name)
{
    ZevPose* pose = ZevPose::Create(mScene.GetManagerInterface(), name);
    if (!pose)
        return nullptr;
    // This flag is what makes the pose count in ZevGetBindPoseCount, which tests it through
    // IsBindPose.
    pose->SetIsBindPose(true);
    mScene.AddPose(pose);
    return pose;
}

void ZevSceneBindPoseAccess::AddToPose(ZevObject* pose, ZevObject* node, const ZevAffineMatrix& matrix)
{
    static_cast<ZevPose*>(pose)->Add(static_cast<ZevNode*>(node), ZevMatrix(matrix), false, true);
}

int ZevSceneBindPoseAccess::GetPoseCount() { return mScene.GetPoseCount(); }

bool ZevSceneBindPoseAccess::IsBindPose(int index)
{
    const ZevPose* pose = mScene.GetPose(index);
    // An empty slot counts as not being a bind pose.
    return pose && pose->IsBindPose();
}

// ---- the manager's entry points

int ZevManager::GetBindPoseCount(ZevScene* scene)
{
    if (!scene)
        return 0;
    ZevSceneBindPoseAccess access(*scene);
    return ZevGetBindPoseCount(access);
}

void ZevManager::CreateMissingBindPoses(ZevScene* scene)
{
    if (!scene)
        return;
    ZevSceneBindPoseAccess access(*scene);
    // The returned pose can be dropped, since CreateBindPose has already added it to the scene.
    ZevCreateMissingBindPoses(access);
}
