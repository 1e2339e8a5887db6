// The game's asset manager is never destroyed, nor the converter it holds,
// nor the toolkit manager that keeps the converter's settings: the classes
// that manager registered are still registered when the process ends. Their
// records must stay owned then (the address sanitizer's leak check at the
// end of a process would report a record that nothing holds any more).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "scene/core/zev_manager.h"
#include "tests/support/scratch_folder.h"
#include "tests/tools/converter/zev/converter_scene_support.h"
#include "tools/converter/zev/zev_model_converter.h"

namespace {

// A process of its own, ended as the game ends: the converter kept, the
// static objects destroyed by exit().
TEST(ConverterKeptToTheEnd, AProcessThatEndsWithItsConverterAliveEndsCleanly) {
  test_support::ScratchFolder scratch;
  {
    converter_test::TestScene test;
    ZevMesh* mesh = test.AddTriangle(test.Root(), "tri");
    converter_test::TestScene::AddMaterial(mesh, ZevSurfaceLambert::Create(test.scene, "stone"));
    ASSERT_TRUE(test.Save((scratch / "rock.zev").string()));
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    static ZevModelConverter* kept = new ZevModelConverter(scratch.path);
    kept->SetDumpOutput({});
    const bool converted = kept->ImportZev(scratch / "rock.zev", nullptr) != nullptr;
    const bool registered = ZevManager::GetClassRecordCount() > 0;
    std::exit(converted && registered ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
