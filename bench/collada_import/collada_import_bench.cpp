// COLLADA import of a large document (500k triangles with normals and UVs,
// 50 animations of 10k keys, about 50 MB) against a plain parse of the same
// file by the XML library. Each run happens in a child process of its own,
// so that the peak memory (the child's maximum resident size) belongs to
// that run alone. Ratio to read: ColladaImport / XmlParseOnly, for both
// the time and the "peak_mb" counter; "cpu_ms" is the child's processor
// time, the figure to compare when other work shares the machine.
//
// "bench_collada_import --ratios [file.dae ...]" instead times, in this
// process and in interleaved rounds, the XML library's plain parse of each
// file (read and freed, no walk), the import with and without the
// samplers' read-ahead, and prints the medians and their ratios. Besides
// the files named it writes, with the toolkit's own COLLADA writer, one
// grid mesh and many small meshes of 0.1M and 1M vertices each, and times
// those writes too (1M over 0.1M: about 10 when the writer is linear).
// "--import file.dae rounds [off]" only imports the file that many times
// (read-ahead off with "off"), "--write kind file.dae" only writes one of
// the generated documents (grid_0.1M, grid_1M, many_0.1M, many_1M): runs
// to profile. "--crossover" times the import with read-ahead always on
// against off for animated documents of growing size. "--rewrite in.dae out.dae [off]" imports a file and writes
// the scene again, to compare what two builds read.

#include "scene/core/zev_manager.h"
#include "scene/formats/collada/collada_file_writer.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_node.h"
#include "scene/core/zev_status.h"
#include "scene/formats/collada/collada_file_reader.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Generates COLLADA documents and measures how fast they are parsed, imported and written. The
// registered benchmarks share one generated file, made on first use, and run each pass in a forked
// child that reports only through its exit status and resource usage. The command line modes work
// in this process instead: helpers return seconds, or -1 for a failure, and the callers collect
// several rounds, drop the first and print medians. main picks the mode from the first argument
// and falls back to the benchmark library.
constexpr int kGridSide = 501;  // 500 x 500 quads: 500k triangles
constexpr int kAnimations = 50;
constexpr int kKeys = 10000;

// Writes the document as plain text without using the toolkit, so the input does not depend on the
// writer. The counts in the attributes come from the same constants as the loops that print the
// values, and both must change together.
void WriteColladaBenchFile(const std::string& path)
{
    std::ofstream out(path);
    char number[64];
    const int points = kGridSide * kGridSide;
    out << "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\"><asset><unit meter=\"1\"/><up_axis>Y_UP</up_axis></asset>\n";
    out << "<library_animations>\n";
    for (int a = 0; a < kAnimations; ++a) {
        const std::string id = "a" + std::to_string(a);
        out << "<animation id=\"" << id << "\"><source id=\"" << id << "-in\"><float_array count=\"" << kKeys << "\">";
        for (int k = 0; k < kKeys; ++k) {
            // Key times are spaced a thirtieth of a second apart, so the last key, 9999, stands at
            // 333.3 seconds.
            std::snprintf(number, sizeof number, "%.6f ", k / 30.0);
            out << number;
        }
        out << "</float_array><technique_common><accessor count=\"" << kKeys << "\"/></technique_common></source>";
        out << "<source id=\"" << id << "-out\"><float_array count=\"" << kKeys << "\">";
        for (int k = 0; k < kKeys; ++k) {
            // The values climb from 0 to 24.75 and start again every 100 keys.
            std::snprintf(number, sizeof number, "%.6f ", (k % 100) * 0.25);
            out << number;
        }
        out << "</float_array><technique_common><accessor count=\"" << kKeys << "\"/></technique_common></source>";
        out << "<source id=\"" << id << "-interp\"><Name_array count=\"" << kKeys << "\">";
        for (int k = 0; k < kKeys; ++k)
            out << (k % 2 ? "LINEAR " : "BEZIER ");
        out << "</Name_array><technique_common><accessor count=\"" << kKeys << "\"/></technique_common></source>";
        // The sampler names no tangent sources although every even key is BEZIER;
        // WriteColladaAnimations below is the variant that supplies them. The channel target must
        // match the node id and the translate sid written in the visual scene at the end.
        out << "<sampler id=\"" << id << "-s\"><input semantic=\"INPUT\" source=\"#" << id
            << "-in\"/><input semantic=\"OUTPUT\" source=\"#" << id << "-out\"/><input semantic=\"INTERPOLATION\" source=\"#"
            << id << "-interp\"/></sampler><channel source=\"#" << id << "-s\" target=\"n" << a
            << "/translate.X\"/></animation>\n";
    }
    out << "</library_animations>\n<library_geometries><geometry id=\"grid\" name=\"grid\"><mesh>\n";
    out << "<source id=\"pos\"><float_array count=\"" << 3 * points << "\">";
    for (int i = 0; i < points; ++i) {
        // Points go row by row, so point 502 (column 1, row 1) is written as 0.01000 0.00000
        // 0.01000.
        std::snprintf(number, sizeof number, "%.5f %.5f %.5f ", (i % kGridSide) * 0.01, 0.0, (i / kGridSide) * 0.01);
        out << number;
    }
    out << "</float_array><technique_common><accessor count=\"" << points << "\" stride=\"3\"/></technique_common></source>\n";
    out << "<source id=\"nrm\"><float_array count=\"" << 3 * points << "\">";
    for (int i = 0; i < points; ++i)
        out << "0 1 0 ";
    out << "</float_array><technique_common><accessor count=\"" << points << "\" stride=\"3\"/></technique_common></source>\n";
    out << "<source id=\"uv\"><float_array count=\"" << 2 * points << "\">";
    for (int i = 0; i < points; ++i) {
        // Divided by 500, the number of quads along a side, so the coordinates run from 0 to
        // exactly 1 over the 501 points.
        std::snprintf(number, sizeof number, "%.5f %.5f ", (i % kGridSide) / 500.0, (i / kGridSide) / 500.0);
        out << number;
    }
    out << "</float_array><technique_common><accessor count=\"" << points << "\" stride=\"2\"/></technique_common></source>\n";
    out << "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#pos\"/></vertices>\n";
    const int quads = (kGridSide - 1) * (kGridSide - 1);
    out << "<triangles count=\"" << 2 * quads << "\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
        << "<input semantic=\"NORMAL\" source=\"#nrm\" offset=\"1\"/><input semantic=\"TEXCOORD\" source=\"#uv\" offset=\"2\" set=\"0\"/><p>";
    for (int z = 0; z + 1 < kGridSide; ++z) {
        for (int x = 0; x + 1 < kGridSide; ++x) {
            const int a = z * kGridSide + x, b = a + 1, c = a + kGridSide, d = c + 1;
            // Each corner needs three indices, for the vertex, normal and UV inputs at offsets 0,
            // 1 and 2. The three sources run in parallel, one entry per point, so the same number
            // is written three times. The 500000 triangles give 4.5 million indices in a single
            // text.
            for (int corner : {a, b, d, a, d, c})
                out << corner << ' ' << corner << ' ' << corner << ' ';
        }
    }
    out << "</p></triangles></mesh></geometry></library_geometries>\n";
    out << "<library_visual_scenes><visual_scene id=\"vs\"><node id=\"mesh\"><instance_geometry url=\"#grid\"/></node>\n";
    for (int a = 0; a < kAnimations; ++a)
        out << "<node id=\"n" << a << "\"><translate sid=\"translate\">0 0 0</translate></node>\n";
    out << "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#vs\"/></scene></COLLADA>\n";
}

// The generated file, removed again when the program ends.
struct ColladaBenchFileHolder {
    ColladaBenchFileHolder() : path("/tmp/collada_import_bench_" + std::to_string(getpid()) + ".dae")
    {
        WriteColladaBenchFile(path);
    }
    // Runs when the parent process exits normally. The children leave through _exit, which skips
    // static destructors, so none of them removes the file while later runs still need it.
    ~ColladaBenchFileHolder() { std::remove(path.c_str()); }
    std::string path;
};

const std::string& ColladaBenchFile()
{
    // The first call writes the file and later calls only return the path. RunColladaBenchmark
    // makes that call in the parent before its loop, so the writing is neither timed nor done in a
    // child.
    static const ColladaBenchFileHolder holder;
    return holder.path;
}

// Runs the work in a child; its wall time in seconds, its processor time
// (user and system: steadier than the wall time when the machine is busy)
// and peak size in MB.
template <typename Work>
bool RunColladaChild(Work work, double& seconds, double& cpuSeconds, double& peakMb)
{
    // The clock starts before the fork and stops after the wait, so the wall time includes
    // starting and ending the child. The outputs stay untouched if the fork or the wait fails, but
    // are filled in when the child ran and reported failure.
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    // _exit ends the child without running the parent's exit handlers or flushing its copied
    // output buffers, which would otherwise print pending text twice.
    if (child == 0)
        _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    // wait4 returns the usage of just this child. The totals that getrusage keeps for children
    // would give the largest size of all runs so far, and an earlier big run would hide a smaller
    // one.
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return false;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Linux reports the maximum resident size in units of 1024 bytes, so 512000 becomes 500 MB.
    peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    // Whole seconds and microseconds are added separately: 2 seconds and 500000 microseconds give
    // 2.5.
    cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    // A child ended by a signal, for instance when memory runs out, has no exit status and counts
    // as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Hands the child's wall time to the library through SetIterationTime, which works together with
// UseManualTime at the registration. The processor time is averaged over the successful runs,
// while peak is overwritten by each run, so the counter shows the last one.
template <typename Work>
void RunColladaBenchmark(benchmark::State& state, Work work)
{
    const std::string& path = ColladaBenchFile();
    double peak = 0.0;
    double cpuTotal = 0.0;
    int runs = 0;
    for (auto _ : state) {
        double seconds = 0.0, cpu = 0.0;
        if (!RunColladaChild([&] { return work(path); }, seconds, cpu, peak)) {
            state.SkipWithError("the child run failed");
            break;
        }
        state.SetIterationTime(seconds);
        cpuTotal += cpu;
        ++runs;
    }
    state.counters["peak_mb"] = peak;
    state.counters["cpu_ms"] = runs ? 1000.0 * cpuTotal / runs : 0.0;
}

void BM_XmlParseOnly(benchmark::State& state)
{
    RunColladaBenchmark(state, [](const std::string& path) {
        // XML_PARSE_HUGE is needed because the triangle indices form one text node well above the
        // library's default limit of 10 million bytes; without it the parse would fail.
        // XML_PARSE_NONET keeps the parser from fetching anything over the network.
        xmlDoc* document = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
        const bool ok = document != nullptr;
        xmlFreeDoc(document);
        return ok;
    });
}

void BM_ColladaImport(benchmark::State& state)
{
    RunColladaBenchmark(state, [](const std::string& path) {
        ZevManager* manager = ZevManager::Create();
        ZevScene* scene = ZevScene::Create(manager, "bench");
        ZevStatus status;
        bool ok = false;
        {
            // The inner scope destroys the reader before the work returns, so its cleanup belongs
            // to the measured import. FileClose is called whether or not the file could be opened
            // and read.
            ColladaFileReader reader(*manager, 0, status);
            ok = reader.FileOpen(path.c_str()) && reader.Read(scene);
            reader.FileClose();
        }
        // The process ends here: tearing the scene down is not part of an import.
        return ok;
    });
}

// ---- the --ratios mode

struct ColladaGenerated {
    const char* name;
    // Meshes in the document and control points along each side, so the vertex total is count x
    // side x side: 317 x 317 is 100489 for the small grid, and 10000 x 10 x 10 is 1000000 for the
    // many small meshes.
    int count, side;
};
// 0.1M and 1M vertices: one grid each, and meshes of 100 vertices.
const ColladaGenerated kColladaGenerated[] = {
    {"grid_0.1M", 1, 317}, {"grid_1M", 1, 1000}, {"many_0.1M", 1000, 10}, {"many_1M", 10000, 10}};

// count meshes of side x side control points, two triangles per quad.
bool WriteColladaGrids(const std::string& path, int count, int side, double& seconds)
{
    // Builds the whole scene first and times only the writer, so seconds excludes making and
    // destroying the scene.
    ZevManager* manager = ZevManager::Create();
    ZevScene* scene = ZevScene::Create(manager, "bench");
    for (int m = 0; m < count; ++m) {
        ZevNode* node = ZevNode::Create(scene, ("grid" + std::to_string(m)).c_str());
        scene->GetRootNode()->AddChild(node);
        // Sets the meshes out in rows of 100: mesh 250 goes to x 50, z 2.
        node->LclTranslation.Set(ZevDouble3(m % 100, 0.0, m / 100));
        ZevMesh* mesh = ZevMesh::Create(scene, "");
        node->SetNodeAttribute(mesh);
        mesh->InitControlPoints(side * side);
        for (int i = 0; i < side * side; ++i)
            mesh->SetControlPointAt(ZevVector4((i % side) * 0.01, 0.001 * (i % 7), (i / side) * 0.01, 1.0), i);
        const int triangles = 2 * (side - 1) * (side - 1);
        const std::vector<int> sizes(static_cast<size_t>(triangles), 3);
        // All polygons are added in one call as triangles, and their corners are filled in
        // afterwards. The result is used as the offset of the first new corner; a negative one
        // means failure.
        const int first = mesh->AddPolygons(sizes.data(), triangles);
        if (first < 0)
            return false;
        // Taken only after AddPolygons has made the corners. The loops below must write exactly
        // three per triangle: side 10 has 81 quads, so 162 triangles and 486 corners.
        int* corner = mesh->GetPolygonVertices() + first;
        for (int z = 0; z + 1 < side; ++z) {
            for (int x = 0; x + 1 < side; ++x) {
                const int a = z * side + x, b = a + 1, c = a + side, d = c + 1;
                for (int v : {a, b, d, a, d, c})
                    *corner++ = v;
            }
        }
    }
    ZevStatus status;
    bool ok = false;
    const auto start = std::chrono::steady_clock::now();
    {
        // The writer is destroyed at the end of this scope, before the clock is read, so whatever
        // it does on destruction counts as writing.
        ColladaFileWriter writer(*manager, 0, status);
        ok = writer.FileCreate(path.c_str()) && writer.Write(scene);
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    manager->Destroy();
    return ok;
}

// Gives -1 when the file cannot be parsed, which callers detect as a negative time. Freeing the
// tree is inside the measured span.
double ColladaParseSeconds(const std::string& path)
{
    const auto start = std::chrono::steady_clock::now();
    xmlDoc* document = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
    xmlFreeDoc(document);
    return document ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() : -1.0;
}

// Measures opening, reading and closing, including the reader's destruction, but not destroying
// the scene, which happens after the clock is read. A failed import gives -1 instead of a time.
double ColladaImportSeconds(const std::string& path, bool readAhead, bool always = false)
{
    ZevManager* manager = ZevManager::Create();
    ZevScene* scene = ZevScene::Create(manager, "bench");
    ZevStatus status;
    bool ok = false;
    const auto start = std::chrono::steady_clock::now();
    {
        ColladaFileReader reader(*manager, 0, status);
        reader.SetSourceReadAhead(readAhead);
        // Setting both minimums to zero makes read-ahead apply to small documents too, which the
        // crossover needs for comparing sizes where it would not start by itself. It has meaning
        // only together with readAhead.
        if (always)
            reader.SetSourceReadAheadMinimum(0, 0);
        ok = reader.FileOpen(path.c_str()) && reader.Read(scene);
        reader.FileClose();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    manager->Destroy();
    return ok ? seconds : -1.0;
}

// Takes a copy, so sorting does not disturb the caller's order. With an odd count this is the true
// middle, such as element 4 of 9; with an even count it is the upper of the two middle values.
double ColladaMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// animations of keys Bezier keys each, on as many nodes; the bytes of the
// sources' array texts.
size_t WriteColladaAnimations(const std::string& path, int animations, int keys)
{
    std::ofstream out(path);
    size_t bytes = 0;
    char number[64];
    // Writes one source element. value is called once per number, not once per key, so with stride
    // 2 it sees k from 0 to 2 * count - 1. The text is collected first so that its size can be
    // added to bytes; the tags around it are not counted.
    auto array = [&](const std::string& id, int count, int stride, const char* kind, auto value) {
        std::string text;
        for (int k = 0; k < count * stride; ++k)
            text += value(k);
        bytes += text.size();
        out << "<source id=\"" << id << "\"><" << kind << " count=\"" << count * stride << "\">" << text << "</"
            << kind << "><technique_common><accessor count=\"" << count << "\" stride=\"" << stride
            << "\"/></technique_common></source>";
    };
    out << "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\"><library_animations>\n";
    for (int a = 0; a < animations; ++a) {
        const std::string id = "a" + std::to_string(a);
        out << "<animation id=\"" << id << "\">";
        array(id + "-in", keys, 1, "float_array", [&](int k) {
            // All the float generators share this buffer, which works because each returns its own
            // string copy before the next call overwrites it.
            std::snprintf(number, sizeof number, "%.6f ", k / 30.0);
            return std::string(number);
        });
        array(id + "-out", keys, 1, "float_array", [&](int k) {
            // Adding a shifts the pattern so that neighbouring animations differ: key 15 gives
            // 1.25 in animation 0 and 1.50 in animation 1.
            std::snprintf(number, sizeof number, "%.6f ", ((k * 7 + a) % 100) * 0.25);
            return std::string(number);
        });
        array(id + "-interp", keys, 1, "Name_array", [](int) { return std::string("BEZIER "); });
        for (const char* side : {"-intan", "-outtan"}) {
            // The tangent arrays hold two numbers per key, so k / 2 is the key and k % 2 selects
            // which of its two numbers is written. The suffixes must match the source references
            // in the sampler below.
            array(id + side, keys, 2, "float_array", [&](int k) {
                std::snprintf(number, sizeof number, "%.6f ", (k % 2 ? (k / 2) / 30.0 : ((k * 3 + a) % 50) * 0.5));
                return std::string(number);
            });
        }
        out << "<sampler id=\"" << id << "-s\"><input semantic=\"INPUT\" source=\"#" << id
            << "-in\"/><input semantic=\"OUTPUT\" source=\"#" << id
            << "-out\"/><input semantic=\"INTERPOLATION\" source=\"#" << id
            << "-interp\"/><input semantic=\"IN_TANGENT\" source=\"#" << id
            << "-intan\"/><input semantic=\"OUT_TANGENT\" source=\"#" << id << "-outtan\"/></sampler><channel source=\"#"
            << id << "-s\" target=\"n" << a << "/translate.X\"/></animation>\n";
    }
    out << "</library_animations>\n<library_visual_scenes><visual_scene id=\"vs\">";
    for (int a = 0; a < animations; ++a)
        out << "<node id=\"n" << a << "\"><translate sid=\"translate\">0 0 0</translate></node>\n";
    out << "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#vs\"/></scene></COLLADA>\n";
    return bytes;
}

// Import with read-ahead always on against off, for animated documents of
// growing source texts: where the first overtakes the second.
int RunColladaReadAheadCrossover()
{
    struct Shape {
        int animations, keys;
    };
    // Some shapes hold the same number of keys cut up differently: 10 x 1000 and 1 x 10000 are
    // both 10000 keys, but in 50 and in 5 source arrays. This shows whether the gain depends on
    // the amount of text or on the number of arrays.
    const Shape shapes[] = {{10, 30}, {30, 30}, {100, 30}, {300, 30}, {1000, 30}, {3000, 30},
                            {3, 1000},  {10, 1000}, {30, 1000}, {100, 1000}, {300, 1000}, {1, 10000}, {4, 10000}, {10, 10000}, {30, 10000}, {10000, 30}};
    std::printf("%10s %6s %12s %10s %10s %8s\n", "animations", "keys", "text bytes", "ahead ms", "own ms", "ratio");
    for (const Shape& shape : shapes) {
        const std::string path = "/tmp/collada_crossover_" + std::to_string(getpid()) + ".dae";
        const size_t bytes = WriteColladaAnimations(path, shape.animations, shape.keys);
        std::vector<double> ahead, own;
        // Round -1 only warms up and is dropped, leaving nine samples. Both variants run in every
        // round, so a slow spell of the machine tends to touch both rather than one.
        for (int round = -1; round < 9; ++round) {
            const double a = ColladaImportSeconds(path, true, true);
            const double o = ColladaImportSeconds(path, false);
            if (a < 0.0 || o < 0.0)
                return 1;
            if (round >= 0) {
                ahead.push_back(a);
                own.push_back(o);
            }
        }
        std::remove(path.c_str());
        // The last column is the time with read-ahead divided by the time without, so a value
        // below 1 means that read-ahead wins for this shape.
        std::printf("%10d %6d %12zu %10.3f %10.3f %8.2f\n", shape.animations, shape.keys, bytes,
                    1000.0 * ColladaMedian(ahead), 1000.0 * ColladaMedian(own), ColladaMedian(ahead) / ColladaMedian(own));
    }
    return 0;
}

int RunColladaRatios(int argc, char** argv)
{
    struct Input {
        std::string name, path;
        bool generated = false;
        // Seconds of each kept round: the plain parse, the import with read-ahead and the import
        // without it.
        std::vector<double> parse, import, importAlone;
    };
    std::vector<Input> inputs;
    // Files named by the user start at argument 2, after the mode itself. Their printed name is
    // the part behind the last slash, or the whole argument if it has none.
    for (int i = 2; i < argc; ++i) {
        const char* slash = std::strrchr(argv[i], '/');
        Input input;
        input.name = slash ? slash + 1 : argv[i];
        input.path = argv[i];
        inputs.push_back(input);
    }
    // Writes in interleaved rounds, the first a warm-up.
    constexpr int kKinds = sizeof kColladaGenerated / sizeof kColladaGenerated[0];
    std::vector<double> writes[kKinds];
    std::string paths[kKinds];
    for (int round = -1; round < 5; ++round) {
        for (int k = 0; k < kKinds; ++k) {
            const ColladaGenerated& g = kColladaGenerated[k];
            // The path is the same in every round, so each write replaces the previous file and
            // the last one remains for the reading rounds below.
            paths[k] = "/tmp/collada_ratios_" + std::to_string(getpid()) + "_" + g.name + ".dae";
            double seconds = 0.0;
            if (!WriteColladaGrids(paths[k], g.count, g.side, seconds)) {
                std::fprintf(stderr, "writing %s failed\n", g.name);
                return 1;
            }
            if (round >= 0)
                writes[k].push_back(seconds);
        }
    }
    std::printf("%-30s %12s\n", "written by the toolkit", "write ms");
    for (int k = 0; k < kKinds; ++k) {
        std::printf("%-30s %12.1f\n", kColladaGenerated[k].name, 1000.0 * ColladaMedian(writes[k]));
        // The generated documents join the list behind the named files, so the same loop measures
        // both kinds.
        Input input;
        input.name = kColladaGenerated[k].name;
        input.path = paths[k];
        input.generated = true;
        inputs.push_back(input);
    }
    const int rounds = 7;
    for (int round = -1; round < rounds; ++round) {
        // Every round visits each input once with all three measurements, which spreads slow
        // changes of the machine over all the columns. A single failure ends the whole run, as
        // medians with gaps would not compare.
        for (Input& input : inputs) {
            const double parse = ColladaParseSeconds(input.path);
            const double import = ColladaImportSeconds(input.path, true);
            const double alone = ColladaImportSeconds(input.path, false);
            if (parse < 0.0 || import < 0.0 || alone < 0.0) {
                std::fprintf(stderr, "%s could not be read\n", input.name.c_str());
                return 1;
            }
            if (round < 0)
                continue; // warm-up
            input.parse.push_back(parse);
            input.import.push_back(import);
            input.importAlone.push_back(alone);
        }
    }
    std::printf("%-30s %10s %10s %10s %8s %8s\n", "input", "parse ms", "import ms", "no-RA ms", "ratio", "no-RA");
    for (Input& input : inputs) {
        const double parse = ColladaMedian(input.parse);
        const double import = ColladaMedian(input.import);
        const double alone = ColladaMedian(input.importAlone);
        // Both ratios divide by the plain parse: an import of 300 ms over a parse of 100 ms prints
        // 3.00.
        std::printf("%-30s %10.2f %10.2f %10.2f %8.2f %8.2f\n", input.name.c_str(), 1000.0 * parse, 1000.0 * import,
                    1000.0 * alone, import / parse, alone / parse);
        // Only the files generated here are deleted; those named on the command line belong to the
        // user.
        if (input.generated)
            std::remove(input.path.c_str());
    }
    return 0;
}

} // namespace

// The own modes are tested before the benchmark library sees the arguments, because it would
// reject them as unrecognized. Each mode returns 0 on success and 1 on failure.
int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--ratios") == 0)
        return RunColladaRatios(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--crossover") == 0)
        return RunColladaReadAheadCrossover();
    if (argc > 3 && std::strcmp(argv[1], "--import") == 0) {
        const bool readAhead = !(argc > 4 && std::strcmp(argv[4], "off") == 0);
        // atoi gives 0 for text that is not a number, so such an argument, like a zero or negative
        // one, imports nothing and still ends with 0.
        for (int round = std::atoi(argv[3]); round > 0; --round) {
            if (ColladaImportSeconds(argv[2], readAhead) < 0.0)
                return 1;
        }
        return 0;
    }
    if (argc > 3 && std::strcmp(argv[1], "--rewrite") == 0) {
        ZevManager* manager = ZevManager::Create();
        ZevScene* scene = ZevScene::Create(manager, "bench");
        ZevStatus status;
        bool ok = false;
        {
            ColladaFileReader reader(*manager, 0, status);
            reader.SetSourceReadAhead(!(argc > 4 && std::strcmp(argv[4], "off") == 0));
            ok = reader.FileOpen(argv[2]) && reader.Read(scene);
            reader.FileClose();
        }
        {
            ColladaFileWriter writer(*manager, 0, status);
            // ok stands last so that the writer runs even after a failed read, while the exit code
            // still reports that failure.
            ok = writer.FileCreate(argv[3]) && writer.Write(scene) && ok;
        }
        manager->Destroy();
        return ok ? 0 : 1;
    }
    if (argc > 3 && std::strcmp(argv[1], "--write") == 0) {
        for (const ColladaGenerated& g : kColladaGenerated) {
            double seconds = 0.0;
            // The first argument after the mode must equal one of the generated names exactly; any
            // other name falls out of the loop and returns 1. The measured seconds are not used
            // here.
            if (std::strcmp(g.name, argv[2]) == 0)
                return WriteColladaGrids(argv[3], g.count, g.side, seconds) ? 0 : 1;
        }
        return 1;
    }
    // Initialize removes the options it knows from argv and lowers argc, so whatever is left over
    // is unknown and stops the program.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Warm-up: the first run of each writes nothing new but fills the page cache.
BENCHMARK(BM_XmlParseOnly)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
// The registrations stand below main but run as static initializers before it. Manual time makes
// the library use the child's measured seconds instead of its own clock around the loop.
BENCHMARK(BM_ColladaImport)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
