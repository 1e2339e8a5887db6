/*
 * Opens an archive and indexes it, so that import and channel reads can work by number instead of
 * searching the tree. Open reads the archive's details, then registers each importable object as a
 * holder, and once all holders exist builds one channel table per holder. A holder's position in
 * mHolders is the object index used throughout: mChannelTables runs parallel to it, and the name
 * and reader maps store it. The importer owns holders, tables, entries, handles and both
 * converters, and frees them in its destructor.
 */
#include "scene/formats/alembic/import/alembic_scene_importer.h"

#include "scene/formats/alembic/import/alembic_allocation.h"
#include "scene/formats/alembic/import/alembic_material_converter.h"
#include "scene/formats/alembic/import/alembic_mesh_converter.h"
#include "scene/formats/alembic/import/alembic_object_wrappers.h"

#include <cstring>

namespace Abc = zev_alembic::Abc;
namespace AbcCoreAbstract = zev_alembic::AbcCoreAbstract;
namespace AbcCoreFactory = zev_alembic::AbcCoreFactory;
namespace AbcGeom = zev_alembic::AbcGeom;
namespace AbcMaterial = zev_alembic::AbcMaterial;

namespace {

// Bytes per value as the cache sees them: strings count as string objects.
int AlembicPodBytes(AbcCoreAbstract::PlainOldDataType pod)
{
    // An unknown type gives 0, which makes the entry's element size 0 as well.
    switch (pod) {
    case AbcCoreAbstract::kBooleanPOD:
    case AbcCoreAbstract::kUint8POD:
    case AbcCoreAbstract::kInt8POD: return 1;
    case AbcCoreAbstract::kUint16POD:
    case AbcCoreAbstract::kInt16POD:
    case AbcCoreAbstract::kFloat16POD: return 2;
    case AbcCoreAbstract::kUint32POD:
    case AbcCoreAbstract::kInt32POD:
    case AbcCoreAbstract::kFloat32POD: return 4;
    case AbcCoreAbstract::kUint64POD:
    case AbcCoreAbstract::kInt64POD:
    case AbcCoreAbstract::kFloat64POD: return 8;
    case AbcCoreAbstract::kStringPOD:
    case AbcCoreAbstract::kWstringPOD: return 32;
    default: return 0;
    }
}

// Describes a property without reading its samples. The element size is bytes per value times
// extent: a 32-bit float property of extent 3 gives 4 * 3 = 12. The caller takes ownership; null
// means the allocation failed.
AlembicChannelEntry* AlembicMakeEntry(int index, bool isArray, const Abc::ISimpleProperty& property, int kind)
{
    AlembicChannelEntry* entry = AlembicNew<AlembicChannelEntry>();
    if (!entry)
        return nullptr;
    const Abc::DataType& type = property.getDataType();
    entry->propertyIndex = index;
    entry->isArray = isArray;
    entry->name = property.getName().c_str();
    entry->extent = type.getExtent();
    entry->elementSize = AlembicPodBytes(type.getPod()) * entry->extent;
    entry->isFloat = AbcCoreAbstract::PODIsFloat(type.getPod());
    entry->kind = kind;
    return entry;
}

} // namespace

// Either converter may be null if its allocation fails, so their users test for that. The
// hierarchy flag is set once here because it decides which objects Open registers.
AlembicSceneImporter::AlembicSceneImporter(bool keepHierarchy)
    : mKeepHierarchy(keepHierarchy), mMaterialConverter(AlembicNew<AlembicMaterialConverter>()),
      mMeshConverter(AlembicNew<AlembicMeshConverter>())
{
    // No HDF5 library is linked, so there is no exit handler to turn off.
}

// Nodes, materials and the cache are not deleted here, as they were created in the scene.
AlembicSceneImporter::~AlembicSceneImporter()
{
    for (int i = 0; i < mHolders.GetCount(); ++i) {
        AlembicDelete(mHolders[i]);
        // A table is null if its allocation failed, and the bounds test covers a table list
        // shorter than the holder list.
        AlembicChannelTable* table = i < mChannelTables.GetCount() ? mChannelTables[i] : nullptr;
        if (table) {
            for (int e = 0; e < table->entries.GetCount(); ++e)
                AlembicDelete(table->entries[e]);
            AlembicDelete(table);
        }
    }
    for (int i = 0; i < mChannelHandles.GetCount(); ++i)
        AlembicDelete(mChannelHandles[i]);
    mChannelHandles.Clear();
    mHolders.Clear();
    mChannelTables.Clear();
    mNameIndex.Clear();
    mNodeMap.Clear();
    mHolderByReader.Clear();
    mHandleByChannel.Clear();
    mCurrentObject = -1;
    AlembicDelete(mMaterialConverter);
    AlembicDelete(mMeshConverter);
}

// After a failure mArchive is invalid and mFileName unchanged, so another Open may be tried.
// Reopening the same file returns before registration, which keeps holders from being added twice.
bool AlembicSceneImporter::Open(const char* fileName, int ogawaStreams)
{
    if (!fileName || !*fileName)
        return false;
    if (mArchive.valid()) {
        // One importer reads one archive: registering a second on top of
        // the first would mix their objects and channels.
        if (mFileName == fileName)
            return true;
        mOpenError = "An Alembic importer reads one archive; open another importer for a second file";
        return false;
    }
    AbcCoreFactory::IFactory factory;
    // With this policy the archive layer records errors instead of throwing, so failure shows only
    // in valid() and the error log.
    factory.setPolicy(Abc::ErrorHandler::kQuietNoopPolicy);
    // Zero or a negative count becomes one stream; the cast alone would turn -1 into a huge
    // number.
    factory.setOgawaNumStreams(ogawaStreams > 0 ? size_t(ogawaStreams) : 1);
    AbcCoreFactory::IFactory::CoreType coreType = AbcCoreFactory::IFactory::kUnknown;
    mArchive = factory.getArchive(fileName, coreType);
    mCoreType = int(coreType);
    if (!mArchive.valid()) {
        mOpenError = mArchive.getErrorLog().c_str();
        return false;
    }
    mOpenError = "";
    mFileName = fileName;

    std::string writer, version, date, description;
    uint32_t archiveVersion = 0;
    Abc::GetArchiveInfo(mArchive, writer, version, archiveVersion, date, description);
    mArchiveInfo.writerApplication = writer.c_str();
    mArchiveInfo.alembicVersion = version.c_str();
    mArchiveInfo.archiveVersion = int(archiveVersion);
    mArchiveInfo.dateWritten = date.c_str();
    mArchiveInfo.userDescription = description.c_str();

    RegisterObjects();
    return true;
}

// Stricter than valid(): an archive with anything in its error log counts as not open.
bool AlembicSceneImporter::IsOpen() const
{
    return mArchive.valid() && mArchive.getErrorLog().empty();
}

// Succeeds before Open too, and then hands out the defaults, such as archive version 0.
bool AlembicSceneImporter::GetArchiveInfo(AlembicArchiveInfo& out) const
{
    out = mArchiveInfo;
    return true;
}

bool AlembicSceneImporter::IsMaterialObject(const Abc::ObjectHeader& header) const
{
    return AbcMaterial::IMaterial::matches(header);
}

bool AlembicSceneImporter::IsXformObject(const Abc::ObjectHeader& header) const
{
    return AbcGeom::IXform::matches(header);
}

bool AlembicSceneImporter::IsGeometryObject(const Abc::ObjectHeader& header) const
{
    return AbcGeom::IPolyMesh::matches(header) || AbcGeom::ICurves::matches(header) ||
           AbcGeom::INuPatch::matches(header) || AbcGeom::ISubD::matches(header);
}

// Decides who gets a holder, and so an index and a channel table. Without the hierarchy transforms
// get none; their effect reaches the geometry through the world matrix.
bool AlembicSceneImporter::IsImportedObject(const Abc::ObjectHeader& header) const
{
    return IsMaterialObject(header) || IsGeometryObject(header) || (mKeepHierarchy && IsXformObject(header));
}

void AlembicSceneImporter::RegisterObjects()
{
    const Abc::IObject top = mArchive.getTop();
    for (size_t i = 0; i < top.getNumChildren(); ++i)
        RegisterObject(top.getChild(i));

    // A second pass, because BuildChannelTable opens objects through GetObjectAt, which needs the
    // holders in place.
    mChannelTables.Reserve(mHolders.GetCount());
    for (int i = 0; i < mHolders.GetCount(); ++i) {
        AlembicChannelTable* table = AlembicNew<AlembicChannelTable>();
        if (table) {
            table->importer = this;
            table->holder = mHolders[i];
            BuildChannelTable(*table, i);
        }
        // A failed table is added as null on purpose: skipping it would shift later tables away
        // from their holders.
        mChannelTables.Add(table);
    }
}

// Depth first, parent before children; children of objects that are not
// imported are still visited. The archive layer bounds the depth.
void AlembicSceneImporter::RegisterObject(const Abc::IObject& object)
{
    if (!object.valid())
        return;
    if (IsImportedObject(object.getHeader())) {
        AlembicObjectHolder* holder = AlembicNew<AlembicObjectHolder>(object);
        if (holder) {
            const int index = mHolders.Add(holder);
            mNameIndex.Insert(ZevString(object.getFullName().c_str()), index);
            // The address can serve as a key because the holder keeps the reader alive, so no
            // other object can take it over.
            if (const void* reader = holder->GetObjectReader().get())
                mHolderByReader.Insert(reader, index);
        }
    }
    for (size_t i = 0; i < object.getNumChildren(); ++i)
        RegisterObject(object.getChild(i));
}

// Scalars come first, then arrays, and static properties are skipped, so a position in the table
// differs from propertyIndex. With one animated scalar and arrays P (animated), N (static) and U
// (animated), entry 0 is scalar 0, entry 1 is array 0 and entry 2 is array 2.
void AlembicSceneImporter::BuildChannelTable(AlembicChannelTable& table, int holderIndex)
{
    const AlembicObjectHolder& holder = *table.holder;
    for (int i = 0; i < holder.GetScalarPropertyCount(); ++i) {
        const Abc::IScalarProperty property = holder.GetScalarProperty(i);
        if (!AlembicIsChannelProperty(property))
            continue;
        // A scalar is always kind 5, even if it is named P, and its point count stays 0.
        if (AlembicChannelEntry* entry = AlembicMakeEntry(i, false, property, 5))
            table.entries.Add(entry);
    }
    Abc::IObject object;
    bool objectBuilt = false;
    for (int i = 0; i < holder.GetArrayPropertyCount(); ++i) {
        const Abc::IArrayProperty property = holder.GetArrayProperty(i);
        if (!AlembicIsChannelProperty(property))
            continue;
        const int kind = AlembicChannelKindOfName(property.getName());
        AlembicChannelEntry* entry = AlembicMakeEntry(i, true, property, kind);
        if (!entry)
            continue;
        if (kind != 5) {
            // The object is opened at most once, and only if a P, N or U needs a count. The flag
            // is set before the call so that a failed open is not repeated for each property.
            if (!objectBuilt) {
                objectBuilt = true;
                GetObjectAt(holderIndex, object);
            }
            int count = 0;
            if (kind == 0)
                AlembicMeshConverter::GetPositionCount(object, count);
            else if (kind == 1)
                AlembicMeshConverter::GetNormalCount(object, count);
            else
                AlembicMeshConverter::GetUVCount(object, count);
            entry->pointCount = count;
        }
        table.entries.Add(entry);
    }
}

// Null means the object has no reader or was not registered, as for a transform when the hierarchy
// is off.
AlembicObjectHolder* AlembicSceneImporter::FindHolder(const Abc::IObject& object) const
{
    const void* reader = object.getPtr().get();
    if (!reader)
        return nullptr;
    const auto* node = mHolderByReader.Find(reader);
    return node ? mHolders[node->value] : nullptr;
}

bool AlembicSceneImporter::GetObjectAt(int index, Abc::IObject& out) const
{
    if (index < 0 || index >= mHolders.GetCount())
        return false;
    // The holder keeps the object's reader: the object opened again from
    // its parent by name is that same reader, found here without a search.
    out = Abc::IObject(mHolders[index]->GetObjectReader(), Abc::ErrorHandler::kQuietNoopPolicy);
    return out.valid();
}

AlembicObjectHolder* AlembicSceneImporter::GetHolder(int index) const
{
    return index >= 0 && index < mHolders.GetCount() ? mHolders[index] : nullptr;
}

// Null for a bad index, but also for a good one whose table could not be allocated.
const AlembicChannelTable* AlembicSceneImporter::GetChannelTable(int index) const
{
    return index >= 0 && index < mChannelTables.GetCount() ? mChannelTables[index] : nullptr;
}

// Validity is tested first, since the other calls need a real property. Fifty equal samples are
// constant and make no channel.
bool AlembicIsChannelProperty(const Abc::ISimpleProperty& property)
{
    return property.valid() && !property.isConstant() && property.getNumSamples() > 1;
}

// The match is exact and case-sensitive: "uv" or "p" gives 5.
int AlembicChannelKindOfName(const std::string& name)
{
    if (name == "P")
        return 0;
    if (name == "N")
        return 1;
    if (name == "U")
        return 2;
    return 5;
}

void ShutdownAlembicLibraries()
{
}
