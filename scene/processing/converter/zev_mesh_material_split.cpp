// Splitting a mesh into one mesh per material its polygons use: each
// sub-mesh holds its polygons over its own compacted control points, the
// layer values corner by corner, and re-indexed skins and blend shapes.

#include "scene/core/zev_alloc.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_polygon_materials.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/converter/zev_geometry_converter.h"

#include <cstdio>
#include <new>

namespace {

// One record per corner copied into a sub-mesh, kept so that FilterShapeTarget can later replay
// the same copies for the normals of each blend shape target, in the same order and with the same
// arguments as DistributePolygons used for the mesh.
struct SplitCorner {
    int polygon;
    int controlPoint;
    // Running corner number over the whole source mesh, not within the polygon: after a polygon of
    // 4 corners, corner 1 of the next one is 5.
    int polygonVertex;
    // Whether the sub-mesh already held the control point when this corner was copied; false for
    // the first corner on a point, true for later ones.
    bool existed;
};

// One material's sub-mesh with its control-point maps (dense: -1 where a
// source point is not used) and the corners copied into it.
struct MaterialSlot {
    // While this stays false, mesh stays null, so loops over the slots must test it before
    // touching mesh.
    bool used = false;
    ZevMesh* mesh = nullptr;
    // One entry per source control point, all filled with -1 before DistributePolygons runs. If
    // the first polygon uses points 7, 2 and 9, then toSub[7] is 0, toSub[2] is 1, toSub[9] is 2,
    // and toSource is {7, 2, 9}.
    ZevArray<int> toSub;
    ZevArray<int> toSource;
    ZevArray<SplitCorner> corners;
};

// Owns its slots: the array type moves bytes and runs no destructors.
class MaterialSlots {
public:
    MaterialSlots() = default;
    // The slots are freed through raw pointers, so a copy would release them twice.
    MaterialSlots(const MaterialSlots&) = delete;
    MaterialSlots& operator=(const MaterialSlots&) = delete;
    ~MaterialSlots()
    {
        // Add builds each slot with placement new in a ZevMalloc block, so the destructor has to
        // be called by hand, to release the slot's arrays, before the block is freed.
        for (MaterialSlot* slot : mSlots) {
            slot->~MaterialSlot();
            ZevFree(slot);
        }
    }

    // Appends one unused slot. On false, whether the block or the list entry could not be had, the
    // slot is undone and the count is unchanged.
    bool Add()
    {
        void* block = ZevMalloc(sizeof(MaterialSlot));
        if (!block)
            return false;
        if (mSlots.Add(new (block) MaterialSlot()) < 0) {
            static_cast<MaterialSlot*>(block)->~MaterialSlot();
            ZevFree(block);
            return false;
        }
        return true;
    }
    int GetCount() const { return mSlots.GetCount(); }
    // The list holds pointers, so a reference obtained here stays good when more slots are added.
    MaterialSlot& operator[](int index) { return *mSlots[index]; }

private:
    ZevArray<MaterialSlot*> mSlots;
};

// Counts the layers that carry a material element; SplitMeshByMaterial refuses a geometry with
// more than one.
int MaterialLayerCount(ZevGeometry& geometry)
{
    int count = 0;
    for (int layer = 0; layer < geometry.GetLayerCount(); ++layer)
        if (geometry.GetLayer(layer)->GetMaterials())
            ++count;
    return count;
}

// Keeps the (index, weight) pairs whose source point the slot holds,
// re-indexed; the lists are overwritten through the setter.
template <typename Deformer>
void FilterPointWeights(const int* indices, const double* weights, int count, const MaterialSlot& slot,
                        Deformer& target, int* (Deformer::*targetIndices)() const,
                        double* (Deformer::*targetWeights)() const)
{
    // Collected in full before the target is touched, since the kept count sizes its lists. With
    // indices {4, 7, 9} and toSub giving -1, 0 and 3 for them, the target ends with {0, 3} and the
    // weights of 7 and 9.
    ZevArray<int> keptIndices;
    ZevArray<double> keptWeights;
    // A missing list on the source side skips the loop, which leaves the target with a count of
    // zero.
    for (int k = 0; indices && weights && k < count; ++k) {
        const int source = indices[k];
        if (source < 0 || source >= slot.toSub.GetCount() || slot.toSub[source] < 0)
            continue;
        keptIndices.Add(slot.toSub[source]);
        keptWeights.Add(weights[k]);
    }
    // The count has to be set before the pointers are fetched, because resizing can move the
    // lists.
    target.SetControlPointCount(keptIndices.GetCount());
    int* outIndices = (target.*targetIndices)();
    double* outWeights = (target.*targetWeights)();
    for (int k = 0; outIndices && outWeights && k < keptIndices.GetCount(); ++k) {
        outIndices[k] = keptIndices[k];
        outWeights[k] = keptWeights[k];
    }
}

// Filters the skin's own blend weights and then the weights of each cluster. A cluster left
// without points is kept, so cluster positions still match those of the source.
void FilterSkin(ZevSkin& source, ZevSkin& target, const MaterialSlot& slot)
{
    FilterPointWeights(source.GetControlPointIndices(), source.GetControlPointBlendWeights(),
                       source.GetControlPointIndicesCount(), slot, target, &ZevSkin::GetControlPointIndices,
                       &ZevSkin::GetControlPointBlendWeights);
    for (int c = 0; c < source.GetClusterCount(); ++c) {
        ZevCluster* from = source.GetCluster(c);
        ZevCluster* to = target.GetCluster(c);
        if (from && to)
            FilterPointWeights(from->GetControlPointIndices(), from->GetControlPointWeights(),
                               from->GetControlPointIndicesCount(), slot, *to, &ZevCluster::GetControlPointIndices,
                               &ZevCluster::GetControlPointWeights);
    }
}

// Drops the normal values but keeps the element with its modes, ready to be filled again corner by
// corner. The index array is only touched in the mode that uses one.
void EmptyLayerZeroNormals(ZevShape& shape)
{
    ZevLayer* layer = shape.GetLayerCount() > 0 ? shape.GetLayer(0) : nullptr;
    ZevLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
    if (!normals)
        return;
    normals->GetDirectArray().Clear();
    if (normals->GetReferenceMode() == ZevLayerElement::IndexToDirect)
        normals->GetIndexArray().Clear();
}

// Rebuilds a cloned target shape over the sub-mesh's points. Needs DistributePolygons to have
// finished, since it relies on the complete maps and corner list of the slot.
void FilterShapeTarget(ZevGeometryConverter& converter, ZevShape& source, ZevShape& target, const MaterialSlot& slot)
{
    target.Reset();
    const int count = slot.mesh->GetControlPointsCount();
    target.InitControlPoints(count);
    for (int v = 0; v < count; ++v) {
        const int from = slot.toSource[v];
        // A shape may hold fewer points than its mesh; such a point keeps what InitControlPoints
        // gave it.
        if (from < source.GetControlPointsCount())
            target.SetControlPointAt(source.GetControlPointAt(from), v);
    }
    EmptyLayerZeroNormals(target);
    for (const SplitCorner& corner : slot.corners)
        converter.CopySplitNormal(&target, &source, corner.polygon, corner.controlPoint, corner.polygonVertex,
                                  corner.existed, false);
    // The shape's own list of point indices goes through the same map; points outside this slot
    // are left out.
    const int* indices = source.GetControlPointIndices();
    for (int k = 0; indices && k < source.GetControlPointIndicesCount(); ++k)
        if (indices[k] >= 0 && indices[k] < slot.toSub.GetCount() && slot.toSub[indices[k]] >= 0)
            target.AddControlPointIndex(slot.toSub[indices[k]]);
}

// Pairs channels and their target shapes by position, skipping a pair when either side is missing.
void FilterBlendShape(ZevGeometryConverter& converter, ZevBlendShape& source, ZevBlendShape& target,
                      const MaterialSlot& slot)
{
    for (int c = 0; c < source.GetBlendShapeChannelCount(); ++c) {
        ZevBlendShapeChannel* from = source.GetBlendShapeChannel(c);
        ZevBlendShapeChannel* to = target.GetBlendShapeChannel(c);
        if (!from || !to)
            continue;
        for (int t = 0; t < from->GetTargetShapeCount(); ++t) {
            ZevShape* sourceShape = from->GetTargetShape(t);
            ZevShape* targetShape = to->GetTargetShape(t);
            if (sourceShape && targetShape)
                FilterShapeTarget(converter, *sourceShape, *targetShape, slot);
        }
    }
}

// The sub-mesh's clones of the node geometry's deformers re-indexed
// through the slot's map, position by position against the source mesh's.
void ConvertSplitDeformers(ZevGeometryConverter& converter, ZevMesh& source, ZevGeometry& nodeGeometry,
                           MaterialSlot& slot, ZevScene* scene)
{
    // The clones must exist before the loop, which looks them up by position. Deformers that are
    // neither skin nor blend shape stay as the copy made them.
    slot.mesh->CopyDeformers(nodeGeometry);
    for (int j = 0; j < source.GetDeformerCount(); ++j) {
        ZevDeformer* from = source.GetDeformer(j);
        ZevDeformer* to = slot.mesh->GetDeformer(j);
        if (!from || !to)
            continue;
        if (ZevSkin* skin = ZevSkin::Cast(from)) {
            if (ZevSkin* targetSkin = ZevSkin::Cast(to))
                FilterSkin(*skin, *targetSkin, slot);
        } else if (ZevBlendShape* blendShape = ZevBlendShape::Cast(from)) {
            if (ZevBlendShape* targetBlendShape = ZevBlendShape::Cast(to))
                FilterBlendShape(converter, *blendShape, *targetBlendShape, slot);
        }
    }
    converter.CopyDeformPercentAnimation(scene, &source, slot.mesh);
}

// Hands each source polygon to the slot of its material in one pass, growing the slot's points and
// maps on the way. Each slot that a polygon can reach must already have its mesh and a filled
// toSub.
void DistributePolygons(ZevGeometryConverter& converter, ZevMesh& source, const ZevPolygonMaterials& materials,
                        MaterialSlots& slots)
{
    const int slotCount = slots.GetCount();
    const int pointCount = source.GetControlPointsCount();
    const ZevVector4* points = source.GetControlPoints();
    int polygonVertex = 0;
    for (int p = 0; p < source.GetPolygonCount(); ++p) {
        int index = materials.OfEntry(p);
        // Entries without a valid material go to the last slot, which SplitMeshByMaterial adds for
        // them: with 3 materials, -1 and 9 both land in slot 3.
        if (index < 0 || index >= slotCount)
            index = slotCount - 1;
        MaterialSlot& slot = slots[index];
        ZevMesh& sub = *slot.mesh;
        sub.BeginPolygon(-1, -1, -1, false);
        bool existed = false;
        // polygonVertex advances in the loop header, so a corner skipped for a bad point is still
        // counted and later corners keep their source numbers.
        for (int c = 0; c < source.GetPolygonSize(p); ++c, ++polygonVertex) {
            const int point = source.GetPolygonVertex(p, c);
            if (point < 0 || point >= pointCount)
                continue;
            // Must be read before the point is entered in the map, or each corner would count as
            // already present.
            existed = slot.toSub[point] >= 0;
            if (!existed) {
                // The new number is the current point count, so the mesh's points, toSub and
                // toSource grow in step.
                const int added = sub.GetControlPointsCount();
                slot.toSub[point] = added;
                slot.toSource.Add(point);
                sub.SetControlPointAt(points[point], added);
            }
            sub.AddPolygon(slot.toSub[point], -1);
            converter.CopySplitElementValues(&sub, &source, p, c, polygonVertex, existed, false);
            slot.corners.Add(SplitCorner{p, point, polygonVertex, existed});
        }
        sub.EndPolygon();
        // The corner copies above pass false as the last argument; this single call per polygon
        // passes true.
        converter.CopySplitElementValues(&sub, &source, p, 0, 0, existed, true);
    }
}

} // namespace

bool ZevGeometryConverter::SplitSceneMeshesByMaterial(ZevScene* scene, bool replace)
{
    if (!scene)
        return false;
    const ZevCriteria meshes = ZevCriteria::ObjectType(ZevMesh::ClassId);
    // Gathered before any split, because splitting creates meshes and, with replace, destroys
    // them, which would disturb a walk over the live objects.
    ZevArray<ZevMesh*> collected;
    for (int i = 0; i < scene->GetRootProperty().GetSrcObjectCount(meshes); ++i)
        collected.Add(static_cast<ZevMesh*>(scene->GetRootProperty().GetSrcObject(meshes, i)));
    bool result = true;
    for (ZevMesh* mesh : collected)
        result = SplitMeshByMaterial(mesh, replace) && result;
    return result;
}

// Returns true also when there is nothing to split. False means no usable node geometry, more than
// one material layer, or a slot that could not be allocated; all of these are found before any
// mesh is made.
bool ZevGeometryConverter::SplitMeshByMaterial(ZevMesh* mesh, bool replace)
{
    ZevNode* node = mesh ? mesh->GetNode(0) : nullptr;
    ZevGeometry* nodeGeometry = node ? node->GetGeometry() : nullptr;
    if (!nodeGeometry || MaterialLayerCount(*nodeGeometry) > 1)
        return false;
    ZevLayerElementMaterial* materials =
        nodeGeometry->GetLayerCount() > 0 ? nodeGeometry->GetLayer(0)->GetMaterials() : nullptr;
    if (!materials || materials->GetMappingMode() != ZevLayerElement::ByPolygon)
        return true;
    MaterialSlots slots;
    const int materialCount = node->GetMaterialCount();
    // Slot k stands for material k of the node, used or not, so slot numbers can serve as material
    // indices later.
    for (int k = 0; k < materialCount; ++k)
        if (!slots.Add())
            return false;
    // Slots are the node's numbers of the materials the entries name
    // through the element's own array, whatever its order.
    const ZevPolygonMaterials polygonMaterials(materials, *node);
    bool invalidSlot = false;
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
        const int index = polygonMaterials.OfEntry(p);
        if (index >= 0 && index < materialCount) {
            slots[index].used = true;
        } else if (!invalidSlot) {
            // At most one extra slot is added, shared by all invalid entries.
            invalidSlot = true;
            if (!slots.Add())
                return false;
            slots[slots.GetCount() - 1].used = true;
        }
    }
    // Tests the slots, not how many are used: a node with two materials of which one is used still
    // gets a single new sub-mesh.
    if (slots.GetCount() <= 1)
        return true;
    const bool hadTangents = nodeGeometry->GetLayer(0)->GetTangents() != nullptr;

    // A copy of the node list, since attaching sub-meshes and removing the mesh below change the
    // connections being walked.
    ZevArray<ZevNode*> users;
    for (int i = 0; i < mesh->GetNodeCount(); ++i)
        users.Add(mesh->GetNode(i));
    for (int k = 0; k < slots.GetCount(); ++k) {
        MaterialSlot& slot = slots[k];
        if (!slot.used)
            continue;
        char name[512];
        // A node named Chair gives Chair_Material2 for slot 2. Names too long for the buffer are
        // cut, still terminated.
        std::snprintf(name, sizeof(name), "%s_Material%d", node->GetName(), k);
        slot.mesh = ZevMesh::Create(GetManager(), name);
        for (ZevNode* user : users)
            user->AddNodeAttribute(slot.mesh);
        PrepareSplitLayers(slot.mesh, mesh);
        if (ZevLayerElementMaterial* subMaterials = slot.mesh->GetLayer(0)->GetMaterials()) {
            subMaterials->GetIndexArray().Clear();
            // The extra slot of invalid indices refers to no material.
            const bool extra = invalidSlot && k == slots.GetCount() - 1;
            // One index is enough because all polygons of the sub-mesh share the material. It
            // stays k, as the sub-mesh hangs on the same node and so sees the same material list.
            subMaterials->GetIndexArray().Add(extra ? -1 : k);
        }
        for (int point = 0; point < mesh->GetControlPointsCount(); ++point)
            slot.toSub.Add(-1);
    }
    DistributePolygons(*this, *mesh, polygonMaterials, slots);

    ZevScene* scene = ZevScene::Cast(node->GetScene());
    for (int k = 0; k < slots.GetCount(); ++k) {
        MaterialSlot& slot = slots[k];
        if (!slot.used)
            continue;
        // Every UV set of the sub-mesh gets its tangents, not only the first.
        if (hadTangents)
            slot.mesh->GenerateTangentsDataForAllUVSets(false);
        // Has to follow DistributePolygons, which fills the maps, and precede the removal below,
        // which takes the source blend shapes away.
        ConvertSplitDeformers(*this, *mesh, *nodeGeometry, slot, scene);
    }
    if (replace) {
        for (ZevNode* user : users) {
            user->RemoveNodeAttribute(mesh);
            // Removing the mesh shifts the node's attributes, so the default index is set back to
            // the first one.
            user->DefaultAttributeIndex.Set(0);
        }
        RemoveBlendShapes(mesh, true);
        mesh->Destroy();
    }
    return true;
}
