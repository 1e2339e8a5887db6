// What converting the shipped model sources adds to the game's start-up:
// loading the game's asset folder as shipped (every source converted and
// its files written) beside loading the same folder once its sources are
// gone and their converted files stay (nothing to convert). The ratio of
// the two is the start-up's share of the conversion; the conversions alone,
// without writing, show how much of it the files and entities take. The
// converter sends its scene dumps to the debug output as the game's does:
// run with standard error sent elsewhere.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "assets/manager/asset_manager.h"
#include "tools/converter/zev/zev_model_converter.h"

namespace {

namespace fs = std::filesystem;

// A copy of the shipped asset folder in a fresh temporary folder, removed
// with it; `withSources` false converts the sources once and drops them.
class AssetCopy {
 public:
  explicit AssetCopy(bool withSources) {
    std::string pattern = (fs::temp_directory_path() / "kz_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    root = pattern;
    fs::copy(fs::path(PROJECT_DATA_DIR) / "Assets", Assets(), fs::copy_options::recursive);
    Load();  // warm-up: the files of the first conversion, the caches
    if (!withSources) fs::remove_all(Assets() / "Models");
  }
  ~AssetCopy() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  fs::path Assets() const { return root / "Assets"; }

  // The game's start-up: the converter it installs, then the game folder.
  void Load() {
    AssetManager manager;
    manager.SetModelConverter(std::make_shared<ZevModelConverter>(Assets()));
    manager.LoadGameAssets(Assets());
  }

 private:
  fs::path root;
};

void BM_StartUpAssetsConvertingTheShippedSources(benchmark::State& state) {
  AssetCopy copy(true);
  for (auto _ : state) copy.Load();
}
BENCHMARK(BM_StartUpAssetsConvertingTheShippedSources)->Unit(benchmark::kMillisecond);

// The conversions alone, nothing written: the rest of the start-up's cost
// is writing the files and saving the entities.
void BM_ConvertTheShippedSourcesWithoutWriting(benchmark::State& state) {
  AssetCopy copy(true);
  ZevModelConverter converter(copy.Assets());
  for (auto _ : state) {
    for (const auto& entry : fs::directory_iterator(copy.Assets() / "Models")) {
      // The record of the shipped models' measures lies beside the sources.
      if (entry.path().extension() != ".zev") continue;
      benchmark::DoNotOptimize(converter.ImportZev(entry.path(), nullptr));
    }
  }
}
BENCHMARK(BM_ConvertTheShippedSourcesWithoutWriting)->Unit(benchmark::kMillisecond);

// Baseline: the same folder with the converted files and no sources.
void BM_StartUpAssetsWithoutSources(benchmark::State& state) {
  AssetCopy copy(false);
  for (auto _ : state) copy.Load();
}
BENCHMARK(BM_StartUpAssetsWithoutSources)->Unit(benchmark::kMillisecond);

}  // namespace
