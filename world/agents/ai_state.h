#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "core/serialization.h"
#include "world/agents/json_primitive.h"
#include "world/agents/neural_net.h"
#include "world/agents/time_series.h"
#include "world/world_component.h"

namespace world {

// The evolution's global record, kept once per world under the global
// store's key 4: the hall of fame (empty or one network with its fitness)
// and the two statistics series, which are not stored (a loaded world
// starts them empty) but written as JSON at teardown.
//
// Stored form: u64 N, then N x (network, f64 fitness).
class AiState : public ISerialization, public WorldComponent {
 public:
  using Entry = std::pair<std::shared_ptr<NeuralNet>, double>;

  // No reader accepts a longer hall of fame.
  static constexpr uint64_t kMaxEntries = 1024;

  std::vector<Entry> best;
  TimeSeries<JsonPrimitive<double>> fitness{"fitness"};
  TimeSeries<JsonPrimitive<int>> population{"population"};

  void Write(std::ostream& out) const override;
  // Appends the entries read. A short or damaged record fails the stream
  // and appends nothing, so the store keeps the state as it was.
  void Read(std::istream& in) override;
};

}  // namespace world
