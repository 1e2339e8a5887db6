/*
 * Turns a NURBS surface or a patch into a triangle mesh by sampling it on a regular grid.
 * TessellateSurfaceGrid is the core: it sets up an evaluator for the surface's class, lets it
 * write points and normals straight into a new mesh, samples the blend-shape targets with the same
 * evaluator when asked, and builds the triangles last. The weights recorded on the way let the
 * converter methods at the end carry a skin over or attach the mesh to a node. Sizes are worked
 * out in 64 bits and checked before they are narrowed to int.
 */
#include "scene/processing/converter/zev_surface_tessellation.h"

#include "scene/core/zev_alloc.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/geometry/zev_patch.h"
#include "scene/geometry/zev_shape.h"
#include "scene/model/zev_node.h"
#include "scene/processing/converter/zev_geometry_converter.h"
#include "scene/processing/converter/zev_nurbs_surface_evaluator.h"
#include "scene/processing/converter/zev_surface_evaluator.h"
#include "scene/processing/zev_weighted_mapping.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace {

using LE = ZevLayerElement;

// The evaluator of one surface and the temporary arrays it reads.
struct TessellationSampler {
    ZevSurfaceEvaluator* evaluator = nullptr;
    // Both arrays stay null for a patch. The NURBS evaluator keeps being used with these pointers
    // after set-up, so they must live as long as it does.
    double* weights = nullptr;
    double* weightedPoints = nullptr;
    int uCount = 0;
    int vCount = 0;

    TessellationSampler() = default;
    TessellationSampler(const TessellationSampler&) = delete;
    TessellationSampler& operator=(const TessellationSampler&) = delete;
    ~TessellationSampler()
    {
        // The evaluator goes first, while the arrays it was given still exist.
        if (evaluator)
            evaluator->Destroy();
        ZevFree(weights);
        ZevFree(weightedPoints);
    }
};

// Multiplies in 64 bits, so the range test sees the true product: 4 by 3 gives 12, while
// 1073741824 by 2 gives 2147483648, one past INT_MAX, and is refused with scaled left untouched.
bool ScaledStep(int step, int factor, int& scaled)
{
    const int64_t value = static_cast<int64_t>(step) * factor;
    if (value < 0 || value > INT_MAX)
        return false;
    scaled = static_cast<int>(value);
    return true;
}

// Extra points are accepted, missing ones are not: a 4 by 5 grid needs at least 20. Success also
// proves that uCount * vCount fits an int, which callers rely on when they multiply the two later.
bool GridFitsPoints(int uCount, int vCount, int pointCount)
{
    return uCount > 0 && vCount > 0 && static_cast<int64_t>(uCount) * vCount <= pointCount;
}

bool AllFinite(const double* values, int count)
{
    for (int k = 0; k < count; ++k)
        if (!std::isfinite(values[k]))
            return false;
    return true;
}

// Every test comes before the evaluator is made, so a refused patch leaves the sampler empty. The
// patch's type values are handed on unchanged as the evaluator's type codes.
bool SetUpPatchSampler(ZevPatch& patch, int factor, TessellationSampler& sampler)
{
    const int uType = patch.GetPatchUType();
    const int vType = patch.GetPatchVType();
    int uStep = 0, vStep = 0;
    if (uType < ZevPatch::eBezier || uType > ZevPatch::eLinear || vType < ZevPatch::eBezier ||
        vType > ZevPatch::eLinear || !ScaledStep(patch.GetUStep(), factor, uStep) ||
        !ScaledStep(patch.GetVStep(), factor, vStep) ||
        !GridFitsPoints(patch.GetUCount(), patch.GetVCount(), patch.GetControlPointsCount()))
        return false;
    sampler.uCount = patch.GetUCount();
    sampler.vCount = patch.GetVCount();
    sampler.evaluator = CreatePatchEvaluator(uType, vType);
    sampler.evaluator->SetUClosed(patch.GetUClosed());
    sampler.evaluator->SetVClosed(patch.GetVClosed());
    // Steps must be set after creation, because choosing a patch type puts the step back to 4.
    sampler.evaluator->SetUStep(uStep);
    sampler.evaluator->SetVStep(vStep);
    // The evaluator reads the patch's own points without owning them, so the patch must stay alive
    // and unchanged while sampling.
    sampler.evaluator->SetControlPoints(patch.GetControlPoints(), sampler.uCount, sampler.vCount);
    return true;
}

// A "Periodic" direction wraps; "Closed" and "Open" are sampled in the
// open layout, which never reads past their knots.
bool NurbsDirectionFits(int count, int order, int form, const double* knots, int storedKnots)
{
    if (order < 2 || order > 4 || count < order || !knots)
        return false;
    // With 8 control points of order 4, a periodic direction needs 8 + 8 - 1 = 15 knots and any
    // other form 8 + 4 = 12.
    const int64_t needed = form == ZevNurbs::ePeriodic ? static_cast<int64_t>(count) + 2 * order - 1
                                                       : static_cast<int64_t>(count) + order;
    // The length test runs first, so AllFinite never reads past the stored knots and the cast to
    // int cannot lose anything.
    return needed <= storedKnots && AllFinite(knots, static_cast<int>(needed));
}

// Prepares the rational case: the weights are gathered from the fourth component of the control
// points into an array of their own, and a second array with three doubles per control point is
// allocated for the evaluator but not filled here.
bool SetUpNurbsSampler(ZevNurbs& nurbs, int factor, TessellationSampler& sampler)
{
    int uStep = 0, vStep = 0;
    const int uCount = nurbs.GetUCount();
    const int vCount = nurbs.GetVCount();
    if (!ScaledStep(nurbs.GetUStep(), factor, uStep) || !ScaledStep(nurbs.GetVStep(), factor, vStep) ||
        !GridFitsPoints(uCount, vCount, nurbs.GetControlPointsCount()) ||
        !NurbsDirectionFits(uCount, nurbs.GetUOrder(), nurbs.GetNurbsUType(), nurbs.GetUKnotVector(),
                            nurbs.GetUKnotStoredCount()) ||
        !NurbsDirectionFits(vCount, nurbs.GetVOrder(), nurbs.GetNurbsVType(), nurbs.GetVKnotVector(),
                            nurbs.GetVKnotStoredCount()))
        return false;
    const int points = uCount * vCount;
    const ZevVector4* controlPoints = nurbs.GetControlPoints();
    sampler.weights = static_cast<double*>(ZevMalloc(sizeof(double) * static_cast<size_t>(points)));
    sampler.weightedPoints = static_cast<double*>(ZevMalloc(sizeof(double) * 3 * static_cast<size_t>(points)));
    for (int k = 0; k < points; ++k)
        sampler.weights[k] = controlPoints[k][3];
    // The arrays already belong to the sampler, so its destructor frees them on this early return.
    if (!AllFinite(sampler.weights, points))
        return false;
    sampler.uCount = uCount;
    sampler.vCount = vCount;
    ZevNurbsSurfaceEvaluator* evaluator = CreateNurbsEvaluator(nurbs.GetUOrder(), nurbs.GetVOrder());
    sampler.evaluator = evaluator;
    // Only a periodic form counts as closed. The same flag later decides whether BuildGridPolygons
    // adds wrap cells, so sampling and triangles agree.
    evaluator->SetUClosed(nurbs.GetNurbsUType() == ZevNurbs::ePeriodic);
    evaluator->SetVClosed(nurbs.GetNurbsVType() == ZevNurbs::ePeriodic);
    evaluator->SetUStep(uStep);
    evaluator->SetVStep(vStep);
    evaluator->SetControlPoints(nurbs.GetControlPoints(), uCount, vCount);
    evaluator->SetArray(ZevNurbsSurfaceEvaluator::eUKnots, nurbs.GetUKnotVector());
    evaluator->SetArray(ZevNurbsSurfaceEvaluator::eVKnots, nurbs.GetVKnotVector());
    evaluator->SetArray(ZevNurbsSurfaceEvaluator::eWeights, sampler.weights);
    evaluator->SetArray(ZevNurbsSurfaceEvaluator::eWeightedPoints, sampler.weightedPoints);
    return true;
}

// Cells of the grid, wrap cells included; false beyond the int range of
// the corners (six per cell) or the UVs (four per cell).
bool GridCellCount(int uPoints, int vPoints, bool uClosed, bool vClosed, int64_t& cells)
{
    // A grid of 5 by 4 points has 4 * 3 = 12 cells when open and 5 * 3 = 15 when U is closed, as
    // the last column then joins the first.
    cells = static_cast<int64_t>(uPoints - 1 + (uClosed ? 1 : 0)) * (vPoints - 1 + (vClosed ? 1 : 0));
    // Six corners per cell is the tighter limit, so passing it covers the four UVs as well.
    return cells >= 0 && cells * 6 <= INT_MAX;
}

// Points the evaluator at the geometry's points and layer-0 normals (sized
// to the grid), evaluates and checks that every value is finite.
bool EvaluateIntoGeometry(ZevGeometryConverter& converter, ZevSurfaceEvaluator& evaluator, ZevGeometryBase& target,
                          int pointCount, ZevWeightedMapping* mapping)
{
    // Points and normals get their final size before any pointer to them is taken, since the
    // evaluator writes through raw pointers.
    target.InitControlPoints(pointCount);
    target.InitNormals();
    // The evaluator writes only x, y and z, so the fourth components are set to 1 here.
    converter.ResetControlPointWeights(&target);
    converter.ResetNormalWeights(&target);
    ZevLayerElementArrayTemplate<ZevVector4>* normals = nullptr;
    if (!target.GetNormals(&normals) || !normals)
        return false;
    ZevVector4* normalValues = normals->GetLocked(ZevLayerElementArray::LockReadWrite);
    if (!normalValues)
        return false;
    evaluator.SetPointBuffer(target.GetControlPoints());
    evaluator.SetNormalBuffer(normalValues);
    // A negative answer means some point could not be evaluated; 0 is a normal result without a
    // mapping.
    bool sound = evaluator.Evaluate(mapping) >= 0;
    if (sound) {
        const ZevVector4* points = target.GetControlPoints();
        for (int k = 0; k < pointCount && sound; ++k)
            for (int axis = 0; axis < 3; ++axis)
                sound = sound && std::isfinite(points[k][axis]) && std::isfinite(normalValues[k][axis]);
    }
    normals->Release(&normalValues);
    // The evaluator may be used again for the next shape, so it must not keep pointers into this
    // geometry.
    evaluator.SetPointBuffer(nullptr);
    evaluator.SetNormalBuffer(nullptr);
    return sound;
}

// Takes the first diffuse UV element found in any layer, which may have come over with the
// surface's layers, and otherwise creates one in layer 0, making that layer if the mesh has none.
ZevLayerElementUV* GridUVElement(ZevMesh& mesh)
{
    for (int layer = 0; layer < mesh.GetLayerCount(); ++layer)
        if (ZevLayerElementUV* uv = mesh.GetLayer(layer)->GetUVs(LE::TextureDiffuse))
            return uv;
    if (mesh.GetLayerCount() == 0)
        mesh.CreateLayer();
    ZevLayer* first = mesh.GetLayer(0);
    if (!first)
        return nullptr;
    ZevLayerElementUV* uv = ZevLayerElementUV::Create(&mesh, "");
    first->SetUVs(uv, LE::TextureDiffuse);
    return uv;
}

} // namespace

// The result has layers and pivot but no sampled points yet; EvaluateIntoGeometry supplies those.
// The caller has to destroy the mesh if a later step fails.
ZevMesh* ZevGeometryConverter::CreateMeshForSurface(ZevGeometry* surface)
{
    if (!surface)
        return nullptr;
    ZevMesh* mesh = ZevMesh::Create(GetManager(), "");
    if (!mesh)
        return nullptr;
    mesh->CopyLayers(*surface);
    mesh->CopyPivot(*surface);
    return mesh;
}

void ZevGeometryConverter::ResetControlPointWeights(ZevGeometryBase* geometry)
{
    if (!geometry)
        return;
    ZevVector4* points = geometry->GetControlPoints();
    const int count = geometry->GetControlPointsCount();
    for (int k = 0; k < count; ++k)
        points[k][3] = 1.0;
}

// Treats only the first layer that has normals and then returns; normals in later layers keep
// their values.
void ZevGeometryConverter::ResetNormalWeights(ZevGeometryBase* geometry)
{
    if (!geometry)
        return;
    for (int layer = 0; layer < geometry->GetLayerCount(); ++layer) {
        ZevLayerElementNormal* normals = geometry->GetLayer(layer)->GetNormals();
        if (!normals)
            continue;
        ZevLayerElementArrayTemplate<ZevVector4>& values = normals->GetDirectArray();
        const int count = values.GetCount();
        ZevVector4* data = values.GetLocked(ZevLayerElementArray::LockReadWrite);
        if (!data)
            return;
        for (int k = 0; k < count; ++k)
            data[k][3] = 1.0;
        values.Release(&data);
        return;
    }
}

// Appends two triangles per cell, counting on from the UVs and polygon corners already there. Each
// cell gets four UV values of its own, and the UV index array keeps one entry per polygon corner,
// in the order the corners are added.
void ZevGeometryConverter::BuildGridPolygons(ZevMesh* mesh, ZevSurfaceEvaluator* evaluator, int uPoints,
                                             int vPoints, bool flip)
{
    if (!mesh || !evaluator || uPoints <= 0 || vPoints <= 0)
        return;
    const bool uClosed = evaluator->GetUClosed();
    const bool vClosed = evaluator->GetVClosed();
    int64_t cells = 0;
    ZevLayerElementUV* uv = GridUVElement(*mesh);
    if (!uv || !GridCellCount(uPoints, vPoints, uClosed, vClosed, cells))
        return;
    uv->SetMappingMode(LE::ByPolygonVertex);
    uv->SetReferenceMode(LE::IndexToDirect);
    ZevLayerElementArrayTemplate<ZevVector2>& uvValues = uv->GetDirectArray();
    ZevLayerElementArrayTemplate<int>& uvIndices = uv->GetIndexArray();
    const int64_t uvBase = uvValues.GetCount();
    const int cornerBase = mesh->GetPolygonVertexCount();
    // The cell count alone was checked above; this adds what the mesh and the UV element already
    // hold.
    if (uvBase + cells * 4 > INT_MAX || cornerBase + cells * 6 > INT_MAX)
        return;
    uvValues.SetCount(static_cast<int>(uvBase + cells * 4));
    uvIndices.SetCount(static_cast<int>(cornerBase + cells * 6));
    // Both arrays reach their full size before they are locked, because the cells are written
    // through these pointers until the release at the end.
    ZevVector2* uvData = uvValues.GetLocked(ZevLayerElementArray::LockReadWrite);
    int* indexData = uvIndices.GetLocked(ZevLayerElementArray::LockReadWrite);
    if (!uvData || !indexData) {
        if (uvData)
            uvValues.Release(&uvData);
        if (indexData)
            uvIndices.Release(&indexData);
        return;
    }
    // Dividing by the number of cells makes u and v run from 0 to 1. Five open columns give 0,
    // 0.25, 0.5, 0.75 and 1; five closed ones divide by 5. A single open column makes du 0, but
    // then no cell is built and nothing is divided.
    const double du = uClosed ? uPoints : uPoints - 1;
    const double dv = vClosed ? vPoints : vPoints - 1;
    int nextUV = static_cast<int>(uvBase);
    int nextCorner = cornerBase;
    // Column j and row r of the cell's first corner; a wrap cell's far
    // column or row is point 0 with u or v = 1.
    auto addCell = [&](int j, int r, bool wrapOrder) {
        const int j1 = j + 1;
        const int r1 = r + 1;
        // Only the point index wraps; j1 and r1 stay unwrapped for the UVs. With 5 closed columns,
        // the cell at j = 4 uses point column 0 but u = 5 / 5 = 1, so the texture does not run
        // backwards across the seam.
        const int columns[2] = {j, j1 == uPoints ? 0 : j1};
        const int rows[2] = {r, r1 == vPoints ? 0 : r1};
        // Corners p00, p10, p01, p11 as (column side, row side).
        const int corner[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        const int uvOrder[4] = {0, 1, 2, 3};
        // Changes only the order in which a wrap cell's UVs are stored: corner 3 takes the second
        // slot and corner 1 the fourth. uvOf records the slot of each corner, so the triangles
        // still find the right value.
        const int wrapUVOrder[4] = {0, 3, 2, 1};
        const int* order = wrapOrder ? wrapUVOrder : uvOrder;
        int uvOf[4];
        for (int k = 0; k < 4; ++k) {
            const int c = order[k];
            const int column = corner[c][0] ? j1 : j;
            const int row = corner[c][1] ? r1 : r;
            uvData[nextUV] = ZevVector2(column / du, row / dv);
            uvOf[c] = nextUV++;
        }
        // Both triangles share the diagonal between corners 1 and 2. The second set lists the same
        // corners with the opposite winding.
        const int triangles[2][2][3] = {{{0, 2, 1}, {1, 2, 3}}, {{0, 1, 2}, {1, 3, 2}}};
        for (const auto& triangle : triangles[flip ? 1 : 0]) {
            mesh->BeginPolygon(-1, -1, -1, true);
            for (int c : triangle) {
                // With 5 columns, the unflipped cell at column 1, row 2 starts with points 2 * 5 +
                // 1 = 11, then 16 and 12.
                mesh->AddPolygon(rows[corner[c][1]] * uPoints + columns[corner[c][0]], -1);
                indexData[nextCorner++] = uvOf[c];
            }
            mesh->EndPolygon();
        }
    };
    // Each row ends with its U wrap cell, and the V wrap row follows after all others. These loops
    // must visit exactly the cells counted by GridCellCount, which sized the arrays.
    for (int r = 0; r < vPoints - 1; ++r) {
        for (int j = 0; j < uPoints - 1; ++j)
            addCell(j, r, false);
        if (uClosed)
            addCell(uPoints - 1, r, true);
    }
    if (vClosed) {
        for (int j = 0; j < uPoints - 1; ++j)
            addCell(j, vPoints - 1, false);
        if (uClosed)
            addCell(uPoints - 1, vPoints - 1, true);
    }
    uvValues.Release(&uvData);
    uvIndices.Release(&indexData);
}

// Samples each usable target shape on the same grid as the surface, so its points match the mesh's
// one for one. uCount and vCount are the surface's control-point counts. The evaluator keeps its
// steps and, for NURBS, the surface's knots and weights; only its control points change, and they
// are left on the last shape sampled.
void ZevGeometryConverter::TessellateShapes(ZevGeometry* surface, ZevMesh* mesh, ZevSurfaceEvaluator* evaluator,
                                            int uCount, int vCount)
{
    if (!surface || !mesh || !evaluator)
        return;
    const int uPoints = evaluator->GetUPointCount();
    const int vPoints = evaluator->GetVPointCount();
    // This bound also keeps the product uPoints * vPoints passed on below within int.
    if (uPoints <= 0 || vPoints <= 0 || static_cast<int64_t>(uPoints) * vPoints > INT_MAX)
        return;
    for (int i = 0; i < surface->GetDeformerCount(ZevDeformer::eBlendShape); ++i) {
        auto* source = static_cast<ZevBlendShape*>(surface->GetDeformer(i, ZevDeformer::eBlendShape));
        auto* target = static_cast<ZevBlendShape*>(mesh->GetDeformer(i, ZevDeformer::eBlendShape));
        // Blend shapes and channels are matched by index, and missing ones are added under the
        // source's name, because AddShape below addresses them by i and j.
        if (!target) {
            target = ZevBlendShape::Create(GetManager(), source->GetName());
            mesh->AddDeformer(target);
        }
        for (int j = 0; j < source->GetBlendShapeChannelCount(); ++j) {
            ZevBlendShapeChannel* sourceChannel = source->GetBlendShapeChannel(j);
            if (!target->GetBlendShapeChannel(j))
                target->AddBlendShapeChannel(ZevBlendShapeChannel::Create(GetManager(), sourceChannel->GetName()));
            for (int k = 0; k < sourceChannel->GetTargetShapeCount(); ++k) {
                ZevShape* shape = sourceChannel->GetTargetShape(k);
                // A target with fewer points than the grid would be read past its end.
                if (!shape || !GridFitsPoints(uCount, vCount, shape->GetControlPointsCount()))
                    continue;
                evaluator->SetControlPoints(shape->GetControlPoints(), uCount, vCount);
                // The clone brings over the shape's other data; its points and normals are then
                // replaced by the sampled ones, and the source shape stays as it was.
                ZevObject* clone = shape->Clone(0);
                if (!clone)
                    continue;
                if (!clone->GetClassId().Is(ZevShape::ClassId)) {
                    clone->Destroy();
                    continue;
                }
                auto* sampled = static_cast<ZevShape*>(clone);
                // Without a mapping here, the weights recorded for the surface itself are not
                // added a second time. A shape that fails is dropped and the rest go on.
                if (!EvaluateIntoGeometry(*this, *evaluator, *sampled, uPoints * vPoints, nullptr)) {
                    sampled->Destroy();
                    continue;
                }
                // A target without a stored full weight counts as fully applied at 100.
                const double fullWeight = k < sourceChannel->GetFullWeightsCount()
                                              ? sourceChannel->GetTargetShapeFullWeights()[k]
                                              : 100.0;
                mesh->AddShape(i, j, sampled, fullWeight);
            }
        }
    }
}

ZevMesh* TessellateSurfaceGrid(ZevGeometryConverter& converter, ZevGeometry* surface, int stepFactor,
                               bool withShapes, ZevWeightedMapping& mapping)
{
    if (!surface || stepFactor <= 0)
        return nullptr;
    // Its destructor releases the evaluator and arrays on every return below, so nothing may keep
    // a pointer to them.
    TessellationSampler sampler;
    bool configured = false;
    if (surface->GetAttributeType() == ZevNodeAttribute::ePatch)
        configured = SetUpPatchSampler(*static_cast<ZevPatch*>(surface), stepFactor, sampler);
    else if (surface->GetAttributeType() == ZevNodeAttribute::eNurbs)
        configured = SetUpNurbsSampler(*static_cast<ZevNurbs*>(surface), stepFactor, sampler);
    if (!configured)
        return nullptr;
    ZevSurfaceEvaluator& evaluator = *sampler.evaluator;
    const int uPoints = evaluator.GetUPointCount();
    const int vPoints = evaluator.GetVPointCount();
    int64_t cells = 0;
    // Tested before the mesh exists, so there is nothing to undo here, and the point count can be
    // multiplied as int below.
    if (uPoints <= 0 || vPoints <= 0 || static_cast<int64_t>(uPoints) * vPoints > INT_MAX ||
        !GridCellCount(uPoints, vPoints, evaluator.GetUClosed(), evaluator.GetVClosed(), cells))
        return nullptr;
    ZevMesh* mesh = converter.CreateMeshForSurface(surface);
    if (!mesh)
        return nullptr;
    const int pointCount = uPoints * vPoints;
    mapping.Reset(sampler.uCount * sampler.vCount, pointCount);
    if (!EvaluateIntoGeometry(converter, evaluator, *mesh, pointCount, &mapping)) {
        // Empties the mapping, so the caller does not see weights for a mesh that is gone.
        mapping.Reset(0, 0);
        mesh->Destroy();
        return nullptr;
    }
    // Must follow the surface's own evaluation, because it points the evaluator at the shapes'
    // control points. The triangles need only the closed flags and the point counts, so they can
    // come after it.
    if (withShapes)
        converter.TessellateShapes(surface, mesh, &evaluator, sampler.uCount, sampler.vCount);
    converter.BuildGridPolygons(mesh, &evaluator, uPoints, vPoints, false);
    return mesh;
}

namespace {

// Samples at the surface's own steps with its blend shapes. The mapping is sized and filled by the
// tessellation, serves the skin transfer and ends with this call.
ZevMesh* TessellateWithSkin(ZevGeometryConverter& converter, ZevGeometry* surface)
{
    if (!surface)
        return nullptr;
    ZevWeightedMapping mapping(0, 0);
    ZevMesh* mesh = TessellateSurfaceGrid(converter, surface, 1, true, mapping);
    if (mesh)
        converter.TransferSkin(surface, mesh, &mapping);
    return mesh;
}

} // namespace

ZevMesh* ZevGeometryConverter::TessellateNurbs(ZevNurbs* surface)
{
    return TessellateWithSkin(*this, surface);
}

ZevMesh* ZevGeometryConverter::TessellatePatch(ZevPatch* patch)
{
    return TessellateWithSkin(*this, patch);
}

// Tessellates without blend shapes and hands the mesh and its mapping to AttachAlternateGeometry.
// A false answer can also mean that attaching failed after the mesh reached the node; the mesh is
// then left in place.
bool ZevGeometryConverter::AddTessellatedMesh(ZevNode* node, int stepFactor)
{
    ZevGeometry* surface = node && stepFactor > 0 ? node->GetGeometry() : nullptr;
    if (!surface || (surface->GetAttributeType() != ZevNodeAttribute::eNurbs &&
                     surface->GetAttributeType() != ZevNodeAttribute::ePatch))
        return false;
    ZevWeightedMapping mapping(0, 0);
    ZevMesh* mesh = TessellateSurfaceGrid(*this, surface, stepFactor, false, mapping);
    if (!mesh)
        return false;
    const bool attached = AttachAlternateGeometry(node, surface, mesh, &mapping, true);
    // A mesh that never reached the node would be left to nobody.
    if (!attached && node->GetNodeAttributeIndex(mesh) < 0)
        mesh->Destroy();
    return attached;
}
