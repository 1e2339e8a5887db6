// The links between properties and objects, and the approval protocol that
// lets both owners refuse a change and hear of it.

#include "scene/core/zev_connect_event.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_connection_query.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_table.h"

#include <cstring>

namespace {

// Kind in bits 0-1, second field in bits 2-4; the defaults fill empty ones.
int CompleteConnectionType(int type)
{
    if ((type & 0x3) == 0)
        type |= 0x2;
    if ((type & 0x1c) == 0)
        type |= 0x4;
    return type;
}

// Source owner first; a refusal ends the question there.
bool AskBoth(ZevObject* sourceOwner, ZevObject* destinationOwner, const ZevConnectEvent& event)
{
    return sourceOwner->ConnectNotify(event) && destinationOwner->ConnectNotify(event);
}

// Source owner first; answers do not count.
void TellBoth(ZevObject* sourceOwner, ZevObject* destinationOwner, const ZevConnectEvent& event)
{
    sourceOwner->ConnectNotify(event);
    destinationOwner->ConnectNotify(event);
}

ZevConnectionPointFilter* FilterOf(const ZevCriteria* criteria)
{
    ZevQuery* query = criteria ? criteria->GetQuery() : nullptr;
    return query ? query->GetFilter() : nullptr;
}

ZevCriteria AnyObject() { return ZevCriteria::ObjectType(ZevObject::ClassId); }

// A class test of a class derived from the object class accepts only
// objects already: the object test before it would change nothing and
// costs a second test per link.
bool AcceptsOnlyObjects(const ZevQuery* query)
{
    if (!query)
        return false;
    if (query->GetTypeId() == ZevQueryObjectType::kTypeId)
        return static_cast<const ZevQueryObjectType*>(query)->GetClassId().Is(ZevObject::ClassId);
    if (query->GetTypeId() == ZevQueryObjectTypeStrict::kTypeId)
        return static_cast<const ZevQueryObjectTypeStrict*>(query)->GetClassId().Is(ZevObject::ClassId);
    return false;
}

ZevCriteria AnyObjectAnd(const ZevCriteria& criteria)
{
    if (AcceptsOnlyObjects(criteria.GetQuery()))
        return criteria;
    return AnyObject() && criteria;
}

// Runs the request, before, change and after steps of one link change.
// `self` is the property the operation was called on.
bool ChangeLink(const ZevProperty& self, const ZevProperty& other, bool otherIsSource, bool connect, int type)
{
    ZevProperty source = otherIsSource ? other : self;
    ZevProperty destination = otherIsSource ? self : other;
    ZevObject* sourceOwner = source.GetZevObject();
    ZevObject* destinationOwner = destination.GetZevObject();
    // Links are made only between properties of objects: both must be asked.
    if (!source.IsValid() || !destination.IsValid() || !sourceOwner || !destinationOwner)
        return false;
    // A property never feeds itself: an object, collection or document is
    // never its own member.
    if (connect && source == destination)
        return false;

    const int firstType = connect ? eZevConnectRequest : eZevDisconnectRequest;
    ZevConnectEvent event{firstType, otherIsSource ? eZevConnectEventSrc : eZevConnectEventDst, &source, &destination};
    if (!AskBoth(sourceOwner, destinationOwner, event))
        return false;
    event.type = firstType + 1;
    TellBoth(sourceOwner, destinationOwner, event);

    const ZevPropertyHandle& selfHandle = self.GetHandle();
    const ZevPropertyHandle& otherHandle = other.GetHandle();
    bool changed = false;
    if (connect) {
        const int completed = CompleteConnectionType(type);
        changed = otherIsSource ? selfHandle.ConnectSrc(otherHandle, completed)
                                : selfHandle.ConnectDst(otherHandle, completed);
    } else {
        changed = otherIsSource ? selfHandle.DisconnectSrc(otherHandle) : selfHandle.DisconnectDst(otherHandle);
    }

    event.type = firstType + 2;
    TellBoth(sourceOwner, destinationOwner, event);
    return changed;
}

bool SameName(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

} // namespace

// ---- cores

bool ZevProperty::ConnectSrc(const ZevProperty& source, int type) { return ChangeLink(*this, source, true, true, type); }

bool ZevProperty::DisconnectSrc(const ZevProperty& source) { return ChangeLink(*this, source, true, false, 0); }

bool ZevProperty::ConnectDst(const ZevProperty& destination, int type)
{
    return ChangeLink(*this, destination, false, true, type);
}

bool ZevProperty::DisconnectDst(const ZevProperty& destination) { return ChangeLink(*this, destination, false, false, 0); }

// ---- sides, filtered or not

namespace {

// Up to this many links a side without a filtered view yet is filtered
// where it stands: most objects hold a few links, are asked about them by
// several criteria, and a view per criteria would cost more to make and
// keep current through every later link than the walks.
constexpr int kWalkedLinks = 4;

const ZevConnectionPoint* PointOf(const ZevPropertyHandle& handle)
{
    ZevPropertyTable* table = handle.GetTable();
    const ZevPropertyConnection* record = table ? table->GetOwnConnection(handle.GetId()) : nullptr;
    return record ? &record->point : nullptr;
}

int SideCount(const ZevConnectionPoint& point, bool sources)
{
    return sources ? point.GetSrcCount() : point.GetDstCount();
}

// Which links of a side a question counts: those to objects, when it asks
// for objects, that its filter (if any) accepts too. The same as the filter
// of the object test joined to the question's criteria, without building it.
struct SideTest {
    bool objectsOnly;
    const ZevConnectionPointFilter* filter;

    bool Accepts(ZevConnectionPoint* other, int type) const
    {
        return (!objectsOnly || IsObjectLink(*other)) && (!filter || filter->IsValidConnection(other, type));
    }
    // What the object criteria's filter asks of a link.
    static bool IsObjectLink(const ZevConnectionPoint& other)
    {
        const auto* record = static_cast<const ZevPropertyConnection*>(other.GetOwner());
        if (!record || !record->table || record->id != 0)
            return false;
        const ZevObject* object = record->table->GetOwner();
        return object && object->IsRuntime(ZevObject::ClassId);
    }
};

// The position of the side's index-th link the test accepts; -1, and the
// count accepted, when there are not that many.
int WalkSide(const ZevConnectionPoint& point, bool sources, const SideTest& test, int index, int* accepted = nullptr)
{
    const int count = SideCount(point, sources);
    int shown = 0;
    for (int i = 0; i < count; ++i) {
        ZevConnectionPoint* other = sources ? point.GetSrc(i) : point.GetDst(i);
        const int type = sources ? point.GetSrcType(i) : point.GetDstType(i);
        if (test.Accepts(other, type) && shown++ == index)
            return i;
    }
    if (accepted)
        *accepted = shown;
    return -1;
}

// The property a linked point stands for: a query accepts only points that
// carry their property's record.
ZevProperty AcceptedProperty(ZevConnectionPoint* point)
{
    const auto* record = static_cast<const ZevPropertyConnection*>(point->GetOwner());
    return ZevProperty(ZevPropertyHandle(record->table, record->id));
}

} // namespace

int ZevProperty::CountSide(bool sources, const ZevCriteria* criteria) const
{
    ZevConnectionPointFilter* filter = FilterOf(criteria);
    const ZevConnectionPoint* point = PointOf(mHandle);
    if (!point)
        return 0;
    if (!filter)
        return SideCount(*point, sources);
    if (const ZevConnectionPoint* view = point->FindSubConnect(filter))
        return SideCount(*view, sources);
    if (SideCount(*point, sources) <= kWalkedLinks) {
        int accepted = 0;
        WalkSide(*point, sources, {false, filter}, -1, &accepted);
        return accepted;
    }
    return sources ? mHandle.GetSrcCount(filter) : mHandle.GetDstCount(filter);
}

ZevProperty ZevProperty::GetSide(bool sources, const ZevCriteria* criteria, int index) const
{
    if (index < 0)
        return ZevProperty();
    ZevConnectionPointFilter* filter = FilterOf(criteria);
    const ZevConnectionPoint* point = filter ? PointOf(mHandle) : nullptr;
    if (point && SideCount(*point, sources) <= kWalkedLinks && !point->FindSubConnect(filter)) {
        const int at = WalkSide(*point, sources, {false, filter}, index);
        return at == -1 ? ZevProperty() : AcceptedProperty(sources ? point->GetSrc(at) : point->GetDst(at));
    }
    return ZevProperty(sources ? mHandle.GetSrc(filter, index) : mHandle.GetDst(filter, index));
}

// Last to first, so the indexes still to visit stay put; a refused link
// stays and the walk goes on.
bool ZevProperty::DisconnectAllOf(bool sources, const ZevCriteria* criteria)
{
    bool all = true;
    for (int i = CountSide(sources, criteria) - 1; i >= 0; --i) {
        const ZevProperty other = GetSide(sources, criteria, i);
        if (!(sources ? DisconnectSrc(other) : DisconnectDst(other)))
            all = false;
    }
    return all;
}

// The count is taken once; a root property's name is its object's name.
ZevProperty ZevProperty::FindOnSide(bool sources, const ZevCriteria* criteria, const char* name, int startIndex) const
{
    const int count = CountSide(sources, criteria);
    for (int i = startIndex < 0 ? 0 : startIndex; i < count; ++i) {
        const ZevProperty property = GetSide(sources, criteria, i);
        if (SameName(property.GetNameAsCStr(), name))
            return property;
    }
    return ZevProperty();
}

int ZevProperty::GetSrcCount() const { return CountSide(true, nullptr); }

ZevProperty ZevProperty::GetSrc(int index) const { return GetSide(true, nullptr, index); }

int ZevProperty::GetDstCount() const { return CountSide(false, nullptr); }

ZevProperty ZevProperty::GetDst(int index) const { return GetSide(false, nullptr, index); }

bool ZevProperty::ClearConnectCache() { return mHandle.ClearDynamicSubPoints(); }

// ---- objects

bool ZevProperty::ConnectSrcObject(ZevObject* object, int type)
{
    return object && ConnectSrc(object->GetRootProperty(), type);
}

bool ZevProperty::DisconnectSrcObject(ZevObject* object) { return object && DisconnectSrc(object->GetRootProperty()); }

bool ZevProperty::ConnectDstObject(ZevObject* object, int type)
{
    return object && ConnectDst(object->GetRootProperty(), type);
}

bool ZevProperty::DisconnectDstObject(ZevObject* object) { return object && DisconnectDst(object->GetRootProperty()); }

bool ZevProperty::IsConnectedSrcObject(const ZevObject* object) const
{
    return object && mHandle.IsConnectedSrc(object->GetRootProperty().GetHandle());
}

bool ZevProperty::IsConnectedDstObject(const ZevObject* object) const
{
    return object && mHandle.IsConnectedDst(object->GetRootProperty().GetHandle());
}

namespace {

// The object test joined to the criteria (which may be null); a class of
// objects already implies it.
SideTest ObjectTest(const ZevCriteria* criteria)
{
    return {!AcceptsOnlyObjects(criteria ? criteria->GetQuery() : nullptr), FilterOf(criteria)};
}

// Object questions on a side short enough to walk: answered from the links
// where they stand, with no criteria built.
int CountObjects(const ZevConnectionPoint& point, bool sources, const ZevCriteria* criteria)
{
    int accepted = 0;
    WalkSide(point, sources, ObjectTest(criteria), -1, &accepted);
    return accepted;
}

ZevObject* ObjectAt(const ZevConnectionPoint& point, bool sources, const ZevCriteria* criteria, int index)
{
    const int at = WalkSide(point, sources, ObjectTest(criteria), index);
    return at == -1 ? nullptr : AcceptedProperty(sources ? point.GetSrc(at) : point.GetDst(at)).GetZevObject();
}

ZevObject* FindObject(const ZevConnectionPoint& point, bool sources, const ZevCriteria* criteria, const char* name,
                      int startIndex)
{
    const SideTest test = ObjectTest(criteria);
    const int count = SideCount(point, sources);
    for (int i = 0, shown = 0; i < count; ++i) {
        ZevConnectionPoint* other = sources ? point.GetSrc(i) : point.GetDst(i);
        if (!test.Accepts(other, sources ? point.GetSrcType(i) : point.GetDstType(i)) || shown++ < startIndex)
            continue;
        const ZevProperty property = AcceptedProperty(other);
        if (SameName(property.GetNameAsCStr(), name))
            return property.GetZevObject();
    }
    return nullptr;
}

// The side's point, or null when it has none; isShort tells whether it is
// walked where it stands (a side with no link at all has its answer before
// any criteria are built: most properties of most objects have none).
const ZevConnectionPoint* ObjectSide(const ZevPropertyHandle& handle, bool sources, bool* isShort)
{
    const ZevConnectionPoint* point = PointOf(handle);
    *isShort = !point || SideCount(*point, sources) <= kWalkedLinks;
    return point;
}

} // namespace

int ZevProperty::GetSrcObjectCount() const
{
    bool isShort = false;
    const ZevConnectionPoint* point = ObjectSide(mHandle, true, &isShort);
    if (isShort)
        return point ? CountObjects(*point, true, nullptr) : 0;
    const ZevCriteria criteria = AnyObject();
    return CountSide(true, &criteria);
}

int ZevProperty::GetSrcObjectCount(const ZevCriteria& criteria) const
{
    bool isShort = false;
    const ZevConnectionPoint* point = ObjectSide(mHandle, true, &isShort);
    if (isShort)
        return point ? CountObjects(*point, true, &criteria) : 0;
    const ZevCriteria combined = AnyObjectAnd(criteria);
    return CountSide(true, &combined);
}

ZevObject* ZevProperty::GetSrcObject(int index) const
{
    bool isShort = false;
    const ZevConnectionPoint* point = ObjectSide(mHandle, true, &isShort);
    if (isShort)
        return point ? ObjectAt(*point, true, nullptr, index) : nullptr;
    const ZevCriteria criteria = AnyObject();
    return GetSide(true, &criteria, index).GetZevObject();
}

ZevObject* ZevProperty::GetSrcObject(const ZevCriteria& criteria, int index) const
{
    bool isShort = false;
    const ZevConnectionPoint* point = ObjectSide(mHandle, true, &isShort);
    if (isShort)
        return point ? ObjectAt(*point, true, &criteria, index) : nullptr;
    const ZevCriteria combined = AnyObjectAnd(criteria);
    return GetSide(true, &combined, index).GetZevObject();
}

ZevObject* ZevProperty::FindSrcObject(const char* name, int startIndex) const
{
    bool isShort = false;
    const ZevConnectionPoint* point = ObjectSide(mHandle, true, &isShort);
    if (isShort)
        return point ? FindObject(*point, true, nullptr, name, startIndex) : nullptr;
    const ZevCriteria criteria = AnyObject();
    return FindOnSide(true, &criteria, name, startIndex).GetZevObject();
}

ZevObject* ZevProperty::FindSrcObject(const ZevCriteria& criteria, const char* name, int startIndex) const
{
    bool isShort = false;
    const ZevConnectionPoint* point = ObjectSide(mHandle, true, &isShort);
    if (isShort)
        return point ? FindObject(*point, true, &criteria, name, startIndex) : nullptr;
    const ZevCriteria combined = AnyObjectAnd(criteria);
    return FindOnSide(true, &combined, name, startIndex).GetZevObject();
}

bool ZevProperty::DisconnectAllSrcObject()
{
    const ZevCriteria criteria = AnyObject();
    return DisconnectAllOf(true, &criteria);
}

bool ZevProperty::DisconnectAllSrcObject(const ZevCriteria& criteria)
{
    const ZevCriteria combined = AnyObjectAnd(criteria);
    return DisconnectAllOf(true, &combined);
}

int ZevProperty::GetDstObjectCount() const
{
    bool isShort = false;
    const ZevConnectionPoint* point = ObjectSide(mHandle, false, &isShort);
    if (isShort)
        return point ? CountObjects(*point, false, nullptr) : 0;
    const ZevCriteria criteria = AnyObject();
    return CountSide(false, &criteria);
}

int ZevProperty::GetDstObjectCount(const ZevCriteria& criteria) const
{
    bool isShort = false;
    const ZevConnectionPoint* point = ObjectSide(mHandle, false, &isShort);
    if (isShort)
        return point ? CountObjects(*point, false, &criteria) : 0;
    const ZevCriteria combined = AnyObjectAnd(criteria);
    return CountSide(false, &combined);
}

ZevObject* ZevProperty::GetDstObject(int index) const
{
    bool isShort = false;
    const ZevConnectionPoint* point = ObjectSide(mHandle, false, &isShort);
    if (isShort)
        return point ? ObjectAt(*point, false, nullptr, index) : nullptr;
    const ZevCriteria criteria = AnyObject();
    return GetSide(false, &criteria, index).GetZevObject();
}

ZevObject* ZevProperty::GetDstObject(const ZevCriteria& criteria, int index) const
{
    bool isShort = false;
    const ZevConnectionPoint* point = ObjectSide(mHandle, false, &isShort);
    if (isShort)
        return point ? ObjectAt(*point, false, &criteria, index) : nullptr;
    const ZevCriteria combined = AnyObjectAnd(criteria);
    return GetSide(false, &combined, index).GetZevObject();
}

ZevObject* ZevProperty::FindDstObject(const char* name, int startIndex) const
{
    bool isShort = false;
    const ZevConnectionPoint* point = ObjectSide(mHandle, false, &isShort);
    if (isShort)
        return point ? FindObject(*point, false, nullptr, name, startIndex) : nullptr;
    const ZevCriteria criteria = AnyObject();
    return FindOnSide(false, &criteria, name, startIndex).GetZevObject();
}

ZevObject* ZevProperty::FindDstObject(const ZevCriteria& criteria, const char* name, int startIndex) const
{
    bool isShort = false;
    const ZevConnectionPoint* point = ObjectSide(mHandle, false, &isShort);
    if (isShort)
        return point ? FindObject(*point, false, &criteria, name, startIndex) : nullptr;
    const ZevCriteria combined = AnyObjectAnd(criteria);
    return FindOnSide(false, &combined, name, startIndex).GetZevObject();
}

bool ZevProperty::DisconnectAllDstObject()
{
    const ZevCriteria criteria = AnyObject();
    return DisconnectAllOf(false, &criteria);
}

bool ZevProperty::DisconnectAllDstObject(const ZevCriteria& criteria)
{
    const ZevCriteria combined = AnyObjectAnd(criteria);
    return DisconnectAllOf(false, &combined);
}

// ---- properties

bool ZevProperty::IsConnectedSrcProperty(const ZevProperty& property) const
{
    return mHandle.IsConnectedSrc(property.mHandle);
}

bool ZevProperty::IsConnectedDstProperty(const ZevProperty& property) const
{
    return mHandle.IsConnectedDst(property.mHandle);
}

int ZevProperty::GetSrcPropertyCount() const
{
    const ZevCriteria criteria = ZevCriteria::IsProperty();
    return CountSide(true, &criteria);
}

ZevProperty ZevProperty::GetSrcProperty(int index) const
{
    const ZevCriteria criteria = ZevCriteria::IsProperty();
    return GetSide(true, &criteria, index);
}

ZevProperty ZevProperty::FindSrcProperty(const char* name, int startIndex) const
{
    const ZevCriteria criteria = ZevCriteria::IsProperty();
    return FindOnSide(true, &criteria, name, startIndex);
}

int ZevProperty::GetDstPropertyCount() const
{
    const ZevCriteria criteria = ZevCriteria::IsProperty();
    return CountSide(false, &criteria);
}

ZevProperty ZevProperty::GetDstProperty(int index) const
{
    const ZevCriteria criteria = ZevCriteria::IsProperty();
    return GetSide(false, &criteria, index);
}

ZevProperty ZevProperty::FindDstProperty(const char* name, int startIndex) const
{
    const ZevCriteria criteria = ZevCriteria::IsProperty();
    return FindOnSide(false, &criteria, name, startIndex);
}

bool ZevProperty::DisconnectAllSrcProperty() { return DisconnectAllOf(true, nullptr); }

bool ZevProperty::DisconnectAllDstProperty() { return DisconnectAllOf(false, nullptr); }
