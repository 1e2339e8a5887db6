#pragma once

// A node's Euler rotation order and the conversions between Euler angles
// (degrees) and rotation matrices in that order. Orders: 0 XYZ, 1 XZY,
// 2 YZX, 3 YXZ, 4 ZXY, 5 ZYX, 6 spheric XYZ.

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_vector.h"

class ZevRotationOrder {
public:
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

private:
    int mOrder;
};
