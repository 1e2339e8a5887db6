// Reading binary ZEV 7 files whose arrays are deflated (the writer's
// default), against the inflate floor: the time zlib alone needs to inflate
// the same arrays from memory, with one stream reset between arrays (the
// least zlib can spend). Scenes of many small quad meshes (2,660 and
// 26,600 meshes of 36 control points: 0.1M and 1M) and of one big mesh
// (0.1M and 1M control points); target: "overInflate" (the read's median
// over the floor's, measured in alternate rounds) at most 2 for every
// scene, and each 1M read within 12x of its 0.1M read. BM_Zev7WriteDeflated
// times the writes of the same scenes (the 1M write within 12x of 0.1M).
// Set ZEV_BENCH_KEEP_FOLDER to a folder to keep the written files there
// (to compare the writer's bytes between builds).

#include "bench/scene_file_bench_support.h"
#include "bench/zev_array_element_size.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

// In zev7_io_bench.cpp.
namespace zev7_io_bench {
ZevManager& BenchManager();
void AddQuadGridMesh(ZevScene* scene, const char* name, int side);
} // namespace zev7_io_bench

namespace {

using zev7_io_bench::AddQuadGridMesh;
using zev7_io_bench::BenchManager;

constexpr int kSmallMeshSide = 6;

// meshes quad grids; one of side x side points, or many of 6 x 6.
ZevScene* BuildGridScene(int meshes, int side)
{
    ZevScene* scene = ZevScene::Create(&BenchManager(), "grids");
    for (int m = 0; m < meshes; ++m)
        AddQuadGridMesh(scene, ("grid" + std::to_string(m)).c_str(), side);
    return scene;
}

std::string GridFileName(int meshes, int side)
{
    return "deflated_" + std::to_string(meshes) + "x" + std::to_string(side * side) + ".zev";
}

bool WriteDeflated(ZevScene* scene, const std::string& path)
{
    ZevStatus status;
    Zev7FileWriter writer(BenchManager(), nullptr, 1, 0, status);
    const bool wrote = writer.FileCreate(path.c_str()) && writer.Write(scene);
    return writer.FileClose() && wrote;
}

std::string DeflatedFile(int meshes, int side)
{
    static std::map<std::string, std::string> written;
    const std::string name = GridFileName(meshes, side);
    auto found = written.find(name);
    if (found != written.end())
        return found->second;
    const std::string path = (scene_file_bench::RunFolder("zev7_deflated_bench") / name).string();
    ZevScene* scene = BuildGridScene(meshes, side);
    const bool wrote = WriteDeflated(scene, path);
    scene->Destroy();
    if (!wrote)
        return {};
    if (const char* keep = std::getenv("ZEV_BENCH_KEEP_FOLDER")) {
        std::error_code ignored;
        std::filesystem::copy_file(path, std::filesystem::path(keep) / name,
                                   std::filesystem::copy_options::overwrite_existing, ignored);
    }
    written.emplace(name, path);
    return path;
}

struct DeflatedArray {
    const uint8_t* stored;
    uint32_t storedBytes;
    uint64_t plainBytes;
};

uint64_t LoadWord(const std::string& bytes, size_t at, bool wide)
{
    uint64_t value = 0;
    std::memcpy(&value, bytes.data() + at, wide ? 8 : 4);
    return value;
}

// The deflated array values of the records from at to end, nested blocks
// included; false on a record it does not understand.
bool CollectDeflated(const std::string& bytes, bool wide, size_t at, size_t end, std::vector<DeflatedArray>& out)
{
    const size_t head = wide ? 25 : 13;
    while (at + head <= end) {
        const uint64_t recordEnd = LoadWord(bytes, at, wide);
        const uint64_t values = LoadWord(bytes, at + (wide ? 8 : 4), wide);
        const uint64_t listLength = LoadWord(bytes, at + (wide ? 16 : 8), wide);
        if (recordEnd == 0)
            return true;
        if (recordEnd > end || recordEnd <= at)
            return false;
        size_t p = at + head + static_cast<uint8_t>(bytes[at + head - 1]);
        const size_t valuesEnd = p + listLength;
        for (uint64_t v = 0; v < values; ++v) {
            const char code = bytes[p++];
            uint32_t length = 0;
            switch (code) {
            case 'C':
            case 'Z': p += 1; break;
            case 'Y': p += 2; break;
            case 'I':
            case 'F': p += 4; break;
            case 'L':
            case 'D': p += 8; break;
            case 'S':
            case 'R':
                std::memcpy(&length, bytes.data() + p, 4);
                p += 4 + length;
                break;
            default: {
                const int size = ZevArrayElementBytes(code);
                if (size == 0)
                    return false;
                uint32_t count = 0;
                std::memcpy(&count, bytes.data() + p, 4);
                std::memcpy(&length, bytes.data() + p + 8, 4);
                if (bytes[p + 4] == 1)
                    out.push_back({reinterpret_cast<const uint8_t*>(bytes.data()) + p + 12, length,
                                   static_cast<uint64_t>(count) * size});
                p += 12 + length;
            }
            }
        }
        if (p != valuesEnd)
            return false;
        if (valuesEnd < recordEnd && !CollectDeflated(bytes, wide, valuesEnd, recordEnd, out))
            return false;
        at = recordEnd;
    }
    return true;
}

// zlib inflating every array into one buffer, one stream reset between
// arrays; false when an array does not inflate to its size.
bool InflateAll(const std::vector<DeflatedArray>& arrays, std::vector<uint8_t>& room)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    bool ok = true;
    for (const DeflatedArray& array : arrays) {
        inflateReset(&stream);
        stream.next_in = const_cast<Bytef*>(array.stored);
        stream.avail_in = array.storedBytes;
        stream.next_out = room.data();
        stream.avail_out = static_cast<uInt>(array.plainBytes);
        ok = ok && inflate(&stream, Z_FINISH) == Z_STREAM_END && stream.avail_out == 0;
    }
    inflateEnd(&stream);
    return ok;
}

bool ReadDeflated(const std::string& path, ZevScene* into)
{
    ZevStatus status;
    Zev7FileReader reader(BenchManager(), nullptr, 0, status);
    const bool read = reader.FileOpen(path.c_str()) && reader.GetReadOptions(true) && reader.Read(into);
    reader.FileClose();
    return read;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_Zev7ReadDeflated(benchmark::State& state)
{
    const int meshes = static_cast<int>(state.range(0));
    const int side = meshes == 1 ? static_cast<int>(state.range(1)) : kSmallMeshSide;
    const std::string path = DeflatedFile(meshes, side);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<DeflatedArray> arrays;
    const bool wide = bytes.size() > 26 && LoadWord(bytes, 23, false) >= 7500;
    if (path.empty() || !CollectDeflated(bytes, wide, 27, bytes.size(), arrays) || arrays.empty()) {
        state.SkipWithError("file not written or not walked");
        return;
    }
    uint64_t largest = 0;
    for (const DeflatedArray& array : arrays)
        largest = std::max(largest, array.plainBytes);
    std::vector<uint8_t> room(static_cast<size_t>(largest));
    // Warm both.
    ZevScene* warm = ZevScene::Create(&BenchManager(), "read");
    ReadDeflated(path, warm);
    warm->Destroy();
    InflateAll(arrays, room);
    std::vector<double> reads;
    std::vector<double> floors;
    for (auto _ : state) {
        ZevScene* into = ZevScene::Create(&BenchManager(), "read");
        const double read = scene_file_bench::Seconds([&] {
            if (!ReadDeflated(path, into))
                state.SkipWithError("read failed");
        });
        state.SetIterationTime(read);
        state.PauseTiming();
        if (into->GetRootNode()->GetChildCount() != meshes)
            state.SkipWithError("meshes lost");
        into->Destroy();
        reads.push_back(read);
        floors.push_back(scene_file_bench::Seconds([&] {
            if (!InflateAll(arrays, room))
                state.SkipWithError("inflate failed");
        }));
        state.ResumeTiming();
    }
    const double floor = Median(floors);
    state.counters["overInflate"] = floor > 0.0 ? Median(reads) / floor : 0.0;
    state.counters["read_ms"] = Median(reads) * 1e3;
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["arrays"] = static_cast<double>(arrays.size());
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}

void BM_Zev7WriteDeflated(benchmark::State& state)
{
    const int meshes = static_cast<int>(state.range(0));
    const int side = meshes == 1 ? static_cast<int>(state.range(1)) : kSmallMeshSide;
    ZevScene* scene = BuildGridScene(meshes, side);
    const std::filesystem::path folder = scene_file_bench::RunFolder("zev7_deflated_bench");
    const std::string path = (folder / ("write_" + GridFileName(meshes, side))).string();
    std::vector<double> writes;
    for (auto _ : state) {
        const double write = scene_file_bench::Seconds([&] {
            if (!WriteDeflated(scene, path))
                state.SkipWithError("write failed");
        });
        state.SetIterationTime(write);
        writes.push_back(write);
        state.PauseTiming();
        std::remove(path.c_str());
        state.ResumeTiming();
    }
    state.counters["write_ms"] = Median(writes) * 1e3;
    scene->Destroy();
}

void DeflatedScenes(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"meshes", "side"});
    bench->Args({2660, kSmallMeshSide});
    bench->Args({26600, kSmallMeshSide});
    bench->Args({1, 316});
    bench->Args({1, 1000});
    bench->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Zev7ReadDeflated)->Apply(DeflatedScenes);
BENCHMARK(BM_Zev7WriteDeflated)->Apply(DeflatedScenes);

} // namespace
