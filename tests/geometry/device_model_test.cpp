/*
 * Checks how mesh data becomes a device model, first from a raw vertex blob or vertex and index
 * lists, then from a LodGroup. A null device stands in for the graphics hardware: it records calls
 * and keeps buffer contents, so the tests can see what was created and which bytes were uploaded.
 * Bad input has to be refused with a particular message before a buffer is made. For groups, the
 * tests also fix what is cached: a finished model is, even an empty one, but a failed build is
 * not.
 */
#include "geometry/device_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometry/lod_group.h"
#include "geometry/material_lookup.h"
#include "platform/gfx/null_device.h"
#include "tests/geometry/model_test_support.h"

namespace {

namespace gfx = platform::gfx;
using test_models::MeshOf;
using test_models::Triangle;

// Lays out two 32-bit counts, then zeroed room for vertices and indices. The counts and the room
// are given separately, so a case can promise more data than it holds: Blob(3, 3, 2 * 52, 0)
// claims three vertices but carries two.
std::vector<std::uint8_t> Blob(std::uint32_t vertexCount, std::uint32_t indexCount, std::size_t vertexBytes,
                               std::size_t indexBytes) {
  std::vector<std::uint8_t> blob(8 + vertexBytes + indexBytes, 0);
  std::memcpy(blob.data(), &vertexCount, 4);
  std::memcpy(blob.data() + 4, &indexCount, 4);
  return blob;
}

// Takes the size apart from the blob so that a case can announce fewer bytes than the vector
// holds, as the 7-byte case does with its 8-byte header. Returning the text lets the table compare
// each message exactly.
std::string MessageOf(gfx::Device* device, const std::vector<std::uint8_t>& blob, std::size_t size) {
  try {
    geometry::CreateModelFromVertexBlob(device, blob.data(), size, nullptr, true, true);
  } catch (const std::exception& error) {
    return error.what();
  }
  return "no error";
}

TEST(DeviceModelBlob, RefusesShortOrEmptyOrOutOfRangeBlobs) {
  const auto device = gfx::CreateNullDevice();
  // A vertex takes 52 bytes and an index 2, so three of each need 8 + 156 + 6 = 170 bytes. The
  // last case claims about 223 GB of vertices while its data ends after the header, so the counts
  // must be checked against the size before anything is read.
  const struct {
    const char* what;
    std::vector<std::uint8_t> blob;
    std::size_t size;
    std::string message;
  } cases[] = {
      {"7 bytes", Blob(3, 3, 0, 0), 7, "End of file"},
      {"no indices", Blob(3, 0, 3 * 52, 0), 8 + 3 * 52, "No vertices or indices found"},
      {"no vertices", Blob(0, 3, 0, 6), 8 + 6, "No vertices or indices found"},
      {"vertices cut", Blob(3, 3, 2 * 52, 0), 8 + 2 * 52, "End of file"},
      {"indices cut", Blob(3, 3, 3 * 52, 4), 8 + 3 * 52 + 4, "End of file"},
      {"huge counts", Blob(0xFFFFFFFF, 0xFFFFFFFF, 0, 0), 8, "End of file"},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageOf(device.get(), c.blob, c.size), c.message) << c.what;

  auto outOfRange = Blob(3, 3, 3 * 52, 6);
  // With three vertices the valid indices are 0 to 2, so 3 is the first one out of range. The
  // indices start at byte 8 + 156 = 164.
  const std::uint16_t indices[3] = {0, 1, 3};
  std::memcpy(outOfRange.data() + 8 + 3 * 52, indices, sizeof indices);
  EXPECT_EQ(MessageOf(device.get(), outOfRange, outOfRange.size()), "Index out of range");
  // The same blob now gives a different message, which shows that the null check comes before the
  // index check.
  EXPECT_EQ(MessageOf(nullptr, outOfRange, outOfRange.size()), "Device and meshData cannot be null");
  EXPECT_TRUE(device->CallsNamed("CreateBuffer").empty()) << "nothing is made for a refused blob";
}

TEST(DeviceModelBlob, BuildsOneMeshWithOnePartAndItsBounds) {
  const auto device = gfx::CreateNullDevice();
  const auto part = Triangle("a");
  // The false and true at the end arrive as the mesh's ccw and pmalpha. They differ so that
  // swapping them would be noticed.
  const auto model = geometry::CreateModelFromVertices(device.get(), part->vertices, part->indices, nullptr, false, true);
  ASSERT_EQ(model->meshes.size(), 1u);
  const auto& mesh = *model->meshes.front();
  EXPECT_FALSE(mesh.ccw);
  EXPECT_TRUE(mesh.pmalpha);
  ASSERT_EQ(mesh.meshParts.size(), 1u);
  const auto& built = *mesh.meshParts.front();
  EXPECT_EQ(built.indexCount, 3u);
  EXPECT_EQ(built.vertexStride, 52u);
  EXPECT_EQ(built.indexFormat, gfx::IndexFormat::R16_UINT);
  EXPECT_FALSE(built.isAlpha);
  EXPECT_NE(dynamic_cast<gfx::BasicEffect*>(built.effect.get()), nullptr) << "no effect given: a lit basic one";
  EXPECT_EQ(built.vbDecl, geometry::MeshVertexDeclaration()) << "one shared declaration";
  ASSERT_EQ(built.vbDecl->size(), 5u);
  EXPECT_STREQ((*built.vbDecl)[0].semantic, "SV_Position");
  ASSERT_EQ(built.inputLayout->Elements().size(), 5u);
  // Positions (0,1,2), (1,2,3), (2,3,4).
  EXPECT_EQ(mesh.boundingBox.center, (platform::math::float3{1, 2, 3}));
  EXPECT_EQ(mesh.boundingBox.extents, (platform::math::float3{1, 1, 1}));
  // Three vertices of 52 bytes, 156 in all: the buffer holds the vertices and nothing else.
  EXPECT_EQ(device->BufferContents(*built.vertexBuffer).size(), 3u * 52u);
}

// A device that answers buffer requests with nothing.
class NoBufferDevice : public gfx::NullDevice {
 public:
  // Answers null without throwing, so the builder itself has to notice the missing buffer.
  std::shared_ptr<gfx::Buffer> CreateBuffer(const gfx::BufferDesc&, const void*) override { return nullptr; }
};

TEST(DeviceModelBlob, AMissingDeviceObjectIsAnErrorNamingIt) {
  NoBufferDevice device;
  const auto part = Triangle("a");
  try {
    geometry::CreateModelFromVertices(&device, part->vertices, part->indices, nullptr, true, true);
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("vertex buffer"), std::string::npos) << error.what();
  }
}

TEST(LodGroupModel, PlacesPositionsByTheMeshTransformButNotNormals) {
  // Clears the shared material lookup, so that one left by another test cannot affect this model.
  geometry::SetMaterialLookup(nullptr);
  const auto device = gfx::CreateNullDevice();
  auto part = Triangle("a", true);
  geometry::Mesh mesh = MeshOf(part);
  // A normal wrongly treated as a point would come out 10 too large in x, so a plain translation
  // is enough to show the difference.
  mesh.ApplyTransform(platform::math::float4x4::Translation({10, 0, 0}));
  geometry::LodGroup group({mesh}, 10);
  const auto model = group.CreateModel(device.get());
  ASSERT_EQ(model->meshes.size(), 1u);
  ASSERT_EQ(model->meshes[0]->meshParts.size(), 1u);
  const auto& built = *model->meshes[0]->meshParts[0];
  EXPECT_TRUE(built.isAlpha);
  EXPECT_TRUE(model->meshes[0]->ccw);
  const auto bytes = device->BufferContents(*built.vertexBuffer);
  ASSERT_EQ(bytes.size(), 3u * sizeof(MeshVertex));
  for (std::size_t i = 0; i < 3; ++i) {
    MeshVertex vertex;
    std::memcpy(&vertex, bytes.data() + i * sizeof(MeshVertex), sizeof vertex);
    const MeshVertex& stored = part->vertices[i];
    // The uploaded position already includes the mesh transform: the stored (0, 1, 2) is sent as
    // (10, 1, 2).
    EXPECT_EQ(vertex.position, (stored.position + platform::math::float3{10, 0, 0})) << i;
    EXPECT_EQ(vertex.normal, stored.normal) << i;
    EXPECT_EQ(vertex.tangent, stored.tangent) << i;
  }
  EXPECT_EQ(part->vertices[0].position, (platform::math::float3{0, 1, 2})) << "the stored part is not changed";
}

TEST(LodGroupModel, EmptyGroupsAndPartsGiveEmptyModelsAndMeshes) {
  const auto device = gfx::CreateNullDevice();
  geometry::LodGroup none(5);
  const auto empty = none.CreateModel(device.get());
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->meshes.empty());
  // The same pointer again: a model without meshes counts as built and is cached like the others.
  EXPECT_EQ(none.CreateModel(device.get()), empty);

  geometry::LodGroup hollow({MeshOf(std::make_shared<geometry::MeshPart>())}, 5);
  const auto model = hollow.CreateModel(device.get());
  ASSERT_EQ(model->meshes.size(), 1u);
  // A part without vertices is left out, but its mesh still appears, so mesh positions in the
  // model match those in the group.
  EXPECT_TRUE(model->meshes[0]->meshParts.empty());
}

TEST(LodGroupModel, AFailedBuildIsNotCached) {
  const auto device = gfx::CreateNullDevice();
  auto broken = Triangle("a");
  broken->indices.clear();
  // The good mesh comes first, so the build has work behind it when the second one fails. The
  // group shares the broken part by pointer, which is why mending it below reaches the group.
  geometry::LodGroup group({MeshOf(Triangle("b")), MeshOf(broken)}, 5);
  EXPECT_THROW(group.CreateModel(device.get()), std::runtime_error);
  // Mended, the next request builds the whole model rather than returning a part of it.
  broken->indices = {0, 1, 2};
  const auto model = group.CreateModel(device.get());
  ASSERT_EQ(model->meshes.size(), 2u);
  EXPECT_EQ(model->meshes[1]->meshParts.size(), 1u);
}

}  // namespace
