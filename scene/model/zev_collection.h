#pragma once

// Collections group objects of any class: the members are the sources of
// the collection's root property, in connection order. In an exclusive
// collection an object belongs to one collection of that class at a time;
// a display layer is an exclusive collection with display settings.

#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_registered_class.h"

class ZevCollection : public ZevRegisteredClass<ZevCollection, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    // True when every link went.
    virtual bool DisconnectAllMembers();
    // False for null or a refused connection.
    virtual bool ConnectMember(ZevObject* member);
    virtual bool DisconnectMember(ZevObject* member);
    virtual bool HasMember(const ZevObject* member) const;
    // Calls every member's SetFlag0x8.
    virtual void SetMembersFlag0x8(bool value);

    int GetMemberCount() const { return GetRootProperty().GetSrcObjectCount(); }
    ZevObject* GetMember(int index = 0) const { return GetRootProperty().GetSrcObject(index); }
    int GetMemberCount(const ZevCriteria& criteria) const { return GetRootProperty().GetSrcObjectCount(criteria); }
    ZevObject* GetMember(const ZevCriteria& criteria, int index = 0) const
    {
        return GetRootProperty().GetSrcObject(criteria, index);
    }
};

class ZevCollectionExclusive : public ZevRegisteredClass<ZevCollectionExclusive, ZevCollection> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    // Refused while the object belongs to a collection of this class (or a
    // derived one).
    bool ConnectMember(ZevObject* member) override;
};

class ZevDisplayLayer : public ZevRegisteredClass<ZevDisplayLayer, ZevCollectionExclusive> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    void ConstructProperties(bool forceSet) override;

    ZevTypedProperty<ZevDouble3> Color;
    ZevTypedProperty<bool> Show;
    ZevTypedProperty<bool> Freeze;
    ZevTypedProperty<bool> LODBox;
};
