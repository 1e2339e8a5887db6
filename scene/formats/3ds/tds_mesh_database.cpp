/*
 * Converts between the N_TRI_OBJECT chunks of a 3DS database and the flat mesh record, and also
 * counts, lists, copies and deletes such objects. Reading works on a copy of the named object:
 * arrays found there are moved into the record and the copy's pointers cleared, so an array has
 * one owner at a time. Writing renews the named object, then fills new chunks with duplicated
 * arrays, leaving the caller's record unchanged. Failures go to the toolkit's error list, and
 * pending errors stop the reading of further child chunks and make a put add its own write error.
 */
#include "scene/formats/3ds/tds_records.h"

#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_encoding.h"
#include "scene/formats/3ds/tds_name_lookups.h"
#include "scene/formats/3ds/tds_scene_settings.h"
#include "scene/formats/3ds/tds_toolkit.h"

#include "scene/core/zev_alloc.h"

#include <cstring>

namespace {

// Object flags in the order they are written.
struct MeshFlagChunk {
    uint32_t id;
    // Pointer to member, so that reading and writing can walk one table instead of naming the
    // fields twice.
    uint8_t ThreeDsMeshObject::*flag;
};
// Presence of the chunk is the value: a set flag is written as an empty chunk, a clear one as
// nothing. A row added here is handled by both ThreeDsReadMesh and ThreeDsPutMesh. OBJ_PROCEDURAL
// is not in the table because writing it also depends on the procedure data.
const MeshFlagChunk kMeshFlagChunks[] = {
    {OBJ_HIDDEN, &ThreeDsMeshObject::hidden},
    {OBJ_VIS_LOFTER, &ThreeDsMeshObject::visibleInLofter},
    {OBJ_MATTE, &ThreeDsMeshObject::matte},
    {OBJ_DOESNT_CAST, &ThreeDsMeshObject::castsNoShadow},
    {OBJ_FAST, &ThreeDsMeshObject::fastDisplay},
    {OBJ_DONT_RCVSHADOW, &ThreeDsMeshObject::receivesNoShadow},
    {OBJ_FROZEN, &ThreeDsMeshObject::frozen},
};

// The record takes an array the copy gives up (a second chunk of the same
// kind replaces what the first gave).
template <typename T>
void AdoptArray(ThreeDsMeshObject* mesh, uint32_t bit, T*& into, T*& from, uint32_t entries)
{
    // The old array has to go before its pointer is overwritten, and the source is cleared after
    // the move so that the copy no longer refers to memory the record owns.
    ZevFree(into);
    into = from;
    from = nullptr;
    // The slot is the position of the mask bit, so a bit of 0x4 would use slot 2. A null array
    // records 0 entries whatever count the chunk gave.
    mesh->allocatedEntries[__builtin_ctz(bit)] = into ? entries : 0;
}

// Copies at most size - 1 characters and always terminates: with size 13, a 20-character name
// keeps its first 12. The text is emptied first because strncat appends; a null source therefore
// gives an empty string.
void CopyCut(char* into, const char* from, size_t size)
{
    into[0] = '\0';
    if (from)
        strncat(into, from, size - 1);
}

// The cast is unchecked, so the caller must name the record type that belongs to the chunk's id.
// Callers test the result for null before using it.
template <typename Data>
Data* DataOf(ThreeDsChunk* chunk)
{
    return static_cast<Data*>(ThreeDsGetChunkData(chunk));
}

// Moves the faces, then the material groups, smoothing groups and box map stored below the face
// array. Without face data it returns early and leaves the record's groups as they were.
void ReadFaceArray(ThreeDsChunk* faceArray, ThreeDsMeshObject* mesh)
{
    auto* faces = DataOf<ThreeDsFaceArrayData>(faceArray);
    if (!faces)
        return;
    mesh->faceCount = faces->count;
    AdoptArray(mesh, kThreeDsMeshFaces, mesh->faces, faces->faces, faces->count);
    // The count is cleared along with the pointer AdoptArray took, so the copy's record does not
    // announce entries it no longer has.
    faces->count = 0;
    ThreeDsChunk* firstGroup = nullptr;
    ThreeDsFindChunk(faceArray, MSH_MAT_GROUP, &firstGroup);
    // A later FACE_ARRAY replaces the groups of an earlier one. They must be freed before the
    // count and pointer below are overwritten, or the earlier lists would be lost.
    ThreeDsFreeMeshArrays(mesh, kThreeDsMeshMaterialGroups | kThreeDsMeshSmoothGroups);
    mesh->materialGroupCount = uint16_t(ThreeDsMaterialGroupCount(firstGroup));
    if (mesh->materialGroupCount) {
        mesh->materialGroups = static_cast<ThreeDsMaterialGroup*>(
            ZevCalloc(mesh->materialGroupCount, sizeof(ThreeDsMaterialGroup)));
        mesh->allocatedEntries[__builtin_ctz(kThreeDsMeshMaterialGroups)] = mesh->materialGroupCount;
        uint16_t index = 0;
        // Other chunks may stand between the groups, so the id is tested again here. The index
        // bound keeps the writes within the array just allocated.
        for (ThreeDsChunk* group = firstGroup; group && index < mesh->materialGroupCount; group = group->next) {
            if (group->id != MSH_MAT_GROUP)
                continue;
            ThreeDsMaterialGroup& entry = mesh->materialGroups[index++];
            // A group without data still takes its entry, which stays zeroed by the calloc: empty
            // name, no faces.
            if (auto* data = DataOf<ThreeDsMatGroupData>(group)) {
                CopyCut(entry.name, data->name, sizeof(entry.name));
                entry.faceCount = data->count;
                entry.faces = data->faces;
                data->faces = nullptr;
                data->count = 0;
            }
        }
    }
    ThreeDsChunk* smooth = nullptr;
    ThreeDsFindSibling(faceArray->child, SMOOTH_GROUP, &smooth);
    if (auto* data = smooth ? DataOf<ThreeDsSmoothGroupData>(smooth) : nullptr) {
        AdoptArray(mesh, kThreeDsMeshSmoothGroups, mesh->smoothGroups, data->groups, data->count);
        data->count = 0;
    }
    ThreeDsChunk* boxMap = nullptr;
    ThreeDsFindSibling(faceArray->child, MSH_BOXMAP, &boxMap);
    if (auto* data = boxMap ? DataOf<ThreeDsBoxMapData>(boxMap) : nullptr) {
        mesh->useBoxMap = 1;
        for (int i = 0; i < 6; ++i)
            CopyCut(mesh->boxMap[i], data->names[i], sizeof(mesh->boxMap[i]));
    }
}

// Handles one child of the N_TRI_OBJECT chunk; unknown ids are skipped. When an id that carries an
// array comes twice, the later chunk wins.
void ReadTriObjectChild(ThreeDsChunk* chunk, ThreeDsMeshObject* mesh)
{
    switch (chunk->id) {
    case POINT_ARRAY:
        if (auto* data = DataOf<ThreeDsPointArrayData>(chunk)) {
            mesh->vertexCount = data->count;
            AdoptArray(mesh, kThreeDsMeshVertices, mesh->vertices, data->points, data->count);
            data->count = 0;
        }
        break;
    case POINT_FLAG_ARRAY:
        if (auto* data = DataOf<ThreeDsPointFlagArrayData>(chunk)) {
            mesh->vertexFlagCount = data->count;
            // Same steps as AdoptArray, written out because the chunk holds signed and the record
            // unsigned 16-bit flags, so the pointer types differ. The entry count must be taken
            // before data->flags is cleared.
            ZevFree(mesh->vertexFlags);
            mesh->vertexFlags = reinterpret_cast<uint16_t*>(data->flags);
            mesh->allocatedEntries[__builtin_ctz(kThreeDsMeshVertexFlags)] = data->flags ? data->count : 0;
            data->flags = nullptr;
            data->count = 0;
        }
        break;
    case TEX_VERTS:
        if (auto* data = DataOf<ThreeDsTexVertsData>(chunk)) {
            mesh->texVertCount = data->count;
            AdoptArray(mesh, kThreeDsMeshTexVerts, mesh->texVerts, data->texVerts, data->count);
            data->count = 0;
        }
        break;
    case FACE_ARRAY:
        ReadFaceArray(chunk, mesh);
        break;
    case MESH_MATRIX:
        if (auto* data = DataOf<ThreeDsMeshMatrixData>(chunk))
            memcpy(mesh->localMatrix, data->xmatrix, sizeof(mesh->localMatrix));
        break;
    case MESH_COLOR:
        if (auto* data = DataOf<ThreeDsByteData>(chunk))
            mesh->meshColor = data->value;
        break;
    case MESH_TEXTURE_INFO:
        if (auto* data = DataOf<ThreeDsMeshTextureInfoData>(chunk)) {
            // Marks the map fields as present; PutTriObject writes MESH_TEXTURE_INFO only when
            // this is set.
            mesh->useMapInfo = 1;
            mesh->mapType = data->mapType;
            mesh->mapXTiling = data->xTiling;
            mesh->mapYTiling = data->yTiling;
            mesh->mapIconPosition = data->iconPosition;
            mesh->mapIconScaling = data->iconScaling;
            memcpy(mesh->mapMatrix, data->xmatrix, sizeof(mesh->mapMatrix));
            mesh->mapIconWidth = data->iconWidth;
            mesh->mapIconHeight = data->iconHeight;
            mesh->mapCylinderIconHeight = data->cylinderIconHeight;
        }
        break;
    case PROC_NAME:
        if (auto* data = DataOf<ThreeDsTextData>(chunk))
            CopyCut(mesh->procedureName, data->text, 13);
        break;
    case PROC_DATA:
        if (auto* data = DataOf<ThreeDsRawBlockData>(chunk)) {
            mesh->procedureSize = data->size;
            AdoptArray(mesh, kThreeDsMeshProcedureData, mesh->procedureData, data->bytes, data->size);
            data->size = 0;
        }
        break;
    default:
        break;
    }
}

// A new chunk of the id under parent, by rank, with a new record.
template <typename Data>
Data* InsertWithData(ThreeDsChunk* parent, uint32_t id)
{
    ThreeDsChunk* chunk = nullptr;
    auto* data = static_cast<Data*>(ThreeDsNewChunkWithData(&chunk, id));
    // No chunk means nothing was inserted, and the caller gets null. After insertion the chunk
    // belongs to the parent's tree, and the returned record is filled in place.
    if (!chunk)
        return nullptr;
    ThreeDsInsertChild(parent, chunk);
    return data;
}

ThreeDsChunk* InsertEmpty(ThreeDsChunk* parent, uint32_t id)
{
    ThreeDsChunk* chunk = nullptr;
    ThreeDsNewChunkWithId(&chunk, id);
    if (chunk)
        ThreeDsInsertChild(parent, chunk);
    return chunk;
}


// Writes the faces and everything stored below them. The arrays are duplicated, so the mesh record
// and the database can be freed independently.
void PutFaceArray(ThreeDsChunk* triObject, const ThreeDsMeshObject* mesh)
{
    auto* faces = InsertWithData<ThreeDsFaceArrayData>(triObject, FACE_ARRAY);
    if (!faces)
        return;
    faces->count = mesh->faceCount;
    faces->faces = ThreeDsDuplicateArray(mesh->faces, mesh->faceCount);
    // InsertWithData returns only the data record, so the chunk itself is looked up again to serve
    // as parent for the groups.
    ThreeDsChunk* faceArray = nullptr;
    ThreeDsFindSibling(triObject->child, FACE_ARRAY, &faceArray);
    for (uint16_t i = 0; mesh->materialGroups && i < mesh->materialGroupCount; ++i) {
        const ThreeDsMaterialGroup& group = mesh->materialGroups[i];
        ThreeDsChunk* chunk = nullptr;
        auto* data = static_cast<ThreeDsMatGroupData*>(ThreeDsNewChunkWithData(&chunk, MSH_MAT_GROUP));
        data->name = ThreeDsStrDup(group.name);
        // A group with no face list is written with count 0 but keeps its name: faceCount 5 with
        // null faces becomes a named group of 0 faces.
        data->count = group.faces ? group.faceCount : 0;
        data->faces = ThreeDsDuplicateArray(group.faces, data->count);
        // Groups keep record order.
        ThreeDsAppendChild(faceArray, chunk);
    }
    if (mesh->smoothGroups) {
        auto* smooth = InsertWithData<ThreeDsSmoothGroupData>(faceArray, SMOOTH_GROUP);
        // Smoothing groups are stored one per face, so faceCount is their length too; the array
        // must hold at least that many entries.
        smooth->count = mesh->faceCount;
        smooth->groups = ThreeDsDuplicateArray(mesh->smoothGroups, mesh->faceCount);
    }
    if (mesh->useBoxMap) {
        auto* boxMap = InsertWithData<ThreeDsBoxMapData>(faceArray, MSH_BOXMAP);
        for (int i = 0; i < 6; ++i)
            boxMap->names[i] = ThreeDsStrDup(mesh->boxMap[i]);
    }
}

// Optional parts are written only when both their count and their array are set. The matrix and
// the colour are written for every mesh.
void PutTriObject(ThreeDsChunk* triObject, const ThreeDsMeshObject* mesh)
{
    if (mesh->vertexCount && mesh->vertices) {
        auto* data = InsertWithData<ThreeDsPointArrayData>(triObject, POINT_ARRAY);
        data->count = mesh->vertexCount;
        data->points = ThreeDsDuplicateArray(mesh->vertices, mesh->vertexCount);
    }
    if (mesh->texVertCount && mesh->texVerts) {
        auto* data = InsertWithData<ThreeDsTexVertsData>(triObject, TEX_VERTS);
        data->count = mesh->texVertCount;
        data->texVerts = ThreeDsDuplicateArray(mesh->texVerts, mesh->texVertCount);
    }
    if (mesh->useMapInfo) {
        auto* data = InsertWithData<ThreeDsMeshTextureInfoData>(triObject, MESH_TEXTURE_INFO);
        data->mapType = mesh->mapType;
        data->xTiling = mesh->mapXTiling;
        data->yTiling = mesh->mapYTiling;
        data->iconPosition = mesh->mapIconPosition;
        data->iconScaling = mesh->mapIconScaling;
        memcpy(data->xmatrix, mesh->mapMatrix, sizeof(data->xmatrix));
        data->iconWidth = mesh->mapIconWidth;
        data->iconHeight = mesh->mapIconHeight;
        data->cylinderIconHeight = mesh->mapCylinderIconHeight;
    }
    if (mesh->vertexFlagCount && mesh->vertexFlags) {
        auto* data = InsertWithData<ThreeDsPointFlagArrayData>(triObject, POINT_FLAG_ARRAY);
        data->count = mesh->vertexFlagCount;
        data->flags = reinterpret_cast<int16_t*>(ThreeDsDuplicateArray(mesh->vertexFlags, mesh->vertexFlagCount));
    }
    memcpy(InsertWithData<ThreeDsMeshMatrixData>(triObject, MESH_MATRIX)->xmatrix, mesh->localMatrix,
           sizeof(mesh->localMatrix));
    InsertWithData<ThreeDsByteData>(triObject, MESH_COLOR)->value = mesh->meshColor;
    // Material groups, smoothing groups and the box map live under FACE_ARRAY, so a mesh with 0
    // faces is written without them, even when useBoxMap is set.
    if (mesh->faceCount)
        PutFaceArray(triObject, mesh);
    // The procedure name depends on the data: a name with no procedure bytes is not written.
    if (mesh->procedureSize && mesh->procedureData) {
        InsertWithData<ThreeDsTextData>(triObject, PROC_NAME)->text = ThreeDsStrDup(mesh->procedureName);
        auto* data = InsertWithData<ThreeDsRawBlockData>(triObject, PROC_DATA);
        data->size = mesh->procedureSize;
        data->bytes = ThreeDsDuplicateArray(mesh->procedureData, mesh->procedureSize);
    }
}

}  // namespace

uint32_t ThreeDsMeshCount(ThreeDsDatabase* database)
{
    return database ? ThreeDsNamedObjectCount(database, N_TRI_OBJECT) : 0;
}

void ThreeDsMeshNames(ThreeDsDatabase* database, ThreeDsNameList** out)
{
    ThreeDsNamedObjectNames(database, N_TRI_OBJECT, out);
}

// Counts from the given chunk along its next links, without descending into children. A chain of
// MSH_MAT_GROUP, SMOOTH_GROUP, MSH_MAT_GROUP gives 2, and null gives 0.
uint32_t ThreeDsMaterialGroupCount(ThreeDsChunk* chunk)
{
    uint32_t count = 0;
    for (; chunk; chunk = chunk->next)
        if (chunk->id == MSH_MAT_GROUP)
            ++count;
    return count;
}

// Fills the record from a named object that holds an N_TRI_OBJECT. Both argument checks come
// before the record is touched, so a rejected call leaves the caller's mesh intact.
void ThreeDsReadMesh(ThreeDsChunk* namedObject, ThreeDsMeshObject** ref)
{
    if (!namedObject || !ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsChunk* source = nullptr;
    ThreeDsFindSibling(namedObject->child, N_TRI_OBJECT, &source);
    if (!source) {
        ThreeDsPushError(ERR_WRONG_OBJECT);
        return;
    }
    // A reused record gives up its old arrays before it is set back to defaults. The init call
    // gets zero counts because the arrays come from the chunks instead.
    if (*ref)
        ThreeDsFreeMeshArrays(*ref, 0x7F);
    ThreeDsInitMeshObject(ref, 0, 0, 0);
    ThreeDsMeshObject* mesh = *ref;
    // The arrays move into the record; the database keeps no data of the
    // object read from a file.
    ThreeDsChunk* copy = ThreeDsBeginRecordRead(namedObject);
    if (!copy)
        return;
    auto* name = DataOf<ThreeDsTextData>(copy);
    CopyCut(mesh->name, name ? name->text : nullptr, sizeof(mesh->name));
    ThreeDsChunk* triObject = nullptr;
    ThreeDsFindSibling(copy->child, N_TRI_OBJECT, &triObject);
    // Stops at the first pending error, keeping what was read so far. The flags are still read and
    // the record read is still ended below.
    for (ThreeDsChunk* chunk = triObject->child; chunk && !ThreeDsErrorsPending(); chunk = chunk->next)
        ReadTriObjectChild(chunk, mesh);
    // The flags are children of the named object, beside N_TRI_OBJECT rather than inside it. Each
    // field is set to 0 or 1, so nothing from an earlier read remains.
    for (const MeshFlagChunk& flag : kMeshFlagChunks) {
        ThreeDsChunk* found = nullptr;
        ThreeDsFindSibling(copy->child, flag.id, &found);
        mesh->*flag.flag = found ? 1 : 0;
    }
    ThreeDsChunk* procedural = nullptr;
    ThreeDsFindSibling(copy->child, OBJ_PROCEDURAL, &procedural);
    mesh->procedural = procedural ? 1 : 0;
    ThreeDsEndRecordRead(namedObject, &copy);
}

void ThreeDsGetMeshByIndex(ThreeDsDatabase* database, uint32_t n, ThreeDsMeshObject** ref)
{
    if (!ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (!ThreeDsCheckDatabase(database, false))
        return;
    // With no such mesh, ThreeDsReadMesh is not called and *ref stays as it was.
    if (ThreeDsChunk* object = ThreeDsNamedObjectOfKind(database, N_TRI_OBJECT, n))
        ThreeDsReadMesh(object, ref);
}

void ThreeDsGetMeshByName(ThreeDsDatabase* database, const char* name, ThreeDsMeshObject** ref)
{
    if (!name || !ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (!ThreeDsCheckDatabase(database, false))
        return;
    ThreeDsChunk* object = nullptr;
    ThreeDsFindNamedObject(database, name, &object);
    ThreeDsChunk* triObject = nullptr;
    // Names are shared by all kinds of object, so the kind is checked here. A name that belongs to
    // something other than a mesh is treated like a missing one, instead of reaching the
    // ERR_WRONG_OBJECT of ThreeDsReadMesh.
    ThreeDsFindSibling(object ? object->child : nullptr, N_TRI_OBJECT, &triObject);
    if (triObject)
        ThreeDsReadMesh(object, ref);
}

// Writes the mesh under its own name, starting from a renewed named object, then adds the
// geometry, the flags and the extra data handed back by the renewal.
void ThreeDsPutMesh(ThreeDsDatabase* database, const ThreeDsMeshObject* mesh)
{
    if (!mesh) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (!ThreeDsCheckDatabase(database, false))
        return;
    ThreeDsChunk* extraData = nullptr;
    ThreeDsChunk* object = ThreeDsRenewNamedObject(database, mesh->name, &extraData);
    if (!object || ThreeDsErrorsPending()) {
        // The extra data is not yet attached to any parent at this point, so it has to be freed
        // here.
        ThreeDsFreeChunk(&extraData);
        ThreeDsPushError(kThreeDsMeshWriteError);
        return;
    }
    ThreeDsChunk* triObject = InsertEmpty(object, N_TRI_OBJECT);
    PutTriObject(triObject, mesh);
    for (const MeshFlagChunk& flag : kMeshFlagChunks)
        if (mesh->*flag.flag)
            InsertEmpty(object, flag.id);
    // The flag needs procedure data as well: procedural 1 with procedureSize 0 writes no chunk and
    // reads back as 0.
    if (mesh->procedural == 1 && mesh->procedureSize && mesh->procedureData)
        InsertEmpty(object, OBJ_PROCEDURAL);
    // Attached only now because its parent is the new N_TRI_OBJECT; from here on the tree holds
    // it.
    if (extraData)
        ThreeDsInsertChild(triObject, extraData);
    // Added after the more specific errors, so the list also tells that it was a mesh write that
    // failed.
    if (ThreeDsErrorsPending())
        ThreeDsPushError(kThreeDsMeshWriteError);
}

void ThreeDsCopyMeshByName(ThreeDsDatabase* destination, ThreeDsDatabase* source, const char* name)
{
    ThreeDsCopyObjectByName(destination, source, name);
}

// The kind is passed along so that n counts meshes, as in ThreeDsGetMeshByIndex, and not all named
// objects.
void ThreeDsCopyMeshByIndex(ThreeDsDatabase* destination, ThreeDsDatabase* source, uint32_t n)
{
    ThreeDsCopyObjectByIndex(destination, source, N_TRI_OBJECT, n);
}

void ThreeDsDeleteMeshByName(ThreeDsDatabase* database, const char* name)
{
    ThreeDsDeleteObjectByName(database, name);
}

void ThreeDsDeleteMeshByIndex(ThreeDsDatabase* database, uint32_t n)
{
    ThreeDsDeleteObjectByIndex(database, N_TRI_OBJECT, n);
}
