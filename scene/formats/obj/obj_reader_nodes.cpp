// Turning the gathered OBJ groups and surfaces into scene nodes.
#include "scene/core/zev_path.h"
#include "scene/formats/obj/obj_file_reader.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

namespace {

using LE = ZevLayerElement;

// The faces of a group in building order: smoothing groups by key, faces in
// file order within each. A group of one smoothing group uses its list as
// it is (no copy of a list as long as the faces).
const ZevArray<int>& CollectObjFaceOrder(ObjGroup& group, ZevArray<int>& order)
{
    if (group.facesBySmoothing.GetCount() == 1)
        return *static_cast<const ZevArray<int>*>(group.facesBySmoothing.GetAt(0));
    order.SetCount(0);
    order.Reserve(group.faces.GetCount());
    for (int s = 0; s < group.facesBySmoothing.GetCount(); ++s) {
        const auto* list = static_cast<const ZevArray<int>*>(group.facesBySmoothing.GetAt(s));
        for (int face : *list)
            order.Add(face);
    }
    return order;
}

} // namespace

bool ObjFileReader::BuildNodes(ZevScene* scene)
{
    ZevNode* parent = scene->GetRootNode();
    if (mReferenceNode) {
        const ZevString name = ZevPathUtils::GetFileName(mFileName.Buffer(), false) + "_root";
        ZevNode* reference = ZevNode::Create(scene, name.Buffer());
        if (!reference)
            return false;
        parent->AddChild(reference);
        parent = reference;
    }
    for (int i = 0; i < mGroups.GetCount(); ++i) {
        const char* groupName = nullptr;
        auto* group = static_cast<ObjGroup*>(mGroups.GetAt(i, &groupName));
        // A group whose faces were all dropped gives no node.
        if (!group || group->faceCount == 0)
            continue;
        ZevObjectName name(groupName);
        mRenamer.Rename(name);
        ZevNode* node = ZevNode::Create(scene, name.GetCurrentName());
        if (!node)
            return false;
        ZevMesh* mesh = BuildGroupMesh(group, node);
        if (!mesh) {
            node->Destroy();
            return false;
        }
        node->SetNodeAttribute(mesh);
        if (mTextured)
            node->SetShadingMode(5);
        parent->AddChild(node);
    }
    FreeGroups();
    return true;
}

ZevMesh* ObjFileReader::BuildGroupMesh(ObjGroup* group, ZevNode* node)
{
    if (!group || group->faceCount == 0 || !mScene)
        return nullptr;
    ZevArray<int> ownOrder;
    const ZevArray<int>& order = CollectObjFaceOrder(*group, ownOrder);

    const int positionCount = mPositions.GetCount();
    bool anySmoothing = false;
    int smallest = positionCount;
    int largest = 0;
    int faceVertices = 0;
    for (int f : order) {
        const ObjFace& face = group->faces[f];
        if (face.smoothingGroup != 0)
            anySmoothing = true;
        for (int v = 0; v < face.vertexCount; ++v) {
            const int p = group->positions[face.firstVertex + v];
            if (p < smallest)
                smallest = p;
            if (p > largest)
                largest = p;
        }
        faceVertices += face.vertexCount;
    }
    const int range = largest - smallest + 1;
    if (range <= 0)
        return nullptr;

    // Groups that each span most of the positions would copy them over and
    // over; past four times the positions, groups keep only what they use.
    ZevArray<int> remap;
    int controlPointCount = range;
    if (mRangeTotal + range > 4LL * positionCount + 4) {
        if (!remap.SetCount(range))
            return nullptr;
        for (int i = 0; i < range; ++i)
            remap[i] = -1;
        for (int f : order) {
            const ObjFace& face = group->faces[f];
            for (int v = 0; v < face.vertexCount; ++v)
                remap[group->positions[face.firstVertex + v] - smallest] = 0;
        }
        controlPointCount = 0;
        for (int i = 0; i < range; ++i) {
            if (remap[i] == 0)
                remap[i] = controlPointCount++;
        }
    }
    mRangeTotal += controlPointCount;

    ZevMesh* mesh = ZevMesh::Create(mScene, "");
    if (!mesh)
        return nullptr;
    mesh->InitControlPoints(controlPointCount);
    ZevVector4* points = mesh->GetControlPoints();
    for (int i = 0; i < range; ++i) {
        const int at = remap.GetCount() ? remap[i] : i;
        if (at >= 0)
            points[at] = mPositions[smallest + i];
    }

    mesh->InitMaterialIndices(mLibraryLoaded ? LE::ByPolygon : LE::AllSame);
    if (mesh->GetLayerCount() == 0)
        mesh->CreateLayer();
    ZevLayer* layer = mesh->GetLayer(0);

    if (mUVs.GetCount() > 0 && faceVertices > 0) {
        mesh->InitTextureUV(LE::ByPolygonVertex, LE::TextureDiffuse);
        ZevLayerElementUV* uvs = layer->GetUVs(LE::TextureDiffuse);
        if (!uvs) {
            uvs = ZevLayerElementUV::Create(mesh, "");
            layer->SetUVs(uvs, LE::TextureDiffuse);
        }
        if (uvs) {
            auto& direct = uvs->GetDirectArray();
            auto& index = uvs->GetIndexArray();
            direct.Clear();
            index.Clear();
            direct.SetCount(faceVertices);
            index.SetCount(faceVertices);
            ZevVector2* uvValues = direct.GetLocked(2);
            int* indexValues = index.GetLocked(2);
            if (uvValues && indexValues) {
                ZevVector2 current(0.0, 0.0);
                int running = 0;
                for (int f : order) {
                    const ObjFace& face = group->faces[f];
                    for (int v = 0; v < face.vertexCount; ++v) {
                        const int u = group->uvs[face.firstVertex + v];
                        if (u >= 0 && u < mUVs.GetCount())
                            current = mUVs[u];
                        uvValues[running] = current;
                        indexValues[running] = running;
                        ++running;
                    }
                }
            }
            if (uvValues)
                direct.Release(&uvValues);
            if (indexValues)
                index.Release(&indexValues);
        }
    }

    if (group->anyTextured) {
        mesh->InitTextureIndices(LE::ByPolygon, LE::TextureDiffuse);
        if (!group->allTextured) {
            ZevTexture* empty = ZevTexture::Create(mScene, "_empty_");
            if (empty) {
                empty->SetDefaultAlpha(0.0);
                mesh->AddTexture(empty, 0, LE::TextureDiffuse);
            }
        }
    }

    ZevLayerElementSmoothing* smoothing = nullptr;
    if (anySmoothing) {
        smoothing = layer->GetSmoothing();
        if (!smoothing) {
            smoothing = ZevLayerElementSmoothing::Create(mesh, "");
            layer->SetSmoothing(smoothing);
        }
        if (smoothing)
            smoothing->SetMappingMode(LE::ByPolygon);
    }

    ZevVector4* normalValues = nullptr;
    ZevLayerElementNormal* normals = nullptr;
    if (group->allNormals) {
        mesh->InitNormals(faceVertices);
        ZevLayer* normalLayer = mesh->GetLayer(0, LE::Normal);
        normals = normalLayer ? normalLayer->GetNormals() : nullptr;
        if (normals) {
            normals->SetMappingMode(LE::ByPolygonVertex);
            normals->SetReferenceMode(LE::Direct);
            normalValues = normals->GetDirectArray().GetLocked(2);
        }
    }

    ZevSortedPointerMap materialIndices;
    ZevSortedPointerMap textureIndices;
    int running = 0;
    mesh->ClearPolygons(order.GetCount(), faceVertices);
    for (int f : order) {
        const ObjFace& face = group->faces[f];
        int materialIndex = 0;
        int textureIndex = 0;
        if (mLibraryLoaded && face.material) {
            int known = -1;
            if (materialIndices.Find(reinterpret_cast<uint64_t>(face.material), &known) || known >= 0) {
                materialIndex = static_cast<int>(reinterpret_cast<intptr_t>(materialIndices.GetAt(known)));
            } else {
                materialIndex = mesh->GetMaterialIndex(face.material->GetName(), 0, node);
                if (materialIndex < 0)
                    materialIndex = mesh->AddMaterial(face.material, 0, node, false);
                materialIndices.Add(reinterpret_cast<uint64_t>(face.material),
                                    reinterpret_cast<void*>(static_cast<intptr_t>(materialIndex)));
            }
        }
        if (mLibraryLoaded && face.texture) {
            int known = -1;
            if (textureIndices.Find(reinterpret_cast<uint64_t>(face.texture), &known) || known >= 0) {
                textureIndex = static_cast<int>(reinterpret_cast<intptr_t>(textureIndices.GetAt(known)));
            } else {
                textureIndex = mesh->GetTextureIndex(face.texture->GetName(), 0, LE::TextureDiffuse);
                if (textureIndex < 0)
                    textureIndex = mesh->AddTexture(face.texture, 0, LE::TextureDiffuse);
                textureIndices.Add(reinterpret_cast<uint64_t>(face.texture),
                                   reinterpret_cast<void*>(static_cast<intptr_t>(textureIndex)));
            }
        }
        mesh->BeginPolygon(materialIndex, textureIndex, -1, true);
        for (int v = 0; v < face.vertexCount; ++v) {
            if (normalValues) {
                const int n = group->normals[face.firstVertex + v];
                if (n >= 0 && n < mNormals.GetCount())
                    normalValues[running] = mNormals[n];
            }
            const int p = group->positions[face.firstVertex + v] - smallest;
            mesh->AddPolygon(remap.GetCount() ? remap[p] : p, -1);
            ++running;
        }
        mesh->EndPolygon();
        if (smoothing)
            smoothing->GetDirectArray().Add(face.smoothingGroup);
    }
    if (normalValues)
        normals->GetDirectArray().Release(&normalValues);
    return mesh;
}

ZevNurbs* ObjFileReader::BuildSurfaceNurbs(ObjSurface* surface, ZevNode* node)
{
    if (!surface || surface->type != 3 || !surface->rational || !mScene)
        return nullptr;
    const int nu = surface->knotsU.GetCount() - surface->degreeU - 1;
    const int nv = surface->knotsV.GetCount() - surface->degreeV - 1;
    // A surface without a grid of control points cannot be built.
    if (nu <= 0 || nv <= 0 || surface->degreeU < 0 || surface->degreeV < 0 ||
        static_cast<long long>(nu) * nv > (1 << 24))
        return nullptr;
    ZevNurbs* nurbs = ZevNurbs::Create(mScene, "");
    if (!nurbs)
        return nullptr;
    nurbs->SetOrder(surface->degreeV + 1, surface->degreeU + 1);
    nurbs->InitControlPoints(nv, ZevNurbs::eOpen, nu, ZevNurbs::eOpen);
    nurbs->SetStep(3, 3);
    double* knotsU = nurbs->GetUKnotVector();
    double* knotsV = nurbs->GetVKnotVector();
    for (int i = 0; knotsU && i < surface->knotsV.GetCount(); ++i)
        knotsU[i] = surface->knotsV[i];
    for (int i = 0; knotsV && i < surface->knotsU.GetCount(); ++i)
        knotsV[i] = surface->knotsU[i];
    ZevVector4* points = nurbs->GetControlPoints();
    const int count = surface->controlPoints.GetCount() < nu * nv ? surface->controlPoints.GetCount() : nu * nv;
    for (int k = 0; points && k < count; ++k) {
        const int p = surface->controlPoints[k];
        if (p >= 0 && p < mPositions.GetCount())
            points[(k % nu) * nv + k / nu] = mPositions[p];
    }
    if (surface->material)
        nurbs->AddMaterial(surface->material, 0, node, false);
    if (surface->texture) {
        surface->texture->SetSwapUV(true);
        nurbs->AddTexture(surface->texture, 0, LE::TextureDiffuse);
    }
    return nurbs;
}
