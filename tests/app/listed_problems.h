#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gui/gui_element.h"
#include "gui/gui_system.h"
#include "tests/app/game_harness.h"

// The start-up problems the main menu's panel lists on its page, each its
// lines joined by spaces (a word broken over two lines comes back with a
// space in it; a problem taller than a page has only its part on this
// page). The list is measured and filled over the first frames.
inline std::vector<std::string> ListedProblems(GameHarness& harness) {
  std::vector<std::string> problems;
  for (int frame = 0; frame < 5 && problems.empty(); ++frame) {
    harness.Frame(1.0 / 60.0);
    const auto panel = GUI::FindByID(harness.game->GetGuiSystem()->GetDocument(), "panel");
    if (!panel) continue;
    for (const auto& row : panel->children) {
      if (row->id.rfind("problem:", 0) != 0) continue;
      std::string text;
      for (const auto& line : row->children) text += (text.empty() ? "" : " ") + line->text;
      problems.push_back(text);
    }
  }
  return problems;
}
