/*
 * Holds a character pose in a private scene and answers transform queries by node id from the
 * links of that scene's first character. Construction makes the scene and fills it through Reset;
 * the queries then go through GetCharacter and PoseLink. Copy leaves the pose without a scene, and
 * Clone completes the copy by cloning the source's scene.
 */
#include "scene/model/zev_character_pose.h"

#include "scene/core/zev_time.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_clone_by_copy.h"

namespace {

const char kPoseCharacterName[] = "PoseCharacter";

} // namespace

// The clone source reaches only the base class. A pose made for a clone also starts with a fresh
// character, which Copy and Clone later discard.
void ZevCharacterPose::Construct(const ZevObject* cloneSource)
{
    ZevObject::Construct(cloneSource);
    mPoseScene = ZevScene::Create(GetManagerInterface(), "");
    Reset();
}

void ZevCharacterPose::Reset()
{
    if (!mPoseScene)
        return;
    // Clearing first keeps the new character at index 0, where GetCharacter looks for it.
    mPoseScene->Clear();
    mPoseScene->CreateCharacter(kPoseCharacterName);
}

ZevNode* ZevCharacterPose::GetRootNode() const { return mPoseScene ? mPoseScene->GetRootNode() : nullptr; }

ZevCharacter* ZevCharacterPose::GetCharacter() const
{
    return mPoseScene && mPoseScene->GetCharacterCount() > 0 ? mPoseScene->GetCharacter(0) : nullptr;
}

void ZevCharacterPose::DestroyPoseScene()
{
    if (!mPoseScene)
        return;
    ZevProperty& root = mPoseScene->GetRootProperty();
    while (root.GetSrcObjectCount() > 0)
        DestroyFirstSource(root, false);
    // Tested again because the reference becomes null by itself if the scene goes while its
    // sources are destroyed.
    if (mPoseScene)
        mPoseScene->Destroy(false);
    mPoseScene = nullptr;
}

void ZevCharacterPose::Destruct(bool recursive)
{
    // A scene torn down in one pass destroys the pose scenes itself.
    if (!GetFastDestroy())
        DestroyPoseScene();
    mPoseScene = nullptr;
    ZevObject::Destruct(recursive);
}

// A source that cannot be copied leaves this pose and its scene untouched.
ZevObject& ZevCharacterPose::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    ZevObject::Copy(other);
    // The other pose's scene is not shared; Clone supplies a clone of it.
    if (ZevCharacter* character = GetCharacter())
        character->Destroy(false);
    if (mPoseScene) {
        mPoseScene->Destroy(false);
        mPoseScene = nullptr;
    }
    return *this;
}

ZevObject* ZevCharacterPose::Clone(int cloneType, ZevObject* container, void* set) const
{
    if (cloneType != 0)
        return ZevObject::Clone(cloneType, container, set);
    ZevCharacterPose* clone = ZevCloneByCopy(*this, container, set);
    if (!clone)
        return nullptr;
    // The clone may come from the clone set and still own a scene, so that one is destroyed before
    // the reference is overwritten.
    clone->DestroyPoseScene();
    if (mPoseScene) {
        ZevObject* scene = mPoseScene->Clone(0, nullptr, nullptr);
        clone->mPoseScene = ZevIsOf(scene, ZevScene::ClassId) ? static_cast<ZevScene*>(scene) : nullptr;
    }
    return clone;
}

// ---- link queries

namespace {

bool PoseLink(const ZevCharacterPose& pose, int nodeId, ZevCharacterLink& link)
{
    const ZevCharacter* character = pose.GetCharacter();
    return character && character->GetCharacterLink(nodeId, &link);
}

const ZevTime kInfiniteTime(ZevTime::kInfinite);

} // namespace

// Needs just the link, not a linked node; on false the matrix keeps its old value.
bool ZevCharacterPose::GetOffset(int nodeId, ZevAffineMatrix& matrix) const
{
    ZevCharacterLink link;
    if (!PoseLink(*this, nodeId, link))
        return false;
    matrix.SetTransform(link.offsetT, link.offsetR, link.offsetS);
    return true;
}

// The outputs are written after both checks, so a false result leaves all three unchanged.
bool ZevCharacterPose::GetLocalPosition(int nodeId, ZevVector4& translation, ZevVector4& rotation,
                                        ZevVector4& scaling) const
{
    ZevCharacterLink link;
    if (!PoseLink(*this, nodeId, link) || !link.node)
        return false;
    translation = link.node->EvaluateLocalTranslation(kInfiniteTime, ZevNode::kSourcePivot, false, false);
    rotation = link.node->EvaluateLocalRotation(kInfiniteTime, ZevNode::kSourcePivot, false, false);
    scaling = link.node->EvaluateLocalScaling(kInfiniteTime, ZevNode::kSourcePivot, false, false);
    return true;
}

bool ZevCharacterPose::GetGlobalPosition(int nodeId, ZevAffineMatrix& matrix) const
{
    ZevCharacterLink link;
    if (!PoseLink(*this, nodeId, link) || !link.node)
        return false;
    matrix = link.node->EvaluateGlobalTransform(kInfiniteTime, ZevNode::kSourcePivot, false, false);
    return true;
}
