/*
 * Keeps the process-wide list of named data types and answers lookups by name or index. One shared
 * state holds the types in registration order, next to a name map that leads to positions in that
 * list. Creation asks the lookup whether the name is taken, then appends to both containers. The
 * built-ins go through the same creation path and are copied into their global variables;
 * unregistration frees the type tables and then resets those copies, which share them.
 */
#include "scene/core/zev_data_type_registry.h"

#include "scene/core/zev_array.h"
#include "scene/core/zev_sorted_map.h"
#include "scene/core/zev_static_tables.h"

#include <cstdint>
#include <cstring>

namespace {

using B = ZevBuiltInDataType;

// Each map value is a position in types, so entries are only appended, taken off the end again, or
// cleared together with the map. Removing one from the middle would shift the later positions.
struct DataTypeRegistryState {
    ZevArray<ZevDataType> types;
    // Case-insensitive, the value is the registry index.
    ZevSortedNameMap names{20};
};

DataTypeRegistryState& GetDataTypeRegistryState()
{
    static DataTypeRegistryState registry;
    return registry;
}

struct OlderName {
    const char* name;
    const char* current;
};

// Spellings of earlier files, matched exactly and in this order.
constexpr OlderName kOlderNames[] = {
    {"bool", "Bool"},          {"int", "Integer"},          {"ColorRGB", "Color"},   {"ColorRGBA", "ColorAndAlpha"},
    {"KTime", "Time"},         {"KTimeCode", "TimeCode"},   {"enum", "Enum"},        {"double", "Number"},
    {"Vector2D", "Vector2"},   {"Vector3D", "Vector"},      {"Vector4D", "Vector4"}, {"float", "Float"},
    {"matrix4x4", "Matrix"},
};

const ZevDataType* FindRegistered(const char* name)
{
    DataTypeRegistryState& registry = GetDataTypeRegistryState();
    int index = -1;
    registry.names.Find(name, &index);
    if (index < 0)
        return nullptr;
    // The stored pointer is the index itself cast to void*, not an address, so it must never be
    // dereferenced.
    const intptr_t slot = reinterpret_cast<intptr_t>(registry.names.GetAt(index));
    if (slot < 0 || slot >= registry.types.GetCount())
        return nullptr;
    return &registry.types[static_cast<int>(slot)];
}

} // namespace

const ZevDataType& ZevGetDataTypeFromName(const char* name)
{
    if (!name)
        return ZevGetUndefinedDataType();
    if (const ZevDataType* found = FindRegistered(name))
        return *found;
    // Registered names win, so these spellings count only after the normal lookup fails: "double"
    // leads to "Number", while "Double" matches nothing here.
    for (const OlderName& older : kOlderNames) {
        if (std::strcmp(name, older.name) == 0) {
            const ZevDataType* current = FindRegistered(older.current);
            return current ? *current : ZevGetUndefinedDataType();
        }
    }
    return ZevGetUndefinedDataType();
}

ZevDataType ZevCreateDataType(const char* name, int valueType)
{
    if (!name)
        return ZevDataType();
    ZevDataType created(name, valueType);
    // The lookup also covers older spellings: once "Time" is registered, creating "KTime" returns
    // a valid type that stays out of the registry.
    if (!created.IsValid() || ZevGetDataTypeFromName(name).IsValid())
        return created;

    DataTypeRegistryState& registry = GetDataTypeRegistryState();
    const int index = registry.types.GetCount();
    if (registry.types.InsertAt(index, &created) < 0)
        return created;
    if (!registry.names.Add(name, reinterpret_cast<void*>(static_cast<intptr_t>(index)))) {
        // A type nobody can find by name must not stay listed.
        registry.types.RemoveAt(index);
    }
    return created;
}

int ZevGetDataTypeCount() { return GetDataTypeRegistryState().types.GetCount(); }

const ZevDataType& ZevGetDataType(int index) { return GetDataTypeRegistryState().types[index]; }

bool ZevRegisterDataTypes()
{
    bool allMade = true;
    for (int i = 0; i < static_cast<int>(B::Count); ++i) {
        const auto which = static_cast<B>(i);
        const char* name = ZevGetBuiltInDataTypeName(which);
        ZevDataType created = ZevCreateDataType(name, ZevGetBuiltInDataTypeValueType(which));
        const ZevDataType& registered = ZevGetDataTypeFromName(name);
        if (created != registered) {
            // Already registered (a second call) or not made: keep what the
            // registry holds and drop the stray copy.
            created.Destroy();
        }
        if (!registered.IsValid())
            allMade = false;
        ZevGetBuiltInDataType(which) = registered;
    }
    // Texture layer elements need the registered types, not the empty
    // handles the table held before.
    ZevRefreshTextureChannelDataTypes();
    return allMade;
}

void ZevUnregisterDataTypes()
{
    DataTypeRegistryState& registry = GetDataTypeRegistryState();
    // Destroy invalidates just the copy it is called on; the global variables still refer to the
    // freed tables until the loop below resets them.
    for (ZevDataType& type : registry.types)
        type.Destroy();
    registry.types.Clear();
    registry.names.Clear();
    for (int i = 0; i < static_cast<int>(B::Count); ++i)
        ZevGetBuiltInDataType(static_cast<B>(i)) = ZevDataType();
    ZevClearTextureChannelDataTypes();
}
