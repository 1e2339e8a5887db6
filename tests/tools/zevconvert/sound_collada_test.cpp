// A sound COLLADA document holding what the reader does not read (a polygon
// with a hole, a tangent among the vertex inputs, a reference into another
// document ...) converts: the output is written, exit 0, and each thing left
// out is one line on standard error. Only a damaged document is refused.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/collada_sound_documents.h"
#include "tests/tools/program_run.h"

namespace {

using program_test::ProgramRun;

TEST(ZevconvertSoundCollada, WhatTheReaderDoesNotReadIsSaidAndTheConversionGoesOn) {
  for (const test_support::SoundColladaDocument& document : test_support::SoundColladaDocumentsWithUnreadContent()) {
    SCOPED_TRACE(document.what);
    test_support::ScratchFolder scratch;
    program_test::WriteBytes(scratch / "in.dae", document.text);
    const ProgramRun run = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "in.dae out.zev");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(scratch / "out.zev"));
    std::vector<std::string> warnings;
    for (const std::string& warning : document.warnings) warnings.push_back("Warning: " + warning);
    EXPECT_EQ(program_test::LinesSaidOf(run, "zevconvert", "in.dae"), warnings) << run.err;
    EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
  }
}

}  // namespace
