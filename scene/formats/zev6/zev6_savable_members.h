#pragma once

// The objects the ZEV 6 object writers take: savable members of a
// document, by class.

#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"

#include <vector>

inline bool Zev6IsSavableObject(const ZevObject* object)
{
    return object && object->GetObjectFlags(ZevObject::eZevObjectSavable);
}

// The savable source objects of the class connected to the document, in
// connection order.
template <typename T>
std::vector<T*> Zev6SavableMembersOf(ZevObject* document)
{
    std::vector<T*> members;
    const ZevProperty& root = document->GetRootProperty();
    const ZevCriteria criteria = ZevCriteria::ObjectType(T::ClassId);
    for (int i = 0; i < root.GetSrcObjectCount(criteria); ++i) {
        T* member = T::Cast(root.GetSrcObject(criteria, i));
        if (Zev6IsSavableObject(member))
            members.push_back(member);
    }
    return members;
}
