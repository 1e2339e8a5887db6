/*
 * Reads and writes the side data of a property definition (label, user data, tag, enum names,
 * limits) and hands out the connection records kept in table entries. The definition calls look
 * the id up with FindDefinition, which falls back to the parent chain, so a write through a table
 * without its own definition changes the inherited one and shows in the other tables sharing it.
 * SetDefinitionInheritType with eZevOverride gives a table its own copy first. Connection records
 * work the other way: they are read and made in this table's own entries only.
 */
#include "scene/core/zev_alloc.h"
#include "scene/core/zev_property_table.h"
#include "scene/core/zev_string_list.h"
#include "scene/core/zev_value_conversion.h"

#include <cstring>
#include <new>

namespace {

bool IsEnumType(int valueType) { return valueType == eZevTypeEnum || valueType == eZevTypeEnumList; }

// limits and limitTypes are indexed directly by slot, so a slot outside 0 to 3 must be stopped
// here.
bool IsLimitSlot(int slot) { return slot >= 0 && slot < 4; }

// The enum list of the definition found for id, made on first use; null
// when the property is not of an enum type.
ZevStringList* EnumListOf(ZevPropertyDefinition* definition)
{
    // Accepting null lets callers pass the result of FindDefinition straight in; a non-null list
    // in turn proves that the definition is non-null.
    if (!definition || !IsEnumType(definition->GetValueType()))
        return nullptr;
    // Only the adding and changing calls come this way. The count, read and remove calls test
    // enumList themselves, so they do not make a list just to look at it.
    if (!definition->enumList)
        definition->enumList = new (ZevMalloc(sizeof(ZevStringList))) ZevStringList();
    return definition->enumList;
}

// A plain enum refuses a text it already holds; the list form accepts repeats.
bool RefusesText(const ZevPropertyDefinition* definition, const ZevStringList* list, const char* text)
{
    return definition->GetValueType() == eZevTypeEnum && list->Find(text) != -1;
}

}  // namespace

// ---- label, user data, tag ------------------------------------------------------

const char* ZevPropertyTable::GetLabel(int id) const
{
    const ZevPropertyDefinition* definition = FindDefinition(id);
    return definition ? definition->label.GetText() : "";
}

void ZevPropertyTable::SetLabel(int id, const char* label)
{
    if (ZevPropertyDefinition* definition = FindDefinition(id))
        definition->label = ZevNameSymbolTable::Intern(label);
}

void* ZevPropertyTable::GetUserData(int id) const
{
    const ZevPropertyDefinition* definition = FindDefinition(id);
    return definition ? definition->userData : nullptr;
}

void ZevPropertyTable::SetUserData(int id, void* data)
{
    if (ZevPropertyDefinition* definition = FindDefinition(id))
        definition->userData = data;
}

int ZevPropertyTable::GetUserTag(int id) const
{
    const ZevPropertyDefinition* definition = FindDefinition(id);
    return definition ? definition->userTag : 0;
}

void ZevPropertyTable::SetUserTag(int id, int tag)
{
    if (ZevPropertyDefinition* definition = FindDefinition(id))
        definition->userTag = tag;
}

// ---- enum values ----------------------------------------------------------------

int ZevPropertyTable::AddEnumValue(int id, const char* text)
{
    // -1 covers a wrong type, a null text and, for a plain enum, a repeat: adding "A" twice gives
    // -1 the second time, not the index of the first.
    ZevPropertyDefinition* definition = FindDefinition(id);
    ZevStringList* list = EnumListOf(definition);
    if (!list || !text || RefusesText(definition, list, text))
        return -1;
    return list->Add(text);
}

// Null texts are skipped but still use up their position. With only "A" listed, adding {"A", "B"}
// skips "A" by position, finds index 1 past the end, searches for "B" and appends it.
void ZevPropertyTable::AddEnumValues(int id, const char* const* texts, int count)
{
    ZevPropertyDefinition* definition = FindDefinition(id);
    ZevStringList* list = EnumListOf(definition);
    if (!list || !texts)
        return;
    const bool plain = definition->GetValueType() == eZevTypeEnum;
    for (int i = 0; i < count; ++i) {
        const char* text = texts[i];
        if (!text)
            continue;
        // Classes add their names again on every construction: a name
        // already at its place is refused without a search.
        if (plain && i < list->GetCount() && std::strcmp(list->GetStringAt(i), text) == 0)
            continue;
        if (!RefusesText(definition, list, text))
            list->Add(text);
    }
}

void ZevPropertyTable::InsertEnumValue(int id, int index, const char* text)
{
    ZevPropertyDefinition* definition = FindDefinition(id);
    ZevStringList* list = EnumListOf(definition);
    if (list && text && !RefusesText(definition, list, text))
        list->InsertAt(index, text);
}

void ZevPropertyTable::SetEnumValue(int id, int index, const char* text)
{
    ZevPropertyDefinition* definition = FindDefinition(id);
    ZevStringList* list = EnumListOf(definition);
    if (list && text && !RefusesText(definition, list, text))
        list->SetStringAt(index, text);
}

void ZevPropertyTable::RemoveEnumValue(int id, int index)
{
    ZevPropertyDefinition* definition = FindDefinition(id);
    if (definition && IsEnumType(definition->GetValueType()) && definition->enumList)
        definition->enumList->RemoveAt(index);
}

int ZevPropertyTable::GetEnumCount(int id) const
{
    const ZevPropertyDefinition* definition = FindDefinition(id);
    if (!definition || !IsEnumType(definition->GetValueType()) || !definition->enumList)
        return 0;
    return definition->enumList->GetCount();
}

const char* ZevPropertyTable::GetEnumValue(int id, int index) const
{
    // An unknown id gives an empty string, while a known property without an enum list gives null,
    // so callers must be ready for both.
    const ZevPropertyDefinition* definition = FindDefinition(id);
    if (!definition)
        return "";
    if (!IsEnumType(definition->GetValueType()) || !definition->enumList)
        return nullptr;
    return definition->enumList->GetStringAt(index);
}

// ---- limits ---------------------------------------------------------------------

bool ZevPropertyTable::HasLimit(int id, int slot) const
{
    const ZevPropertyDefinition* definition = FindDefinition(id);
    return definition && IsLimitSlot(slot) && definition->limits[slot];
}

bool ZevPropertyTable::GetLimit(int id, int slot, void* value, int valueType) const
{
    // HasLimit has already proved that the definition exists, the slot is in range and its storage
    // is set, so the lines below use them unchecked.
    if (!HasLimit(id, slot) || !value)
        return false;
    const ZevPropertyDefinition* definition = FindDefinition(id);
    return ZevValueConvert(value, static_cast<ZevValueType>(valueType), definition->limits[slot],
                           static_cast<ZevValueType>(definition->limitTypes[slot]));
}

bool ZevPropertyTable::SetLimit(int id, int slot, const void* value, int valueType)
{
    ZevPropertyDefinition* definition = FindDefinition(id);
    if (!definition || !IsLimitSlot(slot) || !value)
        return false;
    // The type is recorded per slot when the storage is made. Later reads and writes convert
    // through limitTypes, not through the current value type, so the bytes are read as what they
    // were built as.
    if (!definition->limits[slot]) {
        const auto type = static_cast<ZevValueType>(definition->GetValueType());
        if (ZevValueTypeSize(type) == 0)
            return false;
        definition->limits[slot] = ZevValueTypeNew(type);
        definition->limitTypes[slot] = type;
        if (!definition->limits[slot])
            return false;
    }
    return ZevValueConvert(definition->limits[slot], static_cast<ZevValueType>(definition->limitTypes[slot]), value,
                           static_cast<ZevValueType>(valueType));
}

// ---- connection records -----------------------------------------------------------

ZevPropertyConnection* ZevPropertyTable::GetOwnConnection(int id) const
{
    const ZevPropertyTableEntry* own = GetOwnEntry(id);
    return own ? own->connection : nullptr;
}

// Passing each result back in as id steps through the own entries that carry a connection, in key
// order, until -1.
int ZevPropertyTable::NextOwnConnected(int id) const
{
    for (EntryMap::Node* node = FirstOwnNodeAbove(id); node; node = EntryMap::Next(node)) {
        if (node->value->connection)
            return node->key;
    }
    return -1;
}

ZevPropertyConnection* ZevPropertyTable::GetOrCreateOwnConnection(int id)
{
    ZevPropertyTableEntry* own = GetOrCreateOwnEntry(id);
    if (!own)
        return nullptr;
    if (!own->connection) {
        // The entry takes its reference as soon as the record exists; later calls find the pointer
        // set and return the same record.
        own->connection = ZevPropertyConnection::Create(this, id);
        own->connection->IncRef();
    }
    return own->connection;
}
