/*
 * Gives access to an opened archive through a handle that shares one ArchiveState. Without a
 * state, the accessors fall back to empty values, 0 or null. The top object is built on first
 * request and then remembered by the state, while the other accessors read tables that were filled
 * when the archive was opened.
 */
#include "scene/formats/alembic/archive/abc_archive.h"

#include "scene/formats/alembic/archive/abc_reader_state.h"

namespace zev_alembic::Abc {

namespace {

// getName returns a reference, so the fallback text has to outlive the call.
const std::string& EmptyArchiveText()
{
    static const std::string empty;
    return empty;
}

} // namespace

IArchive::IArchive(std::shared_ptr<AbcCoreAbstract::ArchiveState> state, std::string errorLog,
    ErrorHandler::Policy policy)
    : m_state(std::move(state)), m_errorLog(std::move(errorLog)), m_policy(policy)
{
}

const std::string& IArchive::getName() const { return m_state ? m_state->name : EmptyArchiveText(); }

IObject IArchive::getTop() const
{
    if (!m_state)
        return IObject();
    // The state keeps only a weak link, so it does not keep the top reader alive. Once the last
    // holder lets go, the next call builds a new reader.
    auto top = m_state->top.lock();
    if (!top) {
        top = std::make_shared<AbcCoreAbstract::ObjectReader>(m_state, nullptr,
            ObjectHeader("ABC", "/", m_state->metaData), m_state->topRef);
        // An invalid reader is not remembered, so a later call tries again.
        if (!top->valid())
            return IObject();
        m_state->top = top;
    }
    return IObject(top, m_policy);
}

const MetaData& IArchive::getMetaData() const
{
    static const MetaData empty;
    return m_state ? m_state->metaData : empty;
}

int32_t IArchive::getArchiveVersion() const { return m_state ? m_state->archiveVersion : 0; }

uint32_t IArchive::getNumTimeSamplings() const
{
    return m_state ? uint32_t(m_state->timeSamplings.size()) : 0;
}

TimeSamplingPtr IArchive::getTimeSampling(uint32_t index) const
{
    if (!m_state || index >= m_state->timeSamplings.size())
        return nullptr;
    return m_state->timeSamplings[index];
}

index_t IArchive::getMaxNumSamplesForTimeSamplingIndex(uint32_t index) const
{
    // Checked against maxSamples itself, which is a separate table from timeSamplings although
    // both use the same index.
    if (!m_state || index >= m_state->maxSamples.size())
        return 0;
    return m_state->maxSamples[index];
}

// Needs no validity check: an invalid archive supplies empty metadata and version 0, and
// MetaData::get returns an empty text for a missing key.
void GetArchiveInfo(const IArchive& archive, std::string& applicationWriter, std::string& alembicVersion,
    uint32_t& archiveVersion, std::string& dateWritten, std::string& userDescription)
{
    const MetaData& metaData = archive.getMetaData();
    applicationWriter = metaData.get("_ai_Application");
    alembicVersion = metaData.get("_ai_AlembicVersion");
    archiveVersion = uint32_t(archive.getArchiveVersion());
    dateWritten = metaData.get("_ai_DateWritten");
    userDescription = metaData.get("_ai_Description");
}

} // namespace zev_alembic::Abc
