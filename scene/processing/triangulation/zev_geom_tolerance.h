#pragma once

// The tolerances of the triangulation kernel. They come from the toolkit's
// one table of triangulation constants, which is filled once on first use
// and read only afterwards, so any thread may ask.

#include "scene/core/zev_static_tables.h"

struct ZevGeomTolerance {
    // "Is zero" for lengths, determinants and distances (1e-12).
    static double Zero() { return ZevGetTriangulationTolerances().epsilon; }
    // At or below this squared length a direction is invalid (1e-24).
    static double SquaredLengthFloor() { return ZevGetTriangulationTolerances().epsilonSquared; }
    // Squared sine of the angular tolerance of 1e-5 degrees: the parallel
    // threshold of line/line and line/plane meetings.
    static double AngularSineSquared() { return ZevGetTriangulationTolerances().sinTinyAngleSquared; }
    // Cosine of the angular tolerance: directions whose absolute cosine
    // reaches it are parallel.
    static double AngularCosine() { return ZevGetTriangulationTolerances().cosTinyAngle; }
};
