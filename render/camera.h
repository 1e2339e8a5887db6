#pragma once

#include <cstdint>

#include "platform/math/bounding_volumes.h"
#include "platform/math/matrix.h"
#include "platform/math/vector.h"

namespace world {
struct Position;
struct RegionRectangle;
}  // namespace world

namespace render {

struct CameraPlacement {
  platform::math::float3 eye{0, 0, 0};
  platform::math::float3 focus{0, 0, 0};
};

// Mode 0 looks from the eye offset along the view direction; mode 1 looks
// at the eye offset from three view directions behind it (the direction is
// not normalised); any other mode puts eye and focus at the origin.
CameraPlacement PlaceCamera(std::int32_t cameraMode, platform::math::float3 position,
                            platform::math::float3 eyeOffset, platform::math::float3 viewDirection);

// The view volume in world space, from the left-handed projection and view
// of the same parameters.
platform::math::BoundingFrustum CullingFrustum(float fovY, float aspect, float clipNear, float clipFar,
                                               const CameraPlacement& camera);

// The box a region is culled as: centred on the rectangle at height 0, with
// the full width and depth (not half) and 1000 up and down as extents, so
// it reaches half a region past every side.
platform::math::BoundingOrientedBox RegionCullingBox(const world::RegionRectangle& rectangle);


}  // namespace render
