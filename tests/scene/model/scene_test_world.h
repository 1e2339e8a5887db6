#pragma once

// A scene for scene-graph tests: nodes made under its root node, and a
// current take with one layer when a test animates.

#include "node_test_world.h"

#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/model/zev_scene.h"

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
