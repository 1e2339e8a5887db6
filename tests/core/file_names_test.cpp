/*
 * Table tests for three string-only checks on names and paths: the stem before the first dot,
 * whether a name is one plain entry, and whether a path stays inside its folder.
 */
#include "core/file_names.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(FileNames, FileNameUpToFirstDot) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"12.dat", "12"},     {"12.old.dat", "12"}, {"dir/12", "12"}, {"a\\b\\7.dat", "7"},
      {"dir/sub/", "sub"},  {".dat", ""},         {"", ""},         {"Folder/0042.dat", "0042"},
  };
  for (const auto& [path, stem] : cases) EXPECT_EQ(FileNameUpToFirstDot(path), stem) << path;
}

TEST(FileNames, PlainEntryNames) {
  // The length 3 is given explicitly because the literal alone would end at its zero byte and test
  // just "a".
  const std::vector<std::pair<std::string, bool>> cases = {
      {"PathID", true}, {"a..b", true},  {".hidden", true}, {"", false},     {".", false},
      {"..", false},    {"a/b", false},  {"/abs", false},   {"a\\b", false}, {std::string("a\0b", 3), false},
  };
  for (const auto& [name, plain] : cases) EXPECT_EQ(IsPlainEntryName(name), plain) << name;
}

TEST(FileNames, PathsInsideTheirFolder) {
  // Two dots are refused only as a whole component, so "a..b/c" passes while "a/../../b" does not.
  // Backslashes count as separators too.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"menu.xml", true},     {"Models/tree", true},  {"a..b/c", true},    {"", false},
      {"../up", false},       {"a/../../b", false},   {"a\\..\\b", false}, {"/etc/x", false},
      {"\\share\\x", false},  {"C:tree", false},      {std::string("a\0b", 3), false},
  };
  for (const auto& [path, inside] : cases) EXPECT_EQ(IsPathInsideFolder(path), inside) << path;
}

}  // namespace
