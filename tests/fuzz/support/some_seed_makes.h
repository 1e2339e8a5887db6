#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "fuzz/support/custom_mutator.h"

namespace fuzz_test {

// Whether one of the first few thousand seeds makes the mutation turn the
// text into one the check accepts: a change the random picks can reach.
inline bool SomeSeedMakes(fuzz::StructureMutation mutation, const std::string& text,
                          const std::function<bool(const std::string&)>& check) {
  for (uint32_t seed = 0; seed < 5000; ++seed) {
    fuzz::MutationRandom random(seed);
    const std::optional<std::string> changed = mutation(text, random);
    if (changed && check(*changed)) return true;
  }
  return false;
}

inline bool SomeSeedMakesTextWith(fuzz::StructureMutation mutation, const std::string& text, const std::string& part) {
  return SomeSeedMakes(mutation, text, [&](const std::string& changed) { return changed.find(part) != std::string::npos; });
}

}  // namespace fuzz_test
