/*
 * Checks that import settings can be kept from one conversion to the next without the first
 * leaking into the second. ZevConversionSettings lends out a settings tree with Acquire and takes
 * it back with Release, which must put changed option values back; a change outside those values
 * makes the next Acquire build a new tree. The tests turn a tree into text and compare it with the
 * text of one just built. The last test compares a used converter with a new one by the models
 * they give.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "scene/core/zev_manager.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_scene.h"
#include "tests/support/scratch_folder.h"
#include "tests/tools/converter/zev/converter_scene_support.h"
#include "tools/converter/zev/zev_conversion_settings.h"
#include "tools/converter/zev/zev_model_converter.h"

namespace {

using converter_test::TestScene;

// Every option's value as text, by hierarchical name: comparable across
// managers.
std::string OptionValues(ZevIOSettings& settings) {
  std::string text;
  const ZevProperty& root = settings.GetRootProperty();
  // Walks what lies below the root, one `name=value` line per option. The order of the walk is
  // part of the text, so two trees must also agree in that.
  for (ZevProperty option = root.GetFirstDescendent(); option.IsValid(); option = root.GetNextDescendent(option)) {
    text += option.GetHierarchicalName().Buffer();
    text += '=';
    text += option.Get<ZevString>().Buffer();
    text += '\n';
  }
  return text;
}

// The values of a tree built now in a manager of its own.
std::string FreshOptionValues() {
  ZevManager* manager = ZevManager::Create();
  // The text is copied out before the manager is destroyed, as the settings were created in that
  // manager.
  const std::string values = OptionValues(*ZevIOSettings::Create(manager, "IOSRoot"));
  manager->Destroy();
  return values;
}

// Imports `file` the way the converter does, with the given settings.
bool ImportWith(ZevIOSettings* settings, const std::filesystem::path& file) {
  ZevManager* manager = ZevManager::Create();
  manager->SetIOSettings(settings);
  ZevImporter* importer = ZevImporter::Create(manager, "");
  ZevScene* scene = ZevScene::Create(manager, "imported");
  // Import runs only when Initialize succeeded; either failing gives false, and the clean-up below
  // still happens.
  const bool imported = importer->Initialize(file.string().c_str(), -1, settings) && importer->Import(scene, false);
  importer->Destroy();
  // Takes this import's own manager down. The settings were made elsewhere and must outlive it,
  // since the caller goes on to change and read them.
  manager->Destroy();
  return imported;
}

// A failed assertion here ends only this function: the calling test is marked as failed but
// carries on.
void WriteScene(const std::filesystem::path& file, int meshes) {
  TestScene test;
  for (int i = 0; i < meshes; ++i) test.AddTriangle(test.Root(), "tri" + std::to_string(i));
  ASSERT_TRUE(test.Save(file.string(), true));
}

TEST(ConversionSettings, ConversionsThatChangeValuesGetTheSameTreeBackAsFreshOnesStart) {
  test_support::ScratchFolder scratch;
  WriteScene(scratch / "three.zev", 3);
  const std::string fresh = FreshOptionValues();
  ZevConversionSettings owner;
  ZevIOSettings* settings = owner.Acquire();
  ASSERT_NE(settings, nullptr);
  // Comparing with true keeps a failure from printing both long texts.
  EXPECT_EQ(OptionValues(*settings) == fresh, true);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // In the first round this is a second Acquire with no Release in between, and it must still
    // give the same tree.
    ASSERT_EQ(owner.Acquire(), settings);
    // What a reader and a user of the options may change.
    ASSERT_TRUE(ImportWith(settings, scratch / "three.zev"));
    settings->SetIntProp("Import|AdvOptGrp|FileFormat|Zev|Model_Count", 40 + round);
    settings->SetBoolProp("Import|AdvOptGrp|FileFormat|Zev|Template", true);
    settings->SetStringProp("Import|AdvOptGrp|FileFormat|Zev|Password", "secret");
    settings->SetDoubleProp("Import|AdvOptGrp|UnitsGrp|UnitsScale", 2.5);
    // Makes sure the changes show in the text; otherwise the check after Release would prove
    // nothing.
    EXPECT_EQ(OptionValues(*settings) == fresh, false);
    owner.Release();
    // The values are back as soon as Release returns, not only at the next Acquire.
    EXPECT_EQ(OptionValues(*settings) == fresh, true);
  }
  EXPECT_EQ(owner.Acquire(), settings);
  // Five calls of Acquire, one build.
  EXPECT_EQ(owner.GetBuildCount(), 1);
  owner.Release();
}

TEST(ConversionSettings, AConversionThatChangedMoreThanValuesGetsAFreshTreeNextTime) {
  ZevConversionSettings owner;
  ZevIOSettings* settings = owner.Acquire();
  ASSERT_NE(settings, nullptr);
  // The time mode sits in the import info and not among the options, so putting option values back
  // would not undo it.
  settings->GetImportInfo().SetTimeMode(0, 48.0);
  settings->SetIntProp("Import|AdvOptGrp|FileFormat|Zev|Model_Count", 5);
  owner.Release();
  ZevIOSettings* next = owner.Acquire();
  ASSERT_NE(next, nullptr);
  // The count is what shows the rebuild; a new tree could happen to get the old one's address.
  EXPECT_EQ(owner.GetBuildCount(), 2);
  EXPECT_EQ(next->GetImportInfo().timeMode, 0u);
  EXPECT_EQ(OptionValues(*next) == FreshOptionValues(), true);
  owner.Release();
}

// The models of a converter that converted other sources before equal a
// new converter's.
TEST(ConversionSettings, AConverterGivesTheSameModelsWhateverItConvertedBefore) {
  test_support::ScratchFolder scratch;
  WriteScene(scratch / "one.zev", 1);
  WriteScene(scratch / "four.zev", 4);
  // Converts one, four and one again, so anything left over from the larger scene could show in
  // the second pass over one.zev.
  ZevModelConverter used(scratch.path);
  used.SetDumpOutput({});
  ASSERT_NE(used.ImportZev(scratch / "one.zev", nullptr), nullptr);
  ASSERT_NE(used.ImportZev(scratch / "four.zev", nullptr), nullptr);
  const std::shared_ptr<geometry::CMF> again = used.ImportZev(scratch / "one.zev", nullptr);
  ZevModelConverter fresh(scratch.path);
  fresh.SetDumpOutput({});
  const std::shared_ptr<geometry::CMF> first = fresh.ImportZev(scratch / "one.zev", nullptr);
  ASSERT_NE(again, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(again->GetLodGroups().size(), first->GetLodGroups().size());
  for (std::size_t group = 0; group < first->GetLodGroups().size(); ++group) {
    const auto& a = again->GetLodGroups()[group].GetMeshes();
    const auto& b = first->GetLodGroups()[group].GetMeshes();
    // Sizes are checked fatally before the lists are indexed side by side, so a shorter list stops
    // the test instead of being read past its end.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t mesh = 0; mesh < a.size(); ++mesh) {
      ASSERT_EQ(a[mesh].GetParts().size(), b[mesh].GetParts().size());
      for (std::size_t part = 0; part < a[mesh].GetParts().size(); ++part)
        EXPECT_EQ(a[mesh].GetParts()[part]->indices, b[mesh].GetParts()[part]->indices);
    }
  }
  EXPECT_EQ(again->GetMaterials().size(), first->GetMaterials().size());
}

}  // namespace
