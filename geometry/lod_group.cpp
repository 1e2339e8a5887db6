#include "geometry/lod_group.h"

#include "geometry/binary_io.h"

namespace geometry {

namespace {
// Transform and part count.
constexpr std::uint64_t kSmallestMesh = 64 + 8;
}  // namespace

LodGroup& LodGroup::operator=(const LodGroup& other) {
  if (this != &other) {
    threshold = other.threshold;
    meshes = other.meshes;
    model.reset();
  }
  return *this;
}

void LodGroup::AddMesh(const Mesh& mesh) {
  meshes.push_back(mesh);
  model.reset();
}

void LodGroup::AppendMeshes(const LodGroup& other) {
  const std::vector<Mesh> added = other.meshes;  // `other` may be this group
  meshes.insert(meshes.end(), added.begin(), added.end());
  model.reset();
}

std::shared_ptr<platform::gfx::Model> LodGroup::CreateModel(platform::gfx::Device*) {
  if (!model) model = std::make_shared<platform::gfx::Model>();
  return model;
}

void LodGroup::Read(std::istream& in) {
  const float readThreshold = ReadF32(in, "group threshold");
  const std::uint64_t count = ReadCount(in, kSmallestMesh, "mesh count");
  std::vector<Mesh> readMeshes(count);
  for (Mesh& mesh : readMeshes) mesh.Read(in);
  threshold = readThreshold;
  meshes.insert(meshes.end(), readMeshes.begin(), readMeshes.end());
  model.reset();
}

void LodGroup::Write(std::ostream& out) const {
  WriteF32(out, threshold);
  WriteU64(out, meshes.size());
  for (const Mesh& mesh : meshes) mesh.Write(out);
}

}  // namespace geometry
