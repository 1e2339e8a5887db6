#pragma once

// Animation curves. The base and the abstract curve cannot be created
// themselves: the registry gives the curve class the keyframe curve's
// allocator, so both create keyframe curves under the curve's class id.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"

class ZevAnimCurveBase : public ZevRegisteredClass<ZevAnimCurveBase, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevAnimCurve : public ZevRegisteredClass<ZevAnimCurve, ZevAnimCurveBase> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevAnimCurveKFCurve : public ZevRegisteredClass<ZevAnimCurveKFCurve, ZevAnimCurve> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
