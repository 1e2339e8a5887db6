/*
 * Reads one file into a fresh scene and reports how that went. A successful read also brings the
 * messages raised meanwhile and a census of the scene; a refused one leaves those two as they were
 * constructed. The scene and the importer live only for the call, while the notification belongs
 * to the manager and keeps growing across calls.
 */
#include "fuzz/survey/scene_import.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zev_whole_import.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_user_notification.h"

namespace fuzz::survey {

void OpenNotification(ZevManager& manager) { ZevUserNotification::Create(&manager, nullptr, nullptr); }

ReadOutcome ImportSceneFile(ZevManager& manager, ZevIOSettings* settings, const std::string& path) {
  ReadOutcome outcome;
  ZevUserNotification* notification = manager.GetUserNotification();
  // Earlier imports may have left entries, so only those from this index on belong to this file.
  const int before = notification ? notification->GetOccurrenceCount() : 0;
  ZevScene* scene = ZevScene::Create(&manager, "");
  ZevImporter* importer = ZevImporter::Create(&manager, "");
  // As the programs import: a status or a notification that names an error
  // refuses the file.
  outcome.read = importer->Initialize(path.c_str(), -1, settings) && ZevImportWhole(*importer, scene);
  // Status and version must be copied out before the importer is destroyed.
  outcome.code = importer->GetStatus().GetCode();
  outcome.status = importer->GetStatus().GetErrorText();
  int major = 0;
  int minor = 0;
  int revision = 0;
  importer->GetFileVersion(major, minor, revision);
  outcome.version = major;
  importer->Destroy();
  if (outcome.read) {
    if (!outcome.status.empty()) outcome.said.push_back(outcome.status);
    const int after = notification ? notification->GetOccurrenceCount() : 0;
    for (int i = before; i < after; ++i) {
      ZevNotificationEntry* entry = nullptr;
      const int detail = notification->GetOccurrence(i, entry);
      if (!entry) continue;
      std::string line = entry->GetDescription().Buffer();
      const ZevString* text = entry->GetDetail(detail);
      if (text && !text->IsEmpty()) line += std::string(": ") + text->Buffer();
      outcome.said.push_back(line);
    }
    outcome.census = TakeCensus(*scene);
  }
  // Destroyed only after the census has read it.
  scene->Destroy();
  return outcome;
}

}  // namespace fuzz::survey
