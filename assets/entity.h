#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "assets/component.h"

class Entity;

// What an entity asks of the manager that owns it: the type bit of a
// component name, and the loading of components that its mask announces but
// that are not in memory yet. The entity managers implement it.
class EntityOwner {
 public:
  // 0 for a name that was never registered.
  virtual std::uint32_t GetComponentTypeId(std::string name) const = 0;
  // Reads the component from storage and adds it to the entity; empty when
  // nothing could be read.
  virtual std::shared_ptr<Components::Component> LoadComponent(const std::uint32_t& typeId, Entity& entity) = 0;

 protected:
  EntityOwner() = default;
  ~EntityOwner() = default;
};

// The type bits set in the mask, lowest first.
std::vector<std::uint32_t> SplitTypeMask(std::uint32_t mask);

// An entity of an entity manager, always held by shared pointer. Its mask
// names every component it has; components are loaded one by one on demand,
// by whichever thread asks first (the mask and the held components are
// guarded for that).
class Entity {
 public:
  Entity(const int& id, const std::uint32_t& mask, EntityOwner* manager);
  Entity(const Entity&) = delete;
  Entity& operator=(const Entity&) = delete;

  int GetId() const { return id; }
  std::uint32_t GetComponentMask() const { return mask.load(); }
  EntityOwner* GetManager() const { return manager; }

  // Stamps the owner id, adds the component's type bit to the mask and keeps
  // the component unless one of its type is already held.
  void AddComponent(const std::shared_ptr<Components::Component>& component);
  void AdoptComponent(Components::Component* component);
  void ClearComponents();

  // One per type bit of the mask, lowest first, loading those not held yet
  // (empty entries for what could not be read).
  std::vector<std::shared_ptr<Components::Component>> GetComponents();
  // The held components, by ascending type bit.
  std::vector<std::shared_ptr<Components::Component>> GetLoadedComponents() const;
  std::shared_ptr<Components::Component> GetLoadedComponent(std::uint32_t typeId) const;

  // True when every bit of `typeMask` is in the entity's mask.
  bool HasComponents(const std::uint32_t& typeMask) const { return (mask.load() & typeMask) == typeMask; }

  bool IsDeleted() const { return deleted; }
  void SetDeleted() { deleted = true; }

  // The component of one type bit as T, loaded when needed; empty when the
  // entity lacks it or it is not a T.
  template <class T>
  std::shared_ptr<T> GetComponent(std::uint32_t typeId);
  template <class T>
  std::shared_ptr<T> GetComponent(const std::string& name);

 private:
  int id;
  std::atomic<std::uint32_t> mask;
  bool deleted = false;
  mutable std::mutex componentsLock;
  std::map<std::uint32_t, std::shared_ptr<Components::Component>> components;
  EntityOwner* manager;
};

template <class T>
std::shared_ptr<T> Entity::GetComponent(std::uint32_t typeId) {
  // Only a single bit names a component kind; 0 would match every mask.
  bool singleBit = typeId != 0 && (typeId & (typeId - 1)) == 0;
  if (!singleBit || !HasComponents(typeId)) return nullptr;
  std::shared_ptr<Components::Component> component = GetLoadedComponent(typeId);
  if (!component && manager != nullptr) component = manager->LoadComponent(typeId, *this);
  return std::dynamic_pointer_cast<T>(component);
}

template <class T>
std::shared_ptr<T> Entity::GetComponent(const std::string& name) {
  if (manager == nullptr) return nullptr;
  return GetComponent<T>(manager->GetComponentTypeId(name));
}
