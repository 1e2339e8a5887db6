#pragma once

// The writer of ZEV 7 files (versions 7100 to 7500) as binary records,
// ASCII text or enciphered binary: the header, then the Documents,
// References, Definitions, Objects, Connections and Takes sections of a
// document, usually a scene.

#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"
#include "scene/io/zev_file_writer.h"

#include <cstdint>
#include <vector>

class ZevBoundary;
class ZevCharacterPose;
class ZevProperty;
class ZevPose;
class ZevSelectionNode;
class ZevSelectionSet;
class ZevCharacter;
class ZevConstraint;
struct ZevCharacterLink;
class ZevCamera;
class ZevCameraStereo;
class ZevCameraSwitcher;
class ZevClassId;
class ZevExporter;
class ZevGeometry;
class ZevGeometryBase;
class ZevLayerContainer;
class ZevLight;
class ZevLine;
class ZevMesh;
class ZevNode;
class ZevNodeAttribute;
class ZevNurbs;
class ZevNurbsCurve;
class ZevNurbsSurface;
class ZevPatch;
class ZevSkeleton;
class ZevSortedPointerMap;
class ZevTrimNurbsSurface;
class ZevStreamFieldFile;
class ZevSurfaceMaterial;
class ZevFileTexture;
class ZevProceduralTexture;
class ZevImplementation;
class ZevBindingTable;
class ZevBindingTableBase;
class ZevBindingOperator;
class ZevLayeredTexture;
class ZevVideo;
class ZevThumbnail;
class ZevAudio;
class ZevContainer;
class ZevDocumentInfo;
class ZevAnimStack;
class ZevAnimLayer;
class ZevAnimCurveNode;
class ZevAnimCurve;
class ZevAudioLayer;
class ZevSceneReference;
class Zev7ChunkSource;
class ZevBlendShape;
class ZevBlendShapeChannel;
class ZevCache;
class ZevCluster;
class ZevGeometryWeightedMap;
class ZevShape;
class ZevSkin;
class ZevVertexCacheDeformer;
class Zev7CollectFilter;
struct Zev7WriteState;

class Zev7FileWriter : public ZevFileWriter {
public:
    // fileFormat: 0 ASCII, 1 binary, 2 enciphered binary.
    Zev7FileWriter(ZevManager& manager, ZevExporter* exporter, int fileFormat, int id, ZevStatus& status);
    ~Zev7FileWriter() override;

    using ZevFileWriter::FileCreate;
    bool FileCreate(const char* fileName) override;
    bool FileCreate(ZevStream* stream, void* streamData) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetWriteOptions() override;
    bool Write(ZevDocument* document) override;
    // The write driver; a given field file is borrowed for the write.
    bool Write(ZevDocument* document, ZevStreamFieldFile* file);
    bool PreprocessScene(ZevScene& scene) override;
    bool PostprocessScene(ZevScene& scene) override;
    void PluginWriteParameters(ZevObject& parameters) override;
    void SetProgressHandler(ZevProgressReporter* progress) override;
    bool SupportsStreams() const override { return true; }
    // The version the file is written in (7100..7500).
    int GetFileVersion() const;

    // ---- sections
    bool WriteHeader(ZevDocument* document);
    bool WriteDocuments(ZevDocument* document);
    bool WriteDocument(ZevDocument* document, bool isSubDocument);
    void CollectDocuments(ZevArray<ZevDocument*>& list, ZevDocument* document);
    bool WriteReferences(ZevDocument* document);
    void WriteDefinitions(ZevDocument* document);
    void CountDefinitions(ZevDocument* document);
    void SetDefinitionFlags();
    void WriteConnections(ZevDocument* document);
    void WriteObjectConnections(ZevDocument* document, ZevObject* object);
    void WriteTakes(ZevDocument* document);
    bool WriteGlobalSettings(ZevDocument* document);
    // Unique per object within one write; 0 for the written scene's root node.
    int64_t GetObjectId(const ZevObject* object);

    // ---- objects
    void WriteObjects(ZevDocument* document);
    bool WriteObjectHeader(ZevObject* object, const char* recordKind, const char* subtype);
    bool WriteObjectHeader(ZevObject* object, const char* recordKind);
    bool WriteGenericObjects(ZevDocument* document);
    bool WriteObjectsOfClass(const ZevClassId& classId, ZevDocument* document, const Zev7CollectFilter* filter = nullptr);
    void WriteAnimation(ZevDocument* document);

    // ---- models and node attributes
    // allNodes: every savable node through the class loop; else every node
    // of the document tree but the scene's root.
    bool WriteModels(ZevDocument* document, bool allNodes);
    bool WriteModel(ZevNode* node);
    bool WriteNodeAttribute(ZevNodeAttribute* attribute);
    bool WriteNodeAttributeContent(ZevNodeAttribute* attribute);
    bool WriteGenericNode(ZevObject* object);

    // ---- geometry
    bool WriteMesh(ZevMesh* mesh);
    bool WriteMeshSubdivision(ZevMesh* mesh);
    bool WriteMeshVertices(ZevMesh* mesh);
    bool WriteMeshPolygons(ZevMesh* mesh);
    bool WriteMeshEdges(ZevMesh* mesh);
    bool WriteGeometryLayers(ZevGeometryBase* geometry);
    bool WriteNurbs(ZevNurbs* nurbs);
    bool WriteNurbsSurface(ZevNurbsSurface* surface);
    bool WriteNurbsCurve(ZevNurbsCurve* curve);
    bool WriteTrimNurbsSurface(ZevTrimNurbsSurface* surface);
    bool WriteBoundary(ZevBoundary* boundary);
    bool WriteLine(ZevLine* line);
    bool WritePatch(ZevPatch* patch);
    bool WritePatchType(int type);

    // ---- layers and layer elements
    bool WriteLayerElementNormal(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
    bool WriteLayerElementBinormal(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
    bool WriteLayerElementTangent(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
    bool WriteLayerElementPolygonGroup(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
    bool WriteLayerElementColor(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
    bool WriteLayerElementUV(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
    bool WriteLayerElementSmoothing(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
    bool WriteLayerElementUserData(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
    bool WriteLayerElementVisibility(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
    bool WriteLayerElementEdgeCrease(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
    bool WriteLayerElementVertexCrease(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
    bool WriteLayerElementHole(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
    bool WriteLayerElementMaterial(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
    bool WriteLayers(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);

    // ---- shading objects
    bool WriteMaterial(ZevSurfaceMaterial* material);
    bool WriteTexture(ZevFileTexture* texture);
    bool WriteProceduralTexture(ZevProceduralTexture* texture);
    bool WriteImplementation(ZevImplementation* implementation);
    bool WriteBindingTable(ZevBindingTable* table);
    bool WriteBindingOperator(ZevBindingOperator* op);
    bool WriteLayeredTexture(ZevLayeredTexture* texture);

    // ---- media: videos, thumbnails, audio, containers
    // Every video of the document and its sub-documents, savable or not.
    bool WriteVideos(ZevDocument* document);
    // The record's content; false when embedding was asked and the media
    // file is missing.
    bool WriteVideo(ZevVideo* video, const char* absoluteFileName, bool embed);
    // False, and nothing written, without an image.
    bool WriteThumbnail(ZevThumbnail* thumbnail);
    // True also when nothing was written (no image).
    bool WriteThumbnailBlock(ZevThumbnail* thumbnail);
    bool WriteAudio(ZevAudio* audio);
    bool WriteContainer(ZevContainer* container);

    // ---- animation and scene information
    bool WriteAnimationStack(ZevAnimStack* stack);
    bool WriteAnimationLayer(ZevAnimLayer* layer);
    bool WriteAnimationCurveNode(ZevAnimCurveNode* curveNode);
    bool WriteAnimationCurve(ZevAnimCurve* curve);
    bool WriteAudioLayer(ZevAudioLayer* layer);
    bool WriteSceneReference(ZevSceneReference* reference);
    // Nothing for a null info.
    bool WriteSceneInfo(ZevDocumentInfo* info);

    // ---- constraints and characters
    bool WriteConstraints(ZevScene* scene);
    bool WriteConstraint(ZevConstraint* constraint, ZevScene* scene);
    // scene: the scene whose nodes count as linked.
    void WriteCharacter(ZevCharacter* character, ZevScene* scene);
    void WriteCharacterGroup(ZevCharacter* character, int group, ZevScene* scene);
    void WriteCharacterLink(ZevCharacter* character, int nodeId, ZevScene* scene);
    void WriteCharacterLinkRotationSpace(const ZevCharacterLink& link);
    bool WriteControlSetPlugs(ZevScene* scene);

    // ---- poses, selections and collections
    bool WritePose(ZevPose* pose);
    void WritePoseNodes(ZevPose* pose);
    bool WriteCharacterPoses(ZevScene* scene);
    void WriteCharacterPoseContent(ZevCharacterPose* characterPose, ZevScene* scene);
    // The node and everything below it, depth first.
    void WritePoseSceneNode(ZevNode* node, ZevNode* parent);
    void WriteSelectionNode(ZevSelectionNode* selectionNode);
    void WriteSelectionNodeContent(ZevSelectionNode* selectionNode);
    void WriteSelectionSet(ZevSelectionSet* selectionSet);
    void WriteSelectionSetMembers(ZevSelectionSet* selectionSet);

    // ---- collapse of external documents, undone after the write
    // False for a null document or while an "Externals" document is held;
    // else the result of CollapseExternals.
    bool CollapseExternalDocuments(ZevDocument* document);
    // Every moved object goes back where it was; "Externals" goes.
    void RestoreExternalDocuments();
    bool CollapseExternals(ZevDocument* document);
    bool CollapseReferencedDocuments(ZevDocument* document);
    // The mirror of the document under "Externals", made when missing;
    // null when none can be made.
    ZevDocument* GetExternalDocumentCopy(ZevDocument* externalDocument);
    // The object, its property-template object and the sources of its
    // root and of its properties, from a work list, each once.
    void MoveToDocument(ZevObject* object, ZevDocument* document);

    // ---- changes before writing, undone after it
    // Sets the not-savable flag and records it; nothing when already set.
    void HideProperty(ZevObject* object, ZevProperty property);
    // Clears the savable flag and records it; nothing when already clear.
    void ExcludeObject(ZevObject* object);

    // ---- property blocks
    bool WriteObjectProperties(ZevObject* object);
    void WriteObjectPropertiesReportingProgress(ZevObject* object);
    void WriteBinaryData(Zev7ChunkSource& source);

    // ---- deformers, shapes and weighted maps
    bool WriteSkin(ZevSkin* skin);
    bool WriteCluster(ZevCluster* cluster);
    bool WriteBlendShape(ZevBlendShape* blendShape);
    bool WriteBlendShapeChannel(ZevBlendShapeChannel* channel);
    bool WriteVertexCacheDeformer(ZevVertexCacheDeformer* deformer);
    // The record body, or for ZEV201100 the inline field; false (nothing
    // written) without a base geometry.
    bool WriteShape(ZevShape* shape);
    bool WriteGeometryWeightedMaps(ZevDocument* document);
    bool WriteGeometryWeightedMapBody(ZevGeometryWeightedMap* weightedMap);
    // Points that differ from the base's by more than 1e-6 in x, y or z.
    static std::vector<int> FindChangedControlPoints(const ZevGeometryBase& shape, const ZevGeometryBase& base);

private:
    void PreprocessForVersion2011(ZevScene& scene);
    // Each blend-shape channel's weight onto its geometry, and back.
    void MoveBlendShapeWeightsToGeometries(ZevScene& scene);
    void MoveBlendShapeWeight(ZevGeometry& geometry, ZevBlendShapeChannel& channel, ZevAnimLayer* layer);
    void RestoreBlendShapeWeights();
    void PreprocessForVersion2012(ZevScene& scene);
    void TurnConstraintConnections(ZevScene& scene);
    // Gives every written stack a savable first animation layer.
    void PrepareStackLayers(ZevScene& scene, bool audio);
    void ProgressStep(const char* label);
    // Binding tables and operators share one record form.
    bool WriteBindingTableRecord(ZevBindingTableBase* table, const char* recordKind);
    // A "Content" field with the file's bytes when a regular file is at
    // either name; else notification 6 and false.
    bool WriteEmbeddedMedia(const char* absoluteFileName, const char* relativeFileName);
    // Header, a version of 100 under the given name, properties.
    bool WriteVersionedPropertiesRecord(ZevObject* object, const char* recordKind, const char* versionName);
    bool SectionFailed();
    // A record of the object's own kind: header, then its properties.
    bool WritePropertiesOnlyRecord(ZevObject* object);
    void WriteConnectionComment(const ZevObject* source, const ZevObject* destination);
    // The record of one collected object, by its class.
    void WriteRecordOfObject(ZevObject* object);
    bool WriteModelProperties(ZevNode* node);
    bool WriteModelShading(ZevNode* node);
    bool WriteModelCulling(ZevNode* node);
    bool WriteTypeFlags(ZevObject* object);
    bool WriteNull();
    bool WriteSkeleton(ZevSkeleton* skeleton);
    bool WriteCamera(ZevCamera* camera);
    bool WriteCameraStereo(ZevCameraStereo* stereo);
    bool WriteLight(ZevLight* light);
    bool WriteCameraSwitcher(ZevCameraSwitcher* switcher);
    bool WriteGeometryContent(ZevNodeAttribute* attribute);
    // The inline shapes that end a geometry record in ZEV201100 files.
    bool WriteGeometryShapes(ZevGeometryBase* geometry);
    bool WriteCache(ZevCache* cache);
    // x, y, z (and w with four components) of every point, pivot applied.
    void WriteControlPoints(ZevGeometryBase* geometry, const char* field, int components);
    template <typename Surface>
    void WriteSurfaceGrid(Surface* surface, const char* orderField);
    template <typename Surface>
    void WriteKnotVectors(Surface* surface);
    // The number of the export version name (201900 for "ZEV201900").
    int GetExportVersionNumber() const;
    template <typename Element>
    bool WriteVectorElements(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices, int type,
                             const char* field);
    template <typename Element, typename Accept, typename WriteData>
    bool WriteElementsOfType(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices, int type, int version,
                             Accept accept, WriteData writeData);
    template <typename Element, typename T>
    bool WritePlainElements(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices, int type,
                            const char* field);

    Zev7WriteState* mState;
};

// Opens the "FilePathUrl" record of a referenced document that has a
// source URL: the URL relative to the written file, then, in the record's
// block, the document's object type. False, and nothing written, without
// a URL. The caller writes the document path and closes the record.
bool Zev7BeginFilePathUrl(ZevStreamFieldFile& file, const ZevDocument* source);

// Whether any property of the object is animated in the layer.
bool Zev7HasAnimationInLayer(const ZevObject* object, const ZevObject* layer);
