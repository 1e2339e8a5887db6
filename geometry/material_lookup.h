#pragma once

#include <functional>
#include <memory>
#include <string>

#include "geometry/material.h"

namespace geometry {

// Where models find the materials their parts name. The asset manager sits
// above this library and installs its own lookup when it is created.
using MaterialLookup = std::function<std::shared_ptr<Material>(const std::string& name)>;

// Replaces the lookup; an empty one finds nothing. Thread-safe.
void SetMaterialLookup(MaterialLookup lookup);
// The installed lookup's material, or empty.
std::shared_ptr<Material> LookUpMaterial(const std::string& name);

// Where device models find the effect factory for their materials'
// effects; installed by the asset manager like the material lookup.
using EffectFactoryLookup = std::function<platform::gfx::EffectFactory*()>;
void SetEffectFactoryLookup(EffectFactoryLookup lookup);
// The installed lookup's factory, or null.
platform::gfx::EffectFactory* LookUpEffectFactory();

}  // namespace geometry
