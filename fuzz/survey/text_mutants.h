#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/group_code_mutations.h"
#include "fuzz/support/line_mutations.h"
#include "fuzz/support/mutation_random.h"
#include "fuzz/support/text_spans.h"
#include "fuzz/support/xml_shape.h"
#include "fuzz/survey/survey_mutant.h"

namespace fuzz::survey {

// Where a file's changes come from: the text kinds draw them at random, the
// binary kinds walk a shuffled list of every change they can make.
class MutantSource {
 public:
  virtual ~MutantSource() = default;
  // The next change; none when the draw fits nothing in the file, or when
  // a list is used up.
  virtual std::optional<Mutant> Next(MutationRandom& random) = 0;
};

// Whether a number of a line-oriented text (a span inside line `line`) is a
// header count of its format.
using LineCountRule = bool (*)(std::string_view text, const std::vector<TextSpan>& lines, size_t line,
                               TextSpan number);

// The structural changes of the fuzz mutators, drawn as they draw them, each
// told with the kind of change it made. Where the file has header counts,
// half the numbers (and values, attributes) set are counts.

// `lines`: a line dropped, repeated or swapped with the next; the values
// after a line's first word emptied, cut, shortened, lengthened or one set
// to an edge value; one number of a line set; a block dropped or repeated.
class LineMutations : public MutantSource {
 public:
  LineMutations(std::string text, LineCountRule isCount);
  std::optional<Mutant> Next(MutationRandom& random) override;

 private:
  std::string text;
  LineCountRule isCount;
  std::vector<TextSpan> lines;
  std::vector<LineBlock> blocks;
  std::vector<std::pair<size_t, TextSpan>> counts;  // line, number
};

// `xml`: a leaf emptied, its list changed or one value set; an attribute
// set (to an edge value, another value of its name or another id) or
// dropped; an element repeated or dropped. The attributes `count`,
// `stride` and `offset` are counts.
class XmlMutations : public MutantSource {
 public:
  explicit XmlMutations(std::string text);
  std::optional<Mutant> Next(MutationRandom& random) override;

 private:
  std::string text;
  XmlShape shape;
  std::vector<size_t> leaves;        // closed, not self-closing, no child element
  std::vector<size_t> filledLeaves;  // of those, the ones holding text
  std::vector<size_t> countAttributes;
  std::vector<std::string> ids;
};

// `group_codes`: a pair dropped, repeated or swapped with the next; a value
// set (to an edge value or another value of its code); a code changed to
// another of the file; an entity dropped or repeated. Counts: 71 and 72 of
// a POLYLINE, 90 of an LWPOLYLINE, 70 of a TABLE.
class GroupCodeMutations : public MutantSource {
 public:
  explicit GroupCodeMutations(std::string text);
  std::optional<Mutant> Next(MutationRandom& random) override;

 private:
  std::string text;
  std::vector<GroupCodePair> pairs;
  std::vector<GroupCodeRun> entities;
  std::vector<size_t> countPairs;
};

// `code_bytes` (DXF under --code-bytes): one byte of a group-code line set
// to another, its blanks included: half the draws a digit or a blank (the
// line may still hold a number, another one), half any other printable
// character. Nothing of the file is removed, so the kind is a value: a
// quiet read with less data than the whole file is a silent loss.
class CodeByteMutations : public MutantSource {
 public:
  explicit CodeByteMutations(std::string text);
  std::optional<Mutant> Next(MutationRandom& random) override;

 private:
  std::string text;
  std::vector<TextSpan> codeLines;  // without their "\r\n" or "\n"
};

// `keywords` (OBJ and MTL under --keywords): one byte of a line's first word
// set to another: half the draws a lower-case letter (the word may become
// another keyword, "vt" one of "vn", "f" one of "l"), half any other
// printable character or a blank. Comment lines are left as they are.
// Nothing of the file is removed, so the kind is a value.
class KeywordByteMutations : public MutantSource {
 public:
  explicit KeywordByteMutations(std::string text);
  std::optional<Mutant> Next(MutationRandom& random) override;

 private:
  std::string text;
  std::vector<std::pair<size_t, TextSpan>> keywords;  // line number from 1, the word
};

// `connection_bytes` (ZEV ASCII under --connections): one byte of a
// connection line of the Connections block ("C:" of ZEV 7, "Connect:" of
// ZEV 5 and 6) set to another, its indent and line end left: half the draws
// a digit (ids), half any other printable character (names, kinds,
// quotes, separators). Nothing is removed, so the kind is a value. With
// child kinds given, only the lines whose child is of one of them
// (ConnectionChildKind).
class ConnectionByteMutations : public MutantSource {
 public:
  explicit ConnectionByteMutations(std::string text, const std::vector<std::string>& childKinds = {});
  std::optional<Mutant> Next(MutationRandom& random) override;

 private:
  std::string text;
  std::vector<std::pair<size_t, TextSpan>> connectionLines;  // line index, its text without indent and line end
};

// The kind of a connection line's child, by the prefix of its full name
// (ZEV 5 and 6 name it; a ZEV 7 id is looked up among the object records,
// `prefixes`): "geometry", "material", "texture", "attribute" (a node
// attribute), "deformer", "cluster" (a sub-deformer), "bone" (a model
// linked to a sub-deformer), "node" (a model under a model), else "other".
std::string ConnectionChildKind(std::string_view line, const std::map<std::string, std::string>& prefixes);
// The kinds ConnectionChildKind gives.
const std::vector<std::string>& ConnectionChildKinds();

// Count rules of the line formats. A line whose first word (case ignored,
// a trailing ':' or '=' stripped) is one of the format's keys holds counts
// only; for the marker texts a number right after a key word is one.
bool BvhCount(std::string_view text, const std::vector<TextSpan>& lines, size_t line, TextSpan number);
bool HtrCount(std::string_view text, const std::vector<TextSpan>& lines, size_t line, TextSpan number);
bool AmcCount(std::string_view text, const std::vector<TextSpan>& lines, size_t line, TextSpan number);
// "frames = 3 markers = 2" of AOA and MCD.
bool MarkerTextCount(std::string_view text, const std::vector<TextSpan>& lines, size_t line, TextSpan number);
// The NumFrames, NumMarkers and OrigNumFrames columns under their names.
bool TrcCount(std::string_view text, const std::vector<TextSpan>& lines, size_t line, TextSpan number);
// An array's "*N" and a "Count:" line.
bool ZevAsciiCount(std::string_view text, const std::vector<TextSpan>& lines, size_t line, TextSpan number);
bool NoCount(std::string_view text, const std::vector<TextSpan>& lines, size_t line, TextSpan number);

}  // namespace fuzz::survey
