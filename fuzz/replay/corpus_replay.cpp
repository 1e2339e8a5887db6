// Feeds every file of a target's corpus to its entry function, one test per
// file, so inputs that once crashed a reader keep being checked without a
// fuzzing engine. A reader fault shows as a crash or an abort of the test.
#include <gtest/gtest.h>

#include "fuzz/support/engine_dictionary.h"
#include "fuzz/support/kept_objects.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Defined per replay program (a generated source), so this file compiles
// once for every target; the dictionary path is empty for a target without.
extern const char kFuzzCorpusDir[];
extern const char kFuzzDictionary[];

namespace {

std::vector<std::filesystem::path> CorpusFiles() {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(kFuzzCorpusDir, error)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Test names keep letters, digits and underscores.
std::string TestName(const std::filesystem::path& file) {
  std::string name = file.filename().string();
  for (char& c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!plain) c = '_';
  }
  return name;
}

int Feed(const std::vector<uint8_t>& bytes) {
  // An empty vector's data() may be null; the engine never passes null.
  static const uint8_t kNothing = 0;
  return LLVMFuzzerTestOneInput(bytes.empty() ? &kNothing : bytes.data(), bytes.size());
}

// False when the file cannot be opened.
bool ReadCorpusFile(const std::filesystem::path& file, std::vector<uint8_t>& bytes) {
  std::ifstream in(file, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return static_cast<bool>(in);
}

class ReplayFile : public testing::Test {
 public:
  explicit ReplayFile(std::filesystem::path file) : file(std::move(file)) {}
  void TestBody() override {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadCorpusFile(file, bytes)) << file;
    EXPECT_EQ(Feed(bytes), 0) << file;
  }

 private:
  std::filesystem::path file;
};

// A dictionary the engine refuses stops the fuzz run before it starts.
class DictionaryFile : public testing::Test {
 public:
  void TestBody() override {
    std::ifstream in(kFuzzDictionary, std::ios::binary);
    ASSERT_TRUE(in) << kFuzzDictionary;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const fuzz::EngineDictionary dictionary = fuzz::ReadEngineDictionary(text);
    EXPECT_EQ(dictionary.error, "") << kFuzzDictionary;
    EXPECT_FALSE(dictionary.tokens.empty()) << kFuzzDictionary;
  }
};

TEST(Corpus, HasSeeds) { EXPECT_FALSE(CorpusFiles().empty()) << "no seed files in " << kFuzzCorpusDir; }

TEST(Corpus, EmptyInputIsHandled) { EXPECT_EQ(Feed({}), 0); }

// What a target keeps across inputs, inputs leave as they found it: every
// seed fed once makes what is kept, then each seed again in a few rounds
// must leave its count and its description (objects, their values, takes,
// keys, settings) where they were. Objects one input leaves behind pile up
// over a fuzzing run until the engine's memory limit stops it; a take, a
// key or a rate it leaves changes what the next input reads, so a finding
// made after it does not replay alone.
TEST(Corpus, InputsLeaveWhatTheTargetKeepsAsTheyFoundIt) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
  for (const std::filesystem::path& file : CorpusFiles()) {
    seeds.emplace_back(file.filename().string(), std::vector<uint8_t>());
    ASSERT_TRUE(ReadCorpusFile(file, seeds.back().second)) << file;
    Feed(seeds.back().second);
  }
  const long long kept = fuzz::KeptObjects();
  if (kept < 0) GTEST_SKIP() << "the target keeps no toolkit objects";
  const std::string described = fuzz::KeptState();
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    for (const auto& [name, bytes] : seeds) {
      Feed(bytes);
      EXPECT_EQ(fuzz::KeptObjects(), kept) << name << " in round " << round;
      // The first line that differs says what the input left.
      const std::string now = fuzz::KeptState();
      if (now != described) {
        size_t line = 0;
        while (line < now.size() && line < described.size() && now[line] == described[line]) ++line;
        line = described.rfind('\n', line) == std::string::npos ? 0 : described.rfind('\n', line) + 1;
        ADD_FAILURE() << name << " in round " << round << " left what the target keeps changed from: "
                      << described.substr(line, described.find('\n', line) - line) << " to: "
                      << now.substr(line, now.find('\n', line) - line);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (kFuzzDictionary[0] != '\0') {
    testing::RegisterTest("Dictionary", "ReadsAsTheEngineReadsIt", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> testing::Test* { return new DictionaryFile; });
  }
  for (const std::filesystem::path& file : CorpusFiles()) {
    testing::RegisterTest("Replay", TestName(file).c_str(), nullptr, nullptr, __FILE__, __LINE__,
                          [file]() -> testing::Test* { return new ReplayFile(file); });
  }
  return RUN_ALL_TESTS();
}
