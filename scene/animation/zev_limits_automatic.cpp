// Automatic limits: a bone's rest pose becomes its limits, and its rotation
// space is aligned with the direction to its end point.

#include "scene/animation/zev_limits.h"
#include "scene/animation/zev_limits_utilities.h"
#include "scene/animation/zev_rotation_order.h"
#include "scene/model/zev_node.h"

#include <cmath>

namespace {

// Below this a cross product names no plane.
constexpr double kParallel = 1e-9;

ZevVector4 Direction(const ZevVector4& v, double length)
{
    return ZevVector4(v[0] / length, v[1] / length, v[2] / length, 0.0);
}

// The matrix's 3x3 block with each row made unit length; no translation.
ZevAffineMatrix NormalizedRows(const ZevAffineMatrix& matrix)
{
    ZevAffineMatrix result;
    for (int row = 0; row < 3; ++row) {
        const ZevVector4 axis = matrix.GetRow(row);
        const double length = ZevLength3(axis);
        result.SetRow(row, length > 0.0 ? Direction(axis, length) : ZevVector4(0.0, 0.0, 0.0, 0.0));
    }
    return result;
}

// v turned about the unit axis by the angle of the given cosine and sine.
ZevVector4 Turn(const ZevVector4& v, const ZevVector4& axis, double cosine, double sine)
{
    const ZevVector4 across = axis.CrossProduct(v);
    const double along = axis.DotProduct(v) * (1.0 - cosine);
    return ZevVector4(v[0] * cosine + across[0] * sine + axis[0] * along,
                      v[1] * cosine + across[1] * sine + axis[1] * along,
                      v[2] * cosine + across[2] * sine + axis[2] * along, 0.0);
}

// The frame's rows turned by the shortest arc that carries its first row
// onto the unit direction.
ZevAffineMatrix AlignFirstRow(const ZevAffineMatrix& frame, const ZevVector4& direction)
{
    const ZevVector4 first = frame.GetRow(0);
    ZevVector4 axis = first.CrossProduct(direction);
    double sine = ZevLength3(axis);
    const double cosine = first.DotProduct(direction);
    if (sine <= kParallel) {
        if (cosine > 0.0)
            return frame;
        // Opposite: half a turn about any axis across the first row.
        axis = first.CrossProduct(std::fabs(first[0]) < 0.9 ? ZevVector4(1.0, 0.0, 0.0) : ZevVector4(0.0, 1.0, 0.0));
        sine = ZevLength3(axis);
        axis = Direction(axis, sine);
        ZevAffineMatrix turned;
        for (int row = 0; row < 3; ++row)
            turned.SetRow(row, Turn(frame.GetRow(row), axis, -1.0, 0.0));
        return turned;
    }
    axis = Direction(axis, sine);
    ZevAffineMatrix turned;
    for (int row = 0; row < 3; ++row)
        turned.SetRow(row, Turn(frame.GetRow(row), axis, cosine, sine));
    return turned;
}

} // namespace

void ZevLimitsUtilities::UpdateAutomatic(ZevNode* bone)
{
    ZevNode* parent = bone ? bone->GetParent() : nullptr;
    if (!parent || !mNode)
        return;
    const bool translation = GetAuto(eTranslation);
    const bool rotation = GetAuto(eRotation);
    const bool scaling = GetAuto(eScaling);
    if (!translation && !rotation && !scaling)
        return;
    const ZevTime rest(ZevTime::kInfinite);
    const ZevAffineMatrix parentGlobal = parent->EvaluateGlobalTransform(rest, ZevNode::kSourcePivot, false, false);
    const ZevAffineMatrix global = bone->EvaluateGlobalTransform(rest, ZevNode::kSourcePivot, false, false);
    if (translation) {
        const ZevDouble3 value = ZevToDouble3(bone->EvaluateLocalTranslation(rest, ZevNode::kSourcePivot, false, false));
        mNode->GetTranslationLimits().SetMin(value);
        mNode->GetTranslationLimits().SetMax(value);
        Changed();
    }
    if (rotation)
        UpdateAutomaticRotation(bone, parentGlobal, global);
    if (scaling) {
        const ZevDouble3 value = ZevToDouble3(bone->EvaluateLocalScaling(rest, ZevNode::kSourcePivot, false, false));
        mNode->GetScalingLimits().SetMin(value);
        mNode->GetScalingLimits().SetMax(value);
        Changed();
    }
}

void ZevLimitsUtilities::UpdateAutomaticRotation(ZevNode* bone, const ZevAffineMatrix& parentGlobal,
                                                 const ZevAffineMatrix& global)
{
    const ZevVector4 endPoint = GetEndPointTranslation(bone);
    const double endLength = ZevLength3(endPoint);
    const ZevVector4 offset = global.GetTranslation() - parentGlobal.GetTranslation();
    const double offsetLength = ZevLength3(offset);
    const ZevAffineMatrix boneRotation = NormalizedRows(global);
    const ZevAffineMatrix parentRotation = NormalizedRows(parentGlobal);

    ZevAffineMatrix frame = boneRotation;
    if (endLength > 0.0) {
        // The end point's direction in global axes.
        ZevVector4 along = boneRotation.TransformPoint(Direction(endPoint, endLength));
        along = Direction(along, ZevLength3(along));
        const ZevVector4 normal =
            offsetLength > 0.0 ? along.CrossProduct(Direction(offset, offsetLength)) : ZevVector4(0.0, 0.0, 0.0);
        const double normalLength = ZevLength3(normal);
        if (offsetLength > 0.0 && normalLength > kParallel) {
            // The frame of the plane through the parent, the bone and its end.
            const ZevVector4 third = Direction(normal, normalLength);
            const ZevVector4 second = third.CrossProduct(along);
            frame.SetRow(0, along);
            frame.SetRow(1, ZevVector4(second[0], second[1], second[2], 0.0));
            frame.SetRow(2, third);
        } else {
            frame = AlignFirstRow(boneRotation, along);
        }
    }
    mNode->SetPreRotation(ZevNode::kSourcePivot, (parentRotation.Inverse() * frame).GetRotation());
    mNode->SetPostRotation(ZevNode::kSourcePivot, (boneRotation.Inverse() * frame).GetRotation());
    mAxisLength = endLength;
    mNode->SetRotationOrder(ZevNode::kSourcePivot, offsetLength > 0.0 ? ZevRotationOrder::kXYZ : ZevRotationOrder::kSphericXYZ);
}
