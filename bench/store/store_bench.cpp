// Saving and reloading 64 regions of 100k position records through the
// component stores, beside a plain sequential write and read of the same
// bytes. Files go to $STORE_BENCH_DIR, else the temporary directory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "world/component_store.h"
#include "world/position.h"
#include "world/stored_form.h"

namespace {

constexpr int kRegions = 64;
constexpr int kRecordsPerRegion = 100000;
constexpr uint64_t kMask = 1 | 64 | 32;
// The size of the records in memory, 6,400,000 of them, and not what the store puts on disk. All
// the benchmarks here report their rate from it, so the rates compare directly.
constexpr int64_t kBytesPerRun = int64_t{kRegions} * kRecordsPerRegion * int64_t{sizeof(world::Position)};

// One region's records, made on the first call and shared by every region, so ids 1 to 100000
// repeat from region to region.
const std::vector<world::Position>& Records() {
  static const std::vector<world::Position> records = [] {
    std::vector<world::Position> made;
    made.reserve(kRecordsPerRegion);
    for (int i = 0; i < kRecordsPerRegion; ++i) {
      // The integer division lays the records out in rows of 64: i = 1000 gives x 40, y 6, z 15
      // and id 1001.
      world::Position position({float(i % 64), float(i % 7), float(i / 64)}, {0, 0, 0, 1}, {1, 1, 1});
      position.id = uint32_t(i + 1);
      made.push_back(position);
    }
    return made;
  }();
  return records;
}

// A scratch folder for the whole run, removed at exit.
class BenchFolder {
 public:
  BenchFolder() {
    const char* base = std::getenv("STORE_BENCH_DIR");
    std::string pattern =
        ((base ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) / "store_bench_XXXXXX").string();
    // mkdtemp writes the real name over the X's in place, so pattern is the folder's path
    // afterwards. It makes no parent folders: a STORE_BENCH_DIR that does not exist ends in the
    // throw.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
    root = pattern;
  }
  ~BenchFolder() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor,
    // which would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  // An empty folder of that name. The library may call a benchmark function several times while it
  // settles the iteration count, so files of an earlier call are cleared first; a folder not there
  // yet is no error.
  std::filesystem::path Fresh(const std::string& name) const {
    std::filesystem::path folder = root / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
  }
  std::filesystem::path root;
};

// Made on first use, so the environment is read and the folder created only once a benchmark asks
// for it.
const BenchFolder& Folder() {
  static BenchFolder folder;
  return folder;
}

// Spreads the 64 regions over the names "0,0" to "7,7", one folder each: region 13 goes to "1,5".
std::filesystem::path RegionFolder(const std::filesystem::path& root, int region) {
  return root / (std::to_string(region / 8) + "," + std::to_string(region % 8));
}

// Opens a new store for each region and writes the records, then the index. It also works on
// folders that are already there, which StoreResave needs.
void SaveAll(const std::filesystem::path& root) {
  for (int region = 0; region < kRegions; ++region) {
    std::filesystem::path folder = RegionFolder(root, region);
    std::filesystem::create_directories(folder);
    ComponentStore store(folder / "1.index", folder / "1.dat");
    // The index is written only when the records were; a failure of either stops the run, so no
    // time is reported for an incomplete save.
    if (!world::WriteStoredForm(store, kMask, Records()) || !store.WriteIndex())
      throw std::runtime_error("store save failed");
  }
}

void StoreFirstSave(benchmark::State& state) {
  for (auto _ : state) {
    // Emptying the folder is not timed, but making the 64 region folders is, as SaveAll does that
    // itself.
    state.PauseTiming();
    std::filesystem::path root = Folder().Fresh("first");
    state.ResumeTiming();
    SaveAll(root);
  }
  state.SetBytesProcessed(state.iterations() * kBytesPerRun);
}

// The usual save: every region's records rewritten in place.
void StoreResave(benchmark::State& state) {
  std::filesystem::path root = Folder().Fresh("resave");
  // This save is outside the timed loop, so that even the first timed one finds existing files.
  SaveAll(root);
  for (auto _ : state) SaveAll(root);
  state.SetBytesProcessed(state.iterations() * kBytesPerRun);
}

// Reads back what one untimed save wrote, with a new store and a new vector for each region, under
// the same mask the save used.
void StoreReload(benchmark::State& state) {
  std::filesystem::path root = Folder().Fresh("reload");
  SaveAll(root);
  for (auto _ : state) {
    for (int region = 0; region < kRegions; ++region) {
      std::filesystem::path folder = RegionFolder(root, region);
      ComponentStore store(folder / "1.index", folder / "1.dat");
      std::vector<world::Position> records = world::ReadStoredForm<world::Position>(store, kMask);
      // Without this check a reload that came back short would show up as a fast one.
      if (records.size() != size_t(kRecordsPerRegion)) throw std::runtime_error("store reload lost records");
      benchmark::DoNotOptimize(records.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * kBytesPerRun);
}

// The baseline for the saves: each region's records go to one file in a single write. The root
// folder must exist already.
void PlainWriteAll(const std::filesystem::path& root, bool flush) {
  const auto& records = Records();
  for (int region = 0; region < kRegions; ++region) {
    std::filesystem::path path = root / (std::to_string(region) + ".bin");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    size_t length = records.size() * sizeof(world::Position);
    // The order matters: nothing is written to a descriptor that failed to open, and the flush
    // comes only after a full write. A short write counts as a failure.
    if (fd < 0 || ::write(fd, records.data(), length) != ssize_t(length) || (flush && ::fdatasync(fd) != 0))
      throw std::runtime_error("plain write failed");
    ::close(fd);
  }
}

// Arg 1: each file flushed, as the store flushes its saves; arg 0: not.
void PlainWrite(benchmark::State& state) {
  std::filesystem::path root = Folder().Fresh("plain");
  for (auto _ : state) PlainWriteAll(root, state.range(0) != 0);
  state.SetBytesProcessed(state.iterations() * kBytesPerRun);
}

// Each file into new memory, as a reload must make new records.
void PlainRead(benchmark::State& state) {
  std::filesystem::path root = Folder().Fresh("plain-read");
  PlainWriteAll(root, true);
  const size_t length = size_t{kRecordsPerRegion} * sizeof(world::Position);
  for (auto _ : state) {
    for (int region = 0; region < kRegions; ++region) {
      std::filesystem::path path = root / (std::to_string(region) + ".bin");
      // new char[length] leaves the memory unset, where make_unique would first fill it with zeros
      // and add that pass to the baseline.
      std::unique_ptr<char[]> bytes(new char[length]);
      int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || ::read(fd, bytes.get(), length) != ssize_t(length)) throw std::runtime_error("plain read failed");
      ::close(fd);
      benchmark::DoNotOptimize(bytes.get());
    }
  }
  state.SetBytesProcessed(state.iterations() * kBytesPerRun);
}

// Real time is used because waiting for the disk takes no processor time and would otherwise be
// missing from the rates.
BENCHMARK(StoreFirstSave)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(StoreResave)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(PlainWrite)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(StoreReload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
