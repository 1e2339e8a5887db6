// The toolkit's import against an independent reader of each format, in
// the same program: OBJ against tinyobjloader, 3DS against lib3ds, DXF
// against dxflib (each when installed), COLLADA against libxml2's plain
// parse of the document, binary ZEV against the inflate of its compressed
// arrays; and OBJ, 3DS, DXF, COLLADA and BVH against assimp as well (when
// installed), a general importer with its post-processing off. Inputs: the repository's real files and generated scenes of 0.1M
// and 1M vertices, one big mesh or thousands of small ones. Also the
// toolkit's writers on the generated scenes, for how their time grows.
// Every measured piece runs in a forked child under a time limit; the
// table at the end is information, not a verdict. See bench/README.md.

#include "block_files.h"
#include "compressed_arrays.h"
#include "forked_run.h"
#include "readers.h"

#include "bench/obj_import/obj_grid_file.h"
#include "bench/scene_file_bench_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace peers_bench;

// The values index Options::sizes, kSizeNames and WriterRow::at, so they must stay 0, 1, 2 in this
// order.
enum Size { kReal = 0, kSmall = 1, kLarge = 2 };  // real files, 0.1M, 1M
// kOneShape marks the real files; the generated scenes use the other two.
enum Shape { kOneShape = 0, kBigMesh = 1, kManyMeshes = 2 };
// Serves three purposes: the words --size accepts, the labels in the table and part of the
// generated file names.
const char* const kSizeNames[] = {"real", "0.1M", "1M"};

struct Options {
    // Indexed by the value of Format, with one entry for each of the kFormats formats.
    bool formats[kFormats] = {true, true, true, true, true, true};
    bool sizes[3] = {true, true, true};
    int rounds = 5;
    // Seconds for one import. Making an input and a writer's first record get four times this.
    double limit = 60;
    bool readers = true;
    bool writers = true;
    std::string data = PEERS_SOURCE_DIR "/tests/data";
    std::string keep; // folder for the generated inputs, kept; a temporary one when empty
};

// Built by position in several places below, so a new or moved member means changing those lists
// too.
struct Input {
    Format format;
    Size size;
    Shape shape;
    std::string label;
    std::string path;
    long vertices = 0; // 0 for real files
    // When set, the input is not measured and its row shows this text in place of the figures.
    std::string problem; // set when it could not be made
};

// "over 60 s", "failed" or the figure; what a cell says.
struct Timing {
    // Stays false for a reader or size that was not run, and the cell then shows a dash.
    bool measured = false;
    bool over = false;
    bool failed = false;
    double seconds = 0; // median
    double cpuSeconds = 0; // median of the processor times
    // Comes from the single import in a fresh process; the later rounds leave it as it is.
    double addedBytes = -1;
    // How many times the median rests on: 1 after the single import, 0 when the rounds gave this
    // reader no figure.
    int rounds = 0;
};

// A reader that is not present keeps its Timing unmeasured, so the table code can read all three
// without asking first.
struct Row {
    Input input;
    Timing toolkit;
    Timing peer;
    Timing assimp;
    bool hasPeer = false;
    bool hasAssimp = false;
    const char* noPeerReason = "(not built)";
};

struct WriterRow {
    Writer writer;
    Shape shape;
    // The slot for real files stays unmeasured, as writers run on generated scenes alone.
    Timing at[3]; // by size
};

// Takes a copy, because it sorts. An even count gives the mean of the middle two: 1, 2, 4, 9 gives
// 3.
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

std::string LoadAverage()
{
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    char line[128] = "?";
    if (file) {
        if (!std::fgets(line, sizeof(line), file))
            std::strcpy(line, "?");
        std::fclose(file);
    }
    // The line's newline is cut off, since the text is printed in the middle of a line.
    std::string text = line;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// Clears the defaults first, so a list replaces the selection and does not add to it. Case is
// ignored. An unknown word refuses the whole list, and so does an empty one between two commas; a
// comma at the end is accepted.
bool ParseList(const char* list, const char* const* names, int count, bool* chosen)
{
    std::fill(chosen, chosen + count, false);
    std::string rest = list;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        // Without a comma, find gives npos and substr takes the whole rest.
        const std::string word = rest.substr(0, comma);
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        bool known = false;
        for (int i = 0; i < count; ++i) {
            if (strcasecmp(word.c_str(), names[i]) == 0) {
                chosen[i] = true;
                known = true;
            }
        }
        if (!known)
            return false;
    }
    return true;
}

constexpr char kUsage[] =
    "usage: bench_peers [--quick] [--format obj,3ds,dxf,dae,zev,bvh] [--size real,0.1M,1M]\n"
    "                   [--rounds N] [--limit SECONDS] [--no-writers] [--no-readers] [--data DIR]\n"
    "                   [--keep DIR]\n"
    "  --quick      real files and 0.1M inputs, one timed round (a smoke run)\n"
    "  --format     only these formats (readers and writers)\n"
    "  --size       only these inputs: the repository's files, the 0.1M or the 1M ones\n"
    "  --rounds     timed rounds of each reader after its warm-up (default 5)\n"
    "  --limit      seconds one import or write may take before it is stopped (default 60)\n"
    "  --data       the folder holding models/ (default the source tree's tests/data)\n"
    "  --keep       write the generated inputs into this folder and leave them there\n";

// Options apply from left to right and later ones win: "--quick --rounds 3" runs three rounds,
// "--rounds 3 --quick" one. An option whose value is missing ends in the last branch like an
// unknown one.
bool ParseOptions(int argc, char** argv, Options& options)
{
    // The position of a word is the value of its Format, so this order must follow that enum.
    static const char* const formatWords[] = {"obj", "3ds", "dxf", "dae", "zev", "bvh"};
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--quick") {
            options.sizes[kLarge] = false;
            options.rounds = 1;
        } else if (argument == "--format" && hasValue) {
            if (!ParseList(argv[++i], formatWords, kFormats, options.formats))
                return false;
        } else if (argument == "--size" && hasValue) {
            if (!ParseList(argv[++i], kSizeNames, 3, options.sizes))
                return false;
        } else if (argument == "--rounds" && hasValue) {
            // Text that is no number reads as 0 and is raised to 1, so there is always a timed
            // round.
            options.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--limit" && hasValue) {
            options.limit = std::max(1.0, std::atof(argv[++i]));
        } else if (argument == "--data" && hasValue) {
            options.data = argv[++i];
        } else if (argument == "--keep" && hasValue) {
            options.keep = argv[++i];
        } else if (argument == "--no-writers") {
            options.writers = false;
        } else if (argument == "--no-readers") {
            options.readers = false;
        } else {
            return false;
        }
    }
    return true;
}

// ---- inputs

std::vector<Input> RealInputs(const Options& options)
{
    // ZEV is not in this table: its files are searched for below in the whole data tree, the
    // others directly in one folder each.
    static const struct {
        Format format;
        const char* folder;
        const char* extension;
    } kinds[] = {{Format::Obj, "models/obj", ".obj"},
                 {Format::Tds, "models/3ds", ".3ds"},
                 {Format::Dxf, "models/dxf", ".dxf"},
                 {Format::Dae, "models/dae", ".dae"},
                 {Format::Bvh, "models/bvh", ".bvh"}};
    std::vector<Input> inputs;
    namespace fs = std::filesystem;
    // With this argument a missing folder gives an empty range instead of an exception, so it
    // merely adds no inputs.
    std::error_code error;
    for (const auto& kind : kinds) {
        if (!options.formats[static_cast<int>(kind.format)])
            continue;
        std::vector<std::string> paths;
        for (const auto& entry : fs::directory_iterator(fs::path(options.data) / kind.folder, error)) {
            std::string extension = entry.path().extension().string();
            // Lowered first, so "MODEL.OBJ" is taken too; the ZEV search below compares the
            // extension as it is.
            std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
            if (extension == kind.extension)
                paths.push_back(entry.path().string());
        }
        // Directory order is not defined; sorting gives the table the same order on each run.
        std::sort(paths.begin(), paths.end());
        for (const std::string& path : paths)
            inputs.push_back({kind.format, kReal, kOneShape, fs::path(path).filename().string(), path, 0, {}});
    }
    if (options.formats[static_cast<int>(Format::Zev)]) {
        std::vector<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(options.data, error)) {
            if (entry.path().extension() == ".zev")
                paths.push_back(entry.path().string());
        }
        std::sort(paths.begin(), paths.end());
        for (const std::string& path : paths)
            inputs.push_back({Format::Zev, kReal, kOneShape, fs::path(path).filename().string(), path, 0, {}});
    }
    return inputs;
}

// The generated scene of a size and shape as an OBJ grid: a square grid of
// about 0.1M or 1M vertices, its triangles in one group or in 2,660 or
// 26,600 groups.
std::string ObjSource(Size size, Shape shape, const std::string& folder)
{
    // Two triangles per cell: 2 * 999 * 999 = 1,996,002 and 2 * 315 * 315 = 198,450.
    const int triangles = size == kLarge ? 1996002 : 198450; // grids of 1000 and 316 a side
    // Both sizes come to about 75 triangles a group, so from 0.1M to 1M the number of groups grows
    // and not their size.
    const int groups = shape == kBigMesh ? 1 : (size == kLarge ? 26600 : 2660);
    return ObjGridFile(triangles, groups, folder);
}

// Follows the grid sides behind ObjSource's triangle counts: 316 * 316 = 99,856. Change the two
// together.
long ObjSourceVertices(Size size)
{
    return size == kLarge ? 1000000L : 316L * 316L;
}

// Gives roughly the same number of vertices whatever the format, by changing how they are split:
// the big 3DS scene is 4 meshes of 25,000 vertices where DXF has one of 100,000.
Blocks GeneratedBlocks(Format format, Size size, Shape shape)
{
    const int scale = size == kLarge ? 10 : 1;
    // 2,660 meshes of 2 x 19 vertices make 101,080, and ten times that at 1M.
    if (shape == kManyMeshes)
        return {2660 * scale, 2, 19};
    // A 3DS mesh holds at most 65,535 vertices and faces.
    if (format == Format::Tds)
        return {4 * scale, 125, 200};
    return size == kLarge ? Blocks{1, 1000, 1000} : Blocks{1, 250, 400};
}

// The big shape is called "one mesh" only when it is one; the 3DS version reads "gen 0.1M 4
// meshes".
std::string ShapeLabel(Size size, Shape shape, int meshes)
{
    return std::string("gen ") + kSizeNames[size] + " " +
           (shape == kBigMesh && meshes == 1 ? std::string("one mesh") : std::to_string(meshes) + " meshes");
}

// Makes the files of the chosen sizes and formats in folder. An input that could not be made is
// still returned, with its problem set, so it keeps its row in the table.
std::vector<Input> GeneratedInputs(const Options& options, const std::string& folder)
{
    std::vector<Input> inputs;
    for (Size size : {kSmall, kLarge}) {
        if (!options.sizes[size])
            continue;
        for (Shape shape : {kBigMesh, kManyMeshes}) {
            const int groups = shape == kBigMesh ? 1 : (size == kLarge ? 26600 : 2660);
            for (int f = 0; f < kFormats; ++f) {
                const Format format = static_cast<Format>(f);
                // Motion files are compared on real files alone.
                if (!options.formats[f] || format == Format::Bvh)
                    continue;
                Input input{format, size, shape, "", "", 0, {}};
                // WriterSource builds the same name for the 3DS files to find them again; change
                // both together.
                const std::string stem = folder + "/gen_" + kSizeNames[size] + (shape == kBigMesh ? "_big" : "_many");
                std::fprintf(stderr, "making %s %s %s\n", FormatName(format), kSizeNames[size],
                             shape == kBigMesh ? "one mesh" : "many meshes");
                if (format == Format::Tds || format == Format::Dxf) {
                    const Blocks blocks = GeneratedBlocks(format, size, shape);
                    input.path = stem + (format == Format::Tds ? ".3ds" : ".dxf");
                    input.vertices = blocks.Vertices();
                    input.label = ShapeLabel(size, shape, blocks.meshes);
                    const bool made = format == Format::Tds ? WriteTdsBlocks(input.path, blocks)
                                                            : WriteDxfPolyfaceBlocks(input.path, blocks);
                    if (!made)
                        input.problem = "not written";
                } else {
                    input.vertices = ObjSourceVertices(size);
                    input.label = ShapeLabel(size, shape, groups);
                    // Needed for COLLADA and ZEV as well, which are converted from this file.
                    const std::string source = ObjSource(size, shape, folder);
                    if (format == Format::Obj) {
                        input.path = source;
                    } else {
                        // Written by the toolkit's own writer from the OBJ
                        // scene (ZEV: version 7 binary, arrays compressed).
                        const Writer writer = format == Format::Dae ? Writer::Dae : Writer::Zev7;
                        input.path = stem + (format == Format::Dae ? ".dae" : ".zev");
                        const std::string out = input.path;
                        // Converting in a child keeps its memory out of this process, and a crash
                        // or a hang costs one input and not the run.
                        const ChildOutcome made = RunForked(
                            [&](int channel) {
                                // Only ok matters here: the time is sent as 0 and the memory as
                                // not measured.
                                SendRecord(channel, Record{0, ConvertWith(source, writer, out) ? 1 : 0, 0, -1});
                            },
                            4 * options.limit, 4 * options.limit);
                        if (made.overLimit)
                            input.problem = "not written in " + std::to_string(int(4 * options.limit)) + " s";
                        else if (made.records.empty() || !made.records[0].ok)
                            input.problem = "not written";
                    }
                }
                inputs.push_back(input);
            }
        }
    }
    return inputs;
}

// The scene a writer writes: the OBJ one, but for the 3DS writer, which
// takes no mesh over 65,535 vertices, the 3DS one.
std::string WriterSource(Writer writer, Size size, Shape shape, const std::string& folder)
{
    if (writer != Writer::Tds)
        return ObjSource(size, shape, folder);
    const std::string path =
        folder + "/gen_" + kSizeNames[size] + (shape == kBigMesh ? "_big" : "_many") + ".3ds";
    std::error_code error;
    // Usually GeneratedInputs has already written it, or an earlier run into a kept folder; with
    // --no-readers or without the 3DS format it may have to be made now.
    if (!std::filesystem::exists(path, error))
        WriteTdsBlocks(path, GeneratedBlocks(Format::Tds, size, shape));
    return path;
}

// ---- measuring

Timing FromSingle(const ChildOutcome& outcome)
{
    Timing timing;
    timing.measured = true;
    // Asked first, because a child stopped at the limit has often sent no record and would
    // otherwise count as failed. A crash before the record does end up as failed.
    if (outcome.overLimit) {
        timing.over = true;
    } else if (outcome.records.empty() || !outcome.records[0].ok) {
        timing.failed = true;
    } else {
        timing.seconds = outcome.records[0].seconds;
        timing.cpuSeconds = outcome.records[0].cpuSeconds;
        timing.addedBytes = outcome.records[0].addedBytes;
        timing.rounds = 1;
    }
    return timing;
}

// The readers timed on an input: the toolkit, the format's own peer, assimp.
enum Reader { kToolkit = 0, kOwnPeer = 1, kAssimp = 2 };
// Also the offset that tells timed records from warm-up ones in MeasureInput.
constexpr int kReaders = 3;

// With memory set the import also reports the resident memory it added, which means something only
// in a process that has done little before.
Measure ImportWith(Reader reader, Format format, const std::string& path, bool memory)
{
    switch (reader) {
    case kToolkit: return ToolkitImport(path, memory);
    case kOwnPeer: return PeerImport(format, path, memory);
    case kAssimp: return AssimpImport(path, memory);
    }
    return Measure{};
}

// Measures in two stages: each reader alone in its own child for memory and a first time, then
// those that managed it together in one child for repeated times. The medians of the second stage
// replace the first times where there are any.
Row MeasureInput(const Input& input, const Options& options)
{
    Row row;
    row.input = input;
    const std::string& path = input.path;
    const Format format = input.format;
    row.hasPeer = PeerName(format) != nullptr;
    if (format == Format::Bvh)
        row.noPeerReason = "(none)";
    // Without a deflated array there is nothing to inflate, so a ratio to that time would say
    // nothing. This has to come after hasPeer is set from the name.
    if (format == Format::Zev && FindCompressedArrays(path).empty()) {
        row.hasPeer = false;
        row.noPeerReason = "(no deflated array)";
    }
    row.hasAssimp = AssimpReads(format);
    // Pointers into row, so the loops can reach the three results by reader number. This list and
    // the next follow the order of Reader.
    Timing* timings[kReaders] = {&row.toolkit, &row.peer, &row.assimp};
    const bool present[kReaders] = {true, row.hasPeer, row.hasAssimp};
    // Each alone in a fresh process first: the first import and the
    // resident memory it adds. A real file is small: its import runs once
    // before, so that the code and tables it touches first do not count.
    const bool warmFirst = input.size == kReal;
    bool timed[kReaders] = {false, false, false};
    double first = 0;
    for (int who = 0; who < kReaders; ++who) {
        if (!present[who])
            continue;
        const Reader reader = static_cast<Reader>(who);
        *timings[who] = FromSingle(RunForked(
            [&](int channel) {
                // The result of this import is dropped; only the one after it is sent.
                if (warmFirst) {
                    ImportWith(reader, format, path, false);
                }
                const Measure m = ImportWith(reader, format, path, true);
                SendRecord(channel, Record{who, m.ok ? 1 : 0, m.seconds, m.addedBytes, m.cpuSeconds});
            },
            options.limit, options.limit));
        // A reader that failed or ran over is left out of the rounds, where it would use up the
        // time of the others.
        timed[who] = !timings[who]->over && !timings[who]->failed;
        // Adds up to the cost of one pass over the readers still taking part.
        if (timed[who])
            first += timings[who]->seconds;
    }
    // Nobody is left to repeat; the row keeps what the first stage said.
    if (!timed[kToolkit] && !timed[kOwnPeer] && !timed[kAssimp])
        return row;
    // As many rounds as fit in three limits, at least one.
    int rounds = options.rounds;
    // The one taken off is the warm-up pass. With a limit of 60 s and 50 s a pass, 180 / 50 gives
    // 3, so 2 timed rounds; with 20 s it gives 8 and the default 5 stands. The test also keeps a
    // zero from being divided by.
    if (first > 0)
        rounds = std::max(1, std::min(rounds, static_cast<int>(3 * options.limit / first) - 1));
    // Warm-up of each, then each in turn (toolkit, peer, assimp, toolkit ...).
    const ChildOutcome outcome = RunForked(
        [&](int channel) {
            // One pass more than rounds, since round 0 is the warm-up. Taking turns within a pass
            // spreads a change in the machine's load over the readers.
            for (int round = 0; round <= rounds; ++round) {
                for (int who = 0; who < kReaders; ++who) {
                    if (!timed[who])
                        continue;
                    const Measure m = ImportWith(static_cast<Reader>(who), format, path, false);
                    // Round and reader share one number: 0 to 2 are warm-ups and 3 to 5 timed, so
                    // 4 is a timed run of the format's own peer.
                    SendRecord(channel, Record{(round > 0 ? kReaders : 0) + who, m.ok ? 1 : 0, m.seconds, -1,
                                               m.cpuSeconds});
                }
            }
        },
        options.limit, options.limit);
    std::vector<double> times[kReaders];
    std::vector<double> cpuTimes[kReaders];
    bool failed[kReaders] = {false, false, false};
    for (const Record& record : outcome.records) {
        // The remainder gives the reader back for warm-up and timed records alike.
        const int who = record.what % kReaders;
        // One failed import, the warm-up included, marks the reader as failed even if its other
        // rounds worked.
        if (!record.ok) {
            failed[who] = true;
        } else if (record.what >= kReaders) {
            times[who].push_back(record.seconds);
            cpuTimes[who].push_back(record.cpuSeconds);
        }
    }
    for (int who = 0; who < kReaders; ++who) {
        if (!timed[who])
            continue;
        Timing& timing = *timings[who];
        if (failed[who]) {
            timing.failed = true;
        } else if (!times[who].empty()) {
            timing.seconds = Median(times[who]);
            timing.cpuSeconds = Median(cpuTimes[who]);
            // Can be lower than the rounds asked for when the child was stopped; the times that
            // arrived still count.
            timing.rounds = static_cast<int>(times[who].size());
        } else {
            // The rounds passed the limit: the fresh-process figure stands.
            timing.rounds = 0;
        }
    }
    return row;
}

// The child sends warm-up records as what 1 and timed ones as what 2. The first has four limits to
// arrive and each later one a single limit.
Timing MeasureWriter(const std::string& source, Writer writer, const std::string& out, const Options& options)
{
    const int rounds = options.rounds;
    const ChildOutcome outcome =
        RunForked([&](int channel) { TimeWrites(source, writer, out, rounds, 3 * options.limit, channel); },
                  4 * options.limit, options.limit);
    // The written file may be missing after a failure, so an error from removing it does not
    // matter.
    std::error_code ignored;
    std::filesystem::remove(out, ignored);
    Timing timing;
    timing.measured = true;
    std::vector<double> times;
    std::vector<double> cpuTimes;
    // Negative means that no warm-up record came; a time of 0 would be a valid one.
    double warm = -1;
    double warmCpu = 0;
    for (const Record& record : outcome.records) {
        if (!record.ok) {
            timing.failed = true;
        } else if (record.what == 1) {
            warm = record.seconds;
            warmCpu = record.cpuSeconds;
        } else if (record.what == 2) {
            times.push_back(record.seconds);
            cpuTimes.push_back(record.cpuSeconds);
        }
    }
    // One failed write outweighs good times from other rounds.
    if (timing.failed)
        return timing;
    // Takes the best figure there is: timed rounds, then the warm-up, and only with neither of
    // them "over" or "failed". A writer stopped after its warm-up therefore still shows a time.
    if (!times.empty()) {
        timing.seconds = Median(times);
        timing.cpuSeconds = Median(cpuTimes);
        timing.rounds = static_cast<int>(times.size());
    } else if (warm >= 0) {
        timing.seconds = warm; // the warm-up alone: the rounds passed the limit
        timing.cpuSeconds = warmCpu;
        timing.rounds = 0;
    } else if (outcome.overLimit) {
        timing.over = true;
    } else {
        timing.failed = true;
    }
    return timing;
}

// ---- the table

std::string TimeCell(const Timing& timing, const Options& options)
{
    char text[64];
    // The order of the tests matters: a Timing that ran over or failed may have seconds at 0,
    // which must not be printed as a time.
    if (!timing.measured)
        return "-";
    if (timing.over) {
        std::snprintf(text, sizeof(text), "over %g s", options.limit);
        return text;
    }
    if (timing.failed)
        return "failed";
    // 9.5 s is printed as 9500.00 ms and 12.34 s as 12.3 s.
    if (timing.seconds >= 10)
        std::snprintf(text, sizeof(text), "%.1f s", timing.seconds);
    else
        std::snprintf(text, sizeof(text), "%.2f ms", timing.seconds * 1000);
    return text;
}

// The ratio and scaling functions ask this before they divide, so seconds must be above 0 and not
// merely measured.
bool Usable(const Timing& timing)
{
    return timing.measured && !timing.over && !timing.failed && timing.seconds > 0;
}

std::string MemoryCell(const Timing& timing)
{
    // Negative bytes stand for memory that was not measured; 0 is a real result and prints as
    // 0.00.
    if (!timing.measured || timing.over || timing.failed || timing.addedBytes < 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", timing.addedBytes / (1024.0 * 1024.0));
    return text;
}

// A negative ratio is the sign for none. target is only text put after the number; nothing here
// compares the two.
std::string RatioCell(double ratio, const char* target)
{
    char text[48];
    if (ratio < 0)
        return "-";
    std::snprintf(text, sizeof(text), "%.2f%s", ratio, target);
    return text;
}

// The highest ratio aimed at for each format's own peer, as shown in brackets; it has no effect on
// the run or its exit code.
const char* TimeTarget(Format format)
{
    if (format == Format::Tds)
        return " (<=1)";
    return format == Format::Obj || format == Format::Dxf ? " (<=1.5)" : " (<=2)";
}

// Against assimp: OBJ and COLLADA at most its time.
const char* AssimpTimeTarget(Format format)
{
    return format == Format::Obj || format == Format::Dae ? " (<=1)" : "";
}

// Below 1 the toolkit is the faster: 50 ms against 100 ms gives 0.50. Gives -1, shown as a dash,
// when either time is missing.
double TimeRatio(const Timing& toolkit, const Timing& peer)
{
    return Usable(toolkit) && Usable(peer) ? toolkit.seconds / peer.seconds : -1;
}

// An import that added no resident memory gives no ratio, as neither 0 on top nor 0 below would
// mean much.
double MemoryRatio(const Timing& toolkit, const Timing& peer)
{
    return toolkit.addedBytes > 0 && peer.addedBytes > 0 && !toolkit.over ? toolkit.addedBytes / peer.addedBytes : -1;
}

// Wall time at 1M over 0.1M, then the same of the processor times (which
// the machine's other load disturbs less); ">N" when 1M passed the limit.
std::string ScalingCell(const Timing& small, const Timing& large, const Options& options)
{
    char text[64];
    // The limit is then a lower bound for the large time: 2 s at 0.1M and a limit of 60 s give
    // ">30".
    if (Usable(small) && large.measured && large.over) {
        std::snprintf(text, sizeof(text), ">%.0f", options.limit / small.seconds);
        return text;
    }
    if (!Usable(small) || !Usable(large))
        return "-";
    // 0.05 s growing to 0.6 s shows 12.0. The second figure is left out when either processor time
    // is missing.
    if (small.cpuSeconds > 0 && large.cpuSeconds > 0)
        std::snprintf(text, sizeof(text), "%.1f cpu %.1f", large.seconds / small.seconds,
                      large.cpuSeconds / small.cpuSeconds);
    else
        std::snprintf(text, sizeof(text), "%.1f", large.seconds / small.seconds);
    return text;
}

void PrintTable(const std::vector<Row>& rows, const std::vector<WriterRow>& writers, const Options& options,
                const std::string& loadBefore)
{
    std::printf("\nbench_peers: medians of interleaved rounds after one warm-up of each; memory is the resident\n"
                "high-water mark a single import adds in a fresh forked child (MB); ratios toolkit/peer with the\n"
                "targets in brackets, the format's own peer first, then assimp (as, its post-processing off);\n"
                "scale = toolkit time at 1M / at 0.1M of the same shape, wall and\n"
                "processor time (target: at most 12); peer scale = the peer's wall time at 1M / at 0.1M, for how\n"
                "the machine itself treats the larger input.\n"
                "load before: %s   after: %s\n\n",
                loadBefore.c_str(), LoadAverage().c_str());
    // The widths here and in the row format further down have to stay the same for the columns to
    // line up.
    std::printf("%-4s %-30s %9s %-18s %12s %12s %13s %8s %8s %11s %12s %11s %8s %9s %8s %16s %10s\n", "fmt", "input",
                "vertices", "peer", "toolkit", "peer time", "time ratio", "tk MB", "peer MB", "mem ratio", "as time",
                "as ratio", "as MB", "as mem", "rounds", "scale", "peer scale");
    for (const Row& row : rows) {
        const Format format = row.input.format;
        // Decides whether the memory cell shows a target; the other formats show the bare ratio.
        const bool memoryTarget = format == Format::Obj || format == Format::Tds || format == Format::Dxf;
        std::string vertices = row.input.vertices > 0 ? std::to_string(row.input.vertices) : "-";
        // There are no timings behind such a row, so it says why and skips the cells.
        if (!row.input.problem.empty()) {
            std::printf("%-4s %-30s %9s input %s\n", FormatName(format), row.input.label.c_str(), vertices.c_str(),
                        row.input.problem.c_str());
            continue;
        }
        const double timeRatio = row.hasPeer ? TimeRatio(row.toolkit, row.peer) : -1;
        // The floor's one reused buffer is no reader's memory: no ratio.
        const double memoryRatio = row.hasPeer && format != Format::Zev ? MemoryRatio(row.toolkit, row.peer) : -1;
        const double assimpTime = row.hasAssimp ? TimeRatio(row.toolkit, row.assimp) : -1;
        const double assimpMemory = row.hasAssimp ? MemoryRatio(row.toolkit, row.assimp) : -1;
        std::string scale = "-";
        std::string peerScale = "-";
        // The scale stands on the 1M rows alone. The matching 0.1M row is looked up by format and
        // shape, and without one, as with --size 1M, the cell stays a dash.
        if (row.input.size == kLarge) {
            for (const Row& other : rows) {
                if (other.input.format != format || other.input.size != kSmall || other.input.shape != row.input.shape)
                    continue;
                scale = ScalingCell(other.toolkit, row.toolkit, options);
                // Both sizes must have a usable peer time, or the division would rest on a missing
                // one.
                if (row.hasPeer && Usable(other.peer) && Usable(row.peer)) {
                    char text[32];
                    std::snprintf(text, sizeof(text), "%.1f", row.peer.seconds / other.peer.seconds);
                    peerScale = text;
                }
            }
        }
        // Timed rounds of toolkit, own peer and, if present, assimp, such as 5/5/5. A missing peer
        // counts 0.
        std::string rounds = std::to_string(row.toolkit.rounds) + "/" + std::to_string(row.peer.rounds);
        if (row.hasAssimp)
            rounds += "/" + std::to_string(row.assimp.rounds);
        std::printf("%-4s %-30s %9s %-18s %12s %12s %13s %8s %8s %11s %12s %11s %8s %9s %8s %16s %10s\n",
                    FormatName(format),
                    row.input.label.c_str(), vertices.c_str(), row.hasPeer ? PeerName(format) : row.noPeerReason,
                    TimeCell(row.toolkit, options).c_str(), TimeCell(row.peer, options).c_str(),
                    RatioCell(timeRatio, TimeTarget(format)).c_str(), MemoryCell(row.toolkit).c_str(),
                    MemoryCell(row.peer).c_str(), RatioCell(memoryRatio, memoryTarget ? " (<=2)" : "").c_str(),
                    TimeCell(row.assimp, options).c_str(), RatioCell(assimpTime, AssimpTimeTarget(format)).c_str(),
                    MemoryCell(row.assimp).c_str(), RatioCell(assimpMemory, "").c_str(), rounds.c_str(),
                    scale.c_str(), peerScale.c_str());
    }
    if (writers.empty())
        return;
    std::printf("\nwriters: the generated scenes imported and written (the 3DS writer the 3DS ones, 4 or 40 meshes\n"
                "for one mesh, the others the OBJ ones); median of the timed rounds, or the warm-up alone when\n"
                "the rounds passed the limit:\n");
    std::printf("%-13s %-12s %12s %12s %16s\n", "writer", "shape", "0.1M", "1M", "scale");
    for (const WriterRow& row : writers) {
        std::printf("%-13s %-12s %12s %12s %16s\n", WriterName(row.writer),
                    row.shape == kBigMesh ? "one mesh" : "many meshes", TimeCell(row.at[kSmall], options).c_str(),
                    TimeCell(row.at[kLarge], options).c_str(), ScalingCell(row.at[kSmall], row.at[kLarge], options).c_str());
    }
}

} // namespace

// Makes all inputs first, then measures the readers and after them the writers, and prints the
// table last, while progress goes to stderr. Returns 2 for bad options and 1 without a folder;
// failed or stopped measurements show in the table and still give 0.
int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Taken before the inputs are made, so it shows the machine without this program's own work.
    const std::string loadBefore = LoadAverage();
    std::error_code made;
    if (!options.keep.empty())
        std::filesystem::create_directories(options.keep, made);
    const std::string folder =
        options.keep.empty() ? scene_file_bench::RunFolder("bench_peers").string() : options.keep;
    // Every generated file goes into this folder, so nothing can be made without it.
    if (folder.empty()) {
        std::fprintf(stderr, "bench_peers: no temporary folder\n");
        return 1;
    }
    std::vector<Input> inputs;
    if (options.readers) {
        if (options.sizes[kReal])
            inputs = RealInputs(options);
        for (Input& input : GeneratedInputs(options, folder))
            inputs.push_back(input);
    }
    std::vector<Row> rows;
    for (const Input& input : inputs) {
        // Gets a row without being measured, so the table still tells what is missing.
        if (!input.problem.empty()) {
            Row row;
            row.input = input;
            rows.push_back(row);
            continue;
        }
        rows.push_back(MeasureInput(input, options));
        // The reference holds only until the next push_back, which may move the rows; it is used
        // at once.
        const Row& row = rows.back();
        std::fprintf(stderr, "%s %s: toolkit %s, peer %s\n", FormatName(input.format), input.label.c_str(),
                     TimeCell(row.toolkit, options).c_str(), TimeCell(row.peer, options).c_str());
    }
    std::vector<WriterRow> writerRows;
    if (options.writers) {
        // Entry w is the format that writer w writes, so the order must follow the Writer enum,
        // with one entry for each of the kWriters writers.
        static const Format writerFormats[] = {Format::Obj, Format::Dxf, Format::Dae, Format::Tds, Format::Zev};
        for (Shape shape : {kBigMesh, kManyMeshes}) {
            for (int w = 0; w < kWriters; ++w) {
                if (!options.formats[static_cast<int>(writerFormats[w])])
                    continue;
                // The empty braces leave every size unmeasured, so a size that is not chosen
                // prints as a dash.
                WriterRow row{static_cast<Writer>(w), shape, {}};
                for (Size size : {kSmall, kLarge}) {
                    if (!options.sizes[size])
                        continue;
                    const std::string source = WriterSource(row.writer, size, shape, folder);
                    // The same name for both sizes and shapes: MeasureWriter removes the file
                    // after use, so large outputs do not pile up.
                    const std::string out = folder + "/written." + WriterExtension(row.writer);
                    row.at[size] = MeasureWriter(source, row.writer, out, options);
                    std::fprintf(stderr, "writer %s %s %s: %s\n", WriterName(row.writer), kSizeNames[size],
                                 shape == kBigMesh ? "one mesh" : "many meshes",
                                 TimeCell(row.at[size], options).c_str());
                }
                writerRows.push_back(row);
            }
        }
    }
    PrintTable(rows, writerRows, options, loadBefore);
    return 0;
}
