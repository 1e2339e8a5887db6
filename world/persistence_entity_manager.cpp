#include "world/persistence_entity_manager.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "core/debug_log.h"
#include "core/file_error.h"
#include "core/file_names.h"
#include "core/file_read.h"
#include "core/file_replace.h"
#include "core/text.h"

namespace fs = std::filesystem;

namespace {

const char* const kNextEntityFile = "Next_Entity.txt";
const char* const kComponentFileExtension = ".dat";
// Bounds on what is read into memory before looking at it.
constexpr std::uintmax_t kMaxNextEntityFileSize = 64;
constexpr std::uintmax_t kMaxComponentFileSize = std::uintmax_t{64} << 20;

// An entity id written as digits; false for anything that is no int >= 0.
bool ParseId(std::string_view digits, int& id) {
  if (!IsAllDigits(digits)) return false;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  return error == std::errc() && end == digits.data() + digits.size();
}

std::string_view TrimSpace(std::string_view text) {
  const char* space = " \t\r\n";
  std::size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

// A small regular file holding one id in digits (white space around it allowed).
bool ReadIdFile(const fs::path& file, int& id) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return false;
  std::uintmax_t size = fs::file_size(file, error);
  if (error || size > kMaxNextEntityFileSize) return false;
  std::string bytes;
  return ReadWholeFile(file, bytes) == ReadFileResult::kRead && ParseId(TrimSpace(bytes), id);
}

// The largest id with a <id>.dat file in any folder of the store; 0 for none.
int LargestStoredId(const fs::path& folder) {
  const std::string_view extension = kComponentFileExtension;
  int largest = 0;
  for (const fs::directory_entry& componentFolder : fs::directory_iterator(folder)) {
    if (!componentFolder.is_directory()) continue;
    for (const fs::directory_entry& entry : fs::directory_iterator(componentFolder.path())) {
      std::string name = entry.path().filename().string();
      if (name.size() <= extension.size()) continue;
      std::size_t stemSize = name.size() - extension.size();
      if (name.compare(stemSize, extension.size(), extension) != 0) continue;
      int id = 0;
      if (ParseId(std::string_view(name).substr(0, stemSize), id) && entry.is_regular_file())
        largest = std::max(largest, id);
    }
  }
  return largest;
}

}  // namespace

PersistenceEntityManager::PersistenceEntityManager(fs::path folder) : folder(std::move(folder)) {
  fs::create_directory(this->folder);
  ReadNextEntityId();
}

void PersistenceEntityManager::ReadNextEntityId() {
  fs::path file = folder / kNextEntityFile;
  std::error_code error;
  bool present = fs::exists(fs::status(file, error));
  int id = 0;
  if (present && ReadIdFile(file, id) && id > 0) {
    SetNextEntityId(static_cast<std::uint32_t>(id));
    return;
  }
  // First use, or the file was lost or spoilt: new ids must still not land on
  // stored entities, so continue after the largest stored id.
  int largest = LargestStoredId(folder);
  if (largest == INT_MAX) throw std::overflow_error("entity ids exhausted in " + folder.string());
  SetNextEntityId(static_cast<std::uint32_t>(largest) + 1);
  if (present) {
    DebugLog("\"" + std::string(kNextEntityFile) + "\" in " + folder.string() +
             " holds no valid entity id; new ids start at " + std::to_string(largest + 1));
  }
}

fs::path PersistenceEntityManager::ComponentFile(const std::string& componentName, int id) const {
  return folder / componentName / (std::to_string(id) + kComponentFileExtension);
}

std::uint32_t PersistenceEntityManager::GetComponentMask(const int& id) {
  if (id < 0) return 0;
  std::uint32_t mask = 0;
  for (const auto& [name, typeId] : typeIdsByName) {
    if (IsPlainEntryName(name) && fs::is_regular_file(ComponentFile(name, id))) mask |= typeId;
  }
  return mask;
}

void PersistenceEntityManager::DestroyEntity(const std::shared_ptr<Entity>& entity) {
  std::lock_guard<std::mutex> guard(lock);
  if (!entity || !IsDestroyable(*entity)) return;
  std::string fileName = std::to_string(entity->GetId()) + kComponentFileExtension;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.is_directory()) fs::remove_all(entry.path() / fileName);
  }
  ForgetDestroyed(entity);
}

bool PersistenceEntityManager::GetEntity(const int& id, std::shared_ptr<Entity>& out) {
  if (BaseEntityManager::GetEntity(id, out)) return true;
  std::uint32_t mask = GetComponentMask(id);
  if (mask == 0) return false;
  std::lock_guard<std::mutex> guard(lock);
  out = RegisterLoaded(std::make_shared<Entity>(id, mask, this));
  return true;
}

std::shared_ptr<Components::Component> PersistenceEntityManager::ReadComponent(const std::uint32_t& typeId,
                                                                               Entity& entity) {
  std::shared_ptr<Components::Component> component = CreateComponent(typeId);
  std::string name = component->GetName();
  if (!IsPlainEntryName(name)) {
    DebugLog("Entity manager: component name \"" + name + "\" is not a plain folder name; not read");
    return nullptr;
  }
  fs::create_directory(folder / name);
  if (entity.GetId() < 0) return nullptr;

  // A component counts as read only when its whole file was there to read.
  fs::path file = ComponentFile(name, entity.GetId());
  std::error_code error;
  const fs::file_status status = fs::status(file, error);
  if (status.type() == fs::file_type::not_found) {
    // Not stored yet: a fresh component, which the next save writes.
    component->ownerEntity = &entity;
    return component;
  }
  if (!fs::is_regular_file(status)) {
    ReportUnreadable(file, "it is no readable file");
    return nullptr;
  }
  std::uintmax_t size = fs::file_size(file, error);
  std::string bytes;
  int readError = 0;
  if (error || size > kMaxComponentFileSize) {
    ReportUnreadable(file, "it is too large or unreadable");
    return nullptr;
  }
  if (ReadWholeFile(file, bytes, &readError) != ReadFileResult::kRead) {
    ReportUnreadable(file, DescribeFileError(readError));
    return nullptr;
  }
  std::istringstream in(bytes, std::ios::in | std::ios::binary);
  component->Read(in);
  // A record cut short reads as part of the component; saving that part
  // would lose the rest.
  if (in.fail()) {
    ReportUnreadable(file, "it does not hold one whole record");
    return nullptr;
  }
  component->ownerEntity = &entity;
  return component;
}

void PersistenceEntityManager::ReportUnreadable(const fs::path& file, const std::string& why) {
  if (reportedFiles.insert(file).second) {
    ShowError("Entity manager: " + file.string() + " is not read and is kept as it is: " + why);
  }
}

std::vector<std::shared_ptr<Entity>> PersistenceEntityManager::FindStoredEntities(const std::uint32_t& typeMask) {
  if (typeMask == 0) return {};
  std::set<int> ids;
  bool first = true;
  for (std::uint32_t typeId : SplitMask(typeMask)) {
    std::string name = GetComponentName(typeId);
    // No entity has an unregistered type.
    if (!IsPlainEntryName(name)) return {};
    fs::path dir = folder / name;
    std::set<int> found;
    if (fs::is_directory(dir)) {
      for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        int id = 0;
        // Digit names too large for an id are strays, not entities.
        if (!ParseId(FileNameUpToFirstDot(entry.path()), id)) continue;
        if (first || ids.count(id) != 0) found.insert(id);
      }
    }
    ids = std::move(found);
    first = false;
    if (ids.empty()) return {};
  }

  std::vector<std::shared_ptr<Entity>> result;
  for (int id : ids) {
    if (entities.count(id) != 0) continue;
    // Only <id>.dat files hold an entity: "009.dat", "9.bak.dat" or a folder
    // named "9.dat" alone would give an entity that cannot load its components.
    std::uint32_t mask = GetComponentMask(id);
    if ((mask & typeMask) != typeMask) continue;
    result.push_back(std::make_shared<Entity>(id, mask, this));
  }
  return result;
}

bool PersistenceEntityManager::Save() {
  std::lock_guard<std::mutex> guard(lock);
  DebugLog("Saving entity manager...");
  int failures = 0;
  auto fail = [&failures](const fs::path& path, const std::string& why) {
    ++failures;
    DebugLog("Could not save " + path.string() + ": " + why);
  };

  // The next id goes first: a save cut short then leaves it above every stored id.
  int error = 0;
  fs::path nextEntityFile = folder / kNextEntityFile;
  if (!ReplaceFileAtomically(nextEntityFile, std::to_string(nextEntityId), &error)) {
    fail(nextEntityFile, DescribeFileError(error));
  }

  std::vector<std::pair<int, std::shared_ptr<Entity>>> loaded(entities.begin(), entities.end());
  std::sort(loaded.begin(), loaded.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [id, entity] : loaded) {
    for (const std::shared_ptr<Components::Component>& component : entity->GetLoadedComponents()) {
      std::string name = component->GetName();
      if (!IsPlainEntryName(name)) {
        fail(folder, "component name \"" + name + "\" is not a plain folder name");
        continue;
      }
      if (id < 0) {
        fail(folder / name, "entity id " + std::to_string(id) + " is negative");
        continue;
      }
      fs::path dir = folder / name;
      std::error_code folderError;
      // A new folder's entry is flushed before files are saved in it.
      if (fs::create_directory(dir, folderError)) SyncFolder(folder);
      if (folderError) {
        fail(dir, folderError.message());
        continue;
      }
      fs::path file = ComponentFile(name, id);
      std::ostringstream out(std::ios::out | std::ios::binary);
      component->Write(out);
      if (!out) {
        fail(file, "the component could not be written");
        continue;
      }
      if (!ReplaceFileAtomically(file, out.str(), &error)) fail(file, DescribeFileError(error));
    }
  }

  if (failures > 0) {
    ShowError("Saving entity manager failed: " + std::to_string(failures) + " file(s) not written");
    return false;
  }
  DebugLog("Finished");
  return true;
}
