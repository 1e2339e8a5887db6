/*
 * Builds, copies and resets the two surface classes, which share one grid record for counts,
 * forms, orders and knots. InitGrid sizes the control points and the knot vectors together, so
 * both follow the same counts. ZevNurbs adds multiplicities per row and column, while
 * ZevNurbsSurface manages curve nodes as source connections of its root property, with no list of
 * its own.
 */
#include "scene/geometry/zev_nurbs_surface.h"

#include "scene/core/zev_connection_criteria.h"
#include "scene/model/zev_node.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

// The knot vectors and the control points; a negative or oversized grid
// changes nothing.
bool InitGrid(ZevGeometry& geometry, ZevNurbsGrid& grid, int uCount, int uForm, int vCount, int vForm)
{
    // Checked before the product below is formed, so that it cannot overflow and a refused grid
    // leaves points and knots untouched.
    if (!ZevNurbsGrid::CountsFit(uCount, vCount))
        return false;
    // The qualified name bypasses the virtual call, so the surface classes' own overrides are not
    // entered.
    geometry.ZevGeometryBase::InitControlPoints(uCount * vCount);
    grid.Init(uCount, uForm, vCount, vForm);
    return true;
}

// Made per call: the criteria own a toolkit block.
ZevCriteria NodeSources()
{
    return ZevCriteria::ObjectType(ZevNode::ClassId);
}

} // namespace

// ---- ZevNurbs

ZevObject& ZevNurbs::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    const ZevNurbs& source = static_cast<const ZevNurbs&>(other);
    Reset();
    // Serves to size the control points: Reset has just set the orders to 0, so these knot vectors
    // are provisional until CopyFrom replaces them and restores the orders.
    InitGrid(*this, mGrid, source.mGrid.u.count, source.mGrid.u.form, source.mGrid.v.count, source.mGrid.v.form);
    mGrid.CopyFrom(source.mGrid);
    mUMultiplicity = source.mUMultiplicity;
    mVMultiplicity = source.mVMultiplicity;
    return ZevGeometry::Copy(other);
}

void ZevNurbs::Construct(const ZevObject* cloneSource)
{
    ZevGeometry::Construct(cloneSource);
    Reset();
}

void ZevNurbs::Destruct(bool recursive)
{
    Reset();
    ZevGeometry::Destruct(recursive);
}

void ZevNurbs::InitControlPoints(int uCount, EType uType, int vCount, EType vType)
{
    if (!InitGrid(*this, mGrid, uCount, uType, vCount, vType))
        return;
    // Every row and column starts with multiplicity 1. A count of 0, or a failed resize, skips the
    // fill.
    for (auto [multiplicity, count] : {std::pair{&mUMultiplicity, uCount}, std::pair{&mVMultiplicity, vCount}}) {
        multiplicity->Clear();
        if (count > 0 && multiplicity->Resize(count))
            for (int i = 0; i < count; ++i)
                (*multiplicity)[i] = 1;
    }
}

void ZevNurbs::Reset()
{
    mGrid.Reset();
    mUMultiplicity.Clear();
    mVMultiplicity.Clear();
}

// ---- ZevNurbsSurface

ZevObject& ZevNurbsSurface::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    const ZevNurbsSurface& source = static_cast<const ZevNurbsSurface&>(other);
    Reset();
    InitGrid(*this, mGrid, source.mGrid.u.count, source.mGrid.u.form, source.mGrid.v.count, source.mGrid.v.form);
    mGrid.CopyFrom(source.mGrid);
    mFlipNormals = source.mFlipNormals;

    // Asks for index 0 each time because the list shrinks with every removal. Reset does not touch
    // these connections, so old curves would otherwise stay beside the copied ones.
    while (ZevNode* curve = GetCurveOnSurface(0))
        RemoveCurveOnSurface(curve);
    const int curves = source.GetCurveOnSurfaceCount();
    for (int i = 0; i < curves; ++i) {
        // Curves are cloned so that the copy gets nodes of its own instead of sharing the
        // source's. A clone that fails or is no node is skipped, which can leave the copy with
        // fewer curves.
        ZevObject* clone = source.GetCurveOnSurface(i)->Clone(0);
        if (clone && clone->GetClassId().Is(ZevNode::ClassId))
            AddCurveOnSurface(static_cast<ZevNode*>(clone));
    }
    return ZevGeometry::Copy(other);
}

void ZevNurbsSurface::Construct(const ZevObject* cloneSource)
{
    ZevGeometry::Construct(cloneSource);
    Reset();
}

void ZevNurbsSurface::Destruct(bool recursive)
{
    Reset();
    ZevGeometry::Destruct(recursive);
}

void ZevNurbsSurface::InitControlPoints(int uCount, EType uType, int vCount, EType vType)
{
    InitGrid(*this, mGrid, uCount, uType, vCount, vType);
}

// Curves on the surface stay connected; this clears the grid and the flag alone.
void ZevNurbsSurface::Reset()
{
    mGrid.Reset();
    mFlipNormals = false;
}

bool ZevNurbsSurface::IsRational() const
{
    return ZevHasRationalWeights(*this);
}

bool ZevNurbsSurface::CheckKnotVectors() const
{
    return mGrid.u.CheckKnots() && mGrid.v.CheckKnots();
}

bool ZevNurbsSurface::AddCurveOnSurface(ZevNode* curve)
{
    if (!curve)
        return false;
    // Adding a curve twice succeeds without a second connection, so it is counted once.
    if (GetRootProperty().IsConnectedSrcObject(curve))
        return true;
    return GetRootProperty().ConnectSrcObject(curve, 0);
}

int ZevNurbsSurface::GetCurveOnSurfaceCount() const
{
    // Counts sources of the node class alone. GetCurveOnSurface uses the same filter, so its
    // indices run from 0 to this count - 1 whatever else is connected.
    return GetRootProperty().GetSrcObjectCount(NodeSources());
}

ZevNode* ZevNurbsSurface::GetCurveOnSurface(int index) const
{
    if (index < 0 || index >= GetCurveOnSurfaceCount())
        return nullptr;
    return static_cast<ZevNode*>(GetRootProperty().GetSrcObject(NodeSources(), index));
}

bool ZevNurbsSurface::RemoveCurveOnSurface(ZevNode* curve)
{
    return curve && GetRootProperty().DisconnectSrcObject(curve);
}
