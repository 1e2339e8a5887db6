#pragma once

// Turns a node into a level-of-detail switch: child i of the node is level
// i. Thresholds live as "Level%d" children of the "Thresholds" compound
// (distances, or percentages stored as centimetres), display levels as
// "Level%d" children of "DisplayLevels"; readers and writers rely on that
// layout. Both lists grow one level at a time at the end.

#include "scene/core/zev_property.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_string_list.h"
#include "scene/model/zev_node_attribute.h"

class ZevLODGroup : public ZevRegisteredClass<ZevLODGroup, ZevNodeAttribute> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    int GetAttributeType() const override { return eLODGroup; }
    ZevStringList GetTypeFlags() const override;
    // The copy holds its own threshold and display-level children.
    ZevObject& Copy(const ZevObject& other) override;
    void Construct(const ZevObject* cloneSource) override;
    void ConstructProperties(bool forceSet) override;

    // Counted once, then cached.
    int GetNumThresholds() const;
    // Distances only while thresholds are not percentages, and the reverse.
    bool AddThreshold(const ZevDistance& distance);
    bool AddThreshold(double percentage);
    bool SetThreshold(int level, const ZevDistance& distance);
    bool SetThreshold(int level, double percentage);
    // Both fill the output when the level exists; the result also says
    // whether the thresholds are of the asked kind.
    bool GetThreshold(int level, ZevDistance& distance) const;
    bool GetThreshold(int level, double& percentage) const;

    int GetNumDisplayLevels() const;
    bool AddDisplayLevel(int value);
    bool SetDisplayLevel(int level, int value);
    bool GetDisplayLevel(int level, int& value) const;

    ZevTypedProperty<bool> ThresholdsUsedAsPercentage;
    ZevTypedProperty<bool> MinMaxDistance;
    ZevTypedProperty<double> MinDistance;
    ZevTypedProperty<double> MaxDistance;
    ZevTypedProperty<bool> WorldSpace;

private:
    bool StoreThreshold(int level, const ZevDistance& value);
    bool RetrieveThreshold(int level, ZevDistance& value) const;
    bool StoreDisplayLevel(int level, int value);

    mutable int mNumThresholds = 0;
    ZevProperty mThresholds;
    mutable int mNumDisplayLevels = 0;
    ZevProperty mDisplayLevels;
};
