// An object's view of its property table: finding, walking, copying and
// comparing its properties, and the tables that read through to it.

#include "scene/core/zev_object.h"
#include "scene/core/zev_property_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// Keeps a name index on a table for a scope, when none is open already: a
// copy looks every source name up among the destination's children, which
// without an index walks the whole chain for each name.
class ObjectPropertyNameIndexScope {
public:
    explicit ObjectPropertyNameIndexScope(const ZevPropertyHandle& handle)
        : mHandle(handle), mOpened(handle.GetTable() && !handle.GetTable()->HasNameIndex())
    {
        if (mOpened)
            mHandle.BeginNameIndex();
    }
    ~ObjectPropertyNameIndexScope()
    {
        if (mOpened)
            mHandle.EndNameIndex();
    }
    ObjectPropertyNameIndexScope(const ObjectPropertyNameIndexScope&) = delete;
    ObjectPropertyNameIndexScope& operator=(const ObjectPropertyNameIndexScope&) = delete;

private:
    const ZevPropertyHandle& mHandle;
    bool mOpened;
};

// The first child and next sibling of every property of a table, in the
// order GetChild and GetSibling give them, from one walk over the ids. A
// first-child search scans every later id of the table for a leaf, so a
// copy of a whole table that searched per property cost the square of its
// size.
class PropertyChildLinks {
public:
    PropertyChildLinks() = default;
    explicit PropertyChildLinks(const ZevPropertyTable& table)
    {
        const int limit = table.MaxId();
        if (limit <= 0 || !mFirstChild.SetCountForOverwrite(limit) || !mNextSibling.SetCountForOverwrite(limit))
            return;
        ZevArray<int> lastChild;
        if (!lastChild.SetCountForOverwrite(limit))
            return;
        for (int id = 0; id < limit; ++id) {
            mFirstChild[id] = -1;
            mNextSibling[id] = -1;
            lastChild[id] = -1;
        }
        ZevPropertyTableEntry* entry = nullptr;
        for (int id = table.NextId(0, &entry); id != -1; id = table.NextId(id, &entry)) {
            const int parent = entry->parentId;
            // Children come after their parent; the searches look no lower.
            if (parent < 0 || parent >= id)
                continue;
            if (lastChild[parent] == -1)
                mFirstChild[parent] = id;
            else
                mNextSibling[lastChild[parent]] = id;
            lastChild[parent] = id;
        }
        mValid = true;
    }

    bool IsValid() const { return mValid; }
    int FirstChild(int id) const { return id >= 0 && id < mFirstChild.GetCount() ? mFirstChild[id] : -1; }
    int NextSibling(int id) const { return id >= 0 && id < mNextSibling.GetCount() ? mNextSibling[id] : -1; }

private:
    ZevArray<int> mFirstChild;
    ZevArray<int> mNextSibling;
    bool mValid = false;
};

// True when changes to `destination` cannot show through `source`: it is
// neither the source table nor one the source inherits from.
bool CopyLeavesSourceShape(const ZevPropertyTable* source, const ZevPropertyTable* destination)
{
    for (const ZevPropertyTable* table = source; table; table = table->GetParent()) {
        if (table == destination)
            return false;
    }
    return true;
}

// The property of the source's name below destinationParent, made when
// missing, holding the source's value.
ZevProperty CopyPropertyInto(const ZevProperty& source, const ZevProperty& destinationParent)
{
    ZevProperty destination = destinationParent.Find(source.GetNameAsCStr(), true);
    if (!destination.IsValid())
        destination = ZevProperty::CreateFrom(destinationParent, source, false);
    destination.CopyValue(source);
    return destination;
}

// CopyPropertiesBelow over the links of the source's table, which the copy
// leaves as they were.
void CopyPropertiesBelowLinked(const PropertyChildLinks& links, const ZevProperty& sourceParent,
                               const ZevProperty& destinationParent)
{
    ZevPropertyTable* table = sourceParent.GetHandle().GetTable();
    for (int id = links.FirstChild(sourceParent.GetHandle().GetId()); id != -1; id = links.NextSibling(id)) {
        const ZevProperty source{ZevPropertyHandle(table, id)};
        if (source.GetHandle().GetValueType() == eZevTypeReference)
            continue;
        CopyPropertiesBelowLinked(links, source, CopyPropertyInto(source, destinationParent));
    }
}

// What a reset needs to know of a class table, worked out from the table
// alone: its ids in order, their definitions, the id a name lookup among
// siblings finds, and the child links. Every object of the class shares it
// while the table and those it inherits from keep their shape; working it
// out cost more than the reset of a small object's values.
class ClassTableShape {
public:
    explicit ClassTableShape(const ZevPropertyTable& source)
    {
        for (const ZevPropertyTable* table = &source; table; table = table->GetParent()) {
            if (mChain.Add(table) < 0 || mStamps.Add(table->GetShapeStamp()) < 0)
                return;
        }
        const int limit = source.MaxId();
        if (limit <= 0 || !mDefinitions.SetCount(limit) || !mFirstOfName.SetCountForOverwrite(limit))
            return;
        struct NameKey {
            int parentId;
            std::uintptr_t name;
            int id;
        };
        ZevArray<NameKey> keys;
        ZevPropertyTableEntry* entry = source.FindEntry(0);
        for (int id = entry ? 0 : source.NextId(0, &entry); id != -1; id = source.NextId(id, &entry)) {
            if (mIds.Add(id) < 0)
                return;
            const ZevPropertyDefinition* definition = source.FindDefinition(id);
            mDefinitions[id] = definition;
            mFirstOfName[id] = id;
            if (!definition || entry->parentId < 0 || entry->parentId >= id)
                continue;
            // Interned names of equal text share one entry; a rare null
            // name would need the text compared.
            if (definition->name.IsNull())
                return;
            if (keys.Add(NameKey{entry->parentId, reinterpret_cast<std::uintptr_t>(definition->name.GetEntry()), id}) <
                0)
                return;
        }
        mLinks = PropertyChildLinks(source);
        if (!mLinks.IsValid())
            return;
        // A name lookup among siblings gives the first, lowest id of a name.
        std::sort(keys.begin(), keys.end(), [](const NameKey& a, const NameKey& b) {
            if (a.parentId != b.parentId)
                return a.parentId < b.parentId;
            if (a.name != b.name)
                return a.name < b.name;
            return a.id < b.id;
        });
        for (int i = 1; i < keys.GetCount(); ++i) {
            if (keys[i].parentId == keys[i - 1].parentId && keys[i].name == keys[i - 1].name)
                mFirstOfName[keys[i].id] = mFirstOfName[keys[i - 1].id];
        }
        mUsable = true;
    }

    // True while neither the table nor any it inherits from changed shape.
    bool Matches(const ZevPropertyTable& source) const
    {
        int at = 0;
        for (const ZevPropertyTable* table = &source; table; table = table->GetParent(), ++at) {
            if (at >= mChain.GetCount() || mChain[at] != table || mStamps[at] != table->GetShapeStamp())
                return false;
        }
        return at == mChain.GetCount();
    }

    bool IsUsable() const { return mUsable; }
    const ZevArray<int>& Ids() const { return mIds; }
    const PropertyChildLinks& Links() const { return mLinks; }
    const ZevPropertyDefinition* Definition(int id) const { return mDefinitions[id]; }
    int FirstOfName(int id) const { return mFirstOfName[id]; }

private:
    ZevArray<const ZevPropertyTable*> mChain;
    ZevArray<uint64_t> mStamps;
    ZevArray<int> mIds;
    PropertyChildLinks mLinks;
    ZevArray<const ZevPropertyDefinition*> mDefinitions;
    ZevArray<int> mFirstOfName;
    bool mUsable = false;
};

std::mutex gClassTableShapeLock;

// The table's shape, worked out again only when it changed.
std::shared_ptr<const ClassTableShape> ShapeOfClassTable(const ZevPropertyTable& source)
{
    const std::lock_guard<std::mutex> guard(gClassTableShapeLock);
    std::shared_ptr<const ClassTableShape> kept = std::static_pointer_cast<const ClassTableShape>(source.GetShapeData());
    if (kept && kept->Matches(source))
        return kept;
    std::shared_ptr<const ClassTableShape> made = std::make_shared<const ClassTableShape>(source);
    source.SetShapeData(made);
    return made;
}

// The copy of a whole table onto a direct instance of it that holds no
// definitions and no properties of its own, the state of an object that
// only set values (a camera reset to its class defaults, say). There every
// name finds the source's own property, so no name index is needed, and a
// value the instance inherits already is left alone: writing it back would
// change nothing.
class InstanceCopyFromParent {
public:
    InstanceCopyFromParent(const ZevProperty& sourceRoot, const ZevProperty& destinationRoot)
        : mSource(sourceRoot.GetHandle().GetTable()), mDestination(destinationRoot.GetHandle().GetTable())
    {
        const int rootId = sourceRoot.GetHandle().GetId();
        if (!mSource || !mDestination || mDestination->GetParent() != mSource ||
            rootId != destinationRoot.GetHandle().GetId())
            return;
        mShape = ShapeOfClassTable(*mSource);
        if (!mShape->IsUsable())
            return;
        // Every entry of the instance must be one of the source's ids and
        // hold no definition.
        int matched = 0;
        for (int id : mShape->Ids()) {
            if (const ZevPropertyTableEntry* own = mDestination->GetOwnEntry(id)) {
                if (own->definition)
                    return;
                ++matched;
            }
        }
        if (matched != mDestination->GetOwnEntryCount())
            return;
        mUsable = true;
    }

    bool IsUsable() const { return mUsable; }

    // What CopyPropertiesBelow(source, destination) does, for a source
    // property whose destination is the same id of the instance.
    void CopyBelow(int parentId)
    {
        const PropertyChildLinks& links = mShape->Links();
        for (int id = links.FirstChild(parentId); id != -1; id = links.NextSibling(id)) {
            const ZevProperty source{ZevPropertyHandle(mSource, id)};
            if (source.GetHandle().GetValueType() == eZevTypeReference)
                continue;
            const int found = mShape->FirstOfName(id);
            ZevProperty destination{ZevPropertyHandle(mDestination, found)};
            if (found != id) {
                // An earlier sibling of the same name takes the value: the
                // general copy, which looks names up through the table.
                destination.CopyValue(source);
                CopyPropertiesBelowLinked(links, source, destination);
                continue;
            }
            if (!InheritsValueUnchanged(id))
                destination.CopyValue(source);
            CopyBelow(id);
        }
    }

private:
    // True when copying id's value onto the instance's id would leave it as
    // it is: the instance holds no value of its own and the value it
    // inherits equals itself, so the equality check of the write finds it
    // unchanged. Enums are read as integers by a copy: left to it.
    bool InheritsValueUnchanged(int id) const
    {
        const ZevPropertyTableEntry* own = mDestination->GetOwnEntry(id);
        if (own && own->value)
            return false;
        const ZevPropertyDefinition* definition = mShape->Definition(id);
        if (!definition)
            return false;
        const int type = definition->GetValueType();
        if (type == eZevTypeUndefined)
            return true;
        if (type == eZevTypeEnum || type == eZevTypeEnumList)
            return false;
        const ZevPropertyValue* inherited = mSource->FindValue(id);
        if (!inherited)
            return true;
        return inherited->GetType() == type && inherited->GetStorage() &&
               ZevValueTypeEqual(inherited->GetStorage(), inherited->GetStorage(), inherited->GetType());
    }

    ZevPropertyTable* mSource;
    ZevPropertyTable* mDestination;
    std::shared_ptr<const ClassTableShape> mShape;
    bool mUsable = false;
};

}  // namespace

ZevProperty ZevObject::FindProperty(const char* name, bool caseSensitive) const
{
    return mRootProperty.Find(name, caseSensitive);
}

ZevProperty ZevObject::FindProperty(const char* name, const ZevDataType& type, bool caseSensitive) const
{
    return mRootProperty.FindOfType(name, type, caseSensitive);
}

ZevProperty ZevObject::FindPropertyHierarchical(const char* path, bool caseSensitive) const
{
    return mRootProperty.FindHierarchical(path, caseSensitive);
}

ZevProperty ZevObject::GetFirstProperty() const { return mRootProperty.GetFirstDescendent(); }

ZevProperty ZevObject::GetNextProperty(const ZevProperty& property) const
{
    return mRootProperty.GetNextDescendent(property);
}

int ZevObject::GetPropertyCount() const
{
    int count = 0;
    for (ZevProperty p = GetFirstProperty(); p.IsValid(); p = GetNextProperty(p))
        ++count;
    return count;
}

ZevProperty ZevObject::GetClassRootProperty() const
{
    const ZevPropertyHandle* classRoot = GetClassId().GetClassRootProperty();
    return classRoot ? ZevProperty(*classRoot) : ZevProperty();
}

void ZevObject::SetClassRootProperty(const ZevProperty& property)
{
    if (ZevPropertyHandle* classRoot = GetClassId().GetClassRootProperty())
        *classRoot = property.GetHandle();
}

bool ZevObject::HasPropertyTemplateObject() const { return mRootProperty.GetHandle().HasTemplateOwner(); }

ZevObject* ZevObject::GetPropertyTemplateObject() const { return mRootProperty.GetHandle().GetTemplateOwner(); }

bool ZevObject::HasPropertyInstanceObjects() const { return mRootProperty.GetHandle().HasInstances(); }

int ZevObject::GetPropertyInstanceObjectCount() const { return mRootProperty.GetHandle().GetInstanceCount(); }

ZevObject* ZevObject::GetPropertyInstanceObject(int index) const
{
    return mRootProperty.GetHandle().GetInstanceOwner(index);
}

void ZevObject::CopyPropertiesBelow(const ZevProperty& sourceParent, const ZevProperty& destinationParent)
{
    const ZevPropertyTable* sourceTable = sourceParent.GetHandle().GetTable();
    if (sourceTable && CopyLeavesSourceShape(sourceTable, destinationParent.GetHandle().GetTable())) {
        const PropertyChildLinks links(*sourceTable);
        if (links.IsValid()) {
            CopyPropertiesBelowLinked(links, sourceParent, destinationParent);
            return;
        }
    }
    for (ZevProperty source = sourceParent.GetChild(); source.IsValid(); source = source.GetSibling()) {
        if (source.GetHandle().GetValueType() == eZevTypeReference)
            continue;
        CopyPropertiesBelow(source, CopyPropertyInto(source, destinationParent));
    }
}

void ZevObject::CopyPropertyValues(const ZevObject& other)
{
    if (&other == this)
        return;
    const ObjectPropertyNameIndexScope index(mRootProperty.GetHandle());
    CopyPropertiesBelow(other.mRootProperty, mRootProperty);
}

void ZevObject::ResetPropertiesToClassDefaults()
{
    const ZevProperty classRoot = GetClassRootProperty();
    if (!classRoot.IsValid())
        return;
    InstanceCopyFromParent plainInstance(classRoot, mRootProperty);
    if (plainInstance.IsUsable()) {
        plainInstance.CopyBelow(classRoot.GetHandle().GetId());
        return;
    }
    const ObjectPropertyNameIndexScope index(mRootProperty.GetHandle());
    CopyPropertiesBelow(classRoot, mRootProperty);
}

bool ZevObject::HasEqualPropertyValues(const ZevObject& other) const
{
    if (GetClassId() != other.GetClassId() || GetPropertyCount() != other.GetPropertyCount())
        return false;
    ZevProperty theirs = other.GetFirstProperty();
    for (ZevProperty mine = GetFirstProperty(); mine.IsValid();
         mine = GetNextProperty(mine), theirs = theirs.IsValid() ? other.GetNextProperty(theirs) : theirs) {
        // Compounds and references hold no value to compare; counting them as
        // different would make every object with a compound unequal to itself.
        const int type = mine.GetHandle().GetValueType();
        if (type == eZevTypeReference || type == eZevTypeUndefined)
            continue;
        ZevProperty counterpart = theirs;
        if (!counterpart.IsValid() || std::strcmp(counterpart.GetNameAsCStr(), mine.GetNameAsCStr()) != 0) {
            counterpart = other.FindProperty(mine.GetNameAsCStr(), mine.GetPropertyDataType(), true);
            if (!counterpart.IsValid())
                return false;
        }
        if (!mine.CompareValue(counterpart))
            return false;
    }
    return true;
}
