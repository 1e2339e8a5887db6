// Framing scene content and focusing on a surface: like the gestures these
// change only the manipulator's target state.

#include "scene/processing/zev_camera_manipulator.h"

#include "scene/core/zev_connection_criteria.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_camera_manipulator_math.h"

#include <cfloat>
#include <cmath>

namespace {

// Half an angle in degrees, in radians.
constexpr double kHalfDegreeInRadians = 0.008726646259971648;
constexpr double kOrthoZoomPerExtent = 0.001;

// The class is checked before the cast, so callers get null when the object's scene is not a
// ZevScene.
ZevScene* SceneOf(const ZevObject& object)
{
    ZevObject* scene = object.GetScene();
    return ZevIsOf(scene, ZevScene::ClassId) ? static_cast<ZevScene*>(scene) : nullptr;
}

// Bits 0, 1 and 2 of index pick max over min for x, y and z: index 5 gives max x, min y, max z.
ZevVector4 BoxCorner(const ZevVector4& min, const ZevVector4& max, int index)
{
    return ZevVector4((index & 1) ? max[0] : min[0], (index & 2) ? max[1] : min[1], (index & 4) ? max[2] : min[2],
                      1.0);
}

} // namespace

bool ZevCameraManipulator::FitAll(const ZevTime& time) { return Fit(false, time); }

bool ZevCameraManipulator::FitSelected(const ZevTime& time) { return Fit(true, time); }

// Centres the view on the box and then sets the distance. The camera first moves by the same shift
// as the interest, which keeps its viewing direction, and ComputeFitPosition works from there. The
// targets stay untouched if there is no scene, camera or box.
bool ZevCameraManipulator::Fit(bool selectedOnly, const ZevTime& time)
{
    ZevScene* scene = SceneOf(*this);
    if (!scene || !GetCamera())
        return false;
    ZevVector4 min, max, center;
    if (!scene->ComputeBoundingBoxMinMaxCenter(min, max, center, selectedOnly, time))
        return false;
    center = ZevCameraPoint(center);
    const ZevVector4 provisional = mTargetPosition + (center - mTargetInterest);
    const ZevVector4 fitted = ComputeFitPosition(min, max, center, provisional, mTargetRotation, time);
    // The up target follows only the change of distance, not the shift.
    if (HasUpTarget())
        mTargetUpPosition += fitted - provisional;
    mTargetInterest = center;
    mTargetPosition = fitted;
    return true;
}

// Places the camera on the line that leaves the box centre along direction. Besides returning the
// position it sets mTargetZoom for a camera without perspective.
ZevVector4 ZevCameraManipulator::ComputeFitPosition(const ZevVector4& min, const ZevVector4& max,
                                                    const ZevVector4& center, const ZevVector4& provisional,
                                                    const ZevAffineMatrix& rotation, const ZevTime& time)
{
    ZevVector4 direction = provisional - center;
    direction.Normalize();
    // A camera sitting on the centre has no direction of its own, so the x axis stands in.
    if (ZevCameraVectorIsZero(direction))
        direction = ZevVector4(1.0, 0.0, 0.0, 0.0);
    const ZevCamera* camera = GetCamera();
    if (!camera)
        return ZevVector4();
    const bool perspective = camera->ProjectionType.Get() == 0;
    if (!perspective) {
        // The way the camera looked when it was attached.
        direction = mSavedPosition - mSavedInterest;
        direction.Normalize();
    }
    const double fieldOfView = camera->ComputeFieldOfView(camera->FocalLength.EvaluateValue<double>(time));
    const double halfAngle = fieldOfView * kHalfDegreeInRadians;
    const double aspect = camera->FilmAspectRatio.Get();
    const double nearPlane = camera->NearPlane.EvaluateValue<double>(time);
    const double farPlane = camera->FarPlane.EvaluateValue<double>(time);

    const ZevAffineMatrix inverse = rotation.Inverse();
    // Box and view axis are both taken into the rotated frame of the camera, where extents are
    // measured axis by axis.
    const ZevVector4 axis = inverse.TransformPoint(direction);
    const double axisSquare = axis.DotProduct(axis);
    double depthMax = -DBL_MAX, depthMin = DBL_MAX;
    ZevVector4 low(DBL_MAX, DBL_MAX, DBL_MAX), high(-DBL_MAX, -DBL_MAX, -DBL_MAX);
    for (int corner = 0; corner < 8; ++corner) {
        const ZevVector4 offset = inverse.TransformPoint(BoxCorner(min, max, corner) - center);
        // direction points from the centre to the eye, so the largest depth belongs to the corner
        // nearest the camera.
        const double depth = axis.DotProduct(offset);
        depthMax = std::fmax(depthMax, depth);
        depthMin = std::fmin(depthMin, depth);
        // The part along the view axis is taken off, leaving only the spread across the view.
        const ZevVector4 across = axisSquare > 0.0 ? offset - axis * (offset.DotProduct(axis) / axisSquare) : offset;
        for (int i = 0; i < 3; ++i) {
            low[i] = std::fmin(low[i], across[i]);
            high[i] = std::fmax(high[i], across[i]);
        }
    }
    // A film without an aspect has no extent to scale.
    const double scale = aspect > 0.0 ? (perspective ? 1.0 / aspect : aspect) : 1.0;
    double extentSquare = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double extent = std::fabs(high[i] - low[i]) * scale;
        extentSquare += extent * extent;
    }
    const double extent = std::sqrt(extentSquare);
    double distance = extent / std::atan(halfAngle);
    // distance minus depthMax is how far the nearest corner lies from the eye. With a near plane
    // at 1, distance 5 and depthMax 4.5 that is 0.5, so the camera backs off to 7 and the corner
    // lies at 2.5.
    if (nearPlane > distance - depthMax || nearPlane > distance - depthMin)
        distance += 2.0 * nearPlane;
    if (distance - depthMax > farPlane && distance - depthMin > farPlane)
        distance -= 2.0 * nearPlane;
    // No field of view gives no distance; nothing that is not a number may
    // reach the camera.
    if (distance < 0.0 || !std::isfinite(distance))
        distance = nearPlane;
    // Without perspective the distance does not alter the apparent size, so the extent goes into
    // the zoom: 500 gives 0.5.
    if (!perspective && std::isfinite(extent))
        mTargetZoom = extent * kOrthoZoomPerExtent;
    return center + direction * distance;
}

void ZevCameraManipulator::FocusOnScreenPoint(float x, float y, bool cullBackFaces, const ZevTime& time)
{
    ZevScene* scene = SceneOf(*this);
    ZevCamera* camera = GetCamera();
    if (!scene || !camera)
        return;
    ZevArray<ZevNode*> candidates;
    const ZevCriteria nodes = ZevCriteria::ObjectType(ZevNode::ClassId);
    const int count = scene->GetRootProperty().GetSrcObjectCount(nodes);
    for (int i = 0; i < count; ++i) {
        ZevNode* node = static_cast<ZevNode*>(scene->GetRootProperty().GetSrcObject(nodes, i));
        // Hidden nodes and the root are left out; the ray is tested against the remaining nodes
        // alone.
        if (node && node != scene->GetRootNode() && node->Show.Get())
            candidates.Add(node);
    }
    if (candidates.IsEmpty())
        return;
    // The camera's screen direction runs from the far plane toward the eye;
    // the ray is cast into the view, the way the camera looks.
    ZevVector4 direction = camera->ComputeScreenRayDirection(x, y, ViewportWidth.Get(), ViewportHeight.Get(), time);
    if (direction.DotProduct(mTargetInterest - mTargetPosition) < 0.0)
        direction = -direction;
    const ZevVector4 origin = ZevCameraPoint(mTargetPosition);
    // Starting from the present interest makes a ray that hits nothing end in the early return
    // below. hit lets the first intersection replace it even when it lies farther away than the
    // interest.
    ZevVector4 chosen = mTargetInterest;
    bool hit = false;
    for (ZevNode* node : candidates) {
        ZevVector4 point;
        if (!node->EvaluateRayIntersection(point, origin, direction, cullBackFaces, time))
            continue;
        // Only a strictly nearer hit replaces the one before.
        if (!hit || point.Distance(origin) < chosen.Distance(origin))
            chosen = point;
        hit = true;
    }
    if (ZevCameraVectorsWithin(chosen, mTargetInterest))
        return;
    // Interest and position move by the same amount, so viewing direction and distance stay as
    // they were.
    const ZevVector4 shift = chosen - mTargetInterest;
    mTargetInterest += shift;
    mTargetPosition += shift;
    if (HasUpTarget())
        mTargetUpPosition += shift;
}
