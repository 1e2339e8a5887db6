/*
 * Turns each surface material of a scene into a geometry::Material, kept in the model under the
 * material's name. A shader implementation is looked for first, and its root binding table
 * supplies the shader path and textures. Only a material without an implementation has its Phong
 * or Lambert values read. The diffuse, specular and normal-map slots are read in either case, so
 * their textures come after the table's. Each path comes from RelativeTexturePath, which is given
 * the model's name, and an empty one is left out.
 */
#include <array>
#include <bit>
#include <sstream>
#include <string>
#include <vector>

#include "core/debug_log.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_string.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_implementation.h"
#include "scene/geometry/zev_implementation_lookup.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_scene.h"
#include "tools/converter/zev/zev_model_converter.h"

namespace {

// The target is the key handed to ZevGetImplementation; the label is used only in the debug log.
struct ShaderTarget {
  const char* target;
  const char* label;
};

// Tried in this order; the first target that yields an implementation wins.
// "ImplementaitonOGS" is the name the target has always been looked up by.
constexpr std::array<ShaderTarget, 7> kShaderTargets{{
    {"ImplementationHLSL", "HLSL"},
    {"ImplementationCGFX", "CGFX"},
    {"ImplementationSFX", "SFX"},
    {"ImplementaitonOGS", "OGS"},
    {"ImplementationMentalRay", "MENTALRAY"},
    {"ImplementationPreview", "PREVIEW"},
    {"ImplementationNone", "NONE"},
}};

std::string PropertyText(const ZevProperty& property) {
  return property.Get<ZevString>().Buffer();
}

// Narrows three doubles to floats. Nothing here checks that the property was found, so the caller
// tests the material's class first.
std::array<float, 3> PropertyColour(const ZevObject& object, const char* name) {
  const ZevDouble3 value = object.FindProperty(name, true).Get<ZevDouble3>();
  return {static_cast<float>(value[0]), static_cast<float>(value[1]), static_cast<float>(value[2])};
}

float PropertyFloat(const ZevObject& object, const char* name) {
  return static_cast<float>(object.FindProperty(name, true).Get<double>());
}

// The property a binding-table entry's source names, or an invalid one.
ZevProperty BoundProperty(const ZevSurfaceMaterial& material, const ZevImplementation& implementation,
                          const ZevBindingTableEntry& entry) {
  // The entry's type decides where its source name is looked up: on the material itself or among
  // the implementation's constants. Other types end in an invalid property, which the caller
  // skips.
  const std::string type = entry.GetEntryType(true);
  if (type == "ZevPropertyEntry") return material.FindPropertyHierarchical(entry.GetSource(), true);
  if (type == "ZevConstantEntry") return implementation.GetConstants().FindHierarchical(entry.GetSource(), true);
  return ZevProperty();
}

}  // namespace

// The paths of the file textures connected to the property, in connection order. An invalid
// property gives an empty list, and the list can be shorter than the connection count, as other
// textures and empty paths are dropped.
std::vector<std::string> ZevModelConverter::GetTexturePaths(geometry::CMF& model, const ZevProperty& property) {
  std::vector<std::string> paths;
  if (!property.IsValid()) return paths;
  const ZevCriteria textures = ZevCriteria::ObjectType(ZevTexture::ClassId);
  const int count = property.GetSrcObjectCount(textures);
  for (int i = 0; i < count; ++i) {
    ZevObject* object = property.GetSrcObject(textures, i);
    // The cast below relies on this class test, since the criteria let through every kind of
    // ZevTexture.
    if (!object || !object->GetClassId().Is(ZevFileTexture::ClassId)) continue;
    std::string path = RelativeTexturePath(*static_cast<ZevFileTexture*>(object), model.GetName());
    if (!path.empty()) paths.push_back(std::move(path));
  }
  return paths;
}

void ZevModelConverter::ConvertMaterials(geometry::CMF& model, ZevScene* scene) {
  std::ostringstream dump;
  int indent = 0;
  const int count = scene->GetMaterialCount();
  for (int i = 0; i < count; ++i) {
    ZevSurfaceMaterial* source = scene->GetMaterial(i);
    if (!source) continue;
    geometry::Material material("material");
    material.name = source->GetName();
    CheckPlainName(material.name, "material name");
    // A shading model "phong" gives "phong.cso"; this stays unless a root table replaces it below.
    material.pixelShader = PropertyText(source->FindProperty(ZevSurfaceMaterial::sShadingModel, true)) + ".cso";

    ZevImplementation* implementation = nullptr;
    // When no target matches, the pointer is null after the last lookup, which leads to the Phong
    // and Lambert branches.
    for (const ShaderTarget& target : kShaderTargets) {
      implementation = ZevGetImplementation(source, target.target);
      if (implementation) {
        DebugLog(std::string("Hardware Shader Type: ") + target.label);
        break;
      }
    }

    // An implementation without a root table keeps the ".cso" name, and its colours and alpha stay
    // as geometry::Material set them, because the branches below are not reached.
    if (implementation) {
      if (ZevBindingTable* table = implementation->GetRootTable()) {
        // The table's URL is taken as it stands, with no ".cso" added.
        material.pixelShader = table->DescAbsoluteURL.Get().Buffer();
        for (std::uint64_t e = 0; e < table->GetEntryCount(); ++e) {
          const ZevBindingTableEntry& entry = table->GetEntry(e);
          DebugLog(std::string("Entry: ") + entry.GetSource());
          const ZevProperty property = BoundProperty(*source, *implementation, entry);
          if (!property.IsValid() || property.GetSrcObjectCount(ZevCriteria::ObjectType(ZevTexture::ClassId)) == 0) {
            continue;
          }
          const ZevCriteria files = ZevCriteria::ObjectType(ZevFileTexture::ClassId);
          for (int t = 0; t < property.GetSrcObjectCount(files); ++t) {
            auto* texture = static_cast<ZevFileTexture*>(property.GetSrcObject(files, t));
            DebugLog(std::string("File Texture: ") + texture->GetFileName());
            std::string path = RelativeTexturePath(*texture, model.GetName());
            if (!path.empty()) material.textures.push_back(std::move(path));
          }
          // Layered and procedural textures are only logged; they add no path to the material.
          const ZevCriteria layered = ZevCriteria::ObjectType(ZevLayeredTexture::ClassId);
          for (int t = 0; t < property.GetSrcObjectCount(layered); ++t) {
            DebugLog(std::string("Layered Texture: ") + property.GetSrcObject(layered, t)->GetName());
          }
          const ZevCriteria procedural = ZevCriteria::ObjectType(ZevProceduralTexture::ClassId);
          for (int t = 0; t < property.GetSrcObjectCount(procedural); ++t) {
            DebugLog(std::string("Procedural Texture: ") + property.GetSrcObject(procedural, t)->GetName());
          }
        }
      }
    } else if (source->GetClassId().Is(ZevSurfacePhong::ClassId)) {
      // Phong is tested before Lambert, so a material that passes both tests keeps its specular
      // power and colour.
      material.specularPower = PropertyFloat(*source, ZevSurfaceMaterial::sShininess);
      material.alpha = PropertyFloat(*source, ZevSurfaceMaterial::sTransparencyFactor);
      material.ambientColor = PropertyColour(*source, ZevSurfaceMaterial::sAmbient);
      material.diffuseColor = PropertyColour(*source, ZevSurfaceMaterial::sDiffuse);
      material.specularColor = PropertyColour(*source, ZevSurfaceMaterial::sSpecular);
      material.emissiveColor = PropertyColour(*source, ZevSurfaceMaterial::sEmissive);
    } else if (source->GetClassId().Is(ZevSurfaceLambert::ClassId)) {
      material.alpha = PropertyFloat(*source, ZevSurfaceMaterial::sTransparencyFactor);
      material.ambientColor = PropertyColour(*source, ZevSurfaceMaterial::sAmbient);
      material.diffuseColor = PropertyColour(*source, ZevSurfaceMaterial::sDiffuse);
      material.emissiveColor = PropertyColour(*source, ZevSurfaceMaterial::sEmissive);
    } else {
      // The material is still stored, with its shader name and any slot textures.
      dump << "Unknown type of Material\n";
    }

    // Only the first path of each slot is taken, and a slot without one leaves no gap: with
    // diffuse and normal-map files alone, they sit at indexes 0 and 1.
    for (const char* slot : {ZevSurfaceMaterial::sDiffuse, ZevSurfaceMaterial::sSpecular, ZevSurfaceMaterial::sNormalMap}) {
      const std::vector<std::string> paths = GetTexturePaths(model, source->FindProperty(slot, true));
      if (!paths.empty()) material.textures.push_back(paths.front());
    }

    // try_emplace keeps the first material of a name; a later one with the same name is not
    // stored, though its listing still goes out.
    model.GetMaterials().try_emplace(material.name, std::make_shared<geometry::Material>(material));

    // Each material's listing goes out once, on its own (and is not made
    // when nothing listens).
    if (dumpOutput) {
      dump << "__________Material__________\n" << "Name : " << source->GetName() << "\n";
      DumpProperties(indent, dump, source);
      SendDump(dump.str());
    }
    // Emptied even when nothing was sent, so an "Unknown type" line does not run on into the next
    // material's text.
    dump.str("");
  }
}
