/*
 * Holds the one installed asset set as an unowned atomic pointer, null until one is set.
 */
#include "world/world_assets.h"

#include <atomic>

namespace world {

namespace {
std::atomic<WorldAssetSet*> installed{nullptr};
}  // namespace

void SetWorldAssetSet(WorldAssetSet* assets) { installed.store(assets); }

WorldAssetSet* GetWorldAssetSet() { return installed.load(); }

}  // namespace world
