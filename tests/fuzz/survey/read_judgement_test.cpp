// How the survey judges a changed file's read against its whole file's:
// the kind of change decides which differences are a silent loss.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/survey/read_outcome.h"

namespace {

using fuzz::survey::ChangeKind;
using fuzz::survey::ReadClass;
using fuzz::survey::ReadOutcome;
using fuzz::survey::SceneCensus;

ReadOutcome WholeRead() {
  ReadOutcome whole;
  whole.read = true;
  // This warning belongs to the whole file, so a changed read that repeats it has said nothing
  // new. Both tests below lean on that.
  whole.said = {"Warning: a blinn material read as Phong"};
  whole.census.counts[SceneCensus::kNodes] = 4;
  whole.census.counts[SceneCensus::kLayerValues] = 30;
  whole.census.counts[SceneCensus::kKeys] = 40;
  whole.census.counts[SceneCensus::kFrames] = 10;
  // The digest is a plain number set by hand and does not follow the counts. A case that changes a
  // count must also change the digest if its scene is to differ in both.
  whole.census.digest = 77;
  return whole;
}

TEST(ReadJudgement, TheKindOfChangeDecidesWhatAQuietDifferenceIs) {
  // Each call starts from a fresh WholeRead, so one case's change cannot leak into another. The
  // parameter is a plain function pointer, so the lambdas passed in must capture nothing.
  const auto changed = [](void (*change)(ReadOutcome&)) {
    ReadOutcome read = WholeRead();
    change(read);
    return read;
  };
  const ReadOutcome refused = changed([](ReadOutcome& r) {
    r.read = false;
    r.status = "File is corrupted";
  });
  // Frames fall from 10 to 9 here as well, but the line the whole file's read did not say makes
  // this kSaid, and that line becomes the reason instead of the count.
  const ReadOutcome newLine = changed([](ReadOutcome& r) {
    r.said.push_back("10 frames announced, 9 read");
    r.census.counts[SceneCensus::kFrames] = 9;
  });
  // Only the digest moves, from 77 to 78: no count fell, and the one line said is the whole file's
  // own. After a count change that is a silent loss, after a value change merely a change.
  const ReadOutcome wholesLineOnly = changed([](ReadOutcome& r) { r.census.digest = 78; });
  const ReadOutcome fewerFrames = changed([](ReadOutcome& r) {
    r.census.counts[SceneCensus::kFrames] = 9;
    r.census.digest = 79;
  });
  const ReadOutcome fewerKeysOnly = changed([](ReadOutcome& r) {
    r.census.counts[SceneCensus::kKeys] = 39;
    r.census.counts[SceneCensus::kLayerValues] = 28;
    r.census.digest = 80;
  });
  // A rise is not named in the reason as a fall is: nodes going from 4 to 5 after a count change
  // gives just "contents differ".
  const ReadOutcome more = changed([](ReadOutcome& r) {
    r.census.counts[SceneCensus::kNodes] = 5;
    r.census.digest = 81;
  });
  const struct {
    const char* name;
    // A reference is enough: the named reads outlive the table, and the temporaries from
    // WholeRead() live as long as the array, because they are bound in its braced initializer.
    const ReadOutcome& read;
    ChangeKind kind;
    ReadClass expected;
    std::string why;
  } cases[] = {
      {"refused", refused, ChangeKind::kCount, ReadClass::kRefused, "File is corrupted"},
      {"a line of its own", newLine, ChangeKind::kCount, ReadClass::kSaid, "10 frames announced, 9 read"},
      {"the same", WholeRead(), ChangeKind::kCount, ReadClass::kSame, ""},
      // The whole file's own warning is no word about the change.
      {"count, quiet difference", wholesLineOnly, ChangeKind::kCount, ReadClass::kSilentLoss, "contents differ"},
      {"value, no count fell", wholesLineOnly, ChangeKind::kValue, ReadClass::kChanged, ""},
      {"value, frames fell", fewerFrames, ChangeKind::kValue, ReadClass::kSilentLoss, "frames 10 to 9"},
      {"moved, frames fell", fewerFrames, ChangeKind::kMoves, ReadClass::kSilentLoss, "frames 10 to 9"},
      {"removed, frames fell", fewerFrames, ChangeKind::kRemoves, ReadClass::kChanged, "frames 10 to 9"},
      // Keys and layer values follow the data's values and statements.
      {"value, keys thinned", fewerKeysOnly, ChangeKind::kValue, ReadClass::kChanged,
       "layer values 30 to 28, keys 40 to 39"},
      {"count, keys thinned", fewerKeysOnly, ChangeKind::kCount, ReadClass::kSilentLoss,
       "layer values 30 to 28, keys 40 to 39"},
      {"added, more nodes", more, ChangeKind::kAdds, ReadClass::kChanged, ""},
      {"count, more nodes", more, ChangeKind::kCount, ReadClass::kSilentLoss, "contents differ"},
  };
  for (const auto& c : cases) {
    const fuzz::survey::Judgement judgement = fuzz::survey::Judge(WholeRead(), c.read, c.kind);
    // Comparing names rather than enum values makes a failure print readable classes. The
    // std::string on one side makes sure that text is compared, not pointers.
    EXPECT_EQ(fuzz::survey::ReadClassName(judgement.value), std::string(fuzz::survey::ReadClassName(c.expected)))
        << c.name;
    EXPECT_EQ(judgement.why, c.why) << c.name;
  }
}

// A said read keeps the lines the whole file's read did not say and how its
// scene stands to the whole file's; after a change that left every byte of
// data in place, a scene other than the whole file's is what was said of.
TEST(ReadJudgement, ASaidReadTellsItsLinesItsSceneAndWhetherItReadOtherData) {
  // The middle line repeats the whole file's warning, which the copy already holds once, so both
  // copies have to drop out of the judgement. The two other lines stay in the order they were
  // said, and the first of them becomes the reason.
  const auto said = [](void (*change)(ReadOutcome&)) {
    ReadOutcome read = WholeRead();
    read.said.push_back("1103 frames announced, 1098 read");
    read.said.push_back("Warning: a blinn material read as Phong");
    read.said.push_back("a second line");
    change(read);
    return read;
  };
  const ReadOutcome wholeScene = said([](ReadOutcome&) {});
  // One count falls and one rises, and unlike the reason of a silent loss, the scene text names
  // both. Nodes come before frames there although they are set after them here.
  const ReadOutcome fewerFrames = said([](ReadOutcome& r) {
    r.census.counts[SceneCensus::kFrames] = 5;
    r.census.counts[SceneCensus::kNodes] = 6;
    r.census.digest = 78;
  });
  const ReadOutcome otherValues = said([](ReadOutcome& r) { r.census.digest = 79; });
  const struct {
    const char* name;
    const ReadOutcome& read;
    ChangeKind kind;
    std::string scene;
    // Stays empty when the scene matches the whole file's, and also when the kind of change may
    // itself have altered the data, as with kValue and kRemoves.
    std::string untrue;
  } cases[] = {
      {"count, the whole file's scene", wholeScene, ChangeKind::kCount, "as the whole file's", ""},
      {"count, frames fell and nodes rose", fewerFrames, ChangeKind::kCount, "nodes 4 to 6, frames 10 to 5",
       fuzz::survey::kNotTheFilesData},
      {"count, other values", otherValues, ChangeKind::kCount, "contents differ", fuzz::survey::kNotTheFilesData},
      // Changed values may read as another scene and be said soundly.
      {"value, other values", otherValues, ChangeKind::kValue, "contents differ", ""},
      {"removed, frames fell", fewerFrames, ChangeKind::kRemoves, "nodes 4 to 6, frames 10 to 5", ""},
  };
  for (const auto& c : cases) {
    const fuzz::survey::Judgement judgement = fuzz::survey::Judge(WholeRead(), c.read, c.kind);
    EXPECT_EQ(judgement.value, ReadClass::kSaid) << c.name;
    EXPECT_EQ(judgement.why, "1103 frames announced, 1098 read") << c.name;
    EXPECT_EQ(judgement.said, (std::vector<std::string>{"1103 frames announced, 1098 read", "a second line"})) << c.name;
    EXPECT_EQ(judgement.scene, c.scene) << c.name;
    EXPECT_EQ(judgement.untrue, c.untrue) << c.name;
  }
}

// Tabs and line breaks each turn into one blank, even at the end of a line, so a column cannot
// split its row. Past three lines only the number left out is given: five lines show three and "(2
// more)". The 300 characters are cut to 240 and the dots come on top, 243 in all.
TEST(ReadJudgement, WhatWasSaidIsOneFieldOfATabSeparatedLine) {
  EXPECT_EQ(fuzz::survey::SaidColumn({"Line 7:\tthe group code", "two\nlines\r"}), "Line 7: the group code | two lines ");
  EXPECT_EQ(fuzz::survey::SaidColumn({"a", "b", "c", "d", "e"}), "a | b | c | (2 more)");
  const std::string column = fuzz::survey::SaidColumn({std::string(300, 'x')});
  EXPECT_EQ(column, std::string(240, 'x') + "...");
}

TEST(ReadJudgement, AnOutcomeCrossesThePipeWhole) {
  ReadOutcome outcome = WholeRead();
  outcome.status = "two lines\nwith a \\ in them";
  // This holds a backslash followed by the letter n and, at its end, a real line break. Writing
  // has to keep the two apart, or the first would come back as a second break.
  outcome.said.push_back("said\\n twice\n");
  outcome.code = 7;
  outcome.version = 6;
  outcome.census.counts[SceneCensus::kStacks] = -1;
  // The largest unsigned 64-bit value, which a signed or floating-point parse would not bring
  // back. The -1 above checks in turn that counts keep their sign.
  outcome.census.digest = 18446744073709551615ull;
  const std::optional<ReadOutcome> back = fuzz::survey::ParseOutcome(fuzz::survey::WriteOutcome(outcome));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->read, outcome.read);
  EXPECT_EQ(back->code, 7);
  EXPECT_EQ(back->version, 6);
  EXPECT_EQ(back->status, outcome.status);
  EXPECT_EQ(back->said, outcome.said);
  EXPECT_TRUE(back->census == outcome.census);
  // A child that died while writing gave no outcome.
  const std::string text = fuzz::survey::WriteOutcome(outcome);
  // Losing just the last four characters must already give no outcome, so a partly written text is
  // not mistaken for a shorter but complete one.
  EXPECT_FALSE(fuzz::survey::ParseOutcome(text.substr(0, text.size() - 4)));
}

}  // namespace
