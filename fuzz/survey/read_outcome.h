#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/survey/scene_census.h"
#include "fuzz/survey/survey_mutant.h"

namespace fuzz::survey {

// What one import of a file gave, as the importer and the manager's user
// notification tell it.
struct ReadOutcome {
  bool read = false;
  int code = 0;
  std::string status;              // the reason of a refusal, or a report with a read
  std::vector<std::string> said;   // with a read: the report and each notification occurrence
  SceneCensus census;              // with a read
  int version = 0;                 // the file's major version, as the importer answers it
};

// One text for the child's pipe, and back.
std::string WriteOutcome(const ReadOutcome& outcome);
std::optional<ReadOutcome> ParseOutcome(std::string_view text);

enum class ReadClass { kCrash, kHang, kRefused, kSaid, kSame, kChanged, kSilentLoss, kClassCount };
const char* ReadClassName(ReadClass value);

struct Judgement {
  Judgement() = default;
  Judgement(ReadClass value, std::string why) : value(value), why(std::move(why)) {}

  ReadClass value = ReadClass::kSame;
  std::string why;  // for a silent loss: the counts that fell ("keys 420 to 300"), or "contents differ"
  // For a said read: the lines the whole file's read did not say, how its
  // scene stands to the whole file's (`SceneChange`), and, when the change
  // left all the file's data in place (a count) and the scene is not the
  // whole file's, kNotTheFilesData: what was said went with a read of
  // something the file does not hold.
  std::vector<std::string> said;
  std::string scene;
  std::string untrue;
};

inline constexpr char kNotTheFilesData[] = "data all there, scene not the file's";

// A mutant's read against its whole file's (see README.md): refused; said
// (a line the whole file's read did not say); the same scene; a silent loss
// (nothing said and, after a change of a header count, offset or length,
// any difference, after any other change that removed no data, a count
// below the whole file's); else changed.
Judgement Judge(const ReadOutcome& whole, const ReadOutcome& mutant, ChangeKind kind);

// The first lines of what a read said (three at most, each cut at 240
// bytes), as one field of a tab-separated line: " | " between them.
std::string SaidColumn(const std::vector<std::string>& said);
// The text with its tabs and line ends as blanks.
std::string TsvField(std::string_view text);

// Every count that differs, either way ("frames 450 to 900"), "contents
// differ" when only the digest does, or "as the whole file's".
std::string SceneChange(const SceneCensus& whole, const SceneCensus& mutant);

}  // namespace fuzz::survey
