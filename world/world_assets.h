#pragma once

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

 protected:
  WorldAssetSet() = default;
  ~WorldAssetSet() = default;
};

namespace world {

// The installed set must outlive every world; null uninstalls.
void SetWorldAssetSet(WorldAssetSet* assets);
WorldAssetSet* GetWorldAssetSet();

}  // namespace world
