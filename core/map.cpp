/*
 * Stores and loads the four-int map header and samples grids given as functions. SampleBilinear
 * and SampleGradient both take their corner indices and fractions from CellAround, while
 * SampleNormal works from whole grid points. Header failures are reported by exceptions.
 */
#include "core/map.h"

#include <climits>
#include <cmath>

#include "core/numeric.h"

namespace map_detail {

void WriteHeader(std::ostream& out, const std::array<std::int32_t, 4>& header) {
  char bytes[16];
  for (int i = 0; i < 4; ++i) {
    auto value = static_cast<std::uint32_t>(header[i]);
    // Shifting out the lowest byte first fixes the byte order whatever the host uses: 258 is
    // stored as 2, 1, 0, 0.
    for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<char>((value >> (8 * b)) & 0xFF);
  }
  out.write(bytes, sizeof bytes);
  if (!out) throw std::runtime_error("Map::Write: could not write the map header");
}

std::array<std::int32_t, 4> ReadHeader(std::istream& in) {
  unsigned char bytes[16];
  in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
  if (in.gcount() != static_cast<std::streamsize>(sizeof bytes))
    throw std::runtime_error("Map::Read: the map header is cut short");
  std::array<std::int32_t, 4> header{};
  for (int i = 0; i < 4; ++i) {
    std::uint32_t value = 0;
    for (int b = 0; b < 4; ++b) value |= static_cast<std::uint32_t>(bytes[i * 4 + b]) << (8 * b);
    header[i] = static_cast<std::int32_t>(value);
  }
  // Only width and height are checked; the origin x0, y0 may be negative. Throwing before the
  // return is what leaves the caller's map unchanged.
  if (header[2] < 0 || header[3] < 0) throw std::runtime_error("Map::Read: the map header has a negative size");
  return header;
}

}  // namespace map_detail

HeightMap::HeightMap(std::int32_t cells, float deviation, float deviationDecrease, std::int32_t zoom)
    : Map<float>(cells), deviation{deviation, deviation, deviation}, deviationDecrease(deviationDecrease),
      zoom(zoom) {}

namespace {

// Index of a floor or ceiling value; values outside the int range (and NaN)
// give INT_MIN, which the callers' sample functions clamp.
int ToIndex(float value) {
  // The test is negated so that NaN, which fails every comparison, lands here too. The upper bound
  // is excluded because 2147483648 does not fit an int.
  if (!(value >= -2147483648.0f && value < 2147483648.0f)) return INT_MIN;
  return static_cast<int>(value);
}

struct Cell {
  int x0, x1, y0, y1;
  float fx, fy;
  bool integral;
};

Cell CellAround(float x, float y) {
  float floorX = std::floor(x), ceilX = std::ceil(x);
  float floorY = std::floor(y), ceilY = std::ceil(y);
  // For x = 2.25 the indices are 2 and 3 with fraction 0.25; for a whole x both indices are equal
  // and the fraction is 0.
  return {ToIndex(floorX), ToIndex(ceilX), ToIndex(floorY), ToIndex(ceilY),
          x - floorX,      y - floorY,     floorX == ceilX && floorY == ceilY};
}

}  // namespace

float SampleBilinear(float x, float y, const GridSample& sample) {
  Cell c = CellAround(x, y);
  if (c.integral) return sample(c.x0, c.y0);
  float s00 = sample(c.x0, c.y0);
  float s01 = sample(c.x0, c.y1);
  float s10 = sample(c.x1, c.y0);
  float s11 = sample(c.x1, c.y1);
  return Bilinear(s00, s01, s10, s11, c.fx, c.fy);
}

std::array<float, 2> SampleGradient(float x, float y, const GridSample& sample) {
  Cell c = CellAround(x, y);
  float s00 = sample(c.x0, c.y0);
  float s10 = sample(c.x1, c.y0);
  float s11 = sample(c.x1, c.y1);
  float s01 = sample(c.x0, c.y1);
  // The slopes along the two x edges are blended by the position in y; dy does the same with the
  // axes swapped.
  float dx = (s10 - s00) * (1 - c.fy) + (s11 - s01) * c.fy;
  float dy = (s01 - s00) * (1 - c.fx) + (s11 - s10) * c.fx;
  return {dx, dy};
}

std::array<float, 3> SampleNormal(int x, int y, const GridSample& sample) {
  float left = sample(x - 1, y);
  float right = sample(x + 1, y);
  float down = sample(x, y - 1);
  float up = sample(x, y + 1);
  // The neighbours lie two grid steps apart, hence the 2 for y. It also keeps the length from
  // being zero; level ground gives (0, 1, 0).
  float vx = left - right, vy = 2, vz = down - up;
  float length = std::sqrt(vx * vx + vy * vy + vz * vz);
  // Dividing by an infinite length would mix zeros and NaN, so the whole vector is made NaN.
  if (std::isinf(length)) {
    float nan = std::nanf("");
    return {nan, nan, nan};
  }
  return {vx / length, vy / length, vz / length};
}
