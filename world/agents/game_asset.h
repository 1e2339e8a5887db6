#pragma once

#include <cstdint>
#include <string>

namespace world {

// The entity id of the game asset at `path` (source 0); -1 when there is
// no such asset, which is said once on the diagnostic output.
int32_t GameAssetId(const std::string& path);

}  // namespace world
