#pragma once

// Processors walk a scene and act on what they find: copying referenced
// files, or collecting shader dependencies.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"

class ZevProcessor : public ZevRegisteredClass<ZevProcessor, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevProcessorXRefCopy : public ZevRegisteredClass<ZevProcessorXRefCopy, ZevProcessor> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevProcessorXRefCopyUserLibrary : public ZevRegisteredClass<ZevProcessorXRefCopyUserLibrary, ZevProcessorXRefCopy> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevProcessorShaderDependency : public ZevRegisteredClass<ZevProcessorShaderDependency, ZevProcessor> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
