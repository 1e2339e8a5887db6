// The importer as the cache object's reading back end: channels named
// "<object full name>[<property name>]", resolved to handles kept for the
// importer's life, read at a time into float buffers.
#include "scene/formats/alembic/import/alembic_scene_importer.h"

#include "scene/formats/alembic/import/alembic_allocation.h"
#include "scene/formats/alembic/import/alembic_mesh_converter.h"
#include "scene/formats/alembic/import/alembic_object_wrappers.h"

#include <cstring>

namespace Abc = zev_alembic::Abc;

namespace {

int64_t AlembicHandleKey(int objectIndex, int channelIndex)
{
    return (int64_t(objectIndex) << 32) | int64_t(uint32_t(channelIndex));
}

} // namespace

void AlembicSceneImporter::SplitChannelName(const char* name, ZevString& objectName, ZevString& propertyName)
{
    objectName = "";
    propertyName = "";
    if (!name)
        return;
    const char* open = std::strrchr(name, '[');
    const char* close = std::strrchr(name, ']');
    if (open && close) {
        objectName = ZevString(name, size_t(open - name));
        const ptrdiff_t length = close - open - 1;
        if (length > 0)
            propertyName = ZevString(open + 1, size_t(length));
        return;
    }
    objectName = name;
}

bool AlembicSceneImporter::GetChannelIndex(const char* name, int& index)
{
    index = 0;
    if (!name || !*name)
        return false;
    ZevString objectName;
    ZevString propertyName;
    SplitChannelName(name, objectName, propertyName);
    const auto* found = mNameIndex.Find(objectName);
    if (!found || found->value < 0 || found->value >= mHolders.GetCount())
        return false;
    const int object = found->value;
    mCurrentObject = object;

    int channel = -1;
    if (const AlembicChannelTable* table = GetChannelTable(object)) {
        for (int i = 0; i < table->entries.GetCount(); ++i) {
            if (table->entries[i]->name == propertyName) {
                channel = i;
                break;
            }
        }
    }
    const int64_t key = AlembicHandleKey(object, channel);
    if (const auto* known = mHandleByChannel.Find(key)) {
        index = known->value;
        return true;
    }
    AlembicChannelHandle* handle = AlembicNew<AlembicChannelHandle>();
    if (!handle)
        return false;
    handle->objectIndex = object;
    handle->channelIndex = channel;
    index = mChannelHandles.Add(handle);
    mHandleByChannel.Insert(key, index);
    return true;
}

int AlembicSceneImporter::ResolveChannel(int index)
{
    if (unsigned(index) >= unsigned(mChannelHandles.GetCount()) || !mChannelHandles[index])
        return -1;
    mCurrentObject = mChannelHandles[index]->objectIndex;
    return mChannelHandles[index]->channelIndex;
}

bool AlembicSceneImporter::Resolve(int index, int& channel, int& entryCount)
{
    if (mCurrentObject == -1)
        return false;
    channel = ResolveChannel(index);
    const AlembicChannelTable* table = GetChannelTable(mCurrentObject);
    entryCount = table ? table->entries.GetCount() : 0;
    return true;
}

const AlembicChannelEntry* AlembicSceneImporter::ResolvedEntry(int index)
{
    int channel = -1;
    int count = 0;
    if (!Resolve(index, channel, count) || unsigned(channel) >= unsigned(count))
        return nullptr;
    return GetChannelTable(mCurrentObject)->entries[channel];
}

int AlembicSceneImporter::GetChannelCount() const
{
    const AlembicChannelTable* table = mCurrentObject == -1 ? nullptr : GetChannelTable(mCurrentObject);
    return table ? table->entries.GetCount() : 0;
}

bool AlembicSceneImporter::GetChannelName(int index, ZevString& name)
{
    int channel = -1;
    int count = 0;
    if (!Resolve(index, channel, count) || unsigned(channel) > unsigned(count))
        return false;
    name = unsigned(channel) == unsigned(count) ? ZevString() : GetChannelTable(mCurrentObject)->entries[channel]->name;
    return true;
}

int AlembicSceneImporter::GetChannelSampleCount(int index)
{
    const AlembicChannelEntry* entry = ResolvedEntry(index);
    if (!entry)
        return 0;
    const AlembicObjectHolder* holder = GetChannelTable(mCurrentObject)->holder;
    const size_t samples = entry->isArray ? holder->GetArrayProperty(entry->propertyIndex).getNumSamples()
                                          : holder->GetScalarProperty(entry->propertyIndex).getNumSamples();
    return samples > size_t(INT32_MAX) ? INT32_MAX : int(samples);
}

void AlembicSceneImporter::GetAnimationRange(int index, ZevTime& start, ZevTime& end)
{
    int channel = -1;
    int count = 0;
    if (!Resolve(index, channel, count) || unsigned(channel) > unsigned(count))
        return;
    const AlembicObjectHolder* holder = GetHolder(mCurrentObject);
    if (!holder)
        return;
    start = holder->GetStartTime();
    end = holder->GetEndTime();
}

int AlembicSceneImporter::GetChannelElementSize(int index)
{
    const AlembicChannelEntry* entry = ResolvedEntry(index);
    return entry ? entry->elementSize : 0;
}

int AlembicSceneImporter::GetChannelExtent(int index)
{
    const AlembicChannelEntry* entry = ResolvedEntry(index);
    return entry ? entry->extent : 0;
}

int AlembicSceneImporter::GetChannelPointCount(int index)
{
    const AlembicChannelEntry* entry = ResolvedEntry(index);
    return entry ? entry->pointCount : 0;
}

bool AlembicSceneImporter::IsChannelFloat(int index)
{
    const AlembicChannelEntry* entry = ResolvedEntry(index);
    return entry && entry->isFloat;
}

int AlembicSceneImporter::GetChannelKind(int index)
{
    const AlembicChannelEntry* entry = ResolvedEntry(index);
    return entry ? entry->kind : 5;
}

bool AlembicSceneImporter::ReadChannel(int index, float* buffer, int count, const ZevTime& time)
{
    int channel = -1;
    int entries = 0;
    if (!Resolve(index, channel, entries) || unsigned(channel) > unsigned(entries))
        return false;
    // An index that resolved made its handle's object current.
    AlembicChannelHandle* handle = mChannelHandles[index];
    if (!handle->meshOpened) {
        Abc::IObject object;
        if (!GetObjectAt(mCurrentObject, object))
            return false;
        if (zev_alembic::AbcGeom::IPolyMesh::matches(object.getMetaData()))
            handle->mesh = zev_alembic::AbcGeom::IPolyMesh(object);
        handle->meshOpened = true;
    }
    const int kind = unsigned(channel) == unsigned(entries) ? 5 : GetChannelTable(mCurrentObject)->entries[channel]->kind;
    const double seconds = time.GetSeconds();
    const AlembicWorldMatrix* world = nullptr;
    if (!mKeepHierarchy && (kind == 0 || kind == 1)) {
        if (!handle->hasWorld || handle->worldSeconds != seconds) {
            handle->world = AlembicWorldMatrix::Compute(handle->mesh, seconds);
            handle->worldSeconds = seconds;
            handle->hasWorld = true;
        }
        // An identity world (no transform above the mesh) leaves the points
        // as read: skip the per-point pass.
        if (!handle->world.IsIdentity())
            world = &handle->world;
    }
    switch (kind) {
    case 0: return AlembicMeshConverter::ReadPositionsInto(handle->mesh, buffer, count, world, seconds);
    case 1: return AlembicMeshConverter::ReadNormalsInto(handle->mesh, buffer, count, world, seconds);
    case 2: return AlembicMeshConverter::ReadUVsInto(handle->mesh, buffer, count, seconds);
    default: return false;
    }
}
