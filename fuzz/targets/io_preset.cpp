// Reads arbitrary bytes as an IO-settings preset file into default
// settings: any input must end in true or false, never in a crash, a read
// outside the options that exist, network or file access or entity
// expansion; and what was read must save again as a preset that reads back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scene_manager.h"
#include "fuzz/support/scratch_folder.h"
#include "scene/io/zev_io_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::InputObjects inputObjects;
  const std::filesystem::path folder = fuzz::FreshScratchFolder();
  const std::filesystem::path preset = folder / "preset.xml";
  fuzz::WriteFile(preset, std::string_view(reinterpret_cast<const char*>(data), size));

  ZevIOSettings* settings = ZevIOSettings::Create(fuzz::SceneManager(), "IOSRoot");
  fuzz::Check(settings != nullptr, "settings are made");
  if (settings->ReadPresetFile(preset.c_str())) {
    const std::filesystem::path again = folder / "again.xml";
    fuzz::Check(settings->WritePresetFile(again.c_str()), "what was read saves again");
    ZevIOSettings* reread = ZevIOSettings::Create(fuzz::SceneManager(), "IOSRoot");
    fuzz::Check(reread->ReadPresetFile(again.c_str()), "the saved preset reads back");
    reread->Destroy();
  }
  settings->Destroy();
  return 0;
}
