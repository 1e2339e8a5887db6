#pragma once

#include <filesystem>
#include <functional>
#include <map>

namespace GUI {
class GuiSystem;
}

// What the script API reaches of the game. The game fills it in before it
// starts the script host; the GUI library never includes the game.
struct ScriptServices {
  std::function<GUI::GuiSystem*()> gui;
  // Action -> key code, and action -> mouse button (one input per action).
  std::map<int, int>* keyBindings = nullptr;
  std::map<int, int>* mouseBindings = nullptr;
  // The game's root ("./" for the working folder) and its "Config" folder.
  std::filesystem::path rootDirectory = "./";
  std::filesystem::path configFolder = "Config";
};
