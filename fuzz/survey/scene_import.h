#pragma once

#include <string>

#include "fuzz/survey/read_outcome.h"

class ZevIOSettings;
class ZevManager;

namespace fuzz::survey {

// The file imported into a new scene as the scene programs import: an
// importer on the settings, the reader its extension (and for ZEV its
// version) picks, a blocking import. The manager's user notification must
// be open (`OpenNotification`); its occurrences during the import are what
// the reader said, besides the importer's text on success.
ReadOutcome ImportSceneFile(ZevManager& manager, ZevIOSettings* settings, const std::string& path);

void OpenNotification(ZevManager& manager);

}  // namespace fuzz::survey
