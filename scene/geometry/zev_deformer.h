#pragma once

// Deformers change a geometry's vertices: skins with their clusters,
// blend shapes with their channels, and vertex caches.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"

class ZevDeformer : public ZevRegisteredClass<ZevDeformer, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevSubDeformer : public ZevRegisteredClass<ZevSubDeformer, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevSkin : public ZevRegisteredClass<ZevSkin, ZevDeformer> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevBlendShape : public ZevRegisteredClass<ZevBlendShape, ZevDeformer> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevVertexCacheDeformer : public ZevRegisteredClass<ZevVertexCacheDeformer, ZevDeformer> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevCluster : public ZevRegisteredClass<ZevCluster, ZevSubDeformer> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevBlendShapeChannel : public ZevRegisteredClass<ZevBlendShapeChannel, ZevSubDeformer> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
