#pragma once

#include <filesystem>
#include <string_view>

// Diagnostic output of the process: every message goes to standard error and,
// when one is set, to a log file. Each message is passed on in one write so
// that messages from different threads never interleave.
namespace platform {

void WriteDebugOutput(std::string_view message);

// Routine progress of the process: to standard output and the log file, so
// that standard error holds only what went wrong.
void WriteProgressOutput(std::string_view message);

// Appends later messages to the file as well (created if missing). Returns
// false, keeping the previous file, when it cannot be opened.
bool SetDebugLogFile(const std::filesystem::path& path);

// Stops writing to the log file; standard error stays.
void CloseDebugLogFile();

}  // namespace platform
