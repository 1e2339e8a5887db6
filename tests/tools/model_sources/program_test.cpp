// model_sources <asset folder>: the sources and their paths on the output,
// a usage line and exit 2 for wrong arguments.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/scratch_folder.h"

namespace {

// Starts the model_sources binary through the shell and judges it by its exit code and its printed
// text. RunModelSources does the running for the tests, which cover a good run, a wrong number of
// arguments and a folder that cannot be made. An exitCode still at -1 means that the pipe did not
// open or the program did not exit normally.
struct ProgramRun {
  int exitCode = -1;
  std::string output;
};

ProgramRun RunModelSources(const std::string& arguments) {
  ProgramRun run;
  // The shell splits the arguments, so "one two" arrives as two, while a path in single quotes
  // stays one. Errors are joined to the output, so both can be checked in one string.
  const std::string command = std::string(MODEL_SOURCES_BINARY) + " " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  const int status = ::pclose(pipe);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

TEST(ModelSourcesProgram, WritesTheSourcesAndNamesEachFile) {
  test_support::ScratchFolder scratch;
  const ProgramRun run = RunModelSources("'" + scratch.path.string() + "'");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  for (const char* name : {"rock", "ocean", "sphere", "poly_plane", "pickaxe", "agent", "needles", "materials"}) {
    const std::filesystem::path file = scratch.path / "Models" / (std::string(name) + ".zev");
    EXPECT_TRUE(std::filesystem::is_regular_file(file)) << name;
    EXPECT_NE(run.output.find(file.string() + "\n"), std::string::npos) << run.output;
  }
}

TEST(ModelSourcesProgram, WrongArgumentsPrintTheUsageAndExitWithTwo) {
  for (const char* arguments : {"", "one two"}) {
    const ProgramRun run = RunModelSources(arguments);
    EXPECT_EQ(run.exitCode, 2) << arguments;
    EXPECT_EQ(run.output, "usage: model_sources <asset folder>\n") << arguments;
  }
}

TEST(ModelSourcesProgram, AFolderThatCannotBeMadeIsReportedWithExitOne) {
  test_support::ScratchFolder scratch;
  // A plain file takes the place of the asset folder, so no folder can be made at or below that
  // path.
  std::FILE* file = std::fopen((scratch.path / "plain").c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  const ProgramRun run = RunModelSources("'" + (scratch.path / "plain").string() + "'");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output.rfind("model_sources: ", 0), 0u) << run.output;
}

}  // namespace
