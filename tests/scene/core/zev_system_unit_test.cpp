/*
 * Checks how a unit, given as a scale in centimetres and a multiplier, is named, compared and
 * converted. Names are found by matching the scale within a small tolerance, and whatever does not
 * match is a custom unit. Conversion factors are the ratio of two units, kept finite and nonzero
 * even for degenerate scales.
 */
#include "scene/core/zev_system_unit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(ZevSystemUnit, Names)
{
    struct Case {
        double scale, multiplier;
        const char* name;
        const char* abbreviation;
        const char* plural;
    };
    // The second row is off by 5e-7 and still counts as a meter. The third has the scale of a
    // meter, but its multiplier of 2 makes it a custom unit, whose abbreviation is the full name
    // and whose plural adds no ending.
    const Case cases[] = {
        {100.0, 1.0, "meter", "m", "Meters"},
        {100.0 + 5e-7, 1.0, "meter", "m", "Meters"},
        {100.0, 2.0, "custom unit", "custom unit", "Custom unit"},
        {0.1, 1.0, "millimeter", "mm", "Millimeters"},
        {2.54, 1.0, "inch", "in", "Inches"},
        {10.0, 1.0, "decimeter", "dm", "Decimeters"},
        {160934.4, 1.0, "mile", "mi", "Miles"},
        {3.0, 1.0, "custom unit", "custom unit", "Custom unit"},
    };
    for (const Case& c : cases) {
        const ZevSystemUnit unit(c.scale, c.multiplier);
        EXPECT_STREQ(unit.GetUnitName(false).Buffer(), c.name) << c.scale;
        EXPECT_STREQ(unit.GetUnitName(true).Buffer(), c.abbreviation) << c.scale;
        EXPECT_STREQ(unit.GetPluralUnitName().Buffer(), c.plural) << c.scale;
    }
}

TEST(ZevSystemUnit, ConversionFactorsNeverZero)
{
    const ZevSystemUnit centimetre;
    const ZevSystemUnit metre(100.0, 1.0);
    EXPECT_DOUBLE_EQ(centimetre.GetConversionFactorTo(metre), 0.01);
    EXPECT_DOUBLE_EQ(metre.GetConversionFactorTo(centimetre), 100.0);
    EXPECT_DOUBLE_EQ(metre.GetConversionFactorFrom(centimetre), 0.01);
    // A zero ratio is replaced by minus the double epsilon, and a positive ratio that is too
    // small, here 1e-20, by plus epsilon, so callers can divide by the factor.
    EXPECT_EQ(ZevSystemUnit(0.0, 1.0).GetConversionFactorTo(centimetre), -2.220446049250313e-16);
    EXPECT_EQ(ZevSystemUnit(1e-20, 1.0).GetConversionFactorTo(centimetre), 2.220446049250313e-16);
}

TEST(ZevSystemUnit, EqualityTolerance)
{
    EXPECT_EQ(ZevSystemUnit(1.0, 1.0), ZevSystemUnit());
    // A difference of 1e-7 in both values is still equal, while 2e-6 in the scale alone is not.
    EXPECT_EQ(ZevSystemUnit(1.0 + 1e-7, 1.0 - 1e-7), ZevSystemUnit());
    EXPECT_NE(ZevSystemUnit(1.0 + 2e-6, 1.0), ZevSystemUnit());
    EXPECT_NE(ZevSystemUnit(1.0, 0.5), ZevSystemUnit());
}

} // namespace

TEST(ZevSystemUnit, CentimetresToMetresAndFactorsStayFinite)
{
    EXPECT_DOUBLE_EQ(ZevSystemUnit::cm.GetConversionFactorTo(ZevSystemUnit::m), 0.01);
    EXPECT_DOUBLE_EQ(ZevSystemUnit::m.GetConversionFactorFrom(ZevSystemUnit::cm), 0.01);
    const double bad[] = {0.0, -0.0, std::numeric_limits<double>::infinity(), std::nan("")};
    for (double scale : bad) {
        const ZevSystemUnit unit(scale, 1.0);
        for (double factor : {ZevSystemUnit::cm.GetConversionFactorTo(unit), unit.GetConversionFactorTo(
                                                                               ZevSystemUnit::cm),
                              unit.GetConversionFactorFrom(ZevSystemUnit::m)}) {
            EXPECT_TRUE(std::isfinite(factor)) << scale;
            EXPECT_NE(factor, 0.0) << scale;
        }
    }
    EXPECT_EQ(ZevSystemUnit::m.GetUnitName(true), ZevString("m"));
}
