// Gestures change the manipulator's target state; Update carries the target
// to the camera, smoothed over time when asked.

#include "scene/processing/zev_camera_manipulator.h"

#include "scene/core/zev_quaternion.h"
#include "scene/model/zev_camera.h"
#include "scene/processing/zev_camera_manipulator_math.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kGestureEpsilon = 1e-6;
// Zoom steps are a fraction of the present zoom, so a zoom of 0 could never grow again; this floor
// keeps the target above it.
constexpr double kMinimumOrthoZoom = 0.001;
constexpr int kPerspectiveProjection = 0;
constexpr int kOrthographicProjection = 1;

// Both positions within 0.01 of their targets and the zoom within 1e-5.
bool NearTarget(const ZevVector4& position, const ZevVector4& targetPosition, const ZevVector4& interest,
                const ZevVector4& targetInterest, double zoom, double targetZoom)
{
    return ZevCameraVectorsWithin(position, targetPosition, 0.01) &&
           ZevCameraVectorsWithin(interest, targetInterest, 0.01) && std::fabs(zoom - targetZoom) <= 1e-5;
}

} // namespace

// Ends a running gesture too: Notify then ignores pointer moves until the next Begin. Without a
// camera the target zoom becomes 0.
void ZevCameraManipulator::Resync()
{
    mAction = eZevCameraActionIdle;
    for (int i = 0; i < 3; ++i) {
        mBeginPointer[i] = 0.0f;
        mLastPointer[i] = 0.0f;
    }
    mBeginPosition = ZevVector4();
    mBeginSide = ZevVector4();
    mBeginUp = ZevVector4();
    mBeginView = ZevVector4();
    mUpsideDown = false;
    const ZevCamera* camera = GetCamera();
    mTargetZoom = camera ? camera->OrthoZoom.Get() : 0.0;
    mTargetPosition = GetCameraPosition();
    mTargetInterest = GetInterestPosition();
    mTargetUpPosition = GetUpTargetPosition();
    mTargetRotation = ComputeRotationMatrix();
}

void ZevCameraManipulator::Begin(int action, float x, float y)
{
    // Without a camera the action stays idle, which makes the following Notify calls do nothing.
    mAction = eZevCameraActionIdle;
    const ZevCamera* camera = GetCamera();
    if (!camera)
        return;
    mAction = action;
    mBeginPointer[0] = mLastPointer[0] = x;
    mBeginPointer[1] = mLastPointer[1] = y;
    mBeginPointer[2] = mLastPointer[2] = 0.0f;
    // The gesture starts from the target state, not from the camera itself, so one begun while
    // Update is still smoothing continues from where the last one was heading.
    mBeginPosition = mTargetPosition;
    mBeginSide = mTargetRotation.GetRow(2);
    mBeginUp = mTargetRotation.GetRow(1);
    mBeginView = mTargetRotation.GetRow(0);
    const int projection = camera->ProjectionType.Get();
    if (action != eZevCameraActionOrbit)
        return;
    if (projection == kOrthographicProjection) {
        // An orthographic view cannot turn about its point of interest.
        mAction = eZevCameraActionPanDolly;
    } else if (projection == kPerspectiveProjection) {
        // Decided once per gesture, so the horizontal direction does not flip while the pointer is
        // dragging the camera over the top.
        mUpsideDown = mTargetRotation.GetRow(1)[1] < 0.0;
        // Orbiting turns about the camera's own up vector, which replaces the up row taken above.
        mBeginUp = ZevToVector4(camera->UpVector.Get(), 1.0);
    }
}

// The approach direction comes from the position at Begin, so a large step that jumps past the
// point of interest is still recognised. With the interest at x = 0, a start at x = 10 and a
// proposal of x = -2, the two directions oppose each other and the result is x = 1.
ZevVector4 ZevCameraManipulator::LimitDolly(const ZevVector4& proposed) const
{
    const ZevVector4 ahead = mTargetInterest - proposed;
    ZevVector4 approach = mTargetInterest - mBeginPosition;
    if (ZevLength3(ahead) < 1.0 || ahead.DotProduct(approach) < 0.0) {
        approach.Normalize();
        return mTargetInterest - approach;
    }
    return proposed;
}

void ZevCameraManipulator::Notify(float x, float y, float z)
{
    const ZevCamera* camera = GetCamera();
    if (!camera || mAction == eZevCameraActionIdle)
        return;
    double dx = static_cast<double>(x) - mLastPointer[0];
    double dy = static_cast<double>(y) - mLastPointer[1];
    const double dz = static_cast<double>(z) - mLastPointer[2];
    // Returns without storing the pointer, so movements too small to count add up until they pass
    // the threshold.
    if (std::fabs(dx) <= kGestureEpsilon && std::fabs(dy) <= kGestureEpsilon && std::fabs(dz) <= kGestureEpsilon)
        return;
    if (InvertX.Get())
        dx = -dx;
    if (InvertY.Get())
        dy = -dy;

    const int projection = camera->ProjectionType.Get();
    const bool perspective = projection == kPerspectiveProjection;
    ZevVector4 side = mBeginSide;
    ZevVector4 up = mBeginUp;
    ZevVector4 view = mBeginView;
    if (mAction != eZevCameraActionOrbit) {
        const double distance = ZevLength3(mTargetInterest - mTargetPosition);
        // One pixel of dolly covers a thousandth of the distance: 0.5 at distance 500. At distance
        // 5 the lower bound gives 0.01 instead of 0.005, so the camera keeps moving when close.
        view *= std::clamp(distance / 1000.0, 0.01, 1000.0);
        // Without a viewport width there is no pixel size to pan by.
        const double width = ViewportWidth.Get();
        // Dragging across the whole viewport width pans by the distance to the interest: at
        // distance 100 and width 800, one pixel is 0.125 units.
        if (perspective && width > 0.0) {
            side *= distance / width;
            up *= distance / width;
        }
    }

    const bool hasUpTarget = HasUpTarget();
    switch (mAction) {
    case eZevCameraActionOrbit: {
        if (!mUpsideDown)
            dx = -dx;
        // A third of the pixel movement is the angle, so 30 pixels give 10. The side axis is read
        // from the current target rotation because each call of Notify turns it, while the up axis
        // stays fixed for the gesture.
        const ZevQuaternion turn =
            ZevQuaternion(up, dx / 3.0) * ZevQuaternion(mTargetRotation.GetRow(2), dy / 3.0);
        ZevAffineMatrix rotation;
        rotation.SetQuaternionOnly(turn);
        // The same turn goes to the offset from the interest and to the target rotation; applying
        // it to only one of them would leave the camera looking away from the interest.
        mTargetPosition = mTargetInterest + rotation.TransformPoint(mTargetPosition - mTargetInterest);
        if (hasUpTarget)
            mTargetUpPosition = mTargetInterest + rotation.TransformPoint(mTargetUpPosition - mTargetInterest);
        mTargetRotation = rotation * mTargetRotation;
        break;
    }
    case eZevCameraActionDolly: {
        const double amount = dy - dx;
        if (perspective) {
            const ZevVector4 moved = LimitDolly(mTargetPosition + view * amount);
            if (!ZevCameraVectorsWithin(moved, mTargetPosition)) {
                // The up-vector target takes the step that was actually made after limiting, so
                // its offset from the camera is unchanged.
                mTargetUpPosition += moved - mTargetPosition;
                mTargetPosition = moved;
            }
        } else {
            // With a zoom of 2 and an amount of 50, the zoom grows by 50 * 0.002 to 2.1.
            mTargetZoom = std::max(mTargetZoom + amount * (mTargetZoom / 1000.0), kMinimumOrthoZoom);
        }
        break;
    }
    case eZevCameraActionPan: {
        ZevVector4 shift = side * dx + up * dy;
        if (projection == kOrthographicProjection)
            shift *= mTargetZoom;
        mTargetPosition += shift;
        mTargetInterest += shift;
        if (hasUpTarget)
            mTargetUpPosition += shift;
        break;
    }
    case eZevCameraActionPanDolly: {
        ZevVector4 shift = side * dx + up * dy;
        ZevVector4 dolly = view * -dz;
        // The limit is computed before the pan is added. The pan moves camera and interest by the
        // same vector, so the distance that was checked still holds afterwards.
        if (perspective) {
            const ZevVector4 moved = LimitDolly(mTargetPosition + dolly);
            dolly = ZevCameraVectorsWithin(moved, mTargetPosition) ? ZevVector4() : moved - mTargetPosition;
        } else {
            // The zoom changes first, so the pan below is scaled by the new value. A dz of 100
            // takes a zoom of 2 to 1.8.
            mTargetZoom = std::max(mTargetZoom + dz * (mTargetZoom / -1000.0), kMinimumOrthoZoom);
            shift *= mTargetZoom;
            dolly = ZevVector4();
        }
        mTargetPosition += shift + dolly;
        mTargetInterest += shift;
        if (hasUpTarget)
            mTargetUpPosition += shift + dolly;
        break;
    }
    default:
        break;
    }
    // The raw coordinates are kept, before any inversion, since the next differences are taken
    // against raw input.
    mLastPointer[0] = x;
    mLastPointer[1] = y;
    mLastPointer[2] = z;
}

// Starting at 0, 0 makes x, y and z act as displacements instead of pointer positions.
void ZevCameraManipulator::RunAction(int action, float x, float y, float z)
{
    Begin(action, 0.0f, 0.0f);
    Notify(x, y, z);
    mAction = eZevCameraActionIdle;
}

void ZevCameraManipulator::Update(const ZevTime& elapsed)
{
    ZevCamera* camera = GetCamera();
    if (!camera)
        return;
    // Setting w to 1 on both sides leaves only x, y and z to decide the four-component comparisons
    // below.
    ZevVector4 position = ZevCameraPoint(GetCameraPosition());
    ZevVector4 interest = ZevCameraPoint(GetInterestPosition());
    double zoom = camera->OrthoZoom.Get();
    mTargetPosition = ZevCameraPoint(mTargetPosition);
    mTargetInterest = ZevCameraPoint(mTargetInterest);
    if (ZevCameraVectorsWithin(position, mTargetPosition) && ZevCameraVectorsWithin(interest, mTargetInterest) &&
        std::fabs(zoom - mTargetZoom) <= kGestureEpsilon)
        return;

    const int projection = camera->ProjectionType.Get();
    const bool hasUpTarget = HasUpTarget();
    ZevAffineMatrix rotation = ComputeRotationMatrix();
    ZevVector4 up = hasUpTarget ? GetUpTargetPosition() : ZevVector4();
    // An elapsed time of zero jumps straight to the target even when smoothing is on. The jump
    // near the target also ends the approach, which by fractions alone would only creep closer.
    if (Smooth.Get() && elapsed.Get() != 0 &&
        !NearTarget(position, mTargetPosition, interest, mTargetInterest, zoom, mTargetZoom)) {
        // The share of the remaining way covered by this call: 0.02 seconds at speed 5 gives 0.1.
        // The cap at 1 prevents overshooting after a long pause.
        const double k = std::min(std::fabs(elapsed.GetSeconds() * SmoothSpeed.Get()), 1.0);
        const ZevVector4 offset = position - interest;
        const ZevVector4 targetOffset = mTargetPosition - mTargetInterest;
        // Both offsets lie on one line, as after a pure pan or dolly, so there is no turn axis and
        // a straight interpolation is enough.
        if (ZevCameraDirectionIsZero(offset.CrossProduct(targetOffset))) {
            position += (mTargetPosition - position) * k;
            up += (mTargetUpPosition - up) * k;
        } else {
            // Turn about the point of interest, then close the distance.
            const ZevAffineMatrix turned = rotation.Slerp(mTargetRotation, k);
            // Only the part of the turn added in this call, because it is applied to the present
            // offset and not to an unrotated one.
            const ZevAffineMatrix step = turned * rotation.Inverse();
            rotation = turned;
            position = interest + step.TransformPoint(offset);
            up = interest + step.TransformPoint(up - interest);
            // Positive when the camera is too far out. With lengths 10 and 6 and k = 0.5 it moves
            // 2 inward, to 8; a negative value moves it outward.
            const double shrink = ZevLength3(offset) - ZevLength3(targetOffset);
            if (std::fabs(shrink) > kGestureEpsilon) {
                ZevVector4 inward = interest - position;
                inward.Normalize();
                const ZevVector4 closer = inward * (shrink * k);
                position += closer;
                up += closer;
            }
            if (!ZevCameraVectorsWithin(interest, mTargetInterest)) {
                // The same step the interest takes further down, so the offset just computed is
                // preserved. It must be taken before the interest changes.
                const ZevVector4 follow = (mTargetInterest - interest) * k;
                position += follow;
                up += follow;
            }
        }
        interest += (mTargetInterest - interest) * k;
        if (projection == kOrthographicProjection)
            zoom += (mTargetZoom - zoom) * k;
    } else {
        rotation = mTargetRotation;
        position = mTargetPosition;
        interest = mTargetInterest;
        up = mTargetUpPosition;
        if (projection == kOrthographicProjection)
            zoom = mTargetZoom;
    }

    ApplyRotationMatrix(rotation);
    SetCameraPosition(position);
    SetInterestPosition(interest);
    if (hasUpTarget)
        SetUpTargetPosition(up);
    if (projection == kOrthographicProjection)
        camera->OrthoZoom.Set(zoom);
}
