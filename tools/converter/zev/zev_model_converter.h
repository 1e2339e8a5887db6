#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/cmf.h"
#include "tools/converter/model_converter.h"

class ZevMesh;
class ZevNode;
class ZevNodeAttribute;
class ZevConversionSettings;
class ZevObject;
class ZevProperty;
class ZevScene;

// The model converter over the scene toolkit: any scene file a reader of the
// toolkit takes becomes a `geometry::CMF` with its materials, level-of-detail
// groups and collision volumes. The asset manager's base converter knows no
// toolkit; the game installs this one at start-up.
class ZevModelConverter : public ModelConverter {
 public:
  // Texture paths are stored relative to `assetRootPath` (made absolute
  // against the working folder); textures outside it are dropped.
  explicit ZevModelConverter(std::filesystem::path assetRootPath = "Assets");

  // Converts the scene file (any format a reader takes; "error.zev" of the
  // same folder when the file is missing) and makes sure `assets`, when
  // given, holds the model's asset entity. Throws std::invalid_argument for
  // a model or material name that is no plain file name (checked before any
  // entity is made), std::runtime_error "Call to ZevImporter::Initialize()
  // failed. Error returned: <status>" or "Call to ZevImporter::Import()
  // failed. Error returned: <status>" for a file that cannot be read, and
  // std::length_error for a polygon too large for a mesh part.
  std::shared_ptr<geometry::CMF> ImportZev(const std::filesystem::path& file, AssetEntityManager* assets) override;

  const std::filesystem::path& GetAssetRootPath() const { return assetRootPath; }
  void SetAssetRootPath(std::filesystem::path root) { assetRootPath = std::move(root); }

  // Where the scene and material dumps go (the debug log by default); an
  // empty function drops them.
  void SetDumpOutput(std::function<void(std::string_view)> output) { dumpOutput = std::move(output); }

  // Gives `assets` (when there is one) an entity with a ModelAsset (1, 1, "")
  // and a PathID of `name`, unless an entity holds that path already.
  static void EnsureModelAsset(AssetEntityManager* assets, const std::string& name);

  // One mesh of the scene as one mesh of the model: a vertex per polygon
  // corner in global coordinates, fans of reversed triangles. Corners past
  // what 16-bit indices reach go on in further parts, split between
  // polygons; a polygon of more corners than that throws std::length_error
  // naming the mesh. May set the model's transparency.
  static geometry::Mesh ExtractMesh(geometry::CMF& model, ZevMesh* mesh);

  // Whether the model holds a mesh or a collision volume; a scene without
  // any mesh gives neither.
  static bool HoldsGeometry(const geometry::CMF& model);

  // The node walk: level-of-detail groups, meshes (the children of a mesh
  // node included) and "collision" subtrees.
  static void ProcessNode(geometry::CMF& model, ZevNode* node, std::vector<geometry::Mesh>& list);
  static void ProcessChildren(geometry::CMF& model, ZevNode* node, std::vector<geometry::Mesh>& list);
  static void CollectCollisionVolumes(geometry::CMF& model, ZevNode* node,
                                      std::shared_ptr<geometry::CollisionModel>& collision);
  static std::shared_ptr<geometry::CollisionVolume> MakeSphere(geometry::CMF& model, ZevNode* node);
  static std::shared_ptr<geometry::CollisionVolume> MakeCylinder(geometry::CMF& model, ZevNode* node);
  static std::shared_ptr<geometry::CollisionVolume> MakeConvexHull(geometry::CMF& model, ZevMesh* mesh);

  // Every surface material of the scene into the model's material map (the
  // first of one name stays). Throws std::invalid_argument for a material
  // name that is no plain file name.
  void ConvertMaterials(geometry::CMF& model, ZevScene* scene);
  // The file textures of the property, relative to the asset root; a
  // texture outside the root is dropped and logged once per conversion.
  std::vector<std::string> GetTexturePaths(geometry::CMF& model, const ZevProperty& property);

  // Readable descriptions of nodes, attributes and properties; the
  // indentation comes back as it went in.
  static void DumpNode(int& indent, std::ostream& out, ZevNode* node);
  static void DumpAttribute(int& indent, std::ostream& out, ZevNodeAttribute* attribute);
  static bool DumpProperties(int& indent, std::ostream& out, ZevObject* object);

 private:
  // The texture's file name relative to the root; empty when it lies outside.
  std::string RelativeTexturePath(const std::string& fileName);
  void SendDump(std::string_view text) const;

  std::filesystem::path assetRootPath;
  std::function<void(std::string_view)> dumpOutput;
  std::set<std::string> droppedTextures;  // logged in the running conversion
  // Built once, put back after each conversion; copies of a converter share
  // them (conversions run one at a time).
  std::shared_ptr<ZevConversionSettings> conversionSettings;
};
