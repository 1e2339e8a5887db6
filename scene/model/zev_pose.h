#pragma once

// Stored node matrices: bind and rest poses, and the poses of a character.
// A bind pose ('b') keeps the global matrices of a skinned model's nodes at
// binding time; a rest pose ('r') keeps reference matrices, local or global
// per node. The entries' nodes are also the sources of "Nodes", so a pose
// keeps its nodes through copies and file round trips.

#include "scene/core/zev_array.h"
#include "scene/core/zev_matrix.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_object_name.h"
#include "scene/core/zev_object_map.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_status.h"

class ZevNode;
class ZevScene;
class ZevUserNotification;

struct ZevPoseInfo {
    ZevMatrix mMatrix;
    bool mMatrixIsLocal = false;
    ZevNode* mNode = nullptr;
};

class ZevPose : public ZevRegisteredClass<ZevPose, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    ~ZevPose() override;

    ZevObject& Copy(const ZevObject& other) override;
    void Construct(const ZevObject* cloneSource) override;
    void ConstructProperties(bool forceSet) override;
    void Destruct(bool recursive) override;
    // "BindPose" or "RestPose".
    const char* GetTypeName() const override;

    void SetIsBindPose(bool isBindPose) { mType = isBindPose ? 'b' : 'r'; }
    bool IsBindPose() const { return mType == 'b'; }
    bool IsRestPose() const { return mType == 'r'; }
    char GetPoseType() const { return mType; }

    int GetCount() const { return mEntries.GetCount(); }
    // The entry's index, or -1: a null node, a node already held with
    // another matrix (unless multipleBindPose), or one another bind pose of
    // the manager's scenes holds with another matrix.
    int Add(ZevNode* node, const ZevMatrix& matrix, bool localMatrix = false, bool multipleBindPose = true);
    void Remove(int index);
    ZevNode* GetNode(int index);
    // The shared identity for a bad index.
    ZevMatrix& GetMatrix(int index);
    bool IsLocalMatrix(int index);
    ZevObjectName GetNodeName(int index);
    int Find(const ZevNode* node);
    // Bit 1 compares initial names, bit 2 current names, both without their
    // class prefix.
    int Find(const ZevObjectName& name, char compareFlags);
    ZevPoseInfo* GetItem(int index);
    // Flagged entries get factor x matrix, become non-local and move to the
    // end, the last flagged first: the order removing and adding them again
    // from the last entry to the first gives, in one pass.
    void PremultiplyAndMoveToEnd(const ZevArray<bool>& flagged, const ZevMatrix& factor);

    // Append every pose (of the kind) holding the node, with the node's
    // entry index; true when one was found.
    static bool GetPosesContaining(ZevScene* scene, ZevNode* node, ZevArray<ZevPose*>& poses,
                                   ZevArray<int>& indices);
    static bool GetPosesContaining(ZevManager* manager, ZevNode* node, ZevArray<ZevPose*>& poses,
                                   ZevArray<int>& indices);
    static bool GetBindPoseContaining(ZevScene* scene, ZevNode* node, ZevArray<ZevPose*>& poses,
                                      ZevArray<int>& indices);
    static bool GetBindPoseContaining(ZevManager* manager, ZevNode* node, ZevArray<ZevPose*>& poses,
                                      ZevArray<int>& indices);
    static bool GetRestPoseContaining(ZevScene* scene, ZevNode* node, ZevArray<ZevPose*>& poses,
                                      ZevArray<int>& indices);
    static bool GetRestPoseContaining(ZevManager* manager, ZevNode* node, ZevArray<ZevPose*>& poses,
                                      ZevArray<int>& indices);
    // Takes the node out of every pose of its manager's scenes.
    static void RemoveFromAllPoses(ZevNode* node);

    // Whether the bind pose holds every entry's ancestors up to the root,
    // every skin link of the entries' geometries with their ancestors, and
    // link matrices that agree with the clusters. Each list (may be null)
    // collects one kind of problem; without it the first such problem ends
    // the check.
    bool IsValidBindPose(ZevNode* root, double matrixTolerance = 0.0001, ZevStatus* status = nullptr);
    bool IsValidBindPose(ZevNode* root, ZevArray<ZevObject*>* missingAncestors,
                         ZevArray<ZevObject*>* missingDeformers, ZevArray<ZevObject*>* missingDeformersAncestors,
                         ZevArray<ZevObject*>* wrongMatrices, double matrixTolerance = 0.0001,
                         ZevStatus* status = nullptr);
    // The same, telling the notification's bind-pose entries what it found.
    bool IsValidBindPoseVerbose(ZevNode* root, ZevUserNotification* notification, double matrixTolerance = 0.0001,
                                ZevStatus* status = nullptr);

    ZevProperty Nodes;

private:
    enum class PoseKind { Any, Bind, Rest };
    static bool GetPosesOfKind(ZevScene* scene, ZevNode* node, PoseKind kind, ZevArray<ZevPose*>& poses,
                               ZevArray<int>& indices);
    static bool GetPosesOfKind(ZevManager* manager, ZevNode* node, PoseKind kind, ZevArray<ZevPose*>& poses,
                               ZevArray<int>& indices);
    // The manager's document at the index when it is a scene, else null.
    static ZevScene* GetManagerScene(ZevManager* manager, int documentIndex);
    // Re-reads the entries' nodes from "Nodes" when a copy left them stale.
    void RefreshNodes();
    int FindUnrefreshed(const ZevNode* node) const;
    // False for a pose small enough to scan.
    bool PrepareNodeIndex() const;
    void ForgetNodeIndex() const;
    // -1 when memory runs out.
    int AppendEntry(ZevNode* node, const ZevMatrix& matrix, bool localMatrix);
    // Whether another bind pose of the manager's scenes holds the node with
    // another matrix.
    bool ConflictsWithOtherBindPoses(ZevNode* node, const ZevMatrix& matrix);
    void ReleaseEntries();
    ZevNode* FindStopNode(ZevNode* root);

    char mType = 'r';
    ZevArray<ZevPoseInfo*> mEntries;
    bool mRefreshPending = false;
    // Each entry node's first entry, so that filling a large pose is not
    // quadratic. Appending keeps it; any other change of the entries drops
    // it until the next search.
    mutable ZevObjectMap<int> mNodeIndex;
    mutable bool mNodeIndexBuilt = false;
};

// Character poses live beside the bind and rest poses.
#include "scene/model/zev_character_pose.h"
