// The same drawings through the Debian DXF library, collecting the faces.
#include "dxf_face_file.h"

#include <dl_creationadapter.h>
#include <dl_dxf.h>

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace {

class DxfFaceCollector : public DL_CreationAdapter {
public:
    void add3dFace(const DL_3dFaceData& data) override
    {
        std::array<double, 12> corners;
        for (int k = 0; k < 4; ++k) {
            corners[3 * k] = data.x[k];
            corners[3 * k + 1] = data.y[k];
            corners[3 * k + 2] = data.z[k];
        }
        faces.push_back(corners);
    }
    std::vector<std::array<double, 12>> faces;
};

void BM_PeerDxfImport(benchmark::State& state)
{
    const int faces = static_cast<int>(state.range(0));
    const std::string path = DxfFaceFile(faces);
    for (auto _ : state) {
        DxfFaceCollector collector;
        DL_Dxf dxf;
        if (!dxf.in(path, &collector) || static_cast<int>(collector.faces.size()) != faces)
            state.SkipWithError("the peer did not read the drawing");
        benchmark::DoNotOptimize(collector.faces.data());
    }
    state.counters["ns_per_face"] = benchmark::Counter(static_cast<double>(faces) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_PeerDxfImport)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);
