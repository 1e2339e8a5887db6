// A .zev keeps each picture's absolute name beside its name relative to the
// .zev: written by zevconvert run inside the model's own folder (the
// picture named as the model's file names it, relative to there), whatever
// the reader, form and version, and read after the .zev was copied far
// away, its textures still name the pictures where they lie.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scene/geometry/zev_texture.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_scene.h"
#include "scene/core/zev_manager.h"
#include "scene/io/zev_io_base.h"
#include "tests/tools/program_run.h"

namespace fs = std::filesystem;

namespace {

const fs::path kPictureModels = fs::path(TEST_SOURCE_DIR) / "../../data/models";

struct Source {
  const char* folder;   // the model's own folder
  const char* file;     // as zevconvert is given it there
  const char* picture;  // as the file names it
};

// Every file texture's names, read through the importer from the test's
// working folder.
std::vector<std::pair<std::string, std::string>> TextureNames(const fs::path& zev) {
  std::vector<std::pair<std::string, std::string>> names;
  ZevManager* manager = ZevManager::Create();
  manager->SetIOSettings(ZevIOSettings::Create(manager, "IOSRoot"));
  ZevScene* scene = ZevScene::Create(manager, "");
  ZevImporter* importer = ZevImporter::Create(manager, "");
  const bool read =
      importer->Initialize(zev.string().c_str(), -1, manager->GetIOSettings()) && importer->Import(scene, false);
  EXPECT_TRUE(read) << importer->GetStatus().GetErrorText();
  importer->Destroy();
  for (int i = 0; read && i < scene->GetSrcObjectCount<ZevFileTexture>(); ++i) {
    const ZevFileTexture* texture = scene->GetSrcObject<ZevFileTexture>(i);
    names.emplace_back(texture->GetFileName(), texture->GetRelativeFileName());
  }
  manager->Destroy();
  return names;
}

TEST(ZevconvertTextureNames, AZevWrittenInTheModelsFolderNamesItsPicturesWhereverItIsRead) {
  test_support::ScratchFolder scratch;
  // An OBJ with its library, a 3DS file and a COLLADA document, each in its
  // folder with the picture it names (the bytes do not matter here).
  const fs::path own = scratch / "tk";
  fs::create_directories(own / "f7");
  std::ofstream(own / "f7" / "goodtex.obj") << "mtllib goodtex.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\n"
                                               "vt 0 1\nusemtl wood\nf 1/1 2/2 3/3\n";
  std::ofstream(own / "f7" / "goodtex.mtl") << "newmtl wood\nKd 1 1 1\nmap_Kd goodtex.jpg\n";
  std::ofstream(own / "f7" / "goodtex.jpg") << "picture";
  fs::create_directories(own / "cube");
  fs::copy_file(kPictureModels / "3ds/cube_with_materials.3ds", own / "cube" / "cube.3ds");
  std::ofstream(own / "cube" / "texture.png") << "picture";
  fs::create_directories(own / "duck");
  fs::copy_file(kPictureModels / "dae/duck.dae", own / "duck" / "duck.dae");
  std::ofstream(own / "duck" / "duckCM.tga") << "picture";
  const Source sources[] = {
      {"f7", "goodtex.obj", "goodtex.jpg"}, {"cube", "cube.3ds", "texture.png"}, {"duck", "duck.dae", "duckCM.tga"}};
  // ZEV 7 and ZEV 6, each form.
  const std::pair<const char*, const char*> forms[] = {
      {"ascii", "ZEV201900"}, {"binary", "ZEV201900"}, {"ascii", "ZEV201000"}, {"binary", "ZEV200611"}};

  for (const Source& source : sources) {
    for (const auto& [form, version] : forms) {
      SCOPED_TRACE(std::string(source.file) + " " + form + " " + version);
      const std::string name = std::string(source.folder) + "-" + form + "-" + version + ".zev";
      const program_test::ProgramRun run =
          program_test::RunProgram(own / source.folder, ZEVCONVERT_BINARY,
                                   std::string("--mkdir --form ") + form + " --file-version " + version + " " +
                                       source.file + " ../../repo/data/Assets/Models/" + name);
      ASSERT_EQ(run.exitCode, 0) << run.err;
      const fs::path written = scratch / "repo/data/Assets/Models" / name;
      const fs::path picture = own / source.folder / source.picture;
      // The relative name leads from where the .zev was written.
      for (const auto& [fileName, relativeName] : TextureNames(written)) {
        EXPECT_TRUE(fs::equivalent(written.parent_path() / relativeName, picture)) << relativeName;
      }
      // Copied where no relative name leads (a game's folder elsewhere).
      const fs::path copy = scratch / "elsewhere/games/zerore/Assets/Models" / name;
      fs::create_directories(copy.parent_path());
      fs::copy_file(written, copy);
      const auto names = TextureNames(copy);
      ASSERT_FALSE(names.empty());
      for (const auto& [fileName, relativeName] : names) {
        EXPECT_TRUE(fs::path(fileName).is_absolute()) << fileName;
        std::error_code error;
        EXPECT_TRUE(fs::equivalent(fileName, picture, error)) << fileName;
      }
    }
  }
}

}  // namespace
