// An object's place in the connection graph: its document, scene and
// library, the implementations attached to it, and content kept by the
// document's peripheral.

#include "scene/core/zev_array.h"
#include "scene/core/zev_connect_event.h"
#include "scene/core/zev_connection_query.h"
#include "scene/core/zev_core_class_ids.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_object_filter.h"
#include "scene/core/zev_property_table.h"

#include <unordered_set>
#include <vector>

namespace {

const ZevClassId& CoreClass(ZevCoreClass which) { return ZevGetCoreClassId(which); }

bool IsDocument(const ZevObject* object) { return object && object->IsRuntime(CoreClass(ZevCoreClass::Document)); }

} // namespace

namespace {

// Up to this many destinations the first one of a class is looked for
// where it stands: the document, scene and library are asked of every
// object on every link it joins, and a filtered view for each would cost
// more to make and keep current than the walk.
constexpr int kWalkedDestinations = 8;

// The object at the other end of a link, when the object view's filter
// would show it (the root property of an object), asked directly: no
// criteria are built for the short walks.
ZevObject* LinkedObject(const ZevConnectionPoint& point)
{
    const auto* record = static_cast<const ZevPropertyConnection*>(point.GetOwner());
    if (!record || !record->table || record->id != 0)
        return nullptr;
    ZevObject* object = record->table->GetOwner();
    return object && object->IsRuntime(ZevObject::ClassId) ? object : nullptr;
}

} // namespace

ZevObject* ZevObject::FirstDestinationOf(const ZevClassId& classId) const
{
    if (classId.IsNull())
        return nullptr;
    const ZevPropertyHandle& root = mRootProperty.GetHandle();
    const ZevPropertyConnection* record = root.IsValid() ? root.GetTable()->GetOwnConnection(root.GetId()) : nullptr;
    if (!record)
        return nullptr;
    const ZevConnectionPoint& point = record->point;
    if (point.GetDstCount() > kWalkedDestinations)
        return mRootProperty.GetDstObject(ZevCriteria::ObjectType(classId), 0);
    for (int i = 0; i < point.GetDstCount(); ++i) {
        ZevObject* found = LinkedObject(*point.GetDst(i));
        if (found && found->IsRuntime(classId))
            return found;
    }
    return nullptr;
}

ZevObject* ZevObject::GetDocument() const { return FirstDestinationOf(CoreClass(ZevCoreClass::Document)); }

ZevObject* ZevObject::GetRootDocument() const
{
    ZevObject* document = GetDocument();
    if (!document)
        return IsDocument(this) ? const_cast<ZevObject*>(this) : nullptr;
    // Documents nest: climb to the outermost one. Documents that hold each
    // other end the climb at the last one not seen before.
    ZevArray<ZevObject*> seen;
    for (ZevObject* outer = document->GetDocument(); outer && outer != document; outer = document->GetDocument()) {
        if (seen.Add(document) < 0 || seen.Find(outer) >= 0)
            break;
        document = outer;
    }
    return document;
}

ZevObject* ZevObject::GetScene() const { return FirstDestinationOf(CoreClass(ZevCoreClass::Scene)); }

ZevObject* ZevObject::GetLibrary() const { return FirstDestinationOf(CoreClass(ZevCoreClass::Library)); }

ZevPeripheral* ZevObject::GetPeripheral()
{
    ZevObject* document = GetDocument();
    return document && document != this ? document->GetPeripheral() : nullptr;
}

void ZevObject::SetDocument(ZevObject* document)
{
    if (document == this)
        return;
    ZevObject* current = GetDocument();
    if (!document) {
        if (current)
            mRootProperty.DisconnectDstObject(current);
        return;
    }
    if (current && current != document)
        return;
    if (!mRootProperty.IsConnectedDstObject(document))
        mRootProperty.ConnectDstObject(document, 0);
    JoinSourcesToDocument(document);
}

namespace {

struct PendingJoin {
    ZevObject* object;
    ZevObject* document;
};

// The sources still to join a document, for the outermost SetDocument on
// this thread: a long chain of sources joins from a list, not from the call
// stack. Each object is listed once.
struct JoinWalk {
    std::vector<PendingJoin> pending;
    std::unordered_set<const ZevObject*> listed;
};
thread_local JoinWalk* tJoinWalk = nullptr;

// Whether the object's property walk from the root would reach id: a
// descendant of the root whose entry, as the chain shows it, has a parent.
bool IsShownProperty(const ZevPropertyTable* table, int id, int rootId)
{
    ZevPropertyTableEntry* shown = nullptr;
    return table->NextId(id - 1, &shown) == id && shown && shown->parentId != -1 && table->IsDescendant(id, rootId);
}

} // namespace

void ZevObject::JoinSourcesToDocument(ZevObject* document)
{
    JoinWalk ownWalk;
    const bool outermost = tJoinWalk == nullptr;
    if (outermost)
        tJoinWalk = &ownWalk;
    JoinWalk& walk = *tJoinWalk;
    const auto list = [&walk, document](ZevObject* source) {
        if (source && !source->GetDocument() && walk.listed.insert(source).second)
            walk.pending.push_back({source, document});
    };
    // The object sources of a property, in order, read from its links: the
    // listing changes no link.
    const auto listSources = [&list](const ZevPropertyConnection* record) {
        const int count = record ? record->point.GetSrcCount() : 0;
        for (int i = 0; i < count; ++i)
            list(LinkedObject(*record->point.GetSrc(i)));
    };
    const ZevPropertyHandle& root = mRootProperty.GetHandle();
    ZevPropertyTable* table = root.GetTable();
    if (table)
        listSources(table->GetOwnConnection(root.GetId()));
    // Only a property whose own entry holds a connection record can have a
    // source: visit those, in id order as the full property walk would.
    for (int id = table ? table->NextOwnConnected(root.GetId()) : -1; id != -1; id = table->NextOwnConnected(id)) {
        const ZevPropertyConnection* record = table->GetOwnConnection(id);
        // Most have no source at all.
        if (!record || record->point.GetSrcCount() == 0 || !IsShownProperty(table, id, root.GetId()))
            continue;
        listSources(record);
    }
    if (!outermost)
        return;
    // First listed, first joined; the list grows as it goes.
    for (size_t next = 0; next < walk.pending.size(); ++next) {
        const PendingJoin join = walk.pending[next];
        if (!join.object->GetDocument())
            join.object->SetDocument(join.document);
    }
    tJoinWalk = nullptr;
}

bool ZevObject::ConnectNotify(const ZevConnectEvent& event)
{
    // A default implementation that is no longer attached must not be kept:
    // it may be destroyed next.
    if (event.type == eZevDisconnected && mDefaultImplementation && event.source && *event.source == mRootProperty &&
        event.destination && *event.destination == mDefaultImplementation->GetRootProperty())
        mDefaultImplementation = nullptr;

    // Only this object joining another as a source, asked from that side.
    if (event.direction != eZevConnectEventSrc || !event.source || *event.source != mRootProperty)
        return true;
    if (event.type != eZevConnected || !event.destination || !event.destination->IsRoot())
        return true;
    ZevObject* other = event.destination->GetZevObject();
    if (!other)
        return true;
    ZevObject* document = IsDocument(other) ? other : other->GetDocument();
    if (document)
        SetDocument(document);
    return true;
}

void ZevObject::WipeAllConnections()
{
    const ZevPropertyHandle& root = mRootProperty.GetHandle();
    if (!root.IsValid())
        return;
    if (ZevPropertyConnection* record = root.GetTable()->GetOwnConnection(root.GetId()))
        record->point.ClearConnectionLists();
}

// ---- content

int ZevObject::LoadContent()
{
    ZevPeripheral* peripheral = GetPeripheral();
    if (!peripheral)
        return 0;
    if (IsContentLoaded()) {
        IncrementContentLoadCount();
        return 2;
    }
    if (!peripheral->LoadContentOf(this))
        return 0;
    SetObjectFlags(eZevObjectContentLoaded, true);
    IncrementContentLoadCount();
    return 1;
}

int ZevObject::UnloadContent()
{
    ZevPeripheral* peripheral = GetPeripheral();
    if (!peripheral)
        return 0;
    if (!IsContentLoaded())
        return 2;
    DecrementContentLoadCount();
    if (IsContentInUse())
        return 0;
    if (!peripheral->UnloadContentOf(this))
        return 0;
    ClearContent();
    SetObjectFlags(eZevObjectContentLoaded, false);
    return 1;
}

int ZevObject::DecrementContentLoadCount()
{
    if (mContentLoadCount > 0)
        --mContentLoadCount;
    return mContentLoadCount;
}

// ---- references

bool ZevObject::SetReferencedObject(ZevObject* object)
{
    if (object == this)
        return false;
    mReferencedObject = object;
    return true;
}

// ---- implementations

bool ZevObject::AddImplementation(ZevObject* implementation)
{
    return mRootProperty.ConnectDstObject(implementation, 0);
}

bool ZevObject::RemoveImplementation(ZevObject* implementation)
{
    if (implementation && implementation == mDefaultImplementation)
        mDefaultImplementation = nullptr;
    return mRootProperty.DisconnectDstObject(implementation);
}

bool ZevObject::SetDefaultImplementation(ZevObject* implementation)
{
    if (!mRootProperty.IsConnectedDstObject(implementation))
        return false;
    mDefaultImplementation = implementation;
    return true;
}

int ZevObject::GetImplementationCount(const ZevObjectFilter* filter) const
{
    const ZevCriteria criteria = ZevCriteria::ObjectType(CoreClass(ZevCoreClass::Implementation));
    const int count = mRootProperty.GetDstObjectCount(criteria);
    if (!filter)
        return count;
    int accepted = 0;
    for (int i = 0; i < count; ++i) {
        if (filter->IsValid(mRootProperty.GetDstObject(criteria, i)))
            ++accepted;
    }
    return accepted;
}

ZevObject* ZevObject::GetImplementation(int index, const ZevObjectFilter* filter) const
{
    const ZevCriteria criteria = ZevCriteria::ObjectType(CoreClass(ZevCoreClass::Implementation));
    if (!filter)
        return mRootProperty.GetDstObject(criteria, index);
    const int count = mRootProperty.GetDstObjectCount(criteria);
    for (int i = 0, accepted = 0; i < count; ++i) {
        ZevObject* implementation = mRootProperty.GetDstObject(criteria, i);
        if (filter->IsValid(implementation) && accepted++ == index)
            return implementation;
    }
    return nullptr;
}
