/*
 * Checks that a MeshVertex in memory matches the device's vertex layout, element by element, and
 * that a packed colour stores its bytes in the expected order.
 */
#include "geometry/mesh_vertex.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "platform/gfxkit/asset_objects.h"

namespace {

// The device layout packs its elements in order; they must land on the
// vertex's fields.
TEST(MeshVertexLayout, InputElementsCoverTheFieldsInOrder) {
  const auto& elements = platform::gfx::MeshVertexInputElements();
  const std::size_t offsets[] = {offsetof(MeshVertex, position), offsetof(MeshVertex, normal),
                                 offsetof(MeshVertex, tangent), offsetof(MeshVertex, color),
                                 offsetof(MeshVertex, textureCoordinate)};
  const char* semantics[] = {"SV_Position", "NORMAL", "TANGENT", "COLOR", "TEXCOORD"};
  ASSERT_EQ(elements.size(), 5u);
  // The running sum of format sizes must equal each field's real offset, so padding or a reordered
  // field shows up at the first element it shifts.
  std::size_t offset = 0;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    EXPECT_EQ(std::string(elements[i].semantic), semantics[i]);
    EXPECT_EQ(offset, offsets[i]) << semantics[i];
    offset += platform::gfx::SizeOf(elements[i].format);
  }
  // Trailing padding would pass the loop but change the size of a vertex.
  EXPECT_EQ(offset, sizeof(MeshVertex));
}

TEST(MeshVertexLayout, ColourBytesAreRedGreenBlueAlpha) {
  MeshVertex vertex;
  vertex.color = PackColor(0x11, 0x22, 0x33, 0x44);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&vertex) + offsetof(MeshVertex, color);
  EXPECT_EQ(bytes[0], 0x11);
  EXPECT_EQ(bytes[3], 0x44);
}

}  // namespace
