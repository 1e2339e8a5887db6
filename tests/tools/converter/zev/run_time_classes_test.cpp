#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "scene/core/zev_manager.h"
#include "scene/io/zevfile/zev_file_header_info.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "tests/scene/formats/zev7/zev7_crafted_file_support.h"
#include "tests/support/scratch_folder.h"
#include "tools/converter/zev/zev_model_converter.h"

namespace {

// A source whose one object is of a kind no class is registered for: the
// reader makes a class for it at run time.
class RunTimeClassSource : public Zev7CraftedFileTest {
 public:
  static bool Write(const std::filesystem::path& path) {
    ZevStreamFieldFile file(true);
    file.SetArrayMode(true);
    ZevFileHeaderInfo info;
    info.mFileVersion = 7500;
    if (!file.Create(path.string().c_str(), nullptr, false, false, &info)) return false;
    Documents(file);
    Definitions(file, {"Foo"});
    Block(file, "Objects", [&] { Record(file, "Foo", 10, "Foo::first", "Bar"); });
    return file.Close();
  }
  void TestBody() override {}
};

// Class records live while any manager does. A converter keeps a manager
// for its settings between conversions; it must not keep the classes a
// converted file made along with it (each new file could add more).
TEST(ConverterRunTimeClasses, AreFreedWithTheConversionWhenNoOtherManagerLives) {
  ASSERT_EQ(ZevManager::GetClassRecordCount(), 0);
  test_support::ScratchFolder scratch;
  ASSERT_TRUE(RunTimeClassSource::Write(scratch / "unknown.zev"));
  ZevModelConverter converter(scratch.path);
  converter.SetDumpOutput({});
  for (int round = 0; round < 2; ++round) {
    // Read, then refused: the file holds no mesh.
    EXPECT_THROW(converter.ImportZev(scratch / "unknown.zev", nullptr), std::runtime_error);
    EXPECT_EQ(ZevManager::GetClassRecordCount(), 0) << "round " << round;
  }
}

}  // namespace
