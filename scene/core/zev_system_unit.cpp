/*
 * Describes a length unit by its size in centimeters plus a multiplier, names it and converts
 * between units. The name functions look the unit up in a fixed table by tolerant comparison and
 * fall back to a custom label. The conversion functions divide two clamped scales and leave the
 * multiplier out.
 */
#include "scene/core/zev_system_unit.h"

#include <cmath>

namespace {

struct NamedUnit {
    double scale;
    const char* name;
    const char* abbreviation;
    const char* plural;
};

// Searched in this order.
constexpr NamedUnit kNamedUnits[] = {
    {0.1, "millimeter", "mm", "Millimeters"}, {1.0, "centimeter", "cm", "Centimeters"},
    {100.0, "meter", "m", "Meters"},          {100000.0, "kilometer", "km", "Kilometers"},
    {2.54, "inch", "in", "Inches"},           {30.48, "foot", "ft", "Feet"},
    {91.44, "yard", "yd", "Yards"},           {160934.4, "mile", "mi", "Miles"},
    {10.0, "decimeter", "dm", "Decimeters"},
};

// An absolute margin, not a relative one: scales 0.1 and 0.1000005 count as equal.
constexpr double kTolerance = 1e-6;
constexpr double kSmallestScale = 2.220446049250313e-16; // 2^-52

// Compares with multiplier 1, so scale 1.0 with multiplier 2.0 finds nothing. Units are built from
// the constant table rather than the static members below, so a lookup does not depend on their
// initialization.
const NamedUnit* FindNamedUnit(const ZevSystemUnit& unit)
{
    for (const NamedUnit& named : kNamedUnits) {
        if (unit == ZevSystemUnit(named.scale, 1.0))
            return &named;
    }
    return nullptr;
}

double ClampScale(double scale)
{
    // Scales come from files; an infinite or NaN one must not spread.
    if (!std::isfinite(scale))
        return 1.0;
    // The result is never zero, which keeps the divisions below from dividing by zero.
    if (std::fabs(scale) > kSmallestScale)
        return scale;
    return scale > 0.0 ? kSmallestScale : -kSmallestScale;
}

} // namespace

const ZevSystemUnit ZevSystemUnit::mm(0.1, 1.0);
const ZevSystemUnit ZevSystemUnit::cm(1.0, 1.0);
const ZevSystemUnit ZevSystemUnit::m(100.0, 1.0);
const ZevSystemUnit ZevSystemUnit::km(100000.0, 1.0);
const ZevSystemUnit ZevSystemUnit::Inch(2.54, 1.0);
const ZevSystemUnit ZevSystemUnit::Foot(30.48, 1.0);
const ZevSystemUnit ZevSystemUnit::Yard(91.44, 1.0);
const ZevSystemUnit ZevSystemUnit::Mile(160934.4, 1.0);
const ZevSystemUnit ZevSystemUnit::dm(10.0, 1.0);

ZevSystemUnit::ZevSystemUnit(double scaleFactor, double multiplier)
    : mScaleFactor(scaleFactor), mMultiplier(multiplier)
{
}

// A NaN in either field makes the comparison false, even against the same unit.
bool ZevSystemUnit::operator==(const ZevSystemUnit& other) const
{
    return std::fabs(mScaleFactor - other.mScaleFactor) <= kTolerance &&
           std::fabs(mMultiplier - other.mMultiplier) <= kTolerance;
}

bool ZevSystemUnit::operator!=(const ZevSystemUnit& other) const { return !(*this == other); }

ZevString ZevSystemUnit::GetUnitName(bool abbreviated) const
{
    const NamedUnit* named = FindNamedUnit(*this);
    if (!named)
        return ZevString("custom unit");
    return ZevString(abbreviated ? named->abbreviation : named->name);
}

ZevString ZevSystemUnit::GetPluralUnitName() const
{
    const NamedUnit* named = FindNamedUnit(*this);
    return ZevString(named ? named->plural : "Custom unit");
}

// Multiply a length in this unit by the result to get it in the target: Foot to Inch is 30.48 /
// 2.54 = 12.
double ZevSystemUnit::GetConversionFactorTo(const ZevSystemUnit& target) const
{
    return ClampScale(mScaleFactor) / ClampScale(target.mScaleFactor);
}

// The inverse direction: called on Inch with Foot as source, it also gives 12.
double ZevSystemUnit::GetConversionFactorFrom(const ZevSystemUnit& source) const
{
    return ClampScale(source.mScaleFactor) / ClampScale(mScaleFactor);
}
