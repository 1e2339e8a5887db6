#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/mesh_vertex.h"
#include "platform/gfxkit/asset_objects.h"

namespace geometry {

// The five input elements of MeshVertex as one shared, immutable list, made
// once per process; every device mesh part built here holds it.
std::shared_ptr<const std::vector<platform::gfx::InputElement>> MeshVertexDeclaration();

// A device model of one mesh with one part over these vertices and indices.
// An empty effect becomes a lit BasicEffect.
std::shared_ptr<platform::gfx::Model> CreateModelFromVertices(platform::gfx::Device* device,
                                                              const std::vector<MeshVertex>& vertices,
                                                              const std::vector<std::uint16_t>& indices,
                                                              std::shared_ptr<platform::gfx::Effect> effect,
                                                              bool ccw, bool pmalpha);

// The same from a blob: u32 vertex count V, u32 index count I, V 52-byte
// vertices, I u16 indices. Throws std::runtime_error: "Device and meshData
// cannot be null", "End of file" (short blob), "No vertices or indices
// found", "Index out of range" (an index >= V) and, naming the object, when
// the device does not make a buffer or the input layout.
std::shared_ptr<platform::gfx::Model> CreateModelFromVertexBlob(platform::gfx::Device* device, const std::uint8_t* blob,
                                                                std::size_t size,
                                                                std::shared_ptr<platform::gfx::Effect> effect,
                                                                bool ccw, bool pmalpha);

}  // namespace geometry
