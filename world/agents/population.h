#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "world/agents/neural_net.h"

namespace world {

// One step of the steady-state genetic algorithm over the networks met in
// an AI update: score them, keep the best ever in the hall of fame, breed
// the fittest pairs and refill to minSize with new networks and mutated
// copies of the hall-of-fame network.
class Population {
 public:
  using NetPtr = std::shared_ptr<NeuralNet>;
  using Individual = std::pair<NetPtr, double>;
  using NewNetwork = std::function<NetPtr()>;
  using Breed = std::function<NetPtr(const NetPtr&, const NetPtr&)>;
  using Fitness = std::function<double(const NetPtr&)>;

  std::vector<Individual> individuals;
  // Empty or exactly one entry.
  std::vector<Individual> best;
  uint64_t maxSize = 50;
  uint64_t minSize = 20;
  uint64_t breeders = 5;

  void Step(const NewNetwork& newNetwork, const Breed& breed, const Fitness& fitness);
};

}  // namespace world
