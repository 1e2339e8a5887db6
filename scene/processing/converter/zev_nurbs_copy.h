#pragma once

// Straight copies between the two NURBS surface classes: orders, control
// points, forms, knots, steps, flip flags, then deformers, layers and
// pivot. Nothing is transposed; the older class's multiplicities are not
// copied. A form other than periodic (0) or closed (1) becomes open (2).

class ZevGeometryConverter;
class ZevNurbs;
class ZevNurbsSurface;

// Nothing for a missing destination or source.
void CopyNurbsSurfaceToNurbs(ZevGeometryConverter* converter, ZevNurbs* destination, ZevNurbsSurface* source);
void CopyNurbsToNurbsSurface(ZevGeometryConverter* converter, ZevNurbsSurface* destination, ZevNurbs* source);
