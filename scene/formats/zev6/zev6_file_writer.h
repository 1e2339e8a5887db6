#pragma once

// The writer of ZEV 6 files (file version 6100, 32-bit records) as binary
// records, ASCII text or encrypted binary: the header at file creation,
// then one main section (Document, References, Definitions, Objects,
// Connections, Takes, Version5) and, for a scene written to a file of its
// own, a second section holding the Summary.

#include "scene/core/zev_class_id.h"
#include "scene/core/zev_string.h"
#include "scene/formats/zev6/zev6_escaped_names.h"
#include "scene/formats/zev6/zev6_scene_changes.h"
#include "scene/formats/zev6/zev6_write_lists.h"
#include "scene/formats/zev6/zev6_writer_time_warps.h"
#include "scene/io/zev_file_writer.h"

#include <memory>
#include <vector>

class ZevAnimLayer;
class ZevBindingOperator;
class ZevBindingTable;
class ZevBoundary;
class ZevCache;
class ZevCamera;
class ZevCameraStereo;
class ZevCameraSwitcher;
class ZevCharacter;
struct ZevCharacterLink;
class ZevCharacterPose;
class ZevCluster;
class ZevCollection;
class ZevConstraint;
class ZevDocumentInfo;
class ZevExporter;
class ZevFileTexture;
class ZevGeometry;
class ZevGeometryBase;
class ZevGeometryWeightedMap;
class ZevGlobalSettings;
class ZevLayerContainer;
class ZevLayerElementTexture;
class ZevLayeredTexture;
class ZevLight;
class ZevMesh;
class ZevNode;
class ZevNodeAttribute;
class ZevNurbs;
class ZevNurbsCurve;
class ZevNurbsSurface;
class ZevPatch;
class ZevPose;
class ZevProperty;
class ZevSelectionNode;
class ZevSelectionSet;
class ZevShape;
class ZevSkeleton;
class ZevSkin;
class ZevSortedPointerMap;
class ZevStreamFieldFile;
class ZevSubDiv;
class ZevSurfaceMaterial;
class ZevTakeInfo;
class ZevThumbnail;
class ZevTrimNurbsSurface;
class ZevVertexCacheDeformer;
class ZevVideo;

class Zev6FileWriter : public ZevFileWriter {
public:
    // The file format is set afterwards (SetFileFormat); binary until then.
    Zev6FileWriter(ZevManager& manager, ZevExporter* exporter, int id, ZevStatus& status);
    ~Zev6FileWriter() override;

    // 0 ASCII, 1 binary, 2 encrypted binary; other values keep binary.
    void SetFileFormat(int format);
    int GetFileFormat() const { return mFileFormat; }

    using ZevFileWriter::FileCreate;
    bool FileCreate(const char* fileName) override;
    bool FileCreate(ZevStream* stream, void* streamData) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetWriteOptions() override;
    bool Write(ZevDocument* document) override;
    // The write driver; a given field file is borrowed for the write and
    // gets no Summary.
    bool Write(ZevDocument* document, ZevStreamFieldFile* file);
    bool PreprocessScene(ZevScene& scene) override;
    bool PostprocessScene(ZevScene& scene) override;
    void PluginWriteParameters(ZevObject& parameters) override;
    void SetProgressHandler(ZevProgressReporter* progress) override;
    bool SupportsStreams() const override { return true; }
    // The field file records go to: the writer's own, or a caller's while
    // its write runs; null before FileCreate.
    ZevStreamFieldFile* GetFieldFile() const { return mFieldFile; }

    // Set from the version name by each write: both true for "ZEV200900v7".
    bool WritesPropertyTemplates() const { return mPropertyTemplates; }
    bool WritesNewPropertyBlocks() const { return mNewPropertyBlocks; }

    // ---- definitions
    void CollectDefinitions(ZevDocument* document, Zev6DefinitionTable& table);
    void SetGenericDefinitionFlags(Zev6DefinitionTable& table);
    static bool AddDefinition(Zev6DefinitionTable& table, const char* typeName, const ZevClassId& classId,
                              bool nativeClass);
    static bool AddDefinitionForObject(Zev6DefinitionTable& table, const ZevObject* object);
    static Zev6DefinitionEntry* FindDefinition(Zev6DefinitionTable& table, const char* typeName);
    static Zev6DefinitionEntry* NewDefinitionEntry();

    // ---- document sections
    void FlattenSubDocuments(ZevDocument* document);
    void RestoreSubDocuments(ZevDocument* document);
    bool WriteDocumentDescription(ZevDocument* document);
    bool WriteReferences(ZevDocument* document);
    void WriteDefinitions(ZevDocument* document, Zev6DefinitionTable& definitions);
    void WriteObjects(ZevDocument* document, Zev6DefinitionTable& definitions);
    // False for a null type name or a referenced object missing from the
    // reference list.
    bool WriteObjectHeader(ZevObject* object, const char* typeName);
    void WriteConnections(ZevDocument* document);
    void WriteObjectConnections(ZevDocument* document, ZevObject* object);
    void WriteConnectOO(ZevObject* source, ZevObject* destination);
    void WriteConnectOP(ZevObject* source, const ZevProperty& destination);
    void WriteConnectPO(const ZevProperty& source, ZevObject* destination);
    void WriteConnectPP(const ZevProperty& source, const ZevProperty& destination);
    void WriteConnectOD(ZevObject* object, ZevDocument* homeDocument);
    // Appends the Summary section; false when no section could be appended.
    bool WriteSummary(ZevScene* scene, int mediaCount);

    // ---- property blocks
    bool WriteObjectProperties(ZevObject* object);
    void WriteObjectPropertiesReportingProgress(ZevObject* object);
    void WriteProperty(const ZevProperty& property, bool belongsToNodeAttribute);
    void WriteGenericNodes(ZevScene* scene);

    // ---- models and node attributes
    // Every savable node of the scene in scene order, the root only when
    // asked for.
    bool WriteModels(ZevScene* scene, bool withRoot);
    // Every savable node of a document that is not a scene.
    bool WriteDocumentModels(ZevDocument* document);
    // The node's default attribute travels inside the record unless it is a
    // separate geometry.
    bool WriteModel(ZevNode* node);
    bool WriteModelShading(ZevNode* node);
    bool WriteModelCulling(ZevNode* node);
    // The attributes with records of their own: those without a node,
    // separate geometries and those under a subdivision surface; no shapes.
    bool WriteNodeAttributes(ZevDocument* document);
    // The content by attribute type, then "NodeAttributeName" and
    // "NodeAttributeRefTo" where the type has them.
    bool WriteNodeAttributeContent(ZevNodeAttribute* attribute);
    bool WriteTypeFlags(ZevObject* object);
    bool WriteNull();
    bool WriteSkeleton(ZevSkeleton* skeleton);
    bool WriteCamera(ZevCamera* camera);
    // The precomputed file is embedded only into binary files.
    bool WriteCameraStereo(ZevCameraStereo* stereo);
    bool WriteLight(ZevLight* light);
    bool WriteCameraSwitcher(ZevCameraSwitcher* switcher);

    // ---- constraints and characters
    bool WriteConstraints(ZevScene* scene);
    // Characters take their three flags from their properties and leave out
    // the leaf rolls; a parent-child constraint with a source writes its
    // first source's offsets.
    bool WriteConstraint(ZevConstraint* constraint, ZevScene* scene);
    void WriteCharacterGroup(ZevCharacter* character, int group, ZevScene* scene);
    void WriteCharacterLink(ZevCharacter* character, int nodeId);
    void WriteCharacterLinkRotationSpace(const ZevCharacterLink& link);
    bool WriteControlSetPlugs(ZevScene* scene);

    // ---- poses, selections, containers
    // Every savable pose of the scene's pose list; entries name their nodes.
    bool WritePoses(ZevScene* scene);
    void WritePoseNodes(ZevPose* pose);
    // Each pose scene nested whole in its record.
    bool WriteCharacterPoses(ZevScene* scene);
    void WriteCharacterPoseContent(ZevCharacterPose* characterPose);
    bool WriteSelectionNodes(ZevDocument* document);
    void WriteSelectionNodeContent(ZevSelectionNode* selectionNode);
    bool WriteSelectionSets(ZevDocument* document);
    void WriteSelectionSetMembers(ZevSelectionSet* selectionSet);
    // Every container of the scene, savable or not; template files are
    // embedded only into binary files.
    bool WriteContainers(ZevScene* scene);

    // ---- geometry, every list of numbers as plain values of its field
    bool WriteMesh(ZevMesh* mesh);
    bool WriteMeshSubdivision(ZevMesh* mesh);
    bool WriteMeshVertices(ZevMesh* mesh);
    bool WriteMeshPolygons(ZevMesh* mesh);
    bool WriteMeshEdges(ZevMesh* mesh);
    bool WriteNurbs(ZevNurbs* nurbs);
    bool WriteNurbsSurface(ZevNurbsSurface* surface);
    bool WriteNurbsCurve(ZevNurbsCurve* curve);
    // False, writing nothing, without a surface or a first boundary curve.
    bool WriteTrimNurbsSurface(ZevTrimNurbsSurface* surface);
    // False, writing nothing, without curves.
    bool WriteBoundary(ZevBoundary* boundary);
    bool WriteSubdiv(ZevSubDiv* subdiv);
    bool WritePatch(ZevPatch* patch);
    bool WritePatchType(int type);
    // The tail every geometry shares: version, layer elements, layers.
    bool WriteGeometryLayers(ZevGeometryBase* geometry);

    // ---- layer elements, each field's value its typed index; data as
    // plain values, written also when empty
    bool WriteLayerElementNormal(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
    bool WriteLayerElementBinormal(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
    bool WriteLayerElementTangent(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
    bool WriteLayerElementPolygonGroup(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
    bool WriteLayerElementVertexColor(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
    bool WriteLayerElementUV(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
    // Older version names get bools, and per-polygon smoothing of a mesh is
    // turned per-edge in the scene first.
    bool WriteLayerElementSmoothing(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
    bool WriteLayerElementUserData(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
    bool WriteLayerElementVisibility(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
    bool WriteLayerElementEdgeCrease(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
    bool WriteLayerElementVertexCrease(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
    bool WriteLayerElementHole(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
    // False, writing nothing, without a node to write for.
    bool WriteLayerElementMaterial(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
    bool WriteLayerElementTextures(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
    bool WriteLayers(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices);
    // The position among the node's textures of the texture at position k
    // of the element's direct array; -1 when it is not on the node.
    static int FindTextureIndexOnNode(ZevNode* node, ZevLayerElementTexture* textureElement, int k);
    static const char* BlendModeName(int mode);
    // The node whose model record is being written; geometries written on
    // their own take their first node.
    void SetCurrentNode(ZevNode* node) { mCurrentNode = node; }

    // ---- deformers, inline shapes and weighted maps
    // The scene's savable skins, then clusters, then vertex-cache
    // deformers, each as a whole "Deformer" record.
    bool WriteDeformers(ZevScene* scene);
    bool WriteSkin(ZevSkin* skin);
    bool WriteCluster(ZevCluster* cluster);
    bool WriteVertexCacheDeformer(ZevVertexCacheDeformer* deformer);
    void WriteClusterBody(ZevCluster* cluster);
    // One inline "Shape" field: the shape's offsets from the geometry at
    // every point it moves at all.
    bool WriteShape(ZevShape* shape, const char* name, ZevGeometry* geometry);
    // The first target of every blend-shape channel of the geometry, as
    // inline shapes; none for a trimmed NURBS surface.
    bool WriteGeometryShapes(ZevGeometryBase* geometry);
    bool WriteGeometryWeightedMaps(ZevScene* scene);
    bool WriteGeometryWeightedMapBody(ZevGeometryWeightedMap* weightedMap);
    // Exact comparison: a point moved by any amount is listed.
    static std::vector<int> FindChangedControlPoints(const ZevGeometryBase& shape, const ZevGeometryBase& base);

    // ---- scene changes around the write (the pre- and post-processing)
    // Sets the not-savable flag and records it for the post-processing;
    // nothing when already set.
    void HideProperty(ZevObject* object, const ZevProperty& property);
    // The properties the version cannot hold (by value type, by class) and
    // the time markers, hidden for the write.
    void HideUnsupportedProperties(ZevScene* scene, int version);
    // Each first target shape's "Number" property on its geometry, with the
    // channel's value and curve.
    void AddShapeProperties(ZevScene* scene);
    // Removes what AddShapeProperties made, gives existing ones back what
    // they had.
    void RemoveShapeProperties(ZevScene* scene);
    // A name holding ":Leaf", a limb, "Roll" and 1 to 5.
    static bool IsLeafRollNodeName(const char* name);

    // ---- settings
    void WriteVersion5LightSettings(ZevScene* scene);
    void WriteTimeSettings(ZevScene* scene);
    void WriteRendererSetting(ZevScene* scene);
    void WritePassword();
    // done: shared by the calls of one Definitions section, false at first.
    void WritePropertyTemplates(const ZevClassId& classId, ZevDocument* document, bool& done);

    // ---- shading, media and document objects; the class writers take
    // their classes in template-depth order and go on past a failed record
    bool WriteMaterials(ZevDocument* document);
    // File textures and layered textures; procedural ones get no record.
    bool WriteTextures(ZevDocument* document);
    // Media bytes are embedded only into binary files.
    bool WriteVideos(ZevDocument* document);
    bool WriteThumbnails(ZevDocument* document);
    bool WriteImplementations(ZevDocument* document);
    bool WriteBindingTables(ZevDocument* document);
    bool WriteBindingOperators(ZevDocument* document);
    // Savable caches only.
    bool WriteCaches(ZevDocument* document);
    // Plain collections only, not the classes derived from them.
    bool WriteCollections(ZevDocument* document);
    bool WriteSubDocuments(ZevDocument* document);
    // The layered textures WriteTextures has not written.
    bool WriteLayeredTextures(ZevDocument* document);
    // The record's content: the class writer writes the header and block.
    bool WriteMaterial(ZevSurfaceMaterial* material);
    bool WriteTexture(ZevFileTexture* texture);
    bool WriteLayeredTexture(ZevLayeredTexture* texture);
    // False, writing nothing, for size code 0.
    bool WriteThumbnail(ZevThumbnail* thumbnail);
    // False when one of its description files could not be embedded.
    bool WriteBindingTable(ZevBindingTable* table);
    bool WriteBindingOperator(ZevBindingOperator* op);
    bool WriteCache(ZevCache* cache);
    bool WriteCollection(ZevCollection* collection);
    bool WriteSubDocument(ZevDocument* document);
    // The record's content; false when embedding was asked and the media
    // file is missing.
    bool WriteVideo(ZevVideo* video, const char* absoluteFileName, bool embed);
    // Nothing, and false, for null.
    bool WriteSceneInfo(ZevDocumentInfo* info);
    bool WriteGlobalSettings(ZevGlobalSettings* settings);
    // True also when nothing is written (null or size code 0).
    bool WriteThumbnailBlock(ZevThumbnail* thumbnail);
    // The take's "TimeWarps" block; its time warps become the ones curve
    // nodes are stored against. False for a document that is not a scene
    // or a null take.
    bool WriteTimeWarps(ZevDocument* document, ZevTakeInfo* take);

    // ---- takes and animation
    // The "Takes" section; false for a document that is not a scene or a
    // take whose stack or first layer is missing (that take is skipped).
    bool WriteTakes(ZevDocument* document);
    bool WriteModelsAnimation(ZevDocument* document, ZevAnimLayer* layer);
    bool WriteAnimationChannels(ZevObject* object, ZevAnimLayer* layer);
    // The Summary's "Takes" block: the selected takes as stored.
    void WriteSummaryTakes(ZevScene* scene);

    // ---- which objects get records of their own
    // A node-attribute geometry other than a mesh, patch or NURBS.
    static bool IsSeparateGeometry(const ZevObject* object);
    // False only for a node attribute on a node that is not a separate
    // geometry.
    static bool HasOwnRecord(const ZevObject* object);
    static bool IsNodeAttribute(const ZevObject* object);
    static int CompareTemplateDepth(const void* a, const void* b);

private:
    Zev6EscapedNames mEscapedNames;
    // The file's name as the caller gave it to FileCreate.
    ZevString mGivenFileName;
    // Geometries kept out with the target shapes, said after the write.
    int mShapeTargetGeometriesLeftOut = 0;
    bool CreateFieldFile();
    void ProgressStep(const char* label);
    // True when a section left an error: the error's own code and text stay,
    // a bare code becomes "Out of disk space".
    bool SectionFailed();
    void WriteSectionComments(const char* title);
    void WriteVersion5Block(ZevScene* scene);
    void WriteDocumentPath(ZevDocument* document);
    // The "OO" of a node attribute to its node, and the destination an
    // inline attribute hands to its node.
    bool WritesAttributeConnection(ZevObject* source, ZevObject* destination) const;
    ZevObject* ConnectionDestination(ZevObject* destination) const;
    void WriteGenericObjects(ZevDocument* document, Zev6DefinitionTable& definitions);
    // Unnamed node attributes, deformers and clusters take names from
    // their nodes (kept after the write).
    void NameUnnamedObjects(ZevScene& scene);
    // "NodeAttributeName", and "NodeAttributeRefTo" for an attribute whose
    // template is one of the write's references.
    void WriteNodeAttributeName(ZevNodeAttribute* attribute);
    void WriteNodeAttributeRecord(ZevNodeAttribute* attribute);
    // The option asked for and a binary file.
    bool EmbedsMedia() const;
    // Header, block, "Version" 100, the property block.
    bool WriteVersionedRecord(ZevObject* object, const char* typeName);
    // One take's block content after its "FileName".
    bool WriteTakeContent(ZevScene* scene, ZevTakeInfo* take, ZevAnimLayer* layer);

    ZevScene* mScene = nullptr;
    ZevStreamFieldFile* mFieldFile = nullptr;
    // A whole document went into the open file: only then may closing it
    // replace the old file.
    bool mWritten = false;
    ZevExporter* mExporter = nullptr;
    Zev6DocumentRenameList* mRenameList = nullptr;
    Zev6WriteReferenceList* mReferenceList = nullptr;
    bool mPropertyTemplates = false;
    bool mNewPropertyBlocks = false;
    int mFileFormat = 1;
    // Filled by the pre-processing, emptied by the post-processing.
    std::unique_ptr<Zev6SceneChanges> mSceneChanges;
    ZevProgressReporter* mProgress = nullptr;
    bool mProgressSuppressed = true;
    ZevDocument* mDocument = nullptr;
    ZevNode* mCurrentNode = nullptr;
    // Written by WriteTextures, left out by WriteLayeredTextures.
    std::vector<const ZevObject*> mLayeredTexturesWritten;
    // Meshes whose smoothing groups an older version's file holds only as
    // soft and hard edges.
    int mSmoothingGroupsAsEdges = 0;
    Zev6WriterTimeWarps mTimeWarps;
};
