/*
 * Creates, copies and frees the records behind a property table's entries: definitions, connection
 * records and the entries themselves. Each is built with placement new in memory from ZevMalloc,
 * so it has to end with an explicit destructor call and ZevFree, not delete. An entry takes a
 * reference on its definition, value and connection when it is made and gives them back when it is
 * destroyed. A definition or connection frees itself when its count drops to zero.
 */
#include "scene/core/zev_alloc.h"
#include "scene/core/zev_property_table.h"
#include "scene/core/zev_string_list.h"
#include "scene/core/zev_value_conversion.h"

#include <new>

namespace {

ZevPropertyDefinition* NewDefinition(const char* name)
{
    auto* definition = new (ZevMalloc(sizeof(ZevPropertyDefinition))) ZevPropertyDefinition{};
    definition->name = ZevNameSymbolTable::InternOrNull(name);
    return definition;
}

}  // namespace

ZevPropertyDefinition* ZevPropertyDefinition::Create(const char* name, int valueType)
{
    ZevPropertyDefinition* definition = NewDefinition(name);
    definition->valueType = valueType;
    return definition;
}

ZevPropertyDefinition* ZevPropertyDefinition::Create(const char* name, ZevPropertyTable* typeTable)
{
    ZevPropertyDefinition* definition = NewDefinition(name);
    definition->typeTable = typeTable;
    return definition;
}

// Copies only the name and the type. Label, user data, limits and enum list stay behind, and the
// reference count is not carried over because the copy has holders of its own.
ZevPropertyDefinition* ZevPropertyDefinition::Clone() const
{
    auto* copy = new (ZevMalloc(sizeof(ZevPropertyDefinition))) ZevPropertyDefinition{};
    copy->name = name;
    copy->valueType = valueType;
    copy->typeTable = typeTable;
    return copy;
}

ZevPropertyDefinition* ZevPropertyDefinition::CloneWhole() const
{
    ZevPropertyDefinition* copy = Clone();
    copy->label = label;
    copy->userTag = userTag;
    // Only the pointer is copied, so both definitions refer to the same user data.
    copy->userData = userData;
    for (int slot = 0; slot < 4; ++slot) {
        if (!limits[slot])
            continue;
        const auto type = static_cast<ZevValueType>(limitTypes[slot]);
        // Free deletes the limit storage of its definition, so the copy needs storage of its own;
        // a shared pointer would be deleted twice.
        void* storage = ZevValueTypeNew(type);
        if (storage && ZevValueConvert(storage, type, limits[slot], type)) {
            copy->limits[slot] = storage;
            copy->limitTypes[slot] = limitTypes[slot];
        } else if (storage) {
            // A limit that fails to copy is dropped, and its slot stays unset in the copy.
            ZevValueTypeDelete(type, storage);
        }
    }
    if (enumList)
        copy->enumList = new (ZevMalloc(sizeof(ZevStringList))) ZevStringList(*enumList);
    return copy;
}

int ZevPropertyDefinition::GetValueType() const
{
    if (!typeTable)
        return valueType;
    // Id 0 is the root of the type table. Its definition may use a type table in turn, so this
    // recurses until a plain value type is found.
    const ZevPropertyDefinition* root = typeTable->FindDefinition(0);
    return root ? root->GetValueType() : 0;
}

void ZevPropertyDefinition::DecRef()
{
    if (--refCount <= 0)
        Free();
}

void ZevPropertyDefinition::Free()
{
    for (int slot = 0; slot < 4; ++slot) {
        if (limits[slot])
            ZevValueTypeDelete(static_cast<ZevValueType>(limitTypes[slot]), limits[slot]);
    }
    if (enumList) {
        enumList->~ZevStringList();
        ZevFree(enumList);
    }
    this->~ZevPropertyDefinition();
    ZevFree(this);
}

ZevPropertyConnection* ZevPropertyConnection::Create(ZevPropertyTable* table, int id)
{
    return new (ZevMalloc(sizeof(ZevPropertyConnection))) ZevPropertyConnection(table, id);
}

void ZevPropertyConnection::DecRef()
{
    if (--refCount > 0)
        return;
    // In a bulk teardown the peers are going away too; their filtered views
    // need not hear of each disconnection.
    if (ZevPropertyTable::GetTeardownMode())
        point.ReleaseSubConnects();
    this->~ZevPropertyConnection();
    ZevFree(this);
}

ZevPropertyTableEntry* ZevPropertyTableEntry::Create(int parentId, ZevPropertyDefinition* definition,
                                                     ZevPropertyValue* value, ZevPropertyConnection* connection)
{
    auto* entry = new (ZevMalloc(sizeof(ZevPropertyTableEntry))) ZevPropertyTableEntry{};
    entry->parentId = parentId;
    entry->definition = definition;
    entry->value = value;
    entry->connection = connection;
    if (definition)
        definition->IncRef();
    if (value)
        value->IncRef();
    if (connection)
        connection->IncRef();
    return entry;
}

void ZevPropertyTableEntry::Destroy(ZevPropertyTableEntry* entry)
{
    if (!entry)
        return;
    if (entry->definition)
        entry->definition->DecRef();
    if (entry->value)
        entry->value->DecRef();
    if (entry->connection)
        entry->connection->DecRef();
    entry->~ZevPropertyTableEntry();
    ZevFree(entry);
}
