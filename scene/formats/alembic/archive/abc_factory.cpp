/*
 * Turns a path or a block of bytes into an archive object. Both routes wrap their input in a byte
 * source and meet in one helper, which opens it and reports the core type.
 */
#include "scene/formats/alembic/archive/abc_factory.h"

#include "scene/formats/alembic/archive/abc_archive_open.h"
#include "scene/formats/alembic/archive/ogawa_file.h"

namespace zev_alembic::AbcCoreFactory {

namespace {

// Writes coreType on success and on failure, so the caller's earlier value does not survive. A
// failed open yields an archive with a null state and the reason as text.
IArchive ArchiveFromSource(std::shared_ptr<ogawa::ByteSource> source, const std::string& name,
    ErrorHandler::Policy policy, IFactory::CoreType& coreType)
{
    std::shared_ptr<AbcCoreAbstract::ArchiveState> state;
    const auto result = AbcCoreAbstract::OpenArchiveState(std::move(source), name, state);
    if (result == AbcCoreAbstract::ArchiveOpenResult::kOpened) {
        coreType = IFactory::kOgawa;
        return IArchive(std::move(state), std::string(), policy);
    }
    // HDF5 archives are not read, so no back end is reported for them
    // either; the error log says what they are.
    coreType = IFactory::kUnknown;
    return IArchive(nullptr, AbcCoreAbstract::ArchiveOpenFailureText(result), policy);
}

} // namespace

IArchive IFactory::getArchive(const std::string& path, CoreType& coreType) const
{
    return ArchiveFromSource(ogawa::ByteSource::OpenFile(path), path, m_policy, coreType);
}

IArchive IFactory::getArchive(const std::string& path) const
{
    CoreType ignored = kUnknown;
    return getArchive(path, ignored);
}

IArchive IFactory::getArchiveFromBytes(std::vector<uint8_t> bytes, CoreType& coreType) const
{
    // Bytes in memory have no path, so the archive is opened under an empty name.
    return ArchiveFromSource(ogawa::ByteSource::FromBytes(std::move(bytes)), std::string(), m_policy, coreType);
}

} // namespace zev_alembic::AbcCoreFactory
