#pragma once

// Cached property values go stale when their value is set: the owner's
// scene evaluator and the manager's default one (when they exist) drop the
// property's record, and for a node also the records of its subtree.

#include "scene/core/zev_property.h"

void ZevFlushPropertyEvaluation(const ZevProperty& property);
