// "game.json": loading never throws, and saving what was loaded gives a
// file that loads to the same settings.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/game_config.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path folder = fuzz::FreshScratchFolder();
  const std::filesystem::path file = folder / "game.json";
  fuzz::WriteFile(file, std::string_view(reinterpret_cast<const char*>(data), size));

  // No try block surrounds this, so an exception from loading, or from the two text lookups below,
  // escapes the target and libFuzzer reports it as a crash.
  const GameConfigFile loaded = LoadGameConfig(file);
  (void)ReadConfigText(loaded.value, "luaDirectory");
  (void)ReadConfigText(loaded.value, "CurrentWorld");
  // Input that loads with writeBack false ends here; the round trip below needs it true, and
  // requires it again of the reloaded copy.
  if (!loaded.writeBack) return 0;

  const std::filesystem::path copy = folder / "saved.json";
  fuzz::Check(SaveGameConfig(copy, loaded.value), "the loaded settings could not be saved");
  const GameConfigFile reloaded = LoadGameConfig(copy);
  fuzz::Check(reloaded.writeBack, "saved settings do not load cleanly");
  // Compares the two loaded values as text, not the files' bytes, so saving may lay the file out
  // differently from the input.
  fuzz::Check(reloaded.value.ToString() == loaded.value.ToString(), "saved settings load differently");
  return 0;
}
