// OBJ files of 100k and 1M triangles with UVs and normals in 1 and 1,000
// groups through the OBJ reader into a scene. Ratios: the 1M file per
// triangle against the 100k file (scaling), and against the peer reader
// in the same program when it is installed (obj_import_peer.cpp).
#include "obj_grid_file.h"

#include "bench/file_bench_support.h"
#include "bench/scene_import_bench_support.h"

#include "scene/formats/obj/obj_file_reader.h"
#include "scene/formats/obj/obj_file_writer.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ObjImport(benchmark::State& state)
{
    const int triangles = static_cast<int>(state.range(0));
    const std::string path = ObjGridFile(triangles, static_cast<int>(state.range(1)));
    scene_import_bench::TimeImports<ObjFileReader>(state, path);
    state.counters["ns_per_triangle"] =
        benchmark::Counter(static_cast<double>(triangles) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The files of BENCH_OBJ_FILES, read and written back.
const bool kFilesRegistered =
    file_bench::Register<ObjFileReader, ObjFileWriter>("BENCH_OBJ_FILES", "BM_Obj", ".obj");

} // namespace

BENCHMARK(BM_ObjImport)->Args({100000, 1})->Args({1000000, 1})->Args({1000000, 1000})->Unit(benchmark::kMillisecond)->Iterations(3);
