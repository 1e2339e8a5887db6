#pragma once

// Address of one property: a property table and an id in it. Handles are
// plain values; every operation forwards to the table and answers a fixed
// fallback when the handle has no table. Id 0 is a table's root property.

#include <cstdint>

class ZevPropertyTable;
class ZevObject;
class ZevConnectionPointFilter;

class ZevPropertyHandle {
public:
    // The invalid handle {null, -1}.
    ZevPropertyHandle() = default;
    ZevPropertyHandle(ZevPropertyTable* table, int id) : mTable(table), mId(id) {}

    // Each allocates a new table and answers the handle on its root (id 0).
    // Root table: root named "" of value type 0.
    static ZevPropertyHandle Create();
    // Instance table of the parent's table (invalid when the parent has none).
    static ZevPropertyHandle Create(const ZevPropertyHandle& parent);
    // Type table whose root has this name and value type.
    static ZevPropertyHandle Create(const char* name, int valueType);
    // Derived type table: the root points at the base's table and the base's
    // children are expanded under it (invalid when the base has no table).
    static ZevPropertyHandle Create(const char* name, const ZevPropertyHandle& base);

    ZevPropertyTable* GetTable() const { return mTable; }
    int GetId() const { return mId; }
    bool IsValid() const { return mTable != nullptr && mId != -1; }

    // Id 0 destroys and frees the whole table; another id removes the
    // property, its children and their name-index keys. The handle becomes
    // invalid either way.
    bool Destroy();

    // "" when nothing is found.
    const char* GetName() const;
    const char* GetLabel() const;
    void SetLabel(const char* label) const;
    int GetValueType() const;
    // {definition's type table, 0}, or the invalid handle.
    ZevPropertyHandle GetDataTypeHandle() const;

    // Merged flags word.
    uint32_t GetFlags() const;
    // 0 local, 1 inherited.
    int GetFlagsInheritType(uint32_t bits, bool checkReferences) const;
    bool SetFlag(uint32_t bits, bool value) const;
    // state 0 makes the bits local with the inherited values, 1 drops them.
    bool SetFlagsInheritType(uint32_t bits, int state) const;

    // On the definition found through the chain, so shared with the class.
    void* GetUserData() const;
    void SetUserData(void* data) const;
    int GetUserTag() const;
    void SetUserTag(int tag) const;

    // Enum lists exist for value types 17 and -17 only; 17 refuses repeats.
    int AddEnumValue(const char* text) const;
    // AddEnumValue for each text in order.
    void AddEnumValues(const char* const* texts, int count) const;
    void InsertEnumValue(int index, const char* text) const;
    void SetEnumValue(int index, const char* text) const;
    void RemoveEnumValue(int index) const;
    int GetEnumCount() const;
    // "" when the property is not found; null when it is not an enum or the
    // index is outside the list.
    const char* GetEnumValue(int index) const;

    void BeginNameIndex() const;
    void EndNameIndex() const;

    bool IsChildOf(const ZevPropertyHandle& parent) const;
    // Id 0 or lower is everyone's ancestor.
    bool IsDescendantOf(const ZevPropertyHandle& ancestor) const;

    // New child of this property typed by the type handle (a data type's
    // handle; its children are expanded). Invalid type: value type 0.
    ZevPropertyHandle Add(const char* name, const ZevPropertyHandle& typeHandle) const;

    ZevPropertyHandle GetParent() const;
    ZevPropertyHandle GetChild() const;
    ZevPropertyHandle GetSibling() const;
    ZevPropertyHandle GetFirstDescendant() const;
    ZevPropertyHandle GetNextDescendant(const ZevPropertyHandle& previous) const;

    // A direct child by name (and data type).
    ZevPropertyHandle Find(const char* name, bool caseSensitive) const;
    ZevPropertyHandle Find(const char* name, const ZevPropertyHandle& typeHandle, bool caseSensitive) const;
    // A descendant by a path split at any of the separator characters.
    ZevPropertyHandle Find(const char* path, const char* separators, bool caseSensitive) const;
    ZevPropertyHandle Find(const char* path, const ZevPropertyHandle& typeHandle, const char* separators,
                           bool caseSensitive) const;

    // The other property becomes a source / destination of this one.
    bool ConnectSrc(const ZevPropertyHandle& source, int type) const;
    bool ConnectDst(const ZevPropertyHandle& destination, int type) const;
    bool DisconnectSrc(const ZevPropertyHandle& source) const;
    bool DisconnectDst(const ZevPropertyHandle& destination) const;
    bool IsConnectedSrc(const ZevPropertyHandle& source) const;
    bool IsConnectedDst(const ZevPropertyHandle& destination) const;
    // Only links of a connection record this table holds itself; a filter
    // restricts them to the ones it accepts (null: all).
    int GetSrcCount(ZevConnectionPointFilter* filter = nullptr) const;
    ZevPropertyHandle GetSrc(int index) const { return GetSrc(nullptr, index); }
    ZevPropertyHandle GetSrc(ZevConnectionPointFilter* filter, int index) const;
    int GetDstCount(ZevConnectionPointFilter* filter = nullptr) const;
    ZevPropertyHandle GetDst(int index) const { return GetDst(nullptr, index); }
    ZevPropertyHandle GetDst(ZevConnectionPointFilter* filter, int index) const;
    bool ClearDynamicSubPoints() const;
    bool ResetConnectionPoint() const;

    // Slot 0 minimum, 2 maximum, 1 and 3 spare limits of the same form.
    bool HasLimit(int slot) const;
    bool GetLimit(int slot, void* value, int valueType) const;
    bool SetLimit(int slot, const void* value, int valueType) const;

    // 0 own value, 1 inherited.
    int GetValueInheritType(bool deep) const;
    // 0 takes a private copy, 1 drops it; 2 is refused.
    bool SetValueInheritType(int state) const;
    bool Get(void* value, int valueType) const;
    bool GetDefaultValue(void* value, int valueType) const;
    bool Set(const void* value, int valueType, bool checkValueEquality) const;

    void SetOwner(ZevObject* owner) const;
    ZevObject* GetOwner() const;
    // Root handle only: moves this table's items into its parent table.
    bool PushToParentTable() const;
    bool HasTemplateOwner() const;
    ZevObject* GetTemplateOwner() const;
    bool HasInstances() const;
    int GetInstanceCount() const;
    ZevObject* GetInstanceOwner(int index) const;

    bool operator==(const ZevPropertyHandle& other) const { return mTable == other.mTable && mId == other.mId; }
    bool operator!=(const ZevPropertyHandle& other) const { return !(*this == other); }
    // Table address as an unsigned number first, then id.
    bool operator<(const ZevPropertyHandle& other) const
    {
        const uintptr_t a = reinterpret_cast<uintptr_t>(mTable);
        const uintptr_t b = reinterpret_cast<uintptr_t>(other.mTable);
        return a != b ? a < b : mId < other.mId;
    }
    bool operator>(const ZevPropertyHandle& other) const { return other < *this; }

private:
    ZevPropertyTable* mTable = nullptr;
    int mId = -1;
};
