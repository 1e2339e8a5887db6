// Patches turned into either NURBS class without tessellating them.

#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/geometry/zev_patch.h"
#include "scene/processing/converter/zev_geometry_converter.h"
#include "scene/processing/converter/zev_spline_routines.h"

namespace {

bool PatchTypeConvertsToNurbs(int type)
{
    return type == ZevPatch::eBezier || type == ZevPatch::eBSpline || type == ZevPatch::eLinear;
}

// Order and form of one direction: cubic Bezier open, cubic B-spline
// periodic, linear closed; an open patch direction is open whatever its type.
template <typename Surface>
void PatchDirectionLayout(int type, bool closed, int& order, typename Surface::EType& form)
{
    order = type == ZevPatch::eLinear ? 2 : 4;
    if (!closed)
        form = Surface::eOpen;
    else if (type == ZevPatch::eBSpline)
        form = Surface::ePeriodic;
    else if (type == ZevPatch::eLinear)
        form = Surface::eClosed;
    else
        form = Surface::eOpen;
}

template <typename Surface>
Surface* BuildSurfaceFromPatch(ZevGeometryConverter& converter, ZevPatch* patch)
{
    if (!patch)
        return nullptr;
    const int uType = patch->GetPatchUType();
    const int vType = patch->GetPatchVType();
    if (!PatchTypeConvertsToNurbs(uType) || !PatchTypeConvertsToNurbs(vType))
        return nullptr;
    Surface* surface = Surface::Create(converter.GetManager(), "");
    if (!surface)
        return nullptr;
    surface->CopyDeformers(*patch);
    surface->CopyLayers(*patch);
    surface->CopyPivot(*patch);
    int uOrder = 0, vOrder = 0;
    typename Surface::EType uForm = Surface::eOpen, vForm = Surface::eOpen;
    PatchDirectionLayout<Surface>(uType, patch->GetUClosed(), uOrder, uForm);
    PatchDirectionLayout<Surface>(vType, patch->GetVClosed(), vOrder, vForm);
    surface->SetOrder(uOrder, vOrder);
    surface->InitControlPoints(patch->GetUCount(), uForm, patch->GetVCount(), vForm);
    surface->SetStep(patch->GetUStep(), patch->GetVStep());
    ComputePatchKnotVectors(surface->GetUKnotVector(), surface->GetUKnotStoredCount(), uType,
                            surface->GetVKnotVector(), surface->GetVKnotStoredCount(), vType);
    const int count = surface->GetControlPointsCount() < patch->GetControlPointsCount()
                          ? surface->GetControlPointsCount()
                          : patch->GetControlPointsCount();
    for (int k = 0; k < count; ++k)
        surface->GetControlPoints()[k] = patch->GetControlPoints()[k];
    converter.ResetControlPointWeights(surface);
    return surface;
}

} // namespace

ZevNurbs* ZevGeometryConverter::BuildNurbsFromPatch(ZevPatch* patch)
{
    return BuildSurfaceFromPatch<ZevNurbs>(*this, patch);
}

ZevNurbsSurface* ZevGeometryConverter::BuildNurbsSurfaceFromPatch(ZevPatch* patch)
{
    return BuildSurfaceFromPatch<ZevNurbsSurface>(*this, patch);
}

ZevNurbs* ZevGeometryConverter::MakeNurbsFromPatch(ZevPatch* patch)
{
    ZevNurbs* nurbs = BuildNurbsFromPatch(patch);
    FixShapeWeights(nurbs);
    return nurbs;
}

ZevNurbsSurface* ZevGeometryConverter::MakeNurbsSurfaceFromPatch(ZevPatch* patch)
{
    ZevNurbsSurface* surface = BuildNurbsSurfaceFromPatch(patch);
    FixShapeWeights(surface);
    return surface;
}
