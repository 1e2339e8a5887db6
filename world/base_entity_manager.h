#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "assets/component.h"
#include "assets/entity.h"

// Registry of a small entity-component store kept in memory: hands out ids
// (freed ones first, oldest first), gives each component name a one-bit type
// id in registration order, builds components through factories, and leaves
// storage to subclasses through ReadComponent and FindStoredEntities.
//
// One exclusive, non-recursive lock guards the manager. The storage hooks run
// with it held and must not call back into the locked operations.
class BaseEntityManager : public EntityOwner {
 public:
  // Returns a new component that the caller owns.
  using ComponentFactory = std::function<Components::Component*()>;

  BaseEntityManager() = default;
  virtual ~BaseEntityManager() = default;
  BaseEntityManager(const BaseEntityManager&) = delete;
  BaseEntityManager& operator=(const BaseEntityManager&) = delete;

  // Mask of the entity that GetEntity finds, else 0.
  virtual std::uint32_t GetComponentMask(const int& id);
  // Clears the entity, flags it deleted and queues its id for reuse. An
  // entity that is already deleted, belongs to another manager or is not the
  // one registered under its id is left alone, so no id is queued twice.
  virtual void DestroyEntity(const std::shared_ptr<Entity>& entity);
  // A loaded, not deleted entity; `out` is emptied when there is none.
  virtual bool GetEntity(const int& id, std::shared_ptr<Entity>& out);
  // Drops the entities that only the manager holds; their ids stay taken.
  virtual void ReleaseUnusedEntities();

  std::shared_ptr<Entity> CreateEntity();

  std::uint32_t GetComponentTypeId(std::string name) const override;
  // Empty for an id that was never registered.
  std::string GetComponentName(const std::uint32_t& typeId) const;
  // A new name gets 2^(names registered before it); a known name keeps its id.
  // Throws std::length_error for a 33rd name: a mask has 32 bits.
  void RegisterComponentName(std::string name);
  // Registers under the name of a sample component; the first factory of a
  // name stays. Throws std::bad_function_call for an empty factory.
  void RegisterComponentFactory(ComponentFactory factory);
  // Throws std::bad_function_call when the id has no factory.
  std::shared_ptr<Components::Component> CreateComponent(const std::uint32_t& typeId) const;

  std::shared_ptr<Components::Component> LoadComponent(const std::uint32_t& typeId, Entity& entity) override;

  // Loaded entities with every type of the mask (by id), then the stored
  // ones (which become loaded).
  std::vector<std::shared_ptr<Entity>> GetEntitiesWithComponent(std::uint32_t typeMask);
  std::vector<std::shared_ptr<Entity>> GetEntitiesWithComponent(std::string name);

  std::uint32_t GetNextEntityId() const;
  void SetNextEntityId(const std::uint32_t& id);

  static std::vector<std::uint32_t> SplitMask(std::uint32_t mask) { return SplitTypeMask(mask); }

 protected:
  // Storage hooks, called with `lock` held. The base class stores nothing.
  virtual std::shared_ptr<Components::Component> ReadComponent(const std::uint32_t& typeId, Entity& entity);
  virtual std::vector<std::shared_ptr<Entity>> FindStoredEntities(const std::uint32_t& typeMask);

  // The following need `lock` held.
  bool IsDestroyable(const Entity& entity) const;
  void ForgetDestroyed(const std::shared_ptr<Entity>& entity);
  // Registers a loaded entity unless one is there already; returns the one registered.
  std::shared_ptr<Entity> RegisterLoaded(const std::shared_ptr<Entity>& entity);

  std::unordered_map<int, std::shared_ptr<Entity>> entities;
  std::deque<int> freeIds;
  std::uint32_t nextEntityId = 1;
  std::map<std::uint32_t, ComponentFactory> factories;
  std::map<std::string, std::uint32_t> typeIdsByName;
  std::map<std::uint32_t, std::string> typeNamesById;
  mutable std::mutex lock;
};
