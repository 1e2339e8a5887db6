#pragma once

// Writer of 3D Studio 3DS files: the scene's nodes become toolkit records
// (meshes, materials, lights, cameras, keyframer nodes) in a database that
// the toolkit writes. The scene is Y-up, the file Z-up.

#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_time.h"
#include "scene/core/zev_time_span.h"
#include "scene/core/zev_vector.h"
#include "scene/io/zev_file_writer.h"
#include "scene/io/zev_name_renamer.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class KFCurve;
class ZevAnimCurve;
class ZevAnimLayer;
class ZevAnimStack;
class ZevCamera;
class ZevLight;
class ZevMesh;
class ZevNode;
class ZevScene;
class ZevSurfaceMaterial;
struct ThreeDsCamera;
struct ThreeDsCameraMotion;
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
struct ZevWriterCreation;

// Names cut to the format's limits, unique among the names recorded so far.
class ThreeDsNameRenamer : public ZevUniqueNameRenamer {
public:
    ThreeDsNameRenamer() = default;
    ~ThreeDsNameRenamer() override;

    void Clear() override;
    // The current name renamed with the limit 10.
    bool Rename(ZevObjectName& name) override;
    ZevNameRenamer* Clone() override;

    // Removes a name space, cuts to the limit, adds a clash suffix; true
    // when a suffix was added.
    bool RenameToLimit(ZevString& name, int limit);

private:
    bool IsRecorded(const ZevString& name) const;
    std::unordered_set<std::string> mNames;
    // Per clashing base and limit, the first count not yet known taken:
    // names are only ever added, so the counts below it stay taken.
    std::unordered_map<std::string, int> mNextCounts;
};

// Everything up to and including the first "::" removed.
void ThreeDsStripNameSpace(ZevString& name);
// Cut to at most length characters.
void ThreeDsCutName(ZevString& name, int length);
// An 8.3 form of a file name longer than 12 characters; true when the name
// was left alone.
bool ThreeDsShortenFileName(ZevString& name);

// The axis conversions from the scene's Y-up to the file's Z-up.
ZevVector4 ThreeDsToZUp(const ZevVector4& position);
ZevVector4 ThreeDsSwapYZ(const ZevVector4& scale);
ZevVector4 ThreeDsConvertRotation(const ZevVector4& rotation);

// Declares the writer's options under "Export|AdvOptGrp|FileFormat|Max_3ds".
void ThreeDsDeclareExportOptions(ZevIOSettings& settings);

class ThreeDsFileWriter : public ZevFileWriter {
public:
    ThreeDsFileWriter(ZevManager& manager, int id, ZevStatus& status);
    ~ThreeDsFileWriter() override;

    static ZevFileWriter* Create(const ZevWriterCreation& creation);

    using ZevFileWriter::FileCreate;
    bool FileCreate(const char* fileName) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetWriteOptions() override;
    bool Write(ZevDocument* document) override;
    bool PreprocessScene(ZevScene& scene) override;
    bool PostprocessScene(ZevScene& scene) override;

    bool BeginExport();
    bool FinishExport();

    // Node walk.
    void ExportNode(ZevNode* node);
    ThreeDsLight* ExportOmniLight(ZevLight* light, const ZevVector4& translation, const char* name);
    ThreeDsLight* ExportSpotLight(ZevLight* light, const ZevVector4& translation, const ZevVector4& rotation,
                                  const char* name);
    ThreeDsCamera* ExportCamera(ZevCamera* camera, const ZevVector4& translation, const char* name);

    // Materials and texture files.
    ThreeDsMaterial* ExportMaterial(ZevMesh* mesh, int material, int texture, int secondTexture);
    // True when the picture is (or already was) beside the file. One that
    // cannot be put there refuses the write (RefuseBesideFile).
    bool CopyTextureFile(const char* path);

    // Keyframer.
    ThreeDsObjectMotion* ExportObjectMotion(ZevNode* node);
    ThreeDsOmniLightMotion* ExportOmniLightMotion(ZevNode* node);
    ThreeDsSpotLightMotion* ExportSpotLightMotion(ZevNode* node);
    ThreeDsCameraMotion* ExportCameraMotion(ZevNode* node);
    static void SamplePositionTrack(ThreeDsKeyHeader* keys, ThreeDsPoint* values, KFCurve* x, KFCurve* y, KFCurve* z,
                                    uint32_t count);
    static void SampleRotationTrack(ThreeDsKeyHeader* keys, ThreeDsRotationValue* values, KFCurve* x, KFCurve* y,
                                    KFCurve* z, uint32_t count);
    static void SampleScaleTrack(ThreeDsKeyHeader* keys, ThreeDsPoint* values, KFCurve* x, KFCurve* y, KFCurve* z,
                                 uint32_t count);
    static void SampleColorTrack(ThreeDsKeyHeader* keys, ThreeDsPoint* values, KFCurve* x, KFCurve* y, KFCurve* z,
                                 uint32_t count);
    static void SampleFloatTrack(ThreeDsKeyHeader* keys, float* values, KFCurve* curve, uint32_t count);

    // Meshes.
    ThreeDsMeshObject* ExportMesh(ZevMesh* mesh, const ZevVector4& translation, const ZevVector4& rotation,
                                  const ZevVector4& scaling, const char* name);
    ZevMesh* SplitPolygonVertexUVs(ZevMesh* mesh);

    double GetMasterScaleFactor() const { return mMasterScaleFactor; }

private:
    // The node's frame count: its animation interval's stop at 30 frames
    // per second plus 1 with animation, else 1.
    uint32_t FrameCount(ZevNode* node);
    // The animation interval of every node under the root node and of the
    // nodes below it, gathered in one pass from the leaves up: asking each
    // node for its own would walk every subtree once per ancestor.
    void GatherSubtreeIntervals();
    void TransformAtTimeZero(ZevNode* node, ZevVector4& translation, ZevVector4& rotation, ZevVector4& scaling);
    void ParentName(ZevNode* node, char* buffer, bool objectRecord) const;
    // The node the 3DS reader puts above everything: "Zev_Root" under the
    // scene's root, without attribute, carrying only a uniform scale. Nodes
    // of that name other readers make (turned, moved) are ordinary nodes.
    bool IsReaderReferenceNode(const ZevNode* node) const;
    // The record's name (10 characters) and parent name fields.
    void NameRecord(ZevNode* node, char* name, char* parent, bool objectRecord) const;
    // A mesh too large for the format: the export fails naming the node.
    void RefuseMesh(const char* name, const char* what);
    // A picture that cannot be put at the path beside the file: the export
    // fails naming it and why, the file system's reason or `otherwise`.
    void RefuseBesideFile(const char* path, const char* otherwise);

    bool mTexture = true;
    bool mMaterial = true;
    bool mAnimation = true;
    bool mMesh = true;
    bool mLight = true;
    bool mCamera = true;
    bool mAmbientLight = true;
    bool mTextureUVByPolygon = true;
    bool mReferenceNode = true;
    bool mRescaling = true;

    ThreeDsFile* mFile = nullptr;
    ThreeDsDatabase* mDatabase = nullptr;
    ThreeDsMeshSettings* mMeshSettings = nullptr;
    double mMasterScaleFactor = 1.0;
    int32_t mMeshCounter = 0;
    ZevAnimStack* mAnimStack = nullptr;
    ZevAnimLayer* mAnimLayer = nullptr;
    ZevScene* mScene = nullptr;
    ZevNode* mRootNode = nullptr;
    ZevTime mAnimationStart;
    ZevTime mAnimationStop;
    bool mAnimationFlag = true;
    std::unordered_map<const ZevNode*, ZevTimeSpan> mSubtreeIntervals;
    ZevString mFileName;
    // Short texture names given in this export, by source path.
    ZevArray<ZevString*> mTextureSources;
    ZevArray<ZevString*> mTextureShortNames;
    // A mesh the format cannot hold, or a picture that cannot be put
    // beside the file, refuses the write; its status says which.
    bool mMeshRefused = false;
    // The pictures this write copied beside the file, taken away again
    // when it fails.
    std::vector<std::string> mCopiedTextures;
    int mFallbackNames = 0;
    // The name each material record of this write took, by the material it
    // stands for (null for none): a textured one is named after its mesh
    // and textures, which is said.
    std::unordered_map<const ZevSurfaceMaterial*, std::vector<std::string>> mWrittenMaterials;
    // One-key curves standing for still channels, handed from node to node
    // instead of made and freed for each (with their key blocks).
    ZevArray<KFCurve*> mSpareFixedCurves;

    friend class ThreeDsTextureNames;
};
