/*
 * Adapts an importer to the cache object's reader interface. Opening builds a new importer, and
 * the queries forward to it, answering 0 or false while none is open. A name lookup yields the
 * index that the other queries take and makes its object current in the importer, so it has to
 * come first; the channel count also refers to that current object.
 */
#include "scene/formats/alembic/import/alembic_cache_reader.h"

#include "scene/formats/alembic/import/alembic_scene_importer.h"

AlembicCacheReader::~AlembicCacheReader()
{
    delete mImporter;
}

// The previous importer goes first, so a failed open leaves the reader closed rather than on the
// old archive. Indices obtained earlier belong to the deleted importer and must be looked up
// again.
bool AlembicCacheReader::Open(const char* path)
{
    delete mImporter;
    mImporter = new AlembicSceneImporter(true);
    if (mImporter->Open(path, 1))
        return true;
    delete mImporter;
    mImporter = nullptr;
    return false;
}

int AlembicCacheReader::GetPointChannelCount() const
{
    return mImporter ? mImporter->GetChannelCount() : 0;
}

bool AlembicCacheReader::GetPointChannelIndex(const char* name, int& index) const
{
    if (mImporter && mImporter->GetChannelIndex(name, index))
        return true;
    // The importer leaves 0 here on failure, which would look like its first handle.
    index = -1;
    return false;
}

bool AlembicCacheReader::GetPointChannelName(int index, ZevString& name) const
{
    return mImporter && mImporter->GetChannelName(index, name);
}

int AlembicCacheReader::GetPointChannelSampleCount(int index) const
{
    return mImporter ? mImporter->GetChannelSampleCount(index) : 0;
}

bool AlembicCacheReader::GetPointChannelTimeRange(int index, int64_t& start, int64_t& end) const
{
    // The range is answered exactly where a name is.
    ZevString name;
    if (!mImporter || !mImporter->GetChannelName(index, name))
        return false;
    // Seeded with the caller's values, because GetAnimationRange may return without writing either
    // one.
    ZevTime first(start);
    ZevTime last(end);
    mImporter->GetAnimationRange(index, first, last);
    start = first.Get();
    end = last.Get();
    return true;
}

int AlembicCacheReader::GetPointChannelBytesPerPoint(int index) const
{
    return mImporter ? mImporter->GetChannelElementSize(index) : 0;
}

int AlembicCacheReader::GetPointChannelComponents(int index) const
{
    return mImporter ? mImporter->GetChannelExtent(index) : 0;
}

int AlembicCacheReader::GetPointChannelPointCount(int index) const
{
    return mImporter ? mImporter->GetChannelPointCount(index) : 0;
}

bool AlembicCacheReader::IsPointChannelFloat(int index) const
{
    return mImporter && mImporter->IsChannelFloat(index);
}

bool AlembicCacheReader::ReadPointChannel(int index, void* buffer, int pointCount, int64_t time)
{
    // The importer writes three floats per position or normal and two per
    // UV; the buffer holds the channel's own extent of 4-byte values. Refuse
    // any layout those writes would not fit.
    if (!mImporter || !buffer)
        return false;
    const int kind = mImporter->GetChannelKind(index);
    const int written = kind == 2 ? 2 : 3;
    const int extent = mImporter->GetChannelExtent(index);
    // Three float components need an element size of 12 and a UV pair needs 8. A position channel
    // of extent 2 is refused, since three floats per point would overrun its buffer.
    if (kind > 2 || !mImporter->IsChannelFloat(index) || extent < written ||
        mImporter->GetChannelElementSize(index) != 4 * extent)
        return false;
    return mImporter->ReadChannel(index, static_cast<float*>(buffer), pointCount, ZevTime(time));
}
