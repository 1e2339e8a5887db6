#pragma once
// A 3DS file of one cube, made byte by byte as a modelling program saves a
// mesh without keyframes: the points in the file's own coordinates (z up),
// the mesh's axes the file's, so the cube lies where its points say, away
// from the model's origin when its centre is.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace test_support {

namespace three_ds_detail {

inline void AppendU16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

inline void AppendU32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

inline void AppendFloat(std::string& out, float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  AppendU32(out, bits);
}

// Chunk id, the whole chunk's length with its 6-byte header, its content.
inline std::string Chunk(std::uint16_t id, const std::string& content) {
  std::string chunk;
  AppendU16(chunk, id);
  AppendU32(chunk, static_cast<std::uint32_t>(content.size() + 6));
  return chunk + content;
}

}  // namespace three_ds_detail

// Writes <file>: a cube named "Cube" of side 2 * halfSide round (x, y, z)
// in the file's coordinates (z up), twelve triangles facing out.
inline void WriteThreeDsCube(const std::filesystem::path& file, float x, float y, float z, float halfSide) {
  using namespace three_ds_detail;
  std::string points;
  AppendU16(points, 8);
  for (int sz : {-1, 1})
    for (int sy : {-1, 1})
      for (int sx : {-1, 1}) {
        AppendFloat(points, x + sx * halfSide);
        AppendFloat(points, y + sy * halfSide);
        AppendFloat(points, z + sz * halfSide);
      }
  const std::vector<std::uint16_t> corners{0, 2, 3, 3, 1, 0, 4, 5, 7, 7, 6, 4, 0, 1, 5, 5, 4, 0,
                                           1, 3, 7, 7, 5, 1, 3, 2, 6, 6, 7, 3, 2, 0, 4, 4, 6, 2};
  std::string faces;
  AppendU16(faces, static_cast<std::uint16_t>(corners.size() / 3));
  for (std::size_t i = 0; i < corners.size(); i += 3) {
    for (std::size_t k = 0; k < 3; ++k) AppendU16(faces, corners[i + k]);
    AppendU16(faces, 7);  // edge flags
  }
  // The mesh's axes: the file's own, at its origin.
  std::string axes;
  for (float value : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f}) AppendFloat(axes, value);
  const std::string mesh = Chunk(0x4100, Chunk(0x4110, points) + Chunk(0x4120, faces) + Chunk(0x4160, axes));
  const std::string object = Chunk(0x4000, std::string("Cube", 5) + mesh);
  std::string meshVersion, scale, version;
  AppendU32(meshVersion, 3);
  AppendFloat(scale, 1.0f);
  AppendU32(version, 3);
  const std::string editor = Chunk(0x3D3D, Chunk(0x3D3E, meshVersion) + Chunk(0x0100, scale) + object);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << Chunk(0x4D4D, Chunk(0x0002, version) + editor);
}

}  // namespace test_support
