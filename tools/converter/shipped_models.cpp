/*
 * Reads a folder's record of shipped models and looks entries up by name. ReadFrom takes the text
 * through a shape check before parsing it, and returns an empty record as soon as one of these
 * steps fails; a missing file is the one such case that sets no problem. A bad entry does not stop
 * the reading: it is skipped and named in the problem, while the good ones stay usable.
 */
#include "tools/converter/shipped_models.h"

#include <cmath>
#include <cstdint>

#include "core/file_error.h"
#include "core/file_read.h"
#include "core/json_parser.h"
#include "core/json_shape.h"

namespace {

// Far beyond a record of every model a game could ship.
constexpr std::uint64_t kMaxRecordBytes = 1u << 20;

constexpr char kLongestSide[] = "longestSide";
constexpr char kCollisionVolumes[] = "collisionVolumes";

// Both members are required, so a missing flag is not taken for false. A side that is 0, negative,
// infinite or NaN gives nothing, and ReadFrom then lists the entry as left out.
std::optional<ShippedModel> EntryOf(const JsonParser& entry) {
  if (entry.type != JsonParser::kObject || !entry.HasMember(kLongestSide) || !entry.HasMember(kCollisionVolumes)) {
    return std::nullopt;
  }
  const float side = entry.Get<float>(kLongestSide);
  if (!std::isfinite(side) || !(side > 0)) return std::nullopt;
  return ShippedModel{side, entry.Get<bool>(kCollisionVolumes)};
}

}  // namespace

ShippedModels ShippedModels::ReadFrom(const std::filesystem::path& folder) {
  ShippedModels record;
  const std::filesystem::path file = folder / kShippedModelsFile;
  std::string text;
  int error = 0;
  const ReadFileResult read = ReadWholeFile(file, text, &error, kMaxRecordBytes);
  if (read == ReadFileResult::kMissing) return record;
  if (read == ReadFileResult::kFailed) {
    record.problem_ = DescribeFileError(error) + ", so no model is weighed against a shipped one";
    return record;
  }
  const JsonShape shape = CheckJsonShape(text);
  if (shape.kind == JsonShape::Kind::Broken) {
    record.problem_ = shape.problem + ", so no model is weighed against a shipped one";
    return record;
  }
  // A file emptied by a failed write, say: no record of models.
  if (shape.kind == JsonShape::Kind::Blank) {
    record.problem_ = "the file holds no JSON object, so no model is weighed against a shipped one";
    return record;
  }
  const JsonParser value(text);
  std::string leftOut;
  for (const std::string& name : value.GetKeys()) {
    if (const std::optional<ShippedModel> model = EntryOf(value.Get(name))) {
      record.models_.emplace(name, *model);
    } else {
      // Two bad entries give "crate", "barrel": the separator is added together with the next
      // name's opening quote.
      leftOut += (leftOut.empty() ? "\"" : ", \"") + name + "\"";
    }
  }
  if (!leftOut.empty()) {
    record.problem_ = leftOut + " left out: each model needs \"" + kLongestSide +
                      "\" (its longest side in metres, above 0) and \"" + kCollisionVolumes + "\" (true or false)";
  }
  return record;
}

// The map's std::less<> compares the view with the keys directly, so no temporary std::string is
// built.
std::optional<ShippedModel> ShippedModels::Find(std::string_view modelName) const {
  const auto found = models_.find(modelName);
  if (found == models_.end()) return std::nullopt;
  return found->second;
}
