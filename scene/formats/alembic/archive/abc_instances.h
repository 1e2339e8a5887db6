#pragma once
// Instances: an object whose metadata says "isInstance=1" stands for the
// object its ".instanceSource" string names.
#include "scene/formats/alembic/archive/abc_reader_state.h"

#include <memory>

namespace zev_alembic::AbcCoreAbstract {

// The group of the object an instance names, found by its absolute path.
// False when the path is missing, names no object, or runs through more
// instances than a small bound.
bool ResolveInstanceGroup(const std::shared_ptr<ObjectReader>& instance, uint64_t& targetGroup);

} // namespace zev_alembic::AbcCoreAbstract
