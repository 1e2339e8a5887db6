#pragma once

// Textures: from a file, layered from others, or made by a procedure.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"

class ZevTexture : public ZevRegisteredClass<ZevTexture, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevFileTexture : public ZevRegisteredClass<ZevFileTexture, ZevTexture> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevLayeredTexture : public ZevRegisteredClass<ZevLayeredTexture, ZevTexture> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevProceduralTexture : public ZevRegisteredClass<ZevProceduralTexture, ZevTexture> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
