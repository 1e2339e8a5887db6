/*
 * Gives each curve filter test a new scene and the steps around a filter run: `NewCurve` turns
 * plain values into keys, the test filters that curve, and `Values` reads the result back in key
 * order for comparison.
 */
#pragma once

// A scene with curves to filter: keys by seconds and value, read back as
// plain vectors.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/animation/kfcurve_key.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/core/zev_time.h"
#include "scene/model/zev_scene.h"

#include <vector>

inline ZevTime Seconds(double seconds)
{
    ZevTime time;
    time.SetSeconds(seconds);
    return time;
}

class CurveFilterTest : public ManagerTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since the scene is created from its manager.
        ManagerTest::SetUp();
        scene = ZevScene::Create(manager, "scene");
    }

    // Keys at 0, 1, 2 ... seconds unless times are given.
    ZevAnimCurve* NewCurve(const std::vector<float>& values, uint32_t interpolation = KFCurveKeyFlag::Linear,
                           uint32_t tangentMode = KFCurveKeyFlag::TangeantAuto, std::vector<double> times = {})
    {
        ZevAnimCurve* curve = ZevAnimCurve::Create(scene, "curve");
        for (size_t i = 0; i < values.size(); ++i) {
            // A non-empty `times` needs at least one entry per value; when it is empty, values {5,
            // 7} land at 0 s and 1 s.
            const ZevTime t = Seconds(times.empty() ? static_cast<double>(i) : times[i]);
            curve->KeySet(static_cast<int>(i), t, values[i], interpolation, tangentMode, 0.0f, 0.0f, 0,
                          kKFCurveOneThird, kKFCurveOneThird, 0.0f, 0.0f);
        }
        return curve;
    }

    static std::vector<float> Values(const ZevAnimCurve* curve)
    {
        std::vector<float> values;
        for (int i = 0; i < curve->KeyGetCount(); ++i)
            values.push_back(curve->KeyGetValue(i));
        return values;
    }

    ZevScene* scene = nullptr;
};
