// The survey's children: a read that crashes or hangs is counted, never the
// end of the survey, and only a whole answer counts as one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "fuzz/survey/child_pool.h"

namespace {

using fuzz::survey::ChildEnd;

TEST(ChildPool, EachEndIsToldApart) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizer's own handler ends a crashing child with exit code 1, not
  // its signal, and its shadow memory does not fit the children's
  // address-space limit: what this test tells apart is not there to see.
  GTEST_SKIP() << "the children's ends are the sanitizer's under a sanitizer";
#endif
  const std::filesystem::path scratch = std::filesystem::temp_directory_path() / ("child_pool_test." + std::to_string(getpid()));
  std::vector<ChildEnd> ends(6);
  {
    fuzz::survey::ChildPool pool(3, 1.0, size_t{1} << 30, scratch);
    const auto keep = [&](size_t i) { return [&ends, i](const ChildEnd& end) { ends[i] = end; }; };
    pool.Run([](const std::filesystem::path& folder) { return "in " + folder.filename().string() + "\nend\n"; },
             keep(0));
    pool.Run([](const std::filesystem::path&) -> std::string { std::raise(SIGSEGV); return ""; }, keep(1));
    pool.Run([](const std::filesystem::path&) -> std::string {
               while (true) pause();
             },
             keep(2));
    pool.Run([](const std::filesystem::path&) -> std::string { std::exit(3); }, keep(3));
    // Past the address-space limit.
    pool.Run([](const std::filesystem::path&) { return std::string(size_t{4} << 30, 'x') + "end\n"; }, keep(4));
    pool.Run([](const std::filesystem::path&) { return std::string("half an answer"); }, keep(5));
    pool.Drain();
  }
  std::error_code error;
  std::filesystem::remove_all(scratch, error);
  EXPECT_EQ(ends[0].how, ChildEnd::kFinished);
  EXPECT_EQ(ends[0].output.substr(0, 3), "in ");
  EXPECT_EQ(ends[1].how, ChildEnd::kCrashed);
  EXPECT_EQ(ends[1].signal, SIGSEGV);
  EXPECT_EQ(ends[2].how, ChildEnd::kTimedOut);
  EXPECT_EQ(ends[3].how, ChildEnd::kCrashed);
  EXPECT_EQ(ends[3].exitCode, 3);
  EXPECT_EQ(ends[4].how, ChildEnd::kCrashed);
  EXPECT_EQ(ends[4].output, "out of memory (past the limit)\n");
  EXPECT_EQ(ends[5].how, ChildEnd::kCrashed);
}

}  // namespace
