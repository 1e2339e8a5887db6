#pragma once

#include <string>

// True when a window can be shown on a real display. SDL would otherwise fall
// back to its off-screen driver and the game would run with no window to see;
// an explicit SDL_VIDEODRIVER is honoured as the user's choice. On false,
// `reason` holds SDL's explanation.
bool CanOpenWindow(std::string& reason);
