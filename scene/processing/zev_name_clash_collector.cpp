/*
 * Records the nodes under a start point and the materials, textures and videos their geometry
 * uses, and picks out those whose name is already taken. Each visited node goes through Test,
 * which passes what it finds to one list per kind; a list counts its objects per name, so a clash
 * shows up by lookup instead of a scan. With a reference scene, names found there clash as well.
 * The switches decide whether a kind is compared or merely recorded. The lists build up from node
 * to node until Clear, so a result depends on what was visited before.
 */
#include "scene/processing/zev_name_clash_collector.h"

#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_media_clip.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_node_walk.h"

#include <cstring>

namespace {

const char* NameOf(const ZevObject* object)
{
    // Null objects and null names both become an empty string, so the strcmp calls and ZevString
    // keys below get a valid pointer.
    const char* name = object ? object->GetName() : nullptr;
    return name ? name : "";
}

// Hands visit the textures of each channel of each layer whose texture
// element holds them directly (not in Index mode), channel by channel.
template <typename Visit>
void ForEachChannelTextures(ZevGeometry& geometry, Visit visit)
{
    ZevArray<ZevTexture*> textures;
    for (int l = 0; l < geometry.GetLayerCount(); ++l) {
        ZevLayer* layer = geometry.GetLayer(l);
        for (int channel = ZevLayerElement::kFirstChannel; channel <= ZevLayerElement::kLastChannel; ++channel) {
            ZevLayerElementTexture* element = layer->GetTextures(channel);
            if (!element || element->GetReferenceMode() == ZevLayerElement::Index)
                continue;
            // One array is refilled for each channel, so visit must not keep the reference it is
            // given past its call.
            textures.Clear();
            auto& direct = element->GetDirectArray();
            for (int t = 0; t < direct.GetCount(); ++t) {
                if (auto* texture = static_cast<ZevTexture*>(direct.GetAt(t)))
                    textures.Add(texture);
            }
            visit(textures);
        }
    }
    textures.Clear();
}

} // namespace

// ---- named lists

bool ZevNameClashCollector::NamedList::HoldsOtherNamed(ZevObject* object) const
{
    const auto* entry = names.Find(ZevString(NameOf(object)));
    if (!entry)
        return false;
    // The count includes the object itself once it is held, so it is taken off. A held object with
    // count 1 gives 0, no clash; with count 2 another object shares the name. The lookup uses the
    // current name, so renaming an object after it was held makes this count wrong.
    const int self = held.Find(object) ? 1 : 0;
    return entry->value - self > 0;
}

void ZevNameClashCollector::NamedList::Hold(ZevObject* object)
{
    // A repeated object must stop here, or the count for its name would rise twice and the object
    // would seem to clash with itself.
    if (!held.Insert(object, true).inserted)
        return;
    objects.Add(object);
    // A new name starts at 0 and is raised to 1; a known name keeps its count and gains one.
    ++names.Insert(ZevString(NameOf(object)), 0).node->value;
}

void ZevNameClashCollector::NamedList::Clear()
{
    objects.Clear();
    clashes.Clear();
    held.Clear();
    names.Clear();
}

// ---- collector

ZevNameClashCollector::ZevNameClashCollector(ZevScene* referenceScene) : mReferenceScene(referenceScene) {}

ZevNameClashCollector::~ZevNameClashCollector()
{
    Clear();
    mReferenceNodeNames.Clear();
}

void ZevNameClashCollector::Clear()
{
    // The cached reference names are left alone, so they serve the next walk too.
    for (NamedList& list : mLists)
        list.Clear();
    mGenericNodes.Clear();
    mGenericNodeClashes.Clear();
}

void ZevNameClashCollector::SetSwitch(int which, bool on)
{
    if (which >= 0 && which < kSwitchCount)
        mSwitches[which] = on;
}

bool ZevNameClashCollector::GetSwitch(int which) const
{
    return which >= 0 && which < kSwitchCount && mSwitches[which];
}

bool ZevNameClashCollector::Test(ZevNode* node)
{
    if (!node)
        return false;
    // Each check runs whatever the earlier ones returned, because they also fill the lists;
    // joining the calls with || would skip some.
    const bool nodeClash = CheckNode(node);
    bool materialClash = false;
    bool textureClash = false;
    ZevGeometry* geometry = node->GetNodeAttribute() ? node->GetGeometry() : nullptr;
    if (geometry) {
        materialClash = CheckMaterials(*geometry, *node);
        textureClash = CheckTextures(*geometry);
        CheckVideos(*geometry);
    }
    return nodeClash || materialClash || textureClash;
}

bool ZevNameClashCollector::CheckNode(ZevNode* node)
{
    NamedList& nodes = mLists[kNodes];
    if (!mSwitches[eNodes]) {
        // Held even though it is not compared, so its name still counts if the switch is turned on
        // later.
        nodes.Hold(node);
        return false;
    }
    // Only the later object of a pair is recorded: for nodes A and B of one name, met in that
    // order, B goes to the clashes and A does not.
    const bool clash = ReferenceSceneHasNode(NameOf(node)) || nodes.HoldsOtherNamed(node);
    if (clash)
        nodes.clashes.Add(node);
    nodes.Hold(node);
    return clash;
}

bool ZevNameClashCollector::CheckObject(ListKind kind, ZevObject* object, bool inReferenceScene, bool& clashFound)
{
    NamedList& list = mLists[kind];
    // Once clashFound is set, names shared within the list are no longer reported, while reference
    // scene matches still are. If three textures of one channel each repeat an earlier name and
    // none is in the reference scene, only the first is recorded.
    const bool clash = inReferenceScene || (!clashFound && list.HoldsOtherNamed(object));
    if (clash) {
        list.clashes.Add(object);
        clashFound = true;
    }
    list.Hold(object);
    return clash;
}

bool ZevNameClashCollector::CheckMaterials(ZevGeometry& geometry, ZevNode& node)
{
    bool clashFound = false;
    for (int l = 0; l < geometry.GetLayerCount(); ++l) {
        const ZevLayerElementMaterial* element = geometry.GetLayer(l)->GetMaterials();
        if (!element || element->GetReferenceMode() == ZevLayerElement::Index)
            continue;
        // The node's materials are gone through again for each layer that qualifies. Hold ignores
        // the repeats, but a material whose name is in the reference scene is added to the clashes
        // once per such layer.
        for (int m = 0; m < node.GetMaterialCount(); ++m) {
            ZevSurfaceMaterial* material = node.GetMaterial(m);
            if (!material)
                continue;
            if (!mSwitches[eMaterials]) {
                mLists[kMaterials].Hold(material);
                continue;
            }
            const bool inScene = mReferenceScene && mReferenceScene->GetMaterial(NameOf(material));
            CheckObject(kMaterials, material, inScene, clashFound);
        }
    }
    return clashFound;
}

bool ZevNameClashCollector::CheckTextures(ZevGeometry& geometry)
{
    bool anyClash = false;
    ForEachChannelTextures(geometry, [this, &anyClash](const ZevArray<ZevTexture*>& textures) {
        // Starts afresh for each channel, so every channel can report its own first clash, whereas
        // the material check shares one flag across all layers.
        bool clashFound = false;
        for (ZevTexture* texture : textures) {
            if (!mSwitches[eTextures]) {
                mLists[kTextures].Hold(texture);
                continue;
            }
            const bool inScene = mReferenceScene && mReferenceScene->GetTexture(NameOf(texture));
            CheckObject(kTextures, texture, inScene, clashFound);
        }
        anyClash = anyClash || clashFound;
    });
    return anyClash;
}

void ZevNameClashCollector::CheckVideos(ZevGeometry& geometry)
{
    ForEachChannelTextures(geometry, [this](const ZevArray<ZevTexture*>& textures) {
        bool clashFound = false;
        for (ZevTexture* texture : textures) {
            ZevVideo* video = texture->GetSrcObject<ZevVideo>(0);
            if (!video)
                continue;
            if (!mSwitches[eVideos]) {
                mLists[kVideos].Hold(video);
                continue;
            }
            CheckObject(kVideos, video, ReferenceSceneHasVideo(NameOf(video)), clashFound);
        }
    });
}

bool ZevNameClashCollector::CheckGenericNodeName(const char* name)
{
    if (!mSwitches[eGenericNodes] || !name)
        return false;
    // The reference scene has priority: a match there keeps the loop from running. What gets
    // recorded is the object already holding the name, so asking twice for one name records it
    // twice.
    ZevObject* match = mReferenceScene ? mReferenceScene->GetGenericNode(name) : nullptr;
    for (int i = 0; !match && i < mGenericNodes.GetCount(); ++i) {
        if (mGenericNodes[i] && std::strcmp(NameOf(mGenericNodes[i]), name) == 0)
            match = mGenericNodes[i];
    }
    if (!match)
        return false;
    mGenericNodeClashes.Add(match);
    return true;
}

bool ZevNameClashCollector::ReferenceSceneHasNode(const char* name)
{
    if (!mReferenceScene || !mReferenceScene->GetRootNode())
        return false;
    // The tree is walked once and later calls are lookups. Nodes added to or renamed in the
    // reference scene after that are not noticed, since nothing resets the flag.
    if (!mReferenceNodeNamesReady) {
        // Below the root, as a recursive child search finds them.
        ZevNode* root = mReferenceScene->GetRootNode();
        ZevVisitNodesOnce(root, [this, root](ZevNode* node) {
            // The root is left out, so a node sharing only the root's name does not clash.
            if (node != root)
                mReferenceNodeNames.Insert(ZevString(NameOf(node)), 0);
        });
        mReferenceNodeNamesReady = true;
    }
    return mReferenceNodeNames.Find(ZevString(name)) != nullptr;
}

bool ZevNameClashCollector::ReferenceSceneHasVideo(const char* name) const
{
    if (!mReferenceScene)
        return false;
    for (int i = 0; i < mReferenceScene->GetVideoCount(); ++i) {
        if (std::strcmp(NameOf(mReferenceScene->GetVideo(i)), name) == 0)
            return true;
    }
    return false;
}

bool ZevNameClashCollector::CheckDuplicateNodeNames(ZevNode* start, ZevString& text)
{
    ZevNameClashCollector collector(nullptr);
    collector.SetSwitch(eNodes, true);
    collector.SetSwitch(eMaterials, false);
    collector.SetSwitch(eTextures, false);
    collector.Start(start);
    // This refers to the local collector's own list, so it must be read before the function
    // returns.
    const ZevArray<ZevObject*>& clashes = collector.GetNodeClashes();
    ZevRedBlackTree<ZevString, int> listed;
    for (ZevObject* node : clashes) {
        // Three nodes of one name give two clashes; the second insert fails, so the name is
        // written once.
        if (!listed.Insert(ZevString(NameOf(node)), 0).inserted)
            continue;
        text += "\n    ";
        text += NameOf(node);
    }
    listed.Clear();
    return clashes.IsEmpty();
}
