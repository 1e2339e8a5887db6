#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "core/serialization.h"

// A grid of samples at the corners of cellsX x cellsY cells, that is
// (cellsX + 1) x (cellsY + 1) samples, indexed samples[x][y].
//
// The stored form is only the four header ints (a placement rectangle
// x0, y0, width, height); the samples themselves live in files of their own.
template <class T>
class Map : public ISerialization {
 public:
  T defaultValue{};
  std::vector<std::vector<T>> samples;
  std::int32_t cellsX = 0;
  std::int32_t cellsY = 0;
  std::int32_t cellCount = 0;
  std::array<std::int32_t, 4> header{};

  Map() = default;
  explicit Map(std::int32_t cells) : Map(cells, cells) {}
  Map(std::int32_t cellsAlongX, std::int32_t cellsAlongY) : header{0, 0, cellsAlongX, cellsAlongY} {
    Map::Resize(cellsAlongX, cellsAlongY);
  }
  Map(const Map&) = default;
  Map(Map&&) noexcept = default;
  Map& operator=(const Map&) = default;
  Map& operator=(Map&&) noexcept = default;
  virtual ~Map() = default;

  // Reads the 16-byte header. A short stream or a negative size throws
  // std::runtime_error and leaves the map unchanged. The samples and the
  // cell counts are not touched.
  void Read(std::istream& in) override;
  // Writes the 16-byte header, little-endian; throws when the stream fails.
  void Write(std::ostream& out) const override;
  // Keeps the samples that stay in range; new ones are value-initialised.
  // The header is not changed. Negative counts throw std::invalid_argument.
  virtual void Resize(std::int32_t cellsAlongX, std::int32_t cellsAlongY);
  virtual void ResizeSquare(std::int32_t cells) { Resize(cells, cells); }
};

// Map<float> with the parameters of the fractal height generator.
class HeightMap : public Map<float> {
 public:
  HeightMap(std::int32_t cells, float deviation, float deviationDecrease, std::int32_t zoom);

  // Base, diamond-step and square-step deviation, all starting equal.
  std::array<float, 3> deviation;
  float deviationDecrease;
  std::int32_t zoom;
};

// A grid given as a function of integer indices. The sampling functions
// never clamp: callers clamp inside the function when they need to.
using GridSample = std::function<float(int x, int y)>;

// Bilinear value at (x, y); one call at an integral point, four otherwise.
float SampleBilinear(float x, float y, const GridSample& sample);
// (d/dx, d/dy) of the bilinear surface over the cell holding (x, y).
std::array<float, 2> SampleGradient(float x, float y, const GridSample& sample);
// Unit normal at grid point (x, y) from its four neighbours, y up.
std::array<float, 3> SampleNormal(int x, int y, const GridSample& sample);

// ---------------------------------------------------------------------------

namespace map_detail {
void WriteHeader(std::ostream& out, const std::array<std::int32_t, 4>& header);
std::array<std::int32_t, 4> ReadHeader(std::istream& in);
}  // namespace map_detail

template <class T>
void Map<T>::Read(std::istream& in) {
  header = map_detail::ReadHeader(in);
}

template <class T>
void Map<T>::Write(std::ostream& out) const {
  map_detail::WriteHeader(out, header);
}

template <class T>
void Map<T>::Resize(std::int32_t cellsAlongX, std::int32_t cellsAlongY) {
  if (cellsAlongX < 0 || cellsAlongY < 0) throw std::invalid_argument("Map::Resize: negative cell count");
  auto rows = static_cast<std::size_t>(cellsAlongX) + 1;
  auto columns = static_cast<std::size_t>(cellsAlongY) + 1;
  bool shrinking = rows < samples.size();
  samples.resize(rows);
  if (shrinking) samples.shrink_to_fit();
  for (auto& row : samples) {
    row.resize(columns);
    row.shrink_to_fit();  // terrain grids are large and long-lived
  }
  cellsX = cellsAlongX;
  cellsY = cellsAlongY;
  cellCount = cellsAlongX * cellsAlongY;
}
