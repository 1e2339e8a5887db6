#pragma once

// The deformed control points of a geometry bound to a node at one time:
// blend shapes first (target offsets weighted in percent, with in-between
// targets), then the skin (each cluster moves its points by its link's
// motion since bind time: linear, dual quaternion, or a per-point blend of
// both). Works in place on a copy of the geometry's control points that
// the caller owns; the scratch buffers are sized once, in Init.

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_array.h"
#include "scene/core/zev_dual_quaternion.h"
#include "scene/core/zev_time.h"
#include "scene/core/zev_vector.h"

class ZevAnimLayer;
class ZevCluster;
class ZevGeometry;
class ZevNode;
class ZevPose;
class ZevSkin;

class ZevDeformationsEvaluator {
public:
    ZevDeformationsEvaluator() = default;
    virtual ~ZevDeformationsEvaluator();
    ZevDeformationsEvaluator(const ZevDeformationsEvaluator&) = delete;
    ZevDeformationsEvaluator& operator=(const ZevDeformationsEvaluator&) = delete;

    // False unless the geometry hangs on the node and the node's scene has
    // a current stack with a layer. Releases the buffers of an earlier Init.
    bool Init(ZevNode* node, ZevGeometry* geometry);
    // The array holds the geometry's control-point count of points.
    bool ComputeShapeDeformation(ZevVector4* points, const ZevTime& time);
    // Without a global position the mesh is taken at the origin; without a
    // pose the nodes are evaluated at the time. False without a skin.
    bool ComputeSkinDeformation(ZevVector4* points, const ZevTime& time,
                                const ZevAffineMatrix* globalPosition = nullptr, ZevPose* pose = nullptr);
    void Terminate();
    bool IsInitialized() const { return mInitialized; }

    // The node's matrix in the pose when it holds the node (a local rest
    // entry under its parent's position), else its global transform.
    static ZevAffineMatrix GetGlobalPosition(ZevNode* node, const ZevTime& time, ZevPose* pose = nullptr,
                                             const ZevAffineMatrix* parentGlobalPosition = nullptr);
    static ZevAffineMatrix GetPoseMatrix(ZevPose* pose, int index);
    // The node's geometric transform of the source pivot set.
    static ZevAffineMatrix GetGeometry(ZevNode* node);

    // What a node's deformed-point queries call (scene/startup installs
    // it): count points, a copy of the geometry's, get the shapes and then
    // the skin at the time. False, with the points untouched, when the
    // geometry cannot be evaluated on the node.
    static bool DeformGeometry(ZevNode& node, ZevGeometry& geometry, ZevVector4* points, int count,
                               const ZevTime& time, bool applyShapes, bool applySkin);

private:
    // How the cluster moves the points it holds.
    ZevAffineMatrix ComputeClusterDeformation(const ZevAffineMatrix& globalPosition, const ZevTime& time,
                                              ZevCluster* cluster, ZevPose* pose) const;
    void ComputeLinearDeformation(ZevVector4* points, const ZevTime& time, const ZevAffineMatrix& globalPosition,
                                  ZevPose* pose);
    void ComputeDualQuaternionDeformation(ZevVector4* points, const ZevTime& time,
                                          const ZevAffineMatrix& globalPosition, ZevPose* pose);
    void BlendSkinningMethods(ZevVector4* points, const ZevTime& time, const ZevAffineMatrix& globalPosition,
                              ZevPose* pose, const ZevSkin& skin);
    // The first skin's first cluster's link mode; -1 without a cluster.
    int GetLinkMode() const;

    bool mInitialized = false;
    ZevNode* mNode = nullptr;
    ZevGeometry* mGeometry = nullptr;
    ZevAnimLayer* mLayer = nullptr;
    int mCount = 0;
    ZevArray<ZevVector4> mShapeBuffer;
    ZevArray<ZevVector4> mLinearBuffer;
    ZevArray<ZevVector4> mDualQuaternionBuffer;
    ZevArray<ZevAffineMatrix> mClusterMatrices;
    ZevArray<double> mClusterWeights;
    ZevArray<ZevDualQuaternion> mClusterDualQuaternions;
};
