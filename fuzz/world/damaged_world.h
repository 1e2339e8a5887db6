#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace fuzz {

// A world made from the shipped data folder as New World makes it, but 128
// wide (four regions of 64, so that an input opens it in a moment): the
// game's assets loaded as the game loads them (the model sources
// converted), the world generated from the shipped template, run for some
// seconds of game time (plants come up, creatures about the player) and
// saved. Made on first use, kept for the process.
class ShippedWorldSave {
 public:
  static const ShippedWorldSave& Instance();

  // The saved world's folder, never changed after it was made.
  const std::filesystem::path& Folder() const { return world_; }
  // The region folder of the player ("Component/0,0").
  std::filesystem::path PlayersRegion() const;

 private:
  ShippedWorldSave();

  std::filesystem::path game_;
  std::filesystem::path world_;
};

// What became of a damaged copy.
struct DamagedWorldRun {
  bool opened = false;
  // What the opening said, or why the world was refused.
  std::string said;
};

// Copies the saved world to a fresh folder (its asset files linked: `damage`
// replaces such a file rather than writing into it), lets `damage` change
// the copy (it is given the copy's folder), opens it as the game opens a world (on
// a recording device), runs `frames` frames of its systems and its render
// system over the regions about the player, and drops it without saving.
// A world refused by its opening is refused with std::runtime_error,
// std::invalid_argument or std::length_error, as the game catches them;
// anything else escapes.
DamagedWorldRun RunDamagedCopy(const std::function<void(const std::filesystem::path&)>& damage, int frames);

}  // namespace fuzz
