#pragma once

#include <string_view>

// Writes the line to the diagnostic output the first time this process
// asks for it; the same line again says nothing. For look-ups of shipped
// data that fail every frame: the player learns of it once, the log does
// not fill. Returns whether this call wrote the line. Safe from any thread.
bool SayOnce(std::string_view line);
