// Writing and reading a model of one million vertices as a ".cmf" file,
// beside writing and reading the same bytes as one plain block. The model
// code should reach at least half the plain speed.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/cmf.h"

namespace {

// Times model writes and reads against plain stream transfers of the same bytes, so the throughput
// figures compare directly. Model() builds the model once and ModelBytes() keeps its serialized
// form; the plain runs and the byte counts all come from that one string. Each write or read
// function works in a ScratchFile of its own and opens its stream inside the loop, so opening and
// closing count on both sides.
constexpr std::size_t kVertices = 1000000;
constexpr std::size_t kPartVertices = 62500;  // 16 parts, each within 16-bit indices

geometry::CMF MillionVertexModel() {
  geometry::CMF model("million");
  model.AddLodGroup(100);
  geometry::Mesh mesh;
  // The part size must divide the total, since each part is filled completely: 1000000 / 62500
  // gives exactly 16 parts, while a size of 60000 would give 17 parts and 1020000 vertices.
  for (std::size_t first = 0; first < kVertices; first += kPartVertices) {
    auto part = std::make_shared<geometry::MeshPart>();
    part->materialName = "stone";
    for (std::size_t i = 0; i < kPartVertices; ++i) {
      MeshVertex vertex;
      const float x = static_cast<float>(first + i);
      vertex.position = {x, x * 0.5f, -x};
      vertex.normal = {0, 1, 0};
      vertex.textureCoordinate = {x, x};
      part->AddVertex(vertex);
    }
    mesh.AddPart(part);
  }
  model.AddMesh(mesh, 0);
  return model;
}

// A file in a fresh temporary folder, removed with it.
class ScratchFile {
 public:
  ScratchFile() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and folder is
    // set only when the call succeeds.
    std::string pattern = (std::filesystem::temp_directory_path() / "kz_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) folder = pattern;
    path = folder / "model.cmf";
  }
  ~ScratchFile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::filesystem::path folder;
  std::filesystem::path path;
};

const geometry::CMF& Model() {
  static const geometry::CMF model = MillionVertexModel();
  return model;
}

const std::string& ModelBytes() {
  static const std::string bytes = [] {
    std::ostringstream out(std::ios::out | std::ios::binary);
    Model().Write(out);
    return out.str();
  }();
  return bytes;
}

void BM_CmfWrite(benchmark::State& state) {
  ScratchFile file;
  for (auto _ : state) {
    std::ofstream out(file.path, std::ios::binary | std::ios::trunc);
    Model().Write(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ModelBytes().size()));
}

void BM_PlainWrite(benchmark::State& state) {
  ScratchFile file;
  const std::string& bytes = ModelBytes();
  for (auto _ : state) {
    std::ofstream out(file.path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_CmfRead(benchmark::State& state) {
  ScratchFile file;
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the loop opens it for reading.
  std::ofstream(file.path, std::ios::binary) << ModelBytes();
  for (auto _ : state) {
    std::ifstream in(file.path, std::ios::binary);
    geometry::CMF model("");
    model.Read(in);
    benchmark::DoNotOptimize(model.GetLodGroups().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ModelBytes().size()));
}

void BM_PlainRead(benchmark::State& state) {
  ScratchFile file;
  std::ofstream(file.path, std::ios::binary) << ModelBytes();
  for (auto _ : state) {
    std::ifstream in(file.path, std::ios::binary);
    // A fresh, zero-filled buffer for each pass, as the model read also starts from a new object
    // each time; its cost is part of the timing.
    std::vector<char> bytes(ModelBytes().size());
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ModelBytes().size()));
}

// Builds the model before any timing.
void Warm(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ModelBytes().size());
}

}  // namespace

// Registered first so that it runs first. If a filter leaves it out, BM_CmfWrite makes its first
// call to Model() inside the timed loop, and that pass then includes building the model.
BENCHMARK(Warm)->Iterations(1);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CmfWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CmfRead)->Unit(benchmark::kMillisecond);
