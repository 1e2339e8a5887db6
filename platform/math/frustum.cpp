/*
 * Builds a view frustum from a projection matrix and tests it against points, spheres and boxes.
 * Slopes, depths, origin and orientation are the only stored data; GetCorners and GetPlanes derive
 * world-space geometry from them on each call. The corner order, the plane order and kFaces depend
 * on one another and must change together. The three-way Contains tests for volumes first call
 * Intersects to rule out Disjoint, and axis-aligned boxes are handled as oriented ones with an
 * identity rotation.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/math/bounding_volumes.h"
#include "platform/math/volume_helpers.h"

namespace platform::math {
namespace {

// Corner indices of each face, in GetPlanes order.
constexpr int kFaces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}, {0, 1, 5, 4}, {3, 2, 6, 7}};

float3 Unproject(float4 clip, const float4x4& inverse) {
  float4 v = Transform(clip, inverse);
  // The division by w undoes the perspective divide and yields a view-space point.
  return float3{v.x, v.y, v.z} / v.w;
}

float PlaneDistance(float4 plane, float3 p) { return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w; }

float SegmentDistanceSquared(float3 p, float3 a, float3 b) {
  float3 ab = b - a;
  float lengthSquared = LengthSquared(ab);
  // The clamp keeps the nearest point between a and b. A zero-length segment takes t = 0, which
  // avoids dividing by zero and measures to a.
  float t = lengthSquared > 0 ? std::clamp(Dot(p - a, ab) / lengthSquared, 0.0f, 1.0f) : 0.0f;
  return LengthSquared(p - (a + ab * t));
}

// Distance from p to a convex planar face that p lies outside of.
float FaceDistanceSquared(float3 p, float4 plane, const std::array<float3, 4>& corners) {
  float3 normal = XYZ(plane);
  float height = PlaneDistance(plane, p);
  // Stepping back by the height lands on the plane only because the normal has unit length.
  float3 projected = p - normal * height;
  bool positive = false, negative = false, anyEdge = false;
  float nearest = std::numeric_limits<float>::infinity();
  for (int i = 0; i < 4; ++i) {
    float3 a = corners[i], b = corners[(i + 1) % 4];
    // Measured from p rather than its projection, so the height above the plane is already
    // included.
    nearest = std::min(nearest, SegmentDistanceSquared(p, a, b));
    if (LengthSquared(b - a) == 0) continue;  // faces at a zero near plane shrink to triangles or a point
    anyEdge = true;
    // The sign tells on which side of the edge the projection falls. Faces are not all wound the
    // same way (near and far run opposite relative to their outward normals), so either sign is
    // accepted as long as the edges agree.
    float side = Dot(Cross(b - a, projected - a), normal);
    positive |= side > 0;
    negative |= side < 0;
  }
  // With the projection inside the face, the height is the whole distance; otherwise the closest
  // point is on an edge. A face shrunk to a point has no usable edge and also falls through to
  // nearest.
  if (anyEdge && !(positive && negative)) return height * height;
  return nearest;
}

}  // namespace

BoundingFrustum BoundingFrustum::CreateFromMatrix(const float4x4& projection) {
  float4x4 inverse = Inverse(projection);
  // Takes the middle of each clip-space side at depth 1. Dividing by z afterwards gives the slope,
  // which is the same at every depth: a 90 degree view with aspect 1 and far 3 gives the point (3,
  // 0, 3) and slope 1.
  float3 right = Unproject({1, 0, 1, 1}, inverse);
  float3 left = Unproject({-1, 0, 1, 1}, inverse);
  float3 top = Unproject({0, 1, 1, 1}, inverse);
  float3 bottom = Unproject({0, -1, 1, 1}, inverse);
  BoundingFrustum frustum;
  frustum.rightSlope = right.x / right.z;
  frustum.leftSlope = left.x / left.z;
  frustum.topSlope = top.y / top.z;
  frustum.bottomSlope = bottom.y / bottom.z;
  frustum.near = Unproject({0, 0, 0, 1}, inverse).z;
  frustum.far = Unproject({0, 0, 1, 1}, inverse).z;
  return frustum;
}

std::array<float3, 8> BoundingFrustum::GetCorners() const {
  std::array<float3, 8> corners;
  const float depths[2] = {near, far};
  for (int i = 0; i < 2; ++i) {
    float z = depths[i];
    const float3 local[4] = {{rightSlope * z, topSlope * z, z},
                             {leftSlope * z, topSlope * z, z},
                             {leftSlope * z, bottomSlope * z, z},
                             {rightSlope * z, bottomSlope * z, z}};
    // Far corner j + 4 lies on the same side edge as near corner j, which Intersects uses to form
    // edge directions. With near at 0 the first four corners all equal the origin.
    for (int j = 0; j < 4; ++j) corners[4 * i + j] = origin + Rotate(local[j], orientation);
  }
  return corners;
}

std::array<float4, 6> BoundingFrustum::GetPlanes() const {
  // Each row is positive outside in the local frame. For rightSlope 1 the point (3, 0, 2) gives 3
  // - 2 = 1, so it lies beyond the right plane.
  const float4 local[6] = {{0, 0, -1, near},
                           {0, 0, 1, -far},
                           {1, 0, -rightSlope, 0},
                           {-1, 0, leftSlope, 0},
                           {0, 1, -topSlope, 0},
                           {0, -1, bottomSlope, 0}};
  std::array<float4, 6> planes;
  for (int i = 0; i < 6; ++i) {
    float3 normal = XYZ(local[i]);
    float length = Length(normal);
    float3 world = Rotate(normal / length, orientation);
    // Dividing w by the same length as the normal keeps plane values true distances, which the
    // sphere tests compare with a radius. Subtracting the dot product moves the plane along with
    // the origin.
    planes[i] = {world.x, world.y, world.z, local[i].w / length - Dot(world, origin)};
  }
  return planes;
}

Containment BoundingFrustum::Contains(float3 point) const {
  for (float4 plane : GetPlanes()) {
    if (PlaneDistance(plane, point) > 0) return Containment::Disjoint;
  }
  return Containment::Contains;
}

bool BoundingFrustum::Intersects(const BoundingSphere& sphere) const {
  std::array<float4, 6> planes = GetPlanes();
  bool inside = true;
  for (float4 plane : planes) {
    float distance = PlaneDistance(plane, sphere.center);
    // Being more than a radius beyond a single plane is enough to rule out contact.
    if (distance > sphere.radius) return false;
    inside &= distance <= 0;
  }
  if (inside) return true;
  // Outside some planes: the nearest point of the frustum lies on a face whose
  // plane the centre is outside of.
  std::array<float3, 8> corners = GetCorners();
  float nearest = std::numeric_limits<float>::infinity();
  for (int face = 0; face < 6; ++face) {
    // Faces whose plane has the centre on the inner side cannot hold the nearest point, and
    // FaceDistanceSquared expects p outside the plane.
    if (PlaneDistance(planes[face], sphere.center) <= 0) continue;
    std::array<float3, 4> faceCorners;
    for (int j = 0; j < 4; ++j) faceCorners[j] = corners[kFaces[face][j]];
    nearest = std::min(nearest, FaceDistanceSquared(sphere.center, planes[face], faceCorners));
  }
  return nearest <= sphere.radius * sphere.radius;
}

bool BoundingFrustum::Intersects(const BoundingOrientedBox& box) const {
  std::array<float3, 8> corners = GetCorners();
  std::array<float4, 6> planes = GetPlanes();
  std::array<float3, 6> normals;
  for (int i = 0; i < 6; ++i) normals[i] = XYZ(planes[i]);
  // The four side edges differ in direction, while the near and far rectangles share the local x
  // and y axes, so six directions cover all twelve edges.
  std::array<float3, 6> edges = {corners[4] - corners[0], corners[5] - corners[1], corners[6] - corners[2],
                                 corners[7] - corners[3], Rotate({1, 0, 0}, orientation),
                                 Rotate({0, 1, 0}, orientation)};
  std::array<float3, 8> boxCorners = box.GetCorners();
  std::array<float3, 3> boxAxes = detail::BoxAxes(box.orientation);
  // A box's face normals and edge directions are the same three axes, so boxAxes is passed twice.
  return detail::Overlap({corners, normals, edges}, {boxCorners, boxAxes, boxAxes});
}

bool BoundingFrustum::Intersects(const BoundingBox& box) const {
  return Intersects(BoundingOrientedBox{box.center, box.extents, quaternion::Identity()});
}

Containment BoundingFrustum::Contains(const BoundingSphere& sphere) const {
  if (!Intersects(sphere)) return Containment::Disjoint;
  for (float4 plane : GetPlanes()) {
    // The centre must be at least a radius inside every plane: at distance -2 a sphere of radius 2
    // is contained, one of radius 3 only intersects.
    if (PlaneDistance(plane, sphere.center) > -sphere.radius) return Containment::Intersects;
  }
  return Containment::Contains;
}

Containment BoundingFrustum::Contains(const BoundingOrientedBox& box) const {
  if (!Intersects(box)) return Containment::Disjoint;
  for (float3 corner : box.GetCorners()) {
    // The frustum is convex, so a box with all its corners inside lies wholly inside.
    if (Contains(corner) == Containment::Disjoint) return Containment::Intersects;
  }
  return Containment::Contains;
}

Containment BoundingFrustum::Contains(const BoundingBox& box) const {
  return Contains(BoundingOrientedBox{box.center, box.extents, quaternion::Identity()});
}

BoundingFrustum BoundingFrustum::Transform(const float4x4& m) const {
  detail::RotationAndScale parts = detail::DecomposeRotationAndScale(m);
  BoundingFrustum result = *this;
  result.origin = TransformPoint(origin, m);
  // Normalising keeps rounding from building up over repeated transforms, since GetPlanes needs
  // the rotation to preserve unit normals.
  result.orientation = Normalize(orientation * parts.rotation);
  result.near = near * parts.scale;
  result.far = far * parts.scale;
  return result;
}

}  // namespace platform::math
