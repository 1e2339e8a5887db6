// Two measures of the archive import.
// - Importing 10k transforms into a scene should take within 12x of 1k
//   (registration and the scene walk stay near linear).
// - Reading the positions channel of a 100k-point mesh at each of 240
//   frames, with and without baking into world space, should stay within
//   twice the archive layer's own reads of the same samples.
// Baselines (1k, layer reads) run first and last so both meet warm caches.
#include "scene/core/zev_manager.h"
#include "scene/formats/alembic/archive/alembic_archive.h"
#include "scene/formats/alembic/import/alembic_scene_importer.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "bench/alembic_import/alembic_import_archives.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// At 12 bytes a point, one frame is 1.2 MB and one pass over the 240 frames reads 288 MB.
constexpr size_t kPoints = 100000;
// Has to stay below 256, because the archive writer stores the sample count in one byte.
constexpr int kFrames = 240;

// An archive written to a scratch file, removed at exit.
class BenchArchivePath {
public:
    // Writes the file at construction. The process id in the name keeps runs at the same time from
    // sharing a file.
    BenchArchivePath(const std::string& name, bool (*write)(const std::string& path))
        : mPath((std::filesystem::temp_directory_path() / (name + std::to_string(::getpid()) + ".abc")).string())
    {
        // An empty path marks a failed write: the destructor then removes nothing, and the
        // benchmarks have no archive to open.
        if (!write(mPath))
            mPath.clear();
    }
    ~BenchArchivePath()
    {
        if (!mPath.empty())
            std::filesystem::remove(mPath);
    }
    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
};

// The first call writes both archives, whichever count it asks for. Callers fetch theirs before
// the timed loop, so the writing is not measured. A count other than 1000 gets the larger archive.
const BenchArchivePath& TransformArchive(int count)
{
    static const BenchArchivePath thousand("bench_alembic_import_1k", [](const std::string& path) {
        return alembic_import_bench::WriteTransformsArchive(path, 1000);
    });
    static const BenchArchivePath tenThousand("bench_alembic_import_10k", [](const std::string& path) {
        return alembic_import_bench::WriteTransformsArchive(path, 10000);
    });
    return count == 1000 ? thousand : tenThousand;
}

const BenchArchivePath& MeshArchive()
{
    static const BenchArchivePath path("bench_alembic_import_mesh", [](const std::string& path) {
        return alembic_import_bench::WriteDeformingMeshArchive(path, kPoints, kFrames);
    });
    return path;
}

void ImportTransforms(benchmark::State& state)
{
    const int count = int(state.range(0));
    const BenchArchivePath& file = TransformArchive(count);
    // One manager serves all iterations, and each iteration makes and destroys its own scene.
    ZevManager* manager = ZevManager::Create();
    for (auto _ : state) {
        ZevScene* scene = ZevScene::Create(manager, "scene");
        AlembicSceneImporter importer(true);
        // The short circuit runs Import only after a successful Open. The child count then
        // confirms that every transform arrived under the root.
        if (!importer.Open(file.Path().c_str(), 1) || !importer.Import(scene) ||
            scene->GetRootNode()->GetChildCount() != count)
            state.SkipWithError("import failed");
        // Tearing down the scene is kept out of the timing. The importer itself goes out of scope
        // after timing resumes, so its destructor is measured.
        state.PauseTiming();
        scene->Destroy(true);
        state.ResumeTiming();
    }
    manager->Destroy();
}

// The baseline for ChannelPositionsRead: the same samples straight from the archive layer, with
// opening and lookup done before the loop.
void LayerPositionsRead(benchmark::State& state)
{
    using namespace zev_alembic;
    const BenchArchivePath& file = MeshArchive();
    AbcCoreFactory::IFactory factory;
    Abc::IArchive archive = factory.getArchive(file.Path());
    AbcGeom::IPolyMesh mesh(Abc::IObject(archive.getTop(), "xf"), "mesh");
    const AbcGeom::IP3fArrayProperty& positions = mesh.getSchema().getPositionsProperty();
    std::vector<float> buffer(kPoints * 3);
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) {
            Abc::P3fArraySamplePtr sample;
            // Samples are picked by time, as in the channel benchmark: frame 36 is 36 / 24 = 1.5
            // seconds. The size check makes sure the copy below has a full 100k points to read.
            if (!positions.get(sample, Abc::ISampleSelector(frame / 24.0)) || sample->size() != kPoints) {
                state.SkipWithError("sample not read");
                return;
            }
            // ReadChannel fills a buffer of the caller's, so the baseline copies its sample too
            // and both sides pay for moving the bytes.
            std::memcpy(buffer.data(), sample->get(), kPoints * 12);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kFrames * kPoints * 12));
}

void ChannelPositionsRead(benchmark::State& state)
{
    const bool bake = state.range(0) != 0;
    const BenchArchivePath& file = MeshArchive();
    // The constructor takes the opposite of bake: argument 0 passes true and argument 1 passes
    // false.
    AlembicSceneImporter importer(!bake);
    int channel = -1;
    // The index is looked up once, outside the timing, from the object path with the property name
    // in brackets. The channel is read without importing a scene.
    if (!importer.Open(file.Path().c_str(), 1) || !importer.GetChannelIndex("/xf/mesh[P]", channel)) {
        state.SkipWithError("channel not found");
        return;
    }
    std::vector<float> buffer(kPoints * 3);
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) {
            ZevTime time;
            time.SetSeconds(frame / 24.0);
            // The count is given in points, while the buffer holds three floats for each.
            if (!importer.ReadChannel(channel, buffer.data(), int(kPoints), time)) {
                state.SkipWithError("channel not read");
                return;
            }
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kFrames * kPoints * 12));
}

} // namespace

// Benchmarks run in the order they are registered, so moving these lines changes which run meets a
// cold cache.
BENCHMARK(ImportTransforms)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ImportTransforms)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ImportTransforms)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LayerPositionsRead)->Unit(benchmark::kMillisecond)->Iterations(3);
// Argument 0 reads without baking, and argument 1 below bakes into world space.
BENCHMARK(ChannelPositionsRead)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ChannelPositionsRead)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LayerPositionsRead)->Unit(benchmark::kMillisecond)->Iterations(3);
