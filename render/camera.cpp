/*
 * Turns a camera mode and vectors into an eye and a focus, and those into a world-space view
 * volume; also builds the box that stands for a region in culling.
 */
#include "render/camera.h"

#include "world/position.h"
#include "world/region.h"

namespace render {

namespace math = platform::math;

CameraPlacement PlaceCamera(std::int32_t cameraMode, math::float3 position, math::float3 eyeOffset,
                            math::float3 viewDirection) {
  CameraPlacement camera;
  if (cameraMode == 0) {
    camera.eye = position + eyeOffset;
    camera.focus = camera.eye + viewDirection;
  } else if (cameraMode == 1) {
    camera.focus = position + eyeOffset;
    // With focus (0, 2, 0) and direction (0, 0, 1) the eye lands at (0, 2, -3).
    camera.eye = camera.focus - 3.0f * viewDirection;
  }
  return camera;
}

math::BoundingFrustum CullingFrustum(float fovY, float aspect, float clipNear, float clipFar,
                                     const CameraPlacement& camera) {
  const math::float3 up{0, 1, 0};
  const math::BoundingFrustum local =
      math::BoundingFrustum::CreateFromMatrix(math::float4x4::PerspectiveFovLH(fovY, aspect, clipNear, clipFar));
  // The projection alone gives a frustum in view space, so the inverse view matrix carries it to
  // the world. Eye and focus must differ, and not only in height.
  return local.Transform(math::Inverse(math::float4x4::LookAtLH(camera.eye, camera.focus, up)));
}

math::BoundingOrientedBox RegionCullingBox(const world::RegionRectangle& r) {
  math::BoundingOrientedBox box;
  box.center = {float(r.x) + 0.5f * float(r.width), 0, float(r.z) + 0.5f * float(r.depth)};
  box.extents = {float(r.width), 1000, float(r.depth)};
  return box;
}


}  // namespace render
