// Whether a bind pose is complete and agrees with the skin clusters of the
// geometries it binds.

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_sorted_map.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_user_notification.h"

namespace {

// All five messages are reported with the same code, kUnknownError, so IsValidBindPoseVerbose
// recognises a wrong pose type by comparing the status text with this constant. Reporting that
// case with another text would break the match.
constexpr const char* kNotBindPose = "Invalid bind pose object";
constexpr const char* kMissingAncestor = "Not all the parents are stored in this BindPose";
constexpr const char* kMissingLink = "Not all the deformers are stored in this BindPose";
constexpr const char* kMissingLinkAncestor = "Not all the deformers parents are stored in this BindPose";
constexpr const char* kWrongMatrix = "The relative matrices do not match";

// Copies the values as they stand, with no check that they form an affine transform; the matrix
// comparison needs this type for its Inverse.
ZevAffineMatrix ToAffine(const ZevMatrix& matrix)
{
    ZevAffineMatrix affine;
    affine.Buffer() = matrix;
    return affine;
}

// Several clusters can share one link, so the same object may be offered more than once.
void AddOnce(ZevArray<ZevObject*>& list, ZevObject* object)
{
    if (list.Find(object) < 0)
        list.Add(object);
}

// The state of one check: which nodes were seen, which nodes have entries.
class BindPoseCheck {
public:
    BindPoseCheck(ZevPose& pose, ZevNode* root, ZevNode* stop, ZevStatus* status)
        : mRoot(root), mStop(stop), mStatus(status)
    {
        for (int i = 0; i < pose.GetCount(); ++i) {
            ZevNode* node = pose.GetNode(i);
            // The map gives null for an unknown node, so indices are stored plus one: entry 0 is
            // held as 1 and EntryOf turns it back into 0. When a node has several entries, the
            // first one counts.
            if (node && !mEntries.Find(ZevSortedPointerMap::KeyOf(node)))
                mEntries.Add(node, reinterpret_cast<void*>(static_cast<intptr_t>(i + 1)));
        }
    }

    int EntryOf(const ZevNode* node)
    {
        void* value = mEntries.Find(ZevSortedPointerMap::KeyOf(node));
        return value ? static_cast<int>(reinterpret_cast<intptr_t>(value)) - 1 : -1;
    }
    bool IsVisited(const ZevNode* node) { return mVisited.Find(ZevSortedPointerMap::KeyOf(node)) != nullptr; }
    void MarkVisited(const ZevNode* node)
    {
        if (!IsVisited(node))
            mVisited.Add(node, const_cast<ZevNode*>(node));
    }

    void Report(const char* message) const
    {
        // Each call sets the status again, so when lists collect the problems the status tells
        // only the latest one, not how many there were.
        if (mStatus)
            mStatus->SetCode(ZevStatus::kUnknownError, "%s", message);
    }

    // Walks up from the node's parent. An ancestor seen before has had its
    // own ancestors walked already, so the walk stops there: any depth
    // costs one visit per node. False when a missing ancestor ends the
    // check (no list to collect it in).
    bool WalkAncestors(ZevNode* node, bool skipChildrenOfBareRoot, const char* message,
                       ZevArray<ZevObject*>* missing, bool& result)
    {
        // Bare means that the root carries neither geometry nor skeleton.
        const bool bareRoot = mRoot && !mRoot->GetGeometry() && !mRoot->GetSkeleton();
        // Neither the given root nor the stop node needs an entry. For a chain root > A > B >
        // node, B and then A are tested; when the root is bare and skipChildrenOfBareRoot is set,
        // A may lack an entry.
        for (ZevNode* ancestor = node->GetParent(); ancestor && ancestor != mRoot && ancestor != mStop;
             ancestor = ancestor->GetParent()) {
            // True here means "go on", not "valid": if that ancestor was found missing earlier,
            // the caller's result already holds the false from that time.
            if (IsVisited(ancestor))
                return true;
            // Marked before the entry test, so a missing ancestor is reported and listed by the
            // first walk that reaches it and by no later one.
            MarkVisited(ancestor);
            if (EntryOf(ancestor) >= 0)
                continue;
            // A bare root's direct children stand for the root itself.
            if (skipChildrenOfBareRoot && bareRoot && ancestor->GetParent() == mRoot)
                continue;
            Report(message);
            if (!missing)
                return false;
            // First visit, so not listed yet.
            missing->Add(ancestor);
            result = false;
        }
        return true;
    }

private:
    ZevNode* mRoot;
    ZevNode* mStop;
    ZevStatus* mStatus;
    // Serves as a set: the stored value is the node itself, and just its being non-null matters.
    ZevSortedPointerMap mVisited{20};
    ZevSortedPointerMap mEntries{20};
};

} // namespace

// Picks where ancestor walks end besides the given root: the root node of the scene that lists
// this pose, or the parent of the given root when there is no manager. Null, when no scene lists
// the pose, lets a walk climb until it meets the given root or a node without a parent. The root
// must not be null.
ZevNode* ZevPose::FindStopNode(ZevNode* root)
{
    ZevManager* manager = GetZevManager();
    if (!manager)
        return root->GetParent();
    for (int d = 0; d < manager->GetDocumentCount(); ++d) {
        ZevScene* scene = GetManagerScene(manager, d);
        // A document that is not a scene gives null here, and the loop condition passes over it.
        for (int p = 0; scene && p < scene->GetPoseCount(); ++p) {
            if (scene->GetPose(p) == this)
                return scene->GetRootNode();
        }
    }
    return nullptr;
}

bool ZevPose::IsValidBindPose(ZevNode* root, double tolerance, ZevStatus* status)
{
    return IsValidBindPose(root, nullptr, nullptr, nullptr, nullptr, tolerance, status);
}

bool ZevPose::IsValidBindPose(ZevNode* root, ZevArray<ZevObject*>* missingAncestors,
                              ZevArray<ZevObject*>* missingDeformers,
                              ZevArray<ZevObject*>* missingDeformersAncestors, ZevArray<ZevObject*>* wrongMatrices,
                              double tolerance, ZevStatus* status)
{
    // Cleared first, so a code left from an earlier call cannot be taken for a result of this one.
    if (status)
        status->Clear();
    // Tested before the root, so a rest pose with a null root is reported as a wrong pose, not as
    // a bad parameter.
    if (!IsBindPose()) {
        if (status)
            status->SetCode(ZevStatus::kUnknownError, "%s", kNotBindPose);
        return false;
    }
    if (!root) {
        if (status)
            status->SetCode(ZevStatus::kInvalidParameter);
        return false;
    }

    // Must come before the check is built: its entry map and both loops below depend on the
    // entries' current nodes.
    RefreshNodes();
    BindPoseCheck check(*this, root, FindStopNode(root), status);
    bool result = true;

    // First pass: every entry's ancestors. A node already visited was either an earlier entry or
    // an ancestor on an earlier walk, and in both cases the nodes above it have been dealt with.
    for (int i = 0; i < GetCount(); ++i) {
        ZevNode* node = mEntries[i]->mNode;
        if (!node || check.IsVisited(node))
            continue;
        check.MarkVisited(node);
        if (!check.WalkAncestors(node, true, kMissingAncestor, missingAncestors, result))
            return false;
    }

    // Second pass: for each entry with geometry, the links of its skin clusters. It shares the
    // visited marks with the first pass, so an ancestor seen there is not tested or reported again
    // here.
    for (int i = 0; i < GetCount(); ++i) {
        ZevNode* node = mEntries[i]->mNode;
        ZevGeometry* geometry = node ? node->GetGeometry() : nullptr;
        if (!geometry)
            continue;
        const ZevMatrix& meshMatrix = mEntries[i]->mMatrix;
        const int skins = geometry->GetDeformerCount(ZevDeformer::eSkin);
        for (int s = 0; s < skins; ++s) {
            const ZevSkin* skin = static_cast<const ZevSkin*>(geometry->GetDeformer(s, ZevDeformer::eSkin));
            if (!skin)
                continue;
            for (int c = 0; c < skin->GetClusterCount(); ++c) {
                const ZevCluster* cluster = skin->GetCluster(c);
                ZevNode* link = cluster ? cluster->GetLink() : nullptr;
                if (!link)
                    continue;
                const int linkEntry = check.EntryOf(link);
                if (linkEntry < 0) {
                    check.Report(kMissingLink);
                    if (!missingDeformers)
                        return false;
                    // The check goes on after a missing link, because its ancestors can be missing
                    // too and belong in their own list.
                    AddOnce(*missingDeformers, link);
                    result = false;
                }
                if (!check.IsVisited(link)) {
                    check.MarkVisited(link);
                    if (!check.WalkAncestors(link, false, kMissingLinkAncestor, missingDeformersAncestors, result))
                        return false;
                }
                // Without an entry there is no pose matrix to compare with the cluster's.
                if (linkEntry < 0)
                    continue;

                // Compares the mesh's placement relative to the link, not the global matrices
                // themselves. With translations along X only, a mesh at 10 and a link at 4 give 6;
                // a cluster that stores 16 and 10 also gives 6 and agrees, although both of its
                // globals differ.
                const ZevMatrix poseRelation =
                    ZevMatrix(ToAffine(mEntries[linkEntry]->mMatrix).Inverse()) * meshMatrix;
                ZevAffineMatrix transform;
                ZevAffineMatrix transformLink;
                cluster->GetTransformMatrix(transform);
                cluster->GetTransformLinkMatrix(transformLink);
                const ZevMatrix clusterRelation = ZevMatrix(transformLink.Inverse() * transform);
                if (clusterRelation.Compare(poseRelation, tolerance) != 0) {
                    check.Report(kWrongMatrix);
                    if (!wrongMatrices)
                        return false;
                    // Added without a search, so a link appears once for each cluster that
                    // disagrees, unlike in missingDeformers.
                    wrongMatrices->Add(link);
                    result = false;
                }
            }
        }
    }
    return result;
}

bool ZevPose::IsValidBindPoseVerbose(ZevNode* root, ZevUserNotification* notification, double tolerance,
                                     ZevStatus* status)
{
    // With nobody to tell, the short form is enough; it passes no lists and so stops at the first
    // problem.
    if (!notification)
        return IsValidBindPose(root, tolerance, status);

    ZevArray<ZevObject*> lists[4];
    const bool result = IsValidBindPose(root, &lists[0], &lists[1], &lists[2], &lists[3], tolerance, status);
    // A wrong pose type or a null root ends the check before any list is filled, so the status is
    // the only trace of them. Without a status object neither adds a detail.
    if (!result && status) {
        if (status->GetCode() == ZevStatus::kUnknownError &&
            ZevString(status->GetErrorText()) == ZevString(kNotBindPose))
            notification->AddDetail(ZevUserNotification::eBindPoseInvalidObject, GetName());
        else if (status->GetCode() == ZevStatus::kInvalidParameter)
            notification->AddDetail(ZevUserNotification::eBindPoseInvalidRoot, "");
    }
    // The order must match that of the lists passed above: entries[k] describes the objects in
    // lists[k].
    const int entries[4] = {ZevUserNotification::eBindPoseNodeNotInBindPose,
                            ZevUserNotification::eBindPoseClusterNotInBindPose,
                            ZevUserNotification::eBindPoseClusterAncestorNotInBindPose,
                            ZevUserNotification::eBindPoseMatrixMismatch};
    for (int k = 0; k < 4; ++k) {
        for (ZevObject* object : lists[k])
            notification->AddDetail(entries[k], object->GetName());
        lists[k].Clear();
    }
    return result;
}
