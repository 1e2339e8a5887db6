#pragma once

// The shared base of importers and exporters.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"

class ZevIOBase : public ZevRegisteredClass<ZevIOBase, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevImporter : public ZevRegisteredClass<ZevImporter, ZevIOBase> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};

class ZevExporter : public ZevRegisteredClass<ZevExporter, ZevIOBase> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
