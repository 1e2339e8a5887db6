#pragma once

// The common core of turning an `ZevNurbs` or an `ZevPatch` into a triangle
// mesh: the surface evaluator samples a grid of points and normals into a
// new mesh, records which surface control points weigh on each mesh point,
// samples the blend-shape targets when asked and builds the grid's
// triangles with texture coordinates. Skins are not handled here: the
// caller carries them over through the mapping.

class ZevGeometry;
class ZevGeometryConverter;
class ZevMesh;
class ZevWeightedMapping;

// stepFactor multiplies the surface's steps. The mapping is reset to
// (surface control points, mesh control points) and filled. Null, with
// nothing left behind, for a null surface or another class, orders outside
// 2 to 4, counts below the order, knot vectors shorter than the evaluated
// layout, non-finite knots or weights, grids beyond the int range, a
// rational sum of 0 or any non-finite mesh point.
ZevMesh* TessellateSurfaceGrid(ZevGeometryConverter& converter, ZevGeometry* surface, int stepFactor,
                               bool withShapes, ZevWeightedMapping& mapping);
