/*
 * Keeps two process-wide callbacks, one finding a material by name and one returning the effect
 * factory, behind one shared mutex. Setters swap a callback under the exclusive lock; lookups copy
 * it under the shared lock, and return null when none is installed.
 */
#include "geometry/material_lookup.h"

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace geometry {

namespace {

std::shared_mutex materialLookupMutex;
MaterialLookup installedMaterialLookup;
EffectFactoryLookup installedFactory;

}  // namespace

void SetMaterialLookup(MaterialLookup lookup) {
  std::unique_lock<std::shared_mutex> guard(materialLookupMutex);
  installedMaterialLookup = std::move(lookup);
}

std::shared_ptr<Material> LookUpMaterial(const std::string& name) {
  MaterialLookup lookup;
  {
    std::shared_lock<std::shared_mutex> guard(materialLookupMutex);
    lookup = installedMaterialLookup;
  }
  // Called after the lock is released, so the callback may itself use these functions without
  // deadlock. A callback replaced meanwhile can still run from this copy.
  return lookup ? lookup(name) : nullptr;
}

void SetEffectFactoryLookup(EffectFactoryLookup lookup) {
  std::unique_lock<std::shared_mutex> guard(materialLookupMutex);
  installedFactory = std::move(lookup);
}

platform::gfx::EffectFactory* LookUpEffectFactory() {
  EffectFactoryLookup lookup;
  {
    std::shared_lock<std::shared_mutex> guard(materialLookupMutex);
    lookup = installedFactory;
  }
  return lookup ? lookup() : nullptr;
}

}  // namespace geometry
