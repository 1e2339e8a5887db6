// The README's toolkit section and the programs' own README files say what
// the programs do: the formats table holds what the plug-in registry has,
// every example line runs on a committed file, and each program's README
// gives the usage line and the options its --help gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/program_run.h"
#include "tests/tools/registry_listing.h"

namespace {

using program_test::Lines;
using program_test::ProgramRun;

const std::filesystem::path kRepository = std::filesystem::path(TEST_SOURCE_DIR) / "../../..";

struct Program {
  std::string name;
  std::string binary;
  std::string readme;  // relative to the repository
};

const std::vector<Program> kPrograms{
    {"zevimport", ZEVIMPORT_BINARY, "tools/zevimport/README.md"},
    {"zevconvert", ZEVCONVERT_BINARY, "tools/zevconvert/README.md"},
    {"zevdump", ZEVDUMP_BINARY, "tools/zevdump/README.md"},
    {"model_converter", MODEL_CONVERTER_BINARY, "tools/converter/main/README.md"},
};

// The README's lines from the toolkit heading to the next heading.
std::vector<std::string> ToolkitSection() {
  std::vector<std::string> section;
  bool inside = false;
  for (const std::string& line : Lines(test_support::ReadFileBytes(kRepository / "README.md"))) {
    if (line.rfind("## ", 0) == 0) {
      if (inside) break;
      inside = line == "## The toolkit";
      continue;
    }
    if (inside) section.push_back(line);
  }
  return section;
}

std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  size_t start = 1;
  for (size_t bar = row.find('|', start); bar != std::string::npos; bar = row.find('|', start)) {
    std::string cell = row.substr(start, bar - start);
    cell.erase(0, cell.find_first_not_of(' '));
    cell.erase(cell.find_last_not_of(' ') + 1);
    cells.push_back(cell);
    start = bar + 1;
  }
  return cells;
}

// The rows of the table whose header row starts with the given cell.
std::vector<std::vector<std::string>> Table(const std::vector<std::string>& section, const std::string& first) {
  std::vector<std::vector<std::string>> rows;
  bool inside = false;
  for (const std::string& line : section) {
    if (line.rfind("|", 0) != 0) {
      inside = false;
      continue;
    }
    const std::vector<std::string> cells = Cells(line);
    if (!inside && !cells.empty() && cells[0] == first) {
      inside = true;
    } else if (inside && line.rfind("|---", 0) != 0) {
      rows.push_back(cells);
    }
  }
  return rows;
}

std::vector<std::string> CodeSpans(const std::string& text) {
  std::vector<std::string> spans;
  const std::regex code("`([^`]*)`");
  for (std::sregex_iterator it(text.begin(), text.end(), code), end; it != end; ++it) spans.push_back((*it)[1]);
  return spans;
}

std::set<std::string> Options(const std::string& text) {
  std::set<std::string> options;
  const std::regex option("--[a-z][a-z-]*");
  for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) options.insert(it->str());
  return options;
}

TEST(ToolkitReadme, TheFormatsTableHoldsWhatTheRegistryReadsAndWrites) {
  const auto rows = Table(ToolkitSection(), "format");
  ASSERT_FALSE(rows.empty());
  std::set<std::string> read, written;
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 5u) << row[0];
    // Caches go with a scene's object, not through a reader or writer.
    const bool plugIn = row[2].rfind("through", 0) != 0;
    for (const std::string& extension : CodeSpans(row[1])) {
      if (plugIn && row[2] != "no") read.insert(extension.substr(1));
      if (plugIn && row[3] != "no") written.insert(extension.substr(1));
    }
  }
  const program_test::RegistryFacts registry = program_test::ReadRegistry();
  EXPECT_EQ(read, std::set<std::string>(registry.readerExtensions.begin(), registry.readerExtensions.end()));
  EXPECT_EQ(written, std::set<std::string>(registry.writerExtensions.begin(), registry.writerExtensions.end()));
}

TEST(ToolkitReadme, EveryProgramIsWhereItSaysAndItsExampleRuns) {
  const auto rows = Table(ToolkitSection(), "program");
  ASSERT_EQ(rows.size(), kPrograms.size());
  test_support::ScratchFolder scratch;
  // The examples name files from the repository's folder.
  std::filesystem::create_directory_symlink(std::filesystem::canonical(kRepository / "tests"), scratch / "tests");
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 4u);
    SCOPED_TRACE(row[0]);
    const auto program = std::find_if(kPrograms.begin(), kPrograms.end(),
                                      [&](const Program& p) { return "`" + p.name + "`" == row[0]; });
    ASSERT_NE(program, kPrograms.end());
    const std::vector<std::string> where = CodeSpans(row[1]);
    ASSERT_EQ(where.size(), 1u);
    const std::string inBuild = where[0].substr(where[0].find('/'));
    EXPECT_TRUE(program->binary.ends_with(inBuild)) << program->binary;
    const std::vector<std::string> example = CodeSpans(row[2]);
    ASSERT_EQ(example.size(), 1u);
    ASSERT_EQ(example[0].rfind(program->name + " ", 0), 0u) << example[0];
    const ProgramRun run =
        program_test::RunProgram(scratch.Path(), program->binary, example[0].substr(program->name.size() + 1));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(run.out.empty() && program->name != "zevconvert");
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(scratch / "cube.dae"));
  EXPECT_TRUE(std::filesystem::is_regular_file(scratch / "Assets/rock.cmf"));
}

// The game's run script builds the game alone: the section gives the one
// build command that makes the four programs, each named by its target
// (the name of the program it makes).
TEST(ToolkitReadme, OneBuildCommandMakesEveryProgram) {
  std::vector<std::string> commands;
  for (const std::string& line : ToolkitSection()) {
    if (line.rfind("./scripts/build.sh ", 0) == 0) commands.push_back(line);
  }
  ASSERT_EQ(commands.size(), 1u);
  std::set<std::string> targets;
  std::istringstream words(commands[0].substr(std::string("./scripts/build.sh ").size()));
  for (std::string word; words >> word;) targets.insert(word);
  std::set<std::string> programs;
  for (const Program& program : kPrograms) {
    EXPECT_EQ(std::filesystem::path(program.binary).filename().string(), program.name);
    programs.insert(program.name);
  }
  EXPECT_EQ(targets, programs);
  // Its script builds the targets it is given.
  const std::string script = test_support::ReadFileBytes(kRepository / "scripts/build.sh");
  EXPECT_NE(script.find("--target \"$target\""), std::string::npos);
}

TEST(ToolkitReadme, EachProgramsReadmeGivesTheUsageAndOptionsOfItsHelp) {
  test_support::ScratchFolder scratch;
  const std::vector<std::string> section = ToolkitSection();
  std::string toolkit;
  for (const std::string& line : section) toolkit += line + "\n";
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    const ProgramRun help = program_test::RunProgram(scratch.Path(), program.binary, "--help");
    ASSERT_EQ(help.exitCode, 0);
    const std::string usage = Lines(help.out).at(0);
    ASSERT_EQ(usage.rfind("usage: ", 0), 0u);
    const std::string readme = test_support::ReadFileBytes(kRepository / program.readme);
    EXPECT_NE(readme.find("`" + usage.substr(7) + "`"), std::string::npos) << usage;
    // The options --help lists, one to a line, against those the README names.
    std::set<std::string> listed;
    for (const std::string& line : Lines(help.out)) {
      if (line.rfind("  --", 0) == 0) listed.insert(line.substr(2, line.find(' ', 2) - 2));
    }
    EXPECT_FALSE(listed.empty());
    EXPECT_EQ(Options(readme), listed);
    // The exit codes the toolkit section gives for all four.
    for (const char* code : {"\n  0  ", "\n  1  ", "\n  2  "}) EXPECT_NE(help.out.find(code), std::string::npos);
    EXPECT_NE(toolkit.find("`" + program.name + "`"), std::string::npos);
  }
  EXPECT_NE(toolkit.find("0 done, 1 the input could not be\nread or the output not written"), std::string::npos);
}

}  // namespace
