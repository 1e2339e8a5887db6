// One 3DS mesh record into a mesh: vertices split by smoothing group,
// positions brought back from the stored placement into Y-up, materials
// and textures per face, UVs per polygon vertex, normals per control point.

#include "scene/formats/3ds/plugins/tds_file_reader.h"

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_vector.h"
#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_chunk_tree.h"
#include "scene/formats/3ds/tds_material_records.h"
#include "scene/formats/3ds/tds_records.h"
#include "scene/formats/3ds/tds_toolkit.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_scene.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using ThreeDsLayerElement = ZevLayerElement;

// The variants of one mesh with, per 3DS vertex, its variants in array
// order (the vertex's own slot first), so the first match is found without
// walking every variant.
class ThreeDsVariantTable {
public:
    explicit ThreeDsVariantTable(int vertexCount)
    {
        mVariants.Resize(vertexCount);
        mNext.Resize(vertexCount);
        mLast.Resize(vertexCount);
        for (int i = 0; i < vertexCount; ++i) {
            mVariants[i] = ThreeDsVertexVariant{i, -1, 0xFFFFFFFFu};
            mNext[i] = -1;
            mLast[i] = i;
        }
    }

    int GetCount() const { return mVariants.GetCount(); }

    // A face with smoothing bits 0 shares the variant of other such faces.
    static bool Matches(const ThreeDsVertexVariant& variant, int vertex, uint32_t groups)
    {
        return variant.vertex == vertex && ((variant.groups & groups) != 0 || (groups == 0 && variant.groups == 0));
    }

    int Find(int vertex, uint32_t groups) const
    {
        for (int at = vertex; at >= 0; at = mNext[at]) {
            if (Matches(mVariants[at], vertex, groups))
                return at;
        }
        return -1;
    }

    void Claim(int vertex, uint32_t groups)
    {
        ThreeDsVertexVariant& own = mVariants[vertex];
        if (own.vertex < 0) {
            own.vertex = vertex;
            own.groups = groups;
            return;
        }
        const int found = Find(vertex, groups);
        if (found >= 0) {
            mVariants[found].groups |= groups;
            return;
        }
        const int added = mVariants.GetCount();
        mVariants.Add(ThreeDsVertexVariant{added, vertex, groups});
        mNext.Add(-1);
        mNext[mLast[vertex]] = added;
        mLast[vertex] = added;
    }

private:
    ZevArray<ThreeDsVertexVariant> mVariants;
    ZevArray<int> mNext;
    ZevArray<int> mLast;
};

// A per-polygon index array the polygons just added have sized (indexed
// by polygon, as BeginPolygon would store it): open for writing every value
// in place, or nothing for an element that keeps no such indices.
int* ThreeDsLockPolygonIndices(ZevLayerElement* element, ZevLayerElementArrayTemplate<int>& indices, int polygonCount)
{
    if (!element || element->GetMappingMode() != ZevLayerElement::ByPolygon ||
        (element->GetReferenceMode() != ZevLayerElement::Index &&
         element->GetReferenceMode() != ZevLayerElement::IndexToDirect) ||
        indices.GetCount() != polygonCount || polygonCount == 0)
        return nullptr;
    return indices.GetLocked(ZevLayerElementArray::LockReadWrite);
}

bool ThreeDsFaceInside(const ThreeDsFace& face, int vertexCount)
{
    return face.v1 < vertexCount && face.v2 < vertexCount && face.v3 < vertexCount;
}

// The first point of the face at or past the count.
int ThreeDsPointOutside(const ThreeDsFace& face, int vertexCount)
{
    return face.v1 >= vertexCount ? face.v1 : face.v2 >= vertexCount ? face.v2 : face.v3;
}

} // namespace

ZevAffineMatrix ThreeDsMeshPlacement(const float* m)
{
    ZevAffineMatrix matrix;
    for (int row = 0; row < 4; ++row)
        matrix.SetRow(row, ZevVector4(m[row * 3], m[row * 3 + 1], m[row * 3 + 2], row == 3 ? 1.0 : 0.0));
    const double determinant = m[0] * (double(m[4]) * m[8] - double(m[5]) * m[7]) -
                               m[1] * (double(m[3]) * m[8] - double(m[5]) * m[6]) +
                               m[2] * (double(m[3]) * m[7] - double(m[4]) * m[6]);
    if (!(std::fabs(determinant) >= 9.999999974752427e-7))
        matrix.SetIdentity();
    return matrix;
}

void ThreeDsFileReader::SetMeshFailure(const ThreeDsMeshObject* record, int face)
{
    const bool placed = mMeshBeingBuilt >= 0 && mMeshBeingBuilt < mFaceArrayPlaces.GetCount() &&
                        mFaceArrayPlaces[mMeshBeingBuilt] != kNoFaceArray;
    if (!record || face < 0 || !placed) {
        mStatus->SetCodeText(4, ThreeDsErrorText(ERR_INVALID_DATA));
        return;
    }
    // The count word, then four words a face.
    const uint32_t faceArray = mFaceArrayPlaces[mMeshBeingBuilt];
    const int vertexCount = record->vertices ? record->vertexCount : 0;
    char where[192];
    std::snprintf(where, sizeof where, "FACE_ARRAY at byte %u of object \"%s\": face %d, at byte %llu, names point %d "
                  "of its %d points",
                  faceArray, record->name, face, static_cast<unsigned long long>(faceArray) + 8 + 8ull * unsigned(face),
                  ThreeDsPointOutside(record->faces[face], vertexCount), vertexCount);
    ThreeDsNoteRead("%s", where);
    mStatus->SetCode(4, "%s: %s", ThreeDsErrorText(ERR_INVALID_DATA), where);
}

void ThreeDsFileReader::SayGroupEntriesPastFaces(ThreeDsChunk* faceArray, const ThreeDsMeshObject& record)
{
    const int faceCount = record.faces ? record.faceCount : 0;
    // The record holds the groups in the order of their chunks.
    ThreeDsChunk* chunk = nullptr;
    ThreeDsFindChunk(faceArray, MSH_MAT_GROUP, &chunk);
    for (int g = 0; chunk && record.materialGroups && g < record.materialGroupCount; chunk = chunk->next) {
        if (chunk->id != MSH_MAT_GROUP)
            continue;
        const ThreeDsMaterialGroup& group = record.materialGroups[g++];
        int first = -1;
        int past = 0;
        for (int k = 0; group.faces && k < group.faceCount; ++k) {
            if (group.faces[k] < faceCount)
                continue;
            if (first < 0)
                first = k;
            ++past;
        }
        // The group's own name, which the record may hold cut, says where
        // its entries start: after it and the count word.
        const auto* data = past > 0 ? static_cast<const ThreeDsMatGroupData*>(ThreeDsGetChunkData(chunk)) : nullptr;
        if (!data || !data->name)
            continue;
        const uint64_t entries = uint64_t(chunk->position) + 6 + std::strlen(data->name) + 1 + 2;
        char more[64] = "";
        if (past > 1)
            std::snprintf(more, sizeof more, ", as %s %d more %s naming a face it lacks", past == 2 ? "is" : "are",
                          past - 1, past == 2 ? "entry" : "entries");
        ThreeDsNoteRead("MSH_MAT_GROUP \"%s\" at byte %u of object \"%s\": entry %d, at byte %llu, names face %d of "
                        "its %d faces: passed over%s",
                        data->name, chunk->position, record.name, first,
                        static_cast<unsigned long long>(entries + 2ull * unsigned(first)), int(group.faces[first]),
                        faceCount, more);
    }
}

bool ThreeDsFileReader::BuildMesh(ThreeDsMeshObject* record, ZevMesh* mesh)
{
    using LE = ThreeDsLayerElement;
    if (!record || !mesh)
        return true;
    const int vertexCount = record->vertices ? record->vertexCount : 0;
    const int faceCount = record->faces ? record->faceCount : 0;
    const bool smoothing = record->smoothGroups && mSmoothGroups && faceCount > 0;

    // Without smoothing every vertex is its own control point.
    ThreeDsVariantTable variants(smoothing ? vertexCount : 0);
    if (smoothing) {
        for (int f = 0; f < faceCount; ++f) {
            const ThreeDsFace& face = record->faces[f];
            if (!ThreeDsFaceInside(face, vertexCount)) {
                SetMeshFailure(record, f);
                return false;
            }
            const uint32_t groups = record->smoothGroups[f];
            variants.Claim(face.v1, groups);
            variants.Claim(face.v2, groups);
            variants.Claim(face.v3, groups);
        }
    }

    const int controlPointCount = smoothing ? variants.GetCount() : vertexCount;
    // Points and normals are written in full below (zero where no face
    // reaches), so they skip the zero fill; failures fall back to zeros.
    mesh->InitControlPointsForOverwrite(controlPointCount);
    mesh->InitNormalsForOverwrite();
    mesh->InitMaterialIndices(LE::ByPolygon);
    mesh->InitTextureUV(LE::ByPolygonVertex, LE::TextureDiffuse);
    ZevLayer* layer0 = mesh->GetLayer(0);
    ZevLayerElementUV* uvElement = layer0 ? layer0->GetUVs(LE::TextureDiffuse) : nullptr;

    const ZevAffineMatrix inverse = ThreeDsMeshPlacement(record->localMatrix).Inverse();

    // Materials and textures per face.
    int meshIndex = mMeshBeingBuilt >= 0 && mMeshBeingBuilt < mMeshes.GetCount() && mMeshes[mMeshBeingBuilt] == mesh
                        ? mMeshBeingBuilt
                        : -1;
    for (int i = 0; i < mMeshes.GetCount() && meshIndex < 0; ++i) {
        if (mMeshes[i] == mesh)
            meshIndex = i;
    }
    ZevArray<ZevSurfaceMaterial*>* materials = nullptr;
    ZevArray<int> faceMaterial;
    ZevArray<int> faceFirstTexture;
    ZevArray<int> faceSecondTexture;
    // Only faces named by a material group need their own entries. A face
    // without a texture names none (-1): index 0 would be the mesh's first
    // texture, another material's map.
    if (record->materialGroups && record->materialGroupCount > 0) {
        faceMaterial.Resize(faceCount);
        faceFirstTexture.Resize(faceCount);
        faceSecondTexture.Resize(faceCount);
        for (int f = 0; f < faceCount; ++f) {
            faceFirstTexture[f] = -1;
            faceSecondTexture[f] = -1;
        }
    }
    bool materialAssigned = false;
    bool firstTextureAssigned = false;
    bool secondTextureAssigned = false;
    bool hasFirstTexture = false;
    bool hasSecondTexture = false;
    const bool hasTexVerts = record->texVerts && record->texVertCount > 0;
    const ZevCriteria materialType = ZevCriteria::ObjectType(ZevSurfaceMaterial::ClassId);
    for (int g = 0; record->materialGroups && g < record->materialGroupCount; ++g) {
        const ThreeDsMaterialGroup& group = record->materialGroups[g];
        auto* material = static_cast<ZevSurfaceMaterial*>(mScene->GetRootProperty().FindSrcObject(materialType, group.name));
        int m = 0;
        int t1 = -1;
        int t2 = -1;
        if (material && mMaterial) {
            if (!materials)
                materials = new ZevArray<ZevSurfaceMaterial*>();
            m = -1;
            for (int i = 0; i < materials->GetCount() && m < 0; ++i) {
                if ((*materials)[i] == material)
                    m = i;
            }
            if (m < 0)
                m = materials->Add(material);
            const ThreeDsMaterial* source = mMaterials.GetCount() ? mMaterials[0] : nullptr;
            for (const ThreeDsMaterial* candidate : mMaterials) {
                if (candidate && std::strcmp(candidate->name, group.name) == 0) {
                    source = candidate;
                    break;
                }
            }
            if (hasTexVerts && source && source->texture.name[0] && mTexture && mMaterialNames) {
                // Each map on its own layer: the first on layer 0, the
                // second on layer 1 above it.
                if (auto* pair = static_cast<ThreeDsTexturePair*>(mMaterialNames->Find(group.name))) {
                    if (pair->first)
                        t1 = mesh->AddTexture(pair->first, 0, LE::TextureDiffuse);
                    if (pair->second)
                        t2 = mesh->AddTexture(pair->second, 1, LE::TextureDiffuse);
                }
            }
        }
        for (int k = 0; group.faces && k < group.faceCount; ++k) {
            const int face = group.faces[k];
            if (face >= faceCount)
                continue;
            faceMaterial[face] = m;
            faceFirstTexture[face] = t1;
            faceSecondTexture[face] = t2;
            materialAssigned = true;
            firstTextureAssigned = true;
            secondTextureAssigned = true;
            hasFirstTexture = hasFirstTexture || t1 >= 0;
            hasSecondTexture = hasSecondTexture || t2 >= 0;
        }
    }
    // A mesh none of whose faces shows a map keeps no texture element: there
    // is nothing for the material converter to move onto its materials.
    if (hasFirstTexture || hasSecondTexture)
        mesh->InitTextureIndices(LE::ByPolygon, LE::TextureDiffuse);
    if (meshIndex >= 0) {
        if (mMeshMaterials.GetCount() < mMeshes.GetCount())
            mMeshMaterials.Resize(mMeshes.GetCount());
        delete mMeshMaterials[meshIndex];
        mMeshMaterials[meshIndex] = materials;
    } else {
        delete materials;
    }

    // The second layer holds the second maps over the first layer's: its
    // own UVs (a copy of layer 0's) and texture indices, no material
    // element (the faces' materials are layer 0's alone, as the material
    // converter wants them).
    ZevLayerElementUV* secondUVs = nullptr;
    ZevLayerElementTexture* secondTextures = nullptr;
    if (ZevLayer* layer1 = hasSecondTexture ? mesh->GetLayer(1) : nullptr) {
        secondUVs = layer1->GetUVs(LE::TextureDiffuse);
        if (!secondUVs && (secondUVs = ZevLayerElementUV::Create(mesh, ""))) {
            secondUVs->SetMappingMode(LE::ByPolygonVertex);
            secondUVs->SetReferenceMode(LE::IndexToDirect);
            layer1->SetUVs(secondUVs, LE::TextureDiffuse);
        }
        secondTextures = layer1->GetTextures(LE::TextureDiffuse);
        if (secondTextures) {
            secondTextures->SetMappingMode(LE::ByPolygon);
            secondTextures->SetReferenceMode(LE::IndexToDirect);
            secondTextures->SetBlendMode(1);
        }
    }

    // UVs go to the element in one piece once the faces are walked, also
    // when a bad face stops the build: one direct entry per vertex up to the
    // highest used (unused ones zero), one index (the vertex) per corner of
    // the faces walked.
    ZevArray<uint8_t> vertexUsed;
    vertexUsed.SetCount(vertexCount);
    int uvDirectCount = 0;
    auto finishUVs = [&](int facesWalked) {
        if (uvElement) {
            auto& direct = uvElement->GetDirectArray();
            auto& index = uvElement->GetIndexArray();
            // Every value is written below, once.
            direct.Clear();
            direct.SetCountForOverwrite(uvDirectCount);
            index.Clear();
            index.SetCountForOverwrite(facesWalked * 3);
            if (ZevVector2* values = uvDirectCount ? direct.GetLocked(ZevLayerElementArray::LockReadWrite) : nullptr) {
                for (int v = 0; v < uvDirectCount; ++v) {
                    const bool mapped = vertexUsed[v] && hasTexVerts && v < record->texVertCount;
                    values[v] = mapped ? ZevVector2(record->texVerts[v].u, record->texVerts[v].v) : ZevVector2(0.0, 0.0);
                }
                direct.Release(&values);
            }
            if (int* values = facesWalked ? index.GetLocked(ZevLayerElementArray::LockReadWrite) : nullptr) {
                for (int f = 0; f < facesWalked; ++f) {
                    values[f * 3] = record->faces[f].v1;
                    values[f * 3 + 1] = record->faces[f].v2;
                    values[f * 3 + 2] = record->faces[f].v3;
                }
                index.Release(&values);
            }
        }
        if (secondUVs && secondUVs->GetMappingMode() == LE::ByPolygonVertex &&
            secondUVs->GetReferenceMode() == LE::IndexToDirect && uvElement)
            *secondUVs = *uvElement;
    };

    const double scale = mReferenceNode ? 1.0 : mScaleFactor;
    ZevVector4* points = mesh->GetControlPoints();
    // Per control point: 0 unset, 1 placed, 2 placed with its normal begun.
    ZevArray<uint8_t> placed;
    placed.SetCount(controlPointCount);
    auto zeroUnplacedPoints = [&]() {
        for (int c = 0; points && c < controlPointCount; ++c) {
            if (!placed[c])
                points[c] = ZevVector4(0.0, 0.0, 0.0, 0.0);
        }
    };
    // A build stopped early leaves every normal zero.
    auto failWithZeroNormals = [&](int badFace) {
        zeroUnplacedPoints();
        mesh->InitNormals();
        SetMeshFailure(record, badFace);
        return false;
    };

    // Faces up to the first bad one go in as one block of triangles; a bad
    // face (smoothing has checked them all already) still opens its polygon,
    // without vertices, before the build stops.
    int goodFaces = 0;
    while (goodFaces < faceCount && ThreeDsFaceInside(record->faces[goodFaces], vertexCount))
        ++goodFaces;
    auto faceMaterialIndex = [&](int f) {
        return mMaterial && materialAssigned && faceMaterial[f] >= 0 ? faceMaterial[f] : 0;
    };
    auto faceTextures = [&](int f, int& texture, int& secondLayerTexture) {
        texture = mTexture && firstTextureAssigned && faceFirstTexture[f] >= 0 ? faceFirstTexture[f] : -1;
        secondLayerTexture =
            mTexture && secondTextureAssigned && faceSecondTexture[f] >= 0 ? faceSecondTexture[f] : -1;
    };

    mesh->ClearPolygons();
    ZevLayerElementMaterial* materialElement = layer0 ? layer0->GetMaterials() : nullptr;
    ZevLayerElementTexture* textureElement = layer0 ? layer0->GetTextures(LE::TextureDiffuse) : nullptr;
    if (materialElement)
        materialElement->GetIndexArray().SetCount(0);
    if (textureElement)
        textureElement->GetIndexArray().SetCount(0);
    ZevArray<int> sizes;
    sizes.SetCount(goodFaces);
    for (int f = 0; f < goodFaces; ++f)
        sizes[f] = 3;
    // AddPolygons writes one material and texture for all; the per-face
    // values overwrite them below.
    const int firstVertex = mesh->AddPolygons(sizes.GetArray(), goodFaces, 0, -1);
    if (firstVertex < 0 || (controlPointCount > 0 && !points)) {
        finishUVs(0);
        return failWithZeroNormals(-1);
    }
    materialElement = layer0 ? layer0->GetMaterials() : nullptr;
    textureElement = layer0 ? layer0->GetTextures(LE::TextureDiffuse) : nullptr;

    // The second layer's per-face indices, bad face included, written in place.
    const int secondCount = goodFaces < faceCount ? goodFaces + 1 : faceCount;
    int* secondTextureValues = nullptr;
    if (secondTextures) {
        auto& indices = secondTextures->GetIndexArray();
        indices.SetCount(0);
        indices.SetCountForOverwrite(secondCount);
        secondTextureValues = secondCount ? indices.GetLocked(ZevLayerElementArray::LockReadWrite) : nullptr;
    }
    int* materialValues =
        materialElement ? ThreeDsLockPolygonIndices(materialElement, materialElement->GetIndexArray(), goodFaces) : nullptr;
    int* textureValues =
        textureElement ? ThreeDsLockPolygonIndices(textureElement, textureElement->GetIndexArray(), goodFaces) : nullptr;

    int* polygonVertices = mesh->GetPolygonVertices() + firstVertex;
    for (int f = 0; f < goodFaces; ++f) {
        const ThreeDsFace& face = record->faces[f];
        const int materialIndex = faceMaterialIndex(f);
        int texture = -1;
        int secondLayerTexture = -1;
        faceTextures(f, texture, secondLayerTexture);
        if (materialValues)
            materialValues[f] = materialIndex;
        if (textureValues)
            textureValues[f] = texture;
        if (secondTextureValues)
            secondTextureValues[f] = secondLayerTexture;
        const uint32_t groups = smoothing ? record->smoothGroups[f] : 0;
        const int corner[3] = {face.v1, face.v2, face.v3};
        for (int k = 0; k < 3; ++k) {
            const int v = corner[k];
            const ThreeDsPoint& vertex = record->vertices[v];
            vertexUsed[v] = 1;
            if (uvDirectCount < v + 1)
                uvDirectCount = v + 1;
            int c = v;
            if (smoothing) {
                const int found = variants.Find(v, groups);
                if (found >= 0)
                    c = found;
            }
            // Corners sharing a control point share its position: it is
            // transformed once.
            if (!placed[c]) {
                const ZevVector4 p = inverse.TransformPoint(ZevVector4(vertex.x, vertex.y, vertex.z, 1.0));
                points[c] = ZevVector4(p[0] * scale, p[2] * scale, -p[1] * scale, 0.0);
                placed[c] = 1;
            }
            // The UV index (v) goes into the index array in one piece at the end.
            polygonVertices[f * 3 + k] = c;
        }
    }
    if (materialValues)
        materialElement->GetIndexArray().Release(&materialValues);
    if (textureValues)
        textureElement->GetIndexArray().Release(&textureValues);
    if (secondTextureValues)
        secondTextures->GetIndexArray().Release(&secondTextureValues);
    if (goodFaces < faceCount) {
        const int materialIndex = faceMaterialIndex(goodFaces);
        int texture = -1;
        int secondLayerTexture = -1;
        faceTextures(goodFaces, texture, secondLayerTexture);
        mesh->BeginPolygon(materialIndex, texture, -1, true);
        mesh->EndPolygon();
        if (secondTextures)
            secondTextures->GetIndexArray().SetAt(goodFaces, secondLayerTexture);
        finishUVs(goodFaces);
        return failWithZeroNormals(goodFaces);
    }
    finishUVs(faceCount);
    zeroUnplacedPoints();

    // Normals: unnormalised face normals summed per control point, so larger
    // faces weigh more. The first face reaching a point starts its sum.
    ZevLayerElementNormal* normals = layer0 ? layer0->GetNormals() : nullptr;
    ZevVector4* values =
        normals ? normals->GetDirectArray().GetLocked(ZevLayerElementArray::LockReadWrite) : nullptr;
    if (!values) {
        mesh->InitNormals();
        return true;
    }
    // The mesh's polygon vertices are the corners' control points.
    const int* corners = mesh->GetPolygonVertices();
    const int cornerCount = corners ? mesh->GetPolygonVertexCount() : 0;
    for (int f = 0; f + 2 < cornerCount; f += 3) {
        const int c0 = corners[f];
        const int c1 = corners[f + 1];
        const int c2 = corners[f + 2];
        if (c0 < 0 || c1 < 0 || c2 < 0 || c0 >= controlPointCount || c1 >= controlPointCount ||
            c2 >= controlPointCount) {
            normals->GetDirectArray().Release(&values);
            return failWithZeroNormals(-1);
        }
        const ZevVector4 a(points[c2][0] - points[c1][0], points[c2][1] - points[c1][1], points[c2][2] - points[c1][2]);
        const ZevVector4 b(points[c0][0] - points[c1][0], points[c0][1] - points[c1][1], points[c0][2] - points[c1][2]);
        const ZevVector4 n = a.CrossProduct(b);
        for (int c : {c0, c1, c2}) {
            if (placed[c] == 2) {
                for (int k = 0; k < 4; ++k)
                    values[c][k] += n[k];
            } else {
                values[c] = n;
                placed[c] = 2;
            }
        }
    }
    for (int c = 0; c < controlPointCount; ++c) {
        if (placed[c] == 2)
            values[c].Normalize();
        else
            values[c] = ZevVector4(0.0, 0.0, 0.0, 0.0);
    }
    normals->GetDirectArray().Release(&values);
    return true;
}
