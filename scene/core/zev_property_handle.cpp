/*
 * Gives access to one property as a pair of table and id, and forwards nearly all work to the
 * table. Id 0 is the table's root and stands for the whole table in creation, destruction and
 * pushing to the parent. Without a table, calls do nothing and return a neutral answer such as
 * false, 0, null or an invalid handle. Links run between the connection points held in the two
 * properties' connection records: connecting creates missing records, while disconnecting and
 * querying only look them up. Points found through a link are turned back into handles by way of
 * the record that owns them.
 */
#include "scene/core/zev_property_handle.h"

#include "scene/core/zev_property_table.h"

namespace {

// The table reports "none" as -1. The test must not treat 0 as missing, since 0 is the root.
ZevPropertyHandle On(ZevPropertyTable* table, int id)
{
    return id == -1 ? ZevPropertyHandle() : ZevPropertyHandle(table, id);
}

// The property a connection point stands for, through the record it
// carries; views carry none and lead back through their parent.
ZevPropertyHandle PropertyOfPoint(ZevConnectionPoint* point)
{
    while (point && !point->GetOwner())
        point = point->GetParent();
    if (!point)
        return ZevPropertyHandle();
    // The cast is unchecked, so the owner of a point that gets here must be a
    // ZevPropertyConnection.
    const auto* record = static_cast<const ZevPropertyConnection*>(point->GetOwner());
    return ZevPropertyHandle(record->table, record->id);
}

// Picks what the count and index calls look at: the whole point without a filter, or the point's
// view for that filter. A property without a record gives null, which the callers read as no
// links.
ZevConnectionPoint* ViewOf(ZevPropertyConnection* record, ZevConnectionPointFilter* filter)
{
    if (!record)
        return nullptr;
    return filter ? record->point.GetSubConnect(filter) : &record->point;
}

}  // namespace

// ---- creation and destruction -----------------------------------------------------

ZevPropertyHandle ZevPropertyHandle::Create() { return ZevPropertyHandle(ZevPropertyTable::CreateRoot(), 0); }

// Only the parent's table matters, not its id, so a handle to any property of that table gives the
// same kind of instance. The result refers to the new table's root.
ZevPropertyHandle ZevPropertyHandle::Create(const ZevPropertyHandle& parent)
{
    ZevPropertyTable* table = ZevPropertyTable::CreateInstance(parent.mTable);
    return table ? ZevPropertyHandle(table, 0) : ZevPropertyHandle();
}

ZevPropertyHandle ZevPropertyHandle::Create(const char* name, int valueType)
{
    return ZevPropertyHandle(ZevPropertyTable::CreateType(name, valueType), 0);
}

// As with instances, only the table of the base handle is used. If no derived table comes back,
// the result is the invalid handle.
ZevPropertyHandle ZevPropertyHandle::Create(const char* name, const ZevPropertyHandle& base)
{
    ZevPropertyTable* table = ZevPropertyTable::CreateDerivedType(name, base.mTable);
    return table ? ZevPropertyHandle(table, 0) : ZevPropertyHandle();
}

// On the root this destroys the whole table and reports true; on another property it removes just
// that entry and reports what Remove says. This handle is reset even when Remove fails, but copies
// of it keep their table and id and must not be used once the table is gone.
bool ZevPropertyHandle::Destroy()
{
    if (!mTable)
        return false;
    bool done = true;
    if (mId == 0)
        ZevPropertyTable::Destroy(mTable);
    else
        done = mTable->Remove(mId);
    *this = ZevPropertyHandle();
    return done;
}

// ---- description ------------------------------------------------------------------

const char* ZevPropertyHandle::GetName() const
{
    const ZevPropertyDefinition* definition = mTable ? mTable->FindDefinition(mId) : nullptr;
    return definition ? definition->GetName() : "";
}

const char* ZevPropertyHandle::GetLabel() const { return mTable ? mTable->GetLabel(mId) : ""; }

// Setters here are const because the handle itself does not change; the write goes to the table it
// refers to.
void ZevPropertyHandle::SetLabel(const char* label) const
{
    if (mTable)
        mTable->SetLabel(mId, label);
}

// The definition resolves a type table down to its root's value type, so properties with a data
// type also report a plain value type. 0 means there is no definition or no type was found.
int ZevPropertyHandle::GetValueType() const
{
    const ZevPropertyDefinition* definition = mTable ? mTable->FindDefinition(mId) : nullptr;
    return definition ? definition->GetValueType() : 0;
}

// Only a definition made with a type table has a data type handle. One made from a bare value type
// gives the invalid handle, though GetValueType still answers for it.
ZevPropertyHandle ZevPropertyHandle::GetDataTypeHandle() const
{
    const ZevPropertyDefinition* definition = mTable ? mTable->FindDefinition(mId) : nullptr;
    return definition && definition->typeTable ? ZevPropertyHandle(definition->typeTable, 0) : ZevPropertyHandle();
}

// ---- flags --------------------------------------------------------------------------

uint32_t ZevPropertyHandle::GetFlags() const { return mTable ? mTable->GetFlags(mId) : 0; }

// Without a table the flags count as inherited, whereas GetValueInheritType answers eZevOverride
// in the same case.
int ZevPropertyHandle::GetFlagsInheritType(uint32_t bits, bool checkReferences) const
{
    return mTable ? mTable->GetFlagsInheritType(mId, bits, checkReferences) : eZevInherit;
}

bool ZevPropertyHandle::SetFlag(uint32_t bits, bool value) const
{
    return mTable && mTable->SetFlag(mId, bits, value);
}

bool ZevPropertyHandle::SetFlagsInheritType(uint32_t bits, int state) const
{
    return mTable && mTable->SetFlagsInheritType(mId, bits, state);
}

// ---- definition extras --------------------------------------------------------------

void* ZevPropertyHandle::GetUserData() const { return mTable ? mTable->GetUserData(mId) : nullptr; }

void ZevPropertyHandle::SetUserData(void* data) const
{
    if (mTable)
        mTable->SetUserData(mId, data);
}

int ZevPropertyHandle::GetUserTag() const { return mTable ? mTable->GetUserTag(mId) : 0; }

void ZevPropertyHandle::SetUserTag(int tag) const
{
    if (mTable)
        mTable->SetUserTag(mId, tag);
}

// The failure answer is -1 because 0 could be taken for the first index.
int ZevPropertyHandle::AddEnumValue(const char* text) const { return mTable ? mTable->AddEnumValue(mId, text) : -1; }

void ZevPropertyHandle::AddEnumValues(const char* const* texts, int count) const
{
    if (mTable)
        mTable->AddEnumValues(mId, texts, count);
}

void ZevPropertyHandle::InsertEnumValue(int index, const char* text) const
{
    if (mTable)
        mTable->InsertEnumValue(mId, index, text);
}

void ZevPropertyHandle::SetEnumValue(int index, const char* text) const
{
    if (mTable)
        mTable->SetEnumValue(mId, index, text);
}

void ZevPropertyHandle::RemoveEnumValue(int index) const
{
    if (mTable)
        mTable->RemoveEnumValue(mId, index);
}

int ZevPropertyHandle::GetEnumCount() const { return mTable ? mTable->GetEnumCount(mId) : 0; }

const char* ZevPropertyHandle::GetEnumValue(int index) const { return mTable ? mTable->GetEnumValue(mId, index) : ""; }

bool ZevPropertyHandle::HasLimit(int slot) const { return mTable && mTable->HasLimit(mId, slot); }

// Without a table the call stops before value is touched, so the caller's variable keeps what it
// held.
bool ZevPropertyHandle::GetLimit(int slot, void* value, int valueType) const
{
    return mTable && mTable->GetLimit(mId, slot, value, valueType);
}

bool ZevPropertyHandle::SetLimit(int slot, const void* value, int valueType) const
{
    return mTable && mTable->SetLimit(mId, slot, value, valueType);
}

// ---- names and hierarchy ------------------------------------------------------------

void ZevPropertyHandle::BeginNameIndex() const
{
    if (mTable)
        mTable->BeginNameIndex();
}

void ZevPropertyHandle::EndNameIndex() const
{
    if (mTable)
        mTable->EndNameIndex();
}

// Ids mean something only within one table, so the tables are compared first; id 3 in two tables
// is two different properties. Only the direct parent counts here, while IsDescendantOf accepts
// greater depth.
bool ZevPropertyHandle::IsChildOf(const ZevPropertyHandle& parent) const
{
    return mTable && mTable == parent.mTable && mTable->GetParentId(mId) == parent.mId;
}

bool ZevPropertyHandle::IsDescendantOf(const ZevPropertyHandle& ancestor) const
{
    return mTable && mTable == ancestor.mTable && mTable->IsDescendant(mId, ancestor.mId);
}

ZevPropertyHandle ZevPropertyHandle::Add(const char* name, const ZevPropertyHandle& typeHandle) const
{
    // The parent entry has to exist before a child is hung under it, as a handle can still carry
    // the id of an entry that was removed.
    if (!IsValid() || !mTable->FindEntry(mId))
        return ZevPropertyHandle();
    // A type handle with a table makes the new property use that data type; an invalid one falls
    // back to the overload called with 0. If the table answers -1, the caller gets the invalid
    // handle.
    const int id = typeHandle.mTable ? mTable->Add(mId, name, typeHandle.mTable) : mTable->Add(mId, name, 0);
    return On(mTable, id);
}

ZevPropertyHandle ZevPropertyHandle::GetParent() const
{
    return mTable ? On(mTable, mTable->GetParentId(mId)) : ZevPropertyHandle();
}

ZevPropertyHandle ZevPropertyHandle::GetChild() const
{
    return mTable ? On(mTable, mTable->GetFirstChild(mId)) : ZevPropertyHandle();
}

ZevPropertyHandle ZevPropertyHandle::GetSibling() const
{
    return mTable ? On(mTable, mTable->GetNextSibling(mId)) : ZevPropertyHandle();
}

ZevPropertyHandle ZevPropertyHandle::GetFirstDescendant() const
{
    return mTable ? On(mTable, mTable->GetFirstDescendant(mId)) : ZevPropertyHandle();
}

// This handle stays the top of the walk while previous moves. Start with GetFirstDescendant and
// pass each result back in until an invalid handle comes. Only the id of previous is used, so it
// must come from the same table.
ZevPropertyHandle ZevPropertyHandle::GetNextDescendant(const ZevPropertyHandle& previous) const
{
    return mTable ? On(mTable, mTable->GetNextDescendant(mId, previous.mId)) : ZevPropertyHandle();
}

ZevPropertyHandle ZevPropertyHandle::Find(const char* name, bool caseSensitive) const
{
    return mTable ? On(mTable, mTable->Find(mId, name, nullptr, caseSensitive)) : ZevPropertyHandle();
}

// The type handle's table narrows the search. An invalid type handle passes null, which makes this
// the same search as the one without a type.
ZevPropertyHandle ZevPropertyHandle::Find(const char* name, const ZevPropertyHandle& typeHandle,
                                          bool caseSensitive) const
{
    return mTable ? On(mTable, mTable->Find(mId, name, typeHandle.mTable, caseSensitive)) : ZevPropertyHandle();
}

// The table splits the path and walks it from this property; the null type table leaves the data
// type open.
ZevPropertyHandle ZevPropertyHandle::Find(const char* path, const char* separators, bool caseSensitive) const
{
    return mTable ? On(mTable, mTable->FindHierarchical(mId, path, nullptr, caseSensitive, separators))
                  : ZevPropertyHandle();
}

ZevPropertyHandle ZevPropertyHandle::Find(const char* path, const ZevPropertyHandle& typeHandle,
                                          const char* separators, bool caseSensitive) const
{
    return mTable ? On(mTable, mTable->FindHierarchical(mId, path, typeHandle.mTable, caseSensitive, separators))
                  : ZevPropertyHandle();
}

// ---- connections ---------------------------------------------------------------------

bool ZevPropertyHandle::ConnectSrc(const ZevPropertyHandle& source, int type) const
{
    if (!mTable || !source.mTable)
        return false;
    // Both records are fetched or created before the link is tried, so a refused link can leave
    // new, unlinked records behind. Both points must exist, because the link is made between them.
    ZevPropertyConnection* mine = mTable->GetOrCreateOwnConnection(mId);
    ZevPropertyConnection* theirs = source.mTable->GetOrCreateOwnConnection(source.mId);
    return mine && theirs && mine->point.ConnectSrc(&theirs->point, type);
}

// The mirror of ConnectSrc: here this property is the source end and the argument the destination.
bool ZevPropertyHandle::ConnectDst(const ZevPropertyHandle& destination, int type) const
{
    if (!mTable || !destination.mTable)
        return false;
    ZevPropertyConnection* mine = mTable->GetOrCreateOwnConnection(mId);
    ZevPropertyConnection* theirs = destination.mTable->GetOrCreateOwnConnection(destination.mId);
    return mine && theirs && mine->point.ConnectDst(&theirs->point, type);
}

// Records are only looked up here. If either side has none there is no link to undo, so the answer
// is false and nothing is created.
bool ZevPropertyHandle::DisconnectSrc(const ZevPropertyHandle& source) const
{
    ZevPropertyConnection* mine = mTable ? mTable->GetOwnConnection(mId) : nullptr;
    ZevPropertyConnection* theirs = source.mTable ? source.mTable->GetOwnConnection(source.mId) : nullptr;
    return mine && theirs && mine->point.DisconnectSrc(&theirs->point);
}

bool ZevPropertyHandle::DisconnectDst(const ZevPropertyHandle& destination) const
{
    ZevPropertyConnection* mine = mTable ? mTable->GetOwnConnection(mId) : nullptr;
    ZevPropertyConnection* theirs =
        destination.mTable ? destination.mTable->GetOwnConnection(destination.mId) : nullptr;
    return mine && theirs && mine->point.DisconnectDst(&theirs->point);
}

// Asking must not change the tables, so a missing record on either side simply means not
// connected.
bool ZevPropertyHandle::IsConnectedSrc(const ZevPropertyHandle& source) const
{
    ZevPropertyConnection* mine = mTable ? mTable->GetOwnConnection(mId) : nullptr;
    ZevPropertyConnection* theirs = source.mTable ? source.mTable->GetOwnConnection(source.mId) : nullptr;
    return mine && theirs && mine->point.IsConnectedSrc(&theirs->point);
}

bool ZevPropertyHandle::IsConnectedDst(const ZevPropertyHandle& destination) const
{
    ZevPropertyConnection* mine = mTable ? mTable->GetOwnConnection(mId) : nullptr;
    ZevPropertyConnection* theirs =
        destination.mTable ? destination.mTable->GetOwnConnection(destination.mId) : nullptr;
    return mine && theirs && mine->point.IsConnectedDst(&theirs->point);
}

int ZevPropertyHandle::GetSrcCount(ZevConnectionPointFilter* filter) const
{
    ZevConnectionPoint* view = ViewOf(mTable ? mTable->GetOwnConnection(mId) : nullptr, filter);
    return view ? view->GetSrcCount() : 0;
}

// The index runs over the filtered view, not over all links. If the point has sources A and B and
// the filter admits only B, index 0 is B. Use it with the count taken under the same filter.
ZevPropertyHandle ZevPropertyHandle::GetSrc(ZevConnectionPointFilter* filter, int index) const
{
    ZevConnectionPoint* view = ViewOf(mTable ? mTable->GetOwnConnection(mId) : nullptr, filter);
    return view ? PropertyOfPoint(view->GetSrc(index)) : ZevPropertyHandle();
}

int ZevPropertyHandle::GetDstCount(ZevConnectionPointFilter* filter) const
{
    ZevConnectionPoint* view = ViewOf(mTable ? mTable->GetOwnConnection(mId) : nullptr, filter);
    return view ? view->GetDstCount() : 0;
}

ZevPropertyHandle ZevPropertyHandle::GetDst(ZevConnectionPointFilter* filter, int index) const
{
    ZevConnectionPoint* view = ViewOf(mTable ? mTable->GetOwnConnection(mId) : nullptr, filter);
    // The far point may belong to another table, so the handle is built from its record and not
    // from mTable.
    return view ? PropertyOfPoint(view->GetDst(index)) : ZevPropertyHandle();
}

// The record and its point stay; just the filtered views go. True means a record was found, even
// if it had no views to release.
bool ZevPropertyHandle::ClearDynamicSubPoints() const
{
    ZevPropertyConnection* record = mTable ? mTable->FindConnection(mId) : nullptr;
    if (!record)
        return false;
    record->point.ReleaseSubConnects();
    return true;
}

bool ZevPropertyHandle::ResetConnectionPoint() const
{
    // The point keeps no spare arrays beside its views, so a reset is the
    // release of the views.
    return ClearDynamicSubPoints();
}

// ---- values ----------------------------------------------------------------------------

int ZevPropertyHandle::GetValueInheritType(bool deep) const
{
    return mTable ? mTable->GetValueInheritType(mId, deep) : eZevOverride;
}

bool ZevPropertyHandle::SetValueInheritType(int state) const
{
    return mTable && mTable->SetValueInheritType(mId, state);
}

// A false result covers both a missing table and a refusal by the table; in the first case value
// is left untouched.
bool ZevPropertyHandle::Get(void* value, int valueType) const
{
    return mTable && mTable->Get(mId, value, valueType);
}

bool ZevPropertyHandle::GetDefaultValue(void* value, int valueType) const
{
    return mTable && mTable->GetDefaultValue(mId, value, valueType);
}

// This writes straight to the table. Asking and notifying the owner is left to ZevProperty, so
// code that calls this directly bypasses both.
bool ZevPropertyHandle::Set(const void* value, int valueType, bool checkValueEquality) const
{
    return mTable && mTable->Set(mId, value, valueType, checkValueEquality);
}

// ---- owners and instances ---------------------------------------------------------------

void ZevPropertyHandle::SetOwner(ZevObject* owner) const
{
    // The owner is stored on the table, so setting it through any property's handle changes it for
    // all properties of that table.
    if (mTable)
        mTable->SetOwner(owner);
}

ZevObject* ZevPropertyHandle::GetOwner() const { return mTable ? mTable->GetOwner() : nullptr; }

// The push concerns the whole table, so a handle to anything but the root is refused.
bool ZevPropertyHandle::PushToParentTable() const { return mTable && mId == 0 && mTable->PushToParent(); }

bool ZevPropertyHandle::HasTemplateOwner() const { return GetTemplateOwner() != nullptr; }

// The template is the table this one was made from, and the search goes one step up only. A parent
// table without an owner gives null, so HasTemplateOwner is then false even though a parent
// exists.
ZevObject* ZevPropertyHandle::GetTemplateOwner() const
{
    return mTable && mTable->GetParent() ? mTable->GetParent()->GetOwner() : nullptr;
}

bool ZevPropertyHandle::HasInstances() const { return GetInstanceCount() > 0; }

int ZevPropertyHandle::GetInstanceCount() const { return mTable ? mTable->GetInstanceCount() : 0; }

// Null can mean no instance at this index or an instance without an owner. Loop up to
// GetInstanceCount instead of stopping at the first null.
ZevObject* ZevPropertyHandle::GetInstanceOwner(int index) const
{
    ZevPropertyTable* instance = mTable ? mTable->GetInstance(index) : nullptr;
    return instance ? instance->GetOwner() : nullptr;
}
