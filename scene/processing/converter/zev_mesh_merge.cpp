/*
 * Merges the meshes of several nodes into one new mesh on one new node. MergeMeshes checks its
 * input, then walks the nodes in order, appending transformed points, polygons, edges and skin
 * weights, with a running offset that turns a mesh's point numbers into merged ones. Materials and
 * layer elements follow in separate passes that take the meshes in the same order, which is what
 * lines their values up with the merged polygons, corners and points. Most layer passes go through
 * one of two templates: the strict one gives up when a mesh lacks the element, the lenient one
 * fills in a default.
 */
#include "scene/processing/converter/zev_mesh_merge.h"

#include "scene/core/zev_time.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_node.h"
#include "scene/processing/converter/zev_geometry_converter.h"

#include <climits>
#include <cstdint>
#include <initializer_list>

namespace {

using LE = ZevLayerElement;

// Number of values one mesh must contribute for a mapping. It comes from the mesh, not from the
// length of the element's arrays, so a short array cannot shift the values of the meshes after it.
// An unlisted mapping contributes nothing.
int MergeMappedCount(const ZevMesh& mesh, int mapping)
{
    switch (mapping) {
    case LE::ByControlPoint:
        return mesh.GetControlPointsCount();
    case LE::ByPolygonVertex:
        return mesh.GetPolygonVertexCount();
    case LE::ByPolygon:
        return mesh.GetPolygonCount();
    case LE::ByEdge:
        return mesh.GetMeshEdgeCount();
    case LE::AllSame:
        return 1;
    default:
        return 0;
    }
}

// Both indexed modes are read the same way, through the index array into the direct one.
bool IsIndexed(const ZevLayerElement& element)
{
    return element.GetReferenceMode() == LE::Index || element.GetReferenceMode() == LE::IndexToDirect;
}

// Value k through the index array when indexed; a zero value where an
// index or position falls outside the arrays.
template <typename T>
T ReadMergeValue(ZevLayerElementTemplate<T>& element, int k)
{
    auto& direct = element.GetDirectArray();
    int at = k;
    if (IsIndexed(element)) {
        auto& indices = element.GetIndexArray();
        // With indices {2, 0} and direct values {a, b, c}, k = 0 reads c, and k = 2 lies past the
        // indices, becomes -1 and gives T().
        at = k < indices.GetCount() ? indices.GetAt(k) : -1;
    }
    return at >= 0 && at < direct.GetCount() ? direct.GetAt(at) : T();
}

bool MappingAccepted(int mapping, std::initializer_list<int> accepted)
{
    for (int candidate : accepted)
        if (candidate == mapping)
            return true;
    return false;
}

// The inverse transpose of the mesh's first node's geometry matrix turns
// its vectors; without a node they stay as they are.
ZevAffineMatrix VectorMatrixOf(ZevMesh& mesh)
{
    ZevNode* node = mesh.GetNode(0);
    // The inverse transpose keeps normals perpendicular under uneven scaling. With scaling (2, 1,
    // 1), the surface direction (1, 1, 0) becomes (2, 1, 0) and its normal (1, -1, 0) becomes
    // (0.5, -1, 0), whose dot product is still 1 - 1 = 0.
    return node ? GetNodeGeometryMatrix(node).Inverse().Transpose() : ZevAffineMatrix();
}

// The 3 x 3 block only (no translation); w and length stay as they are.
ZevVector4 TurnVector(const ZevAffineMatrix& matrix, const ZevVector4& vector)
{
    const ZevVector4 moved = matrix.TransformPoint(vector);
    // Subtracting the image of the origin cancels whatever offset the matrix adds to a point,
    // leaving the effect of the 3 x 3 block. The result is not normalised again, so scaling shows
    // in its length.
    const ZevVector4 origin = matrix.TransformPoint(ZevVector4(0.0, 0.0, 0.0, vector[3]));
    return ZevVector4(moved[0] - origin[0], moved[1] - origin[1], moved[2] - origin[2], vector[3]);
}

// Every mesh must hold the element, all with one accepted mapping.
template <typename Element, typename Get, typename Create, typename Convert>
void MergeStrictElement(const ZevArray<ZevMesh*>& meshes, ZevMesh* merged, std::initializer_list<int> accepted,
                        Get get, Create create, Convert convert)
{
    if (!merged || meshes.IsEmpty())
        return;
    // -1 means no mapping seen yet. This loop and the test after it finish before create is
    // called, so a refusal leaves no empty element on the merged mesh.
    int mapping = -1;
    for (ZevMesh* mesh : meshes) {
        Element* element = get(*mesh);
        if (!element || (mapping != -1 && element->GetMappingMode() != mapping))
            return;
        mapping = element->GetMappingMode();
    }
    if (!MappingAccepted(mapping, accepted))
        return;
    Element* out = create(*merged);
    if (!out)
        return;
    out->SetMappingMode(static_cast<LE::EMappingMode>(mapping));
    // The output is flattened to one direct value per mapped item, whatever reference mode each
    // source uses, so the meshes' index arrays need no joining.
    out->SetReferenceMode(LE::Direct);
    auto& values = out->GetDirectArray();
    for (ZevMesh* mesh : meshes) {
        Element& element = *get(*mesh);
        const int count = MergeMappedCount(*mesh, mapping);
        // Adds exactly count values per mesh. For a mapping by control point, meshes of 4 and 3
        // points fill values 0 to 3 and 4 to 6, matching the offsets used for the points.
        for (int k = 0; k < count; ++k)
            values.Add(convert(*mesh, ReadMergeValue(element, k)));
    }
}

// Meshes holding the element must agree on its mapping; the others get the
// default. A mapping not handled gives an element without values.
template <typename Element, typename Value, typename Get, typename Create>
void MergeLenientElement(const ZevArray<ZevMesh*>& meshes, ZevMesh* merged, std::initializer_list<int> handled,
                         Get get, Create create, const Value& fallback)
{
    if (!merged)
        return;
    // Still -1 after the loop when no mesh holds the element, in which case none is created. One
    // mesh with the element is enough to create it.
    int mapping = -1;
    for (ZevMesh* mesh : meshes) {
        Element* element = get(*mesh);
        if (!element)
            continue;
        if (mapping != -1 && element->GetMappingMode() != mapping)
            return;
        mapping = element->GetMappingMode();
    }
    if (mapping == -1)
        return;
    Element* out = create(*merged);
    if (!out)
        return;
    // The modes are set before the handled test, so an element with an unhandled mapping still
    // carries that mapping, just without values.
    out->SetMappingMode(static_cast<LE::EMappingMode>(mapping));
    out->SetReferenceMode(LE::Direct);
    if (!MappingAccepted(mapping, handled))
        return;
    auto& values = out->GetDirectArray();
    for (ZevMesh* mesh : meshes) {
        Element* element = get(*mesh);
        const int count = MergeMappedCount(*mesh, mapping);
        // A mesh without the element still adds its full count of defaults; otherwise the values
        // of the next mesh would slide onto its polygons or edges.
        for (int k = 0; k < count; ++k)
            values.Add(element ? ReadMergeValue(*element, k) : fallback);
    }
}

// A turned vector per value; the matrix of each mesh computed once.
class MergeVectorTurner {
public:
    // Computes the matrices up front, because evaluating the node and inverting its matrix for
    // each vector would repeat the same work. The two arrays run in parallel: matrix n belongs to
    // mesh n.
    explicit MergeVectorTurner(const ZevArray<ZevMesh*>& meshes)
    {
        for (ZevMesh* mesh : meshes) {
            mMeshes.Add(mesh);
            mMatrices.Add(VectorMatrixOf(*mesh));
        }
    }
    ZevVector4 operator()(ZevMesh& mesh, const ZevVector4& vector) const
    {
        const int at = mMeshes.Find(&mesh);
        // A mesh that was not in the constructor's list gets its vector back unturned.
        return at >= 0 ? TurnVector(mMatrices[at], vector) : vector;
    }

private:
    ZevArray<ZevMesh*> mMeshes;
    ZevArray<ZevAffineMatrix> mMatrices;
};

// Stands in for the turner where values have no direction, such as group numbers, smoothing and
// colours.
template <typename T>
T KeepMergeValue(ZevMesh&, const T& value)
{
    return value;
}

} // namespace

// Matrix that takes the points of the node's mesh to world space: the global transform with the
// node's geometric offset multiplied on the right, so that the offset acts on a point first. A
// null node gives a default-constructed matrix.
ZevAffineMatrix GetNodeGeometryMatrix(ZevNode* node)
{
    if (!node)
        return ZevAffineMatrix();
    const ZevAffineMatrix global =
        node->EvaluateGlobalTransform(ZevTime(ZevTime::kInfinite), ZevNode::kSourcePivot, false, false);
    ZevAffineMatrix geometric;
    geometric.SetIdentity();
    geometric.SetTranslation(node->GetGeometricTranslation(ZevNode::kSourcePivot));
    geometric.SetRotation(node->GetGeometricRotation(ZevNode::kSourcePivot));
    geometric.SetScaling(node->GetGeometricScaling(ZevNode::kSourcePivot));
    return global * geometric;
}

// Writes the transformed points of one node's mesh into the merged points from offset on. The
// merged mesh must already be sized with InitControlPoints, since nothing is grown here.
void MergeControlPoints(ZevNode* node, ZevMesh* merged, int offset)
{
    ZevMesh* mesh = node ? node->GetMesh() : nullptr;
    if (!mesh || !merged)
        return;
    const ZevAffineMatrix matrix = GetNodeGeometryMatrix(node);
    const ZevVector4* points = mesh->GetControlPoints();
    ZevVector4* out = merged->GetControlPoints();
    const int count = mesh->GetControlPointsCount();
    // The sum is taken in 64 bits so that a large offset cannot overflow and slip past the test. A
    // mesh that does not fit is left out whole.
    if (static_cast<int64_t>(offset) + count > merged->GetControlPointsCount())
        return;
    for (int i = 0; i < count; ++i)
        out[offset + i] = matrix.TransformPoint(points[i]);
}

// Polygons are appended in source order and with their corners in order, which the per-polygon and
// per-corner layers depend on.
void MergePolygons(ZevMesh* mesh, ZevMesh* merged, int offset)
{
    if (!mesh || !merged)
        return;
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
        merged->BeginPolygon(-1, -1, -1, false);
        for (int k = 0; k < mesh->GetPolygonSize(p); ++k)
            merged->AddPolygon(offset + mesh->GetPolygonVertex(p, k));
        merged->EndPolygon();
    }
}

// Adds the first skin of one mesh to the merged mesh's single skin, creating that skin on first
// use. Clusters are matched by the node they link to, so meshes bound to the same bone end up
// sharing one cluster.
void MergeSkin(ZevMesh* mesh, ZevMesh* merged, int offset, ZevObject* container)
{
    auto* source = mesh ? static_cast<ZevSkin*>(mesh->GetDeformer(0, ZevDeformer::eSkin)) : nullptr;
    if (!source || !merged || !source->GetClassId().Is(ZevSkin::ClassId))
        return;
    auto* target = static_cast<ZevSkin*>(merged->GetDeformer(0, ZevDeformer::eSkin));
    if (!target) {
        target = ZevSkin::Create(container, "");
        if (!target)
            return;
        merged->AddDeformer(target);
    }
    // Starts with the clusters already merged and grows with each copy, so two clusters of the
    // same source with the same link are joined too.
    ZevArray<ZevCluster*> lookup;
    for (int c = 0; c < target->GetClusterCount(); ++c)
        lookup.Add(target->GetCluster(c));
    for (int c = 0; c < source->GetClusterCount(); ++c) {
        ZevCluster* cluster = source->GetCluster(c);
        if (!cluster)
            continue;
        ZevCluster* entry = nullptr;
        for (ZevCluster* candidate : lookup)
            if (candidate->GetLink() == cluster->GetLink()) {
                entry = candidate;
                break;
            }
        const int* indices = cluster->GetControlPointIndices();
        const double* weights = cluster->GetControlPointWeights();
        if (entry) {
            // For a link already present only the weights are added, with shifted point numbers;
            // the matrices of the existing cluster stay as they are.
            for (int k = 0; k < cluster->GetControlPointIndicesCount(); ++k)
                entry->AddControlPointIndex(offset + indices[k], weights[k]);
            continue;
        }
        ZevCluster* copy = ZevCluster::Create(container, "");
        if (!copy)
            continue;
        // Copy brings over the link, indices and weights in source numbering; the transform and
        // the indices are then adjusted for the merged mesh.
        copy->Copy(*cluster);
        ZevAffineMatrix identity;
        identity.SetIdentity();
        // The merged points are already in world space.
        copy->SetTransformMatrix(identity);
        int* copied = copy->GetControlPointIndices();
        for (int k = 0; copied && k < copy->GetControlPointIndicesCount(); ++k)
            copied[k] += offset;
        target->AddCluster(copy);
        lookup.Add(copy);
    }
}

// Gives the merged node one list with each distinct material once, and the merged mesh a polygon
// element pointing into it. The merged node must already carry its mesh.
void MergeMaterials(const ZevArray<ZevNode*>& nodes, ZevNode* merged)
{
    ZevMesh* mergedMesh = merged ? merged->GetMesh() : nullptr;
    if (!mergedMesh || nodes.IsEmpty())
        return;
    // A single node without materials cancels the whole step, before any element is made.
    for (ZevNode* node : nodes)
        if (node->GetMaterialCount() == 0)
            return;
    ZevArray<ZevSurfaceMaterial*> materials;
    for (ZevNode* node : nodes)
        for (int k = 0; k < node->GetMaterialCount(); ++k)
            if (materials.Find(node->GetMaterial(k)) < 0)
                materials.Add(node->GetMaterial(k));
    ZevLayerElementMaterial* element = mergedMesh->CreateElementMaterial();
    if (!element)
        return;
    element->SetMappingMode(LE::ByPolygon);
    element->SetReferenceMode(LE::IndexToDirect);
    auto& out = element->GetIndexArray();
    for (ZevNode* node : nodes) {
        // Position in the node's own list to position in the joint list. For the second node above
        // it is {1, 2}, so its index 1 becomes 2.
        ZevArray<int> remap;
        for (int k = 0; k < node->GetMaterialCount(); ++k)
            remap.Add(materials.Find(node->GetMaterial(k)));
        // Outside the node's list: no material rather than someone else's.
        auto remapped = [&remap](int index) { return index >= 0 && index < remap.GetCount() ? remap[index] : -1; };
        ZevMesh* mesh = node->GetMesh();
        ZevLayerElementMaterial* source = mesh ? mesh->GetElementMaterial(0) : nullptr;
        if (!source)
            continue;
        auto& indices = source->GetIndexArray();
        if (source->GetMappingMode() == LE::ByPolygon) {
            for (int k = 0; k < indices.GetCount(); ++k)
                out.Add(remapped(indices.GetAt(k)));
        } else if (source->GetMappingMode() == LE::AllSame) {
            // One index covered the whole source mesh; the merged element is per polygon, so the
            // value is repeated for each polygon. An empty index array gives -1.
            const int value = remapped(indices.GetCount() > 0 ? indices.GetAt(0) : -1);
            for (int p = 0; p < mesh->GetPolygonCount(); ++p)
                out.Add(value);
        }
    }
    // Attached in list order, because the indices written above are positions in that list. This
    // relies on the merged node having no materials yet, as in MergeMeshes.
    for (ZevSurfaceMaterial* material : materials)
        merged->AddMaterial(material);
}

// Normals are the only turned vectors here that may also be mapped by control point; tangents and
// binormals are merged only by corner or by polygon.
void MergeNormals(const ZevArray<ZevMesh*>& meshes, ZevMesh* merged)
{
    MergeStrictElement<ZevLayerElementNormal>(
        meshes, merged, {LE::ByControlPoint, LE::ByPolygonVertex, LE::ByPolygon},
        [](ZevMesh& mesh) { return mesh.GetElementNormal(0); },
        [](ZevMesh& mesh) { return mesh.CreateElementNormal(); }, MergeVectorTurner(meshes));
}

void MergeTangents(const ZevArray<ZevMesh*>& meshes, ZevMesh* merged)
{
    MergeStrictElement<ZevLayerElementTangent>(
        meshes, merged, {LE::ByPolygonVertex, LE::ByPolygon}, [](ZevMesh& mesh) { return mesh.GetElementTangent(0); },
        [](ZevMesh& mesh) { return mesh.CreateElementTangent(); }, MergeVectorTurner(meshes));
}

void MergeBinormals(const ZevArray<ZevMesh*>& meshes, ZevMesh* merged)
{
    MergeStrictElement<ZevLayerElementBinormal>(
        meshes, merged, {LE::ByPolygonVertex, LE::ByPolygon},
        [](ZevMesh& mesh) { return mesh.GetElementBinormal(0); },
        [](ZevMesh& mesh) { return mesh.CreateElementBinormal(); }, MergeVectorTurner(meshes));
}

void MergePolygonGroups(const ZevArray<ZevMesh*>& meshes, ZevMesh* merged)
{
    MergeStrictElement<ZevLayerElementPolygonGroup>(
        meshes, merged, {LE::ByPolygonVertex, LE::ByPolygon},
        [](ZevMesh& mesh) { return mesh.GetElementPolygonGroup(0); },
        [](ZevMesh& mesh) { return mesh.CreateElementPolygonGroup(); }, KeepMergeValue<int>);
}

// Mapping by edge is accepted besides by polygon; the values are copied without conversion.
void MergeSmoothing(const ZevArray<ZevMesh*>& meshes, ZevMesh* merged)
{
    MergeStrictElement<ZevLayerElementSmoothing>(
        meshes, merged, {LE::ByPolygon, LE::ByEdge}, [](ZevMesh& mesh) { return mesh.GetElementSmoothing(0); },
        [](ZevMesh& mesh) { return mesh.CreateElementSmoothing(); }, KeepMergeValue<int>);
}

void MergeVertexColors(const ZevArray<ZevMesh*>& meshes, ZevMesh* merged)
{
    MergeStrictElement<ZevLayerElementVertexColor>(
        meshes, merged, {LE::ByPolygonVertex, LE::ByPolygon},
        [](ZevMesh& mesh) { return mesh.GetElementVertexColor(0); },
        [](ZevMesh& mesh) { return mesh.CreateElementVertexColor(); }, KeepMergeValue<ZevColor>);
}

// Merges the first UV set only, and only if each mesh has one in index-to-direct mode with the
// same mapping. Unlike the other layers it keeps the index array, so corners that shared a UV
// value still share it.
void MergeUVs(const ZevArray<ZevMesh*>& meshes, ZevMesh* merged)
{
    if (!merged || meshes.IsEmpty())
        return;
    int mapping = -1;
    for (ZevMesh* mesh : meshes) {
        ZevLayerElementUV* uv = mesh->GetElementUV(0, 0);
        if (!uv || uv->GetReferenceMode() != LE::IndexToDirect ||
            (mapping != -1 && uv->GetMappingMode() != mapping))
            return;
        mapping = uv->GetMappingMode();
    }
    if (mapping != LE::ByControlPoint && mapping != LE::ByPolygonVertex)
        return;
    ZevLayerElementUV* out = merged->CreateElementUV("MergedUVSet0", LE::TextureDiffuse);
    if (!out)
        return;
    out->SetMappingMode(static_cast<LE::EMappingMode>(mapping));
    out->SetReferenceMode(LE::IndexToDirect);
    auto& values = out->GetDirectArray();
    auto& indices = out->GetIndexArray();
    for (ZevMesh* mesh : meshes) {
        ZevLayerElementUV& uv = *mesh->GetElementUV(0, 0);
        auto& sourceValues = uv.GetDirectArray();
        auto& sourceIndices = uv.GetIndexArray();
        // Taken before this mesh's values are added, so it is the position of its first value. If
        // 4 values came before, its index 2 becomes 6.
        const int base = values.GetCount();
        const int valueCount = sourceValues.GetCount();
        for (int k = 0; k < valueCount; ++k)
            values.Add(sourceValues.GetAt(k));
        const int count = MergeMappedCount(*mesh, mapping);
        // Runs over the mapped count, not the index array's length, so a short index array is
        // padded with -1 and the next mesh still starts at its own first corner.
        for (int k = 0; k < count; ++k) {
            const int index = k < sourceIndices.GetCount() ? sourceIndices.GetAt(k) : -1;
            // An unmapped corner stays unmapped instead of pointing into the previous mesh's UVs.
            indices.Add(index >= 0 && index < valueCount ? base + index : -1);
        }
    }
}

// Edges of a mesh without crease data get 0.0, no crease.
void MergeEdgeCrease(const ZevArray<ZevMesh*>& meshes, ZevMesh* merged)
{
    MergeLenientElement<ZevLayerElementCrease>(
        meshes, merged, {LE::ByEdge}, [](ZevMesh& mesh) { return mesh.GetElementEdgeCrease(0); },
        [](ZevMesh& mesh) { return mesh.CreateElementEdgeCrease(); }, 0.0);
}

// Polygons of a mesh without hole data count as ordinary ones, not holes.
void MergeHoles(const ZevArray<ZevMesh*>& meshes, ZevMesh* merged)
{
    MergeLenientElement<ZevLayerElementHole>(
        meshes, merged, {LE::ByPolygon}, [](ZevMesh& mesh) { return mesh.GetElementHole(0); },
        [](ZevMesh& mesh) { return mesh.CreateElementHole(); }, false);
}

// The default is true, so a mesh without visibility data stays visible when another one brings the
// element in.
void MergeVisibility(const ZevArray<ZevMesh*>& meshes, ZevMesh* merged)
{
    MergeLenientElement<ZevLayerElementVisibility>(
        meshes, merged, {LE::ByPolygonVertex, LE::ByPolygon, LE::ByEdge},
        [](ZevMesh& mesh) { return mesh.GetElementVisibility(0); },
        [](ZevMesh& mesh) { return mesh.CreateElementVisibility(); }, true);
}

void MergeUserData(const ZevArray<ZevMesh*>&, ZevMesh*) {}

// Returns the new node, or null for an empty list, a node without a mesh, too many points or a
// failed creation. The source nodes and meshes are only read. The result is created in the given
// container.
ZevNode* ZevGeometryConverter::MergeMeshes(const ZevArray<ZevNode*>& nodes, const char* name, ZevObject* container)
{
    if (nodes.IsEmpty())
        return nullptr;
    // Every node checked before anything is made, so a refusal leaves
    // nothing behind in the container.
    ZevArray<ZevMesh*> meshes;
    int64_t total = 0;
    for (ZevNode* node : nodes) {
        ZevMesh* mesh = node ? node->GetMesh() : nullptr;
        if (!mesh)
            return nullptr;
        meshes.Add(mesh);
        total += mesh->GetControlPointsCount();
    }
    // Offsets and point numbers are int, so a larger total, summed in 64 bits, is refused rather
    // than narrowed below.
    if (total > INT_MAX)
        return nullptr;
    ZevNode* node = ZevNode::Create(container, name);
    ZevMesh* merged = ZevMesh::Create(container, "");
    if (!node || !merged) {
        // Either object may have been made without the other; the one that exists is destroyed so
        // nothing half built remains.
        if (node)
            node->Destroy();
        if (merged)
            merged->Destroy();
        return nullptr;
    }
    // Attached early because MergeMaterials reaches the merged mesh through its node.
    node->AddNodeAttribute(merged);
    // Sized once for all meshes, since MergeControlPoints writes in place and rejects whatever
    // would pass the end.
    merged->InitControlPoints(static_cast<int>(total));
    int offset = 0;
    for (int n = 0; n < nodes.GetCount(); ++n) {
        ZevMesh* mesh = meshes[n];
        MergeControlPoints(nodes[n], merged, offset);
        MergePolygons(mesh, merged, offset);
        for (int k = 0; k < mesh->GetMeshEdgeCount(); ++k) {
            int start = -1, end = -1;
            mesh->GetMeshEdgeVertices(k, start, end);
            // An edge whose vertices were not both found is not added; the others are shifted like
            // the polygon corners.
            if (start >= 0 && end >= 0)
                merged->AddMeshEdgeIndex(offset + start, offset + end, false);
        }
        if (mesh->GetDeformerCount(ZevDeformer::eSkin) > 0)
            MergeSkin(mesh, merged, offset, container);
        // Advances only after the points, polygons, edges and skin of this mesh are done, as they
        // all number its points from the same offset.
        offset += mesh->GetControlPointsCount();
    }
    MergeMaterials(nodes, node);
    MergeNormals(meshes, merged);
    MergeSmoothing(meshes, merged);
    MergeUVs(meshes, merged);
    MergeVertexColors(meshes, merged);
    MergeTangents(meshes, merged);
    MergeBinormals(meshes, merged);
    MergePolygonGroups(meshes, merged);
    MergeEdgeCrease(meshes, merged);
    MergeHoles(meshes, merged);
    MergeVisibility(meshes, merged);
    MergeUserData(meshes, merged);
    return node;
}
