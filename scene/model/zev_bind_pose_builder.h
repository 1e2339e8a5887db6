#pragma once

// Creates the bind pose a skinned mesh needs when no bind pose covers it:
// one pose "ZidADEBindPose" per call, holding every uncovered skinned mesh
// node with its bones. The algorithm sees the scene only through
// ZevBindPoseSceneAccess, so it does not depend on how nodes, skins and
// poses are stored; ZevManager::CreateMissingBindPoses runs it on a scene.

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_array.h"

class ZevObject;
class ZevScene;

// What the algorithm reads and writes. Nodes, geometries and poses are
// opaque object pointers; matrices are global ones.
class ZevBindPoseSceneAccess {
public:
    // Scene nodes by index; the count is asked again after every node.
    virtual int GetNodeCount() = 0;
    virtual ZevObject* GetNode(int index) = 0;
    // Null for a node without geometry.
    virtual ZevObject* GetGeometry(ZevObject* node) = 0;
    // The nodes using the geometry.
    virtual int GetGeometryNodeCount(ZevObject* geometry) = 0;
    virtual ZevObject* GetGeometryNode(ZevObject* geometry, int index) = 0;
    virtual bool HasParent(ZevObject* node) = 0;
    // Global transform at time 0 (default pivots, no target, not forced).
    virtual ZevAffineMatrix EvaluateGlobalTransform(ZevObject* node) = 0;
    // Whether some bind pose among the manager's documents holds the node;
    // appends those poses. Null node: false.
    virtual bool FindBindPosesWithNode(ZevObject* node, ZevArray<ZevObject*>& poses) = 0;

    // The geometry's first skin deformer.
    virtual bool HasSkin(ZevObject* geometry) = 0;
    virtual int GetClusterCount(ZevObject* geometry) = 0;
    // Null for a cluster without a link.
    virtual ZevObject* GetClusterLink(ZevObject* geometry, int cluster) = 0;
    virtual ZevAffineMatrix GetClusterTransform(ZevObject* geometry, int cluster) = 0;
    virtual ZevAffineMatrix GetClusterTransformLink(ZevObject* geometry, int cluster) = 0;

    // A new pose of that name made a bind pose and added to the scene; null
    // when it cannot be made.
    virtual ZevObject* CreateBindPose(const char* name) = 0;
    // Adds a global, multiple-bind-pose entry.
    virtual void AddToPose(ZevObject* pose, ZevObject* node, const ZevAffineMatrix& matrix) = 0;

    // The scene's poses, bind and rest alike.
    virtual int GetPoseCount() = 0;
    // Pose type 'b'.
    virtual bool IsBindPose(int index) = 0;

protected:
    ~ZevBindPoseSceneAccess() = default;
};

// Name of the pose the builder creates.
inline constexpr const char* kZevMissingBindPoseName = "ZidADEBindPose";

// Tolerance of every matrix comparison of the builder.
inline constexpr double kZevBindPoseMatrixTolerance = 0.5;

// Poses of type 'b' only.
int ZevGetBindPoseCount(ZevBindPoseSceneAccess& scene);

// The pose the call created, null when none was needed or it could not be
// made.
ZevObject* ZevCreateMissingBindPoses(ZevBindPoseSceneAccess& scene);

// The scene access of a real scene: its nodes, their geometries' first
// skins, and the bind poses of every scene of its manager.
class ZevSceneBindPoseAccess final : public ZevBindPoseSceneAccess {
public:
    explicit ZevSceneBindPoseAccess(ZevScene& scene) : mScene(scene) {}

    int GetNodeCount() override;
    ZevObject* GetNode(int index) override;
    ZevObject* GetGeometry(ZevObject* node) override;
    int GetGeometryNodeCount(ZevObject* geometry) override;
    ZevObject* GetGeometryNode(ZevObject* geometry, int index) override;
    bool HasParent(ZevObject* node) override;
    ZevAffineMatrix EvaluateGlobalTransform(ZevObject* node) override;
    bool FindBindPosesWithNode(ZevObject* node, ZevArray<ZevObject*>& poses) override;
    bool HasSkin(ZevObject* geometry) override;
    int GetClusterCount(ZevObject* geometry) override;
    ZevObject* GetClusterLink(ZevObject* geometry, int cluster) override;
    ZevAffineMatrix GetClusterTransform(ZevObject* geometry, int cluster) override;
    ZevAffineMatrix GetClusterTransformLink(ZevObject* geometry, int cluster) override;
    ZevObject* CreateBindPose(const char* name) override;
    void AddToPose(ZevObject* pose, ZevObject* node, const ZevAffineMatrix& matrix) override;
    int GetPoseCount() override;
    bool IsBindPose(int index) override;

private:
    ZevScene& mScene;
};
