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

// Packs an object and channel index into one map key, the object in the upper 32 bits. The cast
// through uint32_t stops a channel of -1 from sign-extending over the object: object 2 with
// channel -1 gives 0x00000002FFFFFFFF, distinct from object 2 with channel 3, 0x0000000200000003.
int64_t AlembicHandleKey(int objectIndex, int channelIndex)
{
    return (int64_t(objectIndex) << 32) | int64_t(uint32_t(channelIndex));
}

} // namespace

// Cuts at the last '[' and the last ']': "/a/b[P]" gives "/a/b" and "P". A null name leaves both
// parts empty, and a name lacking either bracket goes whole into objectName.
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
        // The length is 0 for "[]" and negative when the last ']' stands before the last '['; the
        // property name then stays empty.
        if (length > 0)
            propertyName = ZevString(open + 1, size_t(length));
        return;
    }
    objectName = name;
}

// Linear search in which the first entry of that name wins. It takes the object explicitly and
// leaves the current object alone, so candidates can be tried without side effects. An object
// without a table gives -1, like an unknown name.
int AlembicSceneImporter::FindChannel(int object, const ZevString& propertyName) const
{
    if (const AlembicChannelTable* table = GetChannelTable(object)) {
        for (int i = 0; i < table->entries.GetCount(); ++i) {
            if (table->entries[i]->name == propertyName)
                return i;
        }
    }
    return -1;
}

// The name must not be null. True means that an object was found; the channel may still be -1. For
// "/a[b][P]" the object "/a[b]" with property "P" is tried first, then "/a" with property "b][P".
bool AlembicSceneImporter::FindChannelByName(const char* name, int& object, int& channel) const
{
    object = -1;
    channel = -1;
    // Object and property names may both hold brackets, so every '[' before
    // the last ']' is a possible split, the last one first. The first split
    // naming an object and one of its channels wins; without one, the first
    // naming an object (its channel not found).
    const auto tryObject = [this](const ZevString& objectName) -> int {
        const auto* found = mNameIndex.Find(objectName);
        return found && found->value >= 0 && found->value < mHolders.GetCount() ? found->value : -1;
    };
    const char* close = std::strrchr(name, ']');
    // Counting down with the bracket at at - 1 keeps the unsigned index from wrapping below 0.
    // Without a ']' the start is 0 and the loop is skipped.
    for (size_t at = close ? size_t(close - name) : 0; at > 0; --at) {
        const size_t open = at - 1;
        if (name[open] != '[')
            continue;
        const int candidate = tryObject(ZevString(name, open));
        if (candidate < 0)
            continue;
        const size_t propertyLength = size_t(close - name) - open - 1;
        const int found =
            FindChannel(candidate, propertyLength > 0 ? ZevString(name + open + 1, propertyLength) : ZevString());
        // The first object found is kept as a fallback, and only a split whose channel also exists
        // may replace it.
        if (object < 0 || found >= 0) {
            object = candidate;
            channel = found;
        }
        if (found >= 0)
            return true;
    }
    if (object >= 0)
        return true;
    // No split names an object: the plain split (a name without brackets is
    // all object).
    ZevString objectName;
    ZevString propertyName;
    SplitChannelName(name, objectName, propertyName);
    object = tryObject(objectName);
    if (object < 0)
        return false;
    channel = FindChannel(object, propertyName);
    return true;
}

// Gives each object and channel pair one handle, so asking for the same name again returns the
// same index and reuses what ReadChannel has cached there. On failure index is 0, which is also
// the first handle's index, so only the return value tells them apart. A missing channel on a
// known object still gets a handle, holding -1.
bool AlembicSceneImporter::GetChannelIndex(const char* name, int& index)
{
    index = 0;
    if (!name || !*name)
        return false;
    int object = -1;
    int channel = -1;
    if (!FindChannelByName(name, object, channel))
        return false;
    // Resolve refuses every index while no object is current, so a successful name lookup has to
    // come before the queries by index.
    mCurrentObject = object;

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

// The unsigned comparison rejects negative indices together with those past the end. A rejected
// index leaves the current object as it was.
int AlembicSceneImporter::ResolveChannel(int index)
{
    if (unsigned(index) >= unsigned(mChannelHandles.GetCount()) || !mChannelHandles[index])
        return -1;
    mCurrentObject = mChannelHandles[index]->objectIndex;
    return mChannelHandles[index]->channelIndex;
}

// True does not mean that the channel exists: a bad index gives channel -1 with the current
// object's entry count, so callers must compare the two themselves.
bool AlembicSceneImporter::Resolve(int index, int& channel, int& entryCount)
{
    if (mCurrentObject == -1)
        return false;
    // This has to run before the table is fetched, because it switches mCurrentObject to the
    // handle's object.
    channel = ResolveChannel(index);
    const AlembicChannelTable* table = GetChannelTable(mCurrentObject);
    entryCount = table ? table->entries.GetCount() : 0;
    return true;
}

// A channel of -1 becomes 4294967295 as unsigned and so fails the range test. Passing it implies a
// count above 0, hence a table that can be dereferenced.
const AlembicChannelEntry* AlembicSceneImporter::ResolvedEntry(int index)
{
    int channel = -1;
    int count = 0;
    if (!Resolve(index, channel, count) || unsigned(channel) >= unsigned(count))
        return nullptr;
    return GetChannelTable(mCurrentObject)->entries[channel];
}

// Counts the channels of the object last made current by a name or index query, and gives 0 before
// there is one.
int AlembicSceneImporter::GetChannelCount() const
{
    const AlembicChannelTable* table = mCurrentObject == -1 ? nullptr : GetChannelTable(mCurrentObject);
    return table ? table->entries.GetCount() : 0;
}

// A channel equal to the entry count succeeds with an empty name; a channel of -1 fails.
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
    // Clamped because the count is a size_t: 3000000000 samples are reported as 2147483647.
    return samples > size_t(INT32_MAX) ? INT32_MAX : int(samples);
}

// The range belongs to the channel's whole object, not to the single channel. On failure start and
// end keep the caller's values.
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

// Kind 5 stands for no entry; ReadChannel refuses it, as it does every kind other than 0, 1 and 2.
int AlembicSceneImporter::GetChannelKind(int index)
{
    const AlembicChannelEntry* entry = ResolvedEntry(index);
    return entry ? entry->kind : 5;
}

// Reads one sample through state cached on the handle: the opened mesh, the last world matrix and
// the corner order. The range test also stops a bad index, whose channel is -1, before
// mChannelHandles is indexed.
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
        // Set even when the object is not a polygon mesh, so the type test runs once per handle. A
        // failed GetObjectAt returns earlier and is tried again on the next read.
        handle->meshOpened = true;
    }
    const int kind = unsigned(channel) == unsigned(entries) ? 5 : GetChannelTable(mCurrentObject)->entries[channel]->kind;
    const double seconds = time.GetSeconds();
    const AlembicWorldMatrix* world = nullptr;
    if (!mKeepHierarchy && (kind == 0 || kind == 1)) {
        // The matrix is recomputed only when the time changes. Handles are per channel, so the
        // positions and normals of one mesh each keep their own.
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
    case 1:
        // Built once from time 0 rather than from the requested time, so every frame's normals are
        // rearranged in the same way even if the mesh deforms.
        if (!handle->cornersOrdered) {
            // As the import converts: at time 0, baked when it bakes.
            AlembicWorldMatrix atStart;
            if (!mKeepHierarchy)
                atStart = AlembicWorldMatrix::Compute(handle->mesh, 0.0);
            AlembicMeshConverter::OrderCornersAt(handle->mesh, mKeepHierarchy ? nullptr : &atStart, 0.0,
                                                 handle->corners);
            handle->cornersOrdered = true;
        }
        return AlembicMeshConverter::ReadNormalsInto(handle->mesh, buffer, count, world, seconds, &handle->corners);
    case 2: return AlembicMeshConverter::ReadUVsInto(handle->mesh, buffer, count, seconds);
    default: return false;
    }
}
