// Scene files through the field file: a mesh of one million vertices
// (3M doubles of positions, 4M ints of polygon indices) written and read
// as ZEV 7-mode arrays (raw and compressed), as per-value fields read value
// by value, and as ASCII arrays. Each beside a baseline in the same run:
// - binary reads against reading the file's bytes and copying the arrays'
//   bytes out (compressed arrays: inflating the same stored bytes);
// - ASCII reads against splitting the text at commas and std::from_chars;
// - writes against writing the same bytes with stdio (compressed: deflating
//   them first at the writer's level; ASCII: std::to_chars text), saved as
//   safely as the field file saves: to a temporary beside the file, synced
//   to disk, renamed over the old file.
// Every side is timed in a process of its own (the program starts itself
// again with "--side"): one side's memory (what the allocator kept, what
// it handed back to the system) would otherwise change the other side's
// cost of touching fresh pages. Each process works once untimed, then
// times its runs; the parent alternates which side starts. Each is timed in
// the thread's processor time ("cpu") and in wall time ("wall", the wait
// for the disk included). "ratio" is baseline time /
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
    int runs = 0;

    template <typename Work>
    void Add(Work work)
    {
        const auto start = std::chrono::steady_clock::now();
        cpu += Seconds(work);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
};

// Per-run milliseconds of a field-file timing and its baseline, with their
// ratio (baseline over field file unless inverted), under prefix.
void ReportTimings(benchmark::State& state, const std::string& prefix, const Timing& ours, const Timing& base,
                   bool inverted)
{
    const double runs = static_cast<double>(ours.runs);
    const std::string ratioName = inverted ? "_times_slower" : "_ratio";
    state.counters[prefix + "_cpu_ms"] = ours.cpu / runs * 1e3;
    state.counters["base_" + prefix + "_cpu_ms"] = base.cpu / runs * 1e3;
    state.counters[prefix + "_cpu" + ratioName] = inverted ? ours.cpu / base.cpu : base.cpu / ours.cpu;
    state.counters[prefix + "_wall_ms"] = ours.wall / runs * 1e3;
    state.counters["base_" + prefix + "_wall_ms"] = base.wall / runs * 1e3;
    state.counters[prefix + "_wall" + ratioName] = inverted ? ours.wall / base.wall : base.wall / ours.wall;
}

// The run's folder: made by the parent, handed to each side's process.
std::string& BenchFolder()
{
    static std::string folder;
    return folder;
}

std::string BenchFile(const char* name) { return BenchFolder() + "/" + name; }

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

// ---- each side in a process of its own

enum class Side { Ours, Baseline };
enum class Step { Write, Read };

const char* const kFormNames[] = {"raw", "compressed", "per-value", "ascii"};

std::string OursPath(MeshForm form) { return BenchFile(form == MeshForm::AsciiArrays ? "mesh_text.zev" : "mesh.zev"); }
std::string PlainPath(MeshForm form) { return BenchFile(form == MeshForm::AsciiArrays ? "mesh.txt" : "mesh.bin"); }

// One side's work once: false when what was read is not the mesh.
class SideWork {
public:
    SideWork(MeshForm form, Side side)
        : mForm(form), mSide(side), mCompressed(form == MeshForm::CompressedArrays),
          mLayout(BaselineBytes(mCompressed)), mRaw(BaselineBytes(false))
    {
    }

    bool Run(Step step)
    {
        if (step == Step::Write) {
            if (mSide == Side::Ours)
                return WriteMeshFile(OursPath(mForm), mForm);
            if (mForm == MeshForm::AsciiArrays)
                BaselineTextWrite(PlainPath(mForm));
            else
                BaselineWrite(PlainPath(mForm), mRaw, mCompressed);
            return true;
        }
        if (mSide == Side::Ours)
            return ReadMeshFile(OursPath(mForm), mForm, mBack);
        if (mForm == MeshForm::AsciiArrays)
            BaselineTextRead(PlainPath(mForm), mBack);
        else
            BaselineRead(PlainPath(mForm), mLayout, mCompressed, mBack);
        return true;
    }

    bool ReadBackTheMesh() const { return SameMesh(mBack, BenchMesh()); }

private:
    MeshForm mForm;
    Side mSide;
    bool mCompressed;
    PlainBytes mLayout;
    PlainBytes mRaw;
    Mesh mBack;
};

// The side's process: "--side <form> <ours|base> <write|read> <runs>
// <folder>". Works once untimed, then prints the summed thread and wall
// seconds of the timed runs.
int RunSideProcess(int argc, char** argv)
{
    if (argc != 7)
        return 2;
    const int form = std::atoi(argv[2]);
    const Side side = std::strcmp(argv[3], "ours") == 0 ? Side::Ours : Side::Baseline;
    const Step step = std::strcmp(argv[4], "write") == 0 ? Step::Write : Step::Read;
    const int runs = std::atoi(argv[5]);
    BenchFolder() = argv[6];
    if (form < 0 || form > 3 || runs < 1)
        return 2;
    SideWork work(static_cast<MeshForm>(form), side);
    if (!work.Run(step) || (step == Step::Read && !work.ReadBackTheMesh()))
        return 3;
    Timing timing;
    for (int run = 0; run < runs; ++run)
        timing.Add([&] { work.Run(step); });
    std::printf("%.9f %.9f\n", timing.cpu, timing.wall);
    return 0;
}

std::string OwnProgram()
{
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/exe", ignored).string();
}

// Runs one side's process and adds its timed runs; false when it failed.
bool TimeSideProcess(MeshForm form, Side side, Step step, int runs, Timing& timing)
{
    const std::string command = "'" + OwnProgram() + "' --side " + std::to_string(static_cast<int>(form)) +
                                (side == Side::Ours ? " ours" : " base") + (step == Step::Write ? " write " : " read ") +
                                std::to_string(runs) + " '" + BenchFolder() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    double cpu = 0;
    double wall = 0;
    const bool read = std::fscanf(pipe, "%lf %lf", &cpu, &wall) == 2;
    if (pclose(pipe) != 0 || !read)
        return false;
    timing.cpu += cpu;
    timing.wall += wall;
    timing.runs += runs;
    return true;
}

// Per benchmark iteration: both sides write, then both read, each in its
// own process doing runsPerProcess timed runs; odd iterations start with
// the baseline.
void RunSideBySide(benchmark::State& state, MeshForm form, int runsPerProcess)
{
    if (BenchFolder().empty())
        BenchFolder() = scene_file_bench::RunFolder("bench_zev_file").string();
    SideWork ours(form, Side::Ours);
    SideWork base(form, Side::Baseline);
    // The files the readers read, and the check that both read them back.
    if (!ours.Run(Step::Write) || !ours.Run(Step::Read) || !ours.ReadBackTheMesh())
        state.SkipWithError("the field file did not read back the mesh");
    base.Run(Step::Write);
    base.Run(Step::Read);
    if (!base.ReadBackTheMesh())
        state.SkipWithError("the baseline did not read back the mesh");
    Timing write, baseWrite, read, baseRead;
    int iteration = 0;
    bool ok = true;
    for (auto _ : state) {
        const bool baseFirst = iteration++ % 2 == 1;
        for (Step step : {Step::Write, Step::Read}) {
            Timing& oursTiming = step == Step::Write ? write : read;
            Timing& baseTiming = step == Step::Write ? baseWrite : baseRead;
            if (baseFirst)
                ok = TimeSideProcess(form, Side::Baseline, step, runsPerProcess, baseTiming) && ok;
            ok = TimeSideProcess(form, Side::Ours, step, runsPerProcess, oursTiming) && ok;
            if (!baseFirst)
                ok = TimeSideProcess(form, Side::Baseline, step, runsPerProcess, baseTiming) && ok;
        }
    }
    if (!ok) {
        state.SkipWithError("a side's process failed");
        return;
    }
    const bool ascii = form == MeshForm::AsciiArrays;
    ReportTimings(state, "write", write, baseWrite, ascii);
    ReportTimings(state, "read", read, baseRead, ascii);
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(OursPath(form))) / (1 << 20);
    state.SetLabel(kFormNames[static_cast<int>(form)]);
}

void BM_RawArraysVsReadAndMemcpy(benchmark::State& state) { RunSideBySide(state, MeshForm::RawArrays, 4); }
void BM_CompressedArraysVsReadAndInflate(benchmark::State& state)
{
    RunSideBySide(state, MeshForm::CompressedArrays, 1);
}
// Per-value fields against the plain read + memcpy of the raw arrays' bytes.
void BM_PerValueFieldsVsReadAndMemcpy(benchmark::State& state) { RunSideBySide(state, MeshForm::PerValue, 3); }
void BM_AsciiArraysVsToCharsAndFromChars(benchmark::State& state)
{
    RunSideBySide(state, MeshForm::AsciiArrays, 1);
}

} // namespace

// Even counts, so that each side starts equally often.
BENCHMARK(BM_RawArraysVsReadAndMemcpy)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CompressedArraysVsReadAndInflate)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PerValueFieldsVsReadAndMemcpy)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AsciiArraysVsToCharsAndFromChars)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--side") == 0)
        return RunSideProcess(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
