// reader_survey: every reader of scene files against its whole files of the
// repository changed in one place, each read in a child process; prints per
// reader how the changed files were read (see fuzz/survey/README.md).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz/survey/child_pool.h"
#include "fuzz/survey/read_outcome.h"
#include "fuzz/survey/scene_import.h"
#include "fuzz/survey/survey_inputs.h"
#include "fuzz/survey/text_mutants.h"
#include "scene/core/zev_manager.h"
#include "scene/io/zev_io_settings.h"

namespace {

using fuzz::survey::ChildEnd;
using fuzz::survey::ChildPool;
using fuzz::survey::Judgement;
using fuzz::survey::Mutant;
using fuzz::survey::ReadClass;
using fuzz::survey::ReadOutcome;
using fuzz::survey::SurveyFile;
using fuzz::survey::SurveyReader;

constexpr char kUsage[] =
    "reader_survey [options]\n"
    "\n"
    "Reads every whole scene file of the repository (tests/, fuzz/corpus/, the\n"
    "shipped models) once as it is, then changed in one place by the structural\n"
    "mutations of the fuzz targets (text) or a count, length or offset field set\n"
    "and cuts at record boundaries (binary), each read in a child process, and\n"
    "prints per reader: crash, hang, refused, said, same, changed and silent loss.\n"
    "\n"
    "options:\n"
    "  --seed N        the changes drawn (default 1); the same seed, the same changes\n"
    "  --mutants N     changed files per reader at most (default 1000)\n"
    "  -j, --jobs N    reads at a time (default 4)\n"
    "  --timeout S     seconds a read may take before it counts as a hang (default 10)\n"
    "  --memory MB     address space of a read (default 2048); past it a read crashes\n"
    "  --reader KEY    only this reader (repeatable): zev6-binary zev5-binary\n"
    "                  zev7-binary zev7-ascii zev6-ascii zev5-ascii collada obj mtl\n"
    "                  dxf 3ds bvh htr asf amc trc aoa mcd c3d\n"
    "  --root DIR      the repository (default: the one this program was built from)\n"
    "  --file TEXT     only the files whose path holds the text (repeatable)\n"
    "  --keep DIR      write each crash, hang, silent loss and said read there, with\n"
    "                  index.tsv (what was said, how the scene stands to the whole)\n"
    "  --keep-class C  with --keep: keep the reads of class C instead (repeatable):\n"
    "                  crash hang refused said same changed silent\n"
    "  --code-bytes    DXF row: only one byte of a group-code line changed\n"
    "  --keywords      OBJ and MTL rows: only one byte of a line's first word changed\n"
    "  --zeroed-headers  binary ZEV rows: only each record header set to zeros\n"
    "  --top-level-names  binary ZEV rows: only each top-level record's name length\n"
    "                  set to 0, one less, one more and 255\n"
    "  --connections   ASCII ZEV rows: only one byte of a connection line changed\n"
    "  --child-kind K  with --connections (implied): only the lines whose child is of\n"
    "                  kind K (repeatable): geometry material texture attribute\n"
    "                  deformer cluster bone node other\n"
    "  --header-words LIST  C3D row: only each byte of the header words listed\n"
    "                  (numbered from 1, e.g. 3,7,8) set to 0, one more, one less\n"
    "                  and 0xFF, the scale's sign bit flipped\n"
    "  --header-numbers  AOA and MCD rows: only each byte of the header line's\n"
    "                  numbers set to each other digit, '.', '-' and 'x'\n"
    "  --chunk-ids     3DS row: only each byte of each chunk id set to 0, one more,\n"
    "                  0xFF and another id the file holds\n"
    "  --files         list every file found, with its reader or why it is not used\n"
    "  --help          print this text and exit\n";

// The command line's settings. An empty set of readers or list of file texts narrows nothing: all
// rows and all files take part.
struct Options {
  uint32_t seed = 1;
  size_t mutants = 1000;
  size_t jobs = 4;
  double timeout = 10;
  size_t memoryMegabytes = 2048;
  std::set<std::string> readers;
  std::vector<std::string> fileTexts;
  std::string root = SURVEY_SOURCE_DIR;
  std::string keep;
  // The classes --keep writes; empty for crash, hang, silent loss and said.
  std::set<ReadClass> keepClasses;
  bool listFiles = false;
  bool zeroedHeaders = false;
  bool codeBytes = false;
  bool keywords = false;
  bool topLevelNames = false;
  bool connections = false;
  std::vector<std::string> childKinds;
  bool chunkIds = false;
  bool headerNumbers = false;
  std::vector<int> headerWords;
};

// "3,7,8": header words numbered from 1 to 256.
bool ParseWords(const char* text, std::vector<int>& words) {
  const std::string list = text;
  size_t at = 0;
  // The loop also runs when at equals the size, so that a trailing comma is noticed: "3," leaves
  // an empty last item and is refused, as is an empty list. For "3,7" at goes 0, 2, 4 and passes
  // the size of 3.
  while (at <= list.size()) {
    const size_t comma = std::min(list.find(',', at), list.size());
    const std::string item = list.substr(at, comma - at);
    char* end = nullptr;
    const long word = std::strtol(item.c_str(), &end, 10);
    // The end check refuses items such as "7a", of which strtol reads only the 7.
    if (item.empty() || *end != '\0' || word < 1 || word > 256) return false;
    words.push_back(static_cast<int>(word));
    at = comma + 1;
  }
  return !words.empty();
}

// Goes through the arguments once, moving i on over each value taken. An option whose value is
// missing or out of range matches no branch and ends in the "bad argument" message; argument was
// copied beforehand, so the message names the option and not its value.
bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool hasValue = i + 1 < argc;
    // Takes the next argument as a number. The text must be used up to its end, so "10s" is
    // refused, as are negative numbers and NaN, for which the comparison is false. A further
    // condition in the chain, such as at least 1 for the jobs, is tested after the value is taken.
    const auto number = [&](double& out) {
      if (!hasValue) return false;
      char* end = nullptr;
      out = std::strtod(argv[++i], &end);
      return end && *end == '\0' && out >= 0;
    };
    double value = 0;
    if (argument == "--help") {
      std::printf("%s", kUsage);
      std::exit(0);
    } else if (argument == "--seed" && number(value)) {
      options.seed = static_cast<uint32_t>(value);
    } else if (argument == "--mutants" && number(value)) {
      options.mutants = static_cast<size_t>(value);
    } else if ((argument == "-j" || argument == "--jobs") && number(value) && value >= 1) {
      options.jobs = static_cast<size_t>(value);
    } else if (argument == "--timeout" && number(value) && value > 0) {
      options.timeout = value;
    } else if (argument == "--memory" && number(value)) {
      options.memoryMegabytes = static_cast<size_t>(value);
    } else if (argument == "--reader" && hasValue) {
      options.readers.insert(argv[++i]);
    } else if (argument == "--root" && hasValue) {
      options.root = argv[++i];
    } else if (argument == "--keep" && hasValue) {
      options.keep = argv[++i];
    } else if (argument == "--keep-class" && hasValue) {
      const std::string name = argv[++i];
      bool known = false;
      for (int c = 0; c < static_cast<int>(ReadClass::kClassCount); ++c) {
        const auto readClass = static_cast<ReadClass>(c);
        const std::string className = fuzz::survey::ReadClassName(readClass);
        // The usage text's short "silent" is accepted besides the class's own name.
        if (name == className || (name == "silent" && readClass == ReadClass::kSilentLoss)) {
          options.keepClasses.insert(readClass);
          known = true;
        }
      }
      if (!known) {
        std::fprintf(stderr, "reader_survey: unknown class %s\n%s", name.c_str(), kUsage);
        return false;
      }
    } else if (argument == "--files") {
      options.listFiles = true;
    } else if (argument == "--zeroed-headers") {
      options.zeroedHeaders = true;
    } else if (argument == "--code-bytes") {
      options.codeBytes = true;
    } else if (argument == "--keywords") {
      options.keywords = true;
    } else if (argument == "--top-level-names") {
      options.topLevelNames = true;
    } else if (argument == "--connections") {
      options.connections = true;
    } else if (argument == "--child-kind" && hasValue) {
      const std::string kind = argv[++i];
      const std::vector<std::string>& kinds = fuzz::survey::ConnectionChildKinds();
      if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) {
        std::fprintf(stderr, "reader_survey: unknown child kind %s\n%s", kind.c_str(), kUsage);
        return false;
      }
      // Naming a kind switches the connection changes on, so --connections need not be given too.
      options.connections = true;
      options.childKinds.push_back(kind);
    } else if (argument == "--chunk-ids") {
      options.chunkIds = true;
    } else if (argument == "--header-numbers") {
      options.headerNumbers = true;
    } else if (argument == "--header-words" && hasValue && ParseWords(argv[++i], options.headerWords)) {
    } else if (argument == "--file" && hasValue) {
      // Several texts add up: Asked lets a file in when its path holds at least one of them.
      options.fileTexts.push_back(argv[++i]);
    } else {
      std::fprintf(stderr, "reader_survey: bad argument %s\n%s", argument.c_str(), kUsage);
      return false;
    }
  }
  // Both options replace the mutation of the binary ZEV rows, and a row has room for only one.
  if (options.zeroedHeaders && options.topLevelNames) {
    std::fprintf(stderr, "reader_survey: --zeroed-headers and --top-level-names are changes of the same rows\n%s", kUsage);
    return false;
  }
  // The keys are checked here, once the arguments are read, so a misspelt reader stops the run and
  // does not give an empty table.
  for (const std::string& key : options.readers) {
    bool known = false;
    for (const SurveyReader& reader : fuzz::survey::SurveyReaders()) known = known || key == reader.key;
    if (!known) {
      std::fprintf(stderr, "reader_survey: no reader %s\n%s", key.c_str(), kUsage);
      return false;
    }
  }
  return true;
}

// The toolkit as the scene programs set it up, made once: every read is a
// child of this process and starts from it.
struct Toolkit {
  ZevManager* manager = nullptr;
  ZevIOSettings* settings = nullptr;
};

// Writes the files into the child's folder and imports the one read.
std::string ReadInChild(const Toolkit& toolkit, const SurveyFile& file, const std::string& bytes,
                        const std::filesystem::path& folder) {
  // The stream closes when the lambda returns, so the content is written out before the importer
  // opens the file.
  const auto write = [&](const std::string& name, const std::string& content) {
    std::ofstream out(folder / name, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  };
  write(file.name, bytes);
  for (const auto& [name, content] : file.companions) write(name, content);
  // The changed bytes were written as file.name, but the importer is given file.importName, so the
  // changed file may be one that another file of the folder draws in.
  const ReadOutcome outcome =
      fuzz::survey::ImportSceneFile(*toolkit.manager, toolkit.settings, (folder / file.importName).string());
  return fuzz::survey::WriteOutcome(outcome);
}

// One for each file found, at the same index as in files. A file takes part in a reader's row only
// while unused is empty and reader is that row's index; reader stays -1 until both whole reads
// have come back.
struct FileState {
  int reader = -1;
  ReadOutcome whole;
  std::string unused;  // why the file takes no part
};

// The sums of one row of the table. counts is indexed by ReadClass and grows together with
// mutants, so its entries add up to mutants.
struct Tally {
  size_t files = 0;
  size_t mutants = 0;
  size_t counts[static_cast<int>(ReadClass::kClassCount)] = {};
  double seconds = 0;
};

// A part of 3 in 40 gives "7.5%"; a row without reads gives "-" and avoids the division by zero.
std::string Percent(size_t part, size_t whole) {
  if (whole == 0) return "-";
  char text[16];
  std::snprintf(text, sizeof(text), "%.1f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

// The rounded total decides the form: 59.4 prints as "59.4s", while 59.6 rounds to 60 and prints
// as "1m00s".
std::string Duration(double seconds) {
  char text[32];
  const long total = static_cast<long>(seconds + 0.5);
  if (total >= 60)
    std::snprintf(text, sizeof(text), "%ldm%02lds", total / 60, total % 60);
  else
    std::snprintf(text, sizeof(text), "%.1fs", seconds);
  return text;
}

// Says in one line why a child counts as crashed. Finish sets signal only for a child that a
// signal ended; otherwise the exit code is given with the first line of the text, where RunChild
// puts an exception's message. Without a line break find gives npos and the whole text is taken.
std::string CrashWhy(const ChildEnd& end) {
  if (end.signal != 0) return std::string("signal ") + std::to_string(end.signal) + " (" + strsignal(end.signal) + ")";
  const std::string text = end.output.substr(0, end.output.find('\n'));
  return "exit " + std::to_string(end.exitCode) + (text.empty() ? "" : ": " + text);
}

// Progress on standard error: a line rewritten on a terminal, else a line
// per quarter.
class Progress {
 public:
  explicit Progress(const char* name) : name(name), terminal(isatty(2) != 0) {}
  void Show(size_t done, size_t total, const Tally& tally) {
    if (terminal) {
      std::fprintf(stderr, "\r%-14s %6zu/%-6zu crash %zu hang %zu silent %zu   ", name, done, total,
                   tally.counts[static_cast<int>(ReadClass::kCrash)], tally.counts[static_cast<int>(ReadClass::kHang)],
                   tally.counts[static_cast<int>(ReadClass::kSilentLoss)]);
    } else if (total > 0 && done * 4 / total != shownQuarter) {
      // The integer division gives the quarter reached, 0 to 4: of 1000 reads, 249 done is still
      // 0, 250 is 1 and 999 is 3. A line appears only when that number changes.
      shownQuarter = done * 4 / total;
      std::fprintf(stderr, "%s: %zu/%zu\n", name, done, total);
    }
  }
  void End(size_t done) {
    if (terminal)
      std::fprintf(stderr, "\n");
    else
      std::fprintf(stderr, "%s: %zu read\n", name, done);
  }

 private:
  const char* name;
  bool terminal;
  size_t shownQuarter = 0;
};

// Stores the changed files worth a look, in a folder per reader, with one row each in index.tsv.
// With an empty folder name both the constructor and Keep return at once, so main can hold a
// Keeper whether or not --keep was given.
class Keeper {
 public:
  explicit Keeper(const std::string& folder) : folder(folder) {
    if (folder.empty()) return;
    std::filesystem::create_directories(folder);
    index.open(std::filesystem::path(folder) / "index.tsv");
    index << "reader\tclass\tfile\tkind\tchange\twhy\tkept as\tsaid\tscene\tuntrue\n";
  }
  void Keep(const SurveyReader& reader, const SurveyFile& file, size_t number, const Mutant& mutant,
            const Judgement& judgement) {
    if (folder.empty()) return;
    std::string className = fuzz::survey::ReadClassName(judgement.value);
    // Blanks are replaced for the file name only; the index row below keeps the class name as it
    // is.
    for (char& c : className) {
      if (c == ' ') c = '_';
    }
    const std::filesystem::path kept = std::filesystem::path(reader.key) /
                                       (className + "-" + std::to_string(number) + "-" + file.name);
    // A reader's folder is made with its first kept file, so readers without one leave no empty
    // folder.
    std::filesystem::create_directories(std::filesystem::path(folder) / reader.key);
    std::ofstream out(std::filesystem::path(folder) / kept, std::ios::binary);
    out.write(mutant.bytes.data(), static_cast<std::streamsize>(mutant.bytes.size()));
    using fuzz::survey::TsvField;
    index << reader.key << '\t' << fuzz::survey::ReadClassName(judgement.value) << '\t' << TsvField(file.source)
          << '\t' << fuzz::survey::ChangeKindName(mutant.kind) << '\t' << TsvField(mutant.what) << '\t'
          << TsvField(judgement.why) << '\t' << TsvField(kept.string()) << '\t'
          << fuzz::survey::SaidColumn(judgement.said) << '\t' << judgement.scene << '\t' << judgement.untrue << '\n';
  }

 private:
  std::string folder;
  std::ofstream index;
};

// Whether a reader asked for may read the file (a ZEV file's reader is
// known once it is read).
bool Asked(const Options& options, const SurveyFile& file) {
  if (!options.fileTexts.empty()) {
    bool named = false;
    for (const std::string& text : options.fileTexts) named = named || file.source.find(text) != std::string::npos;
    if (!named) return false;
  }
  if (options.readers.empty()) return true;
  // Version 0 stands for a version not yet known. If this already settles the reader, its key
  // decides.
  const int reader = fuzz::survey::ReaderOfFile(file.name, file.bytes, 0);
  if (reader >= 0) return options.readers.count(fuzz::survey::SurveyReaders()[reader].key) > 0;
  for (const std::string& key : options.readers) {
    // This tests whether the key starts with "zev". A file still without a reader is let in when a
    // ZEV row was asked for; once it is read whole, its version picks the row, and rows not asked
    // for are skipped in main.
    if (key.rfind("zev", 0) == 0) return true;
  }
  return false;
}

// Starts the hash of the file's path from a value mixed with the run's seed. Each file's draws
// thus depend on its path and the seed, not on which other files take part. The shift and the cast
// keep bits 16 to 47 of the hash.
uint32_t FileSeed(uint32_t seed, const SurveyFile& file) {
  return static_cast<uint32_t>(fuzz::survey::HashBytes(file.source, 1469598103934665603ull ^ seed) >> 16);
}

}  // namespace

// Works in two phases over one pool: the files asked for are read whole, which gives the reference
// scene and the reader of each, then each reader's row makes changed files and judges every read
// against that reference. Returns 0 at the end, 1 without files or a scratch folder, 2 for bad
// arguments and 130 after a stop.
int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) return 2;
  const auto started = std::chrono::steady_clock::now();
  // From here on Ctrl-C only sets the flag: the loops end early, the table is still printed with
  // what was judged, and the scratch folder is removed.
  fuzz::survey::StopOnSignals();

  const std::vector<SurveyFile> files = fuzz::survey::FindSurveyFiles(options.root);
  if (files.empty()) {
    std::fprintf(stderr, "reader_survey: no scene files under %s\n", options.root.c_str());
    return 1;
  }
  char scratchTemplate[] = "/tmp/reader_survey.XXXXXX";
  const char* tmp = std::getenv("TMPDIR");
  std::string scratchPattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/reader_survey.XXXXXX";
  // mkdtemp writes the folder's name over the X's, so it needs a writable array with its closing
  // null. An unset or empty TMPDIR means /tmp, and /tmp is also the second try when the first
  // folder cannot be made.
  std::vector<char> pattern(scratchPattern.begin(), scratchPattern.end());
  pattern.push_back('\0');
  const char* made = ::mkdtemp(pattern.data());
  if (!made) made = ::mkdtemp(scratchTemplate);
  if (!made) {
    std::fprintf(stderr, "reader_survey: no scratch folder\n");
    return 1;
  }
  const std::filesystem::path scratch = made;

  Toolkit toolkit;
  // Set up before the first fork: each child gets its own copy of the ready toolkit, and what a
  // read does to it ends with that child, so no read meets another's leftovers.
  toolkit.manager = ZevManager::Create();
  toolkit.settings = ZevIOSettings::Create(toolkit.manager, "IOSRoot");
  toolkit.manager->SetIOSettings(toolkit.settings);
  fuzz::survey::OpenNotification(*toolkit.manager);

  // A copy, so that the options can exchange a row's mutation. The order must stay as it is,
  // because ReaderOfFile gives indices into this table.
  std::vector<SurveyReader> readers = fuzz::survey::SurveyReaders();
  for (SurveyReader& reader : readers) {
    // Each option touches only the rows it fits; the other rows keep their usual mutation and
    // still run unless --reader leaves them out.
    if (options.codeBytes && reader.mutation == fuzz::survey::Mutation::kGroupCodes)
      reader.mutation = fuzz::survey::Mutation::kGroupCodeBytes;
    if (options.keywords && (std::string(reader.key) == "obj" || std::string(reader.key) == "mtl"))
      reader.mutation = fuzz::survey::Mutation::kKeywordBytes;
    if (options.zeroedHeaders && reader.mutation == fuzz::survey::Mutation::kZevBinary)
      reader.mutation = fuzz::survey::Mutation::kZevZeroedHeaders;
    if (options.topLevelNames && reader.mutation == fuzz::survey::Mutation::kZevBinary)
      reader.mutation = fuzz::survey::Mutation::kZevTopLevelNames;
    if (options.connections && fuzz::survey::IsZevAsciiRow(reader)) {
      reader.mutation = fuzz::survey::Mutation::kZevConnectionBytes;
      reader.childKinds = options.childKinds;
    }
    if (options.chunkIds && reader.mutation == fuzz::survey::Mutation::kTds)
      reader.mutation = fuzz::survey::Mutation::kTdsChunkIds;
    // These rows are told by their count rule, not by their key.
    if (options.headerNumbers && reader.countRule == fuzz::survey::MarkerTextCount)
      reader.mutation = fuzz::survey::Mutation::kMarkerHeaderNumbers;
    if (!options.headerWords.empty() && reader.mutation == fuzz::survey::Mutation::kC3d) {
      reader.mutation = fuzz::survey::Mutation::kC3dHeaderWords;
      reader.headerWords = options.headerWords;
    }
  }
  int status = 0;
  {
    // The shift turns megabytes into bytes: 2048 becomes 2147483648, and 0 stays 0, which RunChild
    // takes as no limit. The callbacks refer to variables declared after the pool and so destroyed
    // before it; this holds because the pool's destructor kills children without calling their
    // callbacks.
    ChildPool pool(options.jobs, options.timeout, options.memoryMegabytes << 20, scratch);

    // Each whole file read twice: it must read, and build the same scene
    // and say the same both times.
    std::vector<FileState> states(files.size());
    std::vector<std::vector<ReadOutcome>> wholeReads(files.size());
    // Stays at zero: the whole reads are not sorted into classes, and Show needs a tally to print.
    Tally referenceTally;
    Progress referenceProgress("whole files");
    size_t referencesDone = 0;
    size_t asked = 0;
    // Counted ahead so that the progress line knows its total, two reads for each file asked for.
    for (const SurveyFile& file : files) asked += Asked(options, file) ? 1 : 0;
    for (size_t f = 0; f < files.size() && !fuzz::survey::StopAsked(); ++f) {
      if (!Asked(options, files[f])) {
        states[f].unused = "not asked for";
        continue;
      }
      for (int pass = 0; pass < 2; ++pass) {
        // f is captured by value because the callback may run when the loop is already several
        // files further on. The two passes can run side by side, each in its own child and folder.
        pool.Run([&, f](const std::filesystem::path& folder) {
                   return ReadInChild(toolkit, files[f], files[f].bytes, folder);
                 },
                 [&, f](const ChildEnd& end) {
                   std::optional<ReadOutcome> outcome;
                   if (end.how == ChildEnd::kFinished) outcome = fuzz::survey::ParseOutcome(end.output);
                   if (!outcome) {
                     // One failed pass is enough to rule the file out, whatever the other gives.
                     states[f].unused = end.how == ChildEnd::kTimedOut ? "the whole file's read hangs"
                                                                       : "the whole file's read crashes: " + CrashWhy(end);
                   } else {
                     wholeReads[f].push_back(*outcome);
                   }
                   referenceProgress.Show(++referencesDone, 2 * asked, referenceTally);
                 });
      }
    }
    pool.Drain();
    referenceProgress.End(referencesDone);
    for (size_t f = 0; f < files.size(); ++f) {
      FileState& state = states[f];
      if (!state.unused.empty()) continue;
      // A failed read has set unused already, so fewer than two outcomes without a reason means
      // that a stop dropped or killed a read.
      if (wholeReads[f].size() != 2) {
        state.unused = "stopped";
        continue;
      }
      // This is the read that came back first, not always the first one started. The choice does
      // not matter, since a file whose two reads differ is ruled out below.
      const ReadOutcome& whole = wholeReads[f][0];
      state.whole = whole;
      // The version found by the read settles the reader, which Asked could not always tell from
      // the name and bytes.
      state.reader = fuzz::survey::ReaderOfFile(files[f].name, files[f].bytes, whole.version);
      if (!whole.read) {
        state.unused = "refused whole: " + whole.status;
      } else if (state.reader < 0) {
        // A file that does not read the same twice cannot serve as a reference, for a difference
        // in a changed copy might not come from the change.
        state.unused = "no reader of the survey reads it";
      } else if (!(wholeReads[f][1].census == whole.census) || wholeReads[f][1].said != whole.said) {
        state.unused = "two reads of it differ";
      }
    }

    Keeper keeper(options.keep);
    std::vector<Tally> tallies(readers.size());
    // One reader after the other, so that each row has its own progress line and its own time.
    for (size_t r = 0; r < readers.size() && !fuzz::survey::StopAsked(); ++r) {
      const SurveyReader& reader = readers[r];
      if (!options.readers.empty() && !options.readers.count(reader.key)) continue;
      std::vector<size_t> used;
      for (size_t f = 0; f < files.size(); ++f) {
        if (states[f].reader != static_cast<int>(r) || !states[f].unused.empty()) continue;
        std::string unusable;
        // A trial with seed 0, made only to learn whether the file can be changed this way. The
        // source is thrown away and made again below with the file's own seed. Doing this first
        // lets the quota be shared among usable files only.
        if (!fuzz::survey::MutationsOf(reader, files[f].bytes, 0, unusable)) {
          states[f].unused = "its records cannot be walked: " + unusable;
          continue;
        }
        used.push_back(f);
      }
      Tally& tally = tallies[r];
      tally.files = used.size();
      if (used.empty()) continue;
      const auto rowStarted = std::chrono::steady_clock::now();
      Progress progress(reader.name);
      // At most: a file may give fewer distinct changes than its share.
      const size_t expected = options.mutants;
      size_t judged = 0;
      for (size_t u = 0; u < used.size() && !fuzz::survey::StopAsked(); ++u) {
        const size_t f = used[u];
        const SurveyFile& file = files[f];
        const uint32_t fileSeed = FileSeed(options.seed, file);
        // Shares the limit out and gives the remainder to the first files: 1000 over 3 files is
        // 334, 333 and 333. With more files than changes the last ones get 0 and are skipped by
        // the loop below.
        const size_t quota = options.mutants / used.size() + (u < options.mutants % used.size() ? 1 : 0);
        std::string unusable;
        std::unique_ptr<fuzz::survey::MutantSource> source =
            fuzz::survey::MutationsOf(reader, file.bytes, fileSeed, unusable);
        fuzz::MutationRandom random(fileSeed);
        // Starts with the hash of the unchanged file, so a change that gives the same bytes back
        // is passed over just like one made before.
        std::set<uint64_t> seen = {fuzz::survey::HashBytes(file.bytes)};
        size_t made = 0;
        // Repeats and empty draws use up attempts without raising made. The limit of ten attempts
        // per wanted change ends the loop for a file that has few distinct changes: with a quota
        // of 334 it gives up after 3340.
        for (size_t attempt = 0; made < quota && attempt < 10 * quota && !fuzz::survey::StopAsked(); ++attempt) {
          std::optional<Mutant> mutant = source->Next(random);
          if (!mutant) {
            // For these kinds an empty result is one draw without a change, and the next draw may
            // give one, so the loop goes on. For the other kinds it means that the list is at its
            // end.
            if (reader.mutation != fuzz::survey::Mutation::kLines && reader.mutation != fuzz::survey::Mutation::kXml &&
                reader.mutation != fuzz::survey::Mutation::kGroupCodes &&
                reader.mutation != fuzz::survey::Mutation::kGroupCodeBytes &&
                reader.mutation != fuzz::survey::Mutation::kKeywordBytes &&
                reader.mutation != fuzz::survey::Mutation::kZevConnectionBytes)
              break;  // a list of changes used up
            continue;
          }
          if (!seen.insert(fuzz::survey::HashBytes(mutant->bytes)).second) continue;
          // Counts from 0 within each file and becomes part of the kept file's name.
          const size_t number = made++;
          // The work and the callback both need the mutant after this round of the loop, and
          // std::function must be able to copy what it holds; a shared pointer lets them use one
          // copy of the bytes.
          auto shared = std::make_shared<Mutant>(std::move(*mutant));
          pool.Run(
              [&, f, shared](const std::filesystem::path& folder) {
                return ReadInChild(toolkit, files[f], shared->bytes, folder);
              },
              [&, f, r, shared, number](const ChildEnd& end) {
                // Runs in this process, during a later Run or Drain, so the tally and the index
                // need no lock.
                Judgement judgement;
                if (end.how == ChildEnd::kTimedOut) {
                  judgement = {ReadClass::kHang, "past " + Duration(options.timeout)};
                } else if (end.how == ChildEnd::kCrashed) {
                  judgement = {ReadClass::kCrash, CrashWhy(end)};
                } else if (std::optional<ReadOutcome> outcome = fuzz::survey::ParseOutcome(end.output)) {
                  // The kind goes along because a changed count and a changed value are judged
                  // differently from one another only if the judge knows which it was.
                  judgement = fuzz::survey::Judge(states[f].whole, *outcome, shared->kind);
                } else {
                  // The text was whole by its ending, yet it does not parse as an outcome; this
                  // counts as a crash too.
                  judgement = {ReadClass::kCrash, "no result"};
                }
                ++tally.mutants;
                ++tally.counts[static_cast<int>(judgement.value)];
                // Without --keep-class the four classes named in the usage text are kept; with it,
                // only the classes listed.
                const bool kept = options.keepClasses.empty()
                                      ? judgement.value == ReadClass::kCrash || judgement.value == ReadClass::kHang ||
                                            judgement.value == ReadClass::kSilentLoss ||
                                            judgement.value == ReadClass::kSaid
                                      : options.keepClasses.count(judgement.value) > 0;
                if (kept)
                  keeper.Keep(readers[r], files[f], number, *shared, judgement);
                progress.Show(++judged, expected, tally);
              });
        }
      }
      // The callbacks refer to this row's progress, judged and source loop state, so no child may
      // be left when the row ends. After a stop, Drain kills the rest without calling them.
      pool.Drain();
      progress.End(judged);
      // Taken after Drain, so the row's time covers its last reads too.
      tally.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - rowStarted).count();
    }
    pool.Drain();

    if (options.listFiles) {
      for (size_t f = 0; f < files.size(); ++f) {
        const FileState& state = states[f];
        // A file without a reader shows "-", and the reason follows a colon only where there is
        // one.
        std::printf("%-14s %s%s%s\n", state.reader >= 0 ? readers[state.reader].name : "-", files[f].source.c_str(),
                    state.unused.empty() ? "" : ": ", state.unused.c_str());
      }
      std::printf("\n");
    }

    std::printf("%-14s %6s %8s %6s %5s %8s %6s %6s %8s %7s %7s %8s\n", "reader", "files", "mutants", "crash", "hang",
                "refused", "said", "same", "changed", "silent", "share", "time");
    Tally total;
    for (size_t r = 0; r < readers.size(); ++r) {
      const Tally& tally = tallies[r];
      // Rows not asked for are left out, as in the loop that filled the tallies.
      if (!options.readers.empty() && !options.readers.count(readers[r].key)) continue;
      const auto count = [&](ReadClass value) { return tally.counts[static_cast<int>(value)]; };
      std::printf("%-14s %6zu %8zu %6zu %5zu %8zu %6zu %6zu %8zu %7zu %7s %8s\n", readers[r].name, tally.files,
                  tally.mutants, count(ReadClass::kCrash), count(ReadClass::kHang), count(ReadClass::kRefused),
                  count(ReadClass::kSaid), count(ReadClass::kSame), count(ReadClass::kChanged),
                  count(ReadClass::kSilentLoss), Percent(count(ReadClass::kSilentLoss), tally.mutants).c_str(),
                  Duration(tally.seconds).c_str());
      total.files += tally.files;
      total.mutants += tally.mutants;
      for (int c = 0; c < static_cast<int>(ReadClass::kClassCount); ++c) total.counts[c] += tally.counts[c];
    }
    const auto totalCount = [&](ReadClass value) { return total.counts[static_cast<int>(value)]; };
    // Counted from the program's start, so it includes the search for files and the whole reads
    // and can be more than the rows' times together.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%-14s %6zu %8zu %6zu %5zu %8zu %6zu %6zu %8zu %7zu %7s %8s\n", "all", total.files, total.mutants,
                totalCount(ReadClass::kCrash), totalCount(ReadClass::kHang), totalCount(ReadClass::kRefused),
                totalCount(ReadClass::kSaid), totalCount(ReadClass::kSame), totalCount(ReadClass::kChanged),
                totalCount(ReadClass::kSilentLoss), Percent(totalCount(ReadClass::kSilentLoss), total.mutants).c_str(),
                Duration(seconds).c_str());
    std::map<std::string, size_t> unusedWhy;
    size_t unused = 0;
    for (size_t f = 0; f < files.size(); ++f) {
      // Files left out by the user's own options are not counted as unused.
      if (states[f].unused.empty() || states[f].unused == "not asked for") continue;
      ++unused;
      // Groups the reasons by the part before the colon, so refusals with different statuses count
      // together as "refused whole". A reason without a colon, such as "stopped", is taken as it
      // is.
      ++unusedWhy[states[f].unused.substr(0, states[f].unused.find(':'))];
    }
    std::printf("\nseed %u, at most %zu changed files per reader, %zu reads at a time, %zu files found, %zu not used",
                options.seed, options.mutants, options.jobs, files.size(), unused);
    // The first reason opens the bracket and later ones follow a semicolon, as in " (refused
    // whole: 3; stopped: 1)". The closing bracket is printed only if unused is above 0, which is
    // just when one was opened.
    const char* separator = " (";
    for (const auto& [why, count] : unusedWhy) {
      std::printf("%s%s: %zu", separator, why.c_str(), count);
      separator = "; ";
    }
    std::printf("%s\n", unused > 0 ? ")" : "");
    if (fuzz::survey::StopAsked()) {
      std::printf("stopped before the end\n");
      // The status a shell gives for a program ended by Ctrl-C: 128 plus signal number 2.
      status = 130;
    }
  }
  // The pool's block has ended, so no child still writes into the folder. With an error code
  // passed in, a failed removal does not throw and the status stands.
  std::error_code error;
  std::filesystem::remove_all(scratch, error);
  toolkit.manager->Destroy();
  return status;
}
