#pragma once

// The shared start of a class's own clone (type 0): the clone the clone set
// already holds for the original, else a new object of the original's class
// from the manager's factory that copies it and is recorded in the set.

#include "scene/core/zev_manager.h"
#include "scene/core/zev_object.h"
#include "scene/processing/zev_clone_manager.h"

// Null when the factory makes nothing of the class.
template <typename T>
T* ZevCloneByCopy(const T& original, ZevObject* container, void* set)
{
    auto* clones = static_cast<ZevCloneManager::CloneSet*>(set);
    ZevCloneManager::CloneSetElement* record = nullptr;
    if (clones) {
        auto found = clones->find(const_cast<T*>(&original));
        if (found != clones->end()) {
            record = &found->second;
            ZevObject* existing = record->mObjectClone;
            if (existing && existing->GetClassId().Is(T::ClassId))
                return static_cast<T*>(existing);
        }
    }
    ZevManagerInterface* manager = original.GetManagerInterface();
    ZevObject* made =
        manager ? manager->CreateNewObjectFromClassId(original.GetClassId(), original.GetName(), container, nullptr)
                : nullptr;
    if (!made || !made->GetClassId().Is(T::ClassId))
        return nullptr;
    T* clone = static_cast<T*>(made);
    clone->Copy(original);
    if (record)
        record->mObjectClone = clone;
    return clone;
}
