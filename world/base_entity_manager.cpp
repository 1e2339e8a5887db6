/*
 * Keeps entities in a map by id, hands out ids and type bits, and reaches stored components and
 * entities through hooks that subclasses override. The public entity operations take the lock
 * themselves, while the protected helpers expect it held; as it is not recursive, a method holding
 * it must not call one that takes it. The name and factory maps are used without the lock, so
 * registration has to be finished before threads share the manager. Destroying an entity queues
 * its id for CreateEntity, whereas releasing one only drops it from memory.
 */
#include "world/base_entity_manager.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <utility>

std::uint32_t BaseEntityManager::GetComponentMask(const int& id) {
  std::shared_ptr<Entity> entity;
  return GetEntity(id, entity) ? entity->GetComponentMask() : 0;
}

void BaseEntityManager::DestroyEntity(const std::shared_ptr<Entity>& entity) {
  std::lock_guard<std::mutex> guard(lock);
  // Checked under the lock, so when two threads destroy the same entity only the first queues its
  // id.
  if (!entity || !IsDestroyable(*entity)) return;
  ForgetDestroyed(entity);
}

bool BaseEntityManager::GetEntity(const int& id, std::shared_ptr<Entity>& out) {
  std::lock_guard<std::mutex> guard(lock);
  auto found = entities.find(id);
  if (found != entities.end() && !found->second->IsDeleted()) {
    out = found->second;
    return true;
  }
  out.reset();
  return false;
}

void BaseEntityManager::ReleaseUnusedEntities() {
  std::vector<std::shared_ptr<Entity>> released;  // destroyed after the lock is let go
  // Locals are destroyed in reverse order: the guard unlocks before `released` lets its entities
  // go.
  std::lock_guard<std::mutex> guard(lock);
  for (auto it = entities.begin(); it != entities.end();) {
    // A count of 1 is the map's own pointer; while the lock is held nobody can fetch another
    // through GetEntity.
    if (it->second.use_count() == 1) {
      released.push_back(std::move(it->second));
      it = entities.erase(it);
    } else {
      ++it;
    }
  }
}

std::shared_ptr<Entity> BaseEntityManager::CreateEntity() {
  std::lock_guard<std::mutex> guard(lock);
  int id = 0;
  if (freeIds.empty()) {
    // Id 2147483647 is still given out; the value after it would no longer fit an int.
    if (nextEntityId > static_cast<std::uint32_t>(INT_MAX)) throw std::overflow_error("entity ids exhausted");
    id = static_cast<int>(nextEntityId++);
  } else {
    id = freeIds.front();
    freeIds.pop_front();
  }
  auto entity = std::make_shared<Entity>(id, 0u, this);
  entities[id] = entity;
  return entity;
}

std::uint32_t BaseEntityManager::GetComponentTypeId(std::string name) const {
  auto found = typeIdsByName.find(name);
  return found != typeIdsByName.end() ? found->second : 0;
}

std::string BaseEntityManager::GetComponentName(const std::uint32_t& typeId) const {
  auto found = typeNamesById.find(typeId);
  return found != typeNamesById.end() ? found->second : std::string();
}

void BaseEntityManager::RegisterComponentName(std::string name) {
  // A known name must not also claim the next free bit in typeNamesById.
  if (typeIdsByName.count(name) != 0) return;
  if (typeIdsByName.size() >= 32) throw std::length_error("entity manager: more than 32 component types");
  // The first name gets 1, the ninth 256 and the 32nd 2^31; a shift by 32 would be undefined.
  std::uint32_t typeId = std::uint32_t{1} << typeIdsByName.size();
  typeNamesById.emplace(typeId, name);
  typeIdsByName.emplace(std::move(name), typeId);
}

void BaseEntityManager::RegisterComponentFactory(ComponentFactory factory) {
  if (!factory) throw std::bad_function_call();
  // Built only to learn the component's name, and destroyed on return.
  std::unique_ptr<Components::Component> sample(factory());
  if (!sample) throw std::invalid_argument("entity manager: component factory returned nothing");
  std::string name = sample->GetName();
  RegisterComponentName(name);
  factories.emplace(GetComponentTypeId(name), std::move(factory));
}

std::shared_ptr<Components::Component> BaseEntityManager::CreateComponent(const std::uint32_t& typeId) const {
  auto found = factories.find(typeId);
  if (found == factories.end()) throw std::bad_function_call();
  return std::shared_ptr<Components::Component>(found->second());
}

std::shared_ptr<Components::Component> BaseEntityManager::LoadComponent(const std::uint32_t& typeId, Entity& entity) {
  std::lock_guard<std::mutex> guard(lock);
  // Another thread may have loaded it meanwhile: all share that one.
  if (std::shared_ptr<Components::Component> loaded = entity.GetLoadedComponent(typeId)) return loaded;
  // A null result is not remembered, so the next call asks the storage again.
  std::shared_ptr<Components::Component> component = ReadComponent(typeId, entity);
  if (component) entity.AddComponent(component);
  return component;
}

std::vector<std::shared_ptr<Entity>> BaseEntityManager::GetEntitiesWithComponent(std::uint32_t typeMask) {
  std::lock_guard<std::mutex> guard(lock);
  std::vector<std::shared_ptr<Entity>> result;
  for (const auto& [id, entity] : entities) {
    if (entity->HasComponents(typeMask)) result.push_back(entity);
  }
  // By id, so that callers taking the first match see a stable order.
  std::sort(result.begin(), result.end(),
            [](const std::shared_ptr<Entity>& a, const std::shared_ptr<Entity>& b) { return a->GetId() < b->GetId(); });
  // These follow in the hook's own order, unsorted. Where an id is already loaded, the loaded
  // object is returned instead of the stored copy.
  for (const std::shared_ptr<Entity>& stored : FindStoredEntities(typeMask)) {
    result.push_back(RegisterLoaded(stored));
  }
  return result;
}

std::vector<std::shared_ptr<Entity>> BaseEntityManager::GetEntitiesWithComponent(std::string name) {
  return GetEntitiesWithComponent(GetComponentTypeId(std::move(name)));
}

std::uint32_t BaseEntityManager::GetNextEntityId() const {
  std::lock_guard<std::mutex> guard(lock);
  return nextEntityId;
}

// The value must lie above the ids in use: CreateEntity replaces whatever is registered under the
// id it takes.
void BaseEntityManager::SetNextEntityId(const std::uint32_t& id) {
  std::lock_guard<std::mutex> guard(lock);
  nextEntityId = id;
}

std::shared_ptr<Components::Component> BaseEntityManager::ReadComponent(const std::uint32_t&, Entity&) {
  return nullptr;
}

std::vector<std::shared_ptr<Entity>> BaseEntityManager::FindStoredEntities(const std::uint32_t&) { return {}; }

bool BaseEntityManager::IsDestroyable(const Entity& entity) const {
  if (entity.IsDeleted() || entity.GetManager() != this) return false;
  auto found = entities.find(entity.GetId());
  // Compared by address, because another object can carry the same id, such as a stored copy that
  // RegisterLoaded turned down.
  return found != entities.end() && found->second.get() == &entity;
}

void BaseEntityManager::ForgetDestroyed(const std::shared_ptr<Entity>& entity) {
  freeIds.push_back(entity->GetId());
  entity->ClearComponents();
  entity->SetDeleted();
  // Done last, because `entity` may refer to the map's own pointer, which this destroys.
  entities.erase(entity->GetId());
}

std::shared_ptr<Entity> BaseEntityManager::RegisterLoaded(const std::shared_ptr<Entity>& entity) {
  return entities.emplace(entity->GetId(), entity).first->second;
}
