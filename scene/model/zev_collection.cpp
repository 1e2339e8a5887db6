/*
 * Implements group membership as source connections of the collection's root property, so no
 * separate member list needs to be kept in step. The exclusive kind adds a check on the object's
 * existing destinations before it uses the base connection, and the display layer adds its
 * settings.
 */
#include "scene/model/zev_collection.h"

#include "scene/model/zev_class_property.h"

bool ZevCollection::DisconnectAllMembers() { return GetRootProperty().DisconnectAllSrcObject(); }

bool ZevCollection::ConnectMember(ZevObject* member)
{
    return member != nullptr && GetRootProperty().ConnectSrcObject(member);
}

bool ZevCollection::DisconnectMember(ZevObject* member) { return GetRootProperty().DisconnectSrcObject(member); }

bool ZevCollection::HasMember(const ZevObject* member) const { return GetRootProperty().IsConnectedSrcObject(member); }

void ZevCollection::SetMembersFlag0x8(bool value)
{
    const int count = GetMemberCount();
    for (int i = 0; i < count; ++i) {
        if (ZevObject* member = GetMember(i))
            member->SetFlag0x8(value);
    }
}

bool ZevCollectionExclusive::ConnectMember(ZevObject* member)
{
    if (!member)
        return false;
    // Counts collections of this object's own class, including this one, so adding a present
    // member again is also refused.
    if (member->GetRootProperty().GetDstObjectCount(ZevCriteria::ObjectType(GetClassId())) != 0)
        return false;
    return ZevCollection::ConnectMember(member);
}

void ZevDisplayLayer::ConstructProperties(bool force)
{
    // The base class constructs its properties before the layer adds its own.
    ZevCollectionExclusive::ConstructProperties(force);
    Color = ZevInitClassProperty(*this, ZevBuiltInDataType::Color, "Color", force, ZevDouble3(0.8, 0.8, 0.8));
    Show = ZevInitClassProperty(*this, ZevBuiltInDataType::Bool, "Show", force, true);
    Freeze = ZevInitClassProperty(*this, ZevBuiltInDataType::Bool, "Freeze", force, false);
    LODBox = ZevInitClassProperty(*this, ZevBuiltInDataType::Bool, "LODBox", force, false);
}
