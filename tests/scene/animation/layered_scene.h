#pragma once

// A scene with a current stack whose layers animate node and property
// values, for evaluation tests: a layer's value is its curve node's
// channel values (constant in time) or a keyed curve.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/animation/kfcurve_key.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_evaluator.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cmath>

class LayeredSceneTest : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        scene = ZevScene::Create(manager, "scene");
        stack = ZevAnimStack::Create(scene, "take");
    }

    ZevAnimLayer* AddLayer(const char* name, double weight = 100.0, int blendMode = 0)
    {
        ZevAnimLayer* layer = ZevAnimLayer::Create(scene, name);
        layer->Weight.Set(weight);
        layer->BlendMode.Set(blendMode);
        stack->ConnectMember(layer);
        return layer;
    }

    // The property's curve node on the layer holding the values.
    static ZevAnimCurveNode* Animate(ZevProperty property, ZevAnimLayer* layer, double x, double y, double z)
    {
        ZevAnimCurveNode* curveNode = property.GetCurveNode(layer, true);
        if (curveNode) {
            curveNode->SetChannelValue(0, x);
            curveNode->SetChannelValue(1, y);
            curveNode->SetChannelValue(2, z);
        }
        return curveNode;
    }

    static ZevAnimCurveNode* Animate(ZevProperty property, ZevAnimLayer* layer, double value)
    {
        ZevAnimCurveNode* curveNode = property.GetCurveNode(layer, true);
        if (curveNode)
            curveNode->SetChannelValue(0, value);
        return curveNode;
    }

    // A linear curve on the channel through (time, value) pairs.
    static ZevAnimCurve* Key(ZevAnimCurveNode* curveNode, unsigned int channel,
                             std::initializer_list<std::pair<int64_t, float>> keys)
    {
        ZevAnimCurve* curve = curveNode->CreateCurve(curveNode->GetName(), channel);
        if (!curve)
            return nullptr;
        for (const auto& [time, value] : keys) {
            const int index = curve->KeyAdd(ZevTime(time));
            curve->KeySetValue(index, value);
            curve->KeySetInterpolation(index, KFCurveKeyFlag::Linear);
        }
        return curve;
    }

    static bool Near(const ZevVector4& v, double x, double y, double z, double tolerance = 1e-9)
    {
        return std::fabs(v[0] - x) <= tolerance && std::fabs(v[1] - y) <= tolerance && std::fabs(v[2] - z) <= tolerance;
    }

    ZevScene* scene = nullptr;
    ZevAnimStack* stack = nullptr;
};
