/*
 * Finds the sample files of the survey, decides which reader each belongs to and builds the source
 * of changes for it. FindSurveyFiles collects whole files with the companions they need;
 * ReaderOfFile turns a name, the first bytes and a version into an index into SurveyReaders;
 * MutationsOf turns that row and the bytes into a MutantSource. The table of rows ties these
 * together: its keys are matched against extensions, and its mutation and count rule choose the
 * changes.
 */
#include "fuzz/survey/survey_inputs.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "fuzz/survey/binary_mutants.h"
#include "fuzz/survey/header_number_changes.h"
#include "fuzz/targets/motion_skeleton_import.h"

namespace fuzz::survey {
namespace {

// Takes what follows the last dot, so "a.b.OBJ" gives "obj" and a name without a dot gives an
// empty text. Only ASCII letters are folded.
std::string LowerExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  std::string extension(dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

// Cuts at the last dot only: "walk.01.amc" gives "walk.01". Without a dot the whole name is kept,
// since substr takes npos as no limit.
std::string Stem(std::string_view name) {
  const size_t dot = name.rfind('.');
  return std::string(name.substr(0, dot));
}

bool IsBinaryZev(std::string_view bytes) {
  // Both texts are padded to 20 bytes, the length compared. A shorter file yields a shorter piece
  // and so counts as ASCII.
  return bytes.substr(0, 20) == "Divirod ZEV Binary  " || bytes.substr(0, 20) == "Raviziru ZEV Binary ";
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  // Binary mode keeps line ends as they are. A file that cannot be opened gives an empty string,
  // not an error.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string Trimmed(std::string_view text) {
  // The carriage return is among the blanks, so lines of a CRLF file come out without it.
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return "";
  const size_t last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// The rest of each line that starts with the word.
std::vector<std::string> LinesAfter(std::string_view text, std::string_view word) {
  std::vector<std::string> found;
  for (const TextSpan line : LineSpans(text)) {
    const std::string trimmed = Trimmed(text.substr(line.begin, line.end - line.begin));
    // The word must be followed by a blank, so "newmtlx red" is no match for "newmtl". A line with
    // the word alone is passed over, as trimming has left nothing after it; what is pushed is
    // therefore never empty.
    if (trimmed.size() > word.size() && trimmed.compare(0, word.size(), word) == 0 &&
        (trimmed[word.size()] == ' ' || trimmed[word.size()] == '\t'))
      found.push_back(Trimmed(std::string_view(trimmed).substr(word.size())));
  }
  return found;
}

// The MTL libraries an OBJ file names that lie in its folder: a name with
// blanks whole, else each word.
void AddMtlLibraries(const std::filesystem::path& folder, SurveyFile& file) {
  std::set<std::string> taken;
  for (const std::string& rest : LinesAfter(file.bytes, "mtllib")) {
    std::vector<std::string> names = {rest};
    for (const TextSpan word : WordSpans(rest, {0, rest.size()})) names.push_back(rest.substr(word.begin, word.end - word.begin));
    for (const std::string& name : names) {
      // Names with a slash are skipped, which keeps companions in the one folder, and a name
      // already taken is not added twice.
      if (name.empty() || name.find('/') != std::string::npos || taken.count(name)) continue;
      const std::filesystem::path library = folder / name;
      // With an error code the check answers false for a path that cannot be examined, instead of
      // throwing.
      std::error_code error;
      if (!std::filesystem::is_regular_file(library, error)) continue;
      taken.insert(name);
      file.companions.emplace_back(name, ReadWholeFile(library));
      break;
    }
  }
}

// An OBJ file of one triangle per material of the library, in its order.
std::string ObjUsingLibrary(const std::string& library, std::string_view mtl) {
  // Three points and three texture coordinates serve all the faces. A library with "newmtl red"
  // and "newmtl blue" gives "usemtl red", a face, "usemtl blue", a face; a library without
  // materials gives no face at all.
  std::string obj = "mtllib " + library + "\nv 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\n";
  for (const std::string& material : LinesAfter(mtl, "newmtl")) obj += "usemtl " + material + "\nf 1/1 2/2 3/3\n";
  return obj;
}

}  // namespace

const std::vector<SurveyReader>& SurveyReaders() {
  // The position of a row is the number ReaderOfFile returns. The count rule is passed on only for
  // kLines; other rows hold NoCount.
  static const std::vector<SurveyReader> kReaders = {
      {"zev6-binary", "ZEV 6 binary", Mutation::kZevBinary, NoCount},
      {"zev5-binary", "ZEV 5 binary", Mutation::kZevBinary, NoCount},
      {"zev7-binary", "ZEV 7 binary", Mutation::kZevBinary, NoCount},
      {"zev7-ascii", "ZEV 7 ASCII", Mutation::kLines, ZevAsciiCount},
      {"zev6-ascii", "ZEV 6 ASCII", Mutation::kLines, ZevAsciiCount},
      {"zev5-ascii", "ZEV 5 ASCII", Mutation::kLines, ZevAsciiCount},
      {"collada", "COLLADA", Mutation::kXml, NoCount},
      {"obj", "OBJ", Mutation::kLines, NoCount},
      {"mtl", "MTL", Mutation::kLines, NoCount},
      {"dxf", "DXF", Mutation::kGroupCodes, NoCount},
      {"3ds", "3DS", Mutation::kTds, NoCount},
      {"bvh", "BVH", Mutation::kLines, BvhCount},
      {"htr", "HTR", Mutation::kLines, HtrCount},
      {"asf", "ASF", Mutation::kLines, NoCount},
      {"amc", "AMC", Mutation::kLines, AmcCount},
      {"trc", "TRC", Mutation::kLines, TrcCount},
      {"aoa", "AOA", Mutation::kLines, MarkerTextCount},
      {"mcd", "MCD", Mutation::kLines, MarkerTextCount},
      {"c3d", "C3D", Mutation::kC3d, NoCount},
  };
  return kReaders;
}

// Recognises the rows by their count rule, which holds as long as no other row uses ZevAsciiCount.
bool IsZevAsciiRow(const SurveyReader& reader) { return reader.countRule == ZevAsciiCount; }

int ReaderOfFile(std::string_view name, std::string_view bytes, int zevVersion) {
  const std::string extension = LowerExtension(name);
  std::string key;
  if (extension == "zev") {
    if (zevVersion < 5 || zevVersion > 7) return -1;
    // Version 7 and binary bytes give "zev7-binary". The text must match a key of the table
    // exactly, or the file belongs to no row.
    key = "zev" + std::to_string(zevVersion) + (IsBinaryZev(bytes) ? "-binary" : "-ascii");
  } else if (extension == "dae") {
    key = "collada";
  } else {
    // For the remaining formats the key is the extension itself; an unknown one falls through the
    // search to -1.
    key = extension;
  }
  const std::vector<SurveyReader>& readers = SurveyReaders();
  for (size_t r = 0; r < readers.size(); ++r) {
    if (key == readers[r].key) return static_cast<int>(r);
  }
  return -1;
}

bool IsSurveyedExtension(std::string_view name) {
  // To be kept in step with the table: an extension listed here without a row would be collected,
  // yet get -1 from ReaderOfFile.
  static const std::set<std::string> kExtensions = {"zev", "dae", "obj", "mtl", "dxf", "3ds", "bvh",
                                                    "htr", "asf", "amc", "trc", "aoa", "mcd", "c3d"};
  return kExtensions.count(LowerExtension(name)) > 0;
}

std::unique_ptr<MutantSource> MutationsOf(const SurveyReader& reader, const std::string& bytes, uint32_t seed,
                                          std::string& unusable) {
  // The first switch finishes the mutations that need no record layout and reads the layout for
  // the others. The second is reached only with a usable layout and picks the changes made on it.
  BinaryLayout layout;
  switch (reader.mutation) {
    case Mutation::kLines: return std::make_unique<LineMutations>(bytes, reader.countRule);
    case Mutation::kXml: return std::make_unique<XmlMutations>(bytes);
    case Mutation::kGroupCodes: return std::make_unique<GroupCodeMutations>(bytes);
    case Mutation::kGroupCodeBytes: return std::make_unique<CodeByteMutations>(bytes);
    case Mutation::kZevConnectionBytes: return std::make_unique<ConnectionByteMutations>(bytes, reader.childKinds);
    case Mutation::kMarkerHeaderNumbers:
      return std::make_unique<ByteMutations>(bytes, MarkerHeaderNumberChanges(bytes), seed);
    case Mutation::kKeywordBytes: return std::make_unique<KeywordByteMutations>(bytes);
    case Mutation::kZevBinary:
    case Mutation::kZevZeroedHeaders:
    case Mutation::kZevTopLevelNames: layout = ReadZevBinaryLayout(bytes); break;
    case Mutation::kTds:
    case Mutation::kTdsChunkIds: layout = ReadTdsLayout(bytes); break;
    case Mutation::kC3d:
    case Mutation::kC3dHeaderWords: layout = ReadC3dLayout(bytes); break;
  }
  // The reason is handed to the caller through the parameter, which is left untouched on success.
  if (!layout.unusable.empty()) {
    unusable = layout.unusable;
    return nullptr;
  }
  switch (reader.mutation) {
    case Mutation::kZevTopLevelNames:
      return std::make_unique<ByteMutations>(bytes, ZevTopLevelNameChanges(bytes, layout), seed);
    case Mutation::kTdsChunkIds:
      return std::make_unique<ByteMutations>(bytes, TdsChunkIdChanges(bytes, layout, seed), seed);
    case Mutation::kC3dHeaderWords:
      return std::make_unique<ByteMutations>(bytes, C3dHeaderWordChanges(bytes, reader.headerWords), seed);
    default:
      // Reached by kZevBinary, kZevZeroedHeaders, kTds and kC3d; the last argument sets the zeroed
      // headers apart.
      return std::make_unique<BinaryMutations>(bytes, layout, seed, reader.mutation == Mutation::kZevZeroedHeaders);
  }
}

std::vector<SurveyFile> FindSurveyFiles(const std::filesystem::path& root) {
  std::vector<SurveyFile> files;
  // Keyed by extension and content, so the same bytes under two extensions are both kept.
  // Companions play no part: a second OBJ with equal bytes is dropped even if its library differs.
  std::set<std::pair<std::string, uint64_t>> seen;
  // The test files first: a fuzz seed that copies one is read where the
  // test keeps it, beside its companions.
  for (const char* top : {"tests", "data/Assets/Models", "fuzz/corpus"}) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    const std::filesystem::path folder = root / top;
    if (!std::filesystem::is_directory(folder, error)) continue;
    for (auto entry = std::filesystem::recursive_directory_iterator(folder, error);
         entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
      if (error) break;
      const std::filesystem::path relative = std::filesystem::relative(entry->path(), root, error);
      // Matches paths relative to the root, by their beginning.
      if (relative.string().rfind("fuzz/corpus/mocap_import", 0) == 0) continue;
      if (entry->is_regular_file(error) && IsSurveyedExtension(entry->path().filename().string()))
        found.push_back(relative);
    }
    // Directory iteration has no fixed order; sorting makes the list, and which of two equal files
    // is kept, repeatable.
    std::sort(found.begin(), found.end());
    for (const std::filesystem::path& relative : found) {
      SurveyFile file;
      file.source = relative.string();
      file.name = relative.filename().string();
      file.bytes = ReadWholeFile(root / relative);
      const std::string extension = LowerExtension(file.name);
      if (!seen.insert({extension, HashBytes(file.bytes)}).second) continue;
      file.importName = file.name;
      if (extension == "obj") AddMtlLibraries((root / relative).parent_path(), file);
      if (extension == "mtl") {
        // The OBJ is the file imported and the MTL lies beside it under its own name, which the
        // mtllib line of the OBJ refers to.
        file.importName = Stem(file.name) + "_survey.obj";
        file.companions.emplace_back(file.importName, ObjUsingLibrary(file.name, file.bytes));
      }
      if (extension == "amc")
        file.companions.emplace_back(Stem(file.name) + ".asf",
                                     std::string(kAcclaimFuzzSkeleton, sizeof(kAcclaimFuzzSkeleton) - 1));
      // MCD files are AOA text under another name, and the repository
      // keeps none whole: each AOA file is read as one too.
      if (extension == "aoa" && seen.insert({"mcd", HashBytes(file.bytes)}).second) {
        // Copied before the AOA entry is moved into the list below; after that move the source
        // would be empty or unspecified.
        SurveyFile mcd = file;
        mcd.source += " (as .mcd)";
        mcd.name = Stem(file.name) + ".mcd";
        mcd.importName = mcd.name;
        files.push_back(std::move(mcd));
      }
      files.push_back(std::move(file));
    }
  }
  return files;
}

// Passing an earlier result as the hash continues it: hashing "a" and then "b" from there equals
// hashing "ab". Empty input returns the given hash unchanged.
uint64_t HashBytes(std::string_view bytes, uint64_t hash) {
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

}  // namespace fuzz::survey
