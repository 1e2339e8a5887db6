#pragma once

// Runs a built program through the shell, as a user would, and captures what
// it printed; lists a folder with every file's bytes and mode so a refused
// run can be shown to have left it as it was.

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace program_test {

struct ProgramRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// The command runs in `folder` under umask 022, its output kept beside it.
inline ProgramRun RunProgram(const std::filesystem::path& folder, const std::string& program,
                             const std::string& arguments) {
  const std::filesystem::path out = folder / ".stdout";
  const std::filesystem::path err = folder / ".stderr";
  const std::string command = "cd " + Quoted(folder) + " && umask 022 && " + Quoted(program) + " " + arguments +
                              " >" + Quoted(out) + " 2>" + Quoted(err) + " </dev/null";
  const int status = std::system(command.c_str());
  ProgramRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = test_support::ReadFileBytes(out);
  run.err = test_support::ReadFileBytes(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}

// Every entry below the folder: a file's mode and bytes, a folder's mode.
inline std::map<std::string, std::string> FolderContents(const std::filesystem::path& folder) {
  std::map<std::string, std::string> contents;
  if (!std::filesystem::exists(folder)) return contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    struct stat status {};
    ::lstat(entry.path().c_str(), &status);
    std::ostringstream text;
    text << std::oct << (status.st_mode & 07777) << ' ';
    if (entry.is_regular_file()) text << test_support::ReadFileBytes(entry.path());
    else text << "<folder>";
    contents[std::filesystem::relative(entry.path(), folder).string()] = text.str();
  }
  return contents;
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline unsigned FileMode(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0u;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The first line of a program's output ("" for none).
inline std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The line with its runs of blanks made single spaces and its ends trimmed.
inline std::string Squeezed(const std::string& line) {
  std::string squeezed;
  for (char c : line) {
    if (c == ' ' || c == '\t') {
      if (!squeezed.empty() && squeezed.back() != ' ') squeezed += ' ';
    } else {
      squeezed += c;
    }
  }
  while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
  return squeezed;
}

// The lines a program said of a file on standard error, each after
// "<program>: <file>: ", in order.
inline std::vector<std::string> LinesSaidOf(const ProgramRun& run, const std::string& program,
                                            const std::string& file) {
  const std::string lead = program + ": " + file + ": ";
  std::vector<std::string> said;
  for (const std::string& line : Lines(run.err)) {
    if (line.rfind(lead, 0) == 0) said.push_back(line.substr(lead.size()));
  }
  return said;
}

}  // namespace program_test
