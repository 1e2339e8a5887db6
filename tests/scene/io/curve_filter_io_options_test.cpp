// The curve filters read their options by path on a real settings object
// with the common option trees.

#include "io_settings_world.h"

#include "scene/animation/zev_anim_curve_filter_constant_key_reducer.h"
#include "scene/io/zev_default_io_options.h"

using CurveFilterIOOptions = IOSettingsWorld;

TEST_F(CurveFilterIOOptions, KeyReducerToleranceFollowTheOptions)
{
    ZevIOSettings* settings = MakeSettings();
    ASSERT_NE(settings, nullptr);
    ZevAddCommonIOSettings(*settings, true);
    ZevAddCommonIOSettings(*settings, false);
    const char* rotation = "Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterCstKeyRedRPrec";
    ASSERT_TRUE(settings->SetDoubleProp(rotation, 0.5));
    ASSERT_TRUE(settings->SetDoubleProp(
        "Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|CurveFilterCstKeyRedTPrec", 0.25));

    ZevAnimCurveFilterConstantKeyReducer exporting;
    exporting.ReadIOSettings(true, settings);
    EXPECT_EQ(exporting.GetRotationTolerance(), 0.5);
    EXPECT_EQ(exporting.GetTranslationTolerance(), 0.25);
    EXPECT_DOUBLE_EQ(exporting.GetScalingTolerance(), 0.004);
    EXPECT_FALSE(exporting.GetKeepOneKey());

    // The import tree has no reducer options: the defaults, and one key kept.
    ZevAnimCurveFilterConstantKeyReducer importing;
    importing.SetRotationTolerance(7.0);
    importing.ReadIOSettings(false, settings);
    EXPECT_EQ(importing.GetRotationTolerance(), 0.009);
    EXPECT_TRUE(importing.GetKeepOneKey());
}
