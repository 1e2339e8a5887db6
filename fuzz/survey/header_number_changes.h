#pragma once

#include <string_view>
#include <vector>

#include "fuzz/survey/binary_mutants.h"

namespace fuzz::survey {

// AOA and MCD: each byte of the numbers on the header line ("frames = 5
// markers = 3 Hz = 100") set to each other digit, '.', '-' and 'x'. The
// frame and marker counts are counts (the lines are all there, only the
// header says otherwise), the rate a value.
std::vector<ByteChange> MarkerHeaderNumberChanges(std::string_view text);

}  // namespace fuzz::survey
