#pragma once

#include <string_view>

// Writes the text and a line end to the diagnostic output, as one message:
// what went wrong.
void DebugLog(std::string_view text);

// Writes the text and a line end to the standard output (and the log file),
// as one message: routine progress, which is nothing gone wrong.
void ProgressLog(std::string_view text);

// Writes the text between two banner lines of "!*", as one message, so that
// errors stand out in the diagnostic output.
void ShowError(std::string_view text);
