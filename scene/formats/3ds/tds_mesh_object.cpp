/*
 * Creates, resizes and frees the mesh record and the arrays it owns. The counts go into the record
 * first; selector bits passed to ThreeDsAllocMeshArrays then say which arrays to size from them,
 * and ThreeDsInitMeshObject does both steps for a new or reused record. allocatedEntries keeps the
 * real length of each array apart from the counts, so growing fills just the new entries and
 * freeing still reaches the face lists of groups the count no longer covers.
 */
#include "scene/formats/3ds/tds_records.h"

#include "scene/formats/3ds/tds_toolkit.h"

#include "scene/core/zev_alloc.h"

#include <cstring>

namespace {

// Turns a one-bit selector into its slot in allocatedEntries by counting shifts: 0x08 goes 8, 4,
// 2, 1 and gives 3.
int SelectorIndex(uint32_t bit)
{
    int index = 0;
    while (bit > 1) {
        bit >>= 1;
        ++index;
    }
    return index;
}

// Resizes the selected array to count entries (freed at 0), filling the
// entries it adds with the initial value.
template <typename T>
void SizeMeshArray(ThreeDsMeshObject* mesh, uint32_t bit, T*& array, uint32_t count, const T& initial)
{
    uint32_t& allocated = mesh->allocatedEntries[SelectorIndex(bit)];
    // A null array has no entries whatever its slot says, so the fill below must start at 0.
    if (!array)
        allocated = 0;
    if (count == 0) {
        ZevFree(array);
        array = nullptr;
        allocated = 0;
        return;
    }
    array = static_cast<T*>(ZevRealloc(array, size_t(count) * sizeof(T)));
    // Growing from 4 to 6 entries sets entries 4 and 5 and keeps the first four; when shrinking,
    // the loop does not run.
    for (uint32_t i = allocated; i < count; ++i)
        array[i] = initial;
    allocated = count;
}

// Leaves the array pointers and allocatedEntries alone, so a reused record still owns its arrays
// and they can be resized or freed later.
void SetMeshInitialValues(ThreeDsMeshObject* mesh)
{
    mesh->name[0] = '\0';
    mesh->hidden = mesh->visibleInLofter = mesh->matte = mesh->castsNoShadow = 0;
    mesh->fastDisplay = mesh->receivesNoShadow = mesh->frozen = 0;
    mesh->vertexFlagCount = 0;
    mesh->texVertCount = 0;
    mesh->useMapInfo = 0;
    mesh->mapType = 0;
    mesh->mapXTiling = mesh->mapYTiling = 1.0f;
    mesh->mapIconPosition = {0, 0, 0};
    mesh->mapIconScaling = 1.0f;
    memset(mesh->mapMatrix, 0, sizeof(mesh->mapMatrix));
    mesh->mapMatrix[0] = mesh->mapMatrix[4] = 1.0f;
    mesh->mapIconWidth = mesh->mapIconHeight = mesh->mapCylinderIconHeight = 1.0f;
    memset(mesh->localMatrix, 0, sizeof(mesh->localMatrix));
    mesh->materialGroupCount = 0;
    mesh->useBoxMap = 0;
    memset(mesh->boxMap, 0, sizeof(mesh->boxMap));
    mesh->meshColor = 0;
    mesh->procedureSize = 0;
    mesh->procedureName[0] = '\0';
}

}  // namespace

void ThreeDsInitMeshObject(ThreeDsMeshObject** ref, uint16_t vertexCount, uint16_t faceCount, uint32_t flags)
{
    if (!ref) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    // The zeroed block gives null array pointers, from which SizeMeshArray can start. A reused
    // record keeps the contents of its old entries, because only added ones are filled.
    if (!*ref)
        *ref = static_cast<ThreeDsMeshObject*>(ZevCalloc(1, sizeof(ThreeDsMeshObject)));
    ThreeDsMeshObject* mesh = *ref;
    SetMeshInitialValues(mesh);
    mesh->vertexCount = vertexCount;
    mesh->faceCount = faceCount;
    uint32_t arrays = kThreeDsMeshVertices | kThreeDsMeshFaces;
    if (flags & kThreeDsMeshTexVerts) {
        mesh->texVertCount = vertexCount;
        arrays |= kThreeDsMeshTexVerts;
    }
    if (flags & kThreeDsMeshVertexFlags) {
        mesh->vertexFlagCount = vertexCount;
        arrays |= kThreeDsMeshVertexFlags;
    }
    if (flags & kThreeDsMeshSmoothGroups)
        arrays |= kThreeDsMeshSmoothGroups;
    ThreeDsAllocMeshArrays(mesh, arrays);
}

void ThreeDsAllocMeshArrays(ThreeDsMeshObject* mesh, uint32_t which)
{
    if (!mesh) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (which & kThreeDsMeshVertices)
        SizeMeshArray(mesh, kThreeDsMeshVertices, mesh->vertices, mesh->vertexCount, ThreeDsPoint{0, 0, 0});
    if (which & kThreeDsMeshTexVerts)
        SizeMeshArray(mesh, kThreeDsMeshTexVerts, mesh->texVerts, mesh->texVertCount, ThreeDsTexVert{0, 0});
    if (which & kThreeDsMeshFaces)
        SizeMeshArray(mesh, kThreeDsMeshFaces, mesh->faces, mesh->faceCount, ThreeDsFace{0, 1, 2, 0});
    if (which & kThreeDsMeshSmoothGroups)
        SizeMeshArray(mesh, kThreeDsMeshSmoothGroups, mesh->smoothGroups, mesh->faceCount, uint32_t(0));
    if (which & kThreeDsMeshVertexFlags)
        SizeMeshArray(mesh, kThreeDsMeshVertexFlags, mesh->vertexFlags, mesh->vertexCount, uint16_t(0));
    if (which & kThreeDsMeshProcedureData)
        SizeMeshArray(mesh, kThreeDsMeshProcedureData, mesh->procedureData, mesh->procedureSize, uint8_t(0));
    if (which & kThreeDsMeshMaterialGroups) {
        // Groups cut off take their face indices with them.
        uint32_t& allocated = mesh->allocatedEntries[SelectorIndex(kThreeDsMeshMaterialGroups)];
        // Runs before the array is resized, while the dropped entries can still be read: with 5
        // allocated and a count of 3, the lists of groups 3 and 4 are freed.
        for (uint32_t i = mesh->materialGroupCount; mesh->materialGroups && i < allocated; ++i)
            ZevFree(mesh->materialGroups[i].faces);
        SizeMeshArray(mesh, kThreeDsMeshMaterialGroups, mesh->materialGroups, mesh->materialGroupCount,
                      ThreeDsMaterialGroup{});
    }
}

// Replaces the face list of one group with faceCount zeroed indices; the old indices are not
// carried over. The group array must have been allocated and the mesh must have faces.
void ThreeDsAllocMaterialGroupFaces(ThreeDsMeshObject* mesh, uint16_t group, uint16_t faceCount)
{
    if (!mesh || faceCount == 0) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (group >= mesh->materialGroupCount || !mesh->materialGroups || mesh->faceCount == 0) {
        ThreeDsPushError(ERR_INVALID_DATA);
        return;
    }
    ThreeDsMaterialGroup& entry = mesh->materialGroups[group];
    ZevFree(entry.faces);
    entry.faces = static_cast<uint16_t*>(ZevCalloc(faceCount, sizeof(uint16_t)));
}

// Leaves the counts in the record as they are, so a later ThreeDsAllocMeshArrays builds arrays of
// the same lengths, filled with initial values.
void ThreeDsFreeMeshArrays(ThreeDsMeshObject* mesh, uint32_t which)
{
    if (!mesh) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    auto release = [mesh](uint32_t bit, auto*& array) {
        ZevFree(array);
        array = nullptr;
        mesh->allocatedEntries[SelectorIndex(bit)] = 0;
    };
    if (which & kThreeDsMeshVertices)
        release(kThreeDsMeshVertices, mesh->vertices);
    if (which & kThreeDsMeshTexVerts)
        release(kThreeDsMeshTexVerts, mesh->texVerts);
    if (which & kThreeDsMeshFaces)
        release(kThreeDsMeshFaces, mesh->faces);
    if (which & kThreeDsMeshSmoothGroups)
        release(kThreeDsMeshSmoothGroups, mesh->smoothGroups);
    if (which & kThreeDsMeshVertexFlags)
        release(kThreeDsMeshVertexFlags, mesh->vertexFlags);
    if (which & kThreeDsMeshProcedureData)
        release(kThreeDsMeshProcedureData, mesh->procedureData);
    if (which & kThreeDsMeshMaterialGroups) {
        const uint32_t allocated = mesh->allocatedEntries[SelectorIndex(kThreeDsMeshMaterialGroups)];
        // Goes by the allocated length because materialGroupCount may have changed since the array
        // was sized.
        for (uint32_t i = 0; mesh->materialGroups && i < allocated; ++i)
            ZevFree(mesh->materialGroups[i].faces);
        release(kThreeDsMeshMaterialGroups, mesh->materialGroups);
    }
}

void ThreeDsFreeMeshObject(ThreeDsMeshObject** ref)
{
    if (!ref || !*ref)
        return;
    // The mask has seven bits set, as many as the selectors tested in ThreeDsFreeMeshArrays; a
    // further array would need its bit here too.
    ThreeDsFreeMeshArrays(*ref, 0x7F);
    ZevFree(*ref);
    *ref = nullptr;
}
