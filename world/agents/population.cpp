/*
 * Scores, ranks, breeds and refills the population in one pass, leaving the making of networks to
 * the callbacks.
 */
#include "world/agents/population.h"

#include <algorithm>

namespace world {

void Population::Step(const NewNetwork& newNetwork, const Breed& breed, const Fitness& fitness) {
  for (Individual& individual : individuals) {
    individual.second = fitness(individual.first);
    if (!best.empty()) {
      if (individual.second > best[0].second) best[0] = individual;
    } else if (individual.second > 0) {
      best.push_back(individual);
    }
  }
  std::stable_sort(individuals.begin(), individuals.end(),
                   [](const Individual& a, const Individual& b) { return a.second > b.second; });

  // Children raise the size and so the limit: later pairs may take them in.
  const auto limit = [this] {
    const uint64_t size = individuals.size();
    return size == 0 ? uint64_t{0} : std::min<uint64_t>(breeders, size - 1);
  };
  // With 20 individuals and 5 breeders the limit is 5: i takes 0, 2 and 4, k runs from i + 1 to 5,
  // and up to 5 + 3 + 1 = 9 children follow.
  for (uint64_t i = 0; i < limit(); i += 2) {
    // Only the first parent needs a positive score; its partner may have none.
    if (!(individuals[i].second > 0)) continue;
    for (uint64_t k = i + 1; k <= limit(); ++k) {
      if (individuals.size() < maxSize) {
        // Copies: appending may move the vector.
        const NetPtr a = individuals[i].first, b = individuals[k].first;
        individuals.emplace_back(breed(a, b), 0.0);
      }
    }
  }

  const uint64_t size = individuals.size();
  const uint64_t missing = minSize > size ? minSize - size : 0;
  for (uint64_t j = 0; j < missing; ++j) {
    // Once there is a champion the two sources alternate: 3 missing gives two mutated champions
    // and one new network.
    if (best.empty() || j % 2 == 1) {
      individuals.emplace_back(newNetwork(), 0.0);
    } else {
      const NetPtr champion = best[0].first;
      individuals.emplace_back(breed(champion, champion), 0.0);
    }
  }
}

}  // namespace world
