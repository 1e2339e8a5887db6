// Mesh objects of the 3DS writer: vertices in the parent's Z-up frame,
// polygons cut into triangles, smoothing groups for flat faces, texture
// vertices and one material group per material and texture combination.

#include "scene/formats/3ds/plugins/tds_file_writer.h"

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_property_types.h"
#include "scene/formats/3ds/tds_database.h"
#include "scene/formats/3ds/tds_material_records.h"
#include "scene/formats/3ds/tds_records.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_polygon_materials.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cmath>
#include <cstring>
#include <optional>

namespace {

using ThreeDsWriterLayerElement = ZevLayerElement;

// The corners of each triangle a polygon of `size` corners is cut into:
// (0, 1, 2), (2, 3, 0), then a strip closing from both ends.
ZevArray<int> ThreeDsTriangleCorners(int size)
{
    ZevArray<int> corners;
    // A quad gives 2 triangles and a polygon below 3 corners none. ExportMesh sizes the face array
    // by this same size - 2 rule, so the two must stay in step.
    const int triangles = size - 2;
    if (triangles < 1)
        return corners;
    auto emit = [&corners](int a, int b, int c) {
        corners.Add(a);
        corners.Add(b);
        corners.Add(c);
    };
    emit(0, 1, 2);
    if (triangles > 1)
        emit(2, 3, 0);
    if (triangles > 2)
        emit(0, 3, size - 1);
    int left = 3;
    int right = size - 1;
    bool advanceLeft = true;
    // Takes corners from the low and the high end in turn. A polygon of 8 has (0, 1, 2), (2, 3, 0)
    // and (0, 3, 7) from above, then gets (3, 4, 7), (7, 4, 6) and (4, 5, 6). Each triple keeps
    // the polygon's winding.
    while (corners.GetCount() / 3 < triangles) {
        if (advanceLeft) {
            emit(left, left + 1, right);
            ++left;
        } else {
            emit(right, left, right - 1);
            --right;
        }
        advanceLeft = !advanceLeft;
    }
    return corners;
}

// One material group in the making: the three numbers are its key, and count is how many faces
// share them. Texture numbers run through layer 0 and then layer 1; a slot without a texture holds
// the value none from ExportMesh.
struct ThreeDsGroupCounter {
    int material;
    int texture;
    int secondTexture;
    int count;
};

// Compares each component within 1e-6, so rounding from the normalisation does not make a flat
// face look smooth.
bool ThreeDsSameNormal(const ZevVector4& a, const ZevVector4& b)
{
    return std::fabs(a[0] - b[0]) <= 1e-6 && std::fabs(a[1] - b[1]) <= 1e-6 && std::fabs(a[2] - b[2]) <= 1e-6;
}

// A null element gives an empty array, so the caller need only check the count.
ZevArray<int> ThreeDsCopyIndices(ZevLayerElementTexture* element)
{
    ZevArray<int> copy;
    if (!element)
        return copy;
    auto& indices = element->GetIndexArray();
    const int count = indices.GetCount();
    copy.Reserve(count);
    for (int i = 0; i < count; ++i)
        copy.Add(indices.GetAt(i));
    return copy;
}

} // namespace

// Fixes the vertex and face counts first, because the record's arrays are allocated from them. One
// walk over the polygons then writes the faces and counts the material groups, and a last pass
// fills those groups. Returns null for a null, empty or too large mesh. The name must not be null.
ThreeDsMeshObject* ThreeDsFileWriter::ExportMesh(ZevMesh* mesh, const ZevVector4& translation,
                                                 const ZevVector4& rotation, const ZevVector4& scaling,
                                                 const char* name)
{
    using LE = ThreeDsWriterLayerElement;
    if (!mesh)
        return nullptr;
    bool textured = mTexture && mesh->GetTextureCount(0, LE::TextureDiffuse) > 0;
    ZevLayer* layer0 = mesh->GetLayer(0);
    ZevLayerElementUV* uvs = layer0 ? layer0->GetUVs(LE::TextureDiffuse) : nullptr;
    // The copy split at the corners is this write's own: it goes once its
    // record is made, leaving the node as the caller gave it.
    struct DestroyedOnReturn {
        // Stays null when no copy is made. Otherwise the destructor removes the copy on each way
        // out, including the early returns below.
        ZevMesh* mesh = nullptr;
        ~DestroyedOnReturn()
        {
            if (mesh)
                mesh->Destroy();
        }
    } splitCopy;
    // The record has one texture vertex per vertex, so a vertex with different coordinates in
    // different polygons must first be split.
    if (uvs && uvs->GetMappingMode() == LE::ByPolygonVertex && textured && mTextureUVByPolygon) {
        if (ZevMesh* split = SplitPolygonVertexUVs(mesh)) {
            splitCopy.mesh = split;
            mesh = split;
            // The layer and UV pointers belong to the source mesh and must be fetched again from
            // the copy. If the split fails, the source goes on and its UVs are written in the
            // polygon loop.
            layer0 = mesh->GetLayer(0);
            uvs = layer0 ? layer0->GetUVs(LE::TextureDiffuse) : nullptr;
        }
    }
    // Counted after the split, which adds points: a cube of 8 points and 6 quads then has 24
    // points, still with 12 faces.
    const int pointCount = mesh->GetControlPointsCount();
    const int polygonCount = mesh->GetPolygonCount();
    if (polygonCount == 0 || pointCount == 0)
        return nullptr;
    int faceCount = 0;
    for (int p = 0; p < polygonCount; ++p)
        faceCount += mesh->GetPolygonSize(p) > 2 ? mesh->GetPolygonSize(p) - 2 : 0;
    // The record's counts are 16-bit: a larger mesh is refused, not wrapped.
    if (pointCount > 65535 || faceCount > 65535) {
        RefuseMesh(name, pointCount > 65535 ? "vertices" : "faces");
        return nullptr;
    }
    // Counts only meshes that passed the checks, and must advance before ExportMaterial puts the
    // number into its material names.
    ++mMeshCounter;

    ThreeDsMeshObject* record = nullptr;
    ThreeDsInitMeshObject(&record, uint16_t(pointCount), uint16_t(faceCount),
                          kThreeDsMeshTexVerts | kThreeDsMeshSmoothGroups | kThreeDsMeshVertexFlags);
    // If an array is missing, the record goes back as it is, before anything is written through a
    // null pointer.
    if (!record || !record->vertices || (faceCount && (!record->faces || !record->smoothGroups)) ||
        !record->texVerts)
        return record;
    std::memset(record->name, 0, sizeof(record->name));
    // At most 10 characters of the object name are taken; the field was zeroed just before.
    std::memcpy(record->name, name, strnlen(name, 10));

    ZevAffineMatrix placement;
    // This matrix is built from values already converted to Z-up and goes into localMatrix, while
    // the vertices below use the unconverted one.
    placement.SetTransform(ThreeDsToZUp(translation), ThreeDsConvertRotation(rotation), ThreeDsSwapYZ(scaling));
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column)
            record->localMatrix[row * 3 + column] = float(placement.Get(row, column));
    }
    ZevAffineMatrix transform;
    transform.SetTransform(translation, rotation, scaling);
    const ZevVector4* points = mesh->GetControlPoints();
    for (int k = 0; k < pointCount; ++k) {
        // The point is placed first and converted afterwards, since the translation, rotation and
        // scaling are given in the source axes. The fourth component is set to 1 so that the
        // translation applies whatever the point stores there.
        const ZevVector4 p = ThreeDsToZUp(transform.TransformPoint(ZevVector4(points[k][0], points[k][1], points[k][2], 1.0)));
        record->vertices[k] = ThreeDsPoint{float(p[0]), float(p[1]), float(p[2])};
    }

    if (textured && uvs) {
        if (uvs->GetMappingMode() == LE::ByControlPoint) {
            auto& direct = uvs->GetDirectArray();
            const int count = direct.GetCount();
            // Both limits are needed: the UV array may be shorter or longer than the point array.
            // Points beyond its end keep the record's initial texture vertex.
            for (int k = 0; k < pointCount && k < count; ++k) {
                const ZevVector2 uv = direct.GetAt(k);
                record->texVerts[k] = ThreeDsTexVert{float(uv[0]), float(uv[1])};
            }
        } else if (uvs->GetMappingMode() == LE::AllSame) {
            // One UV for the whole mesh says nothing per vertex, so X and Y are projected onto
            // their own range: with X from -2 to 2, X = 1 gives U = 0.75. Point 0 exists, as an
            // empty mesh has already returned.
            double low[2] = {points[0][0], points[0][1]};
            double high[2] = {low[0], low[1]};
            for (int k = 1; k < pointCount; ++k) {
                for (int a = 0; a < 2; ++a) {
                    low[a] = points[k][a] < low[a] ? points[k][a] : low[a];
                    high[a] = points[k][a] > high[a] ? points[k][a] : high[a];
                }
            }
            // A flat extent projects to 0.
            for (int k = 0; k < pointCount; ++k) {
                const double u = high[0] > low[0] ? (points[k][0] - low[0]) / (high[0] - low[0]) : 0.0;
                const double v = high[1] > low[1] ? (points[k][1] - low[1]) / (high[1] - low[1]) : 0.0;
                record->texVerts[k] = ThreeDsTexVert{float(u), float(v)};
            }
        }
    }

    const int textureCount = mesh->GetTextureCount(0, LE::TextureDiffuse);
    ZevNode* holder = mesh->GetNode(0);
    // Textures are written through material groups, and those need a material. Without this
    // default a textured mesh with no material would lose its maps, so it must be added before the
    // count is tested below.
    if (mesh->GetMaterialCount(0) == 0 && textureCount > 0 && holder) {
        if (ZevSurfaceLambert* fallback = ZevSurfaceLambert::Create(mScene, "Default")) {
            fallback->Ambient.Set(ZevDouble3(0.588, 0.588, 0.588));
            fallback->Diffuse.Set(ZevDouble3(0.588, 0.588, 0.588));
            mesh->AddMaterial(fallback, 0, nullptr, false);
            if (ZevLayerElementMaterial* element = layer0 ? layer0->GetMaterials() : nullptr) {
                element->SetReferenceMode(LE::IndexToDirect);
                // Together with the AllSame mapping, this entry gives every polygon the new
                // material 0.
                element->GetIndexArray().InsertAt(0, 0);
                element->SetMappingMode(LE::AllSame);
            }
        }
    }

    const bool materials = mMaterial && mesh->GetMaterialCount(0) > 0;
    // Layer 1's textures (second maps) are numbered after layer 0's: each
    // index array names its own layer's textures.
    const int secondTextureCount = mesh->GetTextureCount(1, LE::TextureDiffuse);
    const bool twoTextures = mesh->GetLayerCount(LE::TextureDiffuse, false) > 1 && secondTextureCount > 0;
    // One past the last texture number, so it cannot be mistaken for a texture: 3 and 2 textures
    // use 0 to 4 and none is 5. Being the largest, it also sorts groups without a texture behind
    // those with one.
    const int none = textureCount + secondTextureCount;
    ZevArray<ThreeDsGroupCounter> counters;
    ZevArray<int> faceMaterial;
    ZevArray<int> faceTexture;
    ZevArray<int> faceSecondTexture;
    ZevArray<int> listA;
    ZevArray<int> listB;
    if (materials) {
        // One entry per triangle, not per polygon, indexed by the same face number as the record's
        // faces.
        faceMaterial.Resize(faceCount);
        faceTexture.Resize(faceCount);
        faceSecondTexture.Resize(faceCount);
        if (textured || twoTextures)
            listA = ThreeDsCopyIndices(layer0 ? layer0->GetTextures(LE::TextureDiffuse) : nullptr);
        if (twoTextures) {
            ZevLayer* layer1 = mesh->GetLayer(1);
            listB = ThreeDsCopyIndices(layer1 ? layer1->GetTextures(LE::TextureDiffuse) : nullptr);
        }
    }
    ZevLayerElementMaterial* materialElement = layer0 ? layer0->GetMaterials() : nullptr;
    // Faces take the node's material numbers, which the material records
    // are looked up by.
    std::optional<ZevPolygonMaterials> polygonMaterials;
    if (materials && materialElement && holder)
        polygonMaterials.emplace(materialElement, *holder);
    ZevLayerElementNormal* normalElement = layer0 ? layer0->GetNormals() : nullptr;
    ZevLayerElementTexture* textureElement = layer0 ? layer0->GetTextures(LE::TextureDiffuse) : nullptr;
    const int normalCount = normalElement ? normalElement->GetDirectArray().GetCount() : 0;
    // The array stays locked until the Release after the polygon loop, so a return added in
    // between would have to release it too. Without normals the pointer is null, and no face
    // counts as flat.
    const ZevVector4* normals = normalCount ? normalElement->GetDirectArray().GetLocked(1) : nullptr;
    const int uvCount = uvs ? uvs->GetDirectArray().GetCount() : 0;

    // Holds the smoothing bit for flat faces and moves on by two bits each time. It is 64 bits
    // wide so that passing bit 31 can be noticed.
    uint64_t running = 2;
    int m = 0;
    // These numbers live outside the loop: a polygon past the end of its index list keeps the ones
    // of the polygon before it.
    int t = -1;
    int t2 = -1;
    int face = 0;
    for (int p = 0; p < polygonCount; ++p) {
        const int size = mesh->GetPolygonSize(p);
        // Reached with this mapping when the mesh was not split. Each corner writes to its shared
        // vertex, so where polygons disagree the last one visited decides.
        if (uvs && uvs->GetMappingMode() == LE::ByPolygonVertex) {
            for (int k = 0; k < size; ++k) {
                const int corner = mesh->GetPolygonVertex(p, k);
                const int index = mesh->GetTextureUVIndex(p, k, LE::TextureDiffuse);
                ZevVector2 uv(0.0, 0.0);
                // A missing or out-of-range index leaves (0, 0) for the corner.
                if (index >= 0 && index < uvCount)
                    uv = uvs->GetDirectArray().GetAt(index);
                if (corner >= 0 && corner < pointCount)
                    record->texVerts[corner] = ThreeDsTexVert{float(uv[0]), float(uv[1])};
            }
        }
        if (polygonMaterials) {
            const int number = polygonMaterials->OfPolygon(*mesh, p);
            // A polygon without a valid number falls back to material 0.
            m = number < 0 ? 0 : number;
        }
        if (textured && textureElement) {
            // Layer 0's mapping mode decides how both index lists are read: one entry for all, or
            // one per polygon.
            if (textureElement->GetMappingMode() == LE::AllSame) {
                if (listA.GetCount())
                    t = listA[0];
                if (twoTextures)
                    t2 = listB.GetCount() ? listB[0] : 0;
            } else if (textureElement->GetMappingMode() == LE::ByPolygon) {
                if (p < listA.GetCount())
                    t = listA[p];
                if (twoTextures && p < listB.GetCount())
                    t2 = listB[p];
            }
        }
        const ZevArray<int> triangles = ThreeDsTriangleCorners(size);
        for (int at = 0; at + 2 < triangles.GetCount(); at += 3) {
            int l[3];
            for (int k = 0; k < 3; ++k)
                l[k] = mesh->GetPolygonVertex(p, triangles[at + k]);
            if (l[0] < 0 || l[1] < 0 || l[2] < 0 || l[0] >= pointCount || l[1] >= pointCount || l[2] >= pointCount)
                l[0] = l[1] = l[2] = 0;
            record->faces[face] = ThreeDsFace{uint16_t(l[0]), uint16_t(l[1]), uint16_t(l[2]), 7};
            // The normal is the cross product of the edges from corner 1 to corners 2 and 0:
            // (0,0), (1,0), (0,1) in the XY plane gives +Z. It uses the untransformed points, as
            // the mesh's normals are in that space too.
            const ZevVector4 a(points[l[2]][0] - points[l[1]][0], points[l[2]][1] - points[l[1]][1],
                               points[l[2]][2] - points[l[1]][2]);
            const ZevVector4 b(points[l[0]][0] - points[l[1]][0], points[l[0]][1] - points[l[1]][1],
                               points[l[0]][2] - points[l[1]][2]);
            ZevVector4 normal = a.CrossProduct(b);
            normal.Normalize();
            // A face is flat when all three corner normals equal its own. The normals are looked
            // up by vertex number, and a vertex past their end makes the face smooth.
            bool flat = normals != nullptr;
            for (int k = 0; k < 3 && flat; ++k)
                flat = l[k] < normalCount && ThreeDsSameNormal(normals[l[k]], normal);
            if (flat) {
                running <<= 1;
                // Flat faces get 4, 16, 64 and so on, each a bit of its own, so none is smoothed
                // with another. The fifteenth gets 0x40000000; from the sixteenth on the value is
                // past 32 bits and the group is 0. Once the bit is shifted out of 64 bits, running
                // is 0 and gives 0 as well.
                record->smoothGroups[face] = running <= 0x80000000u ? uint32_t(running) : 0u;
                running <<= 1;
            } else {
                // All other faces share bit 0 and are smoothed together; flat faces never use that
                // bit.
                record->smoothGroups[face] = 1;
            }
            if (materials) {
                const int textureIndex = t >= 0 && t < textureCount ? t : -1;
                // Layer 1's number is moved behind layer 0's: with 3 textures there, t2 = 1
                // becomes 4, the form ExportMaterial expects. Numbers outside their layer count as
                // no texture.
                const int secondIndex = twoTextures && t2 >= 0 && t2 < secondTextureCount ? textureCount + t2 : -1;
                ThreeDsGroupCounter key{m, none, none, 0};
                faceMaterial[face] = m;
                if (textureIndex >= 0 && secondIndex >= 0) {
                    key.texture = textureIndex;
                    key.secondTexture = secondIndex;
                    faceTexture[face] = textureIndex;
                    faceSecondTexture[face] = secondIndex;
                } else if (textureIndex >= 0 || secondIndex >= 0) {
                    // A lone second texture moves into the first slot, so the group becomes a
                    // plain one-texture material.
                    key.texture = textureIndex >= 0 ? textureIndex : secondIndex;
                    faceTexture[face] = key.texture;
                    faceSecondTexture[face] = -1;
                } else {
                    // The per-face arrays mark an empty slot with -1 where the key uses none; the
                    // two are matched up again when the groups are filled.
                    faceTexture[face] = -1;
                    faceSecondTexture[face] = -1;
                }
                int found = -1;
                for (int c = 0; c < counters.GetCount() && found < 0; ++c) {
                    if (counters[c].material == key.material && counters[c].texture == key.texture &&
                        counters[c].secondTexture == key.secondTexture)
                        found = c;
                }
                if (found < 0)
                    found = counters.Add(key);
                ++counters[found].count;
            }
            ++face;
        }
    }
    if (normals)
        normalElement->GetDirectArray().Release(const_cast<ZevVector4**>(&normals));

    if (materials && counters.GetCount()) {
        // Groups in the order of material, then texture, then second texture.
        for (int i = 1; i < counters.GetCount(); ++i) {
            // Insertion sort: each entry moves forward until the one before it is not greater.
            // Keys are distinct by now, so there are no ties to order.
            for (int j = i; j > 0; --j) {
                const ThreeDsGroupCounter& a = counters[j - 1];
                const ThreeDsGroupCounter& b = counters[j];
                const bool after = a.material != b.material ? a.material > b.material
                                   : a.texture != b.texture ? a.texture > b.texture
                                                            : a.secondTexture > b.secondTexture;
                if (!after)
                    break;
                const ThreeDsGroupCounter swap = counters[j - 1];
                counters[j - 1] = counters[j];
                counters[j] = swap;
            }
        }
        // The group count is stored before the call that allocates the groups for the record.
        record->materialGroupCount = uint16_t(counters.GetCount());
        ThreeDsAllocMeshArrays(record, kThreeDsMeshMaterialGroups);
        for (int g = 0; record->materialGroups && g < counters.GetCount(); ++g) {
            const ThreeDsGroupCounter& group = counters[g];
            // The counts from the polygon loop give each group its exact face list size before any
            // face number is written.
            ThreeDsAllocMaterialGroupFaces(record, uint16_t(g), uint16_t(group.count));
            ThreeDsMaterialGroup& entry = record->materialGroups[g];
            entry.faceCount = uint16_t(group.count);
            // Translates none back to the -1 that ExportMaterial reads as no texture. The call
            // also copies the texture files.
            ThreeDsMaterial* material = ExportMaterial(mesh, group.material, group.texture == none ? -1 : group.texture,
                                                       group.secondTexture == none ? -1 : group.secondTexture);
            std::memset(entry.name, 0, sizeof(entry.name));
            if (material) {
                // A 3DS group refers to its material by name, so this must be the record's final
                // name, and it is taken before the record is released below. Without a record the
                // name stays empty.
                std::memcpy(entry.name, material->name, strnlen(material->name, 15));
                ThreeDsPutMaterial(mDatabase, material);
                ThreeDsReleaseMaterial(&material);
            }
            const int wantTexture = group.texture == none ? -1 : group.texture;
            const int wantSecond = group.secondTexture == none ? -1 : group.secondTexture;
            int written = 0;
            // Walks all faces again for each group and picks those whose three numbers match. The
            // limit of group.count keeps the writes inside the list allocated above, and a list
            // that could not be allocated is skipped.
            for (int f = 0; entry.faces && f < faceCount && written < group.count; ++f) {
                if (faceMaterial[f] == group.material && faceTexture[f] == wantTexture &&
                    faceSecondTexture[f] == wantSecond)
                    entry.faces[written++] = uint16_t(f);
            }
        }
    }
    record->fastDisplay = 1;
    return record;
}

// Builds a mesh with one control point per polygon corner, so each corner can carry its own UV,
// normal and position. Returns null for a null mesh or if no copy can be created. The caller
// destroys the result; ExportMesh does so through splitCopy.
ZevMesh* ThreeDsFileWriter::SplitPolygonVertexUVs(ZevMesh* mesh)
{
    using LE = ThreeDsWriterLayerElement;
    ZevNode* holder = mesh ? mesh->GetNode(0) : nullptr;
    // Filled away from the node: a material element filled while the node
    // held the copy would reorder the node's materials after its own array.
    // The copy is written in its stored shape, so it takes no deformers.
    ZevMesh* copy = mesh ? ZevMesh::Create(mManager, mesh->GetName()) : nullptr;
    if (!copy)
        return nullptr;
    copy->SetObjectFlags(ZevObject::eZevObjectGeometryFlag, true);
    copy->Copy(*mesh);
    copy->SetObjectFlags(ZevObject::eZevObjectGeometryFlag, false);
    // Copy brought over the source's polygons and UVs. Both are cleared and built again below,
    // with UVs now one per control point.
    copy->ClearPolygons();
    copy->InitTextureUVCount(0, LE::TextureDiffuse);
    copy->InitTextureUV(LE::ByControlPoint, LE::TextureDiffuse);

    ZevLayer* layer0 = mesh->GetLayer(0);
    ZevLayerElementNormal* normalElement = layer0 ? layer0->GetNormals() : nullptr;
    const int normalCount = normalElement ? normalElement->GetDirectArray().GetCount() : 0;
    ZevLayerElementMaterial* materialElement = layer0 ? layer0->GetMaterials() : nullptr;
    // The copy's polygons name the node's materials by their numbers,
    // whatever order the source element's own array is in.
    std::optional<ZevPolygonMaterials> polygonMaterials;
    ZevLayer* copyLayer0 = copy->GetLayer(0);
    ZevLayerElementMaterial* copyMaterials = copyLayer0 ? copyLayer0->GetMaterials() : nullptr;
    if (materialElement && copyMaterials && holder) {
        polygonMaterials.emplace(materialElement, *holder);
        copyMaterials->SetMappingMode(LE::ByPolygon);
        copyMaterials->SetReferenceMode(LE::Index);
        // The source's entries must go, as they would otherwise stand before the numbers of the
        // polygons added below.
        copyMaterials->GetIndexArray().SetCount(0);
        // Index entries need no array; an empty one stands for the node's order.
        copyMaterials->GetDirectArray().Clear();
    }
    ZevLayerElementTexture* textureElement = layer0 ? layer0->GetTextures(LE::TextureDiffuse) : nullptr;
    ZevLayerElementUV* uvs = layer0 ? layer0->GetUVs(LE::TextureDiffuse) : nullptr;
    const int uvCount = uvs ? uvs->GetDirectArray().GetCount() : 0;
    const int pointCount = mesh->GetControlPointsCount();
    const ZevVector4* points = mesh->GetControlPoints();

    ZevArray<ZevVector4> positions;
    ZevArray<ZevVector4> normals;
    // The number of the next new control point, equal to the count of positions so far: two quads
    // use 0 to 3 and 4 to 7.
    int next = 0;
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
        const int material = polygonMaterials ? polygonMaterials->OfPolygon(*mesh, p) : 0;
        int texture = 0;
        bool swap = false;
        if (textureElement && textureElement->GetMappingMode() == LE::ByPolygon) {
            auto& indices = textureElement->GetIndexArray();
            texture = p < indices.GetCount() ? indices.GetAt(p) : 0;
            if (texture >= 0) {
                const ZevTexture* used = mesh->GetTexture(texture, 0, LE::TextureDiffuse);
                // The texture's swap setting is worked into the coordinates themselves: (0.2, 0.7)
                // is written as (0.7, 0.2).
                swap = used && used->GetSwapUV();
            }
        }
        copy->BeginPolygon(material, texture, -1, true);
        for (int k = 0; k < mesh->GetPolygonSize(p); ++k) {
            const int corner = mesh->GetPolygonVertex(p, k);
            // A bad corner still adds an entry, a default vector, so positions, normals and UVs
            // stay in step with the new vertex numbers.
            positions.Add(corner >= 0 && corner < pointCount ? points[corner] : ZevVector4());
            if (normalElement)
                normals.Add(corner >= 0 && corner < normalCount ? normalElement->GetDirectArray().GetAt(corner)
                                                                 : ZevVector4());
            copy->AddPolygon(next++, -1);
            const int index = mesh->GetTextureUVIndex(p, k, LE::TextureDiffuse);
            ZevVector2 uv(0.0, 0.0);
            if (uvs && index >= 0 && index < uvCount)
                uv = uvs->GetDirectArray().GetAt(index);
            // Added once per corner in the same order as the vertices, so that UV i belongs to
            // control point i.
            copy->AddTextureUV(swap ? ZevVector2(uv[1], uv[0]) : uv, LE::TextureDiffuse);
        }
        copy->EndPolygon();
    }
    // The total is known only after the walk, so the points are created here, and their pointer is
    // fetched after that.
    copy->InitControlPoints(positions.GetCount());
    ZevVector4* copyPoints = copy->GetControlPoints();
    for (int i = 0; copyPoints && i < positions.GetCount(); ++i)
        copyPoints[i] = positions[i];
    // One normal per new point, in point order, is what ExportMesh needs for its flat face test,
    // which looks normals up by vertex number.
    if (normalElement) {
        copy->InitNormals();
        ZevLayer* copyLayer = copy->GetLayer(0);
        ZevLayerElementNormal* copyNormals = copyLayer ? copyLayer->GetNormals() : nullptr;
        for (int i = 0; copyNormals && i < normals.GetCount() && i < copyNormals->GetDirectArray().GetCount(); ++i)
            copyNormals->GetDirectArray().SetAt(i, normals[i]);
    }
    // Joins the node for its record: the materials are the node's.
    if (holder)
        holder->GetRootProperty().ConnectSrcObject(copy);
    return copy;
}
