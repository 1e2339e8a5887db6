#pragma once

// How a scene's axes are oriented: which axis points up, which to the
// front, and the handedness that fixes the third (coordinate) axis.

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_vector.h"

class ZevNode;
class ZevScene;

class ZevAxisSystem {
public:
    // Preset kinds, named by their convention: up axis, front axis and
    // handedness. Kinds with the same values keep distinct names; any other
    // kind gives the default (kind 3).
    enum Preset {
        eZUpFrontMinusYRightHanded = 0,
        eYUpFrontZRightHanded = 1,
        eZUpFrontMinusYRightHandedSecond = 2,
        eYUpFrontZRightHandedDefault = 3,
        eYUpFrontZRightHandedThird = 4,
        eYUpFrontZLeftHanded = 5,
        eYUpFrontZLeftHandedSecond = 6,
    };

    // Up +Y, front +Z, coordinate +X, right-handed.
    ZevAxisSystem();
    // up +-1..3 (X, Y, Z), front +-1..2 (parity among the two other axes),
    // coordinate system 0 right-handed, else left-handed.
    ZevAxisSystem(int upVector, int frontVector, int coordSystem);
    explicit ZevAxisSystem(int preset);
    ZevAxisSystem(const ZevAxisSystem& other) = default;
    ZevAxisSystem& operator=(const ZevAxisSystem& other) = default;
    virtual ~ZevAxisSystem() = default;

    bool operator==(const ZevAxisSystem& other) const;
    bool operator!=(const ZevAxisSystem& other) const { return !(*this == other); }

    // 1, 2 or 3 for X, Y, Z; the sign goes out.
    int GetUpVector(int& sign) const;
    // 1 or 2 (parity); the sign goes out.
    int GetFrontVector(int& sign) const;
    // 0 right-handed, 1 left-handed.
    int GetCoordSystem() const;
    // Rows: coordinate, up and front directions.
    void GetMatrix(ZevAffineMatrix& matrix) const;
    // Takes points expressed in the source convention to this one.
    void ComputeConversionMatrix(const ZevAxisSystem& source, ZevAffineMatrix& matrix) const;
    // A vector of the source convention in this one (up stays up, ...).
    ZevVector4 RemapFrom(const ZevAxisSystem& source, const ZevVector4& value) const;

    // ---- scene conversion. Converts the scene's top nodes, their
    // translation animation, cameras, clusters and poses to this convention.
    void ApplyToScene(ZevScene* scene) const;
    // Puts the rotation into the scene's "Zev_Root" node instead of the
    // nodes under it (cameras, clusters and poses still convert).
    void ApplyToSceneUnderRoot(ZevScene* scene, ZevNode* zevRoot) const;
    // The hierarchy below the root, from the source convention to this one.
    void ApplyToChildren(ZevNode* root, const ZevAxisSystem& source) const;

    int mUpAxis = 1;
    int mUpSign = 1;
    int mFrontAxis = 2;
    int mFrontSign = 1;
    int mCoordAxis = 0;
    int mCoordSign = 1;
};
