#pragma once

// Control points of a node's mesh as they stand at a time: in the node's
// global space when nothing deforms them, else through the mesh's blend
// shapes and skin. The deforming itself belongs to the deformations
// evaluator, which installs its entry here (scene/startup does so when a
// manager starts); without one, deformed meshes keep their points.

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_time.h"
#include "scene/core/zev_vector.h"

class ZevGeometry;
class ZevMesh;
class ZevNode;
class ZevNodeAttribute;

// Deforms count points in place (a copy of the geometry's control points):
// blend shapes first when applyShapes, then the skin when applySkin. False,
// leaving the points as they were, when the geometry cannot be evaluated
// on the node.
using ZevGeometryDeformationHook = bool (*)(ZevNode& node, ZevGeometry& geometry, ZevVector4* points, int count,
                                            const ZevTime& time, bool applyShapes, bool applySkin);

void ZevSetGeometryDeformationHook(ZevGeometryDeformationHook hook);
ZevGeometryDeformationHook ZevGetGeometryDeformationHook();

// What deforms a mesh.
enum ZevMeshDeformationFlags { eZevMeshDeformedBySkin = 0x1, eZevMeshDeformedByShapes = 0x2 };

// The node's global transform at the time (source set, no target) times
// its geometric translation, rotation and scaling.
ZevAffineMatrix ZevGeometricGlobalTransform(ZevNode& node, const ZevTime& time);

// The bounds of the mesh's deformed points at the time, with the flags of
// what deformed it. 0 with the outputs untouched when the mesh has no
// points; 0 with min/max at +/- the largest double when nothing deforms
// it or the deformation could not run. Skinned points are global;
// shape-only points are in the mesh's space.
int ZevEvaluateDeformedBounds(ZevNode& node, ZevMesh& mesh, const ZevTime& time, ZevVector4& min, ZevVector4& max);

// The mesh's points at the time, written over points (a copy of its
// control points): undeformed ones, and shape-only ones, transformed to
// global space; skinned ones as the skin leaves them (already global);
// a vertex cache's mesh keeps its points.
void ZevEvaluateDeformedPoints(ZevVector4* points, ZevNode* node, ZevMesh* mesh, const ZevTime& time);

// The attribute as a mesh the box and ray queries look at: a mesh that is
// not loaded with no points; null otherwise.
ZevMesh* ZevQueriedMesh(ZevNodeAttribute* attribute);
