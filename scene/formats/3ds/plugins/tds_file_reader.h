#pragma once

// Reader of 3D Studio 3DS files. The toolkit loads the whole chunk
// database; the reader gathers its records (meshes, materials, lights,
// cameras, keyframer nodes) into arrays and builds the scene from them:
// attributes from the object records, nodes and their hierarchy from the
// keyframer, joined by name.

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_array.h"
#include "scene/core/zev_sorted_map.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_vector.h"
#include "scene/io/zev_file_reader.h"

#include <cstdint>
#include <vector>

class ZevAnimCurveNode;
class ZevAnimLayer;
class ZevAnimStack;
class ZevCamera;
class ZevFileTexture;
class ZevLight;
class ZevMarker;
class ZevMesh;
class ZevNode;
class ZevScene;
class ZevSurfaceMaterial;
class ZevTimeSpan;
struct ThreeDsCamera;
struct ThreeDsCameraMotion;
struct ThreeDsChunk;
struct ThreeDsDatabase;
struct ThreeDsFile;
struct ThreeDsKeyHeader;
struct ThreeDsLight;
struct ThreeDsMaterial;
struct ThreeDsMeshObject;
struct ThreeDsMeshSettings;
struct ThreeDsObjectMotion;
struct ThreeDsOmniLightMotion;
struct ThreeDsPoint;
struct ThreeDsRotationValue;
struct ThreeDsSpotLightMotion;
struct ZevReaderCreation;

// The file textures of a material's first two maps; null when absent.
struct ThreeDsTexturePair {
    ZevFileTexture* first;
    ZevFileTexture* second;
};

// One copy of a 3DS vertex in the smoothing split: the control point it
// becomes, the vertex it copies (-1 while unclaimed) and the smoothing
// groups of the faces sharing it (all bits while unclaimed).
struct ThreeDsVertexVariant {
    int32_t controlPoint;
    int32_t vertex;
    uint32_t groups;
};

// A mesh of one mesh record with one node pivot subtracted.
struct ThreeDsPivotCopy {
    int meshIndex;
    double pivot[3];
    ZevMesh* mesh;
};

// A curve node a keyframer track made, with the node or attribute whose
// property it drives.
struct ThreeDsTrackCurveNode {
    ZevAnimCurveNode* curveNode;
    ZevObject* owner;
};

// The first file texture connected to the scene with that name, or null.
ZevFileTexture* ThreeDsFindFileTexture(ZevScene* scene, const char* name);

// A mesh record's placement (MESH_MATRIX, rows the images of the axes, then
// the origin) in the file's Z-up frame; a degenerate one counts as identity.
ZevAffineMatrix ThreeDsMeshPlacement(const float* localMatrix);

class ThreeDsFileReader : public ZevFileReader {
public:
    ThreeDsFileReader(ZevManager& manager, int id, ZevStatus& status);
    ~ThreeDsFileReader() override;

    static ZevFileReader* Create(const ZevReaderCreation& creation);

    using ZevFileReader::FileOpen;
    bool FileOpen(const char* fileName) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetReadOptions(bool parseFileAsNeeded = true) override;
    bool Read(ZevDocument* document) override;

    virtual bool BuildScene(ZevScene* scene);
    virtual bool CreateNodeAttributes();

    // Reads from a toolkit record already open for reading (a file in
    // memory, say), taken over as if FileOpen had opened it.
    bool FileOpenRecord(ThreeDsFile* record, const char* fileName);

    // Releases the database, mesh settings, material-name table and every
    // toolkit file; false when a toolkit error is pending.
    bool ReleaseDatabase();

    // Scene build.
    bool SetupCamera(ThreeDsCamera* record, ZevCamera* camera);
    bool CreateNodes();
    bool LinkObjectNodes(ZevScene* scene);
    bool LinkOmniLightNodes(ZevScene* scene);
    bool LinkSpotLightNodes(ZevScene* scene);
    bool LinkCameraNodes(ZevScene* scene);
    bool SetPointLightType(ZevLight* light);
    bool SetSpotLightType(ThreeDsLight* record, ZevLight* light);
    bool AttachToNamedParent(ZevNode* node, const char* parentName);

    // Materials and textures.
    bool ImportMaterials();

    // Keyframer tracks.
    bool AnimateObjectNodes();
    bool AnimateOmniLightNodes();
    bool AnimateSpotLightNodes();
    bool AnimateCameraNodes();
    bool ImportPositionTrack(ZevNode* node, uint32_t count, const ThreeDsKeyHeader* keys, const ThreeDsPoint* values);
    bool ImportRotationTrack(ZevNode* node, uint32_t count, const ThreeDsKeyHeader* keys,
                             const ThreeDsRotationValue* values);
    bool ImportScaleTrack(ZevNode* node, uint32_t count, const ThreeDsKeyHeader* keys, const ThreeDsPoint* values);
    bool ImportColorTrack(ZevNode* node, uint32_t count, const ThreeDsKeyHeader* keys, const ThreeDsPoint* values);
    bool ImportHotspotTrack(ZevNode* node, uint32_t count, const ThreeDsKeyHeader* keys, const float* values);
    bool ImportFovTrack(ZevNode* node, uint32_t count, const ThreeDsKeyHeader* keys, const float* values);
    bool ImportRollTrack(ZevNode* node, uint32_t count, const ThreeDsKeyHeader* keys, const float* values);

    // Mesh geometry.
    bool BuildMesh(ThreeDsMeshObject* record, ZevMesh* mesh);

private:
    // Widens the span by the curve nodes the tracks made that the scene's
    // root finds in its subtree (on its nodes and their attributes), as its
    // GetAnimationInterval over the take's layer would; false when the
    // layer is not the stack's first, which the root's walk must answer.
    bool WidenByTrackCurves(ZevScene* scene, ZevTimeSpan& span) const;
    // Gathers every record the build needs; false when a toolkit error is
    // pending (the status then holds its text).
    bool GatherRecords();
    bool ToolkitFailed();
    // Says the toolkit's read notes: what the read took otherwise than the
    // file's counts and lengths say, chunks it passed over, and keyframer
    // nodes and objects whose names do not meet.
    void SayReadNotes();
    template <typename Record>
    bool ReadRecords(ZevArray<Record*>& records, uint32_t count, void (*get)(ThreeDsDatabase*, uint32_t, Record**));
    template <typename Motion, typename Source, typename Init>
    bool MakeNodeRecords(ZevArray<Motion*>& records, const ZevArray<Source*>& sources, Init init);
    void FreeRecords();
    void DestroyUnheldAttributes();
    void FreeTexturePairs();
    // The mesh being built fails: status code 4 with the toolkit's text
    // for invalid data; for a face naming a point the object lacks (face
    // 0 or more), followed by the object, its FACE_ARRAY and the face with
    // their bytes, which a note says too.
    void SetMeshFailure(const ThreeDsMeshObject* record = nullptr, int face = -1);
    // Material group entries naming a face the object lacks name nothing
    // the build can give a material, and are passed over: each group
    // holding some is said once, with its first such entry and their bytes.
    static void SayGroupEntriesPastFaces(ThreeDsChunk* faceArray, const ThreeDsMeshObject& record);
    ZevNode* TopNode() const;
    // Puts the mesh of record `meshIndex` on the node with the pivot
    // subtracted; a mesh already holding another pivot is copied first.
    ZevMesh* MeshForPivot(int meshIndex, const double pivot[3]);
    void ConnectMeshMaterials(int meshIndex, ZevNode* node, ZevMesh* mesh);
    // The meshes no keyframer node took (meshTaken false), each in a node of
    // its own name placed by its mesh matrix; said.
    void KeepMeshesNoNodeNames(const std::vector<bool>& meshTaken);
    // A node no keyframer node places takes its object record's placement
    // and values as static values: a mesh's node where its mesh matrix puts
    // it; a light's or camera's node (and target node) at the record's
    // position (and target), with its colour, hotspot, field of view, roll.
    void PlaceMeshNode(ZevNode* node, const ThreeDsMeshObject* record);
    void PlaceOmniLightNode(ZevNode* node, const ThreeDsLight& light);
    void PlaceSpotLightNode(ZevNode* node, ZevNode* target, const ThreeDsLight& light);
    void PlaceCameraNode(ZevNode* node, ZevNode* target, const ThreeDsCamera& camera);

    // Options.
    bool mTexture = true;
    bool mMaterial = true;
    bool mAnimation = true;
    bool mMesh = true;
    bool mLight = true;
    bool mCamera = true;
    bool mFilter = true;
    bool mAmbientLight = true;
    bool mSmoothGroups = true;
    bool mReferenceNode = true;
    bool mRescaling = true;

    ThreeDsFile* mFile = nullptr;
    ThreeDsDatabase* mDatabase = nullptr;
    ThreeDsMeshSettings* mMeshSettings = nullptr;
    double mScaleFactor = 1.0;
    float mAmbientColor[3] = {0.0f, 0.0f, 0.0f};
    // The solid background colour, read with the records: the build runs
    // after the database is gone.
    ZevDouble3 mBackground = ZevDouble3(0.0, 0.0, 0.0);

    ZevArray<ThreeDsMeshObject*> mMeshRecords;
    // Per mesh record, the file byte of its FACE_ARRAY chunk, kept for the
    // build, which runs after the database is gone; kNoFaceArray for none.
    static constexpr uint32_t kNoFaceArray = 0xFFFFFFFFu;
    ZevArray<uint32_t> mFaceArrayPlaces;
    ZevArray<ZevMesh*> mMeshes;
    // Per mesh record: the materials its groups named, in face-index order.
    ZevArray<ZevArray<ZevSurfaceMaterial*>*> mMeshMaterials;
    // The meshes handed to object nodes, one per mesh record and pivot.
    ZevArray<ThreeDsPivotCopy> mPivotCopies;
    // Per mesh record, its entries in mPivotCopies in order.
    std::vector<std::vector<int>> mPivotCopiesOfMesh;
    // The mesh record BuildMesh is building, when the attribute pass says.
    int mMeshBeingBuilt = -1;

    ZevArray<ThreeDsObjectMotion*> mObjectNodeRecords;
    ZevArray<ZevNode*> mObjectNodes;
    // Nodes of meshes no keyframer node names; linked under the top node.
    ZevArray<ZevNode*> mKeptMeshNodes;
    // Whether the node records of a kind came from the keyframer, or were
    // made one per object for a keyframer without nodes of that kind (record
    // i then stands for object i).
    bool mObjectNodesFromKeyframer = false;
    bool mOmniLightNodesFromKeyframer = false;
    bool mSpotLightNodesFromKeyframer = false;
    bool mCameraNodesFromKeyframer = false;

    ZevScene* mScene = nullptr;
    ZevAnimStack* mAnimStack = nullptr;
    ZevAnimLayer* mAnimLayer = nullptr;
    ZevNode* mReferenceNodeObject = nullptr;
    // The curve nodes the tracks made, in the layer, in order.
    ZevArray<ThreeDsTrackCurveNode> mTrackCurveNodes;
    ZevString mFileName;

    ZevArray<ThreeDsMaterial*> mMaterials;
    ZevSortedNameMap* mMaterialNames = nullptr;

    ZevArray<ThreeDsLight*> mOmniLightRecords;
    ZevArray<ZevLight*> mOmniLights;
    ZevArray<ThreeDsOmniLightMotion*> mOmniLightNodeRecords;
    ZevArray<ZevNode*> mOmniLightNodes;
    // Per light node, the light record it names (-1: none).
    std::vector<int> mOmniLightOfNode;

    ZevArray<ThreeDsLight*> mSpotLightRecords;
    ZevArray<ZevLight*> mSpotLights;
    ZevArray<ZevMarker*> mSpotLightTargets;
    ZevArray<ThreeDsSpotLightMotion*> mSpotLightNodeRecords;
    ZevArray<ZevNode*> mSpotLightNodes;
    ZevArray<ZevNode*> mSpotLightTargetNodes;
    std::vector<int> mSpotLightOfNode;

    ZevArray<ThreeDsCamera*> mCameraRecords;
    ZevArray<ZevCamera*> mCameras;
    ZevArray<ZevMarker*> mCameraTargets;
    ZevArray<ThreeDsCameraMotion*> mCameraNodeRecords;
    ZevArray<ZevNode*> mCameraNodes;
    ZevArray<ZevNode*> mCameraTargetNodes;

    ZevArray<ThreeDsTexturePair*> mTexturePairs;
};
