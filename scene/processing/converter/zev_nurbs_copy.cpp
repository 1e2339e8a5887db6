#include "scene/processing/converter/zev_nurbs_copy.h"

#include "scene/geometry/zev_nurbs_surface.h"

#include <algorithm>
#include <cstring>

namespace {

template <typename Form>
Form KnownForm(int form)
{
    return static_cast<Form>(form == 0 || form == 1 ? form : 2);
}

void CopyValues(double* destination, int destinationCount, const double* source, int sourceCount)
{
    const int count = std::min(destinationCount, sourceCount);
    if (destination && source && count > 0)
        std::memcpy(destination, source, sizeof(double) * static_cast<size_t>(count));
}

// One body for both directions: the two classes share their accessors.
template <typename Destination, typename Source>
void CopySurface(Destination& destination, Source& source)
{
    using Form = typename Destination::EType;
    destination.SetOrder(source.GetUOrder(), source.GetVOrder());
    destination.InitControlPoints(source.GetUCount(), KnownForm<Form>(source.GetNurbsUType()), source.GetVCount(),
                                  KnownForm<Form>(source.GetNurbsVType()));
    const int points = std::min(destination.GetControlPointsCount(), source.GetControlPointsCount());
    if (points > 0)
        std::memcpy(static_cast<void*>(destination.GetControlPoints()), source.GetControlPoints(),
                    sizeof(ZevVector4) * static_cast<size_t>(points));
    CopyValues(destination.GetUKnotVector(), destination.GetUKnotCount(), source.GetUKnotVector(),
               source.GetUKnotCount());
    CopyValues(destination.GetVKnotVector(), destination.GetVKnotCount(), source.GetVKnotVector(),
               source.GetVKnotCount());
    destination.SetStep(source.GetUStep(), source.GetVStep());
    destination.SetApplyFlipLinks(source.GetApplyFlipLinks());
    destination.SetApplyFlipUV(source.GetApplyFlipUV());
    destination.CopyDeformers(source);
    destination.CopyLayers(source);
    destination.CopyPivot(source);
}

} // namespace

void CopyNurbsSurfaceToNurbs(ZevGeometryConverter*, ZevNurbs* destination, ZevNurbsSurface* source)
{
    if (destination && source)
        CopySurface(*destination, *source);
}

void CopyNurbsToNurbsSurface(ZevGeometryConverter*, ZevNurbsSurface* destination, ZevNurbs* source)
{
    if (destination && source)
        CopySurface(*destination, *source);
}
