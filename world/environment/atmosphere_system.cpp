/*
 * Keeps a grid of air voxels and moves pressure between neighbours as time passes. Generate sizes
 * the grid from the config and the region manager's width and sets its temperatures; CheckLoaded
 * tests a loaded grid and, when it cannot be used, empties it and has Generate make it again. The
 * atmosphere lives in the region manager's global store, so without a manager updates do nothing
 * and temperatures read 0. The free functions at the end do the arithmetic on the grid they are
 * given.
 */
#include "world/environment/atmosphere_system.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "core/debug_log.h"
#include "core/numeric.h"
#include "world/region_manager.h"
#include "world/world.h"

namespace world {

namespace {

// Faces come in pairs, one pair per axis: face / 2 is the axis, and an even face looks to the
// lower neighbour, an odd one to the higher. Face 3 looks to y + 1, and that neighbour looks back
// through its face 2.
constexpr int kFaceCount = 6;
// "pressureDampening" is the share of the face flows exchanged in one update
// of the nominal 1/60 s.
constexpr double kNominalUpdate = 1.0 / 60;
// The face of the neighbour that looks back at a voxel's face.
constexpr int kOppositeFace[kFaceCount] = {1, 0, 3, 2, 5, 4};

float Component(const platform::math::float3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

void AddToComponent(platform::math::float3& v, int axis, float amount) {
  if (axis == 0) v.x += amount;
  else if (axis == 1) v.y += amount;
  else v.z += amount;
}

}  // namespace

AtmosphereSystem::AtmosphereSystem(std::string registrationName, World* world)
    : WorldSystem(std::move(registrationName), world) {
  pressureDampening = config.Get<float>("pressureDampening");
  Enable();
}

Atmosphere* AtmosphereSystem::GetAtmosphere() const {
  return regionManager != nullptr ? &regionManager->globalStore.atmosphere : nullptr;
}

void AtmosphereSystem::UpdateRegions(const double& elapsed, const RegionSet&) {
  // The flows over the faces are steady, so the pressure moves in proportion
  // to the time: alike at any frame rate.
  const auto share = static_cast<float>(pressureDampening * (elapsed / kNominalUpdate));
  // An elapsed time of 1/30 s gives twice pressureDampening as the share.
  if (Atmosphere* atmosphere = GetAtmosphere()) ExchangePressure(atmosphere->grid, share);
}

void AtmosphereSystem::Generate(std::function<void(float, std::string)>) {
  const auto width = config.Get<std::uint16_t>("voxelWidth");
  const auto height = config.Get<std::uint16_t>("atmosphereHeight");
  if (width == 0) {
    // Sizes divide by it. The world is still made, without air.
    ShowError("AtmosphereSystem: \"voxelWidth\" is 0 (or missing); it must be at least 1 world sample. "
              "The world gets no atmosphere grid.");
    return;
  }
  Atmosphere* atmosphere = GetAtmosphere();
  if (atmosphere == nullptr) return;
  // The manager is not null here, since GetAtmosphere found an atmosphere. Remainders are dropped:
  // a width of 100 with voxels of 16 gives 6 voxels across, which cover 96.
  const std::uint32_t across = regionManager->width / width;
  atmosphere->grid.Resize(across, height / width, across);
  atmosphere->voxelWidth = width;
  // Comes after voxelWidth is set, because the altitudes are computed from it.
  SetTemperatures(*atmosphere);
}

namespace {

// Pressures and winds stay near one; temperatures within the air's bell.
bool FitsTheAir(const AtmosphereVoxel& voxel) {
  constexpr float kLargest = 1.0e7f;
  // NaN and infinities fail too; ExchangePressure would otherwise spread them from voxel to voxel.
  const auto within = [](float value, float bound) { return std::isfinite(value) && std::fabs(value) <= bound; };
  bool fits = within(voxel.pressure, kLargest) && within(voxel.meanPressure, kLargest) &&
              within(voxel.pressureCopy, kLargest) && within(voxel.spare, kLargest) && within(voxel.wind.x, kLargest) &&
              within(voxel.wind.y, kLargest) && within(voxel.wind.z, kLargest) && within(voxel.temperature, 1000.0f);
  for (const float face : voxel.faces) fits = fits && within(face, kLargest);
  return fits;
}

}  // namespace

void AtmosphereSystem::CheckLoaded() {
  Atmosphere* atmosphere = GetAtmosphere();
  if (atmosphere == nullptr) return;
  const auto width = config.Get<std::uint16_t>("voxelWidth");
  const auto height = config.Get<std::uint16_t>("atmosphereHeight");
  // A world made without air keeps none.
  if (width == 0) return;
  const GlobalStore& store = regionManager->globalStore;
  std::string why;
  // Goes from the whole file down to single values, and the first failure gives the reason. The
  // grid itself is looked at only when the store lists a readable one.
  if (!store.SetAsideFile().empty()) {
    why = store.SetAsideFile() + " is damaged";
  } else if (store.store.GetDataSize(GlobalStore::kAtmosphereKey) == 0) {
    why = "global.index lists none";
  } else if (store.IsUnreadable(GlobalStore::kAtmosphereKey)) {
    // Kept as stored, never saved over: made afresh at every opening.
    why = "global.dat holds none that can be read";
  } else {
    const AtmosphereGrid& grid = atmosphere->grid;
    const std::uint32_t across = regionManager->width / width;
    // The same sizes Generate would compute, so a changed voxelWidth or atmosphereHeight in the
    // config also has the air made afresh.
    bool fits = atmosphere->voxelWidth == width && grid.sizeX == across && grid.sizeY == height / width &&
                grid.sizeZ == across;
    for (const auto& plane : grid.voxels)
      for (const auto& column : plane)
        for (const AtmosphereVoxel& voxel : column) fits = fits && FitsTheAir(voxel);
    if (!fits) why = "global.dat holds air this world cannot have";
  }
  if (why.empty()) return;
  // Starting from an empty grid keeps rejected pressures and flows from carrying over, whatever
  // Resize does with voxels already there.
  atmosphere->grid = AtmosphereGrid();
  atmosphere->voxelWidth = 0;
  Generate([](float, std::string) {});
  if (world != nullptr) world->NoteOpeningProblem("its air is made afresh (" + why + ")");
}

float AtmosphereSystem::GetTemperature(const platform::math::float3& position) const {
  const Atmosphere* atmosphere = GetAtmosphere();
  return atmosphere != nullptr ? TemperatureAt(*atmosphere, position) : 0.0f;
}

void SetTemperatures(Atmosphere& atmosphere) {
  for (auto& plane : atmosphere.grid.voxels)
    for (auto& column : plane)
      for (AtmosphereVoxel& voxel : column) {
        const float altitude = static_cast<float>(voxel.GetY() * atmosphere.voxelWidth);
        voxel.temperature = Logistic(altitude, -25.0f, 32.0f, 15.0f) + 25.0f;
      }
}

// Works in two passes: the means must all be taken from the old pressures before the second pass
// changes any. The face flows are only read, and what leaves one voxel enters its neighbour, so
// the total pressure stays the same but for rounding.
void ExchangePressure(AtmosphereGrid& grid, float pressureDampening) {
  const std::int64_t sizes[3] = {grid.sizeX, grid.sizeY, grid.sizeZ};
  auto& v = grid.voxels;
  // The neighbour across face f of (x, y, z), or null outside the grid.
  const auto neighbour = [&](std::int64_t x, std::int64_t y, std::int64_t z, int face) -> AtmosphereVoxel* {
    std::int64_t at[3] = {x, y, z};
    const int axis = face / 2;
    at[axis] += (face % 2 == 0) ? -1 : 1;
    if (at[axis] < 0 || at[axis] >= sizes[axis]) return nullptr;
    return &v[at[0]][at[1]][at[2]];
  };

  for (std::int64_t x = 0; x < sizes[0]; ++x)
    for (std::int64_t y = 0; y < sizes[1]; ++y)
      for (std::int64_t z = 0; z < sizes[2]; ++z) {
        AtmosphereVoxel& voxel = v[x][y][z];
        float sum = voxel.pressure;
        // The voxel counts itself: an inner one divides by 7, a corner one of a grid at least 2
        // wide on each axis by 4.
        int count = 1;
        for (int face = 0; face < kFaceCount; ++face) {
          if (const AtmosphereVoxel* other = neighbour(x, y, z, face)) {
            sum += other->pressure;
            ++count;
          }
        }
        voxel.meanPressure = sum / static_cast<float>(count);
      }

  for (std::int64_t x = 0; x < sizes[0]; ++x)
    for (std::int64_t y = 0; y < sizes[1]; ++y)
      for (std::int64_t z = 0; z < sizes[2]; ++z) {
        AtmosphereVoxel& voxel = v[x][y][z];
        voxel.wind = {0, 0, 0};
        float inflow = 0;
        float outflow = 0;
        for (int face = 0; face < kFaceCount; ++face) {
          const AtmosphereVoxel* other = neighbour(x, y, z, face);
          // The grid's edge is closed: nothing flows through it and it adds no wind.
          if (other == nullptr) continue;
          const float in = other->faces[kOppositeFace[face]];
          const float out = voxel.faces[face];
          inflow += in;
          outflow += out;
          const float sign = (face % 2 == 0) ? 1.0f : -1.0f;
          AddToComponent(voxel.wind, face / 2, sign * (out - in));
        }
        // Inflow 3, outflow 1 and a share of 0.5 raise the pressure by 1. Changing it in place is
        // fine, as later voxels of this pass read only faces, not pressures.
        voxel.pressure += (inflow - outflow) * pressureDampening;
        voxel.pressureCopy = voxel.pressure;
      }
}

float TemperatureAt(const Atmosphere& atmosphere, const platform::math::float3& position) {
  const AtmosphereGrid& grid = atmosphere.grid;
  // Also guards the division by voxelWidth below.
  if (atmosphere.voxelWidth == 0 || grid.Count() == 0) return 0.0f;
  const float scale = 1.0f / static_cast<float>(atmosphere.voxelWidth);
  const platform::math::float3 v{position.x * scale, position.y * scale, position.z * scale};
  const std::int64_t sizes[3] = {grid.sizeX, grid.sizeY, grid.sizeZ};
  std::int64_t low[3];
  std::int64_t high[3];
  for (int axis = 0; axis < 3; ++axis) {
    const float c = Component(v, axis);
    if (!std::isfinite(c)) return 0.0f;
    // Clamped so that far positions neither overflow nor loop long; the
    // gathered voxels are those inside the grid in any case.
    const float outside = static_cast<float>(sizes[axis]);
    // Both limits, -1 and the size, lie just outside the grid. On an axis of 10 voxels, 500 gives
    // 10 to 10 and gathers nothing, while 9.5 gives 9 to 10 and still uses voxel 9. A whole
    // coordinate gives a single layer, so at most 8 voxels are visited.
    low[axis] = static_cast<std::int64_t>(std::clamp(std::floor(c), -1.0f, outside));
    high[axis] = static_cast<std::int64_t>(std::clamp(std::ceil(c), -1.0f, outside));
  }
  // Inverse-distance weights; a voxel at distance 0 is the answer itself.
  double weightSum = 0;
  double weighted = 0;
  for (std::int64_t i = low[0]; i <= high[0]; ++i)
    for (std::int64_t k = low[1]; k <= high[1]; ++k)
      for (std::int64_t l = low[2]; l <= high[2]; ++l) {
        if (i < 0 || k < 0 || l < 0 || i >= sizes[0] || k >= sizes[1] || l >= sizes[2]) continue;
        const float temperature = grid.voxels[i][k][l].temperature;
        const double dx = v.x - static_cast<double>(i);
        const double dy = v.y - static_cast<double>(k);
        const double dz = v.z - static_cast<double>(l);
        const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (distance == 0) return temperature;
        weightSum += 1.0 / distance;
        // At 2.25 on one axis and whole numbers on the others, voxels 2 and 3 weigh 1 / 0.25 = 4
        // and 1 / 0.75 = 1.33; temperatures of 10 and 20 there give 12.5.
        weighted += temperature / distance;
      }
  // No voxel of the grid was in reach.
  if (weightSum == 0) return 0.0f;
  return static_cast<float>(weighted / weightSum);
}

}  // namespace world
