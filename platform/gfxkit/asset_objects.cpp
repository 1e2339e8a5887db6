/*
 * Defines the asset factory's destructor and the shared element list describing a mesh vertex.
 */
#include "platform/gfxkit/asset_objects.h"

namespace platform::gfx {

AssetFactory::~AssetFactory() = default;

const std::vector<InputElement>& MeshVertexInputElements() {
  // Order matters: LayoutElements would pack these at offsets 0, 12, 24, 40 and 44.
  static const std::vector<InputElement> elements = {
      {"SV_Position", VertexFormat::R32G32B32_FLOAT}, {"NORMAL", VertexFormat::R32G32B32_FLOAT},
      {"TANGENT", VertexFormat::R32G32B32A32_FLOAT},  {"COLOR", VertexFormat::R8G8B8A8_UNORM},
      {"TEXCOORD", VertexFormat::R32G32_FLOAT},
  };
  return elements;
}

}  // namespace platform::gfx
