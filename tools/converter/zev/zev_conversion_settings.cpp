#include "tools/converter/zev/zev_conversion_settings.h"

#include "scene/core/zev_manager.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zev_io_settings_restore.h"

ZevConversionSettings::ZevConversionSettings() = default;

ZevConversionSettings::~ZevConversionSettings() {
  if (manager) manager->Destroy();
}

// The manager comes with the first conversion: a converter that converts
// nothing (a start-up with no sources) pays nothing for it.
ZevIOSettings* ZevConversionSettings::Acquire() {
  if (!manager) manager = ZevManager::Create();
  if (!manager) return nullptr;
  if (!prototype) prototype = ZevIOSettings::Create(manager, "IOSRoot");
  if (!settings) {
    settings = ZevIOSettings::Create(manager, "IOSRoot");
    ++builds;
  }
  return settings;
}

void ZevConversionSettings::Release() {
  if (!settings || !prototype) return;
  if (!ZevIOSettingsRestoreValues(*settings, *prototype)) {
    settings->Destroy();
    settings = nullptr;
  }
}

void ZevConversionSettings::Drop() {
  if (manager) manager->Destroy();
  manager = nullptr;
  prototype = nullptr;
  settings = nullptr;
}
