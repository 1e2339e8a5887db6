#include "tools/converter/model_converter.h"

#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/anchored_folder.h"
#include "core/debug_log.h"
#include "core/file_error.h"
#include "core/file_names.h"
#include "core/file_replace.h"

namespace {


template <class Record>
std::string Bytes(const Record& record) {
  std::ostringstream out(std::ios::out | std::ios::binary);
  record.Write(out);
  return out.str();
}

void Replace(const AnchoredFolder& folder, const std::string& name, const std::string& bytes) {
  int error = 0;
  if (!ReplaceFileAtomically(folder, name, bytes, &error)) {
    throw std::runtime_error("could not write " + folder.PathOf(name).string() + ": " + DescribeFileError(error));
  }
}

}  // namespace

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
  Replace(folder, model.GetName() + ".cmf", Bytes(model));
  for (const geometry::Material* material : materials) Replace(folder, material->name + ".mat", Bytes(*material));
}
