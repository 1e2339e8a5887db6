// The agents' stored records: a network's binary form, a world::AI region
// record (network, then foodEaten) and the world::AiState global record
// (hall of fame). The first byte picks the reader. A short or damaged
// record (an evaluation order naming a node twice or beyond the node count
// too) fails the stream; an accepted one evaluates and writes back stably.
#include <cstddef>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>

#include "fuzz/support/fuzz_input.h"
#include "world/agents/ai_state.h"
#include "world/agents/neural_net.h"
#include "world/agents/neural_net_format.h"
#include "world/ai_component.h"

namespace {

template <class T>
std::string Written(const T& record) {
  std::ostringstream out;
  record.Write(out);
  return out.str();
}

// Reads what `bytes` holds into a fresh T; true when the stream held.
template <class T>
bool ReadInto(T& record, const std::string& bytes) {
  std::istringstream in(bytes);
  record.Read(in);
  return !in.fail();
}

void CheckNetwork(const NeuralNet& net) {
  // One evaluation applies each node's edges once at most.
  const std::set<uint32_t> ordered(net.order.begin(), net.order.end());
  fuzz::Check(ordered.size() == net.order.size(), "an accepted order names a node twice");
  fuzz::Check(ordered.empty() || *ordered.rbegin() < net.nextNodeId, "an accepted order names a node beyond the count");
  // Evaluation with the two inputs the AI system gives must be safe for any
  // accepted network.
  fuzz::Check(net.Evaluate({0.25, -1.0}).size() == net.OutputCount(), "one value per output");
}

template <class T>
void CheckStable(const T& read) {
  const std::string bytes = Written(read);
  T back;
  fuzz::Check(ReadInto(back, bytes), "a written record does not read back");
  fuzz::Check(Written(back) == bytes, "a record does not write back as read");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  world::InstallNeuralNetFormat();
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      NeuralNet net;
      if (!ReadInto(net, bytes)) return 0;
      CheckNetwork(net);
      CheckStable(net);
      break;
    }
    case 1: {
      world::AI ai;
      if (!ReadInto(ai, bytes)) return 0;
      fuzz::Check(ai.net != nullptr, "an accepted AI record has no network");
      CheckNetwork(*ai.net);
      CheckStable(ai);
      break;
    }
    default: {
      world::AiState state;
      if (!ReadInto(state, bytes)) {
        fuzz::Check(state.best.empty(), "a refused hall of fame kept entries");
        return 0;
      }
      for (const auto& [net, fitness] : state.best) CheckNetwork(*net);
      CheckStable(state);
      break;
    }
  }
  return 0;
}
