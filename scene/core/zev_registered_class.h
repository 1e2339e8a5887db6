#pragma once

// What every registered class has besides its own behaviour: a static class
// id written by the class registry, GetClassId, and the two creation
// functions that go through the manager's factory. A class derives from
// ZevRegisteredClass<itself, its parent>; its allocator is
// ZevAllocateObject<itself>.

#include "scene/core/zev_class_id.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_object.h"

// The allocator of a class: storage from the hooks, constructors, Construct,
// then the constructed flag.
template <typename T>
ZevObject* ZevAllocateObject(ZevManager& manager, const char* name, const ZevObject* cloneSource)
{
    return ZevNewObject<T>(&manager, name, cloneSource);
}

template <typename Self, typename Parent>
class ZevRegisteredClass : public Parent {
public:
    // Null before the first manager registers the classes and after the
    // last one is gone.
    static inline ZevClassId ClassId;

    // Null without a manager, or when the class cannot be created.
    static Self* Create(ZevManagerInterface* manager, const char* name)
    {
        if (!manager)
            return nullptr;
        return static_cast<Self*>(manager->CreateNewObjectFromClassId(Self::ClassId, name, nullptr, nullptr));
    }
    // A source of the container; null when the container or its manager is
    // null.
    static Self* Create(ZevObject* container, const char* name)
    {
        if (!container || !container->GetManagerInterface())
            return nullptr;
        return static_cast<Self*>(
            container->GetManagerInterface()->CreateNewObjectFromClassId(Self::ClassId, name, container, nullptr));
    }

    // The object when its class is this one or derives from it; null
    // otherwise and for null.
    static Self* Cast(ZevObject* object)
    {
        return object && object->GetClassId().Is(Self::ClassId) ? static_cast<Self*>(object) : nullptr;
    }
    static const Self* Cast(const ZevObject* object)
    {
        return object && object->GetClassId().Is(Self::ClassId) ? static_cast<const Self*>(object) : nullptr;
    }

    ZevClassId GetClassId() const override { return Self::ClassId; }

    using Parent::Parent;
};
