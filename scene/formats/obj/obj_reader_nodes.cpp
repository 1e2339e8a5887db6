// Turning the gathered OBJ groups and surfaces into scene nodes.
#include "scene/core/zev_path.h"
#include "scene/formats/obj/obj_file_reader.h"
#include "scene/formats/obj/obj_free_form.h"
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
    // Returns a reference into the group itself here, and to the caller's array otherwise, so both
    // must outlive its use.
    if (group.facesBySmoothing.GetCount() == 1)
        return *static_cast<const ZevArray<int>*>(group.facesBySmoothing.GetAt(0));
    // Faces 0, 1 and 2 in smoothing groups 1, 2 and 1 come out as 0, 2, 1.
    order.SetCount(0);
    order.Reserve(group.faces.GetCount());
    for (int s = 0; s < group.facesBySmoothing.GetCount(); ++s) {
        const auto* list = static_cast<const ZevArray<int>*>(group.facesBySmoothing.GetAt(s));
        for (int face : *list)
            order.Add(face);
    }
    return order;
}

// One layer array of a group mesh, sized and write-locked for the
// building loop, released when the mesh is done.
struct ObjPolygonValues {
    ZevLayerElementArrayTemplate<int>* intArray = nullptr;
    ZevLayerElementArrayTemplate<ZevVector4>* vectorArray = nullptr;
    // Non-null exactly while the lock is held: the building loop tests these pointers before
    // writing, and the destructor before releasing.
    int* ints = nullptr;
    ZevVector4* vectors = nullptr;

    ObjPolygonValues() = default;
    // A copy would release the same lock a second time.
    ObjPolygonValues(const ObjPolygonValues&) = delete;
    ObjPolygonValues& operator=(const ObjPolygonValues&) = delete;
    ~ObjPolygonValues()
    {
        if (ints)
            intArray->Release(&ints);
        if (vectors)
            vectorArray->Release(&vectors);
    }

    void Open(ZevLayerElementArrayTemplate<int>& array, int count, bool overwrite)
    {
        // With overwrite the old values go and the new ones are unset, so the caller must write
        // all of them. Without it the array keeps its size and values, and entries the loop skips
        // stay as they were.
        if (overwrite) {
            array.Clear();
            array.SetCountForOverwrite(count);
        }
        intArray = &array;
        ints = array.GetLocked(ZevLayerElementArray::LockReadWrite);
    }
    void OpenVectors(ZevLayerElementArrayTemplate<ZevVector4>& array)
    {
        vectorArray = &array;
        vectors = array.GetLocked(ZevLayerElementArray::LockReadWrite);
    }
    // The index array of a per-polygon indexed element that AddPolygons
    // has sized; nothing for other elements.
    template <typename Element>
    void OpenIndices(Element* element, int polygonCount)
    {
        // An element mapped to the whole mesh has no entry per face, and a direct one is not read
        // through its indices; ints then stays null and the loop writes nothing.
        if (!element || element->GetMappingMode() != LE::ByPolygon || element->GetReferenceMode() == LE::Direct)
            return;
        // The loop writes ints[i] for face i without a bounds check, so only an array of exactly
        // one entry per polygon is opened.
        if (element->GetIndexArray().GetCount() == polygonCount)
            Open(element->GetIndexArray(), polygonCount, false);
    }
};

} // namespace

bool ObjFileReader::BuildNodes(ZevScene* scene)
{
    // Runs after the last statement, so it sees the reader's final state. On false, nodes already
    // added stay in the scene and the caller frees the groups.
    ZevNode* parent = scene->GetRootNode();
    // Only the group nodes hang below the reference node: curve and surface nodes were added to
    // the root while the statements were read.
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
        // A group whose faces were all dropped gives no node; an object
        // gives one without a mesh.
        if (!group || (group->faceCount == 0 && !group->named))
            continue;
        // The renamer is shared with the curve and surface nodes, which were named earlier, so a
        // group's node may get another name than the group's own.
        ZevObjectName name(groupName);
        mRenamer.Rename(name);
        ZevNode* node = ZevNode::Create(scene, name.GetCurrentName());
        if (!node)
            return false;
        // Only a named object gets this far without faces.
        if (group->faceCount == 0) {
            parent->AddChild(node);
            continue;
        }
        // The node goes along because materials are attached through it. It gets its parent only
        // once the mesh exists, so a failure can destroy it alone.
        ZevMesh* mesh = BuildGroupMesh(group, node);
        // Freed group by group, so that the source arrays do not pile up beside the finished
        // meshes. It must follow the build, which reads the face lists in place.
        group->ReleaseArrays();
        if (!mesh) {
            node->Destroy();
            return false;
        }
        node->SetNodeAttribute(mesh);
        // mTextured holds for the whole file: one textured material sets the mode on the node of
        // every mesh, whether its own group is textured or not.
        if (mTextured)
            node->SetShadingMode(5);
        parent->AddChild(node);
    }
    // Read calls this again after a successful build, so it must bear being called on groups
    // already freed.
    FreeGroups();
    return true;
}

ZevMesh* ObjFileReader::BuildGroupMesh(ObjGroup* group, ZevNode* node)
{
    if (!group || group->faceCount == 0 || !mScene)
        return nullptr;
    // Backs the reference below when the group has several smoothing groups, so it must live as
    // long as the loops.
    ZevArray<int> ownOrder;
    const ZevArray<int>& order = CollectObjFaceOrder(*group, ownOrder);

    // Plain pointers for the loops below: writes through int arrays would
    // otherwise make every array's count be read again per vertex.
    const ObjFace* faces = group->faces.GetArray();
    const int* faceOrder = order.GetArray();
    const int faceCount = order.GetCount();
    const int* vertexPositions = group->positions.GetArray();
    const int positionCount = mPositions.GetCount();
    bool anySmoothing = false;
    // Starts past the last index so that the first vertex lowers it. The indices need no check
    // here: HandleFace refuses a file whose face names a position out of range.
    int smallest = positionCount;
    int largest = 0;
    int faceVertices = 0;
    for (int i = 0; i < faceCount; ++i) {
        const ObjFace& face = faces[faceOrder[i]];
        if (face.smoothingGroup != 0)
            anySmoothing = true;
        const int* used = vertexPositions + face.firstVertex;
        for (int v = 0; v < face.vertexCount; ++v) {
            const int p = used[v];
            if (p < smallest)
                smallest = p;
            if (p > largest)
                largest = p;
        }
        faceVertices += face.vertexCount;
    }
    // Positions 10 to 14 give a range of 5. With 8 positions and no vertex seen it would be 0 - 8
    // + 1 = -7, which is refused.
    const int range = largest - smallest + 1;
    if (range <= 0)
        return nullptr;

    // Groups that each span most of the positions would copy them over and
    // over; past four times the positions, groups keep only what they use.
    ZevArray<int> remap;
    int controlPointCount = range;
    // With 1000 positions the limit is 4004: four groups spanning all of them copy 4000, and a
    // fifth would make 5000, so it is remapped. 4LL keeps the product in 64 bits.
    if (mRangeTotal + range > 4LL * positionCount + 4) {
        if (!remap.SetCount(range))
            return nullptr;
        // A slot is -1 while its position is unused and 0 once a face uses it; the last pass turns
        // the zeros into control point numbers.
        int* slots = remap.GetArray();
        for (int i = 0; i < range; ++i)
            slots[i] = -1;
        for (int i = 0; i < faceCount; ++i) {
            const ObjFace& face = faces[faceOrder[i]];
            const int* used = vertexPositions + face.firstVertex;
            for (int v = 0; v < face.vertexCount; ++v)
                slots[used[v] - smallest] = 0;
        }
        controlPointCount = 0;
        // Used offsets 0, 3 and 4 of a range of 5 become 0, -1, -1, 1, 2, giving three points in
        // file order. Each slot is tested before it is numbered, so the number 0 is not mistaken
        // for the mark.
        for (int i = 0; i < range; ++i) {
            if (slots[i] == 0)
                slots[i] = controlPointCount++;
        }
    }
    // Counts the points really made: a remapped group using 12 positions adds 12, not its range.
    mRangeTotal += controlPointCount;

    // From here on a failure must destroy the mesh, which nothing else owns yet.
    ZevMesh* mesh = ZevMesh::Create(mScene, "");
    if (!mesh)
        return nullptr;
    // Every point is written here (the range, or the positions used), so
    // none needs a zero fill first.
    mesh->InitControlPointsForOverwrite(controlPointCount);
    ZevVector4* points = mesh->GetControlPoints();
    // Null means that control points follow the range one to one; the vertex loop at the end makes
    // the same choice.
    const int* slots = remap.GetCount() ? remap.GetArray() : nullptr;
    const ZevVector4* pool = mPositions.GetArray() + smallest;
    if (points && !slots) {
        for (int i = 0; i < range; ++i)
            points[i] = pool[i];
    }
    for (int i = 0; points && slots && i < range; ++i) {
        if (slots[i] >= 0)
            points[slots[i]] = pool[i];
    }

    // The flag is the one left by the last statement: a library or material that failed to load
    // anywhere in the file leaves every mesh without materials.
    mesh->InitMaterialIndices(mLibraryLoaded ? LE::ByPolygon : LE::AllSame);
    if (mesh->GetLayerCount() == 0)
        mesh->CreateLayer();
    ZevLayer* layer = mesh->GetLayer(0);

    // Asks for coordinates in the file, not in the group: a group without any still gets the
    // layer, filled with 0, 0.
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
            direct.SetCountForOverwrite(faceVertices);
            index.SetCountForOverwrite(faceVertices);
            ZevVector2* uvValues = direct.GetLocked(ZevLayerElementArray::LockReadWrite);
            int* indexValues = index.GetLocked(ZevLayerElementArray::LockReadWrite);
            if (uvValues && indexValues) {
                // A corner without a coordinate repeats the one before it, across faces too:
                // corners naming 2, none and 5 get entries 2, 2 and 5.
                ZevVector2 current(0.0, 0.0);
                const ZevVector2* uvPool = mUVs.GetArray();
                const int uvPoolCount = mUVs.GetCount();
                const int* vertexUVs = group->uvs.GetArray();
                const int vertexUVCount = group->uvs.GetCount();
                // Counts corners in face order, the same walk that fills the polygon vertices
                // below, so entry k belongs to the same corner in both.
                int running = 0;
                for (int i = 0; i < faceCount; ++i) {
                    const ObjFace& face = faces[faceOrder[i]];
                    for (int v = 0; v < face.vertexCount; ++v) {
                        const int vertex = face.firstVertex + v;
                        const int u = vertex < vertexUVCount ? vertexUVs[vertex] : -1;
                        if (u >= 0 && u < uvPoolCount)
                            current = uvPool[u];
                        uvValues[running] = current;
                        indexValues[running] = running;
                        ++running;
                    }
                }
            }
            // Each lock is released on its own, since one may have been given without the other.
            if (uvValues)
                direct.Release(&uvValues);
            if (indexValues)
                index.Release(&indexValues);
        }
    }

    if (group->anyTextured) {
        // Must precede AddPolygons, which sizes the index array opened further down.
        mesh->InitTextureIndices(LE::ByPolygon, LE::TextureDiffuse);
        // In a mixed group the transparent texture goes in ahead of the real ones. The loop below
        // skips faces without a texture, so they keep the index AddPolygons gave them.
        if (!group->allTextured) {
            ZevTexture* empty = ZevTexture::Create(mScene, "_empty_");
            if (empty) {
                empty->SetDefaultAlpha(0.0);
                mesh->AddTexture(empty, 0, LE::TextureDiffuse);
            }
        }
    }

    // Polygons in one step; their vertices, normals, smoothing and
    // per-face indices are then written straight into the arrays.
    ZevArray<int> sizes;
    if (!sizes.SetCount(order.GetCount())) {
        mesh->Destroy();
        return nullptr;
    }
    // Sizes follow the building order, so polygon i is faces[faceOrder[i]], not face i of the
    // file.
    for (int i = 0; i < faceCount; ++i)
        sizes[i] = faces[faceOrder[i]].vertexCount;
    mesh->ClearPolygons();
    const int firstVertex = mesh->AddPolygons(sizes.GetArray(), sizes.GetCount(), 0, 0);
    if (firstVertex < 0) {
        mesh->Destroy();
        return nullptr;
    }
    // Fetched only after AddPolygons, which makes room for the vertices.
    int* polygonVertices = mesh->GetPolygonVertices() + firstVertex;

    ObjPolygonValues smoothing;
    // A group whose faces all have smoothing group 0 gets no smoothing element.
    if (anySmoothing) {
        auto* element = layer->GetSmoothing();
        if (!element) {
            element = ZevLayerElementSmoothing::Create(mesh, "");
            layer->SetSmoothing(element);
        }
        if (element) {
            element->SetMappingMode(LE::ByPolygon);
            smoothing.Open(element->GetDirectArray(), order.GetCount(), true);
        }
    }

    ObjPolygonValues normals;
    // One face with a missing normal leaves the whole group without them: HandleFace then clears
    // the group's list.
    if (group->allNormals) {
        // Every value is written below: sized without the zero fill.
        mesh->InitNormalsForOverwrite(faceVertices);
        if (ZevLayerElementNormal* element = layer->GetNormals()) {
            element->SetMappingMode(LE::ByPolygonVertex);
            normals.OpenVectors(element->GetDirectArray());
        }
    }

    ObjPolygonValues materialValues;
    ObjPolygonValues textureValues;
    if (mLibraryLoaded) {
        materialValues.OpenIndices(layer->GetMaterials(), mesh->GetPolygonCount());
        textureValues.OpenIndices(layer->GetTextures(LE::TextureDiffuse), mesh->GetPolygonCount());
    }

    // Cache the index per material or texture pointer, sparing a search by name for each face. The
    // index itself is stored as the pointer value.
    ZevSortedPointerMap materialIndices;
    ZevSortedPointerMap textureIndices;
    const ZevVector4* normalPool = mNormals.GetArray();
    const int normalPoolCount = mNormals.GetCount();
    const int* vertexNormals = group->normals.GetArray();
    const int vertexNormalCount = group->normals.GetCount();
    ZevVector4* normalValues = normals.vectors;
    int running = 0;
    for (int i = 0; i < faceCount; ++i) {
        const ObjFace& face = faces[faceOrder[i]];
        if (mLibraryLoaded && face.material) {
            int known = -1;
            int materialIndex = 0;
            // Index 0 is stored as a null pointer, so Find's result alone would look like a miss;
            // known tells the two apart.
            if (materialIndices.Find(reinterpret_cast<uint64_t>(face.material), &known) || known >= 0) {
                materialIndex = static_cast<int>(reinterpret_cast<intptr_t>(materialIndices.GetAt(known)));
            } else {
                // Searched by name first, so two materials of one name share an index.
                materialIndex = mesh->GetMaterialIndex(face.material->GetName(), 0, node);
                if (materialIndex < 0)
                    materialIndex = mesh->AddMaterial(face.material, 0, node, false);
                materialIndices.Add(reinterpret_cast<uint64_t>(face.material),
                                    reinterpret_cast<void*>(static_cast<intptr_t>(materialIndex)));
            }
            if (materialValues.ints)
                materialValues.ints[i] = materialIndex;
        }
        if (mLibraryLoaded && face.texture) {
            int known = -1;
            int textureIndex = 0;
            // The same test as for materials: a texture at index 0 is also stored as null.
            if (textureIndices.Find(reinterpret_cast<uint64_t>(face.texture), &known) || known >= 0) {
                textureIndex = static_cast<int>(reinterpret_cast<intptr_t>(textureIndices.GetAt(known)));
            } else {
                textureIndex = mesh->GetTextureIndex(face.texture->GetName(), 0, LE::TextureDiffuse);
                if (textureIndex < 0)
                    textureIndex = mesh->AddTexture(face.texture, 0, LE::TextureDiffuse);
                textureIndices.Add(reinterpret_cast<uint64_t>(face.texture),
                                   reinterpret_cast<void*>(static_cast<intptr_t>(textureIndex)));
            }
            if (textureValues.ints)
                textureValues.ints[i] = textureIndex;
        }
        for (int v = 0; v < face.vertexCount; ++v) {
            const int vertex = face.firstVertex + v;
            if (normalValues) {
                const int n = vertex < vertexNormalCount ? vertexNormals[vertex] : -1;
                normalValues[running] = n >= 0 && n < normalPoolCount ? normalPool[n] : ZevVector4();
            }
            // Position 12 in a group starting at 10 is point 2, or slots[2] when remapped. That
            // slot cannot be -1, as the marking pass went over these same corners.
            const int p = vertexPositions[vertex] - smallest;
            polygonVertices[running] = slots ? slots[p] : p;
            ++running;
        }
        if (smoothing.ints)
            smoothing.ints[i] = face.smoothingGroup;
    }
    return mesh;
}

namespace {

// A position as a control point: a rational block's weight as read, 1 for
// any other (its "v" statements may still give one).
ZevVector4 ObjControlPoint(const ZevVector4& position, bool rational)
{
    // "v 1 2 3 0.5" keeps its weight 0.5 in a rational block and gets 1 in another.
    return rational ? position : ZevVector4(position[0], position[1], position[2], 1.0);
}

} // namespace

ZevNurbs* ObjFileReader::BuildSurfaceNurbs(ObjSurface* surface, ZevNode* node)
{
    if (!surface || !IsObjFreeFormTypeRead(surface->type) || !mScene)
        return nullptr;
    // Degrees come from the file as any int: they must lie below the knot
    // counts before any arithmetic is done with them.
    if (surface->degreeU < 0 || surface->degreeV < 0 || surface->degreeU >= surface->knotsU.GetCount() ||
        surface->degreeV >= surface->knotsV.GetCount())
        return nullptr;
    // Eight knots at degree 3 leave 8 - 3 - 1 = 4 control points. A degree one below the knot
    // count gives 0, refused next.
    const int nu = surface->knotsU.GetCount() - surface->degreeU - 1;
    const int nv = surface->knotsV.GetCount() - surface->degreeV - 1;
    // Only a grid the control points fill whole is built.
    if (nu <= 0 || nv <= 0 || static_cast<long long>(nu) * nv != surface->controlPoints.GetCount())
        return nullptr;
    ZevNurbs* nurbs = ZevNurbs::Create(mScene, "");
    if (!nurbs)
        return nullptr;
    // The two directions are exchanged: the file's v becomes the surface's u. Order, point counts,
    // knots, grid and texture below must all keep to this.
    nurbs->SetOrder(surface->degreeV + 1, surface->degreeU + 1);
    nurbs->InitControlPoints(nv, ZevNurbs::eOpen, nu, ZevNurbs::eOpen);
    nurbs->SetStep(3, 3);
    double* knotsU = nurbs->GetUKnotVector();
    double* knotsV = nurbs->GetVKnotVector();
    ZevVector4* points = nurbs->GetControlPoints();
    if (!knotsU || !knotsV || !points) {
        nurbs->Destroy();
        return nullptr;
    }
    for (int i = 0; i < surface->knotsV.GetCount(); ++i)
        knotsU[i] = surface->knotsV[i];
    for (int i = 0; i < surface->knotsU.GetCount(); ++i)
        knotsV[i] = surface->knotsU[i];
    // The file runs through u fastest, the grid through the file's v. With nu 4 and nv 3, point 5
    // has u 1 and v 1 and lands at 1 * 3 + 1 = 4.
    for (int k = 0; k < nu * nv; ++k) {
        const int p = surface->controlPoints[k];
        if (p >= 0 && p < mPositions.GetCount())
            points[(k % nu) * nv + k / nu] = ObjControlPoint(mPositions[p], surface->rational);
    }
    if (surface->material)
        nurbs->AddMaterial(surface->material, 0, node, false);
    if (surface->texture) {
        // Makes the texture follow the exchanged directions.
        surface->texture->SetSwapUV(true);
        nurbs->AddTexture(surface->texture, 0, LE::TextureDiffuse);
    }
    return nurbs;
}

ZevNurbsCurve* ObjFileReader::BuildCurveNurbs(ObjSurface* curve)
{
    // Takes no node, as a curve gets no material or texture. Unlike a surface it needs a degree of
    // at least 1.
    if (!curve || !IsObjFreeFormTypeRead(curve->type) || !mScene || curve->degreeU < 1 ||
        curve->degreeU >= curve->knotsU.GetCount())
        return nullptr;
    const int n = curve->knotsU.GetCount() - curve->degreeU - 1;
    if (n <= 0 || n != curve->controlPoints.GetCount())
        return nullptr;
    ZevNurbsCurve* nurbs = ZevNurbsCurve::Create(mScene, "");
    if (!nurbs)
        return nullptr;
    nurbs->SetOrder(curve->degreeU + 1);
    nurbs->InitControlPoints(n, ZevNurbsCurve::eOpen);
    nurbs->SetRationalFlag(curve->rational);
    double* knots = nurbs->GetKnotVector();
    ZevVector4* points = nurbs->GetControlPoints();
    // The loop below writes one value per knot read, so the curve must have made room for exactly
    // as many.
    if (!knots || !points || nurbs->GetKnotCount() != curve->knotsU.GetCount()) {
        nurbs->Destroy();
        return nullptr;
    }
    for (int i = 0; i < curve->knotsU.GetCount(); ++i)
        knots[i] = curve->knotsU[i];
    for (int k = 0; k < n; ++k) {
        const int p = curve->controlPoints[k];
        if (p >= 0 && p < mPositions.GetCount())
            points[k] = ObjControlPoint(mPositions[p], curve->rational);
    }
    return nurbs;
}
