// A BVH root whose height wanders by a few thousandths of a centimetre
// (the reader keeps that channel as a curve of one key) converted by the
// built converter to COLLADA in both transform forms and read back: the
// root and the joint above it stand where the file puts them at every
// frame.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scene/core/zev_manager.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "tests/tools/program_run.h"
#include "tests/support/written_collada_check.h"

namespace {

constexpr int kFrames = 30;
constexpr double kFrameTime = 1.0 / 30.0;

double NearHeight(int frame) { return 95.54 + 0.006 * std::sin(0.7 * frame); }

// X moving, Y wandering within the readers' constant-key tolerance, Z
// constant; a spine above the root, turning.
std::string NearConstantBvh() {
  std::ostringstream text;
  text << "HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n"
          " CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
          " JOINT Spine\n {\n  OFFSET 0 10 0\n  CHANNELS 3 Zrotation Xrotation Yrotation\n"
          "  End Site\n  {\n   OFFSET 0 12 0\n  }\n }\n}\n"
       << "MOTION\nFrames: " << kFrames << "\nFrame Time: 0.0333333\n";
  text.precision(9);
  for (int f = 0; f < kFrames; ++f)
    text << 2.0 * f << " " << NearHeight(f) << " -16.39 0 0 0 " << 5.0 * std::sin(0.3 * f) << " 0 0\n";
  return text.str();
}

struct ReadBack {
  bool read = false;
  std::string message;
  // Per frame, the global position of the root and of the spine.
  std::vector<ZevVector4> hips;
  std::vector<ZevVector4> spine;
};

ReadBack ReadPositions(const std::filesystem::path& file) {
  ReadBack back;
  ZevManager* manager = ZevManager::Create();
  manager->SetIOSettings(ZevIOSettings::Create(manager, "IOSRoot"));
  ZevScene* scene = ZevScene::Create(manager, "");
  ZevImporter* importer = ZevImporter::Create(manager, "");
  back.read =
      importer->Initialize(file.string().c_str(), -1, manager->GetIOSettings()) && importer->Import(scene, false);
  back.message = importer->GetStatus().GetErrorText();
  importer->Destroy();
  ZevNode* hips = back.read ? scene->FindNodeByName("Hips") : nullptr;
  ZevNode* spine = back.read ? scene->FindNodeByName("Spine") : nullptr;
  for (int f = 0; hips && spine && f < kFrames; ++f) {
    ZevTime time;
    time.SetSeconds(f * kFrameTime);
    back.hips.push_back(hips->EvaluateGlobalTransform(time).GetTranslation());
    back.spine.push_back(spine->EvaluateGlobalTransform(time).GetTranslation());
  }
  manager->Destroy();
  return back;
}

}  // namespace

TEST(ZevconvertNearConstantChannel, ARootHeightThatBarelyMovesStaysInBothColladaForms) {
  test_support::ScratchFolder scratch;
  std::ofstream(scratch / "near.bvh", std::ios::binary) << NearConstantBvh();
  for (const char* singleMatrix : {"false", "true"}) {
    SCOPED_TRACE(std::string("SingleMatrix=") + singleMatrix);
    const std::string output = std::string("near_") + singleMatrix + ".dae";
    const program_test::ProgramRun run =
        program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY,
                                 std::string("near.bvh ") + output +
                                     " --opt 'Export|AdvOptGrp|Collada|SingleMatrix=" + singleMatrix + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(test_support::WrittenColladaProblems(scratch / output), "");
    const ReadBack back = ReadPositions(scratch / output);
    ASSERT_TRUE(back.read) << back.message;
    ASSERT_EQ(back.hips.size(), static_cast<size_t>(kFrames)) << "no Hips or Spine";
    // The farthest either joint is from where the file puts it.
    double worst = 0.0;
    std::string where;
    for (int f = 0; f < kFrames; ++f) {
      const double expected[2][3] = {{2.0 * f, NearHeight(f), -16.39}, {2.0 * f, NearHeight(f) + 10.0, -16.39}};
      const ZevVector4* got[2] = {&back.hips[f], &back.spine[f]};
      for (int joint = 0; joint < 2; ++joint) {
        for (int axis = 0; axis < 3; ++axis) {
          const double error = std::fabs((*got[joint])[axis] - expected[joint][axis]);
          if (!(error <= worst)) {
            worst = error;
            where = std::string(joint == 0 ? "Hips" : "Spine") + " frame " + std::to_string(f) + " axis " +
                    std::to_string(axis) + ": " + std::to_string((*got[joint])[axis]);
          }
        }
      }
    }
    EXPECT_LE(worst, 0.02) << where;
  }
}
