#pragma once

#include <optional>
#include <string>
#include <string_view>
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
  ReadClass value = ReadClass::kSame;
  std::string why;  // for a silent loss: the counts that fell ("keys 420 to 300"), or "contents differ"
};

// A mutant's read against its whole file's (see README.md): refused; said
// (a line the whole file's read did not say); the same scene; a silent loss
// (nothing said and, after a change of a header count, offset or length,
// any difference, after any other change that removed no data, a count
// below the whole file's); else changed.
Judgement Judge(const ReadOutcome& whole, const ReadOutcome& mutant, ChangeKind kind);

}  // namespace fuzz::survey
