/*
 * Keeps entities on disk as one folder per component name with one <id>.dat file per entity, next
 * to a file with the next free id. Which components a stored entity has is not recorded anywhere
 * else: it is worked out from which files exist. Components are read one at a time, and one that
 * cannot be read gives null and leaves its file alone. Saving puts the next id first and then the
 * loaded components, counting the files that fail instead of stopping. The save calls,
 * GetSaveProblem and DestroyEntity hold the same lock while they work.
 */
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

using EntryKind = AnchoredFolder::EntryKind;

const char* const kNextEntityFile = "Next_Entity.txt";
const char* const kComponentFileExtension = ".dat";
// Bounds on what is read into memory before looking at it.
constexpr std::uint64_t kMaxNextEntityFileSize = 64;
constexpr std::uint64_t kMaxComponentFileSize = std::uint64_t{64} << 20;

// An entity id written as digits; false for anything that is no int >= 0.
bool ParseId(std::string_view digits, int& id) {
  // The digit test keeps out signs, and from_chars reports a number too large for int, so
  // "2147483648" fails. Leading zeros pass: "009" gives 9, so a caller that needs the exact file
  // name has to check it separately.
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

std::string ComponentFileName(int id) { return std::to_string(id) + kComponentFileExtension; }

// The folder's entries; file-system errors are thrown, as the manager's
// callers expect of a folder that cannot be listed.
std::vector<AnchoredFolder::Entry> ListOrThrow(const AnchoredFolder& folder) {
  std::vector<AnchoredFolder::Entry> entries;
  int error = 0;
  if (!folder.List(entries, &error)) {
    throw fs::filesystem_error("directory_iterator", folder.GetPath(), std::error_code(error, std::generic_category()));
  }
  return entries;
}

// The largest id with a <id>.dat file in any folder of the store; 0 for none.
int LargestStoredId(const AnchoredFolder& folder) {
  const std::string_view extension = kComponentFileExtension;
  int largest = 0;
  for (const AnchoredFolder::Entry& componentFolder : ListOrThrow(folder)) {
    if (componentFolder.kind != EntryKind::kFolder) continue;
    for (const AnchoredFolder::Entry& entry : ListOrThrow(folder.Child(componentFolder.name))) {
      const std::string& name = entry.name;
      // The name must be longer than the extension, so that something is left to parse as the id.
      if (entry.kind != EntryKind::kFile || name.size() <= extension.size()) continue;
      std::size_t stemSize = name.size() - extension.size();
      if (name.compare(stemSize, extension.size(), extension) != 0) continue;
      int id = 0;
      if (ParseId(std::string_view(name).substr(0, stemSize), id)) largest = std::max(largest, id);
    }
  }
  return largest;
}

}  // namespace

PersistenceEntityManager::PersistenceEntityManager(fs::path folder)
    : PersistenceEntityManager(AnchoredFolder(std::move(folder))) {}

PersistenceEntityManager::PersistenceEntityManager(AnchoredFolder folder)
    : folder(folder.GetPath()), saveFolder(std::move(folder)) {
  int error = 0;
  if (!saveFolder.Create(&error)) {
    // The parameter hides the member of the same name and has been moved from by now, so the path
    // is taken from the member.
    throw fs::filesystem_error("create_directory", this->folder, std::error_code(error, std::generic_category()));
  }
  ReadNextEntityId();
}

void PersistenceEntityManager::ReadNextEntityId() {
  const EntryKind kind = saveFolder.KindOf(kNextEntityFile);
  std::string bytes;
  int id = 0;
  // The id counts only if each step succeeds: a plain file, within the size limit, holding one
  // number above 0. The steps run in this order, so nothing is parsed that was not read whole.
  const bool read =
      kind == EntryKind::kFile &&
      ReadWholeFile(saveFolder, kNextEntityFile, bytes, nullptr, kMaxNextEntityFileSize) == ReadFileResult::kRead &&
      ParseId(TrimSpace(bytes), id) && id > 0;
  // First use, or the file was lost or spoilt (even to a smaller number):
  // new ids must still not land on stored entities, whose files a new one
  // would take over, so they continue after the largest stored id.
  int largest = LargestStoredId(saveFolder);
  // A valid number is still refused when a stored entity has reached it: with 12 in the file and
  // 15.dat in some folder, new ids start at 16.
  if (read && id > largest) {
    SetNextEntityId(static_cast<std::uint32_t>(id));
    return;
  }
  // Ids are handled as int, so there is none after INT_MAX, and adding 1 to it would overflow.
  if (largest == INT_MAX) throw std::overflow_error("entity ids exhausted in " + folder.string());
  SetNextEntityId(static_cast<std::uint32_t>(largest) + 1);
  // A missing file is the normal state of a new folder and is not logged.
  if (kind != EntryKind::kMissing) {
    DebugLog("\"" + std::string(kNextEntityFile) + "\" in " + folder.string() +
             (read ? " names an id that a stored entity has" : " holds no valid entity id") + "; new ids start at " +
             std::to_string(largest + 1));
  }
}

fs::path PersistenceEntityManager::ComponentFile(const std::string& componentName, int id) const {
  return folder / componentName / ComponentFileName(id);
}

// Builds the mask from the disk: each registered component with a file for this id adds its type
// id. Files for types 1 and 4 give 5. A result of 0 means that nothing is stored under the id.
std::uint32_t PersistenceEntityManager::GetComponentMask(const int& id) {
  if (id < 0) return 0;
  std::uint32_t mask = 0;
  for (const auto& [name, typeId] : typeIdsByName) {
    if (IsPlainEntryName(name) && saveFolder.Child(name).KindOf(ComponentFileName(id)) == EntryKind::kFile)
      mask |= typeId;
  }
  return mask;
}

void PersistenceEntityManager::DestroyEntity(const std::shared_ptr<Entity>& entity) {
  std::lock_guard<std::mutex> guard(lock);
  if (!entity || !IsDestroyable(*entity)) return;
  const std::string fileName = ComponentFileName(entity->GetId());
  // Goes through the folders on disk and not the registered types, so no file stays behind that
  // could bring the id back as a stored entity.
  for (const AnchoredFolder::Entry& entry : ListOrThrow(saveFolder)) {
    if (entry.kind != EntryKind::kFolder) continue;
    int error = 0;
    const AnchoredFolder component = saveFolder.Child(entry.name);
    // A folder standing under the file's name holds no component; it is left.
    if (component.KindOf(fileName) != EntryKind::kFolder && !component.Unlink(fileName, &error)) {
      throw fs::filesystem_error("remove", component.PathOf(fileName), std::error_code(error, std::generic_category()));
    }
  }
  // Comes last: if a file cannot be removed, the exception leaves before the entity is forgotten.
  ForgetDestroyed(entity);
}

// The disk is asked only when the base class does not find the entity. The new object gets just
// its id and its mask here; its components are not read yet.
bool PersistenceEntityManager::GetEntity(const int& id, std::shared_ptr<Entity>& out) {
  if (BaseEntityManager::GetEntity(id, out)) return true;
  std::uint32_t mask = GetComponentMask(id);
  if (mask == 0) return false;
  std::lock_guard<std::mutex> guard(lock);
  out = RegisterLoaded(std::make_shared<Entity>(id, mask, this));
  return true;
}

// Returns a component in two cases only: its file was read whole, or there is certainly no file
// yet. Anything else gives null, because a fresh or partly filled component handed out here could
// later be saved over data that is still on disk.
std::shared_ptr<Components::Component> PersistenceEntityManager::ReadComponent(const std::uint32_t& typeId,
                                                                               Entity& entity) {
  std::shared_ptr<Components::Component> component = CreateComponent(typeId);
  std::string name = component->GetName();
  if (!IsPlainEntryName(name)) {
    DebugLog("Entity manager: component name \"" + name + "\" is not a plain folder name; not read");
    return nullptr;
  }
  const AnchoredFolder componentFolder = saveFolder.Child(name);
  int error = 0;
  if (!componentFolder.Create(&error)) {
    ReportUnreadable(componentFolder.GetPath(), DescribeFileError(error));
    return nullptr;
  }
  if (entity.GetId() < 0) return nullptr;

  // A component counts as read only when its whole file was there to read.
  const std::string fileName = ComponentFileName(entity.GetId());
  const fs::path file = componentFolder.PathOf(fileName);
  const EntryKind kind = componentFolder.KindOf(fileName, &error);
  // The error is checked as well, since a lookup that failed does not prove that the file is
  // missing.
  if (kind == EntryKind::kMissing && error == 0) {
    // Not stored yet: a fresh component, which the next save writes.
    component->ownerEntity = &entity;
    return component;
  }
  if (kind != EntryKind::kFile) {
    ReportUnreadable(file, "it is no readable file");
    return nullptr;
  }
  std::string bytes;
  if (ReadWholeFile(componentFolder, fileName, bytes, &error, kMaxComponentFileSize) != ReadFileResult::kRead) {
    ReportUnreadable(file, DescribeFileError(error));
    return nullptr;
  }
  // The record is parsed from memory, so a failure from here on concerns its content and not the
  // disk.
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

// A path is reported once in this manager's lifetime, however often the component is asked for.
void PersistenceEntityManager::ReportUnreadable(const fs::path& file, const std::string& why) {
  if (reportedFiles.insert(file).second) {
    ShowError("Entity manager: " + file.string() + " is not read and is kept as it is: " + why);
  }
}

// Finds stored entities that have all the types in the mask and are not in memory. The ids found
// in one component folder are narrowed by the next: {3, 7, 9} and then {7, 9, 12} leave {7, 9}.
// The results come in ascending id order and are not registered here.
std::vector<std::shared_ptr<Entity>> PersistenceEntityManager::FindStoredEntities(const std::uint32_t& typeMask) {
  if (typeMask == 0) return {};
  std::set<int> ids;
  bool first = true;
  for (std::uint32_t typeId : SplitMask(typeMask)) {
    std::string name = GetComponentName(typeId);
    // No entity has an unregistered type.
    if (!IsPlainEntryName(name)) return {};
    std::set<int> found;
    // Without the folder nothing is found, and the empty set ends the search below.
    if (saveFolder.KindOf(name) == EntryKind::kFolder) {
      for (const AnchoredFolder::Entry& entry : ListOrThrow(saveFolder.Child(name))) {
        int id = 0;
        // Digit names too large for an id are strays, not entities.
        if (!ParseId(FileNameUpToFirstDot(entry.name), id)) continue;
        if (first || ids.count(id) != 0) found.insert(id);
      }
    }
    ids = std::move(found);
    first = false;
    if (ids.empty()) return {};
  }

  std::vector<std::shared_ptr<Entity>> result;
  for (int id : ids) {
    // An entity already in memory must not get a second object with the same id.
    if (entities.count(id) != 0) continue;
    // Only <id>.dat files hold an entity: "009.dat", "9.bak.dat" or a folder
    // named "9.dat" alone would give an entity that cannot load its components.
    std::uint32_t mask = GetComponentMask(id);
    if ((mask & typeMask) != typeMask) continue;
    result.push_back(std::make_shared<Entity>(id, mask, this));
  }
  return result;
}

// Counts each failure but keeps only the first reason, which GetSaveProblem then shows beside the
// total.
void PersistenceEntityManager::NoteUnsaved(const fs::path& path, const std::string& why) {
  ++unsavedFiles;
  if (saveProblem.empty()) saveProblem = path.string() + ": " + why;
}

bool PersistenceEntityManager::WriteNextEntityId() {
  int error = 0;
  if (ReplaceFileAtomically(saveFolder, kNextEntityFile, std::to_string(nextEntityId), &error)) return true;
  NoteUnsaved(saveFolder.PathOf(kNextEntityFile), DescribeFileError(error));
  return false;
}

// Only loaded components are written; the files of the others stay as they are. A failure moves on
// to the next component, so one bad component does not hold back the rest.
int PersistenceEntityManager::WriteLoadedComponents(int id, const Entity& entity) {
  int failures = 0;
  auto fail = [this, &failures](const fs::path& path, const std::string& why) {
    ++failures;
    NoteUnsaved(path, why);
  };
  for (const std::shared_ptr<Components::Component>& component : entity.GetLoadedComponents()) {
    std::string name = component->GetName();
    if (!IsPlainEntryName(name)) {
      fail(folder, "component name \"" + name + "\" is not a plain folder name");
      continue;
    }
    if (id < 0) {
      fail(folder / name, "entity id " + std::to_string(id) + " is negative");
      continue;
    }
    const AnchoredFolder componentFolder = saveFolder.Child(name);
    int error = 0;
    if (!componentFolder.Create(&error)) {
      fail(componentFolder.GetPath(), DescribeFileError(error));
      continue;
    }
    const std::string fileName = ComponentFileName(id);
    // The component is written to memory first, so one that fails halfway never reaches its file.
    std::ostringstream out(std::ios::out | std::ios::binary);
    component->Write(out);
    if (!out) {
      fail(componentFolder.PathOf(fileName), "the component could not be written");
      continue;
    }
    if (!ReplaceFileAtomically(componentFolder, fileName, out.str(), &error)) {
      fail(componentFolder.PathOf(fileName), DescribeFileError(error));
    }
  }
  return failures;
}

bool PersistenceEntityManager::Save() {
  std::lock_guard<std::mutex> guard(lock);
  unsavedFiles = 0;
  saveProblem.clear();
  // The next id goes first: a save cut short then leaves it above every stored id.
  WriteNextEntityId();
  // Sorting a copy by id gives the files the same order in each save, whatever order the map has.
  std::vector<std::pair<int, std::shared_ptr<Entity>>> loaded(entities.begin(), entities.end());
  std::sort(loaded.begin(), loaded.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [id, entity] : loaded) WriteLoadedComponents(id, *entity);
  // The results of the single writes can be ignored above because NoteUnsaved has counted each
  // failure.
  return unsavedFiles == 0;
}

std::string PersistenceEntityManager::GetSaveProblem() const {
  std::lock_guard<std::mutex> guard(lock);
  if (unsavedFiles == 0) return {};
  return std::to_string(unsavedFiles) + (unsavedFiles == 1 ? " file was" : " files were") + " not written, " +
         saveProblem;
}

bool PersistenceEntityManager::SaveEntity(const std::shared_ptr<Entity>& entity) {
  std::lock_guard<std::mutex> guard(lock);
  // Writing a deleted entity would create its files again. Returning here also leaves the outcome
  // of the previous save in place.
  if (!entity || entity->IsDeleted()) return false;
  unsavedFiles = 0;
  saveProblem.clear();
  // Unlike Save, this stops when the next id cannot be written, so no component file is stored
  // without it.
  return WriteNextEntityId() && WriteLoadedComponents(entity->GetId(), *entity) == 0;
}
