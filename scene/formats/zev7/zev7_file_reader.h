#pragma once

// The reader of ZEV 7 files (versions 7100 to 7500; binary, ASCII or
// enciphered): opens the file through the field file, reads its options,
// then reads the header information, the global settings, the Documents,
// References, Definitions, Objects, Connections and Takes sections into a
// document, and repairs what older files left behind.

#include "scene/core/zev_array.h"
#include "scene/core/zev_class_id.h"
#include "scene/core/zev_string.h"
#include "scene/io/zev_file_reader.h"
#include "scene/io/zevfile/zev_file_header_info.h"

#include <cstdint>
#include <vector>

class ZevBoundary;
class ZevCharacterPose;
class ZevProperty;
class ZevPose;
class ZevSelectionNode;
class ZevSelectionSet;
class ZevTakeInfo;
class ZevCharacter;
class ZevConstraint;
class ZevFieldFile;
struct ZevCharacterLink;
class ZevCamera;
class ZevCameraStereo;
class ZevCameraSwitcher;
class ZevImporter;
class ZevIOSettings;
class ZevLayer;
class ZevLayerContainer;
class ZevLayerElement;
class ZevLine;
class ZevMarker;
class ZevMesh;
class ZevNodeAttribute;
class ZevNull;
class ZevNurbs;
class ZevNurbsCurve;
class ZevNurbsSurface;
class ZevPatch;
class ZevTrimNurbsSurface;
class ZevSurfaceMaterial;
class ZevFileTexture;
class ZevLayeredTexture;
class ZevVideo;
class ZevThumbnail;
class ZevAudio;
class ZevMediaClip;
class ZevContainer;
class ZevAnimCurve;
class ZevBindingTableBase;
class ZevNode;
class ZevScene;
class ZevStreamFieldFile;
class ZevGlobalSettings;
class Zev7BinaryDataSink;
struct Zev7FileReaderImpl;
struct Zev7ReferenceEntry;
class Zev7ReferenceList;
class Zev7TypeNameList;
class ZevBlendShape;
class ZevBlendShapeChannel;
class ZevCache;
class ZevCluster;
class ZevGeometry;
class ZevGeometryWeightedMap;
class ZevShape;
class ZevSkin;
class ZevVertexCacheDeformer;

// The element records of one kind in file order; "TypedIndex" picks one.
using Zev7LayerElementList = std::vector<ZevLayerElement*>;

class Zev7FileReader : public ZevFileReader {
public:
    Zev7FileReader(ZevManager& manager, ZevImporter* importer, int id, ZevStatus& status);
    ~Zev7FileReader() override;

    using ZevFileReader::FileOpen;
    void GetVersion(int& major, int& minor, int& revision) override;
    bool FileOpen(const char* fileName) override;
    bool FileOpen(const char* fileName, int openFlags) override;
    bool FileOpen(ZevStream* stream, void* streamData) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetReadOptions(bool parseFileAsNeeded = true) override;
    // With a field file the caller has open (borrowed for the call).
    bool GetReadOptions(ZevStreamFieldFile* file, bool parseFileAsNeeded);
    bool Read(ZevDocument* document) override;
    // The read driver; a given field file is borrowed and its password not
    // checked.
    bool Read(ZevDocument* document, ZevStreamFieldFile* file);
    bool GetStatistics(ZevNameCountList* statistics) override;
    ZevDocumentInfo* GetSceneInfo() override;
    ZevArray<ZevTakeInfo*>* GetTakeInfo() override;
    void SetProgressHandler(ZevProgressReporter* progress) override;
    bool SupportsStreams() const override { return true; }
    void PluginReadParameters(ZevObject& parameters) override;
    // The global settings gathered at open time when asked.
    ZevGlobalSettings* GetOpenTimeGlobalSettings() const;

    // ---- document-level sections
    ZevDocumentInfo* ReadSceneInfo();
    bool ReadGlobalSettings(ZevGlobalSettings* settings);
    bool ReadDocuments(ZevDocument* document);
    bool ReadReferences(ZevDocument* document, Zev7ReferenceList& references);
    bool ReadDefinitions(ZevDocument* document, Zev7TypeNameList& typeNames);
    bool ApplyPropertyTemplate(ZevObject* object);
    bool ReadConnections(ZevDocument* document);
    // The current "C" record: linked, or left out and said with its place
    // when an id no record holds, a property its object lacks, an unknown
    // kind or a link of nodes that cannot stand keeps it from being made.
    void ReadConnection(ZevDocument* document);
    void PreReadTakes();
    bool ReadTakes(ZevDocument* document);
    void RegisterObject(int64_t id, ZevObject* object);
    void RegisterAndConnectObject(int64_t id, ZevObject* object, ZevDocument* document);
    void ForgetObject(ZevObject* object);
    // The object of an id: 0 is the scene's root node while a scene is read.
    ZevObject* FindObject(int64_t id) const;

    // ---- objects
    bool ReadObjects(ZevDocument* document, Zev7TypeNameList& typeNames, Zev7ReferenceList& references);
    // What a read takes otherwise than the file says, to the "Reading or
    // writing file." notification entry: each ASCII array read as its
    // element list holds it (named after the record), objects sharing an id,
    // connections left out and nodes kept under the root.
    void SayRead(const ZevString& detail);
    void SayRecountedArrays(const char* record);
    static void OrderObjectTypes(Zev7TypeNameList& typeNames);
    bool ReadObject(ZevDocument* container, const char* kind, const char* subtype, const char* name, int64_t id,
                    ZevObject* referencedObject, Zev7ReferenceList& references);
    ZevObject* CreateObjectFromReference(const char* name, ZevObject* referencedObject, const ZevClassId& classId);
    // A clone of the referenced object, else a new object of the class;
    // null (nothing left behind) when the result is not of base.
    ZevObject* CreateObjectOfRecordClass(const char* name, ZevObject* referencedObject, const ZevClassId& classId,
                                         const ZevClassId& base);

    // ---- models and node attributes
    bool ReadModel(ZevNode* node);
    ZevNodeAttribute* ReadNodeAttribute(const char* subtype, const char* name, int64_t id, ZevObject* referencedObject);
    bool ReadGenericNode(ZevObject* object);
    bool ReadGlobalCameraSwitcher(ZevScene* scene);
    bool ConvertCameraSwitcherIndices(ZevScene* scene);

    // ---- geometry
    bool ReadMesh(ZevMesh* mesh);
    bool ReadMeshSubdivision(ZevMesh* mesh);
    bool ReadMeshVertices(ZevMesh* mesh);
    bool ReadMeshPolygons(ZevMesh* mesh);
    bool ReadMeshEdges(ZevMesh* mesh);
    bool ReadNurbs(ZevNurbs* nurbs);
    bool ReadNurbsSurface(ZevNurbsSurface* surface);
    bool ReadPatch(ZevPatch* patch);
    static int ReadPatchType(const char* name);
    bool ReadNurbsCurve(ZevNurbsCurve* curve);
    bool ReadTrimNurbsSurface(ZevTrimNurbsSurface* surface);
    bool ReadBoundary(ZevBoundary* boundary);
    bool ReadLine(ZevLine* line);
    // Status code 1 with the message.
    void ReportDataError(const char* message);
    // Status code 3 "Invalid parameter while reading <field>".
    void ReportInvalidParameter(const char* field);

    // ---- layers and layer elements
    bool ReadLayers(ZevLayerContainer* geometry);
    bool ReadLayerElementMaterial(ZevLayerContainer* geometry, Zev7LayerElementList& list);
    bool ReadLayerElementNormal(ZevLayerContainer* geometry, Zev7LayerElementList& list);
    bool ReadLayerElementBinormal(ZevLayerContainer* geometry, Zev7LayerElementList& list);
    bool ReadLayerElementTangent(ZevLayerContainer* geometry, Zev7LayerElementList& list);
    bool ReadLayerElementColor(ZevLayerContainer* geometry, Zev7LayerElementList& list);
    bool ReadLayerElementPolygonGroup(ZevLayerContainer* geometry, Zev7LayerElementList& list);
    bool ReadLayerElementSmoothing(ZevLayerContainer* geometry, Zev7LayerElementList& list);
    bool ReadLayerElementUserData(ZevLayerContainer* geometry, Zev7LayerElementList& list);
    bool ReadLayerElementVisibility(ZevLayerContainer* geometry, Zev7LayerElementList& list);
    bool ReadLayerElementEdgeCrease(ZevLayerContainer* geometry, Zev7LayerElementList& list);
    bool ReadLayerElementVertexCrease(ZevLayerContainer* geometry, Zev7LayerElementList& list);
    bool ReadLayerElementHole(ZevLayerContainer* geometry, Zev7LayerElementList& list);
    bool ReadLayerElementUV(ZevLayerContainer* geometry, Zev7LayerElementList& list, int channel);

    // ---- shading objects
    // Chooses the material's class itself; null when none could be made.
    ZevSurfaceMaterial* ReadMaterial(const char* name, const char* subtype, ZevObject* referencedObject);
    bool ReadTexture(ZevFileTexture* texture);
    bool ReadLayeredTexture(ZevLayeredTexture* texture);

    // ---- media: videos, thumbnails, audio, containers
    // True when the video ends up with a file name.
    bool ReadVideo(ZevVideo* video);
    // True when the properties were read and the thumbnail holds an image.
    bool ReadThumbnail(ZevThumbnail* thumbnail);
    // The "Thumbnail" block of the current block as a new thumbnail; null
    // without one or without a usable image.
    ZevThumbnail* ReadThumbnailBlock();
    // True when the clip ends up with a file name.
    bool ReadAudio(ZevAudio* audio);
    bool ReadContainer(ZevContainer* container);
    // The container's "Content" fields: its template file, then the files
    // that template extends, each under the name its template name gives
    // inside the template folders. The last extraction's result; true with
    // nothing to extract.
    bool ReadContainerTemplates(ZevContainer* container);

    // ---- embedded files
    // The "Embedding" section: each "File" into the media folder and its
    // consumers' URLs pointed at it; false when an error status was raised.
    bool ReadEmbedding();

    // ---- animation
    bool ReadAnimationCurve(ZevAnimCurve* curve);
    // Serves "BindingTable" and "BindingOperator" records.
    bool ReadBindingTable(ZevBindingTableBase* table);

    // ---- fix-ups after the sections
    void RebuildTrimSurfaceRegions(ZevScene* scene);
    void ApplyLayeredTextureAlphas(ZevScene* scene);
    // ---- constraints and characters
    bool ReadCharacter(ZevCharacter* character);
    void ReadCharacterGroup(ZevCharacter* character, int group);
    // Nothing for node ids without a link slot.
    void ReadCharacterLink(ZevCharacter* character, int nodeId);
    void ReadCharacterLinkRotationSpace(ZevCharacterLink* link);
    // False (nothing read) when constraints are not imported.
    bool ReadConstraint(ZevConstraint* constraint);

    // ---- poses, selections and collections
    bool ReadPose(ZevScene* scene, ZevPose* pose, bool isBindPose);
    // False (the caller destroys the pose) without a readable pose scene.
    bool ReadCharacterPose(ZevCharacterPose* characterPose);
    // The index-th "P" record of the block into the property.
    void ReadPoseNodeProperty(ZevProperty& property, int index);
    bool ReadSelectionNode(ZevSelectionNode* selectionNode);
    bool ReadSelectionSet(ZevSelectionSet* selectionSet);

    // ---- property blocks
    bool ReadProperties(ZevObject* object);
    void ReadObjectProperties(ZevObject* object);
    bool ReadBinaryData(Zev7BinaryDataSink& sink);

    static void StripDocumentPrefixes(ZevDocument* document);

    // ---- deformers, shapes and weighted maps
    bool ReadSkin(ZevSkin* skin);
    bool ReadCluster(ZevCluster* cluster);
    bool ReadBlendShape(ZevBlendShape* blendShape);
    bool ReadBlendShapeChannel(ZevBlendShapeChannel* channel);
    bool ReadVertexCacheDeformer(ZevVertexCacheDeformer* deformer);
    bool ReadCache(ZevCache* cache);
    bool ReadShape(ZevShape* shape);
    bool ReadLinkCluster(ZevCluster* cluster);
    bool ReadInlineShape(ZevShape* shape);
    bool ReadGeometryWeightedMap(ZevGeometryWeightedMap* weightedMap);
    bool ReadEmbeddedLinks(ZevGeometry* geometry);
    bool ReadEmbeddedShapes(ZevGeometry* geometry);
    // The current field's doubles into n values, 0 past the array's end.
    void ReadDoublesInto(int n, double* target);

    // ---- fix-ups after the read (the trimmed-surface one is above)
    // Sparse offsets become full shapes; an old weight property moves onto
    // its channel's "DeformPercent".
    void CompleteShapes(ZevScene* scene);

private:
    bool OpenWithWidth(const char* fileName, ZevStream* stream, void* streamData, bool wide);
    bool FileOpenAny(const char* fileName, ZevStream* stream, void* streamData, int openFlags);
    void PeekOpenTimeData(bool globalSettings, bool statistics);
    void ReadOptions();
    bool ReadDriver(ZevDocument* document, ZevStreamFieldFile* file);
    void RunRepairs();
    void SetCurveNodeKinds(ZevScene& scene);
    void ReadReferencedDocumentUrls(ZevDocument* document, const Zev7ReferenceList& references);
    void AdoptProducerCameras();
    void SetVertexCacheChannelTypes();
    void ForgetReadNode(ZevNode* node);
    // Says what of the scene's content the connections left standing nowhere.
    void SayUnplacedContent();
    // SayRecountedArrays for the record of the kind and name, its name
    // worded only when there is something to say.
    void SayRecountedArraysOf(const char* kind, const ZevString& name);
    void ShareProducerCameraPositions();
    void ProgressStep(const char* label);
    // The clip's original and current names from the names read, the
    // embedded file extracted, a missing file looked for beside the file.
    void SettleMediaFileNames(ZevMediaClip& clip, ZevString absolute, ZevString relative);
    // Format and size code, then the properties, then the image: a custom
    // size takes the thumbnail's own width and height.
    bool ReadThumbnailContent(ZevThumbnail* thumbnail, bool defaultsWhenAbsent);
    ZevObject* MakeRecordObject(ZevDocument* container, const char* kind, const char* subtype, const char* name,
                                ZevObject* referencedObject, bool& generic, ZevClassId& genericBase);
    bool ReadPoseRecord(ZevDocument* container, const char* subtype, const char* name, int64_t id);
    void RepairOlderVersions(int sectionVersion);
    void WriteMediaFolder(ZevDocument* document);
    void ReadEmbeddedFile(const char* mediaFolder);
    void ReadEmbeddedFileConsumers(const char* storedName);
    bool ReadModelShading(ZevNode* node);
    bool ReadModelCulling(ZevNode* node);
    bool ReadModelTargetRotations(ZevNode* node);
    bool ReadNullSize(ZevNull* null);
    bool ReadMarker(ZevMarker* marker);
    bool ReadCamera(ZevCamera* camera);
    bool ReadCameraSwitcher(ZevCameraSwitcher* switcher);
    bool ReadCameraStereoPrecompFile(ZevCameraStereo* stereo);
    // Reads the record of a geometry class by its subtype.
    bool ReadGeometryRecord(ZevObject* geometry, const char* subtype);
    // lists: by element type, UV lists at their channels.
    void PlaceLayerElement(ZevLayerContainer* geometry, ZevLayer* layer, const char* typeName, int typed,
                           Zev7LayerElementList* lists);
    // Reads a deformer, cache or weighted-map record; false for other objects.
    bool ReadDeformerRecord(ZevObject* object, const char* kind);
    ZevDocument* CreateDocument(const char* typeName, const char* name, bool hasRootNode);
    void CreateDocumentRootNode(ZevDocument* document, int64_t id);

    Zev7FileReaderImpl* mImpl;
};

// The options a main section gives by its "Model" and "Device" fields:
// password state, model count, template flag, device count. The block is
// rewound before and after.
void Zev7ReadModelOptions(ZevStreamFieldFile& file, ZevIOSettings* settings);

// A parent-child constraint's record of "Version" 101 keeps the offsets
// of its first source in one "Offset" field: rotation, then translation,
// into the first property named "<source>.Offset R" and its ".Offset T".
// Other records are left alone.
void Zev7ReadParentChildOffset(ZevFieldFile& file, ZevConstraint& constraint);

// The take list of the current block's "Takes" field (a take's values from
// its take file beside the file when that opens) and the current-take
// option, which falls back to the first take when it names none. The ZEV 6
// reader pre-reads its takes the same way.
void Zev7PreReadTakes(ZevStreamFieldFile& file, ZevIOSettings* settings, ZevArray<ZevTakeInfo*>& takes);

// The header information handed to the field file at open time: it reads
// the "SceneInfo" record of the header extension through the reader.
class Zev7FileHeaderInfo : public ZevFileHeaderInfo {
public:
    explicit Zev7FileHeaderInfo(Zev7FileReader* reader) : mReader(reader) {}
    ~Zev7FileHeaderInfo() override;
    void Reset() override;
    bool ReadExtendedHeaderInformation(ZevStreamFieldFile* file) override;
    // Hands the held info over; the caller owns it then.
    ZevDocumentInfo* TakeDocumentInfo();

private:
    Zev7FileReader* mReader;
    ZevDocumentInfo* mDocumentInfo = nullptr;
};
