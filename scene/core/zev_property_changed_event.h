#pragma once

// Sent through an object's emitter after one of its property values was
// written; handlers run during the write, after the value is stored.

#include "scene/core/zev_event.h"
#include "scene/core/zev_property.h"

class ZevObjectPropertyChanged : public ZevEvent<ZevObjectPropertyChanged> {
public:
    explicit ZevObjectPropertyChanged(const ZevProperty& property) : mProperty(property) {}

    static const char* EventName() { return "ZevObjectPropertyChanged"; }

    const ZevProperty& GetProperty() const { return mProperty; }

private:
    ZevProperty mProperty;
};
