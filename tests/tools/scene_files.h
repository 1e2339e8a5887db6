#pragma once

// Scenes a test makes or reads in-process through the toolkit's exporter
// and importer, as the programs write and read them.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "scene/core/zev_manager.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_plugin_registry.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_scene.h"

namespace program_test {

// The scene the build makes, written to the file by the writer of the
// description ("ZEV binary (*.zev)").
inline void WriteScene(const std::filesystem::path& file, const char* writer,
                       const std::function<void(ZevScene&)>& build) {
  ZevManager* manager = ZevManager::Create();
  manager->SetIOSettings(ZevIOSettings::Create(manager, "IOSRoot"));
  ZevScene* scene = ZevScene::Create(manager, "");
  build(*scene);
  ZevExporter* exporter = ZevExporter::Create(manager, "");
  const int id = manager->GetIOPluginRegistry()->FindWriterIdByDescription(writer);
  EXPECT_TRUE(exporter->Initialize(file.string().c_str(), id, manager->GetIOSettings()) &&
              exporter->Export(scene, false))
      << exporter->GetStatus().GetErrorText();
  exporter->Destroy();
  manager->Destroy();
}

// The file read by the importer into a scene that lives as long as this.
class ImportedScene {
 public:
  explicit ImportedScene(const std::filesystem::path& file) : mManager(ZevManager::Create()) {
    mManager->SetIOSettings(ZevIOSettings::Create(mManager, "IOSRoot"));
    mScene = ZevScene::Create(mManager, "");
    ZevImporter* importer = ZevImporter::Create(mManager, "");
    mRead = importer->Initialize(file.string().c_str(), -1, mManager->GetIOSettings()) &&
            importer->Import(mScene, false);
    EXPECT_TRUE(mRead) << importer->GetStatus().GetErrorText();
    importer->Destroy();
  }
  ~ImportedScene() { mManager->Destroy(); }
  ImportedScene(const ImportedScene&) = delete;
  ImportedScene& operator=(const ImportedScene&) = delete;

  // Null when the file was not read.
  ZevScene* Get() const { return mRead ? mScene : nullptr; }

 private:
  ZevManager* mManager;
  ZevScene* mScene = nullptr;
  bool mRead = false;
};

}  // namespace program_test
