#pragma once

// The geometry classes every concrete surface or curve derives from,
// the shapes blend shapes use, and geometry made by a procedure.

#include "scene/core/zev_registered_class.h"
#include "scene/geometry/zev_layer_container.h"

class ZevGeometryBase : public ZevRegisteredClass<ZevGeometryBase, ZevLayerContainer> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevShape : public ZevRegisteredClass<ZevShape, ZevGeometryBase> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevGeometry : public ZevRegisteredClass<ZevGeometry, ZevGeometryBase> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevProceduralGeometry : public ZevRegisteredClass<ZevProceduralGeometry, ZevGeometry> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
