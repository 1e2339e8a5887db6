// Pose entries: adding, removing, finding, copying, and the searches for
// the poses that hold a node.

#include "scene/model/zev_pose.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_manager.h"
#include "scene/model/zev_class_property.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cstring>
#include <new>

namespace {

// What GetMatrix answers for a bad index. Handed out by reference, so it is
// made the identity again before each use.
ZevMatrix& SharedIdentity()
{
    static ZevMatrix identity;
    identity.SetIdentity();
    return identity;
}

// Below this many entries a scan beats keeping the index.
constexpr int kNodeIndexThreshold = 32;

// Null counts as an empty name, and the class prefix is removed from both sides, so a prefixed and
// a bare name can match.
bool SameStrippedName(const char* a, const char* b)
{
    const ZevString left = ZevStripClassPrefix(a ? a : "");
    const ZevString right = ZevStripClassPrefix(b ? b : "");
    return std::strcmp(left.Buffer(), right.Buffer()) == 0;
}

} // namespace

ZevPose::~ZevPose() { ReleaseEntries(); }

void ZevPose::Construct(const ZevObject* cloneSource)
{
    ZevObject::Construct(cloneSource);
    // The type is one letter, 'r' for a rest pose and 'b' for a bind pose; a new pose starts as a
    // rest pose.
    mType = 'r';
    mRefreshPending = false;
    SharedIdentity();
}

void ZevPose::ConstructProperties(bool force)
{
    ZevObject::ConstructProperties(force);
    // The connections mirror the entries in the same order, which RefreshNodes depends on when it
    // pairs them by position.
    Nodes = ZevInitClassReferenceProperty(*this, "Nodes", force, ZevPropertyFlags::kNotSavable);
}

void ZevPose::Destruct(bool recursive)
{
    ReleaseEntries();
    ZevObject::Destruct(recursive);
}

const char* ZevPose::GetTypeName() const { return mType == 'r' ? "RestPose" : "BindPose"; }

// Entries are constructed in ZevMalloc memory, so each needs its destructor called and its block
// freed. The list is left empty, which lets both Destruct and the destructor call this.
void ZevPose::ReleaseEntries()
{
    for (ZevPoseInfo* entry : mEntries) {
        entry->~ZevPoseInfo();
        ZevFree(entry);
    }
    mEntries.Clear();
    ForgetNodeIndex();
}

// Finishes what Copy leaves open: the i-th connected node becomes the node of the i-th entry. The
// work waits for the first call that needs nodes.
void ZevPose::RefreshNodes()
{
    if (!mRefreshPending)
        return;
    for (int i = 0; i < mEntries.GetCount(); ++i)
        mEntries[i]->mNode = static_cast<ZevNode*>(Nodes.GetSrcObject(ZevCriteria::ObjectType(ZevNode::ClassId), i));
    mRefreshPending = false;
    // An index built before the nodes were filled in would hold the wrong nodes.
    ForgetNodeIndex();
}

// Expects RefreshNodes to have run, or pending entries still have null nodes. A null argument
// skips the index and finds the first entry without a node.
int ZevPose::FindUnrefreshed(const ZevNode* node) const
{
    if (node && PrepareNodeIndex()) {
        const auto* found = mNodeIndex.Find(const_cast<ZevNode*>(node));
        if (!found)
            return -1;
        // An entry record handed out by GetItem may have been given another
        // node since: the index then no longer holds and the scan decides.
        if (mEntries[found->value]->mNode == node)
            return found->value;
        ForgetNodeIndex();
    }
    for (int i = 0; i < mEntries.GetCount(); ++i) {
        if (mEntries[i]->mNode == node)
            return i;
    }
    return -1;
}

// Builds the index on the first search that finds 32 or more entries; with 31 the caller scans.
// Once built it stays in use until ForgetNodeIndex, and AppendEntry adds to it.
bool ZevPose::PrepareNodeIndex() const
{
    if (mNodeIndexBuilt)
        return true;
    if (mEntries.GetCount() < kNodeIndexThreshold)
        return false;
    for (int i = 0; i < mEntries.GetCount(); ++i) {
        // Entries without a node are left out, which is why a null node is searched by scan.
        if (ZevNode* node = mEntries[i]->mNode)
            mNodeIndex.Insert(node, i);
    }
    mNodeIndexBuilt = true;
    return true;
}

void ZevPose::ForgetNodeIndex() const
{
    mNodeIndex.Clear();
    mNodeIndexBuilt = false;
}

// Adds without checking for a null or duplicate node, which Add and Copy do first.
int ZevPose::AppendEntry(ZevNode* node, const ZevMatrix& matrix, bool localMatrix)
{
    void* memory = ZevMalloc(sizeof(ZevPoseInfo));
    if (!memory)
        return -1;
    ZevPoseInfo* entry = new (memory) ZevPoseInfo;
    entry->mMatrix = matrix;
    entry->mMatrixIsLocal = localMatrix;
    entry->mNode = node;
    const int index = mEntries.Add(entry);
    // The entry goes back before any connection is made, so a failed add leaves entries and
    // connections matching.
    if (index < 0) {
        entry->~ZevPoseInfo();
        ZevFree(entry);
        return -1;
    }
    if (mNodeIndexBuilt)
        mNodeIndex.Insert(node, index);
    // Connecting at the moment of appending gives the node the same position among the connections
    // as its entry has in the list.
    Nodes.ConnectSrcObject(node);
    mRefreshPending = false;
    return index;
}

ZevScene* ZevPose::GetManagerScene(ZevManager* manager, int documentIndex)
{
    ZevObject* document = manager ? manager->GetDocumentObject(documentIndex) : nullptr;
    return document && document->GetClassId().Is(ZevScene::ClassId) ? static_cast<ZevScene*>(document) : nullptr;
}

// Looks through every scene of the manager for another bind pose that holds the node with a
// different matrix. An equal matrix is no conflict, and without a manager nothing can conflict.
bool ZevPose::ConflictsWithOtherBindPoses(ZevNode* node, const ZevMatrix& matrix)
{
    ZevManager* manager = GetZevManager();
    if (!manager)
        return false;
    for (int d = 0; d < manager->GetDocumentCount(); ++d) {
        ZevScene* scene = GetManagerScene(manager, d);
        if (!scene)
            continue;
        for (int p = 0; p < scene->GetPoseCount(); ++p) {
            ZevPose* other = scene->GetPose(p);
            if (!other || other == this || !other->IsBindPose() || other->GetCount() == 0)
                continue;
            const int index = other->Find(node);
            // Reading the entry directly is fine at this point, because Find has just refreshed
            // the other pose.
            if (index >= 0 && other->mEntries[index]->mMatrix != matrix)
                return true;
        }
    }
    return false;
}

// Returns the entry's position or -1. If the node already sits at 4, multipleBindPose returns 4
// and leaves the stored matrix as it is; without it, an equal matrix returns 4 and a different one
// -1.
int ZevPose::Add(ZevNode* node, const ZevMatrix& matrix, bool localMatrix, bool multipleBindPose)
{
    if (!node)
        return -1;
    RefreshNodes();
    const int existing = FindUnrefreshed(node);
    if (multipleBindPose) {
        if (existing >= 0)
            return existing;
    } else {
        if (IsBindPose() && ConflictsWithOtherBindPoses(node, matrix))
            return -1;
        if (existing >= 0)
            return mEntries[existing]->mMatrix == matrix ? existing : -1;
    }
    return AppendEntry(node, matrix, localMatrix);
}

void ZevPose::Remove(int index)
{
    if (index < 0 || index >= mEntries.GetCount())
        return;
    // Must come before the removal: pending nodes are paired by position, and the connections they
    // are read from are dropped below.
    RefreshNodes();
    ZevPoseInfo* entry = mEntries[index];
    mEntries.RemoveAt(index);
    entry->~ZevPoseInfo();
    ZevFree(entry);
    // Later entries have moved down by one, so the positions in the index no longer hold.
    ForgetNodeIndex();
    // Reconnects everything in entry order rather than dropping one connection, so that position i
    // means the same node in both lists.
    Nodes.DisconnectAllSrcObject();
    for (ZevPoseInfo* remaining : mEntries) {
        if (remaining->mNode)
            Nodes.ConnectSrcObject(remaining->mNode);
    }
}

ZevNode* ZevPose::GetNode(int index)
{
    if (index < 0 || index >= mEntries.GetCount())
        return nullptr;
    RefreshNodes();
    return mEntries[index]->mNode;
}

// No refresh is needed, since matrices do not depend on the nodes. For a bad index the reference
// is to a shared matrix, and anything written to it is lost at the next bad index.
ZevMatrix& ZevPose::GetMatrix(int index)
{
    if (index < 0 || index >= mEntries.GetCount())
        return SharedIdentity();
    return mEntries[index]->mMatrix;
}

bool ZevPose::IsLocalMatrix(int index)
{
    if (index < 0 || index >= mEntries.GetCount())
        return false;
    return mEntries[index]->mMatrixIsLocal;
}

// The name stays empty for a bad index or an entry without a node.
ZevObjectName ZevPose::GetNodeName(int index)
{
    ZevObjectName name("");
    ZevNode* node = GetNode(index);
    if (node) {
        name.SetInitialName(node->GetInitialName());
        name.SetCurrentName(node->GetName());
        name.SetNameSpace(node->GetNameSpace().Buffer());
    }
    return name;
}

int ZevPose::Find(const ZevNode* node)
{
    RefreshNodes();
    return FindUnrefreshed(node);
}

int ZevPose::Find(const ZevObjectName& name, char compareFlags)
{
    RefreshNodes();
    // Bit 1 compares initial names and bit 2 current names. With 3 the first entry matching either
    // one wins; with 0 nothing matches and the result is -1.
    const bool initial = (compareFlags & 1) != 0;
    const bool current = (compareFlags & 2) != 0;
    for (int i = 0; i < mEntries.GetCount(); ++i) {
        const ZevNode* node = mEntries[i]->mNode;
        if (!node)
            continue;
        if (initial && SameStrippedName(node->GetInitialName(), name.GetInitialName()))
            return i;
        if (current && SameStrippedName(node->GetName(), name.GetCurrentName()))
            return i;
    }
    return -1;
}

ZevPoseInfo* ZevPose::GetItem(int index)
{
    if (index < 0 || index >= mEntries.GetCount())
        return nullptr;
    RefreshNodes();
    // The caller may change the record's node.
    ForgetNodeIndex();
    return mEntries[index];
}

ZevObject& ZevPose::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    ZevObject::Copy(other);
    // The source may itself have nodes pending, and filling them in changes it, hence the cast.
    ZevPose& source = const_cast<ZevPose&>(static_cast<const ZevPose&>(other));
    mType = source.mType == 'b' ? 'b' : 'r';
    source.RefreshNodes();
    RefreshNodes();
    // Adds to the entries already here instead of replacing them; a node this pose already holds
    // keeps its own matrix.
    for (const ZevPoseInfo* entry : source.mEntries) {
        if (entry->mNode && FindUnrefreshed(entry->mNode) < 0)
            AppendEntry(entry->mNode, entry->mMatrix, entry->mMatrixIsLocal);
    }
    // Nodes are cleared after the appending, which needed them for the duplicate check. The next
    // refresh takes them from this pose's own connections.
    for (ZevPoseInfo* entry : mEntries)
        entry->mNode = nullptr;
    ForgetNodeIndex();
    // Has to be set last, because AppendEntry clears it.
    mRefreshPending = true;
    return *this;
}

// ---- searches over scenes

bool ZevPose::GetPosesOfKind(ZevScene* scene, ZevNode* node, PoseKind kind, ZevArray<ZevPose*>& poses,
                             ZevArray<int>& indices)
{
    if (!scene || !node)
        return false;
    // Both arrays are appended to in step, so poses[i] goes with indices[i] for results added
    // here. They are not cleared first, which lets the manager overload collect several scenes.
    bool found = false;
    for (int i = 0; i < scene->GetPoseCount(); ++i) {
        ZevPose* pose = scene->GetPose(i);
        if (!pose)
            continue;
        if ((kind == PoseKind::Bind && !pose->IsBindPose()) || (kind == PoseKind::Rest && !pose->IsRestPose()))
            continue;
        const int index = pose->Find(node);
        if (index < 0)
            continue;
        poses.Add(pose);
        indices.Add(index);
        found = true;
    }
    return found;
}

bool ZevPose::GetPosesOfKind(ZevManager* manager, ZevNode* node, PoseKind kind, ZevArray<ZevPose*>& poses,
                             ZevArray<int>& indices)
{
    if (!manager)
        return false;
    bool found = false;
    for (int d = 0; d < manager->GetDocumentCount(); ++d) {
        // The compound assignment does not short-circuit, so every scene is searched even after a
        // hit. A pose listed in two scenes appears twice.
        if (ZevScene* scene = GetManagerScene(manager, d))
            found |= GetPosesOfKind(scene, node, kind, poses, indices);
    }
    return found;
}

bool ZevPose::GetPosesContaining(ZevScene* scene, ZevNode* node, ZevArray<ZevPose*>& poses, ZevArray<int>& indices)
{
    return GetPosesOfKind(scene, node, PoseKind::Any, poses, indices);
}

bool ZevPose::GetPosesContaining(ZevManager* manager, ZevNode* node, ZevArray<ZevPose*>& poses,
                                 ZevArray<int>& indices)
{
    return GetPosesOfKind(manager, node, PoseKind::Any, poses, indices);
}

bool ZevPose::GetBindPoseContaining(ZevScene* scene, ZevNode* node, ZevArray<ZevPose*>& poses,
                                    ZevArray<int>& indices)
{
    return GetPosesOfKind(scene, node, PoseKind::Bind, poses, indices);
}

bool ZevPose::GetBindPoseContaining(ZevManager* manager, ZevNode* node, ZevArray<ZevPose*>& poses,
                                    ZevArray<int>& indices)
{
    return GetPosesOfKind(manager, node, PoseKind::Bind, poses, indices);
}

bool ZevPose::GetRestPoseContaining(ZevScene* scene, ZevNode* node, ZevArray<ZevPose*>& poses,
                                    ZevArray<int>& indices)
{
    return GetPosesOfKind(scene, node, PoseKind::Rest, poses, indices);
}

bool ZevPose::GetRestPoseContaining(ZevManager* manager, ZevNode* node, ZevArray<ZevPose*>& poses,
                                    ZevArray<int>& indices)
{
    return GetPosesOfKind(manager, node, PoseKind::Rest, poses, indices);
}

void ZevPose::RemoveFromAllPoses(ZevNode* node)
{
    // During a one-pass teardown the poses may already be gone while the
    // scene still lists them.
    if (!node || ZevObject::GetTeardownMode())
        return;
    // Poses are gathered first and changed afterwards, because Remove rebuilds the "Nodes"
    // connections and would alter the destination list while it is being walked.
    ZevArray<ZevPose*> poses;
    ZevArray<int> indices;
    GetPosesContaining(node->GetZevManager(), node, poses, indices);
    // A pose outside every scene holds the node too: it is one of the
    // node's destinations through "Nodes".
    const ZevProperty& root = node->GetRootProperty();
    for (int i = 0; i < root.GetDstCount(); ++i) {
        const ZevProperty destination = root.GetDst(i);
        ZevObject* owner = destination.GetZevObject();
        if (!owner || !owner->GetClassId().Is(ZevPose::ClassId))
            continue;
        ZevPose* pose = static_cast<ZevPose*>(owner);
        // Only a link through "Nodes" counts, and a pose already found through its scene is not
        // added again.
        if (destination == pose->Nodes && poses.Find(pose) < 0)
            poses.Add(pose);
    }
    for (ZevPose* pose : poses) {
        // Looked up again: one pose can be listed once per scene holding it.
        const int index = pose->Find(node);
        if (index >= 0)
            pose->Remove(index);
    }
}
