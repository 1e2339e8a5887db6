#pragma once

// Animation curves. The base and the abstract curve cannot be created
// themselves: the registry gives the curve class the keyframe curve's
// allocator, so both create keyframe curves under the curve's class id.

#include "scene/animation/zev_anim_curve_base.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"

// Create(manager, name) connects the curve to nothing; Create(scene, name)
// makes it a source of that object (null for a null object).
class ZevAnimCurve : public ZevRegisteredClass<ZevAnimCurve, ZevAnimCurveBase> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevAnimCurveKFCurve : public ZevRegisteredClass<ZevAnimCurveKFCurve, ZevAnimCurve> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
