/*
 * Makes a scene surface from a game material, after refusing settings that the surface has no
 * place for. The pixel shader's name picks the kind of surface and, with it, an ordered list of
 * texture slots. Colours are set the same way for both kinds, then each texture is connected to
 * the slot at its own position in the material's list.
 */
#include "tools/model_sources/scene_materials.h"

#include <array>
#include <stdexcept>
#include <vector>

#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_scene.h"

namespace model_sources {

namespace {

ZevDouble3 SceneColour(const std::array<float, 3>& colour) { return ZevDouble3(colour[0], colour[1], colour[2]); }

std::invalid_argument MaterialRefused(const geometry::Material& material, const std::string& why) {
  return std::invalid_argument("material " + material.name + ": " + why);
}

}  // namespace

ZevSurfaceMaterial* AddSceneMaterial(ZevScene& scene, const geometry::Material& material) {
  if (material.perVertexColor || material.enableSkinning)
    throw MaterialRefused(material, "vertex colours and skinning cannot be given by a source");
  const bool phong = material.pixelShader == "Phong.cso";
  if (!phong && material.pixelShader != "Lambert.cso")
    throw MaterialRefused(material, "the shader " + material.pixelShader + " is not a surface's shading model");
  if (!phong && (material.specularPower != 0 || material.specularColor != std::array<float, 3>{0, 0, 0}))
    throw MaterialRefused(material, "a Lambert surface has no specular highlight");

  ZevSurfaceLambert* surface = nullptr;
  // The entries are copies of property handles, and connecting a texture through one must reach
  // the surface's own property.
  std::vector<ZevProperty> slots;
  if (phong) {
    ZevSurfacePhong* shiny = ZevSurfacePhong::Create(&scene, material.name.c_str());
    shiny->Shininess.Set(static_cast<double>(material.specularPower));
    shiny->Specular.Set(SceneColour(material.specularColor));
    // The order gives a texture its meaning: the second texture is the specular map here, but the
    // normal map on a Lambert surface.
    slots = {shiny->Diffuse, shiny->Specular, shiny->NormalMap};
    // From here on the Phong surface is handled through its Lambert base, so the shared settings
    // below are written once.
    surface = shiny;
  } else {
    surface = ZevSurfaceLambert::Create(&scene, material.name.c_str());
    slots = {surface->Diffuse, surface->NormalMap};
  }
  // The alpha goes in unchanged, not as one minus alpha.
  surface->TransparencyFactor.Set(static_cast<double>(material.alpha));
  surface->Ambient.Set(SceneColour(material.ambientColor));
  surface->Diffuse.Set(SceneColour(material.diffuseColor));
  surface->Emissive.Set(SceneColour(material.emissiveColor));

  // Must come before the loop, which indexes the slots by texture number.
  if (material.textures.size() > slots.size())
    throw MaterialRefused(material, std::to_string(material.textures.size()) + " textures, more than its " +
                                        std::to_string(slots.size()) + " texture slots");
  for (std::size_t i = 0; i < material.textures.size(); ++i) {
    const std::string name = material.name + "_" + slots[i].GetName().Buffer();
    ZevFileTexture* texture = ZevFileTexture::Create(&scene, name.c_str());
    // An empty name cannot be used to skip a slot: a Phong material with a normal map needs a
    // specular texture before it.
    if (!texture->SetFileName(material.textures[i].c_str())) throw MaterialRefused(material, "an empty texture name");
    slots[i].ConnectSrcObject(texture);
  }
  return surface;
}

}  // namespace model_sources
