/*
 * Places a mesh and stores it as its transform, a part count and the parts, each part reading or
 * writing its own record.
 */
#include "geometry/mesh.h"

#include "geometry/binary_io.h"

namespace geometry {

namespace {
// Name NUL, alpha byte, two counts.
constexpr std::uint64_t kSmallestPart = 1 + 1 + 8 + 8;
}  // namespace

// With row vectors the left factor acts first; the swapped product would apply `m` before the
// mesh's own transform.
void Mesh::ApplyTransform(const platform::math::float4x4& m) { transform = transform * m; }

void Mesh::Read(std::istream& in) {
  platform::math::float4x4 readTransform;
  ReadBytes(in, readTransform.m, sizeof readTransform.m, "mesh transform");
  const std::uint64_t count = ReadCount(in, kSmallestPart, "part count");
  std::vector<std::shared_ptr<MeshPart>> readParts;
  readParts.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    auto part = std::make_shared<MeshPart>();
    part->Read(in);
    readParts.push_back(std::move(part));
  }
  // Reading went to locals, so a throw above leaves the mesh unchanged. The transform is replaced,
  // but the parts join those already held.
  transform = readTransform;
  parts.insert(parts.end(), readParts.begin(), readParts.end());
}

void Mesh::Write(std::ostream& out) const {
  WriteBytes(out, transform.m, sizeof transform.m);
  WriteU64(out, parts.size());
  for (const std::shared_ptr<MeshPart>& part : parts) part->Write(out);
}

}  // namespace geometry
