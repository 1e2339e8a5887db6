#pragma once

// An element being read, with its "id" and the unit of its own
// "asset"/"unit", each read on first request and kept.

#include "scene/core/zev_string.h"
#include "scene/core/zev_system_unit.h"

#include <libxml/tree.h>

class ColladaElementHandle {
public:
    ColladaElementHandle() = default;
    virtual ~ColladaElementHandle();
    ColladaElementHandle(const ColladaElementHandle&) = delete;
    ColladaElementHandle& operator=(const ColladaElementHandle&) = delete;

    // Another element forgets the id and unit read of the one before.
    void SetElement(xmlNode* element);
    xmlNode* GetElement() const { return mElement; }
    // Empty when absent or without element.
    ZevString GetId();
    // Null without element, "asset" or "unit".
    const ZevSystemUnit* GetUnit();

protected:
    xmlNode* mElement = nullptr;

private:
    ZevString* mId = nullptr;
    ZevSystemUnit* mUnit = nullptr;
    bool mUnitRead = false;
};
