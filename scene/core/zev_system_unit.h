#pragma once

#include "scene/core/zev_string.h"

// Unit of length: centimetres per unit, plus a multiplier that only a scene
// conversion applies. The default is the centimetre.
class ZevSystemUnit {
public:
    ZevSystemUnit() = default;
    ZevSystemUnit(double scaleFactor, double multiplier);

    double GetScaleFactor() const { return mScaleFactor; }
    double GetMultiplier() const { return mMultiplier; }

    // Both fields within 1e-6.
    bool operator==(const ZevSystemUnit& other) const;
    bool operator!=(const ZevSystemUnit& other) const;

    // "meter" / "m" for the predefined units, "custom unit" otherwise.
    ZevString GetUnitName(bool abbreviated = false) const;
    // "Meters" for the predefined units, "Custom unit" otherwise.
    ZevString GetPluralUnitName() const;

    // Factor taking values in this unit to the target unit. A zero scale in
    // the numerator becomes +-2^-52 so the factor is never 0.
    double GetConversionFactorTo(const ZevSystemUnit& target) const;
    double GetConversionFactorFrom(const ZevSystemUnit& source) const;

private:
    double mScaleFactor = 1.0;
    double mMultiplier = 1.0;
};
