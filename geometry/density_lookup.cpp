#include "geometry/density_lookup.h"

#include <memory>
#include <mutex>

namespace geometry {
namespace {

std::mutex densityLookupMutex;
std::shared_ptr<const DensityLookup> installedDensityLookup;

}  // namespace

void SetDensityLookup(DensityLookup lookup) {
  auto next = lookup ? std::make_shared<const DensityLookup>(std::move(lookup)) : nullptr;
  std::lock_guard lock(densityLookupMutex);
  installedDensityLookup = std::move(next);
}

std::optional<double> LookUpDensity(const std::string& materialPath) {
  std::shared_ptr<const DensityLookup> lookup;
  {
    std::lock_guard lock(densityLookupMutex);
    lookup = installedDensityLookup;
  }
  // Called outside the lock: the lookup may take locks of its own.
  if (!lookup) return std::nullopt;
  return (*lookup)(materialPath);
}

}  // namespace geometry
