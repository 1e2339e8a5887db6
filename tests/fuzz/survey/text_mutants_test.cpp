// The survey's text changes are told by what they did: a change called a
// count touched a header count and nothing else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/survey/text_mutants.h"

namespace {

using fuzz::TextSpan;
using fuzz::survey::ChangeKind;

// Where the mutant differs from the text, as a span of the text.
TextSpan ChangedSpan(const std::string& text, const std::string& mutant) {
  size_t first = 0;
  while (first < text.size() && first < mutant.size() && text[first] == mutant[first]) ++first;
  size_t fromEnd = 0;
  while (fromEnd < text.size() - first && fromEnd < mutant.size() - first &&
         text[text.size() - 1 - fromEnd] == mutant[mutant.size() - 1 - fromEnd])
    ++fromEnd;
  return {first, text.size() - fromEnd};
}

bool Within(TextSpan inner, size_t begin, size_t end) { return inner.begin >= begin && inner.end <= end; }

// Every count the source calls one lies inside one of the given texts, and
// the source makes counts and values both.
void ExpectCountsOnlyIn(fuzz::survey::MutantSource& source, const std::string& text,
                        const std::vector<std::string>& countTexts) {
  size_t counts = 0;
  size_t values = 0;
  for (uint32_t seed = 0; seed < 3000; ++seed) {
    fuzz::MutationRandom random(seed);
    const std::optional<fuzz::survey::Mutant> mutant = source.Next(random);
    if (!mutant || mutant->bytes == text) continue;
    if (mutant->kind == ChangeKind::kValue) ++values;
    if (mutant->kind != ChangeKind::kCount) continue;
    ++counts;
    const TextSpan changed = ChangedSpan(text, mutant->bytes);
    bool inside = false;
    for (const std::string& count : countTexts) {
      const size_t at = text.find(count);
      ASSERT_NE(at, std::string::npos) << count;
      // A dropped attribute takes a blank beside it, either one.
      size_t begin = at;
      size_t end = at + count.size();
      while (begin > 0 && text[begin - 1] == ' ') --begin;
      while (end < text.size() && text[end] == ' ') ++end;
      inside = inside || Within(changed, begin, end);
    }
    EXPECT_TRUE(inside) << mutant->what << "\n" << mutant->bytes;
  }
  EXPECT_GT(counts, 0u);
  EXPECT_GT(values, 0u);
}

TEST(TextMutants, LineCountsAreTheFormatsHeaderCounts) {
  const std::string bvh =
      "HIERARCHY\nROOT hip\n{\n  OFFSET 0 0 0\n  CHANNELS 3 Xrotation Yrotation Zrotation\n  End Site\n  {\n"
      "    OFFSET 0 1 0\n  }\n}\nMOTION\nFrames: 2\nFrame Time: 0.04\n1 2 3\n4 5 6\n";
  fuzz::survey::LineMutations lines(bvh, fuzz::survey::BvhCount);
  ExpectCountsOnlyIn(lines, bvh, {"CHANNELS 3 Xrotation Yrotation Zrotation", "Frames: 2"});
}

TEST(TextMutants, XmlCountsAreCountStrideAndOffset) {
  const std::string dae =
      "<mesh><source id=\"p\"><float_array id=\"a\" count=\"6\">0 0 0 1 1 1</float_array>"
      "<accessor source=\"#a\" count=\"2\" stride=\"3\"/></source>"
      "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#p\" offset=\"0\"/><p>0 1 0</p></triangles></mesh>";
  fuzz::survey::XmlMutations xml(dae);
  ExpectCountsOnlyIn(xml, dae,
                     {" count=\"6\"", " count=\"2\"", " stride=\"3\"", " count=\"1\"", " offset=\"0\""});
}

TEST(TextMutants, GroupCodeCountsAreAPolylinesVertexAndFaceCounts) {
  const std::string dxf =
      "0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n8\nwalls\n70\n64\n71\n3\n72\n1\n"
      "0\nVERTEX\n10\n0.5\n70\n192\n0\nVERTEX\n70\n128\n71\n1\n72\n2\n73\n3\n0\nSEQEND\n0\nENDSEC\n0\nEOF\n";
  fuzz::survey::GroupCodeMutations pairs(dxf);
  ExpectCountsOnlyIn(pairs, dxf, {"71\n3\n", "72\n1\n"});
}

// The changed texts the source makes for seeds 0 to 499, each asserted to
// differ from the text in one byte and to be of kind value: the byte's
// offset and the text as changed.
std::vector<std::pair<size_t, std::string>> OneByteValueChanges(fuzz::survey::MutantSource& source,
                                                                const std::string& text) {
  std::vector<std::pair<size_t, std::string>> changes;
  for (uint32_t seed = 0; seed < 500; ++seed) {
    fuzz::MutationRandom random(seed);
    const std::optional<fuzz::survey::Mutant> mutant = source.Next(random);
    EXPECT_TRUE(mutant);
    if (!mutant) break;
    EXPECT_EQ(mutant->kind, ChangeKind::kValue);
    const TextSpan changed = ChangedSpan(text, mutant->bytes);
    EXPECT_EQ(mutant->bytes.size(), text.size()) << mutant->what;
    EXPECT_EQ(changed.end - changed.begin, 1u) << mutant->what;
    if (mutant->bytes.size() != text.size() || changed.end - changed.begin != 1) break;
    changes.emplace_back(changed.begin, mutant->bytes);
  }
  return changes;
}

// One byte of one code line, its blanks and "\r" line end around it: the
// values and the line ends stay, and both kinds of code a user meets come
// out (a number still, another one, and a line that is none).
TEST(TextMutants, CodeBytesChangeOneByteOfOneCodeLine) {
  const std::string dxf = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n 10\r\n0.5\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  const std::vector<TextSpan> lines = fuzz::LineSpans(dxf);
  fuzz::survey::CodeByteMutations codes(dxf);
  size_t numbers = 0;
  size_t others = 0;
  const std::vector<std::pair<size_t, std::string>> changes = OneByteValueChanges(codes, dxf);
  ASSERT_EQ(changes.size(), 500u);
  for (const auto& [at, bytes] : changes) {
    size_t line = 0;
    while (lines[line].end <= at) ++line;
    EXPECT_EQ(line % 2, 0u) << bytes;
    EXPECT_NE(bytes[at], '\r') << bytes;
    const TextSpan code = lines[line];
    std::string text = bytes.substr(code.begin, code.end - code.begin - 1);
    while (!text.empty() && text.front() == ' ') text.erase(text.begin());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    ++(fuzz::IsInteger(text) ? numbers : others);
  }
  EXPECT_GT(numbers, 50u);
  EXPECT_GT(others, 50u);
}

// One byte of one line's first word, wherever the word stands on its line:
// comments and the words after the first stay as they were, and both a
// letter (another keyword, perhaps) and some other byte come out.
TEST(TextMutants, KeywordBytesChangeOneByteOfALinesFirstWord) {
  const std::string obj = "# v 9 9 9\r\n  v 0 0 0\r\nvt 1 0\r\n\r\nusemtl red\r\n\tf 1/1 1/1 1/1";
  // The first words' spans: "v", "vt", "usemtl", "f".
  const std::vector<TextSpan> words = {{13, 14}, {22, 24}, {32, 38}, {45, 46}};
  fuzz::survey::KeywordByteMutations keywords(obj);
  size_t letters = 0;
  size_t others = 0;
  const std::vector<std::pair<size_t, std::string>> changes = OneByteValueChanges(keywords, obj);
  ASSERT_EQ(changes.size(), 500u);
  for (const auto& [at, bytes] : changes) {
    bool inWord = false;
    for (const TextSpan word : words) inWord = inWord || (at >= word.begin && at < word.end);
    EXPECT_TRUE(inWord) << bytes;
    ++(bytes[at] >= 'a' && bytes[at] <= 'z' ? letters : others);
  }
  EXPECT_GT(letters, 100u);
  EXPECT_GT(others, 100u);
  // A file of comments alone has nothing to change.
  fuzz::survey::KeywordByteMutations comments("# one\n#two\n");
  fuzz::MutationRandom random(1);
  EXPECT_FALSE(comments.Next(random));
}

// One byte of one connection line ("C:" of ZEV 7, "Connect:" of ZEV 5 and
// 6, inside the Connections block only), its indent and line end left: ids
// and names both change, to digits and to other characters.
TEST(TextMutants, ConnectionBytesChangeOneByteOfOneConnectionLine) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> connections;
  } cases[] = {
      {"ZEV 7",
       "Objects:  {\r\n\tModel: 4, \"Model::rock\", \"Null\" {\r\n\t\tC: 1\r\n\t}\r\n}\r\n"
       "Connections:  {\r\n\t\r\n\t; Model::rock, Model::RootNode\r\n\tC: \"OO\",4,0\r\n"
       "\tC: \"OP\",7,4, \"DiffuseColor\"\r\n}\r\nTakes:  {\r\n\tC: 2\r\n}\r\n",
       {"C: \"OO\",4,0", "C: \"OP\",7,4, \"DiffuseColor\""}},
      {"ZEV 6",
       "Connections:  {\n\tConnect: \"OO\", \"Model::lamp\", \"Model::Scene\"\n}\n",
       {"Connect: \"OO\", \"Model::lamp\", \"Model::Scene\""}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    fuzz::survey::ConnectionByteMutations connections(test.text);
    size_t digits = 0;
    size_t others = 0;
    std::vector<size_t> linesChanged(test.connections.size());
    for (uint32_t seed = 0; seed < 500; ++seed) {
      fuzz::MutationRandom random(seed);
      const std::optional<fuzz::survey::Mutant> mutant = connections.Next(random);
      ASSERT_TRUE(mutant);
      ASSERT_EQ(mutant->bytes.size(), test.text.size());
      EXPECT_EQ(mutant->kind, ChangeKind::kValue);
      const TextSpan changed = ChangedSpan(test.text, mutant->bytes);
      ASSERT_EQ(changed.end - changed.begin, 1u) << mutant->what;
      bool inside = false;
      for (size_t c = 0; c < test.connections.size(); ++c) {
        const size_t at = test.text.find(test.connections[c]);
        if (Within(changed, at, at + test.connections[c].size())) {
          inside = true;
          ++linesChanged[c];
        }
      }
      EXPECT_TRUE(inside) << mutant->what;
      const char byte = mutant->bytes[changed.begin];
      ++(byte >= '0' && byte <= '9' ? digits : others);
    }
    EXPECT_GT(digits, 50u);
    EXPECT_GT(others, 50u);
    for (const size_t count : linesChanged) EXPECT_GT(count, 0u);
  }
  const std::string none = "Objects:  {\n\tC: 1\n}\n";
  fuzz::survey::ConnectionByteMutations withoutConnections(none);
  fuzz::MutationRandom random(1);
  EXPECT_FALSE(withoutConnections.Next(random));
}

TEST(TextMutants, CountRulesFindTheCountsOfEachFormat) {
  const struct {
    const char* name;
    fuzz::survey::LineCountRule rule;
    std::string text;
    std::string number;  // its first occurrence in the text
    bool count;
  } cases[] = {
      {"TRC frames", fuzz::survey::TrcCount, "DataRate\tNumFrames\tNumMarkers\n100\t5\t3\n1\t0.01\t5\n", "5", true},
      {"TRC markers", fuzz::survey::TrcCount, "DataRate\tNumFrames\tNumMarkers\n100\t5\t3\n", "3", true},
      {"TRC rate", fuzz::survey::TrcCount, "DataRate\tNumFrames\tNumMarkers\n100\t5\t3\n", "100", false},
      {"AOA frames", fuzz::survey::MarkerTextCount, "frames = 3 markers = 2 Hz = 30\n", "3", true},
      {"AOA markers", fuzz::survey::MarkerTextCount, "FRAMES=7 MARKERS=2\n", "2", true},
      {"AOA rate", fuzz::survey::MarkerTextCount, "frames = 3 markers = 2 Hz = 30\n", "30", false},
      {"ZEV array", fuzz::survey::ZevAsciiCount, "\tVertices: *24 {\n\t\ta: 0,1\n", "24", true},
      {"ZEV values", fuzz::survey::ZevAsciiCount, "\tVertices: *24 {\n\t\ta: 0,1\n", "1", false},
      {"ZEV definitions", fuzz::survey::ZevAsciiCount, "\tCount: 4\n", "4", true},
      {"AMC range", fuzz::survey::AmcCount, ":FRAME-RANGE 2-5\n2\nroot 1 2\n", "5", true},
      {"AMC frame", fuzz::survey::AmcCount, ":FRAME-RANGE 2-5\n2\nroot 1 2\n", "1", false},
      {"HTR frames", fuzz::survey::HtrCount, "NumSegments 3\nNumFrames 2\nDataFrameRate 30\n", "2", true},
      {"HTR rate", fuzz::survey::HtrCount, "NumSegments 3\nNumFrames 2\nDataFrameRate 30\n", "30", false},
      {"BVH frame time", fuzz::survey::BvhCount, "Frames: 2\nFrame Time: 0.5\n", "0.5", false},
  };
  for (const auto& c : cases) {
    const std::vector<TextSpan> lines = fuzz::LineSpans(c.text);
    const size_t at = c.text.find(c.number);
    ASSERT_NE(at, std::string::npos) << c.name;
    size_t line = 0;
    while (lines[line].end < at) ++line;
    const std::vector<TextSpan> numbers = fuzz::NumberSpans(c.text, lines[line]);
    TextSpan number{at, at};
    for (const TextSpan n : numbers) {
      if (n.begin <= at && at < n.end) number = n;
    }
    ASSERT_LT(number.begin, number.end) << c.name;
    EXPECT_EQ(c.rule(c.text, lines, line, number), c.count) << c.name;
  }
}

}  // namespace
