#pragma once

// The section readers of ZEV 5 content: they turn the open field file's
// current section into scene objects, in either of the two ZEV 5 layouts
// (the field file's legacy-layout flag says which). The reader class that
// opens files and the nested character-pose import hold one of these.

#include "scene/core/zev_array.h"
#include "scene/core/zev_sorted_map.h"
#include "scene/core/zev_string.h"
#include "scene/io/zev_read_camera_switcher.h"
#include "scene/io/zev_read_link_places.h"

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class ZevCamera;
class ZevCameraSwitcher;
class ZevCharacter;
struct ZevCharacterLink;
class ZevCharacterPose;
class ZevControlSet;
class ZevPose;
class ZevDocumentInfo;
class ZevManagerInterface;
class ZevThumbnail;
class ZevFileTexture;
class ZevGeometry;
class ZevShape;
class ZevIOSettings;
class KFCurveNode;
class ZevNurbs;
class ZevPatch;
class ZevProperty;
class ZevSortedPointerMap;
class ZevTakeInfo;
class ZevAnimLayer;
class ZevLight;
class ZevMarker;
class ZevConstraint;
class ZevCluster;
class ZevSkin;
class ZevVideo;
class ZevMesh;
class ZevNode;
class ZevNull;
class ZevObject;
class ZevScene;
class ZevStatus;
class ZevStreamFieldFile;
class ZevSurfacePhong;

class Zev5ContentReader {
public:
    // Neither the file nor the settings (may be null: every option takes
    // its default) are owned.
    Zev5ContentReader(ZevStreamFieldFile& file, ZevIOSettings* settings);
    Zev5ContentReader(const Zev5ContentReader&) = delete;
    Zev5ContentReader& operator=(const Zev5ContentReader&) = delete;

    // The read driver's content steps, from the current block of the
    // current section into a cleared scene: definitions, models and
    // objects, links, settings. False when a step fails or the status
    // ends at "Invalid file".
    bool ReadContent(ZevScene& scene);

    // The ZEV 5 layout test of a main section of that version: legacy
    // below 5.8, and for 5.8.0 exactly when there is no "Definitions".
    static bool IsLegacyVersion(int major, int minor, int revision, bool hasDefinitions);

    // ---- summary, definitions, objects
    bool ReadDefinitions();
    bool ReadObjects(ZevScene& scene);
    std::vector<std::string> KindsTheDefinitionsLeaveOut();
    void SayKindsLeftOut(const std::vector<std::string>& kinds);
    bool ReadObject(ZevScene& scene, const char* type, const char* subtype, const char* name, const char* fullName);
    bool ReadLegacyModels(ZevScene& scene);
    bool ResolveLegacyLinks(ZevScene& scene);
    bool ReadConnections();
    // The current "Connect" record: linked, or left out and said with its
    // place when a name no record holds, a property its object lacks, an
    // unknown kind or a link of nodes that cannot stand keeps it from being
    // made.
    void ReadConnection();
    // The last extra section's "Summary" into the options; its scene
    // information (summary version above 100) replaces sceneInfo. False
    // when no section has one.
    bool ReadSummary(ZevManagerInterface& manager, ZevDocumentInfo*& sceneInfo);
    // The "SceneInfo" field's block, or with a type the current block read
    // as one of that type; null unless the type is "UserData".
    ZevDocumentInfo* ReadSceneInfo(ZevManagerInterface& manager, const char* type);
    ZevThumbnail* ReadThumbnail(ZevManagerInterface& manager);
    // The "Thumbnail" of the given file's current block (a take file's).
    ZevThumbnail* ReadThumbnail(ZevStreamFieldFile& file, ZevManagerInterface& manager);
    bool ReadPropertiesBlock(ZevObject& object);
    void MergeDuplicateTextures(ZevScene& scene);
    void MergeDuplicateMaterials(ZevScene& scene);

    // ---- models
    bool ReadModel(ZevNode& node);
    bool ReadNodeAttribute(ZevNode& node);
    bool ReadModelVisibilityAndShading(ZevNode& node);
    bool ReadModelCulling(ZevNode& node);
    bool ReadModelTargets(ZevNode& node);
    bool ReadModelChildren(ZevNode& node);
    // Legacy layout only.
    bool ReadModelLimits(ZevNode& node);
    bool ReadModelPivots(ZevNode& node);
    bool ReadMarker(ZevMarker& marker);
    bool ReadNull(ZevNull& null);
    bool ReadLight(ZevLight& light);
    bool ReadCamera(ZevCamera& camera);
    // The camera fields after the lens (most of them legacy only).
    void ReadCameraDisplay(ZevCamera& camera, int version);
    // Background file names the cameras named, given as their textures.
    bool ResolveBackgroundTextures(ZevScene& scene);

    // ---- geometry
    bool ReadMesh(ZevMesh& mesh);
    bool ReadVertices(ZevMesh& mesh);
    bool ReadPolygonVertexIndex(ZevMesh& mesh);
    bool ReadNormals(ZevMesh& mesh);
    bool ReadPolygonGroups(ZevMesh& mesh);
    bool ReadVertexColors(ZevMesh& mesh);
    bool ReadMaterialIndices(ZevMesh& mesh);
    bool ReadGeometryMaterials(ZevGeometry& geometry);
    bool ReadGeometryTextures(ZevGeometry& geometry);
    bool ReadGeometryShapes(ZevGeometry& geometry);
    // Skins and clusters (zev5_reader_links.cpp).
    bool ReadGeometryLinks(ZevGeometry& geometry);
    bool ReadSkin(ZevSkin& skin);
    bool ReadCluster(ZevCluster& cluster);
    // Mode, user data, points and weights, matrices; with keepNames the
    // associate model's name too (the legacy layout links by name).
    void ReadClusterBody(ZevCluster& cluster, bool keepNames);
    // Legacy layout: the clusters of every node's first skin get the nodes
    // their names give.
    void ResolveClusterLinks(ZevNode& root);
    bool ReadVideo(ZevVideo& video);
    bool ReadShape(ZevShape& shape, ZevGeometry& geometry);
    bool ReadGeometryLayers(ZevGeometry& geometry);
    bool ReadLayerTextureInfo(ZevGeometry& geometry, int layerIndex);
    bool ReadTextureIndices(ZevMesh& mesh);
    bool ReadLayers(ZevGeometry& geometry);
    // Legacy model-level UVs (zev5_reader_uvs.cpp): from "GeometryUVInfo"
    // when there is one, else from the model block.
    void ReadGeometryUVInfo(ZevMesh& mesh);
    void ReadUVMapping(ZevMesh& mesh);
    void ReadTextureUV(ZevMesh& mesh);
    void ReadTextureUVIndices(ZevMesh& mesh);
    // Early geometry versions: texture direct arrays grown to the indices
    // that use them, from the model's texture list.
    void PadTextureDirectArrays(ZevGeometry& geometry);

    // ---- materials
    bool ReadMaterial(ZevSurfacePhong& material);
    bool ReadTexture(ZevFileTexture& texture);

    // ---- settings
    bool ReadGlobalSettings(ZevScene& scene);
    bool ReadAmbientRenderSettings(ZevScene& scene);
    bool ReadFogOptions(ZevScene& scene);
    bool ReadShadowPlanes(ZevScene& scene);
    // Legacy "RendererSetting" and "Settings" (producer cameras, time).
    void ReadLegacyRendererSetting(ZevScene& scene);
    // Object layout "Settings" (time only) and "RendererSetting".
    void ReadTimeSettings(ZevScene& scene);
    void ReadRendererSetting(ZevScene& scene);
    // Frame rate or time mode, format, snapping and time markers of the
    // current block.
    void ReadTimeFields(ZevScene& scene);

    // ---- media (zev5_reader_media.cpp)
    // The legacy "Media" clips, given to the textures, camera backgrounds
    // and lights that name them; always true.
    bool ReadMedia(ZevScene& scene);
    // The current clip block's file name: the extracted embedded copy, else
    // the first of its file-name fields that exists, else the first given.
    std::string ReadVideoFileName();
    // Clip name -> file name pairs applied to the scene.
    void ApplyMediaClips(ZevScene& scene, const std::vector<std::pair<std::string, std::string>>& clips);

    const std::vector<std::string>& GetDefinitions() const { return mDefinitions; }
    // Everything up to and including the first "::" removed.
    static const char* StripPrefix(const char* fullName);

    // The node read under that name; null when none.
    ZevNode* FindModel(const char* name);
    // The object read under that full name; null when none.
    ZevObject* FindObject(const char* fullName) const;

private:
    bool Option(const char* path, bool defaultValue) const;
    bool IsLegacy() const;
    bool StatusIsCorrupt() const;
    void EmptyMaps();
    // Object-map entries of merged-away objects removed.
    void ForgetMergedObjects(const std::unordered_map<void*, void*>& removed);
    // A node about to be destroyed taken out of the model and object maps.
    void ForgetModel(ZevNode& node);
    // The place of the model record just read, when its node holds a
    // camera switcher.
    void RememberSwitcherPlace(const char* fullName);
    // UV translation and scaling, alpha source and cropping.
    void ReadTextureUVFields(ZevFileTexture& texture);

    ZevStreamFieldFile& mFile;
    ZevIOSettings* mSettings;
    ZevStatus& mStatus;
    ZevSortedNameMap mModelMap{20};
    ZevSortedNameMap mLookAtMap{20};
    ZevSortedNameMap mUpVectorMap{20};
    // Background file name -> the camera that shows it.
    ZevSortedNameMap mBackgroundMap{20};
    // Full object name as the file writes it -> object, compared byte-wise.
    std::map<std::string, void*> mObjectMap;
    // The full name of every object record of the file, its object made or
    // not: a connection naming another names nothing the file holds.
    std::set<std::string> mRecordNames;
    // Where each link of two objects was made, for the notes of the links
    // refused beside it.
    ZevReadLinkPlaces mLinkPlaces;
    ZevSwitcherPlaces mSwitcherPlaces;
    // The scene being read, while ReadContent runs.
    ZevScene* mScene = nullptr;
    std::vector<std::string> mDefinitions;
    // The textures of the legacy geometry being read, in file order.
    ZevArray<ZevFileTexture*> mModelTextures;
    // Whether the geometry being read had "GeometryLayer" blocks.
    bool mReadGeometryLayerBlocks = false;

public:
    // ---- takes (zev5_reader_takes.cpp)
    // The list the summary or the main section fills (not owned; null: the
    // take list is not read).
    void SetTakeList(ZevArray<ZevTakeInfo*>* list) { mTakeList = list; }
    // Records destroyed, list emptied.
    static void DestroyTakeList(ZevArray<ZevTakeInfo*>& list);
    // The "Takes" field of the current block into the take list and the
    // Current_Take_Name option.
    void ReadTakeList();
    // The selected takes of the current block's "Takes" into stacks.
    bool ReadTakes(ZevScene& scene);
    bool ReadTake(ZevScene& scene, ZevTakeInfo& take);
    bool ReadTakeContent(ZevStreamFieldFile& file, ZevScene& scene, ZevTakeInfo& take);
    bool ApplyTakeImportOffset(ZevScene& scene, ZevTakeInfo& take);
    void ReadTimeWarps(ZevStreamFieldFile& file, ZevSortedPointerMap& timeWarps);
    void ReadAnimationChannels(ZevStreamFieldFile& file, ZevObject& object);
    // The channel trees of the current block applied to the object's
    // properties: values only, or with their curves in the current layer.
    // With a geometry, the channels named after its target shapes go onto
    // its shape-named properties (created for them).
    void ReadChannelTrees(ZevStreamFieldFile& file, ZevObject& object, bool valuesOnly,
                          ZevGeometry* shapes = nullptr);
    void ApplyShapeChannels(KFCurveNode& channels, ZevGeometry& geometry);

    // ---- user properties, default values, constraints
    // (zev5_reader_user_properties.cpp)
    bool ReadUserProperties(ZevNode& node);
    void ReadModelDefaultValues(ZevNode& node);
    // False when the Constraint option is off (the caller then destroys it).
    bool ReadConstraint(ZevConstraint& constraint);
    void ApplyCurveNodeToProperty(KFCurveNode& channels, ZevProperty& property, bool valuesOnly);
    ZevAnimLayer* GetCurrentAnimLayer() const { return mCurrentAnimLayer; }

    // ---- NURBS and patches (zev5_reader_nurbs.cpp)
    bool ReadNurbs(ZevNurbs& nurbs);
    bool ReadPatch(ZevPatch& patch);
    int ReadPatchType();

    // ---- poses and character poses (zev5_reader_poses.cpp)
    // Character-pose scenes nest at most this deep; deeper ones fail with
    // "Invalid file" and their pose is removed.
    static constexpr int kMaxPoseNesting = 8;
    // The current block as a pose; always true.
    bool ReadPose(ZevPose& pose, bool bind);
    // The "SceneGenericPersistence" section: poses, character poses and
    // the scene's document information.
    void ReadSceneGenericPersistence(ZevScene& scene);
    // A "Pose" object of the object layout (its block is current).
    void ReadPoseObject(ZevScene& scene, const char* subtype, const char* name);
    // The nested scene of the current block into the pose's scene.
    bool ReadCharacterPose(ZevCharacterPose& pose);

    // ---- characters and control sets (zev5_reader_characters.cpp)
    void ReadLegacyCharacters(ZevScene& scene);
    // Input type and index stay as given where the file has none.
    void ReadCharacter(ZevCharacter& character, int& inputType, int& inputIndex);
    void ReadCharacterGroup(ZevCharacter& character, int group);
    void ReadCharacterLink(ZevCharacter& character, int nodeId);
    void ReadRotationSpace(ZevCharacterLink& link);
    void ReadCharacterFilterSet(ZevCharacter& character);
    void ReadControlSet(ZevControlSet& controlSet);
    void ReadControlSetGroup(ZevControlSet& controlSet, int group);
    void ReadControlSetLink(ZevControlSet& controlSet, int nodeId);
    void ReadEffector(ZevControlSet& controlSet);
    void ReadAuxEffector(ZevControlSet& controlSet);

    // ---- camera switcher and gobos (zev5_reader_switcher.cpp)
    bool ReadCameraSwitcher(ZevCameraSwitcher& switcher);
    void ReadCameraSwitcherSection(ZevScene& scene);
    // A switcher on a node "Camera Switcher" outside the node tree, held
    // by the scene's camera settings; null when either cannot be made.
    ZevCameraSwitcher* CreateLegacyCameraSwitcher(ZevScene& scene);
    // Switcher keys numbered by the file's camera list renumbered to the
    // scene's camera order.
    void RemapCameraSwitcherIndices(ZevScene& scene);
    // After a successful read (zev5_reader_fixups.cpp).
    void FixUpScene(ZevScene& scene);
    // Object layout: the global camera settings take the producer cameras
    // (whose nodes leave the scene) and the switcher read among the models.
    void AdoptProducerCamerasAndSwitcher(ZevScene& scene);
    void ReadGobos(ZevScene& scene);

private:
    // The group's "LINK" fields, by element name or by position; each
    // element's node id goes to readLink with its link block current.
    template <typename ReadLink>
    void ReadLinkGroup(int group, ReadLink readLink);
    // The pose node named by the file: the object map's entry as written,
    // in the legacy layout also the model of the stripped name.
    ZevNode* FindPoseNode(const char* key);

    // Layers, links and shapes after a NURBS or patch body.
    void ReadSurfaceLayers(ZevGeometry& geometry);

    ZevArray<ZevTakeInfo*>* mTakeList = nullptr;
    ZevAnimLayer* mCurrentAnimLayer = nullptr;
};

// "Position From Positions" 1 ... "Aim" 6, "Character" 7, others 0.
int Zev5ConstraintTypeFromName(const char* name);
