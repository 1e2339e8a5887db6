#pragma once

// Transform data of an archive at a time in seconds: a node's local pose,
// the world matrix of any object, and a transform node's animation curves.

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_time.h"
#include "scene/formats/alembic/archive/alembic_archive.h"

#include <cstddef>

class ZevAnimLayer;
class ZevNode;

// Row-major doubles, points as row vectors on the left, translation in
// row 3 (the archive's layout). Starts as the identity.
class AlembicWorldMatrix {
public:
    AlembicWorldMatrix();
    // The product of the object's own and all its ancestors' transform
    // matrices, the object's own applied first.
    static AlembicWorldMatrix Compute(const zev_alembic::Abc::IObject& object, double seconds);
    // Row vector times the matrix, divided by w.
    void TransformPoint(const float in[3], float out[3]) const;
    // count points of three floats each (in may be out); the same results
    // as TransformPoint.
    void TransformPoints(const float* in, size_t count, float* out) const;
    bool IsIdentity() const;

    double m[4][4];
};

ZevAffineMatrix GetWorldAffineMatrix(const zev_alembic::Abc::IObject& object, double seconds);
// Nothing unless node is set and object is a transform.
void SetLocalTransformFromXform(ZevNode* node, const zev_alembic::Abc::IObject& object, double seconds);
// Keys the node's local translation, rotation and scaling in the layer
// from start to end by the transform's time per cycle; curve nodes left
// without keys by the constant-key reducer are removed.
void ImportXformAnimation(const ZevTime& start, const ZevTime& end, const zev_alembic::Abc::IObject& transform,
                          ZevNode* node, ZevAnimLayer* layer);
