#pragma once

// A scene for scene-graph tests: nodes made under its root node, and a
// current take with one layer when a test animates.

#include "node_test_world.h"

#include "scene/animation/kfcurve_key.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/model/zev_scene.h"

#include <utility>
#include <vector>

// Linear keys of the given times (seconds) and values added to the curve.
inline void SetLinearKeys(ZevAnimCurve* curve, const std::vector<std::pair<double, float>>& keys)
{
    curve->KeyModifyBegin();
    for (const auto& key : keys) {
        ZevTime time;
        time.SetSeconds(key.first);
        const int index = curve->KeyAdd(time);
        curve->KeySetValue(index, key.second);
        curve->KeySetInterpolation(index, KFCurveKeyFlag::Linear);
    }
    curve->KeyModifyEnd();
}

class SceneTest : public NodeTest {
protected:
    void SetUp() override
    {
        NodeTest::SetUp();
        scene = ZevScene::Create(manager, "scene");
    }

    // A node of the scene under the parent (the scene's root when null).
    ZevNode* SceneNode(const char* name, ZevNode* parent = nullptr)
    {
        ZevNode* node = ZevNode::Create(scene, name);
        (parent ? parent : scene->GetRootNode())->AddChild(node);
        return node;
    }

    // Makes a take with one layer the scene's current one; gives the layer.
    ZevAnimLayer* AddTake()
    {
        ZevAnimStack* stack = ZevAnimStack::Create(scene, "take");
        ZevAnimLayer* layer = ZevAnimLayer::Create(scene, "base");
        stack->ConnectMember(layer);
        scene->SetCurrentAnimationStack(stack);
        return layer;
    }

    ZevScene* scene = nullptr;
};
