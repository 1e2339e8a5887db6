#pragma once

#include <functional>
#include <string>

#include "platform/math/vector.h"
#include "world/atmosphere.h"
#include "world/world_system.h"

namespace world {

// The world's air: sizes the atmosphere grid of a new world, sets its
// temperatures from the altitude, exchanges pressure between neighbouring
// voxels and answers temperature queries. Registered as "AtmosphereSystem";
// always enabled, whatever its "enabled" key says.
class AtmosphereSystem : public WorldSystem {
 public:
  // Reads "pressureDampening", the share of the face flows exchanged in one
  // update of the nominal 1/60 s.
  AtmosphereSystem(std::string registrationName, World* world);

  std::string GetName() override { return "Atmosphere"; }
  // One pressure exchange over the whole grid, its share in proportion to
  // the elapsed time; the regions are not used.
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;
  // Reads "voxelWidth" and "atmosphereHeight", sizes the grid (a grid that
  // is larger already stays) and sets every temperature. A "voxelWidth" of
  // 0 is refused with an error on the diagnostic output; the grid is left
  // as it is.
  void Generate(std::function<void(float, std::string)> progress) override;
  // A saved atmosphere of other sizes than the settings give, or holding
  // values the air never takes (not numbers, beyond any weather), is made
  // afresh as a new world's.
  void CheckLoaded() override;
  // The temperature at a world position, weighted over the voxels around
  // it (exact at grid points); 0 outside the grid.
  float GetTemperature(const platform::math::float3& position) const;

  float pressureDampening = 0;

 private:
  // The world's atmosphere, or null without a region manager.
  Atmosphere* GetAtmosphere() const;
};

// The stand-alone steps, over any atmosphere; ExchangePressure moves the
// given share of the face flows.
void ExchangePressure(AtmosphereGrid& grid, float pressureDampening);
void SetTemperatures(Atmosphere& atmosphere);
float TemperatureAt(const Atmosphere& atmosphere, const platform::math::float3& position);

}  // namespace world
