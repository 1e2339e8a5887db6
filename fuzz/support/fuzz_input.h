#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Separates the files of one input for readers that take several
// (an index and its data file, say); seeds write it literally.
inline constexpr std::string_view kPartSeparator = "\n--8<--\n";

// The input cut at the separator into exactly `count` parts: missing parts
// are empty, and the last part keeps any further separators.
std::vector<std::string> SplitParts(const uint8_t* data, size_t size, size_t count);

// A fault the reader must never show, even on damaged input (a round trip
// that changes the value, say): prints the message and aborts, which the
// fuzzing engine and the corpus replay test both report.
void Check(bool condition, std::string_view message);

}  // namespace fuzz
