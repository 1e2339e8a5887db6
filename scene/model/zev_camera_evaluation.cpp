// Where a camera is, what it looks at and which way is up at a time, and
// the ray through a screen point.

#include "scene/animation/zev_anim_evaluator.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_property_value.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_node.h"

#include <cmath>

namespace {

constexpr double kCameraEpsilon = 1e-6;

// All four components within 1e-6 of zero.
bool IsZeroVector(const ZevVector4& v)
{
    for (int i = 0; i < 4; ++i) {
        if (std::fabs(v[i]) > kCameraEpsilon)
            return false;
    }
    return true;
}

bool SameVector(const ZevVector4& a, const ZevVector4& b)
{
    for (int i = 0; i < 4; ++i) {
        if (std::fabs(a[i] - b[i]) > kCameraEpsilon)
            return false;
    }
    return true;
}

ZevVector4 Translation(ZevNode* node, const ZevTime& time)
{
    ZevVector4 translation =
        node->EvaluateGlobalTransform(time, ZevNode::kSourcePivot, false, false).GetTranslation();
    // A node position gets w 0 while AsPoint gives w 1, so subtracting one kind from the other
    // leaves -1 or 1 in w.
    translation[3] = 0.0;
    return translation;
}

ZevVector4 AsPoint(const ZevDouble3& value) { return ZevVector4(value[0], value[1], value[2], 1.0); }

// The roll at the time through the property's evaluator; the stored value
// when there is no evaluator.
double EvaluateRoll(const ZevTypedProperty<double>& roll, const ZevTime& time)
{
    ZevAnimEvaluator* evaluator = roll.GetAnimationEvaluator();
    const ZevPropertyValue* value = evaluator ? evaluator->GetPropertyValue(roll, time) : nullptr;
    double result = roll.Get();
    if (value)
        value->Get(&result, eZevTypeDouble);
    return result;
}

} // namespace

ZevVector4 ZevCamera::EvaluatePosition(const ZevTime& time)
{
    ZevNode* node = GetNode(0);
    return node ? Translation(node, time) : AsPoint(Position.Get());
}

ZevVector4 ZevCamera::EvaluateLookAtPosition(const ZevTime& time)
{
    ZevNode* node = GetNode(0);
    if (!node)
        return AsPoint(InterestPosition.Get());
    // A target node wins over rotation curves and InterestPosition.
    if (ZevNode* target = node->GetTarget())
        return Translation(target, time);
    if (node->LclRotation.GetCurveNode(false)) {
        const ZevAffineMatrix global = node->EvaluateGlobalTransform(time, ZevNode::kSourcePivot, false, false);
        // With a curve node on the local rotation, the camera looks at local point (1, 0, 0)
        // carried into global space, on the node's own x axis.
        return global.TransformPoint(ZevVector4(1.0, 0.0, 0.0, 1.0));
    }
    return AsPoint(InterestPosition.Get());
}

// Builds a frame of direction, up and side from the up target, else the node's rotation, else
// UpVector, then turns up about the direction where needed. The result is kept in mLastUpVector
// and steers the next call, so evaluating another time in between can change a later answer.
ZevVector4 ZevCamera::EvaluateUpDirection(const ZevVector4& cameraPosition, const ZevVector4& lookAtPosition,
                                          const ZevTime& time)
{
    ZevAffineMatrix turn;
    const double roll = EvaluateRoll(Roll, time);
    const bool rolled = std::fabs(roll) > kCameraEpsilon;
    if (rolled)
        turn.SetRotationOnly(ZevVector4(roll, 0.0, 0.0));

    // Points from the look-at point back to the camera. When the two coincide there is nothing to
    // normalize and the x axis stands in.
    ZevVector4 direction = cameraPosition - lookAtPosition;
    ZevVector4 up;
    ZevVector4 side;
    if (IsZeroVector(direction))
        direction[0] = 1.0;
    else
        direction.Normalize();

    ZevNode* node = GetNode(0);
    ZevNode* upTarget = node ? node->GetTargetUp() : nullptr;
    bool framed = false;
    if (upTarget) {
        // Taking out the part along the view leaves up at right angles to it. An up target on the
        // view line leaves nothing, hence the fallback to y.
        up = RemoveProjection(Translation(upTarget, time) - cameraPosition, direction);
        if (IsZeroVector(up))
            up[1] = 1.0;
        else
            up.Normalize();
        if (rolled) {
            side = direction.CrossProduct(up);
            side.Normalize();
        }
        framed = true;
    } else if (node) {
        ZevAffineMatrix frame;
        frame.SetRotationOnly(ZevVector4(node->LclRotation.Get()));
        ZevAffineMatrix post;
        post.SetRotationOnly(ZevVector4(node->PostRotation.Get()));
        frame = frame * post;
        // The difference above can carry a w other than 0, which would make the comparison with a
        // frame axis fail.
        direction[3] = 0.0;
        // The node's axes are used when its x axis equals the direction within the tolerance;
        // otherwise framed stays false and UpVector decides.
        if (SameVector(direction, frame.GetRow(0))) {
            direction = frame.GetRow(0);
            up = frame.GetRow(1);
            side = frame.GetRow(2);
            framed = true;
        }
    }
    if (!framed) {
        const ZevVector4 upVector = AsPoint(UpVector.Get());
        side = direction.CrossProduct(upVector);
        // An up vector parallel to the view gives a cross product of length 0 and so no side; the
        // last up vector is used instead.
        if (side.Length() < kCameraEpsilon)
            side = direction.CrossProduct(mLastUpVector);
        else
            side.Normalize();
        up = side.CrossProduct(direction);
        up.Normalize();
    }

    bool flipped = false;
    // A negative dot product means up has swung to the opposite side. With up (0, 1, 0) and last
    // up (0, -1, 0) it is -1, and the half turn about the view gives (0, -1, 0) again.
    if (up.DotProduct(mLastUpVector) < 0.0) {
        turn.SetIdentity();
        turn.SetRotationOnly(ZevVector4(180.0, 0.0, 0.0));
        flipped = true;
    }
    if (flipped || rolled) {
        ZevAffineMatrix axes;
        axes.SetRow(0, direction);
        axes.SetRow(1, up);
        axes.SetRow(2, side);
        axes = axes * turn;
        up = axes.GetRow(1);
    }
    mLastUpVector = up;
    return up;
}

ZevVector4 ZevCamera::ComputeScreenRayDirection(float x, float y, float width, float height, const ZevTime& time)
{
    // Maps pixels to -1..1 with y upwards: in a 1920 by 1080 image, pixel (960, 270) becomes (0,
    // 0.5).
    const double screenX = static_cast<double>(x * 2.0f / width - 1.0f);
    const double screenY = static_cast<double>(1.0f - y * 2.0f / height);
    const ZevMatrix projection =
        ComputeProjectionMatrix(static_cast<int>(width), static_cast<int>(height), width > height);
    const ZevVector4 position = EvaluatePosition(time);
    const ZevVector4 lookAt = EvaluateLookAtPosition(time);
    const ZevVector4 up = EvaluateUpDirection(position, lookAt, time);
    ZevMatrix view;
    view.SetLookAtRH(position, lookAt, up);
    const ZevMatrix inverse = (projection * view).Inverse();
    const ZevVector4 nearPoint = inverse.MultNormalize(ZevVector4(screenX, screenY, NearPlane.Get(), 1.0));
    const ZevVector4 farPoint = inverse.MultNormalize(ZevVector4(screenX, screenY, FarPlane.Get(), 1.0));
    ZevVector4 ray = nearPoint - farPoint;
    ray.Normalize();
    return ray;
}
