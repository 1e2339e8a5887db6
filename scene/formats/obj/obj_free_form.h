#pragma once

// The free-form blocks of an OBJ file ("curv", "surf") as the scene holds
// them: B-spline and Bezier curves and surfaces become NURBS, a Bezier's
// breakpoints turned into the knots of the same shape. What a block lacks
// to be built (knots that do not fit its degree or control points) is an
// error; what the scene cannot hold of a sound block (a parameter range
// narrower than its knots) is a note.

#include <string>

struct ObjSurface;

// The curve and surface types of "cstype", numbered as the reader keeps them.
enum ObjFreeFormType { kObjNoType, kObjBasisMatrix, kObjBezier, kObjBSpline, kObjCardinal, kObjTaylor };

// The type's word in "cstype".
const char* ObjFreeFormTypeName(int type);

// Whether blocks of the type are read (into NURBS).
bool IsObjFreeFormTypeRead(int type);

// Turns the block's "parm" values (its knotsU and knotsV) into knot vectors
// of its type and checks them against its degrees and its control points:
// a curve takes the u direction alone. Empty when the block can be built;
// otherwise what does not fit ("3 control points where its knots take 4").
std::string FitObjFreeFormKnots(ObjSurface& block, bool surface);

// For a fitted block: its parameter range where it differs from the span
// of its knots, which is read whole ("u 0.2 to 0.8 of the knots' 0 to 1");
// empty when the range is the span.
std::string ObjFreeFormRangeLeftOut(const ObjSurface& block, bool surface);
