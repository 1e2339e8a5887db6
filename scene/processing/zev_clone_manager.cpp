#include "scene/processing/zev_clone_manager.h"

#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_connection_query.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_flags.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <vector>

namespace {

constexpr int kMaxDepth = 255;
constexpr uint32_t kCopiedFlags[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x40, 0x20};

bool Is(const ZevObject* object, const ZevClassId& classId)
{
    return object && object->GetClassId().Is(classId);
}

template <typename T>
int DstCount(const ZevObject* object)
{
    return object->GetRootProperty().GetDstObjectCount(ZevCriteria::ObjectType(T::ClassId));
}

bool Matches(const ZevCriteria& criteria, const ZevObject* object)
{
    return !criteria.GetQuery() || criteria.GetQuery()->IsValid(object->GetRootProperty());
}

bool ChannelOnGeometry(const ZevObject* channel)
{
    const ZevObject* shape = channel->GetDstObject<ZevBlendShape>(0);
    return shape && DstCount<ZevGeometry>(shape) > 0;
}

} // namespace

// ---- filling a set

int ZevCloneManager::CollectDependents(ObjectSet& set, ZevObject* object, const ZevCriteria& criteria, int depth)
{
    if (!object || depth <= 0 || depth > kMaxDepth)
        return 0;
    int added = 0;
    auto visit = [&](const ZevProperty& property) {
        const int objects = property.GetSrcObjectCount();
        for (int i = 0; i < objects; ++i) {
            ZevObject* source = property.GetSrcObject(i);
            if (source && Matches(criteria, source) && set.insert(source).second)
                added += 1 + CollectDependents(set, source, criteria, depth - 1);
        }
        const int properties = property.GetSrcPropertyCount();
        for (int i = 0; i < properties; ++i) {
            ZevObject* owner = property.GetSrcProperty(i).GetZevObject();
            if (owner && !set.count(owner) && Matches(criteria, owner)) {
                set.insert(owner);
                added += 1 + CollectDependents(set, owner, criteria, depth - 1);
            }
        }
    };
    visit(object->GetRootProperty());
    for (ZevProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property))
        visit(property);
    return added;
}

void ZevCloneManager::AddDependents(CloneSet& set, ZevObject* object, const CloneSetElement& element,
                                    const ZevCriteria& criteria, int depth)
{
    ObjectSet dependents;
    if (CollectDependents(dependents, object, criteria, depth) == 0)
        return;
    for (ZevObject* dependent : dependents) {
        // Into another document a curve node brings its layer and stack.
        if (Is(dependent, ZevAnimCurveNode::ClassId) && !mSameDocument) {
            if (ZevAnimLayer* layer = dependent->GetDstObject<ZevAnimLayer>(0)) {
                set.emplace(layer, element);
                if (ZevAnimStack* stack = layer->GetDstObject<ZevAnimStack>(0))
                    set.emplace(stack, element);
            }
        }
        set.emplace(dependent, element);
    }
}

bool ZevCloneManager::IsBoundToGeometry(ZevObject* object)
{
    if (!object)
        return false;
    if (Is(object, ZevDeformer::ClassId))
        return DstCount<ZevGeometry>(object) > 0;
    if (Is(object, ZevCluster::ClassId))
        return DstCount<ZevDeformer>(object) > 0;
    if (Is(object, ZevBlendShapeChannel::ClassId))
        return ChannelOnGeometry(object);
    if (Is(object, ZevShape::ClassId)) {
        const int channels = DstCount<ZevBlendShapeChannel>(object);
        for (int i = 0; i < channels; ++i) {
            if (ChannelOnGeometry(object->GetDstObject<ZevBlendShapeChannel>(i)))
                return true;
        }
    }
    return false;
}

void ZevCloneManager::AddCharacterReferrers(ZevObject* object, CloneSet& set, ObjectSet& list)
{
    if (!object)
        return;
    const ZevProperty& root = object->GetRootProperty();
    const int count = root.GetDstPropertyCount();
    for (int i = 0; i < count; ++i) {
        ZevObject* owner = root.GetDstProperty(i).GetZevObject();
        if (!owner || set.count(owner) || list.count(owner))
            continue;
        if (!Is(owner, ZevCharacter::ClassId))
            continue;
        // The character's source object is cloned with it.
        const ZevProperty sourceProperty = owner->FindProperty("SourceObject");
        ZevObject* source = sourceProperty.IsValid() ? sourceProperty.GetSrcObject(0) : nullptr;
        if (source && !set.count(source))
            list.insert(source);
        list.insert(owner);
    }
}

void ZevCloneManager::UpdateSameDocument(ZevObject* object, ZevObject* container)
{
    if (!object || mSameDocument)
        return;
    if (!container) {
        mSameDocument = true;
        return;
    }
    const ZevCriteria documents = ZevCriteria::ObjectType(ZevDocument::ClassId);
    const int count = object->GetRootProperty().GetDstObjectCount(documents);
    const bool containerIsDocument = Is(container, ZevDocument::ClassId);
    for (int i = 0; i < count && !mSameDocument; ++i) {
        ZevObject* document = object->GetRootProperty().GetDstObject(documents, i);
        mSameDocument = containerIsDocument ? document == container
                                            : container->GetRootProperty().IsConnectedDstObject(document);
    }
}

// ---- cloning

bool ZevCloneManager::Clone(CloneSet& set, ZevObject* container)
{
    bool result = true;
    for (auto& [object, element] : set) {
        UpdateSameDocument(object, container);
        if (!object || element.mObjectClone)
            continue;
        element.mObjectClone = object->Clone(element.mType, container, &set);
        if (!element.mObjectClone)
            result = false;
    }
    for (auto& [object, element] : set) {
        if (!CloneConnections(set, object, element))
            result = false;
    }
    return result;
}

bool ZevCloneManager::CloneConnections(CloneSet& set, ZevObject* object, CloneSetElement& element)
{
    ZevObject* clone = element.mObjectClone;
    if (!object || !clone)
        return false;
    if ((element.mSrcPolicy == 0 && element.mExternalDstPolicy == 0) || element.mConnectionsProcessed)
        return true;
    element.mConnectionsProcessed = true;
    bool result = ConnectPropertyPair(set, object->GetRootProperty(), clone->GetRootProperty(), element);
    ZevProperty copy = clone->GetFirstProperty();
    for (ZevProperty original = object->GetFirstProperty(); original.IsValid() && copy.IsValid();
         original = object->GetNextProperty(original), copy = clone->GetNextProperty(copy)) {
        if (original.GetHierarchicalName() == copy.GetHierarchicalName())
            result = ConnectPropertyPair(set, original, copy, element) && result;
    }
    return result;
}

bool ZevCloneManager::ConnectPropertyPair(CloneSet& set, const ZevProperty& original, ZevProperty& copy,
                                          const CloneSetElement& element)
{
    bool result = true;
    const bool viaClones = (element.mSrcPolicy & 2) != 0;
    const bool ownSources = (element.mSrcPolicy & 1) != 0;

    const int sourceObjects = original.GetSrcObjectCount();
    for (int i = 0; i < sourceObjects; ++i) {
        ZevObject* source = original.GetSrcObject(i);
        if (!source || IsBoundToGeometry(source))
            continue;
        bool handled = false;
        auto found = set.find(source);
        if (viaClones && found != set.end()) {
            if (found->second.mObjectClone) {
                result = copy.ConnectSrcObject(found->second.mObjectClone) && result;
                handled = true;
            } else {
                result = false;
            }
        }
        if (ownSources && !handled)
            result = copy.ConnectSrcObject(source) && result;
    }

    const int sourceProperties = original.GetSrcPropertyCount();
    for (int i = 0; i < sourceProperties; ++i) {
        const ZevProperty source = original.GetSrcProperty(i);
        ZevObject* owner = source.GetZevObject();
        bool handled = false;
        auto found = set.find(owner);
        if (viaClones && found != set.end()) {
            ZevObject* ownerClone = found->second.mObjectClone;
            if (!ownerClone) {
                result = false;
            } else {
                // The clone's own property of that name, so the copies stay
                // among themselves.
                ZevProperty target = ownerClone->FindPropertyHierarchical(source.GetHierarchicalName().Buffer());
                result = copy.ConnectSrcProperty(target.IsValid() ? target : source) && result;
                handled = true;
            }
        }
        if (ownSources && !handled)
            result = copy.ConnectSrcProperty(source) && result;
    }

    if (element.mExternalDstPolicy & 1) {
        std::vector<ZevObject*> noted;
        const int existing = copy.GetDstObjectCount();
        for (int i = 0; i < existing; ++i)
            noted.push_back(copy.GetDstObject(i));
        std::vector<ZevObject*> handled;
        ZevObject* skippedRoot = nullptr;
        auto contains = [](const std::vector<ZevObject*>& list, ZevObject* object) {
            for (ZevObject* entry : list) {
                if (entry == object)
                    return true;
            }
            return false;
        };
        const int destinations = original.GetDstObjectCount();
        for (int i = 0; i < destinations; ++i) {
            ZevObject* destination = original.GetDstObject(i);
            if (!destination || IsBoundToGeometry(destination))
                continue;
            if (Is(destination, ZevScene::ClassId)) {
                skippedRoot = static_cast<ZevScene*>(destination)->GetRootNode();
                continue;
            }
            if (destination == skippedRoot || contains(noted, destination))
                continue;
            auto found = set.find(destination);
            if (found != set.end()) {
                if (found->second.mObjectClone)
                    handled.push_back(found->second.mObjectClone);
                continue;
            }
            if (contains(handled, destination))
                continue;
            result = copy.ConnectDstObject(destination) && result;
        }
        const int dstProperties = original.GetDstPropertyCount();
        for (int i = 0; i < dstProperties; ++i) {
            const ZevProperty destination = original.GetDstProperty(i);
            ZevObject* owner = destination.GetZevObject();
            if (IsBoundToGeometry(owner) || set.count(owner))
                continue;
            if (!copy.FindDstProperty(destination.GetNameAsCStr()).IsValid())
                result = copy.ConnectDstProperty(destination) && result;
        }
    }

    if (result && !copy.IsRoot()) {
        for (uint32_t flag : kCopiedFlags)
            copy.ModifyFlag(flag, original.GetFlag(flag));
    }
    return result;
}

ZevObject* ZevCloneManager::CloneObject(ZevObject* object, CloneSet* set, ZevObject* container)
{
    if (!object)
        return nullptr;
    ZevCloneManager manager;
    manager.UpdateSameDocument(object, container);
    const CloneSetElement element(2, 1, 0);
    CloneSet local;
    CloneSet& clones = set ? *set : local;
    const ZevCriteria everything = ZevCriteria::ObjectType(ZevObject::ClassId);
    manager.AddDependents(clones, object, element, everything, kMaxDepth);
    clones.emplace(object, element);
    std::vector<ZevObject*> removals;
    ObjectSet extras;
    for (auto& entry : clones) {
        if (manager.IsBoundToGeometry(entry.first))
            removals.push_back(entry.first);
        else
            manager.AddCharacterReferrers(entry.first, clones, extras);
    }
    for (ZevObject* extra : extras) {
        manager.AddDependents(clones, extra, element, everything, kMaxDepth);
        clones.emplace(extra, element);
    }
    for (ZevObject* removed : removals)
        clones.erase(removed);
    const bool cloned = manager.Clone(clones, container);
    auto found = clones.find(object);
    if (cloned && found != clones.end() && found->second.mObjectClone)
        return found->second.mObjectClone;
    return object;
}
