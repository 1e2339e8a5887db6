#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/vector.h"

// Little-endian fields of the model, material, collision and voxel records. Every read checks
// what it needs against the bytes left in the stream, so a short or corrupt
// file is a FormatError before anything is allocated.
namespace geometry {

class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Bytes between the read position and the end; throws FormatError for a
// stream that cannot tell (the readers need the bound).
std::uint64_t RemainingBytes(std::istream& in);

void WriteBytes(std::ostream& out, const void* data, std::uint64_t size);
void WriteU8(std::ostream& out, std::uint8_t value);
void WriteU32(std::ostream& out, std::uint32_t value);
void WriteI32(std::ostream& out, std::int32_t value);
void WriteU64(std::ostream& out, std::uint64_t value);
void WriteF32(std::ostream& out, float value);
void WriteFloat3(std::ostream& out, platform::math::float3 value);
// The bytes and one NUL.
void WriteString(std::ostream& out, const std::string& text);

// The bytes `write` puts out, in one string of exactly their size: a first
// pass only counts them, so a record of megabytes is neither grown step by
// step nor copied out of a stream buffer. `write` must put out the same
// bytes each time it is called.
std::string WrittenBytes(const std::function<void(std::ostream&)>& write);

// Bytes that stay where they are, unchanged, until the stream's bytes are
// used (a record's own arrays): a stream of WrittenPieces refers to them
// instead of copying them; any other stream gets them written.
void WriteStableBytes(std::ostream& out, const void* data, std::uint64_t size);

// The bytes `write` puts out, in order, as pieces: what it hands to
// WriteStableBytes as views of its own memory (which must outlive the
// pieces), everything else gathered into `store` (which the pieces view,
// so it must neither change nor go before them).
std::vector<std::string_view> WrittenPieces(const std::function<void(std::ostream&)>& write, std::string& store);

// `what` names the field in the error.
void ReadBytes(std::istream& in, void* data, std::uint64_t size, const char* what);
std::uint8_t ReadU8(std::istream& in, const char* what);
std::uint32_t ReadU32(std::istream& in, const char* what);
std::int32_t ReadI32(std::istream& in, const char* what);
std::uint64_t ReadU64(std::istream& in, const char* what);
float ReadF32(std::istream& in, const char* what);
platform::math::float3 ReadFloat3(std::istream& in, const char* what);
// Up to the NUL, which must come before the end.
std::string ReadString(std::istream& in, const char* what);
// A count of elements of at least `minElementSize` bytes each, refused when
// the bytes left cannot hold that many.
std::uint64_t ReadCount(std::istream& in, std::uint64_t minElementSize, const char* what);

}  // namespace geometry
