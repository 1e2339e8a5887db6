#pragma once
// The real COLLADA duck (tests/data/models/dae/duck.dae) damaged as a user
// found it: one blank inside its <p> index list became the letter x, so the
// word "1307x402" stands where indices 1307 and 402 stood. The reader goes
// on past it, its status at success, and says the error only in a file
// notification.

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/support/scratch_folder.h"

namespace test_support {

// What the reader says of the damage, in its own words (the duck's <p>
// stands on line 159).
inline constexpr char kDuckNoIndexWords[] =
    "geometry \"LOD3spShape-lib\": polylist \"blinn3SG\": value 12737 of <p> at line 159 (\"1307x402\") is no index: "
    "the rest of <p> is left out";

// The bytes of the duck at `duck` with the blank before the 12,738th value
// of its <p> made an "x".
inline std::string DuckWithAWordThatIsNoIndex(const std::filesystem::path& duck) {
  std::string text = ReadFileBytes(duck);
  const std::size_t list = text.find("<p>");
  if (list == std::string::npos) throw std::runtime_error("no <p> in " + duck.string());
  std::size_t at = list + 3;
  for (int value = 1; value < 12738; ++value) {
    at = text.find(' ', at);
    if (at == std::string::npos) throw std::runtime_error("<p> of " + duck.string() + " is too short");
    ++at;
  }
  text[at - 1] = 'x';
  return text;
}

}  // namespace test_support
