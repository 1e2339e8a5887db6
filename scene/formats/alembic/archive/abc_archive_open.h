#pragma once
// Opening an archive: the file header, the root group and the three
// archive-level tables (metadata, time samplings, indexed metadata).
#include "scene/formats/alembic/archive/abc_reader_state.h"

#include <memory>
#include <string>

namespace zev_alembic::AbcCoreAbstract {

enum class ArchiveOpenResult { kOpened, kHdf5, kNotAlembic, kDamaged };

inline constexpr const char kHdf5NotSupportedText[] = "HDF5-based Alembic archives are not supported";
inline constexpr const char kNotAlembicText[] = "not an Alembic archive";
inline constexpr const char kDamagedArchiveText[] = "damaged archive";

// Fills `out` when the result is kOpened.
ArchiveOpenResult OpenArchiveState(std::shared_ptr<ogawa::ByteSource> bytes, std::string name,
    std::shared_ptr<ArchiveState>& out);

const char* ArchiveOpenFailureText(ArchiveOpenResult result);

} // namespace zev_alembic::AbcCoreAbstract
