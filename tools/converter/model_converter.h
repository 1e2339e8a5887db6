#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "geometry/cmf.h"

class AnchoredFolder;
class AssetEntityManager;

// A model source the toolkit could not read (damaged, or no scene file).
// what() is the converter's message with the toolkit's call; Reason() says
// it in a player's words, for the menu and the log.
class UnreadableModelSource : public std::runtime_error {
 public:
  UnreadableModelSource(const std::string& message, std::string reason)
      : std::runtime_error(message), reason_(std::move(reason)) {}
  const std::string& Reason() const { return reason_; }

 private:
  std::string reason_;
};

// Turns model sources into the game's model and material files. One
// conversion runs at a time in the process.
class ModelConverter {
 public:
  virtual ~ModelConverter() = default;

  // Imports the ZEV file and returns its model; gives `assets` an entity
  // with a ModelAsset (1, 1, "") and a PathID of the model's name unless one
  // holds that path already. This base knows no scene toolkit: it only logs
  // the source as unconverted and returns nothing. The toolkit's converter
  // (tools/converter/zev) overrides it.
  virtual std::shared_ptr<geometry::CMF> ImportZev(const std::filesystem::path& file, AssetEntityManager* assets);

  // What the conversion that made the model named `modelName` left out of
  // it (a texture it could not find), one line each; handed out once. This
  // base leaves nothing out.
  virtual std::vector<std::string> TakeConversionNotes(const std::string& modelName);

  // Writes what the conversion that made the model carries into the asset
  // folder (texture files from outside it), then the model's own files into
  // `folder` as WriteModelFiles does. The game's start-up and the
  // model_converter program both write through it. This base carries
  // nothing. Throws std::runtime_error naming a file that cannot be read or
  // written.
  virtual void WriteConvertedModel(const geometry::CMF& model, const std::filesystem::path& folder);

  // Writes `<name>.cmf` and each loaded material as `<material name>.mat`
  // into `folder`, each file replaced atomically; all are written and
  // flushed before the first replaces its old one, and the folder is
  // flushed once. Every name must be one plain file name (else
  // std::invalid_argument, before anything is written); a file that
  // cannot be written throws std::runtime_error naming it.
  static void WriteModelFiles(const geometry::CMF& model, const std::filesystem::path& folder);
  // The same into a saved folder, whose files are never written through a link.
  static void WriteModelFiles(const geometry::CMF& model, const AnchoredFolder& folder);

  // Throws std::invalid_argument `<what> "<name>" is not a plain file name`
  // unless the name is one plain file name.
  static void CheckPlainName(const std::string& name, const char* what);

 protected:
  // Held by every conversion from its first step to its return: one
  // conversion runs at a time in the process.
  static std::mutex& ConversionMutex();
};
