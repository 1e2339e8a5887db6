#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// What the game's start-up weighs a player's model against: the shipped
// model of the same name that it takes the place of.
struct ShippedModel {
  // In metres, as its source converts.
  float longestSide = 0;
  // Whether it collides by volumes under a "collision" node; the shipped
  // models without any (seeds, leaves, the ocean, the aim marker) are never
  // laid as things to take or strike.
  bool hasVolumes = false;
};

// The record of every shipped model's measures, a file beside the shipped
// sources in the Models folder. A player's source usually overwrites the
// shipped one, so they are kept there rather than measured at start.
inline constexpr char kShippedModelsFile[] = "shipped_models.json";

class ShippedModels {
 public:
  // The record in `folder`; empty when the file is missing. A damaged file
  // (one whose top is no JSON object, a blank one too), or an entry without
  // a longest side above 0, gives what was read whole and says what is
  // wrong (Problem).
  static ShippedModels ReadFrom(const std::filesystem::path& folder);

  // The shipped model of that name; nothing for a name the game does not
  // ship or a shipped source without a mesh.
  std::optional<ShippedModel> Find(std::string_view modelName) const;
  // What is wrong with the file; empty for one read whole or missing.
  const std::string& Problem() const { return problem_; }

 private:
  std::map<std::string, ShippedModel, std::less<>> models_;
  std::string problem_;
};
