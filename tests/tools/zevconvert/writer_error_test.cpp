// A writer that goes on past an error (the COLLADA writer leaves out a mesh
// whose indices run outside its points and says so in a file notification)
// has written less than the scene: zevconvert refuses that as a failed
// write, exit 1, the writer's words on one line, and the output as it was
// before (none, or the file it would have replaced). What the output
// format cannot hold by design stays a note and the conversion exits 0.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "tests/tools/program_run.h"
#include "tests/tools/scene_files.h"
#include "tests/support/written_collada_check.h"

namespace {

using program_test::ProgramRun;

ZevNode* AddNode(ZevScene& scene, const char* name, ZevNodeAttribute* attribute) {
  ZevNode* node = ZevNode::Create(&scene, name);
  node->SetNodeAttribute(attribute);
  scene.GetRootNode()->AddChild(node);
  return node;
}

// A triangle; the bad one's UVs name too few of its corners, the ZEV
// reader takes that and the COLLADA writer cannot write it.
void AddTriangle(ZevScene& scene, const char* name, bool bad = false) {
  ZevMesh* mesh = ZevMesh::Create(&scene, (std::string(name) + "Shape").c_str());
  mesh->InitControlPoints(3);
  for (int p = 0; p < 3; ++p) mesh->SetControlPointAt(ZevVector4(p, p % 2, 0, 1), p);
  mesh->BeginPolygon();
  for (int corner : {0, 1, 2}) mesh->AddPolygon(corner);
  mesh->EndPolygon();
  if (bad) {
    ZevLayerElementUV* uvs = mesh->CreateElementUV("map");
    uvs->SetMappingMode(ZevLayerElement::ByPolygonVertex);
    uvs->SetReferenceMode(ZevLayerElement::IndexToDirect);
    uvs->GetDirectArray().Add(ZevVector2(0, 0));
    uvs->GetDirectArray().Add(ZevVector2(1, 0));
    for (int index : {0, 1}) uvs->GetIndexArray().Add(index);
  }
  AddNode(scene, name, mesh);
}

void AddAreaLight(ZevScene& scene) {
  ZevLight* light = ZevLight::Create(&scene, "panel");
  light->LightType.Set(ZevLight::eArea);
  AddNode(scene, "ceiling", light);
}

// A flat bilinear surface of four points.
void AddSheet(ZevScene& scene) {
  ZevNurbs* nurbs = ZevNurbs::Create(&scene, "surface");
  nurbs->SetOrder(2, 2);
  nurbs->InitControlPoints(2, ZevNurbs::eOpen, 2, ZevNurbs::eOpen);
  nurbs->SetStep(1, 1);
  for (int p = 0; p < 4; ++p) nurbs->SetControlPointAt(ZevVector4(p % 2, p / 2, 0, 1), p);
  const double knots[4] = {0, 0, 1, 1};
  for (int k = 0; k < 4; ++k) nurbs->GetUKnotVector()[k] = nurbs->GetVKnotVector()[k] = knots[k];
  AddNode(scene, "sheet", nurbs);
}

TEST(ZevconvertWriterError, AnErrorTheWriterWentOnPastIsNoConversionAndLeavesTheOutputAsItWas) {
  const std::string refused =
      "zevconvert: cannot write out.dae: Mesh indices out of range for node \"bad\": the geometry is not written\n";
  const struct {
    const char* what;
    std::function<void(ZevScene&)> build;
  } cases[] = {
      {"the bad mesh first",
       [](ZevScene& scene) {
         AddTriangle(scene, "bad", true);
         AddTriangle(scene, "good");
       }},
      {"the bad mesh last",
       [](ZevScene& scene) {
         AddTriangle(scene, "good");
         AddTriangle(scene, "bad", true);
       }},
  };
  for (const auto& c : cases) {
    for (const bool before : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (before ? ", over a file" : ", a new file"));
      test_support::ScratchFolder scratch;
      program_test::WriteScene(scratch / "in.zev", "ZEV ascii (*.zev)", c.build);
      const std::string earlier = "an earlier output\n";
      if (before) program_test::WriteBytes(scratch / "out.dae", earlier);
      const ProgramRun run = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "in.zev out.dae");
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_EQ(run.err, refused);
      std::vector<std::string> names;
      for (const auto& entry : std::filesystem::directory_iterator(scratch.Path()))
        names.push_back(entry.path().filename().string());
      std::sort(names.begin(), names.end());
      const std::vector<std::string> left = {"in.zev", "out.dae"};
      EXPECT_EQ(names, std::vector<std::string>(left.begin(), left.begin() + (before ? 2 : 1)));
      if (before) {
        EXPECT_EQ(test_support::ReadFileBytes(scratch / "out.dae"), earlier);
      }
    }
  }
}

// Two triangles of two materials, each with its picture beside the file.
constexpr char kTwoPictures[] =
    "mtllib two.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
    "g two\nusemtl wood\nf 1/1 2/2 3/3\nusemtl stone\nf 2/2 4/1 3/3\n";
constexpr char kTwoPicturesLibrary[] = "newmtl wood\nKd 1 1 1\nmap_Kd a.png\nnewmtl stone\nKd 1 1 1\nmap_Kd b.png\n";

// An OBJ file goes with the library and pictures written beside it: when
// one of them cannot be made (a folder stands at its name), the one line
// names it and why, and no file is left: no OBJ file or library, none of
// the pictures copied before, and an earlier OBJ file as it was.
TEST(ZevconvertWriterError, AFileTheObjWriterCannotMakeBesideItsOutputIsNamedAndNothingIsLeft) {
  const struct {
    const char* folder;
    const char* blocked;  // a folder in the way
    const char* what;
    bool earlier;         // an OBJ file and library written before
  } cases[] = {
      {"library", "two.mtl", "material library", false},
      {"library_again", "two.mtl", "material library", true},
      {"picture", "b.png", "texture file", false},
      {"picture_again", "b.png", "texture file", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    test_support::ScratchFolder scratch;
    program_test::WriteBytes(scratch / "two.obj", kTwoPictures);
    program_test::WriteBytes(scratch / "two.mtl", kTwoPicturesLibrary);
    program_test::WriteBytes(scratch / "a.png", "the first picture\n");
    program_test::WriteBytes(scratch / "b.png", "the second picture\n");
    const std::string folder = c.folder;
    std::filesystem::create_directories(scratch / folder);
    if (c.earlier) {
      program_test::WriteBytes(scratch / folder / "two.obj", "an earlier output\n");
      if (std::string(c.blocked) != "two.mtl")
        program_test::WriteBytes(scratch / folder / "two.mtl", "an earlier library\n");
    }
    std::filesystem::create_directories(scratch / folder / c.blocked);
    const auto before = program_test::FolderContents(scratch / folder);
    const ProgramRun run =
        program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "two.obj " + folder + "/two.obj");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "zevconvert: cannot write " + folder + "/two.obj: The " + c.what + " " + folder + "/" +
                           c.blocked + " beside the OBJ file cannot be written: Is a directory; " +
                           (c.earlier ? "the OBJ file is left as it was" : "no OBJ file is written") + "\n");
    EXPECT_EQ(program_test::FolderContents(scratch / folder), before);
  }
}

TEST(ZevconvertWriterError, WhatTheOutputFormatCannotHoldStaysANote) {
  const struct {
    const char* what;
    std::function<void(ZevScene&)> build;
    std::vector<std::string> said;  // of out.dae, after the triangle's
    const char* written;            // an element id the output holds
  } cases[] = {
      {"an area light",
       [](ZevScene& scene) {
         AddTriangle(scene, "good");
         AddAreaLight(scene);
       },
       {"Warning: Unknown light type: 3"}, "ceiling"},
      {"a NURBS surface",
       [](ZevScene& scene) {
         AddTriangle(scene, "good");
         AddSheet(scene);
       },
       {"Warning: Nurbs and Patches not supported by COLLADA. Node \"sheet\" will be triangulated."}, "sheet-lib"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::ScratchFolder scratch;
    program_test::WriteScene(scratch / "in.zev", "ZEV ascii (*.zev)", c.build);
    const ProgramRun run = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "in.zev out.dae");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> said = program_test::LinesSaidOf(run, "zevconvert", "out.dae");
    for (const std::string& note : c.said)
      EXPECT_NE(std::find(said.begin(), said.end(), note), said.end()) << run.err;
    EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
    const std::string text = test_support::ReadFileBytes(scratch / "out.dae");
    EXPECT_EQ(test_support::WrittenColladaProblems(scratch / "out.dae"), "");
    EXPECT_NE(text.find(std::string("id=\"") + c.written + "\""), std::string::npos);
    EXPECT_NE(text.find("id=\"good-lib\""), std::string::npos);
  }
}

}  // namespace
