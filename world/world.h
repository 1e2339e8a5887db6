#pragma once

#include <atomic>
#include <filesystem>
#include <string>

// A world in its save folder: for now only what the game's frame and its
// pause/resume handling use. Creation, loading, the world systems and saving
// arrive with the world model.
class World {
 public:
  // The world called `name` in `savesFolder` (its folder is savesFolder / name).
  World(std::filesystem::path savesFolder, std::string name);
  virtual ~World();

  World(const World&) = delete;
  World& operator=(const World&) = delete;

  const std::string& GetName() const { return name_; }
  const std::filesystem::path& GetFolder() const { return folder_; }

  // The frame updates the world's systems only while it runs.
  bool IsRunning() const { return running_.load(); }
  void Pause() { running_.store(false); }
  void Resume() { running_.store(true); }

  // One frame of the world's systems with the scaled elapsed seconds.
  virtual void Update(const double& elapsed);

 private:
  std::string name_;
  std::filesystem::path folder_;
  // Atomic: a generation thread may start the world while the frame reads it.
  std::atomic<bool> running_{false};
};
