#pragma once

#include <cstdint>
#include <string>

// The seed of a new world typed as text: the sum of its bytes, each taken
// as a signed 8-bit value, wrapping in 32 bits ("abc" gives 294, "" 0).
std::int32_t SeedFromText(std::string text);

// The same function under the name the game's new-world handler uses.
inline std::int32_t SeedFromString(const std::string& text) { return SeedFromText(text); }
