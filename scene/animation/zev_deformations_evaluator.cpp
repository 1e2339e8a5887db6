// Binding to a node and geometry, blend-shape deformation, and the node and
// pose matrices skinning starts from.

#include "scene/animation/zev_deformations_evaluator.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"

#include <algorithm>

namespace {

// The target a channel value selects: target 0 up to its full weight, then
// the in-between whose span (previous full weight, own full weight] holds
// the value; -1 for none.
int SelectTarget(double value, const double* fullWeights, int targets)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    // For full weights 50 and 100, a value of 30 selects target 0, 75 selects target 1 and 120
    // selects none.
    if (targets <= 0 || !(value > 0.0))
        return -1;
    if (value <= fullWeights[0])
        return 0;
    // The spans are open below and closed above, so a value equal to a full weight belongs to the
    // target that ends there. The weights are expected in ascending order; a pair that descends
    // can match nothing.
    for (int j = 0; j + 1 < targets; ++j) {
        if (fullWeights[j] < value && value <= fullWeights[j + 1])
            return j + 1;
    }
    return -1;
}

// Adds the target's offsets from the input points, scaled by the factor.
// A partial target names its base points through its index list; targets
// shorter than the geometry and indices outside it are never read past.
void AddTargetOffsets(const ZevShape& shape, const ZevVector4* input, ZevVector4* output, int count, double factor)
{
    // The cast is needed only because the accessor is not const; the target's points are just
    // read.
    const ZevVector4* targetPoints = const_cast<ZevShape&>(shape).GetControlPoints();
    const int targetCount = shape.GetControlPointsCount();
    if (!targetPoints || targetCount <= 0)
        return;
    const int indexCount = shape.GetControlPointIndicesCount();
    const int* indices = shape.GetControlPointIndices();
    if (indexCount > 0 && indices) {
        // Entry i of the points belongs to entry i of the indices, so only the length both share
        // can be used.
        const int listed = std::min(indexCount, targetCount);
        for (int i = 0; i < listed; ++i) {
            const int k = indices[i];
            // If indices[2] is 7, targetPoints[2] moves output[7]. An index listed twice adds its
            // offset twice.
            if (k >= 0 && k < count)
                output[k] += (targetPoints[i] - input[k]) * factor;
        }
        return;
    }
    const int common = std::min(count, targetCount);
    for (int k = 0; k < common; ++k)
        output[k] += (targetPoints[k] - input[k]) * factor;
}

ZevAffineMatrix NodeGlobalTransform(ZevNode* node, const ZevTime& time)
{
    return node->EvaluateGlobalTransform(time, ZevNode::kSourcePivot, false, false);
}

} // namespace

ZevDeformationsEvaluator::~ZevDeformationsEvaluator() { Terminate(); }

bool ZevDeformationsEvaluator::Init(ZevNode* node, ZevGeometry* geometry)
{
    // Dropping the old binding first means that a failed Init leaves the evaluator unbound, not
    // tied to the previous geometry.
    Terminate();
    if (!node || !geometry || !node->GetRootProperty().IsConnectedSrcObject(geometry))
        return false;
    ZevObject* sceneObject = node->GetScene();
    ZevScene* scene = sceneObject ? static_cast<ZevScene*>(sceneObject) : nullptr;
    ZevAnimStack* stack = scene ? scene->GetCurrentAnimationStack() : nullptr;
    // The base layer of the current stack, from which ComputeShapeDeformation later takes its
    // channel curves. Without a current stack or a layer, binding fails even for a geometry that
    // needs only skinning.
    ZevAnimLayer* layer = stack ? stack->GetSrcObject<ZevAnimLayer>(0) : nullptr;
    if (!layer)
        return false;

    mNode = node;
    mGeometry = geometry;
    mLayer = layer;
    mInitialized = true;
    // A negative count becomes 0, so the buffer sizes and copy ranges below cannot go negative.
    mCount = std::max(geometry->GetControlPointsCount(), 0);

    // Buffers are sized only for the deformers present. The compute methods compare buffer length
    // with mCount to learn what was found here, so the two must change together.
    if (geometry->GetShapeCount() >= 1)
        mShapeBuffer.Resize(mCount);
    if (geometry->GetDeformerCount(ZevDeformer::eSkin) >= 1) {
        mLinearBuffer.Resize(mCount);
        mDualQuaternionBuffer.Resize(mCount);
        mClusterMatrices.Resize(mCount); // zeroed: the linear sums start there
        mClusterWeights.Resize(mCount);
        mClusterDualQuaternions.Resize(mCount);
        // Resize only zeroes the storage, so each entry is explicitly given a default-constructed
        // value.
        for (ZevDualQuaternion& dq : mClusterDualQuaternions)
            dq = ZevDualQuaternion();
    }
    return true;
}

void ZevDeformationsEvaluator::Terminate()
{
    // Repeating this changes nothing further, so Init and the destructor can both call it
    // unconditionally. The node, geometry and layer are borrowed: their pointers are dropped, not
    // deleted.
    mShapeBuffer.Clear();
    mLinearBuffer.Clear();
    mDualQuaternionBuffer.Clear();
    mClusterMatrices.Clear();
    mClusterWeights.Clear();
    mClusterDualQuaternions.Clear();
    mNode = nullptr;
    mGeometry = nullptr;
    mLayer = nullptr;
    mCount = 0;
    mInitialized = false;
}

bool ZevDeformationsEvaluator::ComputeShapeDeformation(ZevVector4* points, const ZevTime& time)
{
    if (!mInitialized || !points)
        return false;
    if (mShapeBuffer.GetCount() != mCount)
        return true; // no target shape when bound: nothing moves
    // Offsets gather in this buffer while points keeps the undeformed input until the end. Each
    // channel therefore measures from the same start: for a coordinate of 10 and two targets at 12
    // and 14, both fully applied, the result is 16, whatever the channel order.
    ZevVector4* blended = mShapeBuffer.GetArray();
    std::copy(points, points + mCount, blended);

    const int blendShapes = mGeometry->GetDeformerCount(ZevDeformer::eBlendShape);
    for (int b = 0; b < blendShapes; ++b) {
        const ZevBlendShape* blendShape =
            static_cast<const ZevBlendShape*>(mGeometry->GetDeformer(b, ZevDeformer::eBlendShape));
        if (!blendShape)
            continue;
        for (int c = 0; c < blendShape->GetBlendShapeChannelCount(); ++c) {
            ZevBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(c);
            ZevAnimCurve* curve = channel ? mGeometry->GetShapeChannel(b, c, mLayer, false) : nullptr;
            if (!curve)
                continue;
            const double value = curve->Evaluate(time);
            // The selected index is used on both the shape list and the full-weight array, so it
            // must stay inside the shorter one.
            const int targets = std::min(channel->GetTargetShapeCount(), channel->GetFullWeightsCount());
            const int selected = SelectTarget(value, channel->GetTargetShapeFullWeights(), targets);
            const ZevShape* shape = selected >= 0 ? channel->GetTargetShape(selected) : nullptr;
            // Channel values are percentages. At 40, on a single target whose full weight is 100,
            // the factor is 0.4, so an offset of 2 moves the point by 0.8.
            if (shape)
                AddTargetOffsets(*shape, points, blended, mCount, value * 0.01);
        }
    }
    std::copy(blended, blended + mCount, points);
    return true;
}

bool ZevDeformationsEvaluator::ComputeSkinDeformation(ZevVector4* points, const ZevTime& time,
                                                      const ZevAffineMatrix* globalPosition, ZevPose* pose)
{
    if (!mInitialized || !points)
        return false;
    const ZevSkin* skin = static_cast<const ZevSkin*>(mGeometry->GetDeformer(0, ZevDeformer::eSkin));
    // The skin buffers are sized only in Init, so a skin added after binding is refused until Init
    // runs again.
    if (!skin || mClusterMatrices.GetCount() != mCount)
        return false;
    if (GetLinkMode() < 0)
        return false; // no cluster to move anything
    const ZevAffineMatrix origin = globalPosition ? *globalPosition : ZevAffineMatrix();

    // Rigid skinning shares the linear path. A type not listed here leaves the points as they are,
    // and the method still returns true.
    switch (skin->GetSkinningType()) {
    case ZevSkin::eRigid:
    case ZevSkin::eLinear:
        ComputeLinearDeformation(points, time, origin, pose);
        break;
    case ZevSkin::eDualQuaternion:
        ComputeDualQuaternionDeformation(points, time, origin, pose);
        break;
    case ZevSkin::eBlend:
        BlendSkinningMethods(points, time, origin, pose, *skin);
        break;
    default:
        break;
    }
    return true;
}

void ZevDeformationsEvaluator::BlendSkinningMethods(ZevVector4* points, const ZevTime& time,
                                                    const ZevAffineMatrix& globalPosition, ZevPose* pose,
                                                    const ZevSkin& skin)
{
    // Both methods deform their array in place. Each needs its own copy of the input, or the
    // second would start from the result of the first.
    ZevVector4* linear = mLinearBuffer.GetArray();
    ZevVector4* dualQuaternion = mDualQuaternionBuffer.GetArray();
    std::copy(points, points + mCount, linear);
    std::copy(points, points + mCount, dualQuaternion);
    ComputeLinearDeformation(linear, time, globalPosition, pose);
    ComputeDualQuaternionDeformation(dualQuaternion, time, globalPosition, pose);

    // A point without a blend weight takes the linear result (weight 0).
    std::copy(linear, linear + mCount, points);
    const int listed = skin.GetControlPointIndicesCount();
    const int* indices = skin.GetControlPointIndices();
    const double* weights = skin.GetControlPointBlendWeights();
    // Weight i belongs to index i. With a linear result of 4, a dual-quaternion result of 8 and
    // beta 0.25, the point lands at 5. Weights are not clamped, and for an index listed twice the
    // last weight wins, because each pass computes afresh from the two buffers.
    for (int i = 0; i < listed; ++i) {
        const int k = indices[i];
        if (k < 0 || k >= mCount)
            continue;
        const double beta = weights[i];
        points[k] = dualQuaternion[k] * beta + linear[k] * (1.0 - beta);
    }
}

int ZevDeformationsEvaluator::GetLinkMode() const
{
    // The first cluster of the first skin speaks for the whole skin. The result is -1 when there
    // is no such cluster, which callers test as less than 0. It reads mGeometry, so it needs a
    // successful Init.
    const ZevSkin* skin = static_cast<const ZevSkin*>(mGeometry->GetDeformer(0, ZevDeformer::eSkin));
    const ZevCluster* first = skin && skin->GetClusterCount() > 0 ? skin->GetCluster(0) : nullptr;
    return first ? first->GetLinkMode() : -1;
}

// Takes the node's position from the pose if the pose lists the node, and otherwise evaluates the
// node at the given time. parentGlobalPosition matters only for a local entry outside a bind pose.
ZevAffineMatrix ZevDeformationsEvaluator::GetGlobalPosition(ZevNode* node, const ZevTime& time, ZevPose* pose,
                                                           const ZevAffineMatrix* parentGlobalPosition)
{
    if (!node)
        return ZevAffineMatrix();
    const int index = pose ? pose->Find(node) : -1;
    if (index < 0)
        return NodeGlobalTransform(node, time);
    // An index of 0 or more implies a non-null pose, so it can be dereferenced from here on. These
    // entries are already global and are returned as stored.
    if (pose->IsBindPose() || !pose->IsLocalMatrix(index))
        return GetPoseMatrix(pose, index);
    // A parent position supplied by the caller replaces the climb through the ancestors.
    if (parentGlobalPosition)
        return *parentGlobalPosition * GetPoseMatrix(pose, index);

    // A local entry sits on its parent's position: climb through the
    // ancestors with local entries, then compose downwards (no recursion,
    // so any depth is fine).
    ZevArray<int> chain;
    // Filled from the node upwards, so the topmost local entry ends up last.
    chain.Add(index);
    ZevAffineMatrix position;
    // The climb stops at the first ancestor whose global position is known, either evaluated
    // because the pose lacks it or stored as global. If every ancestor has a local entry, position
    // keeps its default value and the topmost entry is applied to that.
    for (ZevNode* ancestor = node->GetParent(); ancestor; ancestor = ancestor->GetParent()) {
        const int entry = pose->Find(ancestor);
        if (entry < 0) {
            position = NodeGlobalTransform(ancestor, time);
            break;
        }
        if (!pose->IsLocalMatrix(entry)) {
            position = GetPoseMatrix(pose, entry);
            break;
        }
        chain.Add(entry);
    }
    // Runs backwards so that parents multiply from the left. For a chain of hand, forearm, arm,
    // the result is position * arm * forearm * hand.
    for (int i = chain.GetCount() - 1; i >= 0; --i)
        position = position * GetPoseMatrix(pose, chain[i]);
    chain.Clear();
    return position;
}

ZevAffineMatrix ZevDeformationsEvaluator::GetPoseMatrix(ZevPose* pose, int index)
{
    ZevAffineMatrix matrix;
    // The index is not checked here; GetGlobalPosition passes only indices that Find returned. A
    // null pose gives the default matrix.
    if (pose)
        matrix.Buffer() = pose->GetMatrix(index);
    return matrix;
}

ZevAffineMatrix ZevDeformationsEvaluator::GetGeometry(ZevNode* node)
{
    if (!node)
        return ZevAffineMatrix();
    // Built from the node's own geometric translation, rotation and scaling, so neither time nor
    // pose affects it.
    return ZevAffineMatrix(node->GetGeometricTranslation(ZevNode::kSourcePivot),
                           node->GetGeometricRotation(ZevNode::kSourcePivot),
                           node->GetGeometricScaling(ZevNode::kSourcePivot));
}

// Does a whole deformation in one call with a temporary evaluator, changing points in place. Init
// must succeed even when both flags are false, in which case the points stay untouched and the
// result is true.
bool ZevDeformationsEvaluator::DeformGeometry(ZevNode& node, ZevGeometry& geometry, ZevVector4* points, int count,
                                              const ZevTime& time, bool applyShapes, bool applySkin)
{
    // The evaluator walks points by the geometry's own count, so a caller's array of another
    // length has to be refused here.
    if (!points || count != geometry.GetControlPointsCount())
        return false;
    ZevDeformationsEvaluator evaluator;
    if (!evaluator.Init(&node, &geometry))
        return false;
    // Checked before the shapes move anything, so a failure leaves the
    // points as they were.
    if (applySkin && (evaluator.mClusterMatrices.GetCount() != count || evaluator.GetLinkMode() < 0))
        return false;
    // Shapes come before the skin, so that skinning moves the already blended points. Both results
    // can go unread, because the conditions that make these calls return false were ruled out
    // above.
    if (applyShapes)
        evaluator.ComputeShapeDeformation(points, time);
    if (applySkin)
        evaluator.ComputeSkinDeformation(points, time, nullptr, nullptr);
    return true;
}
