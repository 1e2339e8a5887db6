// An asset entity manager's folder: "Next_Entity.txt" and a stored PathID
// component file hold any bytes. Opening never fails on them, new ids never
// land on stored entities when the id file is unusable, a saved path reads
// back unchanged (also through a fresh manager), and a component file that
// could not be read is never saved over.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_components.h"
#include "core/file_read.h"
#include "core/text.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scratch_folder.h"
#include "world/asset_entity_manager.h"

namespace {

constexpr int kDefaultStoredId = 7;

// The stored entity's id: the third part when it is a few digits.
int StoredId(const std::string& digits) {
  if (digits.empty() || digits.size() > 6 || !IsAllDigits(digits)) return kDefaultStoredId;
  return std::stoi(digits);
}

std::string PathOf(AssetEntityManager& manager, int id) {
  std::shared_ptr<Entity> entity;
  if (!manager.GetEntity(id, entity)) return "<no entity>";
  std::shared_ptr<PathID> path = entity->GetComponent<PathID>(PathID::kName);
  return path ? path->path : "<no path>";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts = fuzz::SplitParts(data, size, 3);
  const std::filesystem::path folder = fuzz::FreshScratchFolder() / "Assets";
  std::filesystem::create_directories(folder / PathID::kName);
  const int storedId = StoredId(parts[2]);
  if (!parts[0].empty()) fuzz::WriteFile(folder / "Next_Entity.txt", parts[0]);
  fuzz::WriteFile(folder / PathID::kName / (std::to_string(storedId) + ".dat"), parts[1]);

  std::string storedPath;
  int createdId = 0;
  {
    AssetEntityManager manager(folder);
    fuzz::Check(manager.GetNextEntityId() >= 1, "the next entity id is 0");
    if (parts[0].empty())
      fuzz::Check(manager.GetNextEntityId() > static_cast<uint32_t>(storedId), "new ids would reuse a stored one");
    storedPath = PathOf(manager, storedId);
    fuzz::Check(storedPath != "<no entity>", "the stored entity was not found");
    std::shared_ptr<Entity> found;
    if (storedPath != "<no path>") {
      fuzz::Check(manager.FindByPath(storedPath, found) && found->GetId() == storedId,
                  "the stored entity is not found by its path");
    }

    std::shared_ptr<Entity> created = manager.CreateEntity();
    createdId = created->GetId();
    if (createdId == storedId) return 0;  // the id file said so; not the reader's fault
    created->AddComponent(std::make_shared<PathID>(parts[1]));
    fuzz::Check(manager.Save(), "the manager could not save");
  }

  AssetEntityManager reopened(folder);
  fuzz::Check(reopened.GetNextEntityId() > static_cast<uint32_t>(createdId), "a saved next id was lost");
  fuzz::Check(PathOf(reopened, createdId) == parts[1], "a saved path reads back differently");
  fuzz::Check(PathOf(reopened, storedId) == storedPath, "the stored path reads differently after a save");
  if (storedPath == "<no path>") {
    std::string kept;
    ReadWholeFile(folder / PathID::kName / (std::to_string(storedId) + ".dat"), kept);
    fuzz::Check(kept == parts[1], "a component file that was not read was saved over");
  }
  return 0;
}
