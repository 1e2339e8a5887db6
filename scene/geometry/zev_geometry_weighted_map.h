#pragma once

// Maps the control points of a source geometry onto a destination's, with
// weights. The map is a destination of its source geometry and a source of
// its destination geometry; it keeps a private copy of the mapping it is given.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"

class ZevGeometry;
class ZevWeightedMapping;

class ZevGeometryWeightedMap : public ZevRegisteredClass<ZevGeometryWeightedMap, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    ~ZevGeometryWeightedMap() override { FreeValues(); }

    ZevObject& Copy(const ZevObject& other) override;
    void Construct(const ZevObject* cloneSource) override;
    void Destruct(bool recursive) override;

    // Null drops the held mapping; otherwise a deep copy is kept.
    void SetValues(const ZevWeightedMapping* mapping);
    ZevWeightedMapping* GetValues() const { return mValues; }

    ZevGeometry* GetSourceGeometry() const;
    ZevGeometry* GetDestinationGeometry() const;

private:
    void FreeValues();

    ZevWeightedMapping* mValues = nullptr;
};
