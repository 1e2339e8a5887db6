/*
 * Copies an object together with the objects connected into it and rebuilds the connections
 * between the copies. CloneObject fills a set by following sources, adds characters that refer to
 * its members, takes out objects bound to geometry and passes the rest to Clone. Clone first
 * creates the copies and only then rewires them, because a connection or layer reference may lead
 * to any other member. Each set entry carries its connection policies, its clone and flags that
 * keep the rewiring from being done twice. Whether the copy stays in the same document must be
 * settled before dependents are gathered, since it decides if animation layers and stacks come
 * along.
 */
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
#include "scene/geometry/zev_layer_container.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cstring>
#include <vector>

namespace {

constexpr int kMaxDepth = 255;
constexpr uint32_t kCopiedFlags[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x40, 0x20};

template <typename T>
int DstCount(const ZevObject* object)
{
    return object->GetRootProperty().GetDstObjectCount(ZevCriteria::ObjectType(T::ClassId));
}

// Criteria without a query accept every object.
bool Matches(const ZevCriteria& criteria, const ZevObject* object)
{
    return !criteria.GetQuery() || criteria.GetQuery()->IsValid(object->GetRootProperty());
}

// Looks at the channel's first blend shape only; a channel without one is not on geometry.
bool ChannelOnGeometry(const ZevObject* channel)
{
    const ZevObject* shape = channel->GetDstObject<ZevBlendShape>(0);
    return shape && DstCount<ZevGeometry>(shape) > 0;
}

} // namespace

// ---- filling a set

int ZevCloneManager::CollectDependents(ObjectSet& set, ZevObject* object, const ZevCriteria& criteria, int depth)
{
    // The depth drops by one per level, so this also ends the recursion. A start value outside 1
    // to 255 collects nothing.
    if (!object || depth <= 0 || depth > kMaxDepth)
        return 0;
    int added = 0;
    // Handles one property: the objects connected into it and the owners of the properties
    // connected into it. An object goes into the set before its own sources are followed, and one
    // already there is not followed again, so cycles end. A cycle leading back to the starting
    // object puts that object in the set as well.
    auto visit = [&](const ZevProperty& property) {
        const int objects = property.GetSrcObjectCount();
        for (int i = 0; i < objects; ++i) {
            ZevObject* source = property.GetSrcObject(i);
            // A source the criteria reject is not followed either, so what is reachable only
            // through it stays out.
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
    // Object-level connections hang on the root property, which is visited separately from the
    // property walk below.
    visit(object->GetRootProperty());
    for (ZevProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property))
        visit(property);
    return added;
}

// Entries are added with emplace, so an object already in the set keeps its element, with the
// policies and any clone it holds.
void ZevCloneManager::AddDependents(CloneSet& set, ZevObject* object, const CloneSetElement& element,
                                    const ZevCriteria& criteria, int depth)
{
    ObjectSet dependents;
    if (CollectDependents(dependents, object, criteria, depth) == 0)
        return;
    for (ZevObject* dependent : dependents) {
        // Into another document a curve node brings its layer and stack.
        if (ZevAnimCurveNode::Cast(dependent) && !mSameDocument) {
            // Layer and stack are destinations of the curve node, so the walk along sources does
            // not reach them from it. The first of each is taken.
            if (ZevAnimLayer* layer = dependent->GetDstObject<ZevAnimLayer>(0)) {
                set.emplace(layer, element);
                if (ZevAnimStack* stack = layer->GetDstObject<ZevAnimStack>(0))
                    set.emplace(stack, element);
            }
        }
        set.emplace(dependent, element);
    }
}

// Tells whether a deformer, cluster, blend shape channel or shape is in use by geometry. A cluster
// counts as soon as it has a deformer, without looking further, while a shape needs at least one
// channel whose blend shape is on a geometry. CloneObject drops such objects from the set, and
// ConnectPropertyPair does not connect a copy to them as source objects or destinations.
bool ZevCloneManager::IsBoundToGeometry(ZevObject* object)
{
    if (!object)
        return false;
    if (ZevDeformer::Cast(object))
        return DstCount<ZevGeometry>(object) > 0;
    if (ZevCluster::Cast(object))
        return DstCount<ZevDeformer>(object) > 0;
    if (ZevBlendShapeChannel::Cast(object))
        return ChannelOnGeometry(object);
    if (ZevShape::Cast(object)) {
        const int channels = DstCount<ZevBlendShapeChannel>(object);
        for (int i = 0; i < channels; ++i) {
            if (ChannelOnGeometry(object->GetDstObject<ZevBlendShapeChannel>(i)))
                return true;
        }
    }
    return false;
}

// Finds characters through the properties that the object is connected into. Finds go to the
// separate list, since the caller is looping over the set at that moment and must not see it
// change.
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
        ZevCharacter* character = ZevCharacter::Cast(owner);
        if (!character)
            continue;
        // The character's source object is cloned with it.
        ZevObject* source = character->SourceObject.GetSrcObject(0);
        if (source && !set.count(source))
            list.insert(source);
        list.insert(character);
    }
}

// Once true, the answer stays true for this manager, even when later objects lie elsewhere. No
// container counts as the same document. Otherwise one of the object's documents must be the
// container itself or, for a container that is not a document, one that the container is connected
// to.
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
    const bool containerIsDocument = ZevDocument::Cast(container) != nullptr;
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
    // A failed copy makes the result false but does not stop the others. Entries that already have
    // a clone keep it, so a set can be passed in partly filled.
    for (auto& [object, element] : set) {
        UpdateSameDocument(object, container);
        if (!object || element.mObjectClone)
            continue;
        element.mObjectClone = object->Clone(element.mType, container, &set);
        if (!element.mObjectClone)
            result = false;
    }
    // Needs a finished first pass: an entry rewired earlier would not find the clones of entries
    // that come after it.
    for (auto& [object, element] : set) {
        // Both results are computed before they are combined, so a failure in one step or entry
        // does not skip the remaining work.
        const bool references = FixLayerElementReferences(set, object, element);
        const bool connections = CloneConnections(set, object, element);
        result = result && references && connections;
    }
    return result;
}

namespace {

// The n-th layer holding an element of the type, and that element.
ZevLayerElement* NthElement(ZevLayerContainer& container, int n, int type)
{
    ZevLayer* layer = container.GetLayer(n, type, false);
    return layer ? layer->GetLayerElementOfType(type, false) : nullptr;
}

// Each reference of the original's direct array becomes, in the copy's
// array at the same position, the clone of the object it names when that
// clone is of the kind; an object outside the set, or one whose clone is
// of another kind, stays as it was. The arrays are read and written on
// their storage: a material element's array would otherwise fill itself
// from a node and reorder that node's materials after every write.
bool RepointReferences(ZevLayerElement& original, ZevLayerElement& copy, const ZevCloneManager::CloneSet& set,
                       ZevObject* (*castToKind)(ZevObject*))
{
    ZevLayerElementArray* from = original.DirectArrayOrNull();
    ZevLayerElementArray* to = copy.DirectArrayOrNull();
    ZevLayerElementArrayStorage* source = from ? from->GetStorage() : nullptr;
    // Nothing to repoint counts as success, whatever the copy's array looks like.
    if (!source || source->GetCount() == 0)
        return true;
    ZevLayerElementArrayStorage* target = to ? to->GetStorage() : nullptr;
    // Elements are copied below as raw pointers by index, so both arrays must have the same length
    // and pointer-sized elements, and the copy's array must not be in use.
    if (!target || target->GetCount() != source->GetCount() || to->IsInUse() ||
        source->GetElementSize() != static_cast<int>(sizeof(void*)) ||
        target->GetElementSize() != static_cast<int>(sizeof(void*)))
        return false;
    for (int i = 0; i < source->GetCount(); ++i) {
        ZevObject* referenced = nullptr;
        std::memcpy(&referenced, source->At(i), sizeof(referenced));
        auto found = set.find(referenced);
        if (!referenced || found == set.end())
            continue;
        if (ZevObject* clone = castToKind(found->second.mObjectClone))
            std::memcpy(target->At(i), &clone, sizeof(clone));
    }
    return true;
}

ZevObject* AsMaterial(ZevObject* object) { return ZevSurfaceMaterial::Cast(object); }
ZevObject* AsTexture(ZevObject* object) { return ZevTexture::Cast(object); }

// The original's elements of the type, each paired with the copy's element
// in the layer of the same rank among the layers holding that type.
bool RepointElementsOfType(ZevLayerContainer& original, ZevLayerContainer& copy, int type,
                           const ZevCloneManager::CloneSet& set, ZevObject* (*castToKind)(ZevObject*))
{
    bool result = true;
    const int count = original.GetLayerCount(type, false);
    for (int n = 0; n < count; ++n) {
        ZevLayerElement* from = NthElement(original, n, type);
        ZevLayerElementArray* direct = from ? from->DirectArrayOrNull() : nullptr;
        // An element without direct entries has no references to change, so the copy is not
        // required to have a counterpart.
        if (!direct || !direct->GetStorage() || direct->GetStorage()->GetCount() == 0)
            continue;
        ZevLayerElement* to = NthElement(copy, n, type);
        if (!to || !RepointReferences(*from, *to, set, castToKind))
            result = false;
    }
    return result;
}

} // namespace

bool ZevCloneManager::FixLayerElementReferences(CloneSet& set, ZevObject* object, CloneSetElement& element)
{
    if (!object || !element.mObjectClone)
        return false;
    // Objects that are not layer containers have nothing to fix and count as done; a missing clone
    // has already been reported as failure.
    ZevLayerContainer* original = ZevLayerContainer::Cast(object);
    if (element.mLayerElementProcessed || !original)
        return true;
    ZevLayerContainer* copy = ZevLayerContainer::Cast(element.mObjectClone);
    if (!copy)
        return false;
    // Set before the work, so a later pass over the same set skips this entry even if some
    // references could not be changed.
    element.mLayerElementProcessed = true;
    bool result = RepointElementsOfType(*original, *copy, ZevLayerElement::Material, set, AsMaterial);
    for (int channel = ZevLayerElement::kFirstChannel; channel <= ZevLayerElement::kLastChannel; ++channel)
        result = RepointElementsOfType(*original, *copy, channel, set, AsTexture) && result;
    return result;
}

bool ZevCloneManager::CloneConnections(CloneSet& set, ZevObject* object, CloneSetElement& element)
{
    ZevObject* clone = element.mObjectClone;
    if (!object || !clone)
        return false;
    // With both policies at 0 the copy gets no connections from here, and its property flags are
    // not copied either.
    if ((element.mSrcPolicy == 0 && element.mExternalDstPolicy == 0) || element.mConnectionsProcessed)
        return true;
    element.mConnectionsProcessed = true;
    bool result = ConnectPropertyPair(set, object->GetRootProperty(), clone->GetRootProperty(), element);
    ZevProperty copy = clone->GetFirstProperty();
    // The two property lists are walked in step, and a pair is connected only if the hierarchical
    // names agree.
    for (ZevProperty original = object->GetFirstProperty(); original.IsValid() && copy.IsValid();
         original = object->GetNextProperty(original), copy = clone->GetNextProperty(copy)) {
        if (original.GetHierarchicalName() == copy.GetHierarchicalName())
            result = ConnectPropertyPair(set, original, copy, element) && result;
    }
    return result;
}

// Bit 2 of the source policy connects the copy to the clones of sources in the set, bit 1 to the
// original sources not handled that way. If A is in the set with a clone and B is not, policy 3
// gives the copy A's clone and B, policy 2 only A's clone, and policy 1 both originals.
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
                // A member without a clone is a failure, yet the copy can still be connected to
                // the original source below if bit 1 is set.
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
                // If the clone has no property of that name, the original source property is
                // connected instead.
                result = copy.ConnectSrcProperty(target.IsValid() ? target : source) && result;
                handled = true;
            }
        }
        if (ownSources && !handled)
            result = copy.ConnectSrcProperty(source) && result;
    }

    if (element.mExternalDstPolicy & 1) {
        // Destinations the copy has before this step, taken as a snapshot so that they are not
        // connected a second time.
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
            if (ZevScene* scene = ZevScene::Cast(destination)) {
                // The copy is not connected to the scene, nor to the scene's root node when that
                // comes later in the list.
                skippedRoot = scene->GetRootNode();
                continue;
            }
            if (destination == skippedRoot || contains(noted, destination))
                continue;
            auto found = set.find(destination);
            // A destination in the set is not external: its own entry deals with its sources. Its
            // clone is remembered, because the original may also be connected to that clone
            // directly, and that connection is not repeated for the copy.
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
            // Owners in the set are left out for the same reason as destination objects above.
            if (IsBoundToGeometry(owner) || set.count(owner))
                continue;
            if (!copy.FindDstProperty(destination.GetNameAsCStr()).IsValid())
                result = copy.ConnectDstProperty(destination) && result;
        }
    }

    // Flags are copied only after every connection of this pair succeeded, and not for root
    // properties. Cleared flags are carried over as well as set ones.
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
    // Must come before AddDependents, which reads the result to decide about layers and stacks.
    manager.UpdateSameDocument(object, container);
    const CloneSetElement element(2, 1, 0);
    CloneSet local;
    // With a set from the caller, the entries and clones remain available there afterwards;
    // otherwise they are only looked up in the local one.
    CloneSet& clones = set ? *set : local;
    const ZevCriteria everything = ZevCriteria::ObjectType(ZevObject::ClassId);
    manager.AddDependents(clones, object, element, everything, kMaxDepth);
    clones.emplace(object, element);
    // Objects to drop are only noted during the loop, because erasing an entry would invalidate
    // the iteration.
    std::vector<ZevObject*> removals;
    ObjectSet extras;
    for (auto& entry : clones) {
        if (manager.IsBoundToGeometry(entry.first))
            removals.push_back(entry.first);
        else
            manager.AddCharacterReferrers(entry.first, clones, extras);
    }
    // Characters and their source objects bring their own dependents along.
    for (ZevObject* extra : extras) {
        manager.AddDependents(clones, extra, element, everything, kMaxDepth);
        clones.emplace(extra, element);
    }
    // Erasing follows the extras, whose dependents could otherwise put the same objects back. If
    // the requested object is itself bound to geometry, it is erased here and the result is null.
    for (ZevObject* removed : removals)
        clones.erase(removed);
    const bool cloned = manager.Clone(clones, container);
    auto found = clones.find(object);
    // One failure anywhere in the set gives null, even when the requested object was copied; that
    // copy can then still be found in the caller's set.
    if (cloned && found != clones.end())
        return found->second.mObjectClone;
    return nullptr;
}
