#pragma once

// Copy-on-write property tables. A table holds the properties of an object,
// a class or a data type; an instance table sees everything of its parent
// chain and copies an item (definition, value or flags) into itself only
// when it changes it. Ids come from a counter shared by the whole chain.
// Used by one thread at a time.

#include "scene/core/zev_array.h"
#include "scene/core/zev_connection_point.h"
#include "scene/core/zev_map.h"
#include "scene/core/zev_property_flags.h"
#include "scene/core/zev_property_value.h"
#include "scene/core/zev_symbol.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

class ZevPropertyTable;
class ZevStringList;
class ZevObject;

// Shared, reference-counted description of a property.
struct ZevPropertyDefinition {
    int refCount;
    ZevNameSymbolRef name;
    ZevNameSymbolRef label;
    int valueType;
    // When set, the value type is the type table root's, not the field.
    ZevPropertyTable* typeTable;
    int userTag;
    // Slot 0 minimum, 2 maximum; each of limitTypes[slot].
    void* limits[4];
    int limitTypes[4];
    void* userData;
    void* reserved;
    // Only for value types 17 and -17, made on first use.
    ZevStringList* enumList;

    // Count 0; the name is interned.
    static ZevPropertyDefinition* Create(const char* name, int valueType);
    static ZevPropertyDefinition* Create(const char* name, ZevPropertyTable* typeTable);
    // Name with value type or type table only.
    ZevPropertyDefinition* Clone() const;
    // Everything: label, tag, user data, limits and enum values too.
    ZevPropertyDefinition* CloneWhole() const;

    int GetValueType() const;
    const char* GetName() const { return name.GetText(); }
    void IncRef() { ++refCount; }
    // The release that brings the count from 1 to 0 frees the definition.
    void DecRef();
    void Free();
};

// A property's end of the connection graph; the point's owner data leads
// back to this record, whose table and id name the property holding it.
struct ZevPropertyConnection {
    int refCount;
    ZevConnectionPoint point;
    ZevPropertyTable* table;
    int id;

    ZevPropertyConnection(ZevPropertyTable* owningTable, int propertyId)
        : refCount(0), point(this), table(owningTable), id(propertyId)
    {
    }
    static ZevPropertyConnection* Create(ZevPropertyTable* table, int id);
    void IncRef() { ++refCount; }
    void DecRef();
};

// What one table holds for one id; a null item is inherited.
struct ZevPropertyTableEntry {
    ZevPropertyDefinition* definition;
    ZevPropertyValue* value;
    ZevPropertyConnection* connection;
    int parentId;
    ZevPropertyFlags flags;

    // Adds a reference to each non-null item.
    static ZevPropertyTableEntry* Create(int parentId, ZevPropertyDefinition* definition, ZevPropertyValue* value,
                                         ZevPropertyConnection* connection);
    // Releases the items and frees the entry.
    static void Destroy(ZevPropertyTableEntry* entry);
    bool IsEmpty() const { return !definition && !value && !connection && flags.GetMask() == 0; }
};

// Nodes of an entry map come from blocks that live as long as the table;
// removed nodes are kept for reuse. The first block (2 records) is taken
// with the first record; blocks double up to 32 records in all, then each
// new one holds an eighth of the total.
class ZevPropertyNodePool {
public:
    explicit ZevPropertyNodePool(size_t recordSize);
    ~ZevPropertyNodePool();
    ZevPropertyNodePool(const ZevPropertyNodePool&) = delete;
    ZevPropertyNodePool& operator=(const ZevPropertyNodePool&) = delete;

    void* Allocate();
    void Release(void* record);
    size_t GetTotalRecords() const { return mTotalRecords; }

private:
    struct Block;
    bool AddBlock(size_t records);

    size_t mRecordSize;
    size_t mTotalRecords = 0;
    Block* mNewest = nullptr;
    void* mFreeList = nullptr;
};

struct ZevPropertyNodeAllocator {
    ZevPropertyNodePool* pool = nullptr;
    void* Allocate(size_t) { return pool->Allocate(); }
    void Free(void* record) { pool->Release(record); }
};

// Inherit states of an item.
enum ZevInheritType : int {
    eZevOverride = 0,
    eZevInherit = 1,
    eZevDeleted = 2,
};

class ZevPropertyTable {
public:
    // All flag bits a property can hold.
    static constexpr uint32_t kAllFlags = 0x7fffff;

    // Root table with root "" of value type 0, or instance of parent.
    static ZevPropertyTable* CreateRoot();
    static ZevPropertyTable* CreateInstance(ZevPropertyTable* parent);
    static ZevPropertyTable* CreateType(const char* name, int valueType);
    static ZevPropertyTable* CreateDerivedType(const char* name, ZevPropertyTable* baseTypeTable);
    // Flattens the instances (each keeps what it showed), cuts them loose
    // and frees this table.
    static void Destroy(ZevPropertyTable* table);

    // Process-wide: while set, the last release of a connection record
    // first drops its point's dynamic sub points.
    static void SetTeardownMode(bool on);
    static bool GetTeardownMode();

    // -- structure
    int Add(int parentId, ZevPropertyDefinition* definition, ZevPropertyValue* value,
            ZevPropertyConnection* connection, bool expand);
    // New definition and a fresh value of its value type; expands.
    int Add(int parentId, const char* name, int valueType);
    int Add(int parentId, const char* name, ZevPropertyTable* typeTable);
    // Removes the nearest entry of id (not 0), the entries of its
    // descendants and their name-index keys; false when nothing holds it.
    bool Remove(int id);

    // -- chain lookups (owner receives the table that holds the item)
    ZevPropertyTableEntry* FindEntry(int id, ZevPropertyTable** owner = nullptr) const;
    ZevPropertyTableEntry* GetOwnEntry(int id) const;
    ZevPropertyDefinition* FindDefinition(int id, ZevPropertyTable** owner = nullptr) const;
    ZevPropertyValue* FindValue(int id, ZevPropertyTable** owner = nullptr) const;
    ZevPropertyConnection* FindConnection(int id, ZevPropertyTable** owner = nullptr) const;

    // -- navigation over the ids of the whole chain
    // Smallest id above the given one (-1 counts as 0); -1 when none.
    int NextId(int id, ZevPropertyTableEntry** entry = nullptr) const;
    int MaxId() const;
    int GetParentId(int id) const;
    int GetFirstChild(int parentId) const;
    int GetNextSibling(int id) const;
    bool IsDescendant(int id, int ancestorId) const;
    int GetFirstDescendant(int ancestorId) const;
    int GetNextDescendant(int ancestorId, int previousId) const;

    // -- names
    int Find(int parentId, const char* name, const ZevPropertyTable* typeTable, bool caseSensitive) const;
    int FindHierarchical(int parentId, const char* path, const ZevPropertyTable* typeTable, bool caseSensitive,
                         const char* separators) const;
    void BeginNameIndex();
    void EndNameIndex();
    bool HasNameIndex() const { return mNameIndexCount > 0; }
    // A class looking up one of its properties on an object it makes, when
    // this table answers names from its class table: the id a case-sensitive
    // Find(parentId, name) gives, provided this table holds nothing of its
    // own for it and it already shows all of bits (so setting them changes
    // nothing); otherwise -1 and the caller takes the general path. Lookups
    // made in the order of the previous object's are answered without a
    // search.
    int FindUnchangedClassChild(int parentId, const char* name, uint32_t bits) const;

    // -- values
    bool Get(int id, void* value, int valueType) const;
    bool GetDefaultValue(int id, void* value, int valueType) const;
    bool Set(int id, const void* value, int valueType, bool checkValueEquality);
    int GetValueInheritType(int id, bool deep) const;
    bool SetValueInheritType(int id, int state);
    bool SetDefinitionInheritType(int id, int state);

    // -- flags
    uint32_t GetFlags(int id) const;
    bool SetFlag(int id, uint32_t bits, bool value);
    bool SetFlagsInheritType(int id, uint32_t bits, int state);
    int GetFlagsInheritType(int id, uint32_t bits, bool checkReferences) const;

    // -- definition extras (found through the chain, hence shared)
    const char* GetLabel(int id) const;
    void SetLabel(int id, const char* label);
    void* GetUserData(int id) const;
    void SetUserData(int id, void* data);
    int GetUserTag(int id) const;
    void SetUserTag(int id, int tag);
    int AddEnumValue(int id, const char* text);
    void AddEnumValues(int id, const char* const* texts, int count);
    void InsertEnumValue(int id, int index, const char* text);
    void SetEnumValue(int id, int index, const char* text);
    void RemoveEnumValue(int id, int index);
    int GetEnumCount(int id) const;
    const char* GetEnumValue(int id, int index) const;
    bool HasLimit(int id, int slot) const;
    bool GetLimit(int id, int slot, void* value, int valueType) const;
    bool SetLimit(int id, int slot, const void* value, int valueType);

    // -- connections
    // The connection record this table holds itself for id, made when
    // missing (with the local entry); null when no table holds the id.
    ZevPropertyConnection* GetOrCreateOwnConnection(int id);
    ZevPropertyConnection* GetOwnConnection(int id) const;
    // Smallest id above the given one whose own entry holds a connection
    // record; -1 when none. Only these can have sources or destinations.
    int NextOwnConnected(int id) const;

    // -- ownership and instances
    void SetOwner(ZevObject* owner) { mOwner = owner; }
    ZevObject* GetOwner() const { return mOwner; }
    ZevPropertyTable* GetParent() const { return mParent; }
    int GetInstanceCount() const { return mInstances.GetCount(); }
    ZevPropertyTable* GetInstance(int index) const;
    bool PushToParent();
    // Entries held by this table itself.
    int GetOwnEntryCount() const { return mEntries.GetCount(); }

    // -- shape: the ids, parent ids and definitions the table holds, and its
    // parent. The stamp changes with any of them and is never handed to
    // another table, so an equal stamp (with equal stamps up the chain)
    // means an unchanged shape.
    uint64_t GetShapeStamp() const { return mShapeStamp; }
    // What a user worked out from the shape, kept with the table and freed
    // with it; the user checks the stamps before trusting it and guards the
    // calls itself.
    const std::shared_ptr<const void>& GetShapeData() const { return mShapeData; }
    void SetShapeData(std::shared_ptr<const void> data) const { mShapeData = std::move(data); }

private:
    struct IdCounter {
        int refCount;
        int nextId;
    };
    struct NameKey {
        int parentId;
        const char* name;
    };
    struct NameKeyLess {
        bool operator()(const NameKey& a, const NameKey& b) const;
    };
    using EntryMap = ZevRedBlackTree<int, ZevPropertyTableEntry*, ZevMapLess<int>, ZevPropertyNodeAllocator>;
    using NameIndex = ZevRedBlackTree<NameKey, int, NameKeyLess>;

    explicit ZevPropertyTable(ZevPropertyTable* parent);
    ~ZevPropertyTable();
    ZevPropertyTable(const ZevPropertyTable&) = delete;
    ZevPropertyTable& operator=(const ZevPropertyTable&) = delete;

    static ZevPropertyTable* New(ZevPropertyTable* parent);
    // The own entry node of the smallest id strictly above id; null when none.
    EntryMap::Node* FirstOwnNodeAbove(int id) const;
    // Smallest own id strictly above id, with its entry; -1 when none.
    int OwnNextId(int id, ZevPropertyTableEntry** entry) const;
    // For a table without parent: the first own id above id whose parent is
    // parentId; -1 when none.
    int OwnFollowingChild(int id, int parentId) const;
    ZevPropertyTableEntry* GetOrCreateOwnEntry(int id);
    void RemoveOwnEntry(int id);
    void InsertEntry(int id, ZevPropertyTableEntry* entry);
    void AddNameKey(int id, const ZevPropertyTableEntry* entry);
    // Drops id's key from the index when the key names id and the chain
    // no longer holds id.
    void DropNameKey(int id, int parentId, const char* name);
    void ResetOwnFlags(int id);
    // GetFlags; held is set when some table of the chain holds the id.
    uint32_t ChainFlags(int id, bool* held) const;
    void RemoveIfEmpty(int id);
    void UnmaskOwnFlags(ZevPropertyTableEntry* entry, uint32_t bits, int id);
    void FlattenInstance(ZevPropertyTable* instance) const;

    // The pool outlives the map whose nodes it holds.
    ZevPropertyNodePool mPool;
    EntryMap mEntries;
    ZevPropertyTable* mParent;
    ZevArray<ZevPropertyTable*> mInstances;
    int mIndexInParent = -1;  // this table's slot in mParent->mInstances
    int mNameIndexCount = 0;
    ZevObject* mOwner = nullptr;
    // Built on first use while the count is above 0.
    mutable NameIndex* mNameIndex = nullptr;
    // A root's recent index answers by the caller's text pointer: classes
    // look up the same literals for every object they make. Emptied
    // whenever the index changes.
    struct NameMemo {
        const char* text;
        int parentId;
        const void* node;
    };
    static constexpr int kNameMemoBits = 8;
    static constexpr int kNameMemoSlots = 1 << kNameMemoBits;
    mutable NameMemo* mNameMemo = nullptr;
    // A root's lookups in the order its classes made their last object; held
    // while the shape stamp is unchanged, so the entries stay alive.
    struct ConstructionStep {
        const char* text;
        int parentId;
        int id;
        const ZevPropertyTableEntry* entry;
    };
    struct ConstructionSteps {
        uint64_t shapeStamp;
        int next;
        int count;
        int capacity;
        ConstructionStep* items;
    };
    mutable ConstructionSteps* mSteps = nullptr;
    // Own entries holding a definition: none means every name resolves as
    // in the parent.
    int mOwnDefinitionCount = 0;
    IdCounter* mCounter = nullptr;
    uint64_t mShapeStamp = 0;
    mutable std::shared_ptr<const void> mShapeData;

    void TouchShape();
    // The open index, built now from the chain when not built yet.
    const NameIndex* ReadyNameIndex() const;
    // The table whose index a case-sensitive lookup may use: this table when
    // its index is open, else its parent when the parent is a root with one
    // open and this table holds no definitions of its own; null when neither.
    const ZevPropertyTable* LookupNameIndex() const;
    // The id the ready index gives (parent id, name), -1 when none.
    int FindInNameIndex(int parentId, const char* name) const;
    // For an instance with definitions of its own whose root class has its
    // index open: the id its own index would give, without building one.
    int FindThroughClassIndex(int parentId, const char* name) const;
    // FindInNameIndex for a root, with the entry of the id found, through
    // the lookups recorded in the order objects were last made in.
    int FindInConstructionOrder(int parentId, const char* name, const ZevPropertyTableEntry** entry) const;
    // FindUnchangedClassChild past the previous object's next lookup.
    int FindUnchangedClassChildWalk(int parentId, const char* name, uint32_t bits) const;
    void ForgetNameMemo() const;
    void FreeNameIndex();
};

// Inline: a class making an object asks this for each of its properties,
// and nearly every answer is the previous object's next lookup. The text,
// parent, flags and own entries decide as in the walk.
inline int ZevPropertyTable::FindUnchangedClassChild(int parentId, const char* name, uint32_t bits) const
{
    const ZevPropertyTable* root = mParent;
    if (name && root && !mNameIndex && mOwnDefinitionCount == 0 && !root->mParent && root->HasNameIndex() &&
        root->mNameIndex) {
        ConstructionSteps* steps = root->mSteps;
        if (steps && steps->shapeStamp == root->mShapeStamp && steps->next < steps->count) {
            const ConstructionStep& step = steps->items[steps->next];
            if (step.text == name && step.parentId == parentId && (step.entry->flags.GetFlags() & bits) == bits &&
                (mEntries.IsEmpty() || !GetOwnEntry(step.id)) &&
                std::strcmp(step.entry->definition->GetName(), name) == 0) {
                ++steps->next;
                return step.id;
            }
        }
    }
    return FindUnchangedClassChildWalk(parentId, name, bits);
}
