#pragma once
// Opening fixtures for the archive tests: bytes made by the test writer, or
// the archives kept in data/.
#include "scene/formats/alembic/archive/alembic_archive.h"

#include <string>
#include <vector>

namespace abc_test_support {

inline zev_alembic::Abc::IArchive OpenArchiveBytes(std::vector<uint8_t> bytes)
{
    zev_alembic::AbcCoreFactory::IFactory factory;
    zev_alembic::AbcCoreFactory::IFactory::CoreType core = zev_alembic::AbcCoreFactory::IFactory::kUnknown;
    return factory.getArchiveFromBytes(std::move(bytes), core);
}

inline std::string ArchiveDataPath(const std::string& name) { return std::string(TEST_SOURCE_DIR) + "/data/" + name; }

} // namespace abc_test_support
