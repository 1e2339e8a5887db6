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

}  // namespace geometry
