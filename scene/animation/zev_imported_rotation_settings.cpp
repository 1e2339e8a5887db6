/*
 * Supplies two fixed import settings and hands Euler continuity to the rotation order code.
 */
#include "scene/animation/zev_imported_rotation_settings.h"

#include "scene/animation/zev_rotation_order.h"

int ZevGetRotationFilterMode() { return 2; }

bool ZevGetConstantKeyReduction() { return true; }

void ZevGetContinuousRotation(ZevVector4& rotation, const ZevVector4& previous)
{
    // rotation is also the output argument, so the source angles go in as a separate copy.
    const ZevVector4 angles = rotation;
    ZevRotationOrder::ClosestEulerTripleXYZ(rotation, angles, previous);
}
