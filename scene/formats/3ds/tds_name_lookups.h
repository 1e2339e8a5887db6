#pragma once

// The object, material and node lists of a 3DS database: rebuilt from the
// tree when stale, looked up by name or position, and the generic delete
// and copy of named objects and keyframer nodes the record operations use.

#include "scene/formats/3ds/tds_database.h"

#include <cstdint>

// Rebuild a stale list: NAMED_OBJECT chunks of MDATA, MAT_ENTRY chunks of
// MDATA (or of a material library), by their names.
void ThreeDsUpdateObjectList(ThreeDsDatabase* database);
void ThreeDsUpdateMaterialList(ThreeDsDatabase* database);
void ThreeDsInvalidateObjectList(ThreeDsDatabase* database);
void ThreeDsInvalidateMaterialList(ThreeDsDatabase* database);
// Appends a MAT_ENTRY a put just added, named name by its MAT_NAME, to a
// fresh material list when a rebuild would list it last (so that a scene
// of many materials is not listed anew for every put); otherwise the list
// goes stale.
void ThreeDsListAddedMaterial(ThreeDsDatabase* database, ThreeDsChunk* entry, const char* name);

void ThreeDsFindNamedObject(ThreeDsDatabase* database, const char* name, ThreeDsChunk** out);
void ThreeDsFindMaterialEntry(ThreeDsDatabase* database, const char* name, ThreeDsChunk** out);
ThreeDsChunk* ThreeDsMaterialEntryAt(ThreeDsDatabase* database, uint32_t index);
uint32_t ThreeDsMaterialCount(ThreeDsDatabase* database);
// The n-th named object holding a chunk of kind (N_TRI_OBJECT, N_DIRECT_LIGHT
// for lights of both kinds, DL_SPOTLIGHT for spotlights, N_CAMERA).
ThreeDsChunk* ThreeDsNamedObjectOfKind(ThreeDsDatabase* database, uint32_t kind, uint32_t n);
uint32_t ThreeDsNamedObjectCount(ThreeDsDatabase* database, uint32_t kind);
// Their names, in list order.
void ThreeDsNamedObjectNames(ThreeDsDatabase* database, uint32_t kind, ThreeDsNameList** out);
// The n-th node of that tag in list order.
ThreeDsChunk* ThreeDsNodeOfKind(ThreeDsDatabase* database, uint32_t n, uint32_t tag);

// Deleted chunks stay in place, emptied; the list goes stale either way.
void ThreeDsDeleteObjectByName(ThreeDsDatabase* database, const char* name);
void ThreeDsDeleteObjectByIndex(ThreeDsDatabase* database, uint32_t kind, uint32_t n);
// A camera or spotlight node takes its target node of the same name along.
void ThreeDsDeleteNodeByName(ThreeDsDatabase* database, const char* name, uint32_t tag);
void ThreeDsDeleteNodeByIndex(ThreeDsDatabase* database, uint32_t n, uint32_t tag);

// Copies replace the destination's chunk of the same name.
void ThreeDsCopyObjectByName(ThreeDsDatabase* destination, ThreeDsDatabase* source, const char* name);
void ThreeDsCopyObjectByIndex(ThreeDsDatabase* destination, ThreeDsDatabase* source, uint32_t kind, uint32_t n);
void ThreeDsCopyNodeByName(ThreeDsDatabase* destination, ThreeDsDatabase* source, const char* name, uint32_t tag);
void ThreeDsCopyNodeByIndex(ThreeDsDatabase* destination, ThreeDsDatabase* source, uint32_t n, uint32_t tag);

// Empties a chunk in place keeping its id, after copying the XDATA_SECTION
// found inside it into *extraData (none when it has none): a record put
// under an existing name replaces the chunk where it stands.
void ThreeDsEmptyKeepingExtraData(ThreeDsChunk* chunk, ThreeDsChunk** extraData);

// The named object of that name emptied in place (its extended data in
// *extraData), or a new one under MDATA; either holds a copy of name.
ThreeDsChunk* ThreeDsRenewNamedObject(ThreeDsDatabase* database, const char* name, ThreeDsChunk** extraData);

// Error 2 for none, 5 without a tree, 6 when the top chunk is not a scene or
// project (or, with libraryAllowed, a material library). False on error.
bool ThreeDsCheckDatabase(ThreeDsDatabase* database, bool libraryAllowed);
