#pragma once
// An opened archive: its top object, time samplings and information.
#include "scene/formats/alembic/archive/abc_core_types.h"
#include "scene/formats/alembic/archive/abc_object.h"
#include "scene/formats/alembic/archive/abc_time_sampling.h"

#include <memory>
#include <string>

namespace zev_alembic {
namespace AbcCoreAbstract {
struct ArchiveState;
} // namespace AbcCoreAbstract

namespace Abc {

class IArchive {
public:
    // An invalid archive without a reason.
    IArchive() = default;
    IArchive(std::shared_ptr<AbcCoreAbstract::ArchiveState> state, std::string errorLog,
        ErrorHandler::Policy policy);

    bool valid() const { return m_state != nullptr; }
    explicit operator bool() const { return valid(); }
    // Why the archive did not open; empty for an open archive.
    const std::string& getErrorLog() const { return m_errorLog; }
    const std::string& getName() const;

    // The object "ABC" at "/"; every call gives the same reader while one
    // is held.
    IObject getTop() const;
    const MetaData& getMetaData() const;
    // Layout writer's library version (major * 10000 + minor * 100 + patch).
    int32_t getArchiveVersion() const;

    uint32_t getNumTimeSamplings() const;
    // Null for an index beyond the table.
    TimeSamplingPtr getTimeSampling(uint32_t index) const;
    index_t getMaxNumSamplesForTimeSamplingIndex(uint32_t index) const;

    ErrorHandler::Policy getErrorHandlerPolicy() const { return m_policy; }
    const std::shared_ptr<AbcCoreAbstract::ArchiveState>& getPtr() const { return m_state; }

private:
    std::shared_ptr<AbcCoreAbstract::ArchiveState> m_state;
    std::string m_errorLog;
    ErrorHandler::Policy m_policy = ErrorHandler::kQuietNoopPolicy;
};

// The five archive information values; empty texts and 0 for what is
// missing or for an invalid archive.
void GetArchiveInfo(const IArchive& archive, std::string& applicationWriter, std::string& alembicVersion,
    uint32_t& archiveVersion, std::string& dateWritten, std::string& userDescription);

} // namespace Abc
} // namespace zev_alembic
