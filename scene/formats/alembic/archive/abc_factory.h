#pragma once
// Opening archives by path. Only Ogawa archives are read; HDF5 archives are
// recognised by their signature and refused with a clear reason.
#include "scene/formats/alembic/archive/abc_archive.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zev_alembic::AbcCoreFactory {

using Abc::ErrorHandler;
using Abc::IArchive;

class IFactory {
public:
    enum CoreType { kHDF5 = 0, kOgawa = 1, kUnknown = 2 };

    // Every policy behaves quietly: failures give invalid archives.
    void setPolicy(ErrorHandler::Policy policy) { m_policy = policy; }
    ErrorHandler::Policy getPolicy() const { return m_policy; }
    // Kept for callers; archives are always read through one stream.
    void setOgawaNumStreams(size_t streams) { m_ogawaStreams = streams; }
    size_t getOgawaNumStreams() const { return m_ogawaStreams; }

    // An invalid archive whose error log says why when it cannot be read:
    // "HDF5-based Alembic archives are not supported", "not an Alembic
    // archive" or "damaged archive"; the core type is then kUnknown (no
    // back end read it), kOgawa for an open archive. kHDF5 is never given.
    IArchive getArchive(const std::string& path, CoreType& coreType) const;
    IArchive getArchive(const std::string& path) const;
    // The same for archive bytes held in memory.
    IArchive getArchiveFromBytes(std::vector<uint8_t> bytes, CoreType& coreType) const;

private:
    ErrorHandler::Policy m_policy = ErrorHandler::kQuietNoopPolicy;
    size_t m_ogawaStreams = 1;
};

} // namespace zev_alembic::AbcCoreFactory
