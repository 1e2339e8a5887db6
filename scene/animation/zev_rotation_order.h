#pragma once

// A node's Euler rotation order and the conversions between Euler angles
// (degrees) and rotation matrices in that order. Orders: 0 XYZ, 1 XZY,
// 2 YZX, 3 YXZ, 4 ZXY, 5 ZYX, 6 spheric XYZ.

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_vector.h"

class ZevRotationOrder {
public:
    static constexpr int kXYZ = 0;
    static constexpr int kSphericXYZ = 6;

    // Any value is kept as given.
    explicit ZevRotationOrder(int order = 0) : mOrder(order) {}

    int GetOrder() const { return mOrder; }
    // Only 0..5 are kept; anything else, the spheric order included,
    // becomes 0.
    void SetOrder(int order) { mOrder = (order >= 0 && order <= 5) ? order : 0; }

    // Order 0 writes only the 3x3 block; 1..5 start from the identity;
    // the spheric order replaces the rotation.
    void V2M(ZevAffineMatrix& matrix, const ZevVector4& angles) const;
    void M2V(ZevVector4& angles, const ZevAffineMatrix& matrix) const;

    // Of the two Euler triples naming one rotation, the one closest to the
    // reference, each angle moved by whole turns toward it; true when the
    // alternative triple (x + 180, 180 - y, z + 180) was taken. The
    // spheric order copies the angles and answers false.
    bool V2VRef(ZevVector4& out, const ZevVector4& angles, const ZevVector4& reference) const;
    // The whole-turn offsets V2VRef would add (plus 180 each when the
    // alternative triple is taken); the unroll filter applies them.
    bool V2VRefOffset(ZevVector4& offsets, const ZevVector4& angles, const ZevVector4& reference) const;

    static bool ClosestEulerTriple(ZevVector4& out, const ZevVector4& angles, const ZevVector4& reference,
                                   const int* axes);
    static bool ClosestEulerTripleXYZ(ZevVector4& out, const ZevVector4& angles, const ZevVector4& reference);
    // angle + 360k nearest the reference; an exact half turn keeps k.
    static double ClosestAngle(double angle, double reference);
    // In [0, 360).
    static double WrapAngle360(double angle);
    // Inverse of the upper-left 3x3 block by cofactors. False, out left
    // as it was, when the block is singular (no inf or NaN is produced).
    static bool Inverse3x3(ZevDouble4x4& out, const ZevDouble4x4& matrix);

private:
    int mOrder;
};
