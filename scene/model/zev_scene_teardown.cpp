#include "scene/core/zev_alloc.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_property_table.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_character_pose.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using ObjectList = std::vector<ZevObject*>;
using CountMap = std::unordered_map<ZevObject*, int>;
using ObjectSet = std::unordered_set<ZevObject*>;

// The properties of the object that hold connection records, the root
// first: only they can link to other objects. Read from the object's own
// table entries, which is much cheaper than walking every property.
std::vector<ZevProperty> LinkedProperties(const ZevObject& object)
{
    std::vector<ZevProperty> properties;
    const ZevPropertyHandle& root = object.GetRootProperty().GetHandle();
    ZevPropertyTable* table = root.GetTable();
    if (!table)
        return properties;
    const int end = table->MaxId();
    for (int id = 0; id < end; ++id) {
        const ZevPropertyTableEntry* entry = table->GetOwnEntry(id);
        if (entry && entry->connection)
            properties.emplace_back(ZevPropertyHandle(table, id));
    }
    return properties;
}

// Each object's linked properties, looked up once.
class LinkCache {
public:
    void Reserve(size_t count) { mProperties.reserve(count); }
    const std::vector<ZevProperty>& Of(const ZevObject* object)
    {
        auto found = mProperties.find(object);
        if (found == mProperties.end())
            found = mProperties.emplace(object, LinkedProperties(*object)).first;
        return found->second;
    }

private:
    std::unordered_map<const ZevObject*, std::vector<ZevProperty>> mProperties;
};

// Which objects go: the start objects, and every object all of whose
// destination links lead to objects that go. A work list instead of
// recursion keeps long chains off the call stack.
class Collector {
public:
    ObjectList output;
    CountMap remaining;
    ObjectSet collected;
    LinkCache links;

    void Reserve(size_t count)
    {
        output.reserve(count);
        collected.reserve(count);
        links.Reserve(count);
    }

    void Collect(ZevObject* start)
    {
        if (!Enter(start))
            return;
        struct Frame {
            ZevObject* object;
            std::vector<ZevObject*> sourceOwners;
            size_t next;
        };
        std::vector<Frame> stack;
        stack.push_back({start, SourceOwners(*start), 0});
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next >= frame.sourceOwners.size()) {
                stack.pop_back();
                continue;
            }
            ZevObject* owner = frame.sourceOwners[frame.next++];
            auto entry = remaining.find(owner);
            if (entry == remaining.end())
                entry = remaining.emplace(owner, CountDestinations(owner)).first;
            if (--entry->second > 0 || !Enter(owner))
                continue;
            stack.push_back({owner, SourceOwners(*owner), 0});
        }
    }

private:
    // False when already collected.
    bool Enter(ZevObject* object)
    {
        remaining.erase(object);
        if (!collected.insert(object).second)
            return false;
        output.push_back(object);
        return true;
    }

    int CountDestinations(const ZevObject* object)
    {
        int count = 0;
        for (const ZevProperty& property : links.Of(object))
            count += property.GetDstCount();
        return count;
    }

    std::vector<ZevObject*> SourceOwners(const ZevObject& object)
    {
        std::vector<ZevObject*> owners;
        for (const ZevProperty& property : links.Of(&object)) {
            const int count = property.GetSrcCount();
            for (int i = 0; i < count; ++i) {
                if (ZevObject* owner = property.GetSrc(i).GetZevObject())
                    owners.push_back(owner);
            }
        }
        return owners;
    }
};

// Drops the links from the object's properties to destinations whose owner
// is collected (cutCollected) or is not (otherwise), last first.
void CutDestinations(const std::vector<ZevProperty>& properties, const ObjectSet& collected, bool cutCollected)
{
    for (ZevProperty property : properties) {
        for (int i = property.GetDstCount() - 1; i >= 0; --i) {
            const ZevProperty destination = property.GetDst(i);
            const bool isCollected = collected.count(destination.GetZevObject()) != 0;
            if (isCollected == cutCollected)
                property.DisconnectDst(destination);
        }
    }
}

// Poses that outlive the teardown lose the nodes that go, as they do when
// a node is destroyed on its own; the links still show who holds whom.
void TakeCollectedNodesOutOfSurvivingPoses(const ObjectList& objects, const ObjectSet& collected)
{
    for (ZevObject* object : objects) {
        if (!ZevIsOf(object, ZevNode::ClassId))
            continue;
        ZevNode* node = static_cast<ZevNode*>(object);
        const ZevProperty& root = node->GetRootProperty();
        std::vector<ZevPose*> poses;
        for (int i = 0; i < root.GetDstCount(); ++i) {
            const ZevProperty destination = root.GetDst(i);
            ZevObject* owner = destination.GetZevObject();
            if (ZevIsOf(owner, ZevPose::ClassId) && !collected.count(owner) &&
                destination == static_cast<ZevPose*>(owner)->Nodes)
                poses.push_back(static_cast<ZevPose*>(owner));
        }
        for (ZevPose* pose : poses) {
            const int index = pose->Find(node);
            if (index >= 0)
                pose->Remove(index);
        }
    }
}

ObjectList CollectObjectsToDestroy(ZevScene& scene)
{
    ObjectList start{&scene};
    const ZevProperty& root = scene.GetRootProperty();
    for (int i = 0; i < root.GetSrcObjectCount(); ++i)
        start.push_back(root.GetSrcObject(i));
    Collector collector;
    collector.Reserve(start.size());
    for (ZevObject* object : start)
        collector.Collect(object);
    TakeCollectedNodesOutOfSurvivingPoses(collector.output, collector.collected);
    for (ZevObject* object : start)
        CutDestinations(collector.links.Of(object), collector.collected, false);
    for (const auto& survivor : collector.remaining)
        CutDestinations(collector.links.Of(survivor.first), collector.collected, true);
    return collector.output;
}

// Nodes and characters that go together forget each other first: either
// may be freed before the other.
void UnlinkCollectedCharacters(const ObjectList& objects, const ObjectSet& collected)
{
    for (ZevObject* object : objects) {
        if (!ZevIsOf(object, ZevNode::ClassId))
            continue;
        ZevNode* node = static_cast<ZevNode*>(object);
        for (int i = node->GetCharacterLinkCount() - 1; i >= 0; --i) {
            ZevObject* character = nullptr;
            int type = 0, index = 0, sub = 0;
            if (!node->GetCharacterLink(i, &character, &type, &index, &sub) || !collected.count(character))
                continue;
            if (ZevIsOf(character, ZevCharacter::ClassId))
                static_cast<ZevCharacter*>(character)->ForgetNode(node, type, index, sub);
            node->RemoveCharacterLink(character, type, index, sub);
        }
    }
}

// As a pose does when destroyed on its own.
void DestroyPoseScene(ZevScene* scene)
{
    ZevProperty& root = scene->GetRootProperty();
    while (root.GetSrcObjectCount() > 0)
        ZevObject::DestroyFirstSource(root, false);
    scene->Destroy(false);
}

} // namespace

void ZevScene::DestroyWithContent()
{
    // Scenes nested in scenes are torn down one after the other from a
    // list, not from inside each other. A listed scene destroyed before its
    // turn (a pose scene that was also a member) reads null.
    std::vector<ZevObjectRef<ZevScene>> pending{ZevObjectRef<ZevScene>(this)};
    while (!pending.empty()) {
        ZevScene* scene = pending.back();
        pending.pop_back();
        if (scene)
            scene->TearDownWithContent(pending);
    }
}

void ZevScene::TearDownWithContent(std::vector<ZevObjectRef<ZevScene>>& nestedScenes)
{
    ZevManager* manager = GetZevManager();
    if (manager) {
        manager->BeginDeferredRemoval();
        manager->RemoveObject(this);
    }
    ReleaseOwnedParts();
    mEvaluator = nullptr;
    mCurrentStack = nullptr;
    SetFastDestroy(true);

    const ObjectList objects = CollectObjectsToDestroy(*this);
    const ObjectSet collected(objects.begin(), objects.end());
    for (ZevObject* object : objects)
        object->WipeAllConnections();
    UnlinkCollectedCharacters(objects, collected);

    ObjectList documents;
    std::vector<ZevScene*> poseScenes;
    for (size_t i = 1; i < objects.size(); ++i) {
        ZevObject* object = objects[i];
        if (ZevIsOf(object, ZevDocument::ClassId)) {
            documents.push_back(object);
            continue;
        }
        if (ZevIsOf(object, ZevCharacterPose::ClassId)) {
            if (ZevScene* poseScene = static_cast<ZevCharacterPose*>(object)->GetPoseScene())
                poseScenes.push_back(poseScene);
        }
        object->Destroy(false);
    }
    // Nested scenes follow this one, last first so they go in order.
    for (auto document = documents.rbegin(); document != documents.rend(); ++document) {
        if (ZevIsOf(*document, ZevScene::ClassId))
            nestedScenes.push_back(static_cast<ZevScene*>(*document));
    }
    for (ZevObject* document : documents) {
        if (!ZevIsOf(document, ZevScene::ClassId))
            document->Destroy(false);
    }
    if (!poseScenes.empty()) {
        SetFastDestroy(false);
        if (manager)
            manager->EndDeferredRemoval();
        for (ZevScene* poseScene : poseScenes)
            DestroyPoseScene(poseScene);
        SetFastDestroy(true);
        if (manager)
            manager->BeginDeferredRemoval();
    }

    ZevDocument::Destruct(true);
    SetFastDestroy(false);
    if (manager)
        manager->EndDeferredRemoval();
    this->~ZevScene();
    ZevFree(this);
}
