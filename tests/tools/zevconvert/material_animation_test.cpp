// A take that animates a material's colour (and nothing else, or a node
// too): COLLADA holds no form for it here, so the write says it left it out,
// and so does a format that holds no animation at all.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "tests/tools/program_run.h"
#include "tests/tools/scene_files.h"

namespace {

using program_test::ProgramRun;

void KeyRamp(ZevAnimCurve* curve, float first, float last) {
  curve->KeyModifyBegin();
  for (int frame = 0; frame < 3; ++frame) {
    ZevTime time;
    time.SetSeconds(frame / 30.0);
    curve->KeySetValue(curve->KeyAdd(time), first + (last - first) * frame / 2.0f);
  }
  curve->KeyModifyEnd();
}

// A triangle of a red material whose diffuse colour turns blue over the take;
// the node moves too when asked.
void RedTurningBlue(ZevScene& scene, bool nodeMoves) {
  ZevMesh* mesh = ZevMesh::Create(&scene, "tri");
  mesh->InitControlPoints(3);
  mesh->GetControlPoints()[0] = ZevVector4(0, 0, 0, 1);
  mesh->GetControlPoints()[1] = ZevVector4(1, 0, 0, 1);
  mesh->GetControlPoints()[2] = ZevVector4(0, 1, 0, 1);
  mesh->BeginPolygon();
  for (int corner = 0; corner < 3; ++corner) mesh->AddPolygon(corner);
  mesh->EndPolygon();
  mesh->InitMaterialIndices(ZevLayerElement::AllSame);
  ZevNode* node = ZevNode::Create(&scene, "tri");
  node->SetNodeAttribute(mesh);
  scene.GetRootNode()->AddChild(node);
  ZevSurfacePhong* paint = ZevSurfacePhong::Create(&scene, "paint");
  paint->Diffuse.Set(ZevDouble3(1, 0, 0));
  node->AddMaterial(paint);
  ZevAnimStack* stack = ZevAnimStack::Create(&scene, "fade");
  ZevAnimLayer* layer = ZevAnimLayer::Create(&scene, "base");
  stack->ConnectMember(layer);
  scene.SetCurrentAnimationStack(stack);
  KeyRamp(paint->Diffuse.GetCurve(layer, nullptr, "X", true), 1, 0);
  KeyRamp(paint->Diffuse.GetCurve(layer, nullptr, "Z", true), 0, 1);
  if (nodeMoves) KeyRamp(node->LclTranslation.GetCurve(layer, nullptr, "X", true), 0, 3);
}

TEST(ZevconvertMaterialAnimation, AMaterialsAnimationAWriterCannotHoldIsSaid) {
  struct Case {
    bool nodeMoves;
    const char* extension;
    const char* said;  // the "not written:" line's start
  };
  const Case cases[] = {
      {false, "dae", "not written: the animation of 1 material (.dae holds "},
      {true, "dae", "not written: the animation of 1 material (.dae holds "},
      {false, "obj", "not written: the animation (.obj holds "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.extension) + (c.nodeMoves ? ", the node moving too" : ""));
    test_support::ScratchFolder scratch;
    program_test::WriteScene(scratch / "fade.zev", "ZEV binary (*.zev)",
                             [&](ZevScene& scene) { RedTurningBlue(scene, c.nodeMoves); });
    const std::string out = std::string("out.") + c.extension;
    const ProgramRun run = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "fade.zev " + out);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    bool found = false;
    for (const std::string& line : program_test::LinesSaidOf(run, "zevconvert", out))
      found = found || line.rfind(c.said, 0) == 0;
    EXPECT_TRUE(found) << run.err;
  }
}

}  // namespace
