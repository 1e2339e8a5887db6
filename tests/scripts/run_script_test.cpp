// scripts/run.sh, scripts/build.sh and scripts/fuzz.sh with stand-ins for
// cmake, the package query, the game and the fuzz programs: what they build,
// with how many jobs, and what they start with which arguments.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

const fs::path kScripts = fs::path(TEST_SOURCE_DIR) / ".." / ".." / "scripts";

void WriteExecutable(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
  fs::permissions(file, fs::perms::owner_all);
}

std::string ReadText(const fs::path& file) { return test_support::ReadFileBytes(file); }

// What `nproc` says here: the processors this process may use.
std::string ProcessorsForThisProcess() {
  std::string text;
  if (FILE* pipe = ::popen("nproc", "r")) {
    char buffer[32] = {};
    if (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text = buffer;
    ::pclose(pipe);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// A scratch folder whose bin/ comes first on the path: cmake and dpkg-query
// there only note their arguments, and the "built" game notes where it ran.
class ScriptRun : public ::testing::Test {
 protected:
  ScriptRun() {
    WriteExecutable(bin / "cmake", "#!/bin/sh\necho \"$@\" >> \"" + (root / "cmake.log").string() + "\"\n");
    WriteExecutable(bin / "dpkg-query", "#!/bin/sh\necho 'install ok installed'\n");
    WriteExecutable(build / "app" / "main" / "game",
                    "#!/bin/sh\npwd > \"" + (root / "game.log").string() + "\"\n");
  }

  // Runs the script with the variables ("NAME=value ...", none inherited
  // from the test's own environment); its exit code.
  int Run(const std::string& script, const std::string& variables, const std::string& arguments = "") {
    const std::string command = "env -u BUILD_JOBS -u CMAKE_BUILD_PARALLEL_LEVEL PATH=\"" + bin.string() +
                                ":$PATH\" BUILD_DIR=\"" + build.string() + "\" GAME_HOME=\"" + home.string() +
                                "\" " + variables + " bash \"" + (kScripts / script).string() + "\" " + arguments +
                                " > \"" + (root / "output.log").string() + "\" 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // A build folder configured before: a build file, and a build tool that
  // only notes its arguments.
  void MakeConfiguredBuild() {
    std::ofstream(build / "build.ninja") << "# configured\n";
    WriteExecutable(bin / "ninja", "#!/bin/sh\necho \"$@\" >> \"" + (root / "ninja.log").string() + "\"\n");
  }

  std::string BuildLine() const {
    std::istringstream lines(ReadText(root / "cmake.log"));
    std::string found;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("--build ", 0) == 0) found = line;
    }
    return found;
  }

  test_support::ScratchFolder scratch;
  fs::path root = scratch.Path();
  fs::path bin = root / "bin";
  fs::path build = root / "build";
  fs::path home = root / "home";
};

TEST_F(ScriptRun, RunBuildsOnlyTheGameAndStartsItInItsFolder) {
  ASSERT_EQ(Run("run.sh", "BUILD_JOBS=3"), 0) << ReadText(root / "output.log");
  EXPECT_EQ(BuildLine(), "--build " + build.string() + " -j 3 --target game");
  EXPECT_EQ(ReadText(root / "game.log"), home.string() + "\n");
  EXPECT_TRUE(fs::exists(home / "Config" / "Game" / "game.json"));
}

TEST_F(ScriptRun, TheJobsComeFromBuildJobsThenCMakesOwnVariableThenTheProcessors) {
  const struct {
    const char* variables;
    std::string jobs;
  } cases[] = {
      {"CMAKE_BUILD_PARALLEL_LEVEL=2", "2"},
      {"BUILD_JOBS=5 CMAKE_BUILD_PARALLEL_LEVEL=2", "5"},
      {"", ProcessorsForThisProcess()},
  };
  for (const auto& c : cases) {
    fs::remove(root / "cmake.log");
    ASSERT_EQ(Run("build.sh", c.variables), 0) << c.variables;
    // Without named targets: everything.
    EXPECT_EQ(BuildLine(), "--build " + build.string() + " -j " + c.jobs) << c.variables;
  }
}

// A configured build folder is rebuilt by calling the build tool straight.
TEST_F(ScriptRun, RunRebuildsAConfiguredFolderWithTheBuildTool) {
  MakeConfiguredBuild();
  ASSERT_EQ(Run("run.sh", "BUILD_JOBS=3"), 0) << ReadText(root / "output.log");
  EXPECT_EQ(ReadText(root / "ninja.log"), "-C " + build.string() + " -j 3 game\n");
  EXPECT_EQ(BuildLine(), "");
  EXPECT_EQ(ReadText(root / "game.log"), home.string() + "\n");
}

// Before and after the first build, the same sentence and nothing built.
TEST_F(ScriptRun, AJobCountThatIsNotAPositiveNumberStopsBeforeBuilding) {
  for (const bool configured : {false, true}) {
    if (configured) MakeConfiguredBuild();
    for (const char* variables : {"BUILD_JOBS=x", "BUILD_JOBS=abc", "BUILD_JOBS=0", "CMAKE_BUILD_PARALLEL_LEVEL=-1"}) {
      SCOPED_TRACE(std::string(variables) + (configured ? ", configured" : ""));
      fs::remove(root / "cmake.log");
      EXPECT_EQ(Run("run.sh", variables), 1);
      EXPECT_EQ(BuildLine(), "");
      EXPECT_FALSE(fs::exists(root / "ninja.log"));
      EXPECT_FALSE(fs::exists(root / "game.log"));
      EXPECT_NE(ReadText(root / "output.log").find("build jobs must be a whole number above 0"), std::string::npos)
          << ReadText(root / "output.log");
    }
  }
}

// Only the named fuzz programs build; one with a dictionary beside it runs
// with it, one without runs without.
TEST_F(ScriptRun, FuzzBuildsTheNamedTargetsAndPassesEachTheDictionaryBesideIt) {
  const fs::path programs = build / "fuzz";
  for (const std::string target : {"with_tokens", "without_tokens"}) {
    WriteExecutable(programs / ("fuzz_" + target), "#!/bin/sh\necho \"$@\" > \"" + (root / target).string() +
                                                       ".args\"\necho 'stat::number_of_executed_units: 7'\n");
  }
  std::ofstream(programs / "fuzz_with_tokens.dict") << "\"<p/>\"\n";
  ASSERT_EQ(Run("fuzz.sh", "FUZZ_BUILD_JOBS=2 FUZZ_BUILD_DIR=\"" + build.string() + "\"", "1 with_tokens without_tokens"), 0)
      << ReadText(root / "output.log");
  EXPECT_EQ(BuildLine(), "--build " + build.string() + " --target fuzz_with_tokens --target fuzz_without_tokens -j 2");
  EXPECT_NE(ReadText(root / "with_tokens.args").find(" -dict=" + (programs / "fuzz_with_tokens.dict").string() + " "),
            std::string::npos)
      << ReadText(root / "with_tokens.args");
  EXPECT_NE(ReadText(root / "without_tokens.args").find("-max_total_time=1 "), std::string::npos);
  EXPECT_EQ(ReadText(root / "without_tokens.args").find("-dict="), std::string::npos)
      << ReadText(root / "without_tokens.args");
}

}  // namespace
