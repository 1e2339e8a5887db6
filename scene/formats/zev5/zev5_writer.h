#pragma once

// Writes a scene as ZEV 5 content: every object a top-level block of its
// own kind, animation per take as curve-node channels. Used nested, to
// store a character pose's scene in a file another writer holds open, and
// for files of its own (version 5800, legacy layout).

#include "scene/core/zev_sorted_map.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_time.h"
#include "scene/io/zev_file_writer.h"

#include <cstdint>

class KFCurveNode;
class ZevAnimCurveNode;
class ZevAnimLayer;
class ZevCamera;
class ZevCharacter;
class ZevCluster;
class ZevControlSet;
class ZevDocument;
class ZevDocumentInfo;
class ZevExporter;
class ZevFileHeaderInfo;
class ZevGeometry;
class ZevIOSettings;
class ZevLight;
class ZevFieldFile;
class ZevIOSettings;
class ZevMarker;
class ZevMesh;
class ZevNode;
class ZevNodeAttribute;
class ZevNurbs;
class ZevObject;
class ZevPatch;
class ZevScene;
class ZevShape;
class ZevSkeleton;
class ZevStream;
class ZevStreamFieldFile;
class ZevSurfaceMaterial;
class ZevTexture;
class ZevThumbnail;

class Zev5SceneWriter : public ZevFileWriter {
public:
    // The IO settings are the exporter's (none without an exporter).
    Zev5SceneWriter(ZevManager& manager, ZevExporter* exporter, int pluginId, ZevStatus& status);
    ~Zev5SceneWriter() override;

    // 1 binary (the default), 2 encrypted binary, anything else ASCII.
    void SetFileMode(int mode) { mFileMode = mode; }

    bool FileCreate(const char* fileName) override;
    bool FileCreate(ZevStream* stream, void* streamData) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetWriteOptions() override { return true; }
    bool Write(ZevDocument* document) override;
    bool PreprocessScene(ZevScene& scene) override;
    bool PostprocessScene(ZevScene& scene) override;
    void SetProgressHandler(ZevProgressReporter*) override {}
    bool SupportsStreams() const override { return true; }
    // With a field file: writes into it (nested) and leaves it open after
    // the last block; without one: into the writer's own, then the summary.
    // Only the file layer's field files can be written to.
    virtual bool WriteToFieldFile(ZevDocument* document, ZevFieldFile* fieldFile);

    // A pose scene holding poses again is written at most this deep.
    static constexpr int kMaxPoseNesting = 8;

    // ---- summary, scene info, thumbnail, password
    bool WriteSummary(ZevScene& scene, int mediaCount);
    void WriteSceneInfo(ZevDocumentInfo* info);
    bool WriteThumbnail(const ZevThumbnail* thumbnail);
    void WritePassword();

    // ---- takes
    bool WriteTakes(ZevScene& scene);

    // ---- models and node attributes
    void WriteModels(ZevNode& node);
    void WriteModelHeader(ZevNode& node);
    void WriteDisplay(ZevNode& node);
    void WriteCulling(ZevNode& node);
    void WriteLimits(ZevNode& node);
    void WriteLookAt(ZevNode& node);
    void WriteAnimatedProperties(ZevNode& node);
    void WriteNodeAttribute(ZevNode& node);
    void WriteModelDefaultChannels(ZevNode& node);
    void WriteChildren(ZevNode& node);
    void WriteProperties(ZevObject& object);
    void WriteCamera(ZevCamera& camera, bool producer);

    // ---- geometry, textures, materials, links, shapes
    void PrepareLegacyShapeChannels(ZevNode& node);
    void ReleaseLegacyShapeChannels(ZevNode& node);
    void CollectAnimatedChannels(ZevScene& scene);
    void ReleaseAnimatedChannels();
    void WriteMesh(ZevMesh& mesh);
    void WriteNurbs(ZevNurbs& nurbs);
    void WritePatch(ZevPatch& patch);
    void WriteTexture(ZevTexture& texture);
    void WriteMaterial(ZevSurfaceMaterial& material);
    void WriteLink(ZevCluster& cluster);
    void WriteShape(ZevShape& shape, const char* shapeName, ZevGeometry& geometry);

    // ---- media, switcher, gobos, characters, poses, constraints, settings
    int WriteMedia(ZevScene& scene, bool embed);
    bool WriteMediaFile(const char* path, bool embed);
    void WriteCameraSwitcher(ZevScene& scene);
    void WriteGoboManager(ZevScene& scene);
    void WriteCharacters(ZevScene& scene);
    void WriteSceneGenericPersistence(ZevScene& scene);
    void WriteCharacterPoses(ZevScene& scene);
    void WritePoses(ZevScene& scene);
    void WriteConstraints(ZevScene& scene);
    void WriteGlobalLightSettings(ZevScene& scene);
    void WriteRendererSettings(ZevScene& scene);

private:
    bool CreateFieldFile();
    ZevFileHeaderInfo* HeaderInfo(ZevFileHeaderInfo& fallback) const;
    bool Option(const char* name, bool defaultValue) const;
    // True when the step left the status clear; otherwise the status
    // becomes "Out of disk space" for a stream failure, keeping the step's
    // own code and text for anything else.
    bool StepSucceeded();
    bool StreamFailed() const;

    void WriteModelsAnimation(ZevNode& node, ZevAnimLayer* layer);
    void WriteObjectAnimation(ZevObject& object, ZevAnimLayer* layer, const char* kind, bool scaleShininess);
    void WriteAnimationChannels(KFCurveNode& temporary, bool scaleShininess);
    int CurveVersion() const;

    void WriteNull(ZevNodeAttribute* attribute);
    void WriteMarker(ZevNode& node, ZevMarker& marker);
    void WriteSkeleton(ZevSkeleton& skeleton);
    void WriteLight(ZevLight& light);
    void WriteGeometryContents(ZevGeometry& geometry);
    void WriteGeometryLayers(ZevGeometry& geometry);
    void WriteLayerTextureInfo(ZevGeometry& geometry, int layerIndex, bool isMesh);

    void WriteCharacter(ZevScene& scene, ZevCharacter& character);
    void WriteCharacterGroupLinks(ZevCharacter& character, int group, ZevScene& scene, bool defaultsAllowed,
                                  bool modelAndNameOnly);
    void WriteCharacterLink(ZevCharacter& character, int nodeId, ZevScene& scene, bool defaultsAllowed,
                            bool modelAndNameOnly);
    void WriteCharacterParameters(ZevCharacter& character);
    void WriteControlSet(ZevControlSet& controlSet, ZevScene& scene);

    ZevExporter* mExporter;

    ZevStreamFieldFile* mFieldFile = nullptr;
    // The file's name as the caller gave it to FileCreate.
    ZevString mGivenFileName;
    bool mOwnsFieldFile = false;
    int mFileMode = 1;
    // Object to its animated-channel flag bits (kept in the value itself).
    // The take whose channels are being written (empty outside the takes).
    ZevString mWritingTake;
    ZevSortedPointerMap mTextureChannels{20};
    ZevSortedPointerMap mMaterialChannels{20};
};

struct ZevWriterCreation;

// The writer slot of the built-in plug-ins: a writer deleted with delete.
ZevFileWriter* Zev5CreateSceneWriter(const ZevWriterCreation& creation);
// The nested write behind the exporter's field-file export; the writer is
// one the slot above made.
bool Zev5WriteSceneToFieldFile(ZevFileWriter& writer, ZevDocument* document, ZevFieldFile& file);
// The ambient, fog and shadow-plane blocks of the scene's light settings,
// as the ZEV 5 and ZEV 6 settings carry them.
void Zev5WriteLightSettingsBlocks(ZevStreamFieldFile& file, ZevScene& scene);
// Writes a character pose's scene into the open field file the way a
// nested scene is written: through an exporter, with the nine content
// options off around it and restored after. False, with the status set,
// when the export fails or pose scenes nest too deeply.
bool Zev5ExportPoseScene(ZevManager& manager, ZevIOSettings* settings, ZevScene& poseScene, ZevFieldFile& file,
                         ZevStatus& status);
