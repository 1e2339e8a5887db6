#pragma once

#include "scene/core/zev_string.h"
#include "scene/core/zev_unit_conversion_options.h"

class ZevNode;
class ZevScene;

// Unit of length: centimetres per unit, plus a multiplier that only a scene
// conversion applies. The default is the centimetre.
class ZevSystemUnit {
public:
    ZevSystemUnit() = default;
    ZevSystemUnit(double scaleFactor, double multiplier);
    ZevSystemUnit(const ZevSystemUnit& other) = default;
    ZevSystemUnit& operator=(const ZevSystemUnit& other) = default;
    ~ZevSystemUnit() = default;

    // The predefined units, all with multiplier 1.
    static const ZevSystemUnit mm;
    static const ZevSystemUnit cm;
    static const ZevSystemUnit m;
    static const ZevSystemUnit km;
    static const ZevSystemUnit Inch;
    static const ZevSystemUnit Foot;
    static const ZevSystemUnit Yard;
    static const ZevSystemUnit Mile;
    static const ZevSystemUnit dm;

    double GetScaleFactor() const { return mScaleFactor; }
    double GetMultiplier() const { return mMultiplier; }

    // Both fields within 1e-6.
    bool operator==(const ZevSystemUnit& other) const;
    bool operator!=(const ZevSystemUnit& other) const;

    // "meter" / "m" for the predefined units, "custom unit" otherwise.
    ZevString GetUnitName(bool abbreviated = false) const;
    // "Meters" for the predefined units, "Custom unit" otherwise.
    ZevString GetPluralUnitName() const;

    // Factor taking values in this unit to the target unit. A zero scale
    // becomes +-2^-52 on both sides of the division, and a scale that is
    // not finite counts as 1, so the factor is always finite and non-zero.
    double GetConversionFactorTo(const ZevSystemUnit& target) const;
    double GetConversionFactorFrom(const ZevSystemUnit& source) const;

    // ---- scene conversion, defined with the scene classes (scene/model).
    // Converts the scene to this unit and records its previous unit.
    void ApplyToScene(ZevScene* scene, const ZevUnitConversionOptions& options = ZevUnitConversionOptions()) const;
    // Converts by scaling the scene's "Zev_Root" node instead of the nodes
    // under it.
    void ApplyToSceneUnderRoot(ZevScene* scene, ZevNode* zevRoot,
                               const ZevUnitConversionOptions& options = ZevUnitConversionOptions()) const;
    // The hierarchy below the root, from the source unit to this one.
    void ApplyToChildren(ZevNode* root, const ZevSystemUnit& source,
                         const ZevUnitConversionOptions& options = ZevUnitConversionOptions()) const;

private:
    double mScaleFactor = 1.0;
    double mMultiplier = 1.0;
};
