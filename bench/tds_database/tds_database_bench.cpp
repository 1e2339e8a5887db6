// A 3DS scene of 16 meshes of 65,535 vertices and faces each (about 25 MB)
// on disk. Loading the database and reading every mesh record is measured
// against a plain read of the same bytes (baseline, target at most 3x);
// writing the loaded database to a new file against a plain write of as
// many bytes (baseline, target at most 3x). Putting small meshes one after
// another is measured at 1,000 and 10,000 (the baseline): per mesh the
// 10,000 run should take at most twice the 1,000 run.
#include "scene/formats/3ds/tds_database.h"
#include "scene/formats/3ds/tds_records.h"
#include "scene/formats/3ds/tds_toolkit.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBenchMeshes = 16;
// The highest value a uint16_t holds, so it is also the most vertices a face's 16-bit indices are
// used with here: 0 to 65534.
constexpr uint16_t kBenchVertices = 65535;

// Falls back to /tmp when TMPDIR is unset or empty. The process id keeps runs side by side apart:
// process 4242 with TMPDIR=/var/tmp and "_scene.3ds" gets
// /var/tmp/tds_database_bench_4242_scene.3ds.
std::string ScratchPath(const char* name)
{
    const char* folder = getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/tds_database_bench_" + std::to_string(getpid()) + name;
}

// Written once per run of the program; removed at exit.
const std::string& SceneFile()
{
    // The first benchmark to ask builds the scene. Callers ask before their timed loop, so the
    // building is in no measurement.
    static const std::string path = [] {
        const std::string scene = ScratchPath("_scene.3ds");
        ThreeDsDatabase* database = nullptr;
        ThreeDsInitDatabase(&database);
        ThreeDsCreateDatabase(database, 1);
        ThreeDsMeshObject* mesh = nullptr;
        ThreeDsInitMeshObject(&mesh, kBenchVertices, kBenchVertices, 0);
        for (uint32_t i = 0; i < kBenchVertices; ++i) {
            mesh->vertices[i] = {float(i), float(i % 97), float(i % 13)};
            // The remainder wraps the last faces round to the first vertices and keeps every index
            // below 65535: face 65533 is 65533, 65534, 0 and face 65534 is 65534, 0, 1.
            mesh->faces[i] = {uint16_t(i), uint16_t((i + 1) % kBenchVertices), uint16_t((i + 2) % kBenchVertices), 0};
        }
        for (int m = 0; m < kBenchMeshes; ++m) {
            // One mesh record is put 16 times under the names mesh00 to mesh15, then freed before
            // the database is written. This relies on ThreeDsPutMesh keeping no pointer into the
            // record.
            snprintf(mesh->name, sizeof(mesh->name), "mesh%02d", m);
            ThreeDsPutMesh(database, mesh);
        }
        ThreeDsFreeMeshObject(&mesh);
        ThreeDsFile* file = ThreeDsOpenFile(scene.c_str(), "wb");
        ThreeDsWriteDatabase(file, database);
        ThreeDsCloseFile(file);
        ThreeDsReleaseDatabase(&database);
        atexit([] { remove(SceneFile().c_str()); });
        return scene;
    }();
    return path;
}

// The whole file in one block of memory, or an empty vector if it cannot be opened.
std::vector<char> PlainReadOf(const std::string& path)
{
    std::vector<char> bytes;
    if (FILE* file = fopen(path.c_str(), "rb")) {
        fseek(file, 0, SEEK_END);
        bytes.resize(size_t(ftell(file)));
        fseek(file, 0, SEEK_SET);
        // Cut to what fread really delivered, so the size never counts bytes that were not read.
        bytes.resize(fread(bytes.data(), 1, bytes.size(), file));
        fclose(file);
    }
    return bytes;
}

void PlainRead(benchmark::State& state)
{
    const std::string& path = SceneFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainReadOf(path).size());
    // The file is read once more for its size, after the timed loop has ended.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PlainReadOf(path).size()));
}

// Times the full path from opening the file to closing it, including the release of the database.
void LoadAndReadAll(benchmark::State& state)
{
    const std::string& path = SceneFile();
    uint64_t vertices = 0;
    for (auto _ : state) {
        ThreeDsFile* file = ThreeDsOpenFile(path.c_str(), "rb");
        ThreeDsDatabase* database = nullptr;
        ThreeDsInitDatabase(&database);
        ThreeDsLoadDatabase(file, database);
        // The same record is passed for each mesh and freed once after the loop, so a mesh's
        // values must be used before the next call.
        ThreeDsMeshObject* mesh = nullptr;
        const uint32_t count = ThreeDsMeshCount(database);
        for (uint32_t i = 0; i < count; ++i) {
            ThreeDsGetMeshByIndex(database, i, &mesh);
            // Each pass adds 16 x 65535 = 1,048,560. The sum is handed to DoNotOptimize below, so
            // the reading has a visible result.
            vertices += mesh->vertexCount;
        }
        ThreeDsFreeMeshObject(&mesh);
        ThreeDsReleaseDatabase(&database);
        ThreeDsCloseFile(file);
        // An error recorded by any of the calls above marks the benchmark as failed, so a broken
        // load does not pass for a quick one.
        if (ThreeDsErrorsPending())
            state.SkipWithError(ThreeDsLastErrorText());
    }
    benchmark::DoNotOptimize(vertices);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PlainReadOf(path).size()));
}

// The bytes are in memory before timing starts, and each pass truncates and rewrites the same
// file. Nothing is flushed to the disk, so this measures handing the data to the system.
void PlainWrite(benchmark::State& state)
{
    const std::vector<char> bytes = PlainReadOf(SceneFile());
    const std::string output = ScratchPath("_plain.3ds");
    for (auto _ : state) {
        FILE* file = fopen(output.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
    remove(output.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// Loads the scene once, untimed, and then writes that same database again and again. The input
// file stays open until the last write is done and the database is released.
void DatabaseWrite(benchmark::State& state)
{
    const std::string& path = SceneFile();
    const std::string output = ScratchPath("_written.3ds");
    ThreeDsFile* input = ThreeDsOpenFile(path.c_str(), "rb");
    ThreeDsDatabase* database = nullptr;
    ThreeDsInitDatabase(&database);
    ThreeDsLoadDatabase(input, database);
    for (auto _ : state) {
        ThreeDsFile* file = ThreeDsOpenFile(output.c_str(), "wb");
        ThreeDsWriteDatabase(file, database);
        ThreeDsCloseFile(file);
        if (ThreeDsErrorsPending())
            state.SkipWithError(ThreeDsLastErrorText());
    }
    ThreeDsReleaseDatabase(&database);
    ThreeDsCloseFile(input);
    remove(output.c_str());
    // The rate is based on the size of the scene file, not of the file written.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PlainReadOf(path).size()));
}

// Fills a new database on each pass; making and releasing it are part of the time.
void PutMeshes(benchmark::State& state)
{
    const int count = int(state.range(0));
    ThreeDsMeshObject* mesh = nullptr;
    ThreeDsInitMeshObject(&mesh, 8, 12, 0);
    for (auto _ : state) {
        ThreeDsDatabase* database = nullptr;
        ThreeDsInitDatabase(&database);
        ThreeDsCreateDatabase(database, 1);
        for (int i = 0; i < count; ++i) {
            // The remainder limits a name to "m" and nine digits. At the counts used here it
            // changes nothing, so every name in a database is different.
            snprintf(mesh->name, sizeof(mesh->name), "m%u", static_cast<unsigned>(i) % 1000000000u);
            ThreeDsPutMesh(database, mesh);
        }
        benchmark::DoNotOptimize(ThreeDsMeshCount(database));
        ThreeDsReleaseDatabase(&database);
    }
    ThreeDsFreeMeshObject(&mesh);
    // Counting meshes as items gives a rate per mesh, so the runs of 1,000 and 10,000 can be
    // compared directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

}  // namespace

BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadAndReadAll)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(DatabaseWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(PutMeshes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
