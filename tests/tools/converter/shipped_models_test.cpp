// The record of the shipped models' measures beside their sources: what a
// maintainer writes by hand is read, and what cannot be is said, never
// taken as a model of no size.
#include "tools/converter/shipped_models.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace {

// One record text and what reading it must give; `problem` is the start of the expected message,
// empty where there must be none.
struct RecordCase {
  const char* what;
  std::optional<std::string> text;  // none: no record
  // Empty when no stick may be found, in which case stickCollides is not looked at.
  std::optional<float> stickSide;   // the "stick" read, by its longest side
  bool stickCollides;
  std::string problem;
};

TEST(ShippedModelsRecord, EachModelNeedsItsLongestSideAndWhetherItCollidesByVolumes) {
  const std::vector<RecordCase> cases{
      {"no record", std::nullopt, std::nullopt, false, ""},
      {"a whole record", R"({"stick": {"longestSide": 0.90, "collisionVolumes": true}, "needles": )"
                         R"({"longestSide": 0.32, "collisionVolumes": false}})",
       0.9f, true, ""},
      {"a seed that does not collide", R"({"stick": {"longestSide": 0.38, "collisionVolumes": false}})", 0.38f, false,
       ""},
      {"a comma missing", "{\n\"stick\": {\"longestSide\": 0.90 \"collisionVolumes\": true}}", std::nullopt, false,
       "line 2: ',' or '}' expected after a member, so no model is weighed against a shipped one"},
      {"no side", R"({"stick": {"collisionVolumes": true}, "log": {"longestSide": 0.6, "collisionVolumes": true}})",
       std::nullopt, false,
       "\"stick\" left out: each model needs \"longestSide\" (its longest side in metres, above 0) and "
       "\"collisionVolumes\" (true or false)"},
      {"sides of nothing", R"({"stick": {"longestSide": 0, "collisionVolumes": true}, "log": {"longestSide": -1, )"
                           R"("collisionVolumes": true}})",
       std::nullopt, false,
       "\"log\", \"stick\" left out: each model needs \"longestSide\" (its longest side in metres, above 0) and "
       "\"collisionVolumes\" (true or false)"},
      {"no word of volumes", R"({"stick": {"longestSide": 0.9}})", std::nullopt, false,
       "\"stick\" left out: each model needs \"longestSide\" (its longest side in metres, above 0) and "
       "\"collisionVolumes\" (true or false)"},
      // A record of no object at its top holds no model: said as any damage.
      {"a list of models", R"([{"stick": {"longestSide": 0.90, "collisionVolumes": true}}])", std::nullopt, false,
       "line 1: the text does not start with '{', so no model is weighed against a shipped one"},
      {"a blank record", " \n\n", std::nullopt, false,
       "the file holds no JSON object, so no model is weighed against a shipped one"},
      {"comments alone", "// the shipped models\n", std::nullopt, false,
       "the file holds no JSON object, so no model is weighed against a shipped one"},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::ScratchFolder scratch;
    // No text leaves the folder empty, which is not the same as a blank file: the first is no
    // problem, the second is one. The temporary stream closes at the end of the statement, so the
    // text is written out before it is read.
    if (c.text) std::ofstream(scratch / kShippedModelsFile) << *c.text;
    const ShippedModels record = ShippedModels::ReadFrom(scratch.path);
    // Compares only the start of the message. An empty start matches anything, so the next check
    // is needed to show that the cases without a problem stay silent.
    EXPECT_EQ(record.Problem().rfind(c.problem, 0), 0u) << record.Problem();
    EXPECT_EQ(record.Problem().empty(), c.problem.empty()) << record.Problem();
    const std::optional<ShippedModel> stick = record.Find("stick");
    // Fatal on a mismatch, so stickSide is only read below when it holds a value.
    ASSERT_EQ(stick.has_value(), c.stickSide.has_value());
    if (stick) {
      EXPECT_FLOAT_EQ(stick->longestSide, *c.stickSide);
      EXPECT_EQ(stick->hasVolumes, c.stickCollides);
    }
    // None of the records names a chair; it must come back empty, not as a model of size 0.
    EXPECT_FALSE(record.Find("chair"));
  }
}

}  // namespace
