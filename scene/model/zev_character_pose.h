#pragma once

// A pose of a character, kept as a small private scene holding a character
// "PoseCharacter" and the nodes it links. The pose owns that scene; it is
// not a member of the document that holds the pose.

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_object_ref.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_vector.h"

class ZevCharacter;
class ZevNode;
class ZevScene;

class ZevCharacterPose : public ZevRegisteredClass<ZevCharacterPose, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    ZevObject& Copy(const ZevObject& other) override;
    ZevObject* Clone(int cloneType, ZevObject* container = nullptr, void* set = nullptr) const override;
    void Construct(const ZevObject* cloneSource) override;
    void Destruct(bool recursive) override;

    // Null after a Copy until a Clone gives one.
    ZevScene* GetPoseScene() const { return mPoseScene; }
    ZevNode* GetRootNode() const;
    ZevCharacter* GetCharacter() const;
    // Clears the pose scene and makes a new "PoseCharacter" in it.
    void Reset();

    // False without a character, for an id outside 0..240 or an empty link.
    bool GetOffset(int nodeId, ZevAffineMatrix& matrix) const;
    // Also false for a link without node.
    bool GetLocalPosition(int nodeId, ZevVector4& translation, ZevVector4& rotation, ZevVector4& scaling) const;
    bool GetGlobalPosition(int nodeId, ZevAffineMatrix& matrix) const;

private:
    void DestroyPoseScene();

    // Null once the pose scene is destroyed, however it goes.
    ZevObjectRef<ZevScene> mPoseScene;
};
