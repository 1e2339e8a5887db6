// What one fuzz input makes in the scene targets' manager goes with it, and
// what the target keeps is left as it was found: a character pose the input
// made in a kept scene is taken out of that scene, not left linked to it.

#include <gtest/gtest.h>

#include "fuzz/support/scene_manager.h"
#include "scene/model/zev_character_pose.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <string>

namespace {

TEST(InputObjects, AnInputsPosesAndObjectsGoAndTheKeptSceneIsAsFound) {
  ZevScene* kept = ZevScene::Create(fuzz::SceneManager(), "kept");
  ASSERT_NE(kept, nullptr);
  ZevNode* keptNode = ZevNode::Create(kept, "kept node");
  kept->GetRootNode()->AddChild(keptNode);
  const int keptNodeUsers = keptNode->GetRootProperty().GetDstObjectCount();
  const long long count = fuzz::KeptObjects();
  const std::string described = fuzz::KeptState();
  const int members = kept->GetRootProperty().GetSrcObjectCount();
  for (int input = 0; input < 3; ++input) {
    {
      const fuzz::InputObjects inputObjects;
      ASSERT_GE(kept->CreateCharacterPose("pose"), 0);
      // The pose takes the kept node as one of its sources.
      ASSERT_TRUE(kept->GetCharacterPose(0)->GetRootProperty().ConnectSrcObject(keptNode));
      ZevNode* node = ZevNode::Create(kept, "node");
      kept->GetRootNode()->AddChild(node);
      ASSERT_EQ(kept->GetCharacterPoseCount(), 1);
      ASSERT_NE(kept->GetCharacterPose(0)->GetRootNode(), nullptr);
    }
    EXPECT_EQ(kept->GetCharacterPoseCount(), 0) << input;
    EXPECT_EQ(kept->GetRootProperty().GetSrcObjectCount(), members) << input;
    EXPECT_EQ(kept->GetRootNode()->GetChildCount(), 1) << input;
    EXPECT_EQ(keptNode->GetRootProperty().GetDstObjectCount(), keptNodeUsers) << input;
    EXPECT_EQ(fuzz::KeptObjects(), count) << input;
    EXPECT_EQ(fuzz::KeptState(), described) << input;
  }
  kept->Destroy();
}

}  // namespace
