/*
 * Converts between the two NURBS surface classes, ZevNurbs and ZevNurbsSurface, and transposes
 * their U and V directions on the way. The conversions that need a transposition work on a
 * temporary copy, so the source's own grid stays as it is, and destroy that copy once its data has
 * been taken over. Everything addressed by direction or by control-point index has to move
 * together: knots, multiplicities, points, skin indices, target shapes and the coordinates of
 * curves on the surface. Further methods repair weights and replace an attribute on the nodes that
 * share it.
 */
#include "scene/core/zev_array.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_nurbs_curve.h"
#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_node.h"
#include "scene/processing/converter/zev_geometry_converter.h"
#include "scene/processing/converter/zev_nurbs_copy.h"

#include <cstring>

namespace {

// Every target shape of every channel of every blend shape.
template <typename Visit>
void ForEachTargetShape(ZevGeometry& geometry, Visit visit)
{
    for (int i = 0; i < geometry.GetDeformerCount(ZevDeformer::eBlendShape); ++i) {
        auto* blendShape = static_cast<ZevBlendShape*>(geometry.GetDeformer(i, ZevDeformer::eBlendShape));
        for (int j = 0; j < blendShape->GetBlendShapeChannelCount(); ++j) {
            ZevBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(j);
            for (int k = 0; channel && k < channel->GetTargetShapeCount(); ++k)
                if (ZevShape* shape = channel->GetTargetShape(k))
                    visit(*shape);
        }
    }
}

ZevArray<double> KnotCopy(const double* knots, int count)
{
    ZevArray<double> copy;
    if (knots && count > 0 && copy.Resize(count))
        std::memcpy(copy.GetArray(), knots, sizeof(double) * static_cast<size_t>(count));
    return copy;
}

void StoreKnots(double* knots, int count, const ZevArray<double>& values)
{
    const int n = count < values.GetCount() ? count : values.GetCount();
    if (knots && n > 0)
        std::memcpy(knots, values.GetArray(), sizeof(double) * static_cast<size_t>(n));
}

// Exchanges U and V of either NURBS class: orders, counts, steps, forms,
// knots, and the control points (new i * Cv + j = old j * Cu + i).
template <typename Surface>
void ExchangeSurfaceDirections(Surface& surface)
{
    // Everything is read out before SetOrder and InitControlPoints, because those calls set the
    // surface up for the new counts and the old values are still needed afterwards.
    const int cu = surface.GetUCount();
    const int cv = surface.GetVCount();
    const ZevArray<double> uKnots = KnotCopy(surface.GetUKnotVector(), surface.GetUKnotStoredCount());
    const ZevArray<double> vKnots = KnotCopy(surface.GetVKnotVector(), surface.GetVKnotStoredCount());
    ZevArray<ZevVector4> points;
    const int pointCount = surface.GetControlPointsCount();
    for (int k = 0; k < pointCount; ++k)
        points.Add(surface.GetControlPoints()[k]);
    const auto uForm = surface.GetNurbsUType();
    const auto vForm = surface.GetNurbsVType();
    const int uStep = surface.GetUStep();
    const int vStep = surface.GetVStep();
    surface.SetOrder(surface.GetVOrder(), surface.GetUOrder());
    surface.InitControlPoints(cv, vForm, cu, uForm);
    surface.SetStep(vStep, uStep);
    StoreKnots(surface.GetUKnotVector(), surface.GetUKnotStoredCount(), vKnots);
    StoreKnots(surface.GetVKnotVector(), surface.GetVKnotStoredCount(), uKnots);
    ZevVector4* transposed = surface.GetControlPoints();
    if (!transposed || surface.GetControlPointsCount() < cu * cv || pointCount < cu * cv)
        return;
    for (int i = 0; i < cu; ++i)
        for (int j = 0; j < cv; ++j)
            transposed[i * cv + j] = points[j * cu + i];
}

// Must run after the copy's counts are exchanged: its U count is then the source's V count, which
// bounds the read of the source's V vector. The source is cast from const only to reach its
// getters and is not written.
void ExchangeMultiplicities(ZevNurbs& copy, const ZevNurbs& source)
{
    ZevNurbs& from = const_cast<ZevNurbs&>(source);
    const int* uSource = from.GetUMultiplicityVector();
    const int* vSource = from.GetVMultiplicityVector();
    int* u = copy.GetUMultiplicityVector();
    int* v = copy.GetVMultiplicityVector();
    // The copy's U is the source's V.
    for (int k = 0; u && vSource && k < copy.GetUCount(); ++k)
        u[k] = vSource[k];
    for (int k = 0; v && uSource && k < copy.GetVCount(); ++k)
        v[k] = uSource[k];
}

// Control-point index c of a Cu x Cv grid after the exchange of U and V.
void RemapFirstSkin(ZevGeometry& geometry, int cu, int cv)
{
    // Cu divides the indices below, so a count of zero has to leave early. Skins after the first
    // are not remapped.
    auto* skin = static_cast<ZevSkin*>(geometry.GetDeformer(0, ZevDeformer::eSkin));
    if (!skin || cu <= 0)
        return;
    for (int c = 0; c < skin->GetClusterCount(); ++c) {
        ZevCluster* cluster = skin->GetCluster(c);
        int* indices = cluster ? cluster->GetControlPointIndices() : nullptr;
        // An old index is j * Cu + i, so the division yields j and the remainder i, giving the
        // same new place i * Cv + j as ExchangeSurfaceDirections. With Cu = 4 and Cv = 3, index 6
        // becomes 1 + 3 * 2 = 7.
        for (int k = 0; indices && k < cluster->GetControlPointIndicesCount(); ++k)
            indices[k] = indices[k] / cu + cv * (indices[k] % cu);
    }
}

template <typename Surface>
void TransposeCopy(ZevGeometryConverter& converter, Surface& copy, bool swapUV, bool swapLinks)
{
    // The counts are taken before the exchange, since the skin's indices still refer to the old
    // grid.
    const int cu = copy.GetUCount();
    const int cv = copy.GetVCount();
    if (swapUV)
        ExchangeSurfaceDirections(copy);
    if (swapLinks)
        RemapFirstSkin(copy, cu, cv);
    ForEachTargetShape(copy, [&](ZevShape& shape) {
        converter.TransposeControlPoints(&shape, copy.GetUCount(), copy.GetVCount());
    });
}

ZevNurbsCurve* CurveOf(ZevNode* node)
{
    ZevNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
    return attribute && attribute->GetClassId().Is(ZevNurbsCurve::ClassId) ? static_cast<ZevNurbsCurve*>(attribute)
                                                                            : nullptr;
}

// The curve of the copy's i-th curve-on-surface node. Copying clones the
// nodes without their curves; the copy then gets a clone of the source's
// curve, so that swapping its coordinates never touches the source.
ZevNurbsCurve* OwnCurveOnSurface(ZevNurbsSurface& copy, ZevNurbsSurface& source, int i)
{
    ZevNode* node = copy.GetCurveOnSurface(i);
    if (!node)
        return nullptr;
    if (ZevNurbsCurve* curve = CurveOf(node))
        return curve;
    ZevNurbsCurve* original = i < source.GetCurveOnSurfaceCount() ? CurveOf(source.GetCurveOnSurface(i)) : nullptr;
    ZevObject* clone = original ? original->Clone(0) : nullptr;
    if (!clone)
        return nullptr;
    // Until the node accepts it, the clone belongs to this function and has to be destroyed on
    // failure.
    if (!clone->GetClassId().Is(ZevNurbsCurve::ClassId) || !node->AddNodeAttribute(static_cast<ZevNurbsCurve*>(clone))) {
        clone->Destroy();
        return nullptr;
    }
    return static_cast<ZevNurbsCurve*>(clone);
}

} // namespace

// Rearranges the points in place from rows of vCount to rows of uCount, so the counts passed are
// those after the exchange. With uCount = 2 and vCount = 3, point 1 (i = 0, j = 1) takes old point
// 3. A grid larger than the point array changes nothing, and points beyond the grid are not moved.
void ZevGeometryConverter::TransposeControlPoints(ZevGeometryBase* geometry, int uCount, int vCount)
{
    if (!geometry || uCount <= 0 || vCount <= 0)
        return;
    const int64_t cells = static_cast<int64_t>(uCount) * vCount;
    if (cells > geometry->GetControlPointsCount())
        return;
    ZevVector4* points = geometry->GetControlPoints();
    ZevArray<ZevVector4> old;
    for (int k = 0; k < static_cast<int>(cells); ++k)
        old.Add(points[k]);
    for (int i = 0; i < vCount; ++i)
        for (int j = 0; j < uCount; ++j)
            points[i * uCount + j] = old[i + j * vCount];
}

// A curve on a surface has the surface's U and V as its x and y, so exchanging the directions
// means exchanging these two; the third and fourth components stay. Curves of another dimension
// are left alone.
void ZevGeometryConverter::SwapCurveCoordinates(ZevNurbsCurve* curve)
{
    if (!curve || curve->GetDimension() != 2)
        return;
    ZevVector4* points = curve->GetControlPoints();
    for (int k = 0; points && k < curve->GetControlPointsCount(); ++k) {
        const double x = points[k][0];
        points[k][0] = points[k][1];
        points[k][1] = x;
    }
}

void ZevGeometryConverter::FixShapeWeights(ZevGeometry* geometry)
{
    if (!geometry)
        return;
    ForEachTargetShape(*geometry, [this](ZevShape& shape) {
        ResetControlPointWeights(&shape);
        for (int layer = 0; layer < shape.GetLayerCount(); ++layer) {
            ZevLayerElementNormal* normals = shape.GetLayer(layer)->GetNormals();
            if (!normals)
                continue;
            ZevLayerElementArrayTemplate<ZevVector4>& values = normals->GetDirectArray();
            for (int k = 0; k < values.GetCount(); ++k) {
                // A normal whose fourth component is zero or negative gets 1 there; x, y and z are
                // kept, and normals already positive there are not written back.
                ZevVector4 normal = values.GetAt(k);
                if (normal[3] <= 0.0) {
                    normal[3] = 1.0;
                    values.SetAt(k, normal);
                }
            }
        }
    });
}

// The caller owns the result and has to destroy it. With neither flag it is a plain copy. The
// multiplicities are exchanged last, since they need the copy's new counts.
ZevNurbs* ZevGeometryConverter::CopyNurbsTransposed(ZevNurbs* source, bool swapUV, bool swapLinks)
{
    if (!source)
        return nullptr;
    ZevNurbs* copy = ZevNurbs::Create(GetManager(), "");
    if (!copy)
        return nullptr;
    copy->Copy(*source);
    if (!swapUV && !swapLinks)
        return copy;
    TransposeCopy(*this, *copy, swapUV, swapLinks);
    if (swapUV)
        ExchangeMultiplicities(*copy, *source);
    return copy;
}

ZevNurbsSurface* ZevGeometryConverter::CopyNurbsSurfaceTransposed(ZevNurbsSurface* source, bool swapUV,
                                                                  bool swapLinks)
{
    if (!source)
        return nullptr;
    ZevNurbsSurface* copy = ZevNurbsSurface::Create(GetManager(), source->GetName());
    if (!copy)
        return nullptr;
    copy->Copy(*source);
    const bool transpose = swapUV || swapLinks;
    if (transpose)
        TransposeCopy(*this, *copy, swapUV, swapLinks);
    // Runs even without a transposition, so that the copy has curves of its own; only the swap of
    // their coordinates depends on the flags.
    for (int i = 0; i < copy->GetCurveOnSurfaceCount(); ++i) {
        ZevNurbsCurve* curve = OwnCurveOnSurface(*copy, *source, i);
        if (curve && transpose)
            SwapCurveCoordinates(curve);
    }
    if (ZevNode* node = source->GetNode(0))
        node->GetRootProperty().ConnectSrcObject(copy);
    return copy;
}

ZevNurbsSurface* ZevGeometryConverter::MakeNurbsSurfaceFromNurbs(ZevNurbs* source)
{
    if (!source)
        return nullptr;
    ZevNurbsSurface* surface = ZevNurbsSurface::Create(GetManager(), source->GetName());
    ZevNurbs* transposed = CopyNurbsTransposed(source, true, true);
    CopyNurbsToNurbsSurface(this, surface, transposed);
    if (transposed)
        transposed->Destroy();
    return surface;
}

ZevNurbs* ZevGeometryConverter::MakeNurbsFromNurbsSurface(ZevNurbsSurface* source)
{
    if (!source)
        return nullptr;
    ZevNurbs* nurbs = ZevNurbs::Create(GetManager(), source->GetName());
    // Exchanging U and V reverses the cross product of the two tangents, and so the side the
    // surface faces. A source with flipped normals is copied in its own directions, any other one
    // is transposed first.
    if (source->GetFlipNormals()) {
        CopyNurbsSurfaceToNurbs(this, nurbs, source);
    } else {
        ZevNurbsSurface* transposed = CopyNurbsSurfaceTransposed(source, true, true);
        CopyNurbsSurfaceToNurbs(this, nurbs, transposed);
        if (transposed)
            transposed->Destroy();
    }
    ResetControlPointWeights(nurbs);
    return nurbs;
}

// Gives the attribute to the node and to the other nodes that share its old attribute, then
// destroys the old one. A node without an attribute is left as it is, so the new attribute is not
// attached to it.
void ZevGeometryConverter::SwapAttributeOnNodes(ZevNode* node, ZevNodeAttribute* attribute)
{
    ZevNodeAttribute* old = node ? node->GetNodeAttribute() : nullptr;
    if (!old)
        return;
    if (old->GetNodeCount() < 2) {
        node->SetNodeAttribute(attribute);
    } else {
        // The users are collected first, because reassigning a node can change the old attribute's
        // node list while it is being walked.
        ZevArray<ZevNode*> users;
        for (int i = 0; i < old->GetNodeCount(); ++i)
            users.Add(old->GetNode(i));
        for (ZevNode* user : users)
            user->SetNodeAttribute(attribute);
    }
    // Destroyed only after the nodes have moved off it, and not when old and new are the same
    // object.
    if (old != attribute)
        old->Destroy();
}
