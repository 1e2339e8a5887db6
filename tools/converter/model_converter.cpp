/*
 * Puts a model and its loaded materials on disk as one batch, and gives converters a base to
 * override. WriteModelFiles checks the names, gathers the contents of every file, and only then
 * hands the whole list to ReplaceFilesAtomically, so a bad name throws before a file is touched.
 * The base ImportZev converts nothing: it logs the source and returns null, so its result has to
 * be checked.
 */
#include "tools/converter/model_converter.h"

#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/anchored_folder.h"
#include "core/debug_log.h"
#include "core/file_error.h"
#include "core/file_names.h"
#include "core/file_replace.h"
#include "geometry/binary_io.h"

namespace {


template <class Record>
std::string Bytes(const Record& record) {
  return geometry::WrittenBytes([&record](std::ostream& out) { record.Write(out); });
}

}  // namespace

// The static is shared by every converter in the process. The mutex is not recursive: a thread
// already holding it must not call this class's ImportZev, which locks it again.
std::mutex& ModelConverter::ConversionMutex() {
  static std::mutex mutex;
  return mutex;
}

void ModelConverter::CheckPlainName(const std::string& name, const char* what) {
  if (!IsPlainEntryName(name)) {
    throw std::invalid_argument(std::string(what) + " \"" + name + "\" is not a plain file name");
  }
}

std::shared_ptr<geometry::CMF> ModelConverter::ImportZev(const std::filesystem::path& file, AssetEntityManager*) {
  std::lock_guard<std::mutex> guard(ConversionMutex());
  DebugLog("Model source " + file.string() + " left unconverted: ZEV files cannot be read yet");
  return nullptr;
}

std::vector<std::string> ModelConverter::TakeConversionNotes(const std::string&) { return {}; }

void ModelConverter::WriteConvertedModel(const geometry::CMF& model, const std::filesystem::path& folder) {
  WriteModelFiles(model, folder);
}

void ModelConverter::WriteModelFiles(const geometry::CMF& model, const std::filesystem::path& folder) {
  WriteModelFiles(model, AnchoredFolder(folder));
}

void ModelConverter::WriteModelFiles(const geometry::CMF& model, const AnchoredFolder& folder) {
  CheckPlainName(model.GetName(), "model name");
  std::vector<const geometry::Material*> materials;
  for (const auto& [key, material] : model.GetMaterials()) {
    if (!material) continue;  // named by a part, never loaded: nothing to write
    CheckPlainName(material->name, "material name");
    materials.push_back(material.get());
  }
  // names[0] is the model and names[k] goes with bytes[k - 1]; the error message below relies on
  // this order to turn the failed index into a path.
  std::vector<std::string> names{model.GetName() + ".cmf"};
  // The model's vertex and index arrays (megabytes) go to the file from
  // where they lie; only its small fields are gathered.
  std::string modelFields;
  // The pieces are views, so the model and modelFields must stay alive and unchanged until the
  // files are replaced.
  std::vector<std::string_view> modelPieces =
      geometry::WrittenPieces([&model](std::ostream& out) { model.Write(out); }, modelFields);
  std::vector<std::string> bytes;
  bytes.reserve(materials.size());
  for (const geometry::Material* material : materials) {
    names.push_back(material->name + ".mat");
    bytes.push_back(Bytes(*material));
  }
  // Each file is replaced whole; the folder is flushed once for them all.
  std::vector<FileReplacement> files;
  files.push_back({names[0], std::move(modelPieces)});
  // Views into bytes are taken only once that vector is full, so no later push_back can move the
  // strings under them.
  for (std::size_t k = 1; k < names.size(); ++k) files.push_back({names[k], {bytes[k - 1]}});
  int error = 0;
  std::size_t failed = 0;
  if (!ReplaceFilesAtomically(folder, files, &error, &failed)) {
    // An index past the last name belongs to no single file, so the folder itself is named.
    const std::filesystem::path what = failed < names.size() ? folder.PathOf(names[failed]) : folder.GetPath();
    throw std::runtime_error("could not write " + what.string() + ": " + DescribeFileError(error));
  }
}
