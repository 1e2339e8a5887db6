#pragma once

// Walks a node tree and records the nodes and the materials, textures and
// videos their geometry uses, and which of them carry a name already in
// use: by another object met earlier in the walk or, with a reference
// scene, by an object of that scene. Names compare byte for byte; an
// object met twice does not clash with itself. Readers use it to list the
// node names of an imported scene that appear more than once.

#include "scene/core/zev_array.h"
#include "scene/core/zev_map.h"
#include "scene/core/zev_object_map.h"
#include "scene/core/zev_string.h"
#include "scene/processing/zev_node_traversal.h"

class ZevGeometry;
class ZevObject;
class ZevScene;

class ZevNameClashCollector : public ZevNodeTraversal {
public:
    enum ESwitch {
        eNodes = 0,          // on
        eMaterials = 1,      // off
        eTextures = 2,       // off
        eVideos = 3,         // off
        eGenericNodes = 4,   // on
    };
    static constexpr int kSwitchCount = 5;

    // The reference scene may be null.
    explicit ZevNameClashCollector(ZevScene* referenceScene = nullptr);
    ~ZevNameClashCollector() override;

    // Empties the ten lists.
    void Clear() override;
    // The node check, then, for a node with an attribute that is a
    // geometry, the material, texture and video checks. True when a node,
    // material or texture clash was found (videos are recorded only).
    bool Test(ZevNode* node) override;
    // With the generic-node switch on: a generic node of the reference
    // scene of that name, or else one of the generic-node list, goes to the
    // generic-node clashes; true then.
    bool CheckGenericNodeName(const char* name);

    void SetSwitch(int which, bool on);
    bool GetSwitch(int which) const;

    const ZevArray<ZevObject*>& GetNodes() const { return mLists[kNodes].objects; }
    const ZevArray<ZevObject*>& GetNodeClashes() const { return mLists[kNodes].clashes; }
    const ZevArray<ZevObject*>& GetMaterials() const { return mLists[kMaterials].objects; }
    const ZevArray<ZevObject*>& GetMaterialClashes() const { return mLists[kMaterials].clashes; }
    const ZevArray<ZevObject*>& GetTextures() const { return mLists[kTextures].objects; }
    const ZevArray<ZevObject*>& GetTextureClashes() const { return mLists[kTextures].clashes; }
    const ZevArray<ZevObject*>& GetVideos() const { return mLists[kVideos].objects; }
    const ZevArray<ZevObject*>& GetVideoClashes() const { return mLists[kVideos].clashes; }
    // The list generic names are compared against; the caller fills it.
    ZevArray<ZevObject*>& GetGenericNodes() { return mGenericNodes; }
    const ZevArray<ZevObject*>& GetGenericNodeClashes() const { return mGenericNodeClashes; }

    // The readers' duplicate node-name check from the start node: a line
    // break, four spaces and the name are appended to the text for every
    // clashing name, once each. False when a name clashes.
    static bool CheckDuplicateNodeNames(ZevNode* start, ZevString& text);

private:
    enum ListKind { kNodes, kMaterials, kTextures, kVideos, kListKinds };

    // The objects met of one kind, the clashing ones, and what finds them
    // fast: the objects held and the count of objects held per name.
    struct NamedList {
        ZevArray<ZevObject*> objects;
        ZevArray<ZevObject*> clashes;
        ZevObjectMap<bool> held;
        ZevRedBlackTree<ZevString, int> names;

        // Another object held with the name.
        bool HoldsOtherNamed(ZevObject* object) const;
        // Appends the object unless it is held.
        void Hold(ZevObject* object);
        void Clear();
    };

    bool CheckNode(ZevNode* node);
    bool CheckMaterials(ZevGeometry& geometry, ZevNode& node);
    bool CheckTextures(ZevGeometry& geometry);
    void CheckVideos(ZevGeometry& geometry);
    // One object of a kind: a clash when the reference scene holds the
    // name or, while nothing clashed yet in this check, another object of
    // the list does. Answers whether this object clashed.
    bool CheckObject(ListKind kind, ZevObject* object, bool inReferenceScene, bool& clashFound);
    bool ReferenceSceneHasNode(const char* name);
    bool ReferenceSceneHasVideo(const char* name) const;

    bool mSwitches[kSwitchCount] = {true, false, false, false, true};
    NamedList mLists[kListKinds];
    ZevArray<ZevObject*> mGenericNodes;
    ZevArray<ZevObject*> mGenericNodeClashes;
    ZevScene* mReferenceScene;
    // The node names of the reference scene, gathered on first use.
    ZevRedBlackTree<ZevString, int> mReferenceNodeNames;
    bool mReferenceNodeNamesReady = false;
};
