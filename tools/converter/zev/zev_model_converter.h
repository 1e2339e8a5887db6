#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/cmf.h"
#include "tools/converter/model_converter.h"
#include "tools/converter/zev/texture_places.h"

class ZevMesh;
class ZevNode;
class ZevNodeAttribute;
class ZevConversionSettings;
class ZevFileTexture;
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
  // entity is made), UnreadableModelSource "Call to ZevImporter::Initialize()
  // failed. Error returned: <status>" or "Call to ZevImporter::Import()
  // failed. Error returned: <status>" for a file that cannot be read (its
  // Reason() in a player's words),
  // std::runtime_error "<file> holds no mesh and no material" for a scene
  // that gives nothing to write (no entity is made), and std::length_error
  // for a polygon too large for a mesh part.
  std::shared_ptr<geometry::CMF> ImportZev(const std::filesystem::path& file, AssetEntityManager* assets) override;

  // The textures of the model's conversion that were found nowhere, and
  // each mesh whose polygons use several materials (it takes its first
  // polygon's).
  std::vector<std::string> TakeConversionNotes(const std::string& modelName) override;
  // Copies the texture files its conversion found outside the asset root
  // into the root (under "Textures/<model name>/", as its materials name
  // them; a file that holds those bytes already is left alone), then
  // writes the model's files.
  void WriteConvertedModel(const geometry::CMF& model, const std::filesystem::path& folder) override;

  const std::filesystem::path& GetAssetRootPath() const { return assetRootPath; }
  void SetAssetRootPath(std::filesystem::path root) { assetRootPath = std::move(root); }

  // The folder `copy` was made as a copy of `original` (scripts/run.sh
  // copies the repository's data folder into the game's): a source below it
  // was written below `original`, and the texture names it holds relative to
  // where it was written are looked for from there too.
  void SetSourceOrigin(std::filesystem::path copy, std::filesystem::path original);

  // Where the scene and material dumps and each model's placement line go
  // (the debug log by default); an empty function drops them.
  void SetDumpOutput(std::function<void(std::string_view)> output) { dumpOutput = std::move(output); }

  // Gives `assets` (when there is one) an entity with a ModelAsset (1, 1, "")
  // and a PathID of `name`, unless an entity holds that path already.
  static void EnsureModelAsset(AssetEntityManager* assets, const std::string& name);

  // The copy of a scene mesh on `node` (one of the nodes that hold it) as
  // one mesh of the model: a vertex per polygon corner in the node's global
  // coordinates, fans of reversed triangles, the node's material of the
  // first polygon. Corners past what 16-bit indices reach go on in further
  // parts, split between polygons; a polygon of more corners than that
  // throws std::length_error naming the mesh. May set the model's
  // transparency.
  static geometry::Mesh ExtractMesh(geometry::CMF& model, ZevMesh* mesh, ZevNode* node);
  // The same on the mesh's first node.
  static geometry::Mesh ExtractMesh(geometry::CMF& model, ZevMesh* mesh);

  // Whether the model holds a mesh or a collision volume; a scene without
  // any mesh gives neither.
  static bool HoldsGeometry(const geometry::CMF& model);
  // Whether the model gives any file worth writing: geometry, or materials
  // (a source of shared materials holds only those).
  static bool HoldsGeometryOrMaterials(const geometry::CMF& model);

  // The node walk: level-of-detail groups, meshes (the children of a mesh
  // node included) and "collision" subtrees. A mesh that several nodes
  // hold gives a mesh (or volume) at each of them.
  static void ProcessNode(geometry::CMF& model, ZevNode* node, std::vector<geometry::Mesh>& list);
  static void ProcessChildren(geometry::CMF& model, ZevNode* node, std::vector<geometry::Mesh>& list);
  static void CollectCollisionVolumes(geometry::CMF& model, ZevNode* node,
                                      std::shared_ptr<geometry::CollisionModel>& collision);
  static std::shared_ptr<geometry::CollisionVolume> MakeSphere(geometry::CMF& model, ZevNode* node);
  static std::shared_ptr<geometry::CollisionVolume> MakeCylinder(geometry::CMF& model, ZevNode* node);
  // The hull of the mesh's control points placed by `node`, which holds it.
  static std::shared_ptr<geometry::CollisionVolume> MakeConvexHull(geometry::CMF& model, ZevMesh* mesh, ZevNode* node);

  // Every surface material of the scene into the model's material map (the
  // first of one name stays). Throws std::invalid_argument for a material
  // name that is no plain file name.
  void ConvertMaterials(geometry::CMF& model, ZevScene* scene);
  // The file textures of the property, relative to the asset root. A
  // texture outside the root is carried into it when its file is found at
  // one of its places (TexturePlaces: where the scene says, by its relative
  // name from where the source was written or from the source, by its name
  // beside the source) and is a picture the game draws; one found nowhere
  // is dropped and noted once per conversion with the places looked at.
  std::vector<std::string> GetTexturePaths(geometry::CMF& model, const ZevProperty& property);

  // Readable descriptions of nodes, attributes and properties; the
  // indentation comes back as it went in.
  static void DumpNode(int& indent, std::ostream& out, ZevNode* node);
  static void DumpAttribute(int& indent, std::ostream& out, ZevNodeAttribute* attribute);
  static bool DumpProperties(int& indent, std::ostream& out, ZevObject* object);

 private:
  // A texture file from outside the root and where in the root it goes.
  struct CarriedTexture {
    std::filesystem::path source;
    std::string target;  // relative to the root
  };
  // What a finished conversion leaves for its caller, by model name.
  struct ConversionOutcome {
    std::vector<CarriedTexture> carried;
    std::vector<std::string> notes;
  };
  struct Outcomes {
    std::mutex mutex;
    std::map<std::string, ConversionOutcome> byModel;
  };

  // The texture's path relative to the root as the model's material names
  // it; empty when it is dropped.
  std::string RelativeTexturePath(const ZevFileTexture& texture, const std::string& modelName);
  // Where a texture outside the root goes in it; empty when its place is
  // taken by another file.
  std::string CarriedTexturePath(const std::filesystem::path& file, const std::string& shownName,
                                 const std::string& modelName);
  // Notes the texture once per conversion, by the name it is shown with.
  void DropTexture(const std::string& shownName, const std::string& modelName, const std::string& why);
  SourceFolders FoldersOf(const std::filesystem::path& source) const;
  void SendDump(std::string_view text) const;

  std::filesystem::path assetRootPath;
  std::filesystem::path copiedFolder, originalFolder;
  std::function<void(std::string_view)> dumpOutput;
  // Of the running conversion.
  std::set<std::string> droppedTextures;  // logged once each
  SourceFolders sourceFolders;
  ConversionOutcome running;
  std::shared_ptr<Outcomes> outcomes = std::make_shared<Outcomes>();
  // Built once, put back after each conversion; copies of a converter share
  // them (conversions run one at a time).
  std::shared_ptr<ZevConversionSettings> conversionSettings;
};
