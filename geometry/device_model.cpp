/*
 * Builds a device model of one mesh with one part from vertices and 16-bit indices.
 * CreateModelFromVertices packs its input into a blob and hands it to CreateModelFromVertexBlob,
 * so both ways in share one set of checks and one path to the device. That function tests sizes
 * and indices before it creates the first device object, then makes the buffers, settles the
 * effect, makes the input layout from the effect's shader and lastly assembles part, mesh and
 * model. The vertex declaration is the one state shared between calls.
 */
#include "geometry/device_model.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

namespace geometry {

namespace gfx = platform::gfx;
namespace math = platform::math;

namespace {

constexpr std::size_t kHeaderBytes = 8;
constexpr std::size_t kVertexBytes = sizeof(MeshVertex);
constexpr std::size_t kIndexBytes = sizeof(std::uint16_t);

// Takes the low byte first, whatever the machine's byte order, and works at an unaligned address:
// bytes 2, 1, 0, 0 give 258.
std::uint32_t ReadU32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
         (std::uint32_t{at[3]} << 24);
}

void WriteU32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Turns an empty pointer from the device into an exception, so the code after it can use the
// object without a test.
template <typename T>
std::shared_ptr<T> Checked(std::shared_ptr<T> made, const char* what) {
  if (!made) throw std::runtime_error(std::string("the device did not create the ") + what);
  return made;
}

std::shared_ptr<gfx::Buffer> MakeBuffer(gfx::Device& device, gfx::BufferKind kind, const void* data,
                                        std::size_t bytes, const char* what) {
  gfx::BufferDesc desc;
  desc.byteWidth = bytes;
  desc.kind = kind;
  return Checked(device.CreateBuffer(desc, data), what);
}

// The centre and half size of the positions' axis-aligned bounds.
math::BoundingBox BoxAround(const std::vector<MeshVertex>& vertices) {
  // Needs at least one vertex; the count check in CreateModelFromVertexBlob sees to that before
  // this runs.
  math::float3 low = vertices.front().position;
  math::float3 high = low;
  for (const MeshVertex& vertex : vertices) {
    low = {std::min(low.x, vertex.position.x), std::min(low.y, vertex.position.y), std::min(low.z, vertex.position.z)};
    high = {std::max(high.x, vertex.position.x), std::max(high.y, vertex.position.y),
            std::max(high.z, vertex.position.z)};
  }
  math::BoundingBox box;
  box.center = (low + high) * 0.5f;
  box.extents = (high - low) * 0.5f;
  return box;
}

}  // namespace

std::shared_ptr<const std::vector<gfx::InputElement>> MeshVertexDeclaration() {
  static std::once_flag once;
  static std::shared_ptr<const std::vector<gfx::InputElement>> declaration;
  try {
    // A throw inside call_once leaves the flag unset, so the next call tries again. Concurrent
    // callers wait until the list is made.
    std::call_once(once, [] {
      declaration = std::make_shared<const std::vector<gfx::InputElement>>(gfx::MeshVertexInputElements());
    });
  } catch (const std::exception&) {
    throw std::runtime_error("One-time initialization failed");
  }
  return declaration;
}

std::shared_ptr<gfx::Model> CreateModelFromVertices(gfx::Device* device, const std::vector<MeshVertex>& vertices,
                                                    const std::vector<std::uint16_t>& indices,
                                                    std::shared_ptr<gfx::Effect> effect, bool ccw, bool pmalpha) {
  const auto vertexCount = static_cast<std::uint32_t>(vertices.size());
  const auto indexCount = static_cast<std::uint32_t>(indices.size());
  std::vector<std::uint8_t> blob(kHeaderBytes + kVertexBytes * vertexCount + kIndexBytes * indexCount);
  WriteU32(blob.data(), vertexCount);
  WriteU32(blob.data() + 4, indexCount);
  // An empty vector may give a null data(), which memcpy must not get even for 0 bytes. The zero
  // count is then refused by the blob function.
  if (vertexCount != 0) std::memcpy(blob.data() + kHeaderBytes, vertices.data(), kVertexBytes * vertexCount);
  if (indexCount != 0) {
    std::memcpy(blob.data() + kHeaderBytes + kVertexBytes * vertexCount, indices.data(), kIndexBytes * indexCount);
  }
  return CreateModelFromVertexBlob(device, blob.data(), blob.size(), std::move(effect), ccw, pmalpha);
}

std::shared_ptr<gfx::Model> CreateModelFromVertexBlob(gfx::Device* device, const std::uint8_t* blob, std::size_t size,
                                                      std::shared_ptr<gfx::Effect> effect, bool ccw, bool pmalpha) {
  auto declaration = MeshVertexDeclaration();
  if (device == nullptr || blob == nullptr) throw std::runtime_error("Device and meshData cannot be null");
  if (size < kHeaderBytes) throw std::runtime_error("End of file");
  const std::uint32_t vertexCount = ReadU32(blob);
  const std::uint32_t indexCount = ReadU32(blob + 4);
  if (vertexCount == 0 || indexCount == 0) throw std::runtime_error("No vertices or indices found");
  // Counts are at most 2^32 - 1, so these sums cannot overflow a 64-bit size.
  const std::size_t vertexEnd = kHeaderBytes + kVertexBytes * std::size_t{vertexCount};
  const std::size_t indexEnd = vertexEnd + kIndexBytes * std::size_t{indexCount};
  // Three vertices and three indices need 8 + 3 * 52 + 3 * 2 = 170 bytes. Bytes past the last
  // index are ignored.
  if (size < vertexEnd || size < indexEnd) throw std::runtime_error("End of file");

  // Copied into vectors because the blob may have any alignment, while the code below reads
  // vertices and indices as typed values.
  std::vector<MeshVertex> vertices(vertexCount);
  std::memcpy(vertices.data(), blob + kHeaderBytes, vertexEnd - kHeaderBytes);
  std::vector<std::uint16_t> indices(indexCount);
  std::memcpy(indices.data(), blob + vertexEnd, indexEnd - vertexEnd);
  // The device would read past the vertex buffer.
  for (std::uint16_t index : indices) {
    if (index >= vertexCount) throw std::runtime_error("Index out of range");
  }

  auto vertexBuffer = MakeBuffer(*device, gfx::BufferKind::Vertex, vertices.data(), vertexEnd - kHeaderBytes,
                                 "vertex buffer");
  auto indexBuffer = MakeBuffer(*device, gfx::BufferKind::Index, indices.data(), indexEnd - vertexEnd, "index buffer");
  // Must be settled before the input layout, which is made from this effect's vertex shader
  // bytecode.
  if (!effect) {
    auto basic = std::make_shared<gfx::BasicEffect>(*device);
    basic->EnableDefaultLighting();
    basic->SetLightingEnabled(true);
    effect = std::move(basic);
  }
  auto layout = Checked(device->CreateInputLayout(declaration->data(), declaration->size(),
                                                  effect->GetVertexShaderBytecode()),
                        "input layout");

  auto part = std::make_shared<gfx::ModelMeshPart>();
  part->indexCount = indexCount;
  part->startIndex = 0;
  part->vertexOffset = 0;
  part->vertexStride = static_cast<std::uint32_t>(kVertexBytes);
  part->primitiveType = gfx::PrimitiveTopology::TriangleList;
  part->indexFormat = gfx::IndexFormat::R16_UINT;
  // These pointers are moved only now, as the layout call above still needed the declaration and
  // the effect.
  part->inputLayout = std::move(layout);
  part->indexBuffer = std::move(indexBuffer);
  part->vertexBuffer = std::move(vertexBuffer);
  part->effect = std::move(effect);
  part->vbDecl = std::move(declaration);
  part->isAlpha = false;

  auto mesh = std::make_shared<gfx::ModelMesh>();
  mesh->ccw = ccw;
  mesh->pmalpha = pmalpha;
  // The stride of a whole vertex takes the sphere from one position to the next inside the vertex
  // array.
  mesh->boundingSphere =
      math::BoundingSphere::CreateFromPoints(&vertices.front().position, vertices.size(), kVertexBytes);
  mesh->boundingBox = BoxAround(vertices);
  mesh->meshParts.push_back(std::move(part));

  auto model = std::make_shared<gfx::Model>();
  model->meshes.push_back(std::move(mesh));
  return model;
}

}  // namespace geometry
