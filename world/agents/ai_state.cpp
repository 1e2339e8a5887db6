/*
 * Stores the hall of fame as a count followed by network and fitness pairs, and reads it back in
 * the same order.
 */
#include "world/agents/ai_state.h"

#include "world/agents/bounded_read.h"
#include "world/little_endian.h"

namespace world {

namespace {

// The smallest stored network (five empty counts and nextNodeId) and its
// fitness.
constexpr uint64_t kMinEntryBytes = 5 * 8 + 4 + 8;

}  // namespace

void AiState::Write(std::ostream& out) const {
  WriteLittleEndian<uint64_t>(out, best.size());
  // A null network is written as an empty one, so it comes back as a non-null network without
  // content.
  for (const auto& [net, value] : best) {
    (net ? *net : NeuralNet()).Write(out);
    WriteLittleEndian(out, value);
  }
}

void AiState::Read(std::istream& in) {
  uint64_t count = 0;
  if (!ReadCount(in, count, kMinEntryBytes, kMaxEntries)) return;
  // Entries gather here first, so an early return leaves `best` untouched.
  std::vector<Entry> read;
  for (uint64_t i = 0; i < count; ++i) {
    auto net = std::make_shared<NeuralNet>();
    net->Read(in);
    double value = 0;
    if (!in || !ReadLittleEndian(in, value)) return;
    read.emplace_back(std::move(net), value);
  }
  best.insert(best.end(), read.begin(), read.end());
}

}  // namespace world
