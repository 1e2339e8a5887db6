#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/survey/text_mutants.h"

namespace fuzz::survey {

// The rows' own changes and the ones asked for instead: kGroupCodeBytes one
// byte of a DXF group-code line; kKeywordBytes one byte of an OBJ or MTL
// line's first word; kZevZeroedHeaders of a binary ZEV file only
// its record headers set to zeros, kZevTopLevelNames only the name lengths
// of its top-level records; kZevConnectionBytes one byte of a connection
// line of an ASCII ZEV file; kC3dHeaderWords each byte of some C3D header
// words; kTdsChunkIds each byte of each 3DS chunk's id; kMarkerHeaderNumbers
// each byte of the numbers on an AOA or MCD header line.
enum class Mutation {
  kLines,
  kXml,
  kGroupCodes,
  kGroupCodeBytes,
  kKeywordBytes,
  kZevBinary,
  kZevZeroedHeaders,
  kZevTopLevelNames,
  kZevConnectionBytes,
  kTds,
  kTdsChunkIds,
  kC3d,
  kC3dHeaderWords,
  kMarkerHeaderNumbers,
};

// One row of the survey: a reader, or a form of one (ZEV by version and
// binary or ASCII).
struct SurveyReader {
  const char* key;   // for --reader: "zev6-binary", "bvh"
  const char* name;  // in the table
  Mutation mutation;
  LineCountRule countRule;  // line mutations only
  std::vector<int> headerWords = {};  // kC3dHeaderWords: the words, numbered from 1
  std::vector<std::string> childKinds = {};  // kZevConnectionBytes: the lines of these child kinds; empty: all
};

// The rows in the table's order.
const std::vector<SurveyReader>& SurveyReaders();

// Whether the row reads ASCII ZEV files.
bool IsZevAsciiRow(const SurveyReader& reader);

// The row of a file by its extension and, for ZEV, its first bytes and the
// major version the importer answered; -1 for none.
int ReaderOfFile(std::string_view name, std::string_view bytes, int zevVersion);

// Whether the extension is one a row reads.
bool IsSurveyedExtension(std::string_view name);

// The file's changes; null with the reason when its records cannot be
// walked (an enciphered ZEV file, say).
std::unique_ptr<MutantSource> MutationsOf(const SurveyReader& reader, const std::string& bytes, uint32_t seed,
                                          std::string& unusable);

// A whole file of the repository and what is written beside it to read it
// as the programs would.
struct SurveyFile {
  std::string source;  // relative to the repository's folder
  std::string name;    // written under this name
  std::string bytes;
  std::vector<std::pair<std::string, std::string>> companions;  // name, bytes
  std::string importName;  // the file imported: the file itself, or the OBJ an MTL library is read through
};

// Every file of a surveyed extension under tests/, fuzz/corpus/ (but the
// mocap_import seeds, whose first byte picks the format) and the shipped
// models, once per content, in path order. An OBJ file takes the MTL
// libraries it names from its folder; an MTL library is read through an OBJ
// file using each of its materials; an AMC motion gets the skeleton of the
// AMC fuzz targets as the ASF file of its name; an AOA file is also read as
// an MCD file (the same text), of which the repository keeps no whole one.
std::vector<SurveyFile> FindSurveyFiles(const std::filesystem::path& root);

uint64_t HashBytes(std::string_view bytes, uint64_t hash = 1469598103934665603ull);

}  // namespace fuzz::survey
