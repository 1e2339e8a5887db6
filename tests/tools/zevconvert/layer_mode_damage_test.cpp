// A layer element record whose mode field a damaged byte renamed, in every
// form the converter writes (ZEV 7 and 6, binary and text), read back by
// zevimport: a record holding indices keeps them, read in the one mode
// they can be read in, and says so with its place; a record whose mapping
// mode is lost says that its values map onto nothing. Nothing changes
// unsaid.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "tests/tools/program_run.h"

namespace {

using program_test::FirstLine;
using program_test::ProgramRun;
using program_test::Quoted;
using program_test::WriteBytes;

const std::filesystem::path kDamagedModels = std::filesystem::path(TEST_SOURCE_DIR) / "../../data/models";

struct LayerModeForm {
  const char* version;
  const char* form;
};

void PrintTo(const LayerModeForm& form, std::ostream* out) { *out << form.version << " " << form.form; }

// The dump without its status line and the notification lines.
std::string DumpedScene(const std::string& dump) {
  std::string scene;
  for (const std::string& line : program_test::Lines(dump)) {
    if (line.rfind("status ", 0) != 0 && line.rfind("notification ", 0) != 0)
      scene += line + "\n";
  }
  return scene;
}

std::vector<size_t> FieldPlaces(const std::string& bytes, const std::string& what) {
  std::vector<size_t> places;
  for (size_t at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1))
    places.push_back(at);
  return places;
}

class LayerModeDamage : public ::testing::TestWithParam<LayerModeForm> {
 protected:
  void SetUp() override {
    const LayerModeForm form = GetParam();
    const ProgramRun conversion =
        program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY,
                                 std::string("--file-version ") + form.version + " --form " + form.form + " " +
                                     Quoted(kDamagedModels / "3ds/test1.3ds") + " whole.zev");
    ASSERT_EQ(conversion.exitCode, 0) << conversion.err;
    bytes = test_support::ReadFileBytes(scratch / "whole.zev");
    whole = Dump("whole.zev");
    ASSERT_EQ(FirstLine(whole), "status 0 imported");
  }

  std::string Dump(const std::string& file) {
    const ProgramRun run = program_test::RunProgram(scratch.Path(), ZEVIMPORT_BINARY, "--dump " + file);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
  }

  // The file with the field name at the place renamed, same length, read.
  std::string DamagedAt(size_t at) {
    std::string damaged = bytes;
    damaged[at + 3] = 'X';
    WriteBytes(scratch / "damaged.zev", damaged);
    return Dump("damaged.zev");
  }

  test_support::ScratchFolder scratch;
  std::string bytes;
  std::string whole;
};

TEST_P(LayerModeDamage, ARecordWithoutItsReferenceModeKeepsItsIndicesAndSaysSo) {
  const std::regex said(
      "status 0 imported; (byte|line) [0-9]+: \"LayerElement[A-Za-z]+\" names no reference mode: its "
      "\"[A-Za-z]+\" read as index( to direct)?");
  const std::vector<size_t> places = FieldPlaces(bytes, "ReferenceInformationType");
  ASSERT_GT(places.size(), 2u);
  int withIndices = 0;
  for (size_t at : places) {
    SCOPED_TRACE(at);
    const std::string damaged = DamagedAt(at);
    // A record without indices reads direct as before and has nothing to say.
    const std::string status = FirstLine(damaged);
    if (status != "status 0 imported") {
      EXPECT_TRUE(std::regex_match(status, said)) << status;
      ++withIndices;
    }
    EXPECT_EQ(DumpedScene(damaged), DumpedScene(whole));
  }
  // test1's UV and material records hold indices.
  EXPECT_GT(withIndices, 0);
}

TEST_P(LayerModeDamage, ARecordWithoutItsMappingModeSaysItsValuesMapOntoNothing) {
  const std::regex said(
      "status 0 imported; (byte|line) [0-9]+: \"LayerElement[A-Za-z]+\" names no mapping mode: its values map "
      "onto no part of the geometry");
  const std::vector<size_t> places = FieldPlaces(bytes, "MappingInformationType");
  ASSERT_GT(places.size(), 2u);
  for (size_t at : places) {
    SCOPED_TRACE(at);
    const std::string status = FirstLine(DamagedAt(at));
    EXPECT_TRUE(std::regex_match(status, said)) << status;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryLayerModeForm, LayerModeDamage,
                         ::testing::Values(LayerModeForm{"ZEV201900", "binary"}, LayerModeForm{"ZEV201900", "ascii"},
                                           LayerModeForm{"ZEV201000", "binary"}, LayerModeForm{"ZEV201000", "ascii"}),
                         [](const ::testing::TestParamInfo<LayerModeForm>& info) {
                           return std::string(info.param.version) + "_" + info.param.form;
                         });

}  // namespace
