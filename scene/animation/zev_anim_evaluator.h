#pragma once

// Evaluators compute animated values at a time; the classic one is the
// manager's default. The base cannot be created.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"

class ZevAnimEvaluator : public ZevRegisteredClass<ZevAnimEvaluator, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevAnimEvalClassic : public ZevRegisteredClass<ZevAnimEvalClassic, ZevAnimEvaluator> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
