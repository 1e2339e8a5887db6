/*
 * Turns a list of collision volumes into bytes and back. Writing asks TagOf for the concrete shape
 * and puts its tag before the shape's own record; reading hands the tag to MakeVolume, which
 * creates an object of that shape, whose virtual Read takes the rest. A new shape therefore needs
 * a tag and a branch in both functions.
 */
#include "geometry/volume_list_record.h"

#include <stdexcept>
#include <string>

#include "geometry/box.h"
#include "geometry/convex_hull.h"
#include "geometry/cylinder.h"
#include "geometry/binary_io.h"
#include "geometry/sphere.h"

namespace geometry {
namespace {

// These strings are stored data: changing one makes existing records unreadable.
constexpr const char* kSphereTag = "class geometry::Sphere";
constexpr const char* kCylinderTag = "class geometry::Cylinder";
constexpr const char* kHullTag = "class geometry::ConvexHull";
constexpr const char* kBoxTag = "class geometry::Box";
// The shortest entry: the box tag and its NUL.
constexpr std::uint64_t kMinEntryBytes = 20;

const char* TagOf(const CollisionVolume& volume) {
  if (dynamic_cast<const Sphere*>(&volume)) return kSphereTag;
  if (dynamic_cast<const Cylinder*>(&volume)) return kCylinderTag;
  if (dynamic_cast<const ConvexHull*>(&volume)) return kHullTag;
  if (dynamic_cast<const Box*>(&volume)) return kBoxTag;
  throw std::logic_error("collision volume of a shape that has no stored form");
}

std::shared_ptr<CollisionVolume> MakeVolume(const std::string& tag) {
  // Sphere::Read overwrites this centre and radius.
  if (tag == kSphereTag) return std::make_shared<Sphere>(platform::math::float3{}, 1.0f, "");
  if (tag == kCylinderTag) return std::make_shared<Cylinder>();
  if (tag == kHullTag) return std::make_shared<ConvexHull>();
  if (tag == kBoxTag)
    return std::make_shared<Box>(platform::math::float3{}, platform::math::quaternion::Identity(),
                                 platform::math::float3{});
  throw FormatError("unknown collision volume type \"" + tag + "\"");
}

}  // namespace

void WriteVolumeList(std::ostream& out, const VolumeList& volumes) {
  WriteU64(out, volumes.size());
  for (const auto& volume : volumes) {
    WriteString(out, TagOf(*volume));
    volume->Write(out);
  }
}

void ReadVolumeList(std::istream& in, VolumeList& volumes) {
  const std::uint64_t count = ReadCount(in, kMinEntryBytes, "collision volume count");
  // Filled apart from `volumes`, so a throw midway leaves the caller's list as it was. The checked
  // count bounds the reservation: 100 bytes left allow at most 5 entries.
  VolumeList read;
  read.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    auto volume = MakeVolume(ReadString(in, "collision volume type"));
    volume->Read(in);
    read.push_back(std::move(volume));
  }
  volumes.insert(volumes.end(), read.begin(), read.end());
}

}  // namespace geometry
