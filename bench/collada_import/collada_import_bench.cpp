// COLLADA import of a large document (500k triangles with normals and UVs,
// 50 animations of 10k keys, about 50 MB) against a plain parse of the same
// file by the XML library. Each run happens in a child process of its own,
// so that the peak memory (the child's maximum resident size) belongs to
// that run alone. Ratio to read: ColladaImport / XmlParseOnly, for both
// the time and the "peak_mb" counter; "cpu_ms" is the child's processor
// time, the figure to compare when other work shares the machine.

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/formats/collada/collada_file_reader.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kGridSide = 501;  // 500 x 500 quads: 500k triangles
constexpr int kAnimations = 50;
constexpr int kKeys = 10000;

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
            std::snprintf(number, sizeof number, "%.6f ", k / 30.0);
            out << number;
        }
        out << "</float_array><technique_common><accessor count=\"" << kKeys << "\"/></technique_common></source>";
        out << "<source id=\"" << id << "-out\"><float_array count=\"" << kKeys << "\">";
        for (int k = 0; k < kKeys; ++k) {
            std::snprintf(number, sizeof number, "%.6f ", (k % 100) * 0.25);
            out << number;
        }
        out << "</float_array><technique_common><accessor count=\"" << kKeys << "\"/></technique_common></source>";
        out << "<source id=\"" << id << "-interp\"><Name_array count=\"" << kKeys << "\">";
        for (int k = 0; k < kKeys; ++k)
            out << (k % 2 ? "LINEAR " : "BEZIER ");
        out << "</Name_array><technique_common><accessor count=\"" << kKeys << "\"/></technique_common></source>";
        out << "<sampler id=\"" << id << "-s\"><input semantic=\"INPUT\" source=\"#" << id
            << "-in\"/><input semantic=\"OUTPUT\" source=\"#" << id << "-out\"/><input semantic=\"INTERPOLATION\" source=\"#"
            << id << "-interp\"/></sampler><channel source=\"#" << id << "-s\" target=\"n" << a
            << "/translate.X\"/></animation>\n";
    }
    out << "</library_animations>\n<library_geometries><geometry id=\"grid\" name=\"grid\"><mesh>\n";
    out << "<source id=\"pos\"><float_array count=\"" << 3 * points << "\">";
    for (int i = 0; i < points; ++i) {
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
    ~ColladaBenchFileHolder() { std::remove(path.c_str()); }
    std::string path;
};

const std::string& ColladaBenchFile()
{
    static const ColladaBenchFileHolder holder;
    return holder.path;
}

// Runs the work in a child; its wall time in seconds, its processor time
// (user and system: steadier than the wall time when the machine is busy)
// and peak size in MB.
template <typename Work>
bool RunColladaChild(Work work, double& seconds, double& cpuSeconds, double& peakMb)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0)
        _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return false;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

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
            ColladaFileReader reader(*manager, 0, status);
            ok = reader.FileOpen(path.c_str()) && reader.Read(scene);
            reader.FileClose();
        }
        // The process ends here: tearing the scene down is not part of an import.
        return ok;
    });
}

} // namespace

// Warm-up: the first run of each writes nothing new but fills the page cache.
BENCHMARK(BM_XmlParseOnly)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColladaImport)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
