#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>
#include <type_traits>

// Saved worlds are little-endian whatever the host; these helpers put
// integers and floats into and out of that byte order.
namespace world {

template <class T>
std::array<char, sizeof(T)> ToLittleEndian(T value) {
  static_assert(std::is_arithmetic_v<T>);
  std::array<char, sizeof(T)> bytes;
  std::memcpy(bytes.data(), &value, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

template <class T>
T FromLittleEndian(const char* bytes) {
  static_assert(std::is_arithmetic_v<T>);
  std::array<char, sizeof(T)> copy;
  std::memcpy(copy.data(), bytes, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) std::reverse(copy.begin(), copy.end());
  T value;
  std::memcpy(&value, copy.data(), sizeof(T));
  return value;
}

template <class T>
void WriteLittleEndian(std::ostream& out, T value) {
  auto bytes = ToLittleEndian(value);
  out.write(bytes.data(), bytes.size());
}

template <class T>
void AppendLittleEndian(std::string& out, T value) {
  auto bytes = ToLittleEndian(value);
  out.append(bytes.data(), bytes.size());
}

// Leaves `value` unchanged when the stream runs short (its flags say so).
template <class T>
bool ReadLittleEndian(std::istream& in, T& value) {
  std::array<char, sizeof(T)> bytes;
  if (!in.read(bytes.data(), bytes.size())) return false;
  value = FromLittleEndian<T>(bytes.data());
  return true;
}

}  // namespace world
