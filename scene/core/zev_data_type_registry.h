#pragma once

// The process-wide registry of named data types. The first manager fills it
// with the built-in types, file readers add the names they meet, and the last
// manager empties it. Names are matched ignoring ASCII case; a few older
// spellings are also answered when written exactly. The manager's members of
// the same names forward here. Used by one thread at a time, like managers.

#include "scene/core/zev_data_type.h"

// Registers the built-in types in ZevBuiltInDataType order (index = enum
// value), copies each into its process-wide variable, then refreshes the
// texture-channel table so it holds valid types. False when a type could not
// be made; the registry then holds what was registered so far.
bool ZevRegisterDataTypes();

// Destroys every registered type in index order, empties the registry and
// resets the built-in variables and the texture-channel table to invalid,
// so no copy is left pointing at a freed type table.
void ZevUnregisterDataTypes();

// A new data type; registered only when it is valid and the name is not
// known yet (ignoring case, or by its exact older spelling). The caller
// destroys an unregistered result it no longer needs.
ZevDataType ZevCreateDataType(const char* name, int valueType);

// The registered type of that name, else the undefined data type. The
// reference stays good until the next registration or unregistration.
const ZevDataType& ZevGetDataTypeFromName(const char* name);

int ZevGetDataTypeCount();
// The index must be in 0 .. count-1.
const ZevDataType& ZevGetDataType(int index);
