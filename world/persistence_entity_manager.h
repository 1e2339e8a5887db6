#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/anchored_folder.h"
#include "world/base_entity_manager.h"

// An entity manager kept in a folder: one file per component of an entity,
// <component name>/<id>.dat holding the bytes of the component's Write, and
// "Next_Entity.txt" with the next id. Entities and components are read only
// when asked for; Save writes the loaded ones back. Nothing below the folder
// is reached through a symbolic link: a linked component folder or file is
// neither read, written nor emptied.
class PersistenceEntityManager : public BaseEntityManager {
 public:
  // Creates the folder (one level) and reads the next id; one that is no
  // id, or not above every stored entity's, gives way to the id after the
  // largest stored one. Throws std::filesystem::filesystem_error when the
  // folder cannot be created.
  explicit PersistenceEntityManager(std::filesystem::path folder);
  explicit PersistenceEntityManager(AnchoredFolder folder);

  // OR of the type ids of the component folders holding <id>.dat.
  std::uint32_t GetComponentMask(const int& id) override;
  // Removes the file <id>.dat from every component folder, then forgets the
  // entity.
  void DestroyEntity(const std::shared_ptr<Entity>& entity) override;
  // A loaded entity, or else the stored one, loaded without components.
  bool GetEntity(const int& id, std::shared_ptr<Entity>& out) override;

  // Writes every loaded component and the next id, each file replaced
  // atomically. False when any file could not be written (GetSaveProblem
  // says which and why; the caller reports it); the rest is still written.
  bool Save();
  // What the last Save or SaveEntity could not write: how many files, the
  // first and why. Empty when everything was written.
  std::string GetSaveProblem() const;
  // Makes one entity durable at once: the next id first, then the entity's
  // loaded components. False when a file could not be written.
  bool SaveEntity(const std::shared_ptr<Entity>& entity);

  const std::filesystem::path& GetFolder() const { return folder; }
  const AnchoredFolder& GetSaveFolder() const { return saveFolder; }

  // Stored entities with every type of the mask that are not loaded yet,
  // made (not registered) with their stored masks. Takes no lock: runs
  // under GetEntitiesWithComponent's, or while no other thread uses the manager.
  std::vector<std::shared_ptr<Entity>> FindStoredEntities(const std::uint32_t& typeMask) override;

 protected:
  // A component without a file yet comes back fresh (and is written on the
  // next save); one whose file exists but cannot be read, or does not hold
  // one whole record, is null, and its file is kept (reported once).
  std::shared_ptr<Components::Component> ReadComponent(const std::uint32_t& typeId, Entity& entity) override;

  std::filesystem::path folder;
  // The same folder, its files reached without links.
  AnchoredFolder saveFolder;

 private:
  void ReadNextEntityId();
  std::filesystem::path ComponentFile(const std::string& componentName, int id) const;
  void ReportUnreadable(const std::filesystem::path& file, const std::string& why);
  // Need `lock` held; failures are logged.
  bool WriteNextEntityId();
  // The number of files that could not be written.
  int WriteLoadedComponents(int id, const Entity& entity);

  // Need `lock` held.
  void NoteUnsaved(const std::filesystem::path& file, const std::string& why);

  // Component files reported as unreadable; guarded by `lock`.
  std::set<std::filesystem::path> reportedFiles;
  // What the last save could not write; guarded by `lock`.
  int unsavedFiles = 0;
  std::string saveProblem;
};
