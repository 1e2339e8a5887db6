#pragma once

// NURBS surfaces and curves, trimmed surfaces and their boundaries.

#include "scene/core/zev_registered_class.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_nurbs_curve.h"
#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/geometry/zev_boundary.h"
#include "scene/geometry/zev_trim_nurbs_surface.h"

