#pragma once

#include <functional>
#include <optional>
#include <string>

namespace geometry {

// Where collision volumes find the density of the material they name. The
// asset manager sits above this library and installs its own lookup; an
// empty lookup finds nothing.
using DensityLookup = std::function<std::optional<double>(const std::string& materialPath)>;

// Replaces the lookup. Thread-safe.
void SetDensityLookup(DensityLookup lookup);
// The installed lookup's density for the path, or nothing.
std::optional<double> LookUpDensity(const std::string& materialPath);

}  // namespace geometry
