#pragma once

// A mesh in the shape its blend shapes and skin give it, for writers of
// plain geometry. The operations rewrite an array of points that has one
// entry per control point of the mesh; writers pass a copy so the scene's
// mesh keeps its rest shape.

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_vector.h"

class ZevMesh;
class ZevNode;

// How a writer obtains the global matrix of a link node or associate model.
using ZevNodeGlobalMatrix = ZevAffineMatrix (*)(ZevNode* node);

// The node's global transform evaluated at the infinite time (OBJ writer).
ZevAffineMatrix EvaluatedGlobalMatrix(ZevNode* node);
// The stored local transforms chained up the parents, no animation and no
// pivots (DXF and 3DS writers).
ZevAffineMatrix ComputeStaticLocalMatrix(ZevNode* node);
ZevAffineMatrix ComputeStaticGlobalMatrix(ZevNode* node);

// Every blend-shape channel of the mesh, in deformer and channel order.
void ApplyBlendShapeDeformation(ZevMesh* mesh, ZevVector4* points);
// The first skin of the mesh; meshGlobal is the global matrix of the node
// holding the mesh.
void ApplySkinDeformation(ZevMesh* mesh, const ZevAffineMatrix& meshGlobal, ZevVector4* points,
                          ZevNodeGlobalMatrix globalOf = &EvaluatedGlobalMatrix);

// The three matrix steps of the skin pass.
void ScaleMatrixEntries(ZevAffineMatrix& m, double s);
void AddToMatrixDiagonal(ZevAffineMatrix& m, double s);
void AddMatrixEntries(ZevAffineMatrix& m, const ZevAffineMatrix& other);
