#pragma once

// The reader of ZEV 6 files: opening, option queries, the read driver and
// the routines it calls (references, definitions, objects, connections,
// property blocks, password, options, Summary, open-time global settings
// and statistics, object creation by class). The routines also work on a
// field file handed over with AttachFieldFile.

#include "scene/core/zev_array.h"
#include "scene/core/zev_class_id.h"
#include "scene/core/zev_sorted_map.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_time.h"
#include "scene/formats/zev7/zev7_class_families.h"
#include "scene/formats/zev7/zev7_property_block_reader.h"
#include "scene/formats/zev7/zev7_property_templates.h"
#include "scene/io/zev_file_reader.h"
#include "scene/io/zev_read_camera_switcher.h"
#include "scene/io/zev_read_link_places.h"
#include "scene/io/zev_read_unplaced_content.h"
#include "scene/core/zev_system_unit.h"
#include "scene/model/zev_axis_system.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class KFCurveNode;
class ZevBindingOperator;
class ZevBindingTable;
class ZevBoundary;
class ZevCollection;
class ZevContainer;
class ZevFileTexture;
class ZevGenericNode;
class ZevImplementation;
class ZevLayeredTexture;
class ZevSelectionNode;
class ZevSelectionSet;
class ZevSurfaceMaterial;
class ZevVideo;
class ZevCamera;
class ZevCameraStereo;
class ZevCameraSwitcher;
class ZevLight;
class ZevMarker;
class ZevMesh;
class ZevNode;
class ZevNodeAttribute;
class ZevNull;
class ZevNurbs;
class ZevNurbsCurve;
class ZevNurbsSurface;
class ZevPatch;
class ZevSubDiv;
class ZevTrimNurbsSurface;
class Zev6ReferenceList;
class ZevAnimCurveNode;
class ZevAnimLayer;
class ZevAnimStack;
class ZevCharacter;
class ZevCharacterPose;
class ZevPose;
class ZevProperty;
struct ZevCharacterLink;
class ZevCache;
class ZevCluster;
class ZevConstraint;
class ZevDocumentInfo;
class ZevFieldFile;
class ZevGeometry;
class ZevGeometryWeightedMap;
class ZevGlobalSettings;
class ZevImporter;
class ZevLayer;
class ZevLayerContainer;
class ZevLayerElement;
class ZevNameCountList;
class ZevProgressReporter;
class ZevScene;
class ZevShape;
class ZevSkin;
class ZevStreamFieldFile;
class ZevTakeInfo;
class ZevThumbnail;
class Zev7TypeNameList;
class ZevVertexCacheDeformer;

// The elements of one kind (or texture channel) in file order; a position
// is a typed index.
using Zev6LayerElementList = std::vector<ZevLayerElement*>;

class Zev6FileReader : public ZevFileReader {
public:
    Zev6FileReader(ZevManager& manager, ZevImporter* importer, int id, ZevStatus& status);
    ~Zev6FileReader() override;

    void GetVersion(int& major, int& minor, int& revision) override;
    bool FileOpen(ZevFile* file) override;
    // Flag bit 0: read the global settings at open; bit 1: gather statistics.
    bool FileOpen(const char* fileName, int openFlags) override;
    bool FileOpen(ZevStream* stream, void* streamData) override;
    bool FileOpen(const char* fileName) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetReadOptions(bool parseFileAsNeeded = true) override;
    // A given field file stands in for the reader's own during the call.
    bool GetReadOptions(ZevStreamFieldFile* file, bool parseFileAsNeeded);
    bool Read(ZevDocument* document) override;
    // The read driver; a given field file is borrowed for the read (never
    // rewound, never asked for the password).
    bool Read(ZevDocument* document, ZevStreamFieldFile* file);
    void PluginReadParameters(ZevObject& parameters) override;
    bool GetAxisInfo(ZevAxisSystem* axisSystem, ZevSystemUnit* systemUnit) override;
    bool GetFrameRate(int& timeMode) override;
    void SetEmbeddingExtractionFolder(const char* folder) override;
    bool SupportsStreams() const override { return true; }
    bool GetStatistics(ZevNameCountList* statistics) override;
    ZevDocumentInfo* GetSceneInfo() override { return mDocumentInfo; }
    ZevArray<ZevTakeInfo*>* GetTakeInfo() override { return &mTakeInfos; }
    // Not owned.
    void SetProgressHandler(ZevProgressReporter* progress) override { mProgress = progress; }
    // Steps are reported only while not suppressed; the read driver lifts
    // the suppression around the Objects section.
    void SetProgressSuppressed(bool suppressed) { mProgressSuppressed = suppressed; }

    // A field file the caller opened; borrowed, never closed here.
    void AttachFieldFile(ZevStreamFieldFile* file)
    {
        mFieldFile = file;
        mFieldFileBorrowed = file != nullptr;
    }
    ZevStreamFieldFile* GetFieldFile() const { return mFieldFile; }
    Zev7PropertyTemplateMap& GetPropertyTemplates() { return mPropertyTemplates; }

    // Completes the object from its runtime class's template; false for a
    // null object or a class without one.
    bool ApplyPropertyTemplate(ZevObject* object);
    bool ApplyTemplate(ZevObject* object) { return ApplyPropertyTemplate(object); }

    // ---- sections before the objects
    // "Reference" entries into the list; "FilePathUrl" entries go to the
    // document's listeners. Always true.
    bool ReadReferences(ZevDocument* document, Zev6ReferenceList& references);
    // The object kinds in reading order ("Character" read as "Constraint")
    // and one property template per class. Always true.
    bool ReadDefinitions(ZevDocument* document, Zev7TypeNameList& typeNames);
    // The "SceneInfo" field of the current block; null without one.
    ZevDocumentInfo* ReadSceneInfoSection();
    // The current "SceneInfo" block of the given type; null unless the type
    // is "UserData" (any case).
    ZevDocumentInfo* ReadSceneInfo(const char* type);
    // The "Thumbnail" field of the current block; null without one or for
    // an encoding or size that holds no plain image.
    ZevThumbnail* ReadThumbnail();

    // ---- objects and connections
    // The objects of the kinds listed, kind by kind. Always true.
    bool ReadObjects(ZevDocument* document, Zev7TypeNameList& typeNames, Zev6ReferenceList& references);
    // One object, its block current. Never clears an earlier error.
    bool ReadObject(ZevDocument* document, const char* type, const char* subtype, const char* name,
                    const char* fullName, ZevObject* referencedObject, Zev6ReferenceList& references);
    bool ReadConnections(ZevDocument* document);
    // The current "Connect" record: linked, or left out and said with its
    // place when a name no record holds, a property its object lacks, an
    // unknown kind or a link of nodes that cannot stand keeps it from being
    // made.
    void ReadConnection(ZevDocument* document);
    void FixTextureFileNames(ZevDocument* document);
    // Enters the object under the full name unless the name is taken.
    void EnterObject(const char* fullName, ZevObject* object);
    // The object read under the full name ("Model::Cube"); null when none.
    ZevObject* FindReadObject(const char* fullName) const;

    // ---- property blocks
    // Reads the "Properties70" or "Properties60" block of the current
    // block; always true.
    bool ReadProperties(ZevObject* object, ZevFieldFile& file, bool nodeAttributeRecords);
    // One progress step with the object's name, then ReadProperties.
    void ReadObjectProperties(ZevObject* object, ZevFieldFile& file, bool nodeAttributeRecords);
    // True unless the file holds a stored password the given one does not
    // match.
    bool CheckPassword(const char* password);

    // ---- layer elements, with the geometry's block current in the
    // attached field file; data lists are plain values
    bool ReadLayerElements(ZevLayerContainer* geometry);
    bool ReadLayerElementMaterial(ZevLayerContainer* geometry, Zev6LayerElementList& list);
    bool ReadLayerElementNormal(ZevLayerContainer* geometry, Zev6LayerElementList& list);
    bool ReadLayerElementBinormal(ZevLayerContainer* geometry, Zev6LayerElementList& list);
    bool ReadLayerElementTangent(ZevLayerContainer* geometry, Zev6LayerElementList& list);
    bool ReadLayerElementVertexColor(ZevLayerContainer* geometry, Zev6LayerElementList& list);
    bool ReadLayerElementPolygonGroup(ZevLayerContainer* geometry, Zev6LayerElementList& list);
    bool ReadLayerElementSmoothing(ZevLayerContainer* geometry, Zev6LayerElementList& list);
    bool ReadLayerElementUserData(ZevLayerContainer* geometry, Zev6LayerElementList& list);
    bool ReadLayerElementVisibility(ZevLayerContainer* geometry, Zev6LayerElementList& list);
    bool ReadLayerElementEdgeCrease(ZevLayerContainer* geometry, Zev6LayerElementList& list);
    bool ReadLayerElementVertexCrease(ZevLayerContainer* geometry, Zev6LayerElementList& list);
    bool ReadLayerElementHole(ZevLayerContainer* geometry, Zev6LayerElementList& list);
    // Only elements with at least one texture id are listed.
    bool ReadLayerElementTexture(ZevLayerContainer* geometry, Zev6LayerElementList& list, int channel);
    bool ReadLayerElementUV(ZevLayerContainer* geometry, Zev6LayerElementList& list, int channel);
    static int MappingModeFromName(const char* text);
    static int BlendModeFromName(const char* text);

    // ---- deformers, with the record's block current in the attached
    // field file; lists are plain values
    bool ReadSkin(ZevSkin* skin);
    bool ReadCluster(ZevCluster* cluster);
    bool ReadVertexCacheDeformer(ZevVertexCacheDeformer* deformer);
    bool ReadCache(ZevCache* cache);
    // An inline "Link" field of a geometry record, the field current.
    bool ReadLinkCluster(ZevCluster* cluster);
    // False, storing no mapping, when a count is below 1 (or too large).
    bool ReadGeometryWeightedMap(ZevGeometryWeightedMap* weightedMap);
    // ---- skin links, blend shapes, containers, binding tables, layered
    // textures, shading, media and collections, with the record's block
    // current in the attached field file
    // The "Link" fields of the current geometry record: clusters of one new
    // skin (in no skin when the geometry has one already). Always true.
    bool ReadLinks(ZevGeometry* geometry);
    // The "Shape" fields of the current geometry record: the targets of the
    // channels of one new blend shape, named by the first shape's name up
    // to its last dot; false when an object cannot be made.
    bool ReadShapes(ZevGeometry* geometry);
    // The current "Shape" field into a full shape: the geometry's points
    // moved by the "Vertices" deltas at the listed indices, for a mesh its
    // layer-0 normals moved by the "Normals" deltas. Indices outside the
    // points or normals, and deltas without an index, are skipped. Always
    // true.
    bool ReadShape(ZevShape* shape, ZevGeometry* geometry);
    // The property block and the embedded template files; the last
    // extraction's result, true with nothing to extract.
    bool ReadContainer(ZevContainer* container);
    bool ReadGenericNode(ZevGenericNode* node);
    // Entries, then embedded description files into the media folder.
    bool ReadBindingTable(ZevBindingTable* table);
    bool ReadBindingOperator(ZevBindingOperator* bindingOperator);
    // Blend modes past the last known one read as normal, alphas as 1.
    bool ReadLayeredTexture(ZevLayeredTexture* texture);
    bool ReadTexture(ZevFileTexture* texture);
    // The created or cloned material; null when that is no surface material.
    ZevSurfaceMaterial* ReadMaterial(const char* name, const char* shadingModel, ZevObject* referencedObject);
    // True when the video ends with a file name.
    bool ReadVideo(ZevVideo* video);
    // True when the thumbnail has a size.
    bool ReadThumbnailObject(ZevThumbnail* thumbnail);
    bool ReadImplementation(ZevImplementation* implementation);
    bool ReadDocument(ZevDocument* document);
    bool ReadCollection(ZevCollection* collection);
    bool ReadSelectionSet(ZevSelectionSet* selectionSet);
    void ReadSelectionNode(ZevSelectionNode* selectionNode);
    // "Version" (or the field named; its value plays no part), one progress
    // step and the property block; false without an object.
    bool ReadVersionedProperties(ZevObject* object, const char* versionField = "Version");
    // The object of a shading, media, collection, container or binding
    // kind made, read, entered and owned; false for other kinds.
    bool ReadShadingOrMediaObject(ZevDocument* document, const char* type, const char* subtype, const char* name,
                                  const char* fullName, ZevObject* referencedObject);

    // ---- models and node attributes, with the model's block current in
    // the attached field file
    // Model fields, its node attribute, its property block; attribute
    // values kept on the model move onto the attribute.
    bool ReadModel(ZevNode* node, const char* subtype, Zev6ReferenceList* references);
    void ReadModelShading(ZevNode* node);
    void ReadModelCulling(ZevNode* node);
    void ReadModelTargetRotations(ZevNode* node);
    // Creates or shares the node's attribute; allProperties tells whether
    // the model's property block is read with attribute records. False when
    // "NodeAttributeName" names an object that is no node attribute.
    bool ReadModelNodeAttribute(ZevNode* node, const char* subtype, bool& allProperties,
                                Zev6ReferenceList* references);
    // The attribute of the kind with its fields read; null for kinds that
    // have none. A non-empty full name enters it in the object table.
    ZevNodeAttribute* CreateNodeAttribute(const char* kind, const char* name, const char* fullName,
                                          ZevObject* referencedObject);
    void ReadNullSize(ZevNull* null);
    void ReadMarker(ZevMarker* marker);
    // Remembers the position, up vector and interest it leaves on the
    // camera, for the producer cameras.
    void ReadCamera(ZevCamera* camera);
    void ReadLight(ZevLight* light);
    void ReadCameraStereoPrecomp(ZevCameraStereo* stereo);
    void ReadCameraSwitcher(ZevCameraSwitcher* switcher);
    // A top-level "Switcher" block into the scene's global switcher.
    void ReadSwitcherSection(ZevScene* scene);
    // The switcher's "Camera Index" values, written as positions in its
    // camera-name list, become 1-based positions among the scene's cameras.
    void RemapCameraSwitcherIndices(ZevScene* scene);

    // ---- node attributes of their own, the model kind, scene information
    // written into a Summary
    // The kind a "Model" record stands for: its subtype; without one, a
    // camera switcher for the name "Camera Switcher", else a mesh.
    static const char* ModelSubtype(const char* subtype, const char* name);
    // A "NodeAttribute" record, its block current: the attribute of the
    // kind with its fields and properties, entered and owned by the
    // document; kinds without fields of their own as a class of the kind.
    ZevNodeAttribute* ReadNodeAttributeRecord(ZevDocument* document, const char* subtype, const char* name,
                                              const char* fullName, ZevObject* referencedObject);
    // "SceneInfo" with its thumbnail and texts; nothing (true) for null.
    bool WriteSceneInfo(ZevDocumentInfo* info);
    // "Thumbnail" with one int per image byte; nothing (true) without an
    // image size.
    bool WriteThumbnail(ZevThumbnail* thumbnail);
    // Keeps the main section's "SceneInfo" object as the reader's scene
    // information unless it has one; the section is rewound.
    void PeekSceneInfo();

    // ---- geometry, with the record's block current in the attached field
    // file; value lists are checked against their counts. Errors go to the
    // status with code 1.
    bool ReadMesh(ZevMesh* mesh);
    bool ReadSubdiv(ZevSubDiv* subdiv);
    bool ReadNurbs(ZevNurbs* nurbs);
    bool ReadNurbsSurface(ZevNurbsSurface* surface);
    bool ReadPatch(ZevPatch* patch);
    bool ReadNurbsCurve(ZevNurbsCurve* curve);
    // True only when "FlipNormals" was present.
    bool ReadTrimNurbsSurface(ZevTrimNurbsSurface* surface);
    bool ReadBoundary(ZevBoundary* boundary);
    // A patch type name (any case); linear for others.
    static int ReadPatchType(const char* name);

    // ---- constraints and model names
    // A constraint other than a character: its property block and the
    // offsets of an old parent-child record. False, reading nothing, when
    // constraints are not imported.
    bool ReadConstraint(ZevConstraint* constraint);
    // "Model::" and one of the default producer cameras or the camera
    // switcher gives that camera's name; other names come back unchanged.
    static ZevString ConvertProducerCameraName(const char* name);

    // ---- post-read fix-ups, run on every read in this order
    // Every trimmed NURBS surface recomputes its regions from its boundaries.
    void RebuildTrimSurfaceRegions(ZevScene* scene);
    // Every subdivision surface takes its first node's second attribute as
    // its base mesh and, with more than two, the last as its finest mesh.
    void ConnectSubdivLevels(ZevScene* scene);
    // A weight property named like a channel's first target shape moves
    // from the geometry (or its node) onto the channel's "DeformPercent".
    void MoveShapeWeightProperties(ZevScene* scene);
    // Every layered texture takes its layers' alphas from their textures,
    // whatever the file's version.
    void ApplyLayeredTextureAlphas(ZevScene* scene);

    // ---- open-time sections
    void ReadOptions();
    bool ReadSummary();
    void WriteSummary();
    void PeekGlobalSettings();
    void CollectStatistics();
    // The take list and the current-take option from the "Takes" field of
    // the current block.
    void PreReadTakes();
    // What PeekGlobalSettings kept.
    const ZevAxisSystem& GetOpenTimeAxisSystem() const { return mAxisSystem; }
    const ZevSystemUnit& GetOpenTimeSystemUnit() const { return mSystemUnit; }
    int GetOpenTimeTimeMode() const { return mTimeMode; }

    // ---- objects by class
    template <typename T>
    static T* CreateObjectOfClass(ZevManager& manager, const char* name, ZevObject* referencedObject,
                                  Zev7PropertyTemplateMap* templates, const char* definitionClassName)
    {
        return Zev7CreateObjectOfClassT<T>(manager, name, referencedObject, templates, definitionClassName);
    }
    static ZevObject* CreateObjectOfClassId(ZevManager& manager, const char* name, ZevObject* referencedObject,
                                            const ZevClassId& classId, Zev7PropertyTemplateMap* templates);
    static void ResolveReferences(Zev6ReferenceList& list, ZevDocument* document, ZevDocument* otherDocument,
                                  bool forceExternal);
    static void StripDocumentPrefixes(ZevDocument* document);
    static void RedirectConnectionToAttribute(ZevObject*& source, ZevObject*& destination);
    // One "TW" entry of a take's "TimeWarps": the curve node under the id in
    // curveNodeMap, a new scene curve of its name under the id in curveMap.
    // The new curve takes over the node's keys, so they have one owner.
    static void RegisterTimeWarp(int id, KFCurveNode* curveNode, ZevSortedPointerMap& curveNodeMap,
                                 ZevSortedPointerMap& curveMap, ZevScene* scene);

    // ---- takes, scene settings, characters and poses
    // The selected takes of the "Takes" section into one stack each (scenes
    // only; true at once for other documents); a failed take makes the
    // result false and the others are still read.
    bool ReadTakes(ZevDocument* document);
    bool ReadTake(ZevDocument* document, ZevTakeInfo* take);
    // The take's block of the given file (the main file or its take file).
    ZevNode* TakeSwitcherNode(ZevScene& scene) const;
    bool ReadTakeContent(ZevStreamFieldFile& file, ZevDocument* document, ZevAnimStack* stack, ZevTakeInfo* take);
    void ReadLayerNames(ZevStreamFieldFile& file, ZevTakeInfo* take);
    // Scene curves of the take's warps into the set, their curve nodes into
    // the reader's time-warp table.
    void ReadTimeWarps(ZevStreamFieldFile& file, ZevSortedPointerMap* timeWarpSet, ZevDocument* document);
    void ReadChannels(ZevStreamFieldFile& file, ZevObject* object, ZevAnimStack* stack, bool inTransform);
    // The current "Channel" field into the property's curve nodes, layer by
    // layer; an invalid property takes nothing.
    void ReadChannelCurves(ZevStreamFieldFile& file, ZevProperty& property, ZevAnimStack* stack);
    // The curves of the older node into the curve node's channels (keys,
    // default values, extrapolations) and its time warp as a source.
    static void TransferCurves(KFCurveNode* older, int channelCount, ZevAnimCurveNode* curveNode,
                               ZevSortedPointerMap* takeTimeWarps, ZevSortedPointerMap& timeWarpTable);
    // Offset type 1 shifts by the offset, others move the animation's start
    // to it. Always true.
    bool ApplyTakeOffset(ZevDocument* document, ZevAnimStack* stack, int offsetType, ZevTime offset);
    // The first layer of the last take read.
    ZevAnimLayer* GetCurrentAnimLayer() const { return mCurrentLayer; }

    // The "Version5" block of the current block: light, time and renderer
    // settings.
    void ReadVersion5Settings(ZevScene* scene);
    void ReadGlobalLightSettings(ZevScene* scene);
    void ReadShadowPlanes(ZevScene* scene);
    void ReadAmbientRenderSettings(ZevScene* scene);
    void ReadFogOptions(ZevScene* scene);
    void ReadGlobalTimeSettings(ZevScene* scene);
    void ReadRendererSettings(ZevScene* scene);
    bool ReadGlobalSettings(ZevGlobalSettings* settings);
    void ReadCharacter(ZevCharacter* character);
    void ReadCharacterLinkGroup(ZevCharacter* character, int group);
    void ReadCharacterLink(ZevCharacter* character, int nodeId);
    void ReadCharacterLinkRotationSpace(ZevCharacterLink* link);
    // The nested scene of "PoseScene" into the pose's scene; false without
    // one or when the nested read fails.
    bool ReadCharacterPose(ZevCharacterPose* characterPose);
    // Entries naming nodes of this file; always true.
    bool ReadPose(ZevScene* scene, ZevPose* pose, bool isBindPose);
    // The object dispatch's "Pose" records (character poses that fail are
    // destroyed again) and "Character" constraints (entered, owned).
    void ReadPoseRecord(ZevScene* scene, const char* subtype, const char* name);
    void ReadCharacterRecord(ZevScene* scene, const char* name, const char* fullName);
    // After a read: every character's older data converted again, and the
    // constrained objects that files keep as destinations made sources.
    void ResetCharacters(ZevScene* scene);
    void TurnConstrainedObjectConnections(ZevScene* scene);

private:
    bool OpenFieldFile(const char* fileName, ZevFile* zevFile, ZevStream* stream, void* streamData);
    bool ReadDriver(ZevDocument* document, ZevStreamFieldFile* givenFile);
    // Says, as file notifications, what the field file read otherwise than
    // the file announces (a record's value count, an end offset of 0, an
    // array's count).
    void SayWhatWasReadOtherwise(ZevStreamFieldFile& file);
    void ResolveAgainstManagerDocuments(ZevDocument* document, Zev6ReferenceList& references);
    void FinishScene(ZevScene* scene);
    // Says each node whose mesh names more materials than the connections
    // gave it, after the material converter: a node of none that it gave one
    // (a textured mesh's) takes that one, made of default values.
    void SayNodesShortOfMaterials(const std::vector<ZevNodeShortOfMaterials>& nodes);
    void ForgetObject(ZevObject* object);
    // A geometry record's fields by its subtype; false for other subtypes.
    bool ReadGeometryRecord(ZevObject* geometry, const char* subtype);
    ZevObject* ReadGenericObject(ZevDocument* document, const ZevClassId& base, const char* type,
                                 const char* subtype, const char* name, ZevObject* referencedObject);
    ZevObject* ReferencedObject(const char* referenceName, Zev6ReferenceList& references) const;

    // Stores the listed element a "Layer" entry names into the layer;
    // lists by element type (textures by channel), uvLists by channel.
    void PlaceLayerElement(ZevLayerContainer* geometry, ZevLayer* layer, const char* typeName, int typedIndex,
                           Zev6LayerElementList* lists, Zev6LayerElementList* uvLists);
    bool ReadPropertyBlock(ZevObject* object, ZevFieldFile& file, const char* blockName, bool nodeAttributeRecords);
    void ReadPropertyRecord(ZevObject* object, ZevFieldFile& file, bool withDataTypeName,
                            bool nodeAttributeRecords);
    // Reads the global settings block into the settings' properties.
    void ReadGlobalSettingsBlock(ZevGlobalSettings* settings);

    ZevStreamFieldFile* mFieldFile = nullptr;
    bool mFieldFileBorrowed = false;
    bool mReadGlobalSettingsOnOpen = false;
    bool mGatherStatistics = true;
    // Full file name ("Model::Cube") to the object made for it; the first
    // object entered under a name keeps it.
    std::map<std::string, ZevObject*> mObjectTable;
    // The full name of every object record of the file, its object made or
    // not: a connection naming another names nothing the file holds.
    std::set<std::string> mRecordNames;
    // Where each link of two objects was made, for the notes of the links
    // refused beside it.
    ZevReadLinkPlaces mLinkPlaces;
    // The "Model" nodes in the order read.
    std::vector<ZevNode*> mModelList;
    ZevSwitcherPlaces mSwitcherPlaces;
    // Bounds the runtime classes one read may register.
    Zev7RuntimeClassBudget mRuntimeClasses;
    ZevImporter* mImporter = nullptr;
    ZevProgressReporter* mProgress = nullptr;
    bool mProgressSuppressed = true;
    ZevDocumentInfo* mDocumentInfo = nullptr;
    ZevGlobalSettings* mGlobalSettings = nullptr;
    ZevArray<ZevTakeInfo*> mTakeInfos;
    ZevSortedPointerMap mCurveNodes{20};
    Zev7PropertyTemplateMap mPropertyTemplates;
    // The data types the property records of one read name.
    Zev7DataTypeCache mDataTypes;
    ZevNameCountList* mStatistics = nullptr;
    ZevAxisSystem mAxisSystem;
    ZevSystemUnit mSystemUnit;
    int mTimeMode = 0;
    // Takes: the first layer of the take being read, the take's scene
    // time warps.
    ZevAnimLayer* mCurrentLayer = nullptr;
    ZevSortedPointerMap* mTakeTimeWarps = nullptr;
    // What the last camera read was left with: position, up vector, interest.
    double mLastCameraVectors[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
};
