// Reads the positions of a 100k-point mesh at each of 240 samples through
// the archive reader, beside a plain positioned read of the same payload
// bytes from the same file; the reader should stay within twice the plain
// time. The archive (/mesh, whose "P" changes at every sample on a
// 24-per-second sampling) is written here, block by block, before the runs.
#include "scene/formats/alembic/archive/alembic_archive.h"
#include "bench/alembic_read/bench_ogawa_file.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using bench_ogawa::AppendField;
using bench_ogawa::AppendRecordName;
using bench_ogawa::BenchArchiveFile;
using bench_ogawa::FinishArchive;
using bench_ogawa::kDataBit;
using bench_ogawa::kSampleKeyBytes;

constexpr size_t kPoints = 100000;
// Written into a one-byte header field below, so it has to stay under 256.
constexpr size_t kSamples = 240;
// Ties the scratch file to this object's lifetime: the destructor deletes it. An empty path means
// there is nothing to delete.
struct BenchArchive {
    ~BenchArchive()
    {
        if (!path.empty())
            std::remove(path.c_str());
    }
    std::string path;
    // Where each sample's positions lie in the file.
    std::vector<uint64_t> payloadOffsets;
};

// Writes children before parents, since a group needs their offsets: payloads, property groups,
// the geometry compound, the mesh object, then the top object.
BenchArchive WriteBenchArchive()
{
    BenchArchive archive;
    archive.path = (std::filesystem::temp_directory_path() / "bench_alembic_read.abc").string();
    BenchArchiveFile file(archive.path);

    std::vector<float> positions(kPoints * 3);
    std::vector<uint64_t> positionSlots;
    for (size_t s = 0; s < kSamples; ++s) {
        for (size_t i = 0; i < positions.size(); ++i)
            positions[i] = float(i % 1000) * 0.25f + float(s);
        // Taken before data() moves the offset on. A block is an 8-byte size, a 16-byte key and
        // the payload. The first starts at 16, behind the file header, so its floats lie at 40;
        // the second starts at 1200040 and its floats lie at 1200064.
        archive.payloadOffsets.push_back(file.offset() + 8 + kSampleKeyBytes);
        positionSlots.push_back(file.data(positions.data(), positions.size() * 4, true));
        // Each array sample needs a second slot for its dimensions, left empty here.
        positionSlots.push_back(kDataBit);
    }
    const uint64_t positionsGroup = file.group(positionSlots);
    const double bounds[6] = {0, 0, 0, 250, 250, 250};
    // Bounds are a scalar property, so the group has a single slot and no dimensions.
    const uint64_t boundsGroup = file.group({file.data(bounds, sizeof bounds, true)});
    const int32_t triangle[3] = {0, 1, 2};
    const int32_t corners = 3;
    const uint64_t indicesGroup = file.group({file.data(triangle, sizeof triangle, true), kDataBit});
    const uint64_t countsGroup = file.group({file.data(&corners, 4, true), kDataBit});

    // Property headers: one-byte fields; P on sampling 1 with the default
    // changed range (1 .. 239), the rest constant.
    std::vector<uint8_t> headers;
    // The info word comes to 0x6CB1: kind 1, pod 11 from bit 4, extent 6 from bit 12, and the
    // flags 0x400 and 0x800.
    AppendField(headers, 0x1 | (11u << 4) | 0x400 | 0x800 | (6u << 12), 4);
    AppendField(headers, 1, 1);
    AppendRecordName(headers, ".selfBnds");
    // P changes from sample to sample, so the constant flag 0x800 is absent. Flag 0x100 announces
    // the sampling index, which follows the sample count as an extra byte.
    AppendField(headers, 0x2 | (10u << 4) | 0x100 | (3u << 12), 4);
    AppendField(headers, kSamples, 1);
    AppendField(headers, 1, 1);
    AppendRecordName(headers, "P");
    // Both arrays have the same shape of record. The order of names has to match the order of
    // groups below, because records carry no offsets.
    for (const char* name : {".faceIndices", ".faceCounts"}) {
        AppendField(headers, 0x2 | (6u << 4) | 0x400 | 0x800 | (1u << 12), 4);
        AppendField(headers, 1, 1);
        AppendRecordName(headers, name);
    }
    // Groups in the order of their header records, with the header block last.
    const uint64_t geometry =
        file.group({boundsGroup, positionsGroup, indicesGroup, countsGroup, file.data(headers)});
    std::vector<uint8_t> topHeaders;
    // An info word of 0 is a compound without metadata; the name follows directly, with no sample
    // count.
    AppendField(topHeaders, 0, 4);
    AppendRecordName(topHeaders, ".geom");
    const uint64_t properties = file.group({geometry, file.data(topHeaders)});
    // The mesh has no children, so its last block is just the 32 bytes that end an object's header
    // block.
    const uint64_t mesh = file.group({properties, file.data(std::vector<uint8_t>(32, 0))});

    const std::string metaData = "schema=AbcGeom_PolyMesh_v1;schemaObjTitle=AbcGeom_PolyMesh_v1:.geom";
    std::vector<uint8_t> children;
    // The name length, as four bytes. The 255 behind the name goes with the metadata string that
    // follows in full.
    AppendField(children, 4, 4);
    children.insert(children.end(), {'m', 'e', 's', 'h', 255});
    AppendField(children, metaData.size(), 4);
    children.insert(children.end(), metaData.begin(), metaData.end());
    children.resize(children.size() + 32, 0);
    // The leading 0 stands for no properties on the top object.
    const uint64_t top = file.group({0, mesh, file.data(children)});

    // Closing fills in the root offset and flushes the file, so it must come before the first
    // read.
    if (!FinishArchive(file, top, kSamples))
        archive.path.clear();
    return archive;
}

const BenchArchive& SharedBenchArchive()
{
    // Written once, on the first call. Both benchmarks make that call ahead of their loops, so the
    // writing is not timed.
    static const BenchArchive archive = WriteBenchArchive();
    return archive;
}

void ArchivePositionsRead(benchmark::State& state)
{
    using namespace zev_alembic;
    const BenchArchive& file = SharedBenchArchive();
    for (auto _ : state) {
        // Opening the archive and finding the mesh are timed in each iteration, just as the plain
        // read opens its file each time.
        AbcCoreFactory::IFactory factory;
        Abc::IArchive archive = factory.getArchive(file.path);
        AbcGeom::IPolyMesh mesh(archive.getTop(), "mesh");
        const AbcGeom::IP3fArrayProperty& positions = mesh.getSchema().getPositionsProperty();
        // Checked before the reads, so that the loop below asks only for samples the property has.
        if (positions.getNumSamples() != kSamples) {
            state.SkipWithError("archive did not open");
            break;
        }
        for (size_t s = 0; s < kSamples; ++s) {
            Abc::P3fArraySamplePtr sample;
            // Selects by index, not by time, so no rounding of seconds is involved.
            if (!positions.get(sample, Abc::ISampleSelector(Abc::index_t(s))) || sample->size() != kPoints)
                state.SkipWithError("sample not read");
            benchmark::DoNotOptimize(sample->get());
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSamples * kPoints * 12));
}

void PlainPositionsRead(benchmark::State& state)
{
    const BenchArchive& file = SharedBenchArchive();
    std::vector<float> buffer(kPoints * 3);
    for (auto _ : state) {
        const int descriptor = ::open(file.path.c_str(), O_RDONLY);
        for (uint64_t offset : file.payloadOffsets) {
            // pread takes the offset directly and does not depend on the descriptor's position. A
            // short read counts as a failure, as all 1200000 bytes are wanted.
            if (::pread(descriptor, buffer.data(), buffer.size() * 4, off_t(offset)) != ssize_t(buffer.size() * 4))
                state.SkipWithError("plain read failed");
            benchmark::DoNotOptimize(buffer.data());
        }
        ::close(descriptor);
    }
    // The same byte count as the archive benchmark, 288 MB an iteration, which makes the two rates
    // directly comparable.
    state.SetBytesProcessed(state.iterations() * int64_t(kSamples * kPoints * 12));
}

} // namespace

// Plain first and last, so both runs meet a warm page cache.
BENCHMARK(PlainPositionsRead)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ArchivePositionsRead)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(PlainPositionsRead)->Unit(benchmark::kMillisecond)->Iterations(5);
