#pragma once

#include <string_view>

// Writes the text and a line end to the diagnostic output, as one message.
void DebugLog(std::string_view text);

// Writes the text between two banner lines of "!*", as one message, so that
// errors stand out in the diagnostic output.
void ShowError(std::string_view text);
