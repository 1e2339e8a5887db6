#pragma once

// The geometry classes every concrete surface or curve derives from,
// the shapes blend shapes use, and geometry made by a procedure.

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_registered_class.h"
#include "scene/geometry/zev_layer_container.h"

class ZevGeometryBase : public ZevRegisteredClass<ZevGeometryBase, ZevLayerContainer> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevShape : public ZevRegisteredClass<ZevShape, ZevGeometryBase> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    int GetAttributeType() const override { return 17; }
};

class ZevGeometry : public ZevRegisteredClass<ZevGeometry, ZevGeometryBase> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    // The identity until one is set.
    ZevAffineMatrix GetPivot() const { return mPivot; }
    void SetPivot(const ZevAffineMatrix& pivot)
    {
        mPivot = pivot;
        mHasPivot = true;
    }
    bool HasPivot() const { return mHasPivot; }

private:
    ZevAffineMatrix mPivot;
    bool mHasPivot = false;
};

class ZevProceduralGeometry : public ZevRegisteredClass<ZevProceduralGeometry, ZevGeometry> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
