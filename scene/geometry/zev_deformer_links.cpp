/*
 * Swaps a destination object, creates the object a clone is filled into and notes clone pairs,
 * working only on the objects and sets passed in.
 */
#include "scene/geometry/zev_deformer_links.h"

#include "scene/core/zev_object.h"
#include "scene/processing/zev_clone_manager.h"

bool ZevReplaceDstObject(ZevObject& owner, const ZevClassId& classId, ZevObject* object)
{
    ZevProperty& root = owner.GetRootProperty();
    ZevObject* current = root.GetDstObject(ZevCriteria::ObjectType(classId), 0);
    if (current == object)
        return true;
    // The old link goes before the new one is made, so if connecting fails the old object stays
    // disconnected.
    if (current)
        root.DisconnectDstObject(current);
    return object ? root.ConnectDstObject(object) : true;
}

ZevObject* ZevCreateCloneOf(const ZevObject& source, ZevObject* container, const ZevClassId& required)
{
    ZevManagerInterface* manager = source.GetManagerInterface();
    ZevObject* created =
        manager ? manager->CreateNewObjectFromClassId(source.GetClassId(), source.GetName(), container, nullptr)
                : nullptr;
    // The container was already given to the manager, so an object of the wrong class is
    // destroyed, not just dropped.
    if (created && !created->GetClassId().Is(required)) {
        created->Destroy();
        return nullptr;
    }
    return created;
}

void ZevRecordClone(void* cloneSet, ZevObject* original, ZevObject* clone)
{
    auto* set = static_cast<ZevCloneManager::CloneSet*>(cloneSet);
    // Cloning without a clone set is allowed; there is then nothing to record.
    if (!set)
        return;
    ZevCloneManager::CloneSetElement element(2, 1, 0);
    element.mObjectClone = clone;
    set->insert({original, element});
}
