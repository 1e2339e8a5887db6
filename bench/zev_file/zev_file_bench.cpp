// Scene files through the field file: a mesh of one million vertices
// (3M doubles of positions, 4M ints of polygon indices) written and read
// as ZEV 7-mode arrays (raw and compressed), as per-value fields read value
// by value, and as ASCII arrays. Each beside a baseline in the same run,
// both warmed up first:
// - binary reads against reading the file's bytes and copying the arrays'
//   bytes out (compressed arrays: inflating the same stored bytes);
// - ASCII reads against splitting the text at commas and std::from_chars;
// - writes against writing the same bytes with stdio (compressed: deflating
//   them first at the writer's level; ASCII: std::to_chars text), saved as
//   safely as the field file saves: to a temporary beside the file, synced
//   to disk, renamed over the old file.
// Each is timed in the thread's processor time ("cpu") and in wall time
// ("wall", the wait for the disk included). "ratio" is baseline time /
// field-file time for reads and writes of bytes (1 = as fast, 0.3 = at 30%
// of the speed), and field-file time / baseline time for ASCII (how many
// times slower). Files go to a temporary folder of the run's own, removed
// at the end.
#include "scene/io/zevfile/zev_stream_field_file.h"

#include "bench/scene_file_bench_support.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

using scene_file_bench::Seconds;

constexpr int kVertices = 1000000;
constexpr int kDoubles = 3 * kVertices;
constexpr int kInts = 4 * kVertices;
// The field file's default deflate level, used by the baseline too.
constexpr int kWriterLevel = 3;

// Thread time and wall time of the work timed, summed over the runs.
struct Timing {
    double cpu = 0;
    double wall = 0;

    template <typename Work>
    void Add(Work work)
    {
        const auto start = std::chrono::steady_clock::now();
        cpu += Seconds(work);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

// Times first and second in that order, or in the other order on odd runs:
// whichever writes or reads first after the other pair meets the memory the
// earlier step freed (on virtual machines the costlier for it), so both
// take that turn equally often.
template <typename First, typename Second>
void TimeInTurns(int run, Timing& firstTiming, First first, Timing& secondTiming, Second second)
{
    if (run % 2 == 0) {
        firstTiming.Add(first);
        secondTiming.Add(second);
    } else {
        secondTiming.Add(second);
        firstTiming.Add(first);
    }
}

// Per-run milliseconds of a field-file timing and its baseline, with their
// ratio (baseline over field file unless inverted), under prefix.
void ReportTimings(benchmark::State& state, const std::string& prefix, const Timing& ours, const Timing& base,
                   bool inverted)
{
    const double runs = static_cast<double>(state.iterations());
    const std::string ratioName = inverted ? "_times_slower" : "_ratio";
    state.counters[prefix + "_cpu_ms"] = ours.cpu / runs * 1e3;
    state.counters["base_" + prefix + "_cpu_ms"] = base.cpu / runs * 1e3;
    state.counters[prefix + "_cpu" + ratioName] = inverted ? ours.cpu / base.cpu : base.cpu / ours.cpu;
    state.counters[prefix + "_wall_ms"] = ours.wall / runs * 1e3;
    state.counters["base_" + prefix + "_wall_ms"] = base.wall / runs * 1e3;
    state.counters[prefix + "_wall" + ratioName] = inverted ? ours.wall / base.wall : base.wall / ours.wall;
}

std::string BenchFile(const char* name) { return (scene_file_bench::RunFolder("bench_zev_file") / name).string(); }

struct Mesh {
    std::vector<double> positions;
    std::vector<int32_t> indices;
};

// A grid-like mesh: smooth positions and quads of neighbouring indices,
// as modelling programs make them (and as compressible).
const Mesh& BenchMesh()
{
    static const Mesh mesh = [] {
        Mesh m;
        m.positions.resize(kDoubles);
        for (int v = 0; v < kVertices; ++v) {
            // Binary fractions: exact in the 15 digits of the ASCII form.
            m.positions[3 * v] = (v % 1000) * 0.015625;
            m.positions[3 * v + 1] = (v / 1000) * 0.015625;
            m.positions[3 * v + 2] = static_cast<double>((static_cast<int64_t>(v) * 7919) % 1000) * 0.0009765625;
        }
        m.indices.resize(kInts);
        for (int q = 0; q < kVertices; ++q) {
            const int a = q % (kVertices - 1001);
            m.indices[4 * q] = a;
            m.indices[4 * q + 1] = a + 1;
            m.indices[4 * q + 2] = a + 1001;
            m.indices[4 * q + 3] = -(a + 1000) - 1;
        }
        return m;
    }();
    return mesh;
}

enum class MeshForm { RawArrays, CompressedArrays, PerValue, AsciiArrays };

bool WriteMeshFile(const std::string& path, MeshForm form)
{
    const Mesh& mesh = BenchMesh();
    ZevStreamFieldFile file(form != MeshForm::AsciiArrays);
    file.SetZev7Mode(true);
    file.SetCompression(form == MeshForm::CompressedArrays);
    ZevFileHeaderInfo info;
    info.mFileVersion = 7500;
    if (!file.Create(path.c_str(), nullptr, form != MeshForm::AsciiArrays, false, &info))
        return false;
    file.FieldWriteBegin("Vertices");
    if (form == MeshForm::PerValue) {
        for (double value : mesh.positions)
            file.FieldWriteDouble(value);
    } else {
        file.FieldWriteArrayDouble(kDoubles, mesh.positions.data());
    }
    file.FieldWriteEnd();
    file.FieldWriteBegin("PolygonVertexIndex");
    if (form == MeshForm::PerValue) {
        for (int32_t value : mesh.indices)
            file.FieldWriteInt(value);
    } else {
        file.FieldWriteArrayInt(kInts, mesh.indices.data());
    }
    file.FieldWriteEnd();
    return file.Close() && !file.GetStatus().IsError();
}

// Reads the mesh back into out; false when it is not what was written.
bool ReadMeshFile(const std::string& path, MeshForm form, Mesh& out)
{
    ZevStreamFieldFile file(form != MeshForm::AsciiArrays);
    file.SetZev7Mode(true);
    if (!file.OpenFile(path.c_str()))
        return false;
    out.positions.resize(kDoubles);
    out.indices.resize(kInts);
    if (!file.FieldReadBegin("Vertices"))
        return false;
    if (form == MeshForm::PerValue) {
        for (double& value : out.positions)
            value = file.FieldReadDouble();
    } else {
        int count = 0;
        const double* data = file.FieldReadArrayDouble(count);
        if (count != kDoubles)
            return false;
        std::memcpy(out.positions.data(), data, sizeof(double) * kDoubles);
    }
    file.FieldReadEnd();
    if (!file.FieldReadBegin("PolygonVertexIndex"))
        return false;
    if (form == MeshForm::PerValue) {
        for (int32_t& value : out.indices)
            value = file.FieldReadInt();
    } else {
        int count = 0;
        const int32_t* data = file.FieldReadArrayInt(count);
        if (count != kInts)
            return false;
        std::memcpy(out.indices.data(), data, sizeof(int32_t) * kInts);
    }
    file.FieldReadEnd();
    file.Close();
    return true;
}

bool SameMesh(const Mesh& a, const Mesh& b) { return a.positions == b.positions && a.indices == b.indices; }

std::string ReadWholeFile(const std::string& path)
{
    std::string bytes;
    if (FILE* in = std::fopen(path.c_str(), "rb")) {
        std::fseek(in, 0, SEEK_END);
        bytes.resize(static_cast<size_t>(std::ftell(in)));
        std::fseek(in, 0, SEEK_SET);
        if (std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size())
            bytes.clear();
        std::fclose(in);
    }
    return bytes;
}

// The two pieces saved as any safe save must: into a temporary beside the
// file, on disk, then renamed over the old file.
void WriteWholeFile(const std::string& path, const void* a, size_t aSize, const void* b, size_t bSize)
{
    const std::string temporary = path + ".new";
    if (FILE* out = std::fopen(temporary.c_str(), "wb")) {
        std::fwrite(a, 1, aSize, out);
        if (bSize > 0)
            std::fwrite(b, 1, bSize, out);
        const bool written = std::fflush(out) == 0 && fsync(fileno(out)) == 0;
        if (std::fclose(out) == 0 && written)
            std::rename(temporary.c_str(), path.c_str());
    }
}

// ---- binary arrays: raw against read + memcpy, compressed against read + inflate

struct PlainBytes {
    std::vector<uint8_t> positions;
    std::vector<uint8_t> indices;
};

// The arrays' bytes as a plain program would store them: as they are, or
// each deflated by itself.
PlainBytes BaselineBytes(bool compressed)
{
    const Mesh& mesh = BenchMesh();
    PlainBytes plain;
    auto store = [&](const void* data, size_t size, std::vector<uint8_t>& out) {
        if (!compressed) {
            out.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
            return;
        }
        uLongf length = compressBound(static_cast<uLong>(size));
        out.resize(length);
        compress2(out.data(), &length, static_cast<const Bytef*>(data), static_cast<uLong>(size), kWriterLevel);
        out.resize(length);
    };
    store(mesh.positions.data(), sizeof(double) * kDoubles, plain.positions);
    store(mesh.indices.data(), sizeof(int32_t) * kInts, plain.indices);
    return plain;
}

void BaselineRead(const std::string& path, const PlainBytes& layout, bool compressed, Mesh& out)
{
    const std::string bytes = ReadWholeFile(path);
    out.positions.resize(kDoubles);
    out.indices.resize(kInts);
    const auto* at = reinterpret_cast<const uint8_t*>(bytes.data());
    if (!compressed) {
        std::memcpy(out.positions.data(), at, layout.positions.size());
        std::memcpy(out.indices.data(), at + layout.positions.size(), layout.indices.size());
        return;
    }
    uLongf size = sizeof(double) * kDoubles;
    uncompress(reinterpret_cast<Bytef*>(out.positions.data()), &size, at, static_cast<uLong>(layout.positions.size()));
    size = sizeof(int32_t) * kInts;
    uncompress(reinterpret_cast<Bytef*>(out.indices.data()), &size, at + layout.positions.size(),
               static_cast<uLong>(layout.indices.size()));
}

void BaselineWrite(const std::string& path, const PlainBytes& raw, bool compressed)
{
    if (!compressed) {
        WriteWholeFile(path, raw.positions.data(), raw.positions.size(), raw.indices.data(), raw.indices.size());
        return;
    }
    const PlainBytes deflated = BaselineBytes(true);
    WriteWholeFile(path, deflated.positions.data(), deflated.positions.size(), deflated.indices.data(),
                   deflated.indices.size());
}

void RunBinaryBench(benchmark::State& state, MeshForm form)
{
    const bool compressed = form == MeshForm::CompressedArrays;
    const std::string path = BenchFile("mesh.zev");
    const std::string plainPath = BenchFile("mesh.bin");
    const PlainBytes layout = BaselineBytes(compressed);
    const PlainBytes raw = BaselineBytes(false);
    Mesh back;
    // Warm-up, and the check that both read what was written.
    if (!WriteMeshFile(path, form) || !ReadMeshFile(path, form, back) || !SameMesh(back, BenchMesh()))
        state.SkipWithError("the field file did not read back the mesh");
    BaselineWrite(plainPath, raw, compressed);
    BaselineRead(plainPath, layout, compressed, back);
    if (!SameMesh(back, BenchMesh()))
        state.SkipWithError("the baseline did not read back the mesh");
    Timing write, baseWrite, read, baseRead;
    int run = 0;
    for (auto _ : state) {
        TimeInTurns(run, write, [&] { WriteMeshFile(path, form); }, baseWrite,
                    [&] { BaselineWrite(plainPath, raw, compressed); });
        TimeInTurns(run, read, [&] { ReadMeshFile(path, form, back); }, baseRead,
                    [&] { BaselineRead(plainPath, layout, compressed, back); });
        ++run;
    }
    ReportTimings(state, "write", write, baseWrite, false);
    ReportTimings(state, "read", read, baseRead, false);
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
}

void BM_RawArraysVsReadAndMemcpy(benchmark::State& state) { RunBinaryBench(state, MeshForm::RawArrays); }
void BM_CompressedArraysVsReadAndInflate(benchmark::State& state)
{
    RunBinaryBench(state, MeshForm::CompressedArrays);
}
// Per-value fields against the plain read + memcpy of the raw arrays' bytes.
void BM_PerValueFieldsVsReadAndMemcpy(benchmark::State& state) { RunBinaryBench(state, MeshForm::PerValue); }

// ---- ASCII arrays against to_chars text and from_chars parsing

std::string BaselineText()
{
    const Mesh& mesh = BenchMesh();
    std::string text;
    text.reserve(static_cast<size_t>(kDoubles) * 20 + static_cast<size_t>(kInts) * 9);
    char number[40];
    for (double value : mesh.positions) {
        text.append(number, std::to_chars(number, number + sizeof(number), value, std::chars_format::general, 15).ptr);
        text += ',';
    }
    text += '\n';
    for (int32_t value : mesh.indices) {
        text.append(number, std::to_chars(number, number + sizeof(number), value).ptr);
        text += ',';
    }
    text += '\n';
    return text;
}

void BaselineTextWrite(const std::string& path)
{
    const std::string text = BaselineText();
    WriteWholeFile(path, text.data(), text.size(), nullptr, 0);
}

void BaselineTextRead(const std::string& path, Mesh& out)
{
    const std::string text = ReadWholeFile(path);
    out.positions.resize(kDoubles);
    out.indices.resize(kInts);
    const char* at = text.data();
    const char* end = at + text.size();
    for (double& value : out.positions) {
        at = std::from_chars(at, end, value).ptr;
        while (at < end && (*at == ',' || *at == '\n'))
            ++at;
    }
    for (int32_t& value : out.indices) {
        at = std::from_chars(at, end, value).ptr;
        while (at < end && (*at == ',' || *at == '\n'))
            ++at;
    }
}

void BM_AsciiArraysVsToCharsAndFromChars(benchmark::State& state)
{
    const std::string path = BenchFile("mesh_text.zev");
    const std::string plainPath = BenchFile("mesh.txt");
    Mesh back;
    if (!WriteMeshFile(path, MeshForm::AsciiArrays) || !ReadMeshFile(path, MeshForm::AsciiArrays, back) ||
        !SameMesh(back, BenchMesh()))
        state.SkipWithError("the field file did not read back the mesh");
    BaselineTextWrite(plainPath);
    BaselineTextRead(plainPath, back);
    if (!SameMesh(back, BenchMesh()))
        state.SkipWithError("the baseline did not read back the mesh");
    Timing write, baseWrite, read, baseRead;
    int run = 0;
    for (auto _ : state) {
        TimeInTurns(run, write, [&] { WriteMeshFile(path, MeshForm::AsciiArrays); }, baseWrite,
                    [&] { BaselineTextWrite(plainPath); });
        TimeInTurns(run, read, [&] { ReadMeshFile(path, MeshForm::AsciiArrays, back); }, baseRead,
                    [&] { BaselineTextRead(plainPath, back); });
        ++run;
    }
    ReportTimings(state, "write", write, baseWrite, true);
    ReportTimings(state, "read", read, baseRead, true);
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
}

} // namespace

// Even counts, so that each side goes first equally often.
BENCHMARK(BM_RawArraysVsReadAndMemcpy)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_CompressedArraysVsReadAndInflate)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PerValueFieldsVsReadAndMemcpy)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_AsciiArraysVsToCharsAndFromChars)->Unit(benchmark::kMillisecond)->Iterations(2);
