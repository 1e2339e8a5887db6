#pragma once

// Real or generated files named at run time for the import benchmarks:
// each file in the environment variable (separated by ':') is imported
// ("<prefix>File/<path>") and the imported scene written back out by the
// format's writer ("<prefix>Write/<path>"), e.g.
//   BENCH_OBJ_FILES=/tmp/a.obj:/tmp/b.obj ./build/bench/bench_obj_import
// BENCH_ITERATIONS sets the timed runs (3 by default); BENCH_WARMUP=0 drops
// the untimed first import, so that one run in a fresh process is timed as
// a user meets it (fresh memory included) and its peak memory is the
// import's own. With BENCH_OUTPUT_DIR set, the digest of the imported scene
// (<name>.digest, bench/scene_fingerprint.h) and the written file
// (<name>.out<extension>) stay in that folder, for comparing builds.

#include "bench/scene_fingerprint.h"
#include "bench/scene_import_bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace file_bench {

inline std::vector<std::string> Files(const char* variable)
{
    std::vector<std::string> files;
    const char* list = std::getenv(variable);
    if (!list)
        return files;
    std::string current;
    for (const char* c = list;; ++c) {
        if (*c == ':' || *c == '\0') {
            if (!current.empty())
                files.push_back(current);
            current.clear();
            if (*c == '\0')
                break;
        } else {
            current += *c;
        }
    }
    return files;
}

inline int Iterations()
{
    const char* iterations = std::getenv("BENCH_ITERATIONS");
    return iterations && std::atoi(iterations) > 0 ? std::atoi(iterations) : 3;
}

inline bool WarmUp()
{
    const char* warmUp = std::getenv("BENCH_WARMUP");
    return !warmUp || std::string(warmUp) != "0";
}

inline std::string OutputPath(const std::string& path, const std::string& suffix)
{
    const char* folder = std::getenv("BENCH_OUTPUT_DIR");
    const std::string base = path.substr(path.find_last_of('/') + 1);
    return std::string(folder ? folder : "/tmp") + "/" + base + suffix;
}

template <typename Reader>
void TimeImports(benchmark::State& state, const std::string& path)
{
    if (WarmUp() && !scene_import_bench::ImportTarget<Reader>().Import(path))
        state.SkipWithError("the file did not read");
    for (auto _ : state) {
        state.PauseTiming();
        auto* target = new scene_import_bench::ImportTarget<Reader>();
        state.ResumeTiming();
        if (!target->Import(path))
            state.SkipWithError("the file did not read");
        state.PauseTiming();
        delete target;
        state.ResumeTiming();
    }
}

template <typename Reader, typename Writer>
void TimeWrites(benchmark::State& state, const std::string& path, const std::string& extension)
{
    scene_import_bench::ImportTarget<Reader> source;
    if (!source.Import(path)) {
        state.SkipWithError("the file did not read");
        return;
    }
    if (std::getenv("BENCH_OUTPUT_DIR"))
        scene_fingerprint::Write(source.scene, OutputPath(path, ".digest").c_str());
    const std::string out = OutputPath(path, ".out" + extension);
    for (auto _ : state) {
        ZevStatus status;
        Writer writer(*source.manager, 0, status);
        if (!writer.FileCreate(out.c_str()) || !writer.Write(source.scene) || !writer.FileClose())
            state.SkipWithError("the scene did not write");
    }
}

template <typename Reader, typename Writer>
bool Register(const char* variable, const std::string& prefix, const std::string& extension)
{
    for (const std::string& path : Files(variable)) {
        benchmark::RegisterBenchmark((prefix + "File/" + path).c_str(), [path](benchmark::State& state) {
            TimeImports<Reader>(state, path);
        })->Unit(benchmark::kMillisecond)->Iterations(Iterations());
        benchmark::RegisterBenchmark((prefix + "Write/" + path).c_str(), [path, extension](benchmark::State& state) {
            TimeWrites<Reader, Writer>(state, path, extension);
        })->Unit(benchmark::kMillisecond)->Iterations(Iterations());
    }
    return true;
}

} // namespace file_bench
