/*
 * Writes and reads the fixed-width fields of binary records, and collects a writer's output in
 * memory as one string or as a list of views. The typed writers all end in WriteBytes, and the
 * fixed-width readers in ReadBytes, which turns a short read into a FormatError. The collectors
 * pass the writer callback an ordinary ostream over their own stream buffer, so the callback need
 * not know where its bytes go. Nothing in the bytes marks a field's type, so fields must be read
 * in the order they were written.
 */
#include "geometry/binary_io.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <streambuf>

namespace geometry {

namespace {

// Counts what is written, keeping none of it.
class ByteCountingBuffer : public std::streambuf {
 public:
  std::uint64_t Count() const { return count; }

 protected:
  // The buffer has no put area, so single characters arrive here and blocks in xsputn. An eof
  // argument carries no character and is not counted; not_eof keeps the return value from looking
  // like a failure.
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) ++count;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    count += static_cast<std::uint64_t>(n);
    return n;
  }

 private:
  std::uint64_t count = 0;
};

// Appends what is written to a string: the bytes are copied once, with no
// zero fill before they are written over (room reserved up front is used
// as it is, and the string grows should the writer put out more).
class StringAppendingBuffer : public std::streambuf {
 public:
  explicit StringAppendingBuffer(std::string& bytes) : bytes(bytes) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    bytes.push_back(traits_type::to_char_type(c));
    return c;
  }
  std::streamsize xsputn(const char* data, std::streamsize n) override {
    bytes.append(data, static_cast<std::size_t>(n));
    return n;
  }

  std::string& bytes;
};

// Gathers what is written into a store, and takes stable bytes as views
// between the runs of the store: the pieces are made once the writer is
// done, when the store no longer moves.
class PieceGatheringBuffer : public StringAppendingBuffer {
 public:
  explicit PieceGatheringBuffer(std::string& store) : StringAppendingBuffer(store) {}

  // Closes the pending run first, so the view keeps its place in the output. Writing 4 bytes, a
  // view of 100 and then 2 bytes gives three pieces: store bytes 0 to 3, the view, and store bytes
  // 4 to 5. An empty view returns early and does not split the run.
  void AddView(const char* data, std::size_t size) {
    if (size == 0) return;
    CloseStoreRun();
    pieces.push_back({data, 0, size});
  }
  std::vector<std::string_view> Pieces() {
    CloseStoreRun();
    std::vector<std::string_view> views;
    views.reserve(pieces.size());
    // Runs are held as offsets until now because an append can reallocate the store, which would
    // leave earlier pointers dangling.
    for (const Piece& piece : pieces)
      views.emplace_back(piece.view ? piece.view : bytes.data() + piece.offset, piece.size);
    return views;
  }

 private:
  // A view of the writer's memory, or (view null) a run of the store.
  struct Piece {
    const char* view;
    std::size_t offset;
    std::size_t size;
  };
  // Records only a run that has bytes, so two views in a row get no empty piece between them.
  void CloseStoreRun() {
    if (bytes.size() > runStart) pieces.push_back({nullptr, runStart, bytes.size() - runStart});
    runStart = bytes.size();
  }

  std::vector<Piece> pieces;
  std::size_t runStart = 0;
};

}  // namespace

void WriteStableBytes(std::ostream& out, const void* data, std::uint64_t size) {
  // AddView bypasses the ostream, so its state has to be tested here; on a failed stream the call
  // falls through to WriteBytes, which then puts out nothing.
  if (auto* gathering = dynamic_cast<PieceGatheringBuffer*>(out.rdbuf()); gathering && out.good()) {
    gathering->AddView(static_cast<const char*>(data), static_cast<std::size_t>(size));
    return;
  }
  WriteBytes(out, data, size);
}

std::vector<std::string_view> WrittenPieces(const std::function<void(std::ostream&)>& write, std::string& store) {
  // The first run starts at offset 0, so bytes left from an earlier use would show up as output.
  store.clear();
  PieceGatheringBuffer gathering(store);
  std::ostream out(&gathering);
  write(out);
  return gathering.Pieces();
}

// Runs the callback twice, so any side effect it has happens twice as well.
std::string WrittenBytes(const std::function<void(std::ostream&)>& write) {
  ByteCountingBuffer counter;
  std::ostream counting(&counter);
  write(counting);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(counter.Count()));
  StringAppendingBuffer filler(bytes);
  std::ostream filling(&filler);
  write(filling);
  return bytes;
}

// The writers and readers copy a value's memory without swapping bytes, so a big-endian host has
// to stop at compile time.
static_assert(std::endian::native == std::endian::little, "the stored fields are the host's little-endian bytes");

std::uint64_t RemainingBytes(std::istream& in) {
  const std::istream::pos_type here = in.tellg();
  if (here == std::istream::pos_type(-1)) throw FormatError("model data: the stream cannot report its size");
  in.seekg(0, std::ios::end);
  const std::istream::pos_type end = in.tellg();
  // Puts the read position back, so callers can measure in the middle of a record. The check that
  // follows also keeps a negative difference from becoming a huge unsigned size.
  in.seekg(here);
  if (end == std::istream::pos_type(-1) || end < here) throw FormatError("model data: the stream cannot report its size");
  return static_cast<std::uint64_t>(end - here);
}

void WriteBytes(std::ostream& out, const void* data, std::uint64_t size) {
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void WriteU8(std::ostream& out, std::uint8_t value) { WriteBytes(out, &value, 1); }

void WriteU32(std::ostream& out, std::uint32_t value) { WriteBytes(out, &value, sizeof value); }

void WriteI32(std::ostream& out, std::int32_t value) { WriteBytes(out, &value, sizeof value); }

void WriteU64(std::ostream& out, std::uint64_t value) { WriteBytes(out, &value, sizeof value); }

void WriteF32(std::ostream& out, float value) { WriteBytes(out, &value, sizeof value); }

void WriteFloat3(std::ostream& out, platform::math::float3 value) {
  WriteF32(out, value.x);
  WriteF32(out, value.y);
  WriteF32(out, value.z);
}

// c_str() has a NUL at index size(), so the extra byte is the terminator: "ab" goes out as 3
// bytes. The text must hold no NUL of its own, since ReadString stops at the first.
void WriteString(std::ostream& out, const std::string& text) { WriteBytes(out, text.c_str(), text.size() + 1); }

void ReadBytes(std::istream& in, void* data, std::uint64_t size, const char* what) {
  // An empty array may come with a null pointer, so the stream is not touched for it.
  if (size == 0) return;
  in.read(static_cast<char*>(data), static_cast<std::streamsize>(size));
  if (static_cast<std::uint64_t>(in.gcount()) != size) {
    throw FormatError(std::string("model data ends inside the ") + what);
  }
}

std::uint8_t ReadU8(std::istream& in, const char* what) {
  std::uint8_t value = 0;
  ReadBytes(in, &value, 1, what);
  return value;
}

std::uint32_t ReadU32(std::istream& in, const char* what) {
  std::uint32_t value = 0;
  ReadBytes(in, &value, sizeof value, what);
  return value;
}

std::int32_t ReadI32(std::istream& in, const char* what) {
  std::int32_t value = 0;
  ReadBytes(in, &value, sizeof value, what);
  return value;
}

std::uint64_t ReadU64(std::istream& in, const char* what) {
  std::uint64_t value = 0;
  ReadBytes(in, &value, sizeof value, what);
  return value;
}

float ReadF32(std::istream& in, const char* what) {
  float value = 0;
  ReadBytes(in, &value, sizeof value, what);
  return value;
}

platform::math::float3 ReadFloat3(std::istream& in, const char* what) {
  platform::math::float3 value;
  value.x = ReadF32(in, what);
  value.y = ReadF32(in, what);
  value.z = ReadF32(in, what);
  return value;
}

std::string ReadString(std::istream& in, const char* what) {
  std::string text;
  for (;;) {
    // get() returns the byte as a non-negative int, so a 0xFF byte arrives as 255 and is not
    // mistaken for the end.
    const int c = in.get();
    if (c == std::char_traits<char>::eof()) throw FormatError(std::string("model data ends inside the ") + what);
    if (c == 0) return text;
    text.push_back(static_cast<char>(c));
  }
}

// The count is read first, so the bytes left are those after it. Dividing avoids the overflow that
// count * minElementSize could have: with 100 bytes left and elements of 12, 8 pass and 9 are
// refused. A minElementSize of 0 turns the bound off, leaving it to the caller.
std::uint64_t ReadCount(std::istream& in, std::uint64_t minElementSize, const char* what) {
  const std::uint64_t count = ReadU64(in, what);
  const std::uint64_t left = RemainingBytes(in);
  if (minElementSize > 0 && count > left / minElementSize) {
    throw FormatError(std::string("model data: ") + what + " " + std::to_string(count) + " exceeds the " +
                      std::to_string(left) + " bytes left");
  }
  return count;
}

}  // namespace geometry
