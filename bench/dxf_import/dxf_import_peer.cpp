// The same drawings through the Debian DXF library, collecting the faces;
// files given at run time also give their polyface points and face indices.
#include "dxf_face_file.h"

#include "bench/file_bench_support.h"

#include <dl_creationadapter.h>
#include <dl_dxf.h>

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace {

// Times the dxflib reader on the same generated drawings as BM_DxfImport, and on files named at
// run time. DL_Dxf::in parses a file and calls the collector back for the entities it meets, and
// the collector keeps their values in flat vectors. A collector must be built on the same DL_Dxf
// that calls it, because addVertex goes back to that reader for group codes.
class DxfFaceCollector : public DL_CreationAdapter {
public:
    explicit DxfFaceCollector(DL_Dxf& dxf) : mDxf(dxf) {}

    void add3dFace(const DL_3dFaceData& data) override
    {
        // Corner k fills slots 3k to 3k + 2, so corner 2 lies in 6, 7 and 8.
        std::array<double, 12> corners;
        for (int k = 0; k < 4; ++k) {
            corners[3 * k] = data.x[k];
            corners[3 * k + 1] = data.y[k];
            corners[3 * k + 2] = data.z[k];
        }
        faces.push_back(corners);
    }
    void addPolyline(const DL_PolylineData&) override { ++polylines; }
    // Polyface points have flag 192 (64 + 128), face records 128 with the
    // corner numbers in codes 71-74.
    void addVertex(const DL_VertexData& data) override
    {
        const int flags = mDxf.getIntValue(70, 0);
        // Both bits are tested: 128 alone is a face record, while 192 and 0 go to the points. A
        // missing code 70 reads as 0.
        if ((flags & 192) == 128) {
            // Four entries are stored even when a code is absent (it becomes 0), so record n
            // starts at 4n.
            for (int code = 71; code <= 74; ++code)
                faceIndices.push_back(mDxf.getIntValue(code, 0));
        } else {
            points.push_back({data.x, data.y, data.z});
        }
    }

    std::vector<std::array<double, 12>> faces;
    std::vector<std::array<double, 3>> points;
    std::vector<int> faceIndices;
    int polylines = 0;

private:
    DL_Dxf& mDxf;
};

void BM_PeerDxfImport(benchmark::State& state)
{
    const int faces = static_cast<int>(state.range(0));
    const std::string path = DxfFaceFile(faces);
    for (auto _ : state) {
        DL_Dxf dxf;
        DxfFaceCollector collector(dxf);
        // The count check turns a partial read into an error instead of a flattering time.
        if (!dxf.in(path, &collector) || static_cast<int>(collector.faces.size()) != faces)
            state.SkipWithError("the peer did not read the drawing");
        benchmark::DoNotOptimize(collector.faces.data());
    }
    // Rate plus invert gives seconds per face: 3 runs of 50000 faces in 0.3 s come out as 2
    // microseconds.
    state.counters["ns_per_face"] = benchmark::Counter(static_cast<double>(faces) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void TimePeerFile(benchmark::State& state, const std::string& path)
{
    // An untimed warm-up first, as our reader gets.
    if (file_bench::WarmUp()) {
        DL_Dxf dxf;
        DxfFaceCollector collector(dxf);
        if (!dxf.in(path, &collector))
            state.SkipWithError("the peer did not read the drawing");
    }
    for (auto _ : state) {
        // On the heap so that destruction can happen while the clock is paused; locals would be
        // destroyed after ResumeTiming.
        auto* dxf = new DL_Dxf;
        auto* collector = new DxfFaceCollector(*dxf);
        if (!dxf->in(path, collector))
            state.SkipWithError("the peer did not read the drawing");
        benchmark::DoNotOptimize(collector->points.data());
        // Freeing is teardown, untimed as our scene's is.
        state.PauseTiming();
        delete collector;
        delete dxf;
        state.ResumeTiming();
    }
}

// The files of BENCH_DXF_FILES, each as BM_PeerDxfFile/<path>.
const bool kFilesRegistered = [] {
    // Runs before main, so the benchmarks are registered in time. The lambda copies path because
    // this list is gone when they run.
    for (const std::string& path : file_bench::Files("BENCH_DXF_FILES"))
        benchmark::RegisterBenchmark(("BM_PeerDxfFile/" + path).c_str(),
                                     [path](benchmark::State& state) { TimePeerFile(state, path); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(file_bench::Iterations());
    return true;
}();

} // namespace

BENCHMARK(BM_PeerDxfImport)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);
