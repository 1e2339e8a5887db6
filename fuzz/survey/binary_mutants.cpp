#include "fuzz/survey/binary_mutants.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <utility>

namespace fuzz::survey {
namespace {

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%04llx", static_cast<unsigned long long>(value));
  return text;
}

uint64_t LargestOfWidth(int width) { return width >= 8 ? ~0ull : (1ull << (8 * width)) - 1; }

// ---- binary ZEV

class ZevRecordWalk {
 public:
  ZevRecordWalk(std::string_view bytes, BinaryLayout& layout) : bytes(bytes), layout(layout) {}

  bool Start() {
    if (bytes.size() < 27 || (bytes.substr(0, 20) != "Divirod ZEV Binary  " &&
                              bytes.substr(0, 20) != "Raviziru ZEV Binary ")) {
      layout.unusable = "not a binary ZEV file";
      return false;
    }
    bigEndian = bytes[22] != 0;
    const uint64_t version = ReadUnsigned(bytes, 23, 4, bigEndian);
    wide = version >= 7500;
    // 7401 to 7499 come in either form: the one whose first record is the
    // header extension.
    if (version > 7400 && version < 7500) wide = !FirstRecordIsHeaderExtension(false);
    return true;
  }

  void WalkFile() {
    size_t section = 27;
    while (layout.unusable.empty() && section < bytes.size()) {
      if (section > 27) layout.cuts.push_back({section, "start of the section at " + std::to_string(section)});
      const size_t afterNull = WalkBlock(section, 0);
      if (!layout.unusable.empty() || enciphered) return;
      // The footer: a 16-byte code, padding to a multiple of 16, a
      // 128-byte block and the 16-byte magic.
      size_t footer = afterNull + 16;
      footer += 16 - footer % 16;
      section = footer + 144;
    }
  }

 private:
  size_t WordSize() const { return wide ? 8 : 4; }
  size_t HeaderSize() const { return 3 * WordSize() + 1; }

  bool FirstRecordIsHeaderExtension(bool wideForm) const {
    const size_t word = wideForm ? 8 : 4;
    const size_t nameAt = 27 + 3 * word + 1;
    if (bytes.size() < nameAt) return false;
    const size_t length = static_cast<unsigned char>(bytes[nameAt - 1]);
    return bytes.substr(nameAt, length) == "ZEVHeaderExtension";
  }

  void Fail(const std::string& why) {
    if (layout.unusable.empty()) layout.unusable = why;
  }

  // The values of one record: strings, raw blocks and arrays have lengths
  // and counts of their own.
  void WalkValues(size_t at, size_t end, uint64_t count, const std::string& record) {
    for (uint64_t v = 0; v < count && at < end; ++v) {
      const char code = bytes[at++];
      const std::string value = "value " + std::to_string(v + 1) + " of " + record;
      switch (code) {
        case 'C':
        case 'Z': at += 1; break;
        case 'Y': at += 2; break;
        case 'I':
        case 'F':
          if (record.find("\"EncryptionType\"") != std::string::npos && at + 4 <= end &&
              ReadUnsigned(bytes, at, 4, bigEndian) == 1)
            enciphered = true;
          at += 4;
          break;
        case 'L':
        case 'D': at += 8; break;
        case 'S':
        case 'R': {
          if (at + 4 > end) return Fail("a value past its record in " + record);
          layout.fields.push_back({at, 4, bigEndian, "length of " + value, {}});
          at += 4 + ReadUnsigned(bytes, at, 4, bigEndian);
          break;
        }
        case 'b':
        case 'c':
        case 'h':
        case 'i':
        case 'l':
        case 'f':
        case 'd': {
          if (at + 12 > end) return Fail("an array header past its record in " + record);
          layout.fields.push_back({at, 4, bigEndian, "element count of array " + value, {}});
          layout.fields.push_back({at + 8, 4, bigEndian, "byte length of array " + value, {}});
          at += 12 + ReadUnsigned(bytes, at + 8, 4, bigEndian);
          break;
        }
        default: return Fail("an unknown value code in " + record);
      }
    }
  }

  // The records of one block from `at`; the position after its null record.
  size_t WalkBlock(size_t at, int depth) {
    if (depth > 200) {
      Fail("blocks nested deeper than 200");
      return at;
    }
    const size_t word = WordSize();
    while (layout.unusable.empty() && !enciphered) {
      if (at + HeaderSize() > bytes.size()) {
        Fail("a record header past the end at " + std::to_string(at));
        return at;
      }
      const uint64_t end = ReadUnsigned(bytes, at, static_cast<int>(word), bigEndian);
      if (end == 0) return at + HeaderSize();
      const uint64_t values = ReadUnsigned(bytes, at + word, static_cast<int>(word), bigEndian);
      const uint64_t listLength = ReadUnsigned(bytes, at + 2 * word, static_cast<int>(word), bigEndian);
      const size_t nameLength = static_cast<unsigned char>(bytes[at + 3 * word]);
      const size_t nameAt = at + HeaderSize();
      const size_t listAt = nameAt + nameLength;
      if (end <= at || end > bytes.size() || listAt + listLength > end) {
        Fail("a record that does not fit at " + std::to_string(at));
        return at;
      }
      const std::string record = "record \"" + std::string(bytes.substr(nameAt, nameLength)) + "\" at " +
                                 std::to_string(at);
      const int w = static_cast<int>(word);
      layout.fields.push_back({at, w, bigEndian, "end offset of " + record, {}});
      layout.fields.push_back({at + word, w, bigEndian, "number of values of " + record, {}});
      layout.fields.push_back({at + 2 * word, w, bigEndian, "value-list length of " + record, {}});
      layout.fields.push_back({at + 3 * word, 1, bigEndian, "name length of " + record, {}});
      if (depth == 0) layout.topLevelNames.push_back(layout.fields.back());
      layout.blanks.push_back({at, HeaderSize(), "header of " + record});
      layout.cuts.push_back({at, "start of " + record});
      layout.cuts.push_back({static_cast<size_t>(end), "end of " + record});
      WalkValues(listAt, listAt + listLength, values, record);
      const size_t childAt = listAt + listLength;
      if (childAt < end && layout.unusable.empty() && !enciphered) WalkBlock(childAt, depth + 1);
      at = static_cast<size_t>(end);
    }
    return at;
  }

  std::string_view bytes;
  BinaryLayout& layout;
  bool bigEndian = false;
  bool wide = false;

 public:
  bool enciphered = false;
};

// ---- 3DS

// Bytes of own data before a chunk's sub-chunks, or none when the whole
// payload is its data.
std::optional<size_t> TdsOwnData(std::string_view bytes, uint32_t id, size_t dataAt, size_t end) {
  static const std::map<uint32_t, size_t> kFixed = {
      {0x0030, 2},  {0x1420, 2},  {0x1430, 2},  {0xB030, 2},  {0x0011, 3},  {0x0002, 4},  {0x0031, 4},
      {0x0100, 4},  {0x1300, 4},  {0x1400, 4},  {0x1410, 4},  {0x3D3E, 4},  {0xB009, 4},  {0xB015, 4},
      {0xD000, 4},  {0xB008, 8},  {0x4641, 10}, {0x0010, 12}, {0x1500, 12}, {0x4600, 12}, {0xA310, 12},
      {0xB013, 12}, {0x7001, 14}, {0x2200, 16}, {0x2300, 16}, {0x2302, 16}, {0x3010, 16}, {0x3020, 16},
      {0x3030, 16}, {0x3040, 16}, {0x3050, 16}, {0x3060, 16}, {0x4610, 20}, {0xB014, 24}, {0x3070, 28},
      {0x4700, 32}, {0x4160, 48},
  };
  static const uint32_t kContainers[] = {
      0x1200, 0x2100, 0x2D2D, 0x2D3D, 0x3000, 0x3D3D, 0x3DAA, 0x3DFF, 0x4100, 0x4D4D, 0x8000, 0x8001,
      0xA010, 0xA020, 0xA030, 0xA040, 0xA041, 0xA042, 0xA050, 0xA052, 0xA053, 0xA084, 0xA200, 0xA204,
      0xA210, 0xA220, 0xA230, 0xA33A, 0xA33C, 0xA33D, 0xA33E, 0xA340, 0xA342, 0xA344, 0xA346, 0xA348,
      0xA34A, 0xA34C, 0xC23D};
  const auto textEnd = [&](size_t from) {
    const size_t nul = bytes.find('\0', from);
    return nul == std::string_view::npos || nul >= end ? end : nul + 1;
  };
  if ((id >= 0xAFFF && id <= 0xB007) || std::find(std::begin(kContainers), std::end(kContainers), id) !=
                                            std::end(kContainers))
    return 0;
  if (const auto fixed = kFixed.find(id); fixed != kFixed.end()) return fixed->second;
  switch (id) {
    case 0x1100:
    case 0x3080:
    case 0x4000:
    case 0x4181:
    case 0xA000:
    case 0xA300:
    case 0xB011: return textEnd(dataAt) - dataAt;
    case 0xB010: return std::min(end, textEnd(dataAt) + 6) - dataAt;
    case 0xB00A: return std::min(end, textEnd(dataAt + 2) + 4) - dataAt;
    case 0x4120:
      if (dataAt + 2 > end) return end - dataAt;
      return std::min<size_t>(end - dataAt, 2 + 8 * ReadUnsigned(bytes, dataAt, 2, false));
    default: return std::nullopt;
  }
}

void WalkTdsChunks(std::string_view bytes, size_t at, size_t end, int depth, BinaryLayout& layout) {
  if (depth > 64) return;
  while (at + 6 <= end) {
    const uint32_t id = static_cast<uint32_t>(ReadUnsigned(bytes, at, 2, false));
    const uint64_t length = ReadUnsigned(bytes, at + 2, 4, false);
    const std::string chunk = "chunk " + Hex(id) + " at " + std::to_string(at);
    layout.fields.push_back({at + 2, 4, false, "length of " + chunk, {6}});
    layout.chunkIds.push_back({at, 2, false, chunk, {}});
    layout.cuts.push_back({at, "start of " + chunk});
    if (length < 6 || at + length > end) {
      if (layout.unusable.empty()) layout.unusable = "a chunk that does not fit its parent at " + std::to_string(at);
      return;
    }
    const size_t chunkEnd = at + static_cast<size_t>(length);
    layout.cuts.push_back({chunkEnd, "end of " + chunk});
    const size_t dataAt = at + 6;
    if ((id == 0x4110 || id == 0x4111 || id == 0x4120 || id == 0x4140) && dataAt + 2 <= chunkEnd)
      layout.fields.push_back({dataAt, 2, false, "array count of " + chunk, {}});
    if (id == 0x4130) {
      const size_t nul = bytes.find('\0', dataAt);
      if (nul != std::string_view::npos && nul + 3 <= chunkEnd)
        layout.fields.push_back({nul + 1, 2, false, "face count of " + chunk, {}});
    }
    if (id >= 0xB020 && id <= 0xB029 && dataAt + 14 <= chunkEnd)
      layout.fields.push_back({dataAt + 10, 4, false, "key count of " + chunk, {}});
    if (const std::optional<size_t> own = TdsOwnData(bytes, id, dataAt, chunkEnd))
      WalkTdsChunks(bytes, dataAt + *own, chunkEnd, depth + 1, layout);
    at = chunkEnd;
  }
}

// ---- C3D

int8_t SignedByte(std::string_view bytes, size_t at) { return static_cast<int8_t>(bytes[at]); }

std::string ByteHex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof(text), "0x%02x", value & 0xFF);
  return text;
}

// The header words a change of which leaves the data as it was but says
// otherwise of it: the parameter block, the point and analog counts, the
// frame range, the data start, the analog samples and the event count.
bool C3dHeaderWordIsCount(int word) {
  return (word >= 1 && word <= 5) || word == 9 || word == 10 || word == 151;
}

const char* C3dHeaderWordName(int word) {
  switch (word) {
    case 1: return "parameter block and key";
    case 2: return "point count";
    case 3: return "analog measurements per frame";
    case 4: return "first frame";
    case 5: return "last frame";
    case 6: return "interpolation gap";
    case 7:
    case 8: return "the scale";
    case 9: return "data start block";
    case 10: return "analog samples per frame";
    case 11:
    case 12: return "the frame rate";
    case 151: return "event count";
    default: return nullptr;
  }
}

// The header's scale (words 7 and 8) as a number, in the processor form of
// the file: 1 Intel, 2 DEC, 3 MIPS.
float C3dScale(std::string_view bytes, int processor) {
  unsigned char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(bytes[12 + i]);
  uint32_t bits = 0;
  float scale = 1;
  if (processor == 3) {
    bits = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
  } else if (processor == 2) {
    // An exponent of 0 is zero, or with the sign a reserved operand.
    if ((b[1] & 0x7F) == 0 && (b[0] & 0x80) == 0) return (b[1] & 0x80) ? std::nanf("") : 0.0f;
    // Else its two words swapped, and a quarter of what they read as.
    bits = uint32_t{b[1]} << 24 | uint32_t{b[0]} << 16 | uint32_t{b[3]} << 8 | b[2];
    scale = 0.25f;
  } else {
    bits = uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0];
  }
  float value = 0;
  std::memcpy(&value, &bits, sizeof(value));
  return value * scale;
}

std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
  return text;
}

}  // namespace

uint64_t ReadUnsigned(std::string_view bytes, size_t at, int width, bool bigEndian) {
  uint64_t value = 0;
  for (int i = 0; i < width; ++i) {
    const int shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
    value |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[at + i])) << shift;
  }
  return value;
}

void WriteUnsigned(std::string& bytes, size_t at, int width, bool bigEndian, uint64_t value) {
  for (int i = 0; i < width; ++i) {
    const int shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
    bytes[at + i] = static_cast<char>((value >> shift) & 0xFF);
  }
}

BinaryLayout ReadZevBinaryLayout(std::string_view bytes) {
  BinaryLayout layout;
  ZevRecordWalk walk(bytes, layout);
  if (walk.Start()) walk.WalkFile();
  if (walk.enciphered) layout.unusable = "enciphered";
  return layout;
}

BinaryLayout ReadTdsLayout(std::string_view bytes) {
  BinaryLayout layout;
  if (bytes.size() < 6) {
    layout.unusable = "shorter than a chunk header";
    return layout;
  }
  WalkTdsChunks(bytes, 0, bytes.size(), 0, layout);
  return layout;
}

BinaryLayout ReadC3dLayout(std::string_view bytes) {
  BinaryLayout layout;
  if (bytes.size() < 1024 || (static_cast<unsigned char>(bytes[1]) >> 4) != 5 || bytes[0] == 0) {
    layout.unusable = "not a C3D file";
    return layout;
  }
  const size_t parameters = (static_cast<unsigned char>(bytes[0]) - 1) * size_t{512};
  if (parameters + 4 > bytes.size()) {
    layout.unusable = "the parameter block is past the end";
    return layout;
  }
  const int processor = static_cast<unsigned char>(bytes[parameters + 3]) - 83;
  const bool big = processor == 3;
  layout.fields.push_back({0, 1, false, "parameter block of the header", {}});
  const struct {
    size_t at;
    const char* name;
  } kHeaderWords[] = {{2, "point count"},     {4, "analog measurements per frame"},
                      {6, "first frame"},     {8, "last frame"},
                      {16, "data start block"}, {18, "analog samples per frame"},
                      {300, "event count"}};
  for (const auto& word : kHeaderWords)
    layout.fields.push_back({word.at, 2, big, std::string(word.name) + " of the header", {}});
  layout.fields.push_back({parameters + 2, 1, false, "block count of the parameter section", {}});

  std::map<int, std::string> groups;
  size_t at = parameters + 4;
  while (at + 2 <= bytes.size()) {
    const int nameLength = SignedByte(bytes, at);
    const int group = SignedByte(bytes, at + 1);
    if (nameLength == 0 || group == 0) break;
    const size_t length = static_cast<size_t>(nameLength < 0 ? -nameLength : nameLength);
    const size_t offsetAt = at + 2 + length;
    if (offsetAt + 2 > bytes.size()) break;
    const std::string name(bytes.substr(at + 2, length));
    if (group < 0) groups[-group] = name;
    const std::string record = (group < 0 ? "group " : "parameter ") +
                               (group > 0 ? groups[group] + ":" : std::string()) + name + " at " + std::to_string(at);
    layout.cuts.push_back({at, "start of " + record});
    layout.fields.push_back({at, 1, false, "name length of " + record, {}});
    layout.fields.push_back({offsetAt, 2, big, "next offset of " + record, {}});
    if (group > 0 && offsetAt + 4 <= bytes.size()) {
      const int type = SignedByte(bytes, offsetAt + 2);
      const size_t dimensions = static_cast<unsigned char>(bytes[offsetAt + 3]);
      layout.fields.push_back({offsetAt + 3, 1, false, "dimension count of " + record, {}});
      for (size_t d = 0; d < dimensions && offsetAt + 4 + d < bytes.size(); ++d)
        layout.fields.push_back({offsetAt + 4 + d, 1, false, "dimension " + std::to_string(d + 1) + " of " + record, {}});
      const size_t dataAt = offsetAt + 4 + dimensions;
      if (groups[group] == "POINT" && type == 2 && dimensions == 0 && dataAt + 2 <= bytes.size() &&
          (name == "USED" || name == "FRAMES" || name == "DATA_START"))
        layout.fields.push_back({dataAt, 2, big, "value of " + record, {}});
    }
    const uint64_t next = ReadUnsigned(bytes, offsetAt, 2, big);
    if (next == 0) break;
    at = offsetAt + static_cast<size_t>(next);
  }

  const uint64_t points = ReadUnsigned(bytes, 2, 2, big);
  const uint64_t analog = ReadUnsigned(bytes, 4, 2, big);
  const uint64_t first = ReadUnsigned(bytes, 6, 2, big);
  const uint64_t last = ReadUnsigned(bytes, 8, 2, big);
  const uint64_t dataBlock = ReadUnsigned(bytes, 16, 2, big);
  // The scale's sign: the top byte of the real in the file's processor form.
  const size_t signAt = processor == 2 ? 13 : processor == 3 ? 12 : 15;
  const bool reals = (static_cast<unsigned char>(bytes[signAt]) & 0x80) != 0;
  const size_t data = dataBlock > 0 ? static_cast<size_t>(dataBlock - 1) * 512 : 0;
  if (dataBlock > 0 && data < bytes.size()) {
    layout.cuts.push_back({data, "start of the data"});
    const size_t frameSize = static_cast<size_t>(points * (reals ? 16 : 8) + analog * (reals ? 4 : 2));
    const uint64_t frames = last >= first ? last - first + 1 : 0;
    for (const uint64_t kept : {uint64_t{1}, frames / 2, frames > 0 ? frames - 1 : 0}) {
      const size_t cut = data + static_cast<size_t>(kept) * frameSize;
      if (kept > 0 && frameSize > 0 && cut < bytes.size())
        layout.cuts.push_back({cut, "after frame " + std::to_string(kept) + " of " + std::to_string(frames)});
    }
  }
  return layout;
}

BinaryMutations::BinaryMutations(std::string original, const BinaryLayout& layout, uint32_t seed, bool blanksOnly)
    : bytes(std::move(original)) {
  for (const BinaryField& field : layout.fields) {
    if (blanksOnly) break;
    if (field.at + field.width > bytes.size()) continue;
    const uint64_t from = ReadUnsigned(bytes, field.at, field.width, field.bigEndian);
    const uint64_t largest = LargestOfWidth(field.width);
    std::vector<uint64_t> values = {0, (from - 1) & largest, (from + 1) & largest, largest};
    values.insert(values.end(), field.alsoValues.begin(), field.alsoValues.end());
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    for (const uint64_t to : values) {
      if (to != from) changes.push_back({field.at, field.width, 0, field.bigEndian, from, to, field.what});
    }
  }
  // A record's end is often the next one's start: one cut for each place.
  std::vector<size_t> places;
  for (const BinaryCut& cut : layout.cuts) {
    if (blanksOnly) break;
    if (cut.at == 0 || cut.at >= bytes.size() || std::find(places.begin(), places.end(), cut.at) != places.end())
      continue;
    places.push_back(cut.at);
    changes.push_back({cut.at, 0, 0, false, 0, 0, cut.what});
  }
  for (const BinaryBlank& blank : layout.blanks) {
    if (blank.size == 0 || blank.at + blank.size > bytes.size() ||
        bytes.find_first_not_of('\0', blank.at) >= blank.at + blank.size)
      continue;
    changes.push_back({blank.at, 0, blank.size, false, 0, 0, blank.what});
  }
  MutationRandom random(seed);
  for (size_t i = changes.size(); i > 1; --i) std::swap(changes[i - 1], changes[random.Below(i)]);
}

std::optional<Mutant> BinaryMutations::Next(MutationRandom&) {
  if (next >= changes.size()) return std::nullopt;
  const Change& change = changes[next++];
  if (change.blank > 0) {
    std::string changed = bytes;
    std::fill_n(changed.begin() + static_cast<std::ptrdiff_t>(change.at), change.blank, '\0');
    return Mutant{std::move(changed), ChangeKind::kCount, change.what + " set to zeros"};
  }
  if (change.width == 0)
    return Mutant{bytes.substr(0, change.at), ChangeKind::kRemoves, "cut at " + std::to_string(change.at) + ", the " +
                                                                        change.what};
  std::string changed = bytes;
  WriteUnsigned(changed, change.at, change.width, change.bigEndian, change.to);
  return Mutant{std::move(changed), ChangeKind::kCount,
                change.what + ": " + std::to_string(change.from) + " set to " + std::to_string(change.to)};
}

std::vector<ByteChange> ZevTopLevelNameChanges(std::string_view bytes, const BinaryLayout& layout) {
  std::vector<ByteChange> changes;
  for (const BinaryField& field : layout.topLevelNames) {
    if (field.at >= bytes.size()) continue;
    const unsigned from = static_cast<unsigned char>(bytes[field.at]);
    std::vector<unsigned> values = {0, (from + 255) % 256, (from + 1) % 256, 255};
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    for (const unsigned to : values) {
      if (to != from)
        changes.push_back({field.at, static_cast<uint8_t>(to), ChangeKind::kCount,
                           field.what + ": " + std::to_string(from) + " set to " + std::to_string(to)});
    }
  }
  return changes;
}

std::vector<ByteChange> C3dHeaderWordChanges(std::string_view bytes, const std::vector<int>& words) {
  std::vector<ByteChange> changes;
  if (bytes.size() < 512 || bytes[0] == 0) return changes;
  const size_t parameters = (static_cast<unsigned char>(bytes[0]) - 1) * size_t{512};
  if (parameters + 4 > bytes.size()) return changes;
  const int processor = static_cast<unsigned char>(bytes[parameters + 3]) - 83;
  // The scale's sign: the top byte of the real in the file's processor form.
  const size_t signAt = processor == 2 ? 13 : processor == 3 ? 12 : 15;
  const float scale = C3dScale(bytes, processor);
  std::vector<int> asked = words;
  std::sort(asked.begin(), asked.end());
  asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
  for (const int word : asked) {
    if (word < 1 || word > 256) continue;
    const char* name = C3dHeaderWordName(word);
    const std::string wordName = "header word " + std::to_string(word) + (name ? std::string(" (") + name + ")" : "");
    for (size_t at = 2 * static_cast<size_t>(word - 1); at < 2 * static_cast<size_t>(word); ++at) {
      const unsigned from = static_cast<unsigned char>(bytes[at]);
      std::vector<unsigned> values = {0, (from + 1) % 256, (from + 255) % 256, 255};
      if (at == signAt) values.push_back(from ^ 0x80);
      std::sort(values.begin(), values.end());
      values.erase(std::unique(values.begin(), values.end()), values.end());
      for (const unsigned to : values) {
        if (to == from) continue;
        std::string what = wordName + ", byte " + std::to_string(at) + ": " + ByteHex(from) + " set to " + ByteHex(to);
        ChangeKind kind = C3dHeaderWordIsCount(word) ? ChangeKind::kCount : ChangeKind::kValue;
        if (word == 7 || word == 8) {
          std::string changed(bytes.substr(0, 16));
          changed[at] = static_cast<char>(to);
          // The sign picks real or integer data: turned, the data is all
          // there but the header says another form of it.
          if (((from ^ to) & 0x80) != 0 && at == signAt) kind = ChangeKind::kCount;
          what += " (scale " + Number(scale) + " to " + Number(C3dScale(changed, processor)) + ")";
        }
        changes.push_back({at, static_cast<uint8_t>(to), kind, std::move(what)});
      }
    }
  }
  return changes;
}

std::vector<ByteChange> TdsChunkIdChanges(std::string_view bytes, const BinaryLayout& layout, uint32_t seed) {
  std::set<uint32_t> held;
  for (const BinaryField& field : layout.chunkIds) held.insert(static_cast<uint32_t>(ReadUnsigned(bytes, field.at, 2, false)));
  MutationRandom random(seed);
  std::vector<ByteChange> changes;
  for (const BinaryField& field : layout.chunkIds) {
    const uint32_t id = static_cast<uint32_t>(ReadUnsigned(bytes, field.at, 2, false));
    for (int byte = 0; byte < 2; ++byte) {
      const int shift = 8 * byte;
      const unsigned from = (id >> shift) & 0xFF;
      std::vector<unsigned> values = {0, (from + 1) % 256, 255};
      // Another id the file holds, reached by this byte alone.
      std::vector<unsigned> others;
      for (const uint32_t other : held) {
        if (other != id && (other & ~(0xFFu << shift)) == (id & ~(0xFFu << shift))) others.push_back((other >> shift) & 0xFF);
      }
      if (!others.empty()) values.push_back(random.Pick(others));
      std::sort(values.begin(), values.end());
      values.erase(std::unique(values.begin(), values.end()), values.end());
      for (const unsigned to : values) {
        if (to == from) continue;
        const uint32_t changed = (id & ~(0xFFu << shift)) | (to << shift);
        changes.push_back({field.at + static_cast<size_t>(byte), static_cast<uint8_t>(to), ChangeKind::kValue,
                           std::string(byte == 0 ? "low" : "high") + " byte of the id of " + field.what + ": " +
                               ByteHex(from) + " set to " + ByteHex(to) + ", id " + Hex(changed) +
                               (held.count(changed) ? " (an id the file holds)" : "")});
      }
    }
  }
  return changes;
}

ByteMutations::ByteMutations(std::string original, std::vector<ByteChange> list, uint32_t seed)
    : bytes(std::move(original)), changes(std::move(list)) {
  changes.erase(std::remove_if(changes.begin(), changes.end(),
                               [&](const ByteChange& change) {
                                 return change.at >= bytes.size() ||
                                        static_cast<unsigned char>(bytes[change.at]) == change.to;
                               }),
                changes.end());
  MutationRandom random(seed);
  for (size_t i = changes.size(); i > 1; --i) std::swap(changes[i - 1], changes[random.Below(i)]);
}

std::optional<Mutant> ByteMutations::Next(MutationRandom&) {
  if (next >= changes.size()) return std::nullopt;
  const ByteChange& change = changes[next++];
  std::string changed = bytes;
  changed[change.at] = static_cast<char>(change.to);
  return Mutant{std::move(changed), change.kind, change.what};
}

}  // namespace fuzz::survey
