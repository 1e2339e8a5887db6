#pragma once
// Decoding of the two header blocks: an object's child object headers and a
// compound's property headers. Both refuse a block whose records run past
// its end or point beyond the archive's tables.
#include "scene/formats/alembic/archive/abc_reader_state.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zev_alembic::AbcCoreAbstract {

// Records of a child object headers block; the trailing 32 digest bytes are
// skipped. A block of 32 bytes or fewer has no records.
bool ParseChildObjectHeaders(const std::vector<uint8_t>& block, const ArchiveState& archive,
    const std::string& parentPath, std::vector<ObjectHeader>& out);

// Records of a property headers block, in order (group references unset).
bool ParsePropertyHeaders(const std::vector<uint8_t>& block, const ArchiveState& archive,
    std::vector<PropertyRecord>& out);

std::string JoinObjectPath(const std::string& parentPath, const std::string& name);

} // namespace zev_alembic::AbcCoreAbstract
