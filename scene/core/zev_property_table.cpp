/*
 * Stores properties as numbered entries in tables that can inherit from one another. An instance
 * table starts empty and reads through its chain of parents, so definition, value, connection and
 * flags of one id may each come from a different table; a write first makes a blank own entry that
 * overrides just what is put in it. Tables joined by parentage share one id counter, which keeps
 * an id's meaning the same along the chain. The tree is stored only as parent ids, and children
 * and descendants are found by scanning ids upward, which relies on a parent having a smaller id
 * than its children. Destroying a table first copies what its instances inherit into them.
 */
#include "scene/core/zev_property_table.h"

#include "scene/core/zev_alloc.h"

#include <atomic>
#include <new>

namespace {

bool gTeardownMode = false;
// Shared by all tables, so two tables never carry the same stamp. The counter is incremented
// before use, so the first stamp given is 1.
std::atomic<uint64_t> gShapeStamps{0};

}  // namespace

void ZevPropertyTable::SetTeardownMode(bool on) { gTeardownMode = on; }

bool ZevPropertyTable::GetTeardownMode() { return gTeardownMode; }

// Marks a change in which entries or definitions this table holds, or the loss of its parent.
// Changes to values or flags alone do not stamp. Instances are not stamped along with their
// parent, so a stamp speaks for one table and not for its chain.
void ZevPropertyTable::TouchShape() { mShapeStamp = ++gShapeStamps; }

// ---- construction and destruction ------------------------------------------

ZevPropertyTable::ZevPropertyTable(ZevPropertyTable* parent)
    : mPool(sizeof(EntryMap::Node)), mEntries(ZevPropertyNodeAllocator{&mPool}), mParent(parent)
{
    TouchShape();
    if (parent) {
        // Sharing the counter means an id added later in the parent or in any instance cannot
        // collide with one already used elsewhere in the family.
        mCounter = parent->mCounter;
        ++mCounter->refCount;
        // Read before the Add, the count is the slot this table is about to take.
        mIndexInParent = parent->mInstances.GetCount();
        if (parent->mInstances.Add(this) < 0)
            mIndexInParent = -1;
    } else {
        mCounter = static_cast<IdCounter*>(ZevMalloc(sizeof(IdCounter)));
        mCounter->refCount = 1;
        // The first Add on a fresh table therefore gets id 0, which the rest of the code treats as
        // the root. The root must be added before anything else.
        mCounter->nextId = 0;
    }
}

ZevPropertyTable::~ZevPropertyTable()
{
    for (auto& node : mEntries)
        ZevPropertyTableEntry::Destroy(node.value);
    mEntries.Clear();
    if (mParent) {
        // The remembered slot keeps teardown of many instances linear.
        ZevArray<ZevPropertyTable*>& siblings = mParent->mInstances;
        int at = mIndexInParent;
        // The slot is only a hint: it is -1 when registration failed, so it is checked against the
        // list before use and searched for otherwise.
        if (at < 0 || at >= siblings.GetCount() || siblings[at] != this)
            at = siblings.Find(this);
        // The last sibling moves into the freed slot and must learn its new index. With five
        // siblings, removing slot 1 brings the one from slot 4 to slot 1. When the removed one was
        // last, at equals the new count and nothing needs updating.
        if (at != -1 && siblings.RemoveAtSwapLast(at) && at < siblings.GetCount())
            siblings[at]->mIndexInParent = at;
    }
    // The counter lives as long as the last table using it, so instances that outlive their parent
    // go on drawing fresh ids from it.
    if (--mCounter->refCount == 0)
        ZevFree(mCounter);
    mInstances.Clear();
    FreeNameIndex();
}

ZevPropertyTable* ZevPropertyTable::New(ZevPropertyTable* parent)
{
    // Memory and construction are separate steps here, so a table must end through Destroy, which
    // runs the destructor and then ZevFree, and not through delete.
    return new (ZevMalloc(sizeof(ZevPropertyTable))) ZevPropertyTable(parent);
}

ZevPropertyTable* ZevPropertyTable::CreateRoot()
{
    ZevPropertyTable* table = New(nullptr);
    table->Add(-1, ZevPropertyDefinition::Create("", 0), ZevPropertyValue::Create(nullptr, eZevTypeUndefined),
               nullptr, true);
    return table;
}

ZevPropertyTable* ZevPropertyTable::CreateInstance(ZevPropertyTable* parent)
{
    // The new table has no entries, not even a root of its own; id 0 is found through the parent
    // until something is written to it.
    return parent ? New(parent) : nullptr;
}

ZevPropertyTable* ZevPropertyTable::CreateType(const char* name, int valueType)
{
    ZevPropertyTable* table = New(nullptr);
    table->Add(-1, name, valueType);
    return table;
}

ZevPropertyTable* ZevPropertyTable::CreateDerivedType(const char* name, ZevPropertyTable* baseTypeTable)
{
    if (!baseTypeTable)
        return nullptr;
    ZevPropertyTable* table = New(nullptr);
    table->Add(-1, name, baseTypeTable);
    return table;
}

// Instances survive their parent: each is made self-contained and then cut loose. Flattening has
// to come before mParent is cleared, because it reads the inherited items through that pointer.
// Clearing it also keeps the instance's own destructor from reaching into the freed table.
void ZevPropertyTable::Destroy(ZevPropertyTable* table)
{
    if (!table)
        return;
    for (int i = 0; i < table->mInstances.GetCount(); ++i) {
        ZevPropertyTable* instance = table->mInstances[i];
        table->FlattenInstance(instance);
        instance->mParent = nullptr;
        instance->TouchShape();
    }
    table->~ZevPropertyTable();
    ZevFree(table);
}

// Gives the instance its own copy of the definition, value and flags it has been reading from this
// table's chain. Connection records are not copied. Ids at or above the limit exist only in the
// instance and need no work.
void ZevPropertyTable::FlattenInstance(ZevPropertyTable* instance) const
{
    const int limit = MaxId();
    for (int id = 0; id < limit; ++id) {
        if (!instance->FindEntry(id))
            continue;
        // An id missing from this chain belongs to the instance alone, so its flags are left as
        // they are.
        const bool destroyedChainHasFlags = FindEntry(id) != nullptr;
        // The merged flags are taken while the chain is still intact, then written back with the
        // full mask so that no bit depends on a parent any more.
        const uint32_t shownFlags = instance->GetFlags(id);
        ZevPropertyTableEntry* own = instance->GetOrCreateOwnEntry(id);
        if (!own->definition) {
            // A whole copy: labels, limits and enum values must survive the class.
            if (ZevPropertyDefinition* definition = instance->FindDefinition(id)) {
                own->definition = definition->CloneWhole();
                own->definition->IncRef();
                // mOwnDefinitionCount counts own entries that have a definition, so each place
                // that gives an entry its first definition, or takes it away, has to adjust it.
                ++instance->mOwnDefinitionCount;
                instance->TouchShape();
            }
        }
        if (!own->value) {
            if (ZevPropertyValue* value = instance->FindValue(id)) {
                own->value = value->Clone();
                own->value->IncRef();
            }
        }
        if (destroyedChainHasFlags) {
            ZevPropertyFlags flags;
            flags.SetFlags(kAllFlags, shownFlags & kAllFlags);
            own->flags = flags;
        }
    }
}

// ---- entries ----------------------------------------------------------------

ZevPropertyTableEntry* ZevPropertyTable::GetOwnEntry(int id) const
{
    EntryMap::Node* node = mEntries.Find(id);
    return node ? node->value : nullptr;
}

// Expects that this table has no entry for the id yet: Add passes a fresh id and
// GetOrCreateOwnEntry has looked first. The caller gives the entry its definition beforehand, so
// that the count and the name key include it.
void ZevPropertyTable::InsertEntry(int id, ZevPropertyTableEntry* entry)
{
    mEntries.Insert(id, entry);
    if (entry->definition)
        ++mOwnDefinitionCount;
    TouchShape();
    if (HasNameIndex())
        AddNameKey(id, entry);
}

// The way to start a local override. The new entry copies only the parent id; its empty items are
// skipped by FindDefinition, FindValue and FindConnection, so inherited ones still show through.
// Answers null when the id is nowhere in the chain.
ZevPropertyTableEntry* ZevPropertyTable::GetOrCreateOwnEntry(int id)
{
    if (ZevPropertyTableEntry* own = GetOwnEntry(id))
        return own;
    const ZevPropertyTableEntry* inherited = mParent ? mParent->FindEntry(id) : nullptr;
    if (!inherited)
        return nullptr;
    ZevPropertyTableEntry* entry = ZevPropertyTableEntry::Create(inherited->parentId, nullptr, nullptr, nullptr);
    InsertEntry(id, entry);
    return entry;
}

// Leaves the name index alone; RemoveIfEmpty and Remove drop the keys themselves afterwards.
void ZevPropertyTable::RemoveOwnEntry(int id)
{
    EntryMap::Node* node = mEntries.Find(id);
    if (!node)
        return;
    ZevPropertyTableEntry* entry = node->value;
    mEntries.Erase(node);
    if (entry->definition)
        --mOwnDefinitionCount;
    TouchShape();
    ZevPropertyTableEntry::Destroy(entry);
}

// Undoes an override that no longer holds anything. The parent id is read first because the entry
// is destroyed before the key is dropped.
void ZevPropertyTable::RemoveIfEmpty(int id)
{
    ZevPropertyTableEntry* own = GetOwnEntry(id);
    if (!own || !own->IsEmpty())
        return;
    const int parentId = own->parentId;
    const ZevPropertyDefinition* definition = FindDefinition(id);
    const char* name = definition ? definition->GetName() : nullptr;
    RemoveOwnEntry(id);
    if (name)
        DropNameKey(id, parentId, name);
}

// Answers the nearest entry, which may be a blank override; use FindDefinition or FindValue to get
// the item itself. The owner is written only on success.
ZevPropertyTableEntry* ZevPropertyTable::FindEntry(int id, ZevPropertyTable** owner) const
{
    for (const ZevPropertyTable* table = this; table; table = table->mParent) {
        if (ZevPropertyTableEntry* entry = table->GetOwnEntry(id)) {
            if (owner)
                *owner = const_cast<ZevPropertyTable*>(table);
            return entry;
        }
    }
    return nullptr;
}

ZevPropertyDefinition* ZevPropertyTable::FindDefinition(int id, ZevPropertyTable** owner) const
{
    for (const ZevPropertyTable* table = this; table; table = table->mParent) {
        const ZevPropertyTableEntry* entry = table->GetOwnEntry(id);
        if (entry && entry->definition) {
            if (owner)
                *owner = const_cast<ZevPropertyTable*>(table);
            return entry->definition;
        }
    }
    return nullptr;
}

// Searched apart from the definition since the two often live in different tables, such as a value
// set on an instance whose definition stays in the class.
ZevPropertyValue* ZevPropertyTable::FindValue(int id, ZevPropertyTable** owner) const
{
    for (const ZevPropertyTable* table = this; table; table = table->mParent) {
        const ZevPropertyTableEntry* entry = table->GetOwnEntry(id);
        if (entry && entry->value) {
            if (owner)
                *owner = const_cast<ZevPropertyTable*>(table);
            return entry->value;
        }
    }
    return nullptr;
}

// The record may belong to a table further up; the owner tells whose it is.
ZevPropertyConnection* ZevPropertyTable::FindConnection(int id, ZevPropertyTable** owner) const
{
    for (const ZevPropertyTable* table = this; table; table = table->mParent) {
        const ZevPropertyTableEntry* entry = table->GetOwnEntry(id);
        if (entry && entry->connection) {
            if (owner)
                *owner = const_cast<ZevPropertyTable*>(table);
            return entry->connection;
        }
    }
    return nullptr;
}

ZevPropertyTable* ZevPropertyTable::GetInstance(int index) const
{
    ZevPropertyTable* const* slot = mInstances.GetAt(index);
    return slot ? *slot : nullptr;
}

// ---- adding and removing ----------------------------------------------------

int ZevPropertyTable::Add(int parentId, ZevPropertyDefinition* definition, ZevPropertyValue* value,
                          ZevPropertyConnection* connection, bool expand)
{
    // Taken before any child is added, which is what gives a parent a smaller id than its
    // children.
    const int id = mCounter->nextId++;
    ZevPropertyTableEntry* entry = ZevPropertyTableEntry::Create(parentId, definition, value, connection);
    entry->flags.ModifyFlag(kAllFlags, false);
    InsertEntry(id, entry);

    if (!expand || !definition || !definition->typeTable)
        return id;
    const ZevPropertyTable* typeTable = definition->typeTable;
    // Copies only the direct children of the type's root. Deeper levels come from the recursive
    // Add, which expands each child's own type table in turn.
    for (int child = typeTable->GetFirstChild(0); child != -1; child = typeTable->GetNextSibling(child)) {
        const ZevPropertyDefinition* childDefinition = typeTable->FindDefinition(child);
        const ZevPropertyValue* childValue = typeTable->FindValue(child);
        ZevPropertyDefinition* newDefinition =
            childDefinition ? childDefinition->Clone() : ZevPropertyDefinition::Create("", 0);
        ZevPropertyValue* newValue = childValue ? childValue->Clone() : nullptr;
        // The record must lead back to the new child itself, whose id is
        // the next one the counter gives.
        ZevPropertyConnection* newConnection =
            typeTable->FindConnection(child) ? ZevPropertyConnection::Create(this, mCounter->nextId) : nullptr;
        // Must directly follow the making of the connection record, with no id drawn in between.
        // If the counter stands at 5, this property takes 5, the record is made for 6, and the
        // recursive Add then takes 6.
        Add(id, newDefinition, newValue, newConnection, true);
    }
    return id;
}

int ZevPropertyTable::Add(int parentId, const char* name, int valueType)
{
    return Add(parentId, ZevPropertyDefinition::Create(name, valueType),
               ZevPropertyValue::Create(nullptr, static_cast<ZevValueType>(valueType)), nullptr, true);
}

int ZevPropertyTable::Add(int parentId, const char* name, ZevPropertyTable* typeTable)
{
    ZevPropertyDefinition* definition = ZevPropertyDefinition::Create(name, typeTable);
    // The value type comes from the definition, which was built from the type table, so value and
    // definition agree.
    const auto valueType = static_cast<ZevValueType>(definition->GetValueType());
    return Add(parentId, definition, ZevPropertyValue::Create(nullptr, valueType), nullptr, true);
}

// Removes the property with its descendants from this table up to the nearest one that has an
// entry for it. An instance with no entry of its own thus removes the property from the class it
// inherits from; one that has its own entry stops at itself. The root is refused.
bool ZevPropertyTable::Remove(int id)
{
    if (id <= 0)
        return false;
    ZevPropertyTable* holder = nullptr;
    if (!FindEntry(id, &holder))
        return false;

    // The property and everything below it, with what their name keys need.
    struct Doomed {
        int id;
        int parentId;
        const char* name;
    };
    // Collected in full before anything is removed, because the descendant walk finds its way
    // through the parent ids in these very entries.
    ZevArray<Doomed> doomed;
    auto remember = [&](int which) {
        const ZevPropertyDefinition* definition = FindDefinition(which);
        doomed.Add(Doomed{which, GetParentId(which), definition ? definition->GetName() : nullptr});
    };
    remember(id);
    for (int x = GetFirstDescendant(id); x != -1; x = GetNextDescendant(id, x))
        remember(x);

    // Tables below the holder have no entry for the property itself but may hold overrides of its
    // descendants, so the whole list is tried on each.
    for (ZevPropertyTable* table = this;; table = table->mParent) {
        for (const Doomed& item : doomed)
            table->RemoveOwnEntry(item.id);
        if (table == holder)
            break;
    }
    for (ZevPropertyTable* table = this;; table = table->mParent) {
        for (const Doomed& item : doomed) {
            if (item.name)
                table->DropNameKey(item.id, item.parentId, item.name);
        }
        if (table == holder)
            break;
    }
    return true;
}

// ---- navigation -------------------------------------------------------------

ZevPropertyTable::EntryMap::Node* ZevPropertyTable::FirstOwnNodeAbove(int id) const
{
    EntryMap::Node* best = nullptr;
    for (EntryMap::Node* node = mEntries.GetRoot(); node;) {
        if (node->key > id) {
            best = node;
            node = node->left;
        } else {
            node = node->right;
        }
    }
    return best;
}

int ZevPropertyTable::OwnNextId(int id, ZevPropertyTableEntry** entry) const
{
    EntryMap::Node* best = FirstOwnNodeAbove(id);
    if (!best)
        return -1;
    if (entry)
        *entry = best->value;
    return best->key;
}

// Sees only own entries, so it is right only for a table without a parent; GetFirstChild and
// GetNextSibling check that before using it.
int ZevPropertyTable::OwnFollowingChild(int id, int parentId) const
{
    // One in-order walk instead of a descent from the root for every id: a
    // leaf's child search otherwise costs a lookup per later property.
    for (EntryMap::Node* node = FirstOwnNodeAbove(id < 0 ? 0 : id); node; node = EntryMap::Next(node)) {
        if (node->value->parentId == parentId)
            return node->key;
    }
    return -1;
}

// Steps through the ids of the whole chain as one ascending sequence. If this table holds 3 and 7
// and its parent 3 and 5, starting at 2 gives 3, 5, 7 and then -1. A negative id counts as 0, so
// the root is never returned.
int ZevPropertyTable::NextId(int id, ZevPropertyTableEntry** entry) const
{
    const int from = id < 0 ? 0 : id;
    int best = -1;
    ZevPropertyTableEntry* bestEntry = nullptr;
    for (const ZevPropertyTable* table = this; table; table = table->mParent) {
        ZevPropertyTableEntry* candidate = nullptr;
        const int next = table->OwnNextId(from, &candidate);
        // "<=" lets the farthest table holding the id supply the entry.
        if (next != -1 && (best == -1 || next <= best)) {
            best = next;
            bestEntry = candidate;
        }
    }
    if (entry)
        *entry = bestEntry;
    return best;
}

// One past the highest id in the chain, or 0 when there are no entries, so it serves as an
// exclusive loop limit. Removed ids leave gaps below it.
int ZevPropertyTable::MaxId() const
{
    int result = 0;
    for (const ZevPropertyTable* table = this; table; table = table->mParent) {
        if (const EntryMap::Node* last = table->mEntries.Last()) {
            if (last->key + 1 > result)
                result = last->key + 1;
        }
    }
    return result;
}

// Answers -1 both for the root and for an id that is not found.
int ZevPropertyTable::GetParentId(int id) const
{
    const ZevPropertyTableEntry* entry = FindEntry(id);
    return entry ? entry->parentId : -1;
}

int ZevPropertyTable::GetFirstChild(int parentId) const
{
    if (parentId == -1)
        return -1;
    // Without a parent there is nothing to merge, so the cheaper walk over own entries is enough.
    // Starting just above parentId misses nothing, since children have larger ids.
    if (!mParent)
        return OwnFollowingChild(parentId, parentId);
    ZevPropertyTableEntry* entry = nullptr;
    for (int x = NextId(parentId, &entry); x != -1; x = NextId(x, &entry)) {
        if (entry->parentId == parentId)
            return x;
    }
    return -1;
}

// Siblings come in ascending id order, which is the order they were added in.
int ZevPropertyTable::GetNextSibling(int id) const
{
    const ZevPropertyTableEntry* self = FindEntry(id);
    if (!self)
        return -1;
    const int parentId = self->parentId;
    if (!mParent)
        return OwnFollowingChild(id, parentId);
    ZevPropertyTableEntry* entry = nullptr;
    for (int x = NextId(id, &entry); x != -1; x = NextId(x, &entry)) {
        if (entry->parentId == parentId)
            return x;
    }
    return -1;
}

// A property is not its own descendant, as the climb starts at its parent. With 7 under 3 and 3
// under 0, asking for 7 below 3 is true at the first step, while 7 below 5 climbs to the root and
// ends false. An ancestor below 1 answers true without looking the id up.
bool ZevPropertyTable::IsDescendant(int id, int ancestorId) const
{
    if (ancestorId < 1)
        return true;
    int current = id;
    for (int parent = GetParentId(current); parent != -1; parent = GetParentId(current)) {
        if (parent == ancestorId)
            return true;
        // Parents always have smaller ids; anything else would loop.
        if (parent >= current)
            return false;
        current = parent;
    }
    return false;
}

int ZevPropertyTable::GetFirstDescendant(int ancestorId) const { return GetNextDescendant(ancestorId, ancestorId); }

// Visits descendants in id order and not branch by branch: if 3 has children 4 and 5, and 6 was
// later added under 4, the order is 4, 5, 6. Each candidate costs a climb through its parents.
int ZevPropertyTable::GetNextDescendant(int ancestorId, int previousId) const
{
    ZevPropertyTableEntry* entry = nullptr;
    for (int x = NextId(previousId, &entry); x != -1; x = NextId(x, &entry)) {
        if (entry->parentId != -1 && IsDescendant(x, ancestorId))
            return x;
    }
    return -1;
}

// ---- pushing an instance's items into its parent ------------------------------

bool ZevPropertyTable::PushToParent()
{
    if (!mParent)
        return false;
    const int limit = MaxId();
    // Goes by id and not from node to node, because RemoveIfEmpty may erase the current entry.
    for (int id = 0; id < limit; ++id) {
        ZevPropertyTableEntry* own = GetOwnEntry(id);
        if (!own)
            continue;
        ZevPropertyTableEntry* target = mParent->GetOrCreateOwnEntry(id);
        if (!target) {
            target = ZevPropertyTableEntry::Create(own->parentId, nullptr, nullptr, nullptr);
            // Inserted without InsertEntry, as the entry has no definition to count or name yet;
            // both are seen to further down.
            mParent->mEntries.Insert(id, target);
            mParent->TouchShape();
        }
        // Only items this table holds move up; what it inherits stays where it is.
        const bool hadDefinition = target->definition != nullptr;
        // When both entries already point to the same definition there is nothing to hand over,
        // and the parent's count and stamp stay untouched.
        if (own->definition && own->definition != target->definition) {
            own->definition->IncRef();
            if (target->definition)
                target->definition->DecRef();
            target->definition = own->definition;
            if (!hadDefinition)
                ++mParent->mOwnDefinitionCount;
            mParent->TouchShape();
        }
        if (own->value && own->value != target->value) {
            own->value->IncRef();
            if (target->value)
                target->value->DecRef();
            target->value = own->value;
        }
        const uint32_t mask = own->flags.GetMask();
        // Only bits set locally here overwrite the parent's. With mask 0x6 and flags 0x2, the
        // parent gets 0x2 on and 0x4 off and keeps its other bits.
        if (mask != 0)
            target->flags.SetFlags(mask, own->flags.GetFlags() & mask);
        if (!hadDefinition && mParent->HasNameIndex())
            mParent->AddNameKey(id, target);

        // This table now gives up its own reference and reads the item through the parent instead.
        if (own->definition) {
            own->definition->DecRef();
            own->definition = nullptr;
            --mOwnDefinitionCount;
            TouchShape();
        }
        if (own->value) {
            own->value->DecRef();
            own->value = nullptr;
        }
        own->flags = ZevPropertyFlags();
        RemoveIfEmpty(id);
    }
    return true;
}
