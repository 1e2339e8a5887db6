/*
 * Encodes numbers, vectors and text as bytes that are the same on little-endian and big-endian
 * hosts, and decodes them again. The number functions are thin wrappers over two templates, on
 * which the vector and count functions build. A read that runs short throws CorruptRecord instead
 * of returning a partial value, and the caller's `what` names the field in the message.
 */
#include "geometry/record_io.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace geometry::record_io {
namespace {

template <class T>
void WriteLittleEndian(std::ostream& out, T value) {
  std::array<char, sizeof(T)> bytes;
  // Copying the bytes avoids aliasing trouble; a big-endian host then reverses them, so a u32 of 1
  // is stored as 01 00 00 00 on both.
  std::memcpy(bytes.data(), &value, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) std::reverse(bytes.begin(), bytes.end());
  out.write(bytes.data(), bytes.size());
}

template <class T>
T ReadLittleEndian(std::istream& in, const char* what) {
  std::array<char, sizeof(T)> bytes;
  if (!in.read(bytes.data(), bytes.size())) throw CorruptRecord(std::string("record ends inside ") + what);
  if constexpr (std::endian::native == std::endian::big) std::reverse(bytes.begin(), bytes.end());
  T value;
  std::memcpy(&value, bytes.data(), sizeof(T));
  return value;
}

}  // namespace

// Measures by seeking to the end and back, so the stream must be seekable; on success the read
// position is unchanged. At position 8 of a 20-byte stream the result is 12.
std::uint64_t RemainingBytes(std::istream& in) {
  const std::istream::pos_type here = in.tellg();
  if (here == std::istream::pos_type(-1)) throw CorruptRecord("record stream cannot tell its length");
  in.seekg(0, std::ios::end);
  const std::istream::pos_type end = in.tellg();
  in.seekg(here);
  if (end == std::istream::pos_type(-1) || !in) throw CorruptRecord("record stream cannot tell its length");
  return end > here ? static_cast<std::uint64_t>(end - here) : 0;
}

void WriteU8(std::ostream& out, std::uint8_t value) { WriteLittleEndian(out, value); }
void WriteU32(std::ostream& out, std::uint32_t value) { WriteLittleEndian(out, value); }
void WriteI32(std::ostream& out, std::int32_t value) { WriteLittleEndian(out, value); }
void WriteU64(std::ostream& out, std::uint64_t value) { WriteLittleEndian(out, value); }
void WriteF32(std::ostream& out, float value) { WriteLittleEndian(out, value); }

void WriteFloat3(std::ostream& out, platform::math::float3 value) {
  WriteF32(out, value.x);
  WriteF32(out, value.y);
  WriteF32(out, value.z);
}

// The text must hold no NUL of its own: ReadString would stop there and leave the rest to be read
// as the next field.
void WriteString(std::ostream& out, const std::string& text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.put('\0');
}

std::uint8_t ReadU8(std::istream& in, const char* what) { return ReadLittleEndian<std::uint8_t>(in, what); }
std::uint32_t ReadU32(std::istream& in, const char* what) { return ReadLittleEndian<std::uint32_t>(in, what); }
std::int32_t ReadI32(std::istream& in, const char* what) { return ReadLittleEndian<std::int32_t>(in, what); }
std::uint64_t ReadU64(std::istream& in, const char* what) { return ReadLittleEndian<std::uint64_t>(in, what); }
float ReadF32(std::istream& in, const char* what) { return ReadLittleEndian<float>(in, what); }

platform::math::float3 ReadFloat3(std::istream& in, const char* what) {
  platform::math::float3 value;
  value.x = ReadF32(in, what);
  value.y = ReadF32(in, what);
  value.z = ReadF32(in, what);
  return value;
}

std::string ReadString(std::istream& in, const char* what) {
  std::string text;
  // An empty text is a lone NUL, which getline takes without failing.
  std::getline(in, text, '\0');
  // getline stops at the end as well: only a NUL that was actually taken ends the text.
  if (in.eof() || in.fail()) throw CorruptRecord(std::string("record ends inside ") + what);
  return text;
}

std::uint64_t ReadCount(std::istream& in, std::uint64_t minElementSize, const char* what) {
  const std::uint64_t count = ReadU64(in, what);
  // Dividing the bytes left avoids the overflow that count * minElementSize could have. With 23
  // bytes left and elements of 5, a count of 4 passes and 5 throws. A minimum of 0 turns the check
  // off.
  if (minElementSize != 0 && count > RemainingBytes(in) / minElementSize)
    throw CorruptRecord(std::string(what) + " exceeds the bytes left");
  return count;
}

}  // namespace geometry::record_io
