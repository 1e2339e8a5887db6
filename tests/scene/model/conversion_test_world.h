#pragma once

// A scene with one current take for conversion tests: nodes under its
// root, keyed curves with known slopes, and near-equality of triples.

#include "node_test_world.h"
#include "tests/scene/animation/layered_scene.h"

class ConversionSceneTest : public LayeredSceneTest {
protected:
    void SetUp() override
    {
        LayeredSceneTest::SetUp();
        layer = AddLayer("base");
        scene->SetCurrentAnimationStack(stack);
    }

    ZevNode* SceneNode(const char* name, ZevNode* parent = nullptr)
    {
        ZevNode* node = ZevNode::Create(scene, name);
        (parent ? parent : scene->GetRootNode())->AddChild(node);
        return node;
    }

    // Two cubic keys of the value with user tangents of the slope.
    static ZevAnimCurve* KeyWithSlopes(ZevAnimCurveNode* curveNode, unsigned int channel, float value, float slope)
    {
        ZevAnimCurve* curve = curveNode->CreateCurve(curveNode->GetName(), channel);
        for (int64_t time : {int64_t(0), int64_t(1000000)}) {
            const int index = curve->KeyAdd(ZevTime(time));
            curve->KeySet(index, ZevTime(time), value, KFCurveKeyFlag::Cubic, KFCurveKeyFlag::TangeantUser, slope,
                          slope, 0, 0.3333f, 0.3333f, 0.0f, 0.0f);
        }
        return curve;
    }

    static bool NearXYZ(const ZevDouble3& v, double x, double y, double z, double tolerance = 1e-9)
    {
        return Near(ZevVector4(v[0], v[1], v[2]), x, y, z, tolerance);
    }

    ZevAnimLayer* layer = nullptr;
};
