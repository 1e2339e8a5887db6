#include "world/seed_from_text.h"

std::int32_t SeedFromText(std::string text) {
  // Unsigned arithmetic wraps by definition; the result is read back as signed.
  std::uint32_t sum = 0;
  for (char c : text) sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(c)));
  return static_cast<std::int32_t>(sum);
}
