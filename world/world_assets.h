#pragma once

#include <cstdint>
#include <string>

class AnchoredFolder;

// What a world asks of the asset set kept in its "Assets" folder: loaded when
// the world sets up its folders, saved with the world (World::Save). The
// asset manager lives above this library and installs itself here when
// created; with nothing installed a world runs without a world asset set.
class WorldAssetSet {
 public:
  // The folder is a saved one: nothing in it may be reached through a link.
  virtual void LoadWorldAssets(const AnchoredFolder& folder) = 0;
  // False when a file could not be written (the world's save says so).
  virtual bool SaveWorldAssets() = 0;
  // Whether the asset set of `source` (0 the game's, 1 the world's) holds a
  // model asset of that id: what a saved record that names a model is
  // checked against. True while that set is not loaded, which says nothing.
  virtual bool HoldsModel(std::int32_t id, std::int32_t source) = 0;
  // Why the world set just loaded cannot serve a saved world `worldWidth`
  // wide, in words; empty when it can. A damaged height map would open as
  // open sea.
  virtual std::string WorldAssetProblem(std::int32_t worldWidth) = 0;
  // Why the model asset of that id cannot be loaded, in words; empty when
  // it can, or when the set holds no such asset.
  virtual std::string ModelProblem(std::int32_t id, std::int32_t source) = 0;

 protected:
  WorldAssetSet() = default;
  ~WorldAssetSet() = default;
};

namespace world {

// The installed set must outlive every world; null uninstalls.
void SetWorldAssetSet(WorldAssetSet* assets);
WorldAssetSet* GetWorldAssetSet();

}  // namespace world
