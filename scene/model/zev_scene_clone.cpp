// A scene clone: a new scene that copies this one's settings, then clones
// of every member (with their dependents) in place of its own root node.

#include "scene/animation/zev_anim_evaluator.h"
#include "scene/core/zev_manager.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_clone_manager.h"

#include <vector>

ZevObject* ZevScene::Clone(int /*cloneType*/, ZevObject* container, void* set) const
{
    ZevManagerInterface* manager = GetManagerInterface();
    if (!manager)
        return nullptr;
    ZevScene* scene = static_cast<ZevScene*>(manager->CreateNewObjectFromClassId(ZevScene::ClassId, GetName()));
    if (!scene)
        return nullptr;
    scene->Copy(*this);
    if (scene->mRootNode) {
        scene->mRootNode->Destroy(false);
        scene->mRootNode = nullptr;
    }

    ZevCloneManager cloner;
    const ZevCloneManager::CloneSetElement element(2, 0, 0);
    ZevCloneManager::CloneSet local;
    ZevCloneManager::CloneSet& clones = set ? *static_cast<ZevCloneManager::CloneSet*>(set) : local;
    std::vector<ZevObject*> leftOut;
    ZevCloneManager::ObjectSet addedLater;
    const ZevCriteria everything = ZevCriteria::ObjectType(ZevObject::ClassId);
    const ZevObject* settings = GetGlobalSettings();
    const int count = GetRootProperty().GetSrcObjectCount();
    for (int i = 0; i < count; ++i) {
        ZevObject* member = GetRootProperty().GetSrcObject(i);
        // The new scene has its own settings object and evaluator; a second
        // evaluator would only sit there.
        if (!member || member == settings || member == mEvaluator)
            continue;
        if (cloner.IsDeformer(member))
            leftOut.push_back(member);
        else
            cloner.CheckCharacter(member, clones, addedLater);
        if (!clones.count(member)) {
            cloner.AddDependents(clones, member, element, everything, 255);
            clones.emplace(member, element);
        }
    }
    for (ZevObject* removed : leftOut)
        clones.erase(removed);
    for (ZevObject* extra : addedLater) {
        cloner.AddDependents(clones, extra, element, everything, 255);
        clones.emplace(extra, element);
    }
    // A scene that is itself in the set (nested scenes share the outer
    // set, and scenes may hold each other) is cloned already: this is its
    // clone, so cloning the set does not start it again.
    ZevCloneManager::CloneSetElement* self = nullptr;
    if (auto found = clones.find(const_cast<ZevScene*>(this)); found != clones.end() && !found->second.mObjectClone) {
        self = &found->second;
        self->mObjectClone = scene;
    }
    if (!cloner.Clone(clones, scene)) {
        if (self)
            self->mObjectClone = nullptr;
        scene->Destroy(true);
        return nullptr;
    }
    if (container)
        container->GetRootProperty().ConnectSrcObject(scene);
    ZevObject* root = scene->GetRootProperty().FindSrcObject("RootNode", 0);
    scene->mRootNode = root && root->GetClassId().Is(ZevNode::ClassId) ? static_cast<ZevNode*>(root) : nullptr;
    return scene;
}
