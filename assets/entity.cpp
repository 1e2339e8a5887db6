/*
 * Keeps an entity's components in a map by type bit, beside a mask that may name more than are
 * loaded. GetComponents walks the mask and asks the manager for what the map lacks, while
 * GetLoadedComponents never loads.
 */
#include "assets/entity.h"

std::vector<std::uint32_t> SplitTypeMask(std::uint32_t mask) {
  std::vector<std::uint32_t> bits;
  // Mask 5 gives 1 and 4.
  for (int i = 0; i < 32; ++i) {
    std::uint32_t bit = std::uint32_t{1} << i;
    if ((mask & bit) != 0) bits.push_back(bit);
  }
  return bits;
}

Entity::Entity(const int& id, const std::uint32_t& mask, EntityOwner* manager)
    : id(id), mask(mask), manager(manager) {}

void Entity::AddComponent(const std::shared_ptr<Components::Component>& component) {
  if (!component) return;
  component->ownerId = id;
  // Asked before locking, so the manager is not called with the entity's lock held.
  std::uint32_t typeId = manager != nullptr ? manager->GetComponentTypeId(component->GetName()) : 0;
  std::lock_guard guard(componentsLock);
  mask |= typeId;
  components.emplace(typeId, component);
}

void Entity::AdoptComponent(Components::Component* component) {
  // Takes ownership: if the type is already held, the object is deleted before this returns.
  AddComponent(std::shared_ptr<Components::Component>(component));
}

void Entity::ClearComponents() {
  std::lock_guard guard(componentsLock);
  mask = 0;
  components.clear();
}

std::vector<std::shared_ptr<Components::Component>> Entity::GetComponents() {
  std::vector<std::shared_ptr<Components::Component>> result;
  for (std::uint32_t typeId : SplitTypeMask(mask.load())) {
    std::shared_ptr<Components::Component> component = GetLoadedComponent(typeId);
    // The lock is free again here; loading adds the component through the entity, which locks it.
    if (!component && manager != nullptr) component = manager->LoadComponent(typeId, *this);
    result.push_back(std::move(component));
  }
  return result;
}

std::vector<std::shared_ptr<Components::Component>> Entity::GetLoadedComponents() const {
  std::vector<std::shared_ptr<Components::Component>> result;
  std::lock_guard guard(componentsLock);
  result.reserve(components.size());
  for (const auto& [typeId, component] : components) result.push_back(component);
  return result;
}

std::shared_ptr<Components::Component> Entity::GetLoadedComponent(std::uint32_t typeId) const {
  std::lock_guard guard(componentsLock);
  auto found = components.find(typeId);
  return found != components.end() ? found->second : nullptr;
}
