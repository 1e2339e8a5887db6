#pragma once

// The document that holds a node hierarchy. From its construction on a
// scene owns a root node "RootNode", one global settings object
// "GlobalSettings", the global light and camera settings and an evaluator
// "ZidAdeSceneEvaluator". It answers typed queries over its members, keeps
// the current animation stack, and shares per-take time-warp sets with the
// scenes copied from it.

#include "scene/core/zev_array.h"
#include "scene/core/zev_object_ref.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_sorted_map.h"
#include "scene/core/zev_time.h"
#include "scene/core/zev_vector.h"
#include "scene/model/zev_document.h"

#include <vector>

class ZevAnimEvaluator;
class ZevAnimStack;
class ZevCharacter;
class ZevCharacterPose;
class ZevControlSetPlug;
class ZevGenericNode;
class ZevGeometry;
class ZevGlobalCameraSettings;
class ZevGlobalLightSettings;
class ZevGlobalSettings;
class ZevNode;
class ZevPose;
class ZevSurfaceMaterial;
class ZevTexture;
class ZevVideo;

class ZevScene : public ZevRegisteredClass<ZevScene, ZevDocument> {
public:
    // Shared between scenes by reference count; the file code gives the
    // keys and values their meaning.
    struct TimeWarpSet {
        ZevSortedPointerMap map{20};
        int referenceCount = 1;
    };

    ZevScene(ZevManagerInterface* manager, const char* name);
    ~ZevScene() override;

    // ---- object operations
    ZevObject& Copy(const ZevObject& other) override;
    // A new scene whose members are clones of this one's.
    ZevObject* Clone(int cloneType, ZevObject* container = nullptr, void* set = nullptr) const override;
    void Construct(const ZevObject* cloneSource) override;
    void Destruct(bool recursive) override;
    // Back to the constructed state: same root node and evaluator, a new
    // settings object, no document info.
    bool DisconnectAllMembers() override;
    // A current stack that leaves the scene is no longer current.
    bool ConnectNotify(const ZevConnectEvent& event) override;
    // Tears the scene down in one pass with every object only it keeps
    // alive; objects used elsewhere survive and only lose their links to
    // what goes. The scene is freed: do not use it afterwards.
    void DestroyWithContent();

    // ---- owned parts
    // Null once the root node is destroyed (the scene forgets it), or when
    // a clone found none.
    ZevNode* GetRootNode() const { return mRootNode; }
    ZevGlobalSettings* GetGlobalSettings();
    const ZevGlobalSettings* GetGlobalSettings() const;
    ZevGlobalLightSettings& GlobalLightSettings() { return *mLightSettings; }
    ZevGlobalCameraSettings& GlobalCameraSettings() { return *mCameraSettings; }
    ZevAnimEvaluator* GetAnimationEvaluator() const { return mEvaluator; }
    // Neither connects nor destroys. Null once the evaluator is destroyed.
    void SetAnimationEvaluator(ZevAnimEvaluator* evaluator);

    // ---- current animation stack (a cache)
    ZevAnimStack* GetCurrentAnimationStack();
    // The cache without computing it.
    ZevAnimStack* PeekCurrentAnimationStack() const { return mCurrentStack; }
    // A different stack resets the evaluator.
    void SetCurrentAnimationStack(ZevAnimStack* stack);

    // ---- time-warp sets
    TimeWarpSet* AddTakeTimeWarpSet(const char* takeName);
    TimeWarpSet* GetTakeTimeWarpSet(const char* takeName);

    // ---- typed members
    int GetGenericNodeCount() const;
    ZevGenericNode* GetGenericNode(int index) const;
    ZevGenericNode* GetGenericNode(const char* name) const;
    bool AddGenericNode(ZevGenericNode* node);
    bool RemoveGenericNode(ZevGenericNode* node);

    int GetCharacterCount() const;
    ZevCharacter* GetCharacter(int index) const;
    int CreateCharacter(const char* name);
    void DestroyCharacter(int index);

    int GetControlSetPlugCount() const;
    ZevControlSetPlug* GetControlSetPlug(int index) const;
    int CreateControlSetPlug(const char* name);
    void DestroyControlSetPlug(int index);

    int GetCharacterPoseCount() const;
    ZevCharacterPose* GetCharacterPose(int index) const;
    int CreateCharacterPose(const char* name);
    void DestroyCharacterPose(int index);

    int GetPoseCount() const;
    ZevPose* GetPose(int index) const;
    bool AddPose(ZevPose* pose);
    bool RemovePose(ZevPose* pose);
    // Disconnects without destroying; false out of range.
    bool RemovePose(int index);
    void FillPoseArray(ZevArray<ZevPose*>& poses) const;

    int GetMaterialCount() const;
    ZevSurfaceMaterial* GetMaterial(int index) const;
    ZevSurfaceMaterial* GetMaterial(const char* name) const;
    bool AddMaterial(ZevSurfaceMaterial* material);
    bool RemoveMaterial(ZevSurfaceMaterial* material);
    void FillMaterialArray(ZevArray<ZevSurfaceMaterial*>& materials) const;

    int GetTextureCount() const;
    ZevTexture* GetTexture(int index) const;
    ZevTexture* GetTexture(const char* name) const;
    bool AddTexture(ZevTexture* texture);
    bool RemoveTexture(ZevTexture* texture);
    void FillTextureArray(ZevArray<ZevTexture*>& textures) const;

    int GetNodeCount() const;
    ZevNode* GetNode(int index) const;
    // Case-sensitive; the first of equal names.
    ZevNode* FindNodeByName(const char* name) const;
    bool AddNode(ZevNode* node);
    bool RemoveNode(ZevNode* node);

    int GetGeometryCount() const;
    ZevGeometry* GetGeometry(int index) const;
    bool AddGeometry(ZevGeometry* geometry);
    bool RemoveGeometry(ZevGeometry* geometry);

    int GetVideoCount() const;
    ZevVideo* GetVideo(int index) const;
    bool AddVideo(ZevVideo* video);
    bool RemoveVideo(ZevVideo* video);

    // Nodes connected to the NURBS surfaces of the scene.
    int GetCurveOnSurfaceCount() const;

    // The box around the global boxes of the shown nodes (with
    // flaggedOnly, only those with object flag 0x8) at the time; false,
    // the outputs untouched, when no node is collected.
    bool ComputeBoundingBoxMinMaxCenter(ZevVector4& min, ZevVector4& max, ZevVector4& center, bool flaggedOnly = false,
                                        const ZevTime& time = ZevTime(ZevTime::kInfinite));

    // ---- scene-wide conversions made around reading and writing files
    // Material elements of used geometries become connections of the nodes
    // using them (materials with an asset reference swapped for one shared
    // proxy object each); unused geometries lose their material elements.
    void ConnectMaterials();
    // Material elements of used geometries are rebuilt from the materials
    // of the geometry's first node; indices it does not hold become -1.
    void BuildMaterialLayersDirectArray();
    // As BuildMaterialLayersDirectArray, for elements in index mode only.
    void ReindexMaterialConnections();
    // Texture elements of used geometries become connections of the nodes
    // using them; unused geometries lose their texture elements.
    void ConnectTextures();
    // Texture elements rebuilt from the first node's textures.
    void BuildTextureLayersDirectArray();
    // Old skeleton nodes below the start node that do not inherit their
    // parent's scaling ("Rrs") under a non-skeleton parent inherit it again.
    void FixInheritType(ZevNode* start);
    // Nodes of inheritance "Rrs" (below the start node, children first)
    // become "RSrs": their scaling and its curves divide by the parent's.
    // The settings are an IO settings object read by option path.
    void UpdateScaleCompensate(ZevNode* start, const ZevObject* ioSettings);
    // Nodes sharing an attribute are shown only when all of them were.
    void SyncShowForInstances();
    // Meshes with normals per polygon vertex get them per control point.
    void ConvertMeshNormals();
    // Nodes holding a NURBS curve lose their attribute.
    void ConvertNurbsCurvesToNulls();
    // Nodes holding a NURBS surface get it as a NURBS (through the
    // geometry converter).
    void ConvertNurbsSurfacesToNurbs();

private:
    // One scene's share of DestroyWithContent; scenes nested in it go on
    // the list instead of being torn down from inside.
    void TearDownWithContent(std::vector<ZevObjectRef<ZevScene>>& nestedScenes);
    void ReleaseTimeWarpSets();
    // Settings records, time-warp sets, take infos and an unshared thumbnail.
    void ReleaseOwnedParts();
    void CopySharedParts(const ZevScene& source);

    // Objects of the manager the scene points at: forgotten when destroyed.
    ZevObjectRef<ZevNode> mRootNode;
    ZevGlobalLightSettings* mLightSettings = nullptr;
    ZevGlobalCameraSettings* mCameraSettings = nullptr;
    ZevObjectRef<ZevAnimEvaluator> mEvaluator;
    ZevObjectRef<ZevAnimStack> mCurrentStack;
    ZevSortedNameMap mTimeWarpSets{20};
};
