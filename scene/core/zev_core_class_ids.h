#pragma once

// Class ids the object layer asks about although the classes themselves
// live in later libraries. The class registry fills these in when it
// registers the classes; until then they are null and match nothing.

#include "scene/core/zev_class_id.h"

enum class ZevCoreClass : int {
    Document,
    Scene,
    Library,
    Implementation,
    Count,
};

// The slot itself, so the registry can assign it.
ZevClassId& ZevGetCoreClassId(ZevCoreClass which);
