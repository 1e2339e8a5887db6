#pragma once

// The toolkit's read-only handle on one Alembic archive: opens it, registers
// every object it can import, builds each object's table of animated
// properties (the cache channels), imports the archive into a scene, and
// reads channels by name for the cache object. It is also the reader
// plug-in's back end. One thread uses one importer.

#include "scene/core/zev_array.h"
#include "scene/core/zev_map.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_time.h"
#include "scene/formats/alembic/archive/alembic_archive.h"
#include "scene/formats/alembic/import/alembic_corner_order.h"
#include "scene/formats/alembic/import/alembic_transforms.h"
#include "scene/formats/alembic/reader/abc_scene_import_backend.h"

#include <cstdint>
#include <string>

class AlembicMaterialConverter;
class AlembicMeshConverter;
class AlembicObjectHolder;
class AlembicSceneImporter;
class ZevCache;
class ZevGeometry;
class ZevNode;
class ZevObject;
class ZevScene;

struct AlembicArchiveInfo {
    ZevString writerApplication;
    ZevString alembicVersion;
    int archiveVersion = 0;
    ZevString dateWritten;
    ZevString userDescription;
};

// One animated property of one object.
struct AlembicChannelEntry {
    int propertyIndex = 0;
    bool isArray = false;
    ZevString name;
    int elementSize = 0;
    int extent = 0;
    int pointCount = 0;
    bool isFloat = false;
    // 0 positions, 1 normals, 2 UVs, 5 any other property.
    int kind = 5;
};

struct AlembicChannelTable {
    AlembicSceneImporter* importer = nullptr;
    ZevArray<AlembicChannelEntry*> entries;
    AlembicObjectHolder* holder = nullptr;
};

struct AlembicChannelHandle {
    int objectIndex = 0;
    int channelIndex = -1;
    // Kept between reads: the object as a mesh (invalid for other
    // objects), and the world matrix of the last baked read with the time
    // it was taken at.
    bool meshOpened = false;
    zev_alembic::AbcGeom::IPolyMesh mesh;
    bool hasWorld = false;
    double worldSeconds = 0.0;
    AlembicWorldMatrix world;
    // The mesh's corners as the import made them (at time 0), taken at the
    // first normals read: normals per archive corner are moved onto them.
    bool cornersOrdered = false;
    AlembicCornerOrder corners;
};

class AlembicSceneImporter : public AbcSceneImportBackend {
public:
    // keepHierarchy: transforms become nodes; otherwise geometry is baked
    // into world space under the root.
    explicit AlembicSceneImporter(bool keepHierarchy);
    ~AlembicSceneImporter() override;
    AlembicSceneImporter(const AlembicSceneImporter&) = delete;
    AlembicSceneImporter& operator=(const AlembicSceneImporter&) = delete;

    // False for a null or empty name, an unreadable archive, or a second,
    // different file on an open importer; true at once for the same file.
    bool Open(const char* fileName, int ogawaStreams) override;
    bool IsOpen() const override;
    // Why the last open failed, as the archive layer said it ("" when none).
    const char* GetOpenError() const override { return mOpenError.Buffer(); }
    // The reader plug-in's name for Import.
    bool ImportScene(ZevScene& scene) override { return Import(&scene); }

    bool Import(ZevScene* scene);
    bool ImportObject(const zev_alembic::Abc::IObject& object, ZevNode* parentNode, ZevScene* scene);
    ZevObject* CreateNodeForObject(const zev_alembic::Abc::IObject& object, ZevNode* parentNode, ZevScene* scene);
    ZevGeometry* CreateGeometryAttribute(ZevNode* node, const zev_alembic::Abc::IObject& object, ZevScene* scene,
                                         double seconds);
    void AssignMaterial(AlembicObjectHolder* holder);

    bool GetArchiveInfo(AlembicArchiveInfo& out) const;
    int GetCoreType() const { return mCoreType; }
    const char* GetFileName() const { return mFileName.Buffer(); }
    bool GetKeepHierarchy() const { return mKeepHierarchy; }

    bool IsMaterialObject(const zev_alembic::Abc::ObjectHeader& header) const;
    bool IsXformObject(const zev_alembic::Abc::ObjectHeader& header) const;
    bool IsGeometryObject(const zev_alembic::Abc::ObjectHeader& header) const;
    bool IsImportedObject(const zev_alembic::Abc::ObjectHeader& header) const;

    // Found through an index on the object's reader, not a scan.
    AlembicObjectHolder* FindHolder(const zev_alembic::Abc::IObject& object) const;
    bool GetObjectAt(int index, zev_alembic::Abc::IObject& out) const;
    int GetHolderCount() const { return mHolders.GetCount(); }
    AlembicObjectHolder* GetHolder(int index) const;
    const AlembicChannelTable* GetChannelTable(int index) const;

    // Cache channels: "<object full name>[<property name>]".
    bool GetChannelIndex(const char* name, int& index);
    int GetChannelCount() const;
    bool GetChannelName(int index, ZevString& name);
    int GetChannelSampleCount(int index);
    void GetAnimationRange(int index, ZevTime& start, ZevTime& end);
    int GetChannelElementSize(int index);
    int GetChannelExtent(int index);
    int GetChannelPointCount(int index);
    bool IsChannelFloat(int index);
    // 0 positions, 1 normals, 2 UVs; 5 for other properties and bad indices.
    int GetChannelKind(int index);
    // count is in elements (points, normals or UVs) and must match the data
    // at that time.
    bool ReadChannel(int index, float* buffer, int count, const ZevTime& time);
    // The split at the last brackets; GetChannelIndex also tries the others
    // when that one names no channel.
    static void SplitChannelName(const char* name, ZevString& objectName, ZevString& propertyName);
    int ResolveChannel(int index);
    int GetCurrentObject() const { return mCurrentObject; }

private:
    void RegisterObjects();
    void RegisterObject(const zev_alembic::Abc::IObject& object);
    void BuildChannelTable(AlembicChannelTable& table, int holderIndex);
    // The entry of a resolved index: null when c is out of range; n is the
    // current table's entry count. False when nothing was looked up yet.
    bool Resolve(int index, int& channel, int& entryCount);
    const AlembicChannelEntry* ResolvedEntry(int index);
    // The entry of the object's table named so, or -1.
    int FindChannel(int object, const ZevString& propertyName) const;
    // The object and channel a channel name stands for, whichever of its
    // brackets close the object name; false when it names no object.
    bool FindChannelByName(const char* name, int& object, int& channel) const;

    zev_alembic::Abc::IArchive mArchive;
    int mCoreType = 2;
    ZevString mFileName;
    bool mKeepHierarchy = true;
    ZevNode* mRootNode = nullptr;
    int mCurrentObject = -1;
    AlembicArchiveInfo mArchiveInfo;
    ZevCache* mCache = nullptr;
    bool mDestroyCache = true;
    AlembicMaterialConverter* mMaterialConverter = nullptr;
    AlembicMeshConverter* mMeshConverter = nullptr;
    ZevArray<AlembicObjectHolder*> mHolders;
    ZevRedBlackTree<ZevString, int> mNameIndex;
    ZevRedBlackTree<AlembicObjectHolder*, ZevNode*> mNodeMap;
    ZevArray<AlembicChannelTable*> mChannelTables;
    ZevArray<AlembicChannelHandle*> mChannelHandles;
    // Object reader to the first holder of it; (object, channel) to handle.
    ZevRedBlackTree<const void*, int> mHolderByReader;
    ZevRedBlackTree<int64_t, int> mHandleByChannel;
    ZevString mOpenError;
};

// A property that changes over more than one sample: a channel, and a
// deformer's source.
bool AlembicIsChannelProperty(const zev_alembic::Abc::ISimpleProperty& property);

// The kind of a channel (and a deformer's channel type) by property name:
// "P" 0, "N" 1, "U" 2, anything else 5.
int AlembicChannelKindOfName(const std::string& name);

// No HDF5 is linked: nothing to shut down. Kept for the toolkit's clean-up.
void ShutdownAlembicLibraries();
