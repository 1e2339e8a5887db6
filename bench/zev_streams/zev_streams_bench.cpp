// The byte layer of scene files over 100 MB, each beside its baseline in the
// same run (both warmed up first): the CRC check against a table CRC loop in
// memory, the enciphering layer against ciphering the same blocks in a loop,
// the buffered file's small reads and writes against stdio, and memory-file
// growth at 10 and 100 MB per byte. Files go to a temporary folder of the
// run's own, removed at the end.
#include "scene/core/zev_alloc.h"
#include "scene/io/zevfile/zev_buffered_file.h"
#include "scene/io/zevfile/zev_crc_field_stream.h"
#include "scene/io/zevfile/zev_encrypted_file_stream.h"
#include "scene/io/zevfile/zev_field_stream.h"
#include "scene/io/zevfile/zev_memory_file.h"
#include "scene/io/zevfile/zev_twofish.h"

#include "bench/scene_file_bench_support.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <string>
#include <time.h>
#include <vector>

namespace {

using scene_file_bench::Seconds;

constexpr size_t kMegabyte = 1 << 20;
// 104,857,600 bytes, a whole number of 16-byte cipher blocks, 1024-byte writes and 4096-byte
// chunks. An uneven total would leave a tail that CipherLoop skips and that MemoryGrowthSeconds
// would read past.
constexpr size_t kTotal = 100 * kMegabyte;
// Sixteen bytes, the 128 bits CipherLoop names to TwofishMakeKey. The enciphering layer is given
// the same array, so both sides of that comparison work from one key.
const uint8_t kBenchKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

std::string BenchFile(const char* name) { return (scene_file_bench::RunFolder("bench_zev_streams") / name).string(); }

// Built on the first call and then shared, so a benchmark must fetch it before its timed part and
// copy it if it needs writable bytes.
const std::vector<unsigned char>& Data()
{
    static const std::vector<unsigned char> data = [] {
        std::vector<unsigned char> bytes(kTotal);
        // A fixed seed gives the same bytes in every run. The top byte of the state is taken
        // because the low bits of a generator modulo 2^32 repeat after short periods; the first
        // step gives 87628868, whose top byte is 5.
        uint32_t state = 12345;
        for (unsigned char& byte : bytes) {
            state = state * 1664525u + 1013904223u;
            byte = static_cast<unsigned char>(state >> 24);
        }
        return bytes;
    }();
    return data;
}

// Transfer sizes of 1 to 64 bytes in a fixed order, adding up to kTotal.
const std::vector<uint32_t>& SmallSizes()
{
    static const std::vector<uint32_t> sizes = [] {
        std::vector<uint32_t> out;
        uint32_t state = 777;
        size_t total = 0;
        while (total < kTotal) {
            state = state * 1103515245u + 12345u;
            // The result lies in 1 to 64, never 0, so the loop always advances. The first state is
            // 2732865806; shifted right by 16 it is 41700, which leaves 36 modulo 64, so the first
            // size is 37.
            uint32_t size = 1 + (state >> 16) % 64;
            // The last size is cut to what is left, so the sizes add up to exactly kTotal and the
            // transfer loops stay inside buffers of that length.
            if (total + size > kTotal)
                size = static_cast<uint32_t>(kTotal - total);
            out.push_back(size);
            total += size;
        }
        return out;
    }();
    return sizes;
}

// ---- CRC check against a table loop over the same bytes in memory

constexpr std::array<uint32_t, 256> BaselineCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        // Each entry is the remainder of one byte, top bit first. For i = 1 the word starts as
        // 0x01000000, seven shifts bring it to 0x80000000, and the eighth drops that bit and
        // leaves 0x04C11DB7.
        uint32_t word = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            word = (word & 0x80000000u) ? (word << 1) ^ 0x04C11DB7u : word << 1;
        table[i] = word;
    }
    return table;
}

// Starts from all ones and returns the register without a final inversion, so empty input gives
// 0xFFFFFFFF. These conventions have to match the stream's, since the benchmark compares the two
// results before timing them.
uint32_t BaselineCrc(const unsigned char* bytes, size_t size)
{
    // Computed at compile time, so building the table adds nothing to the measured loop.
    static constexpr std::array<uint32_t, 256> table = BaselineCrcTable();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        crc = (crc << 8) ^ table[bytes[i] ^ (crc >> 24)];
    return crc;
}

uint32_t StreamCrc(unsigned char* bytes, size_t size)
{
    // The stream reads from memory, which keeps the disk out of the comparison. This function does
    // not delete it after handing it to the layer, so check what the layer does with it before
    // changing either lifetime.
    auto* plain = new ZevFieldStream;
    plain->OpenMemory(bytes, static_cast<int64_t>(size));
    ZevCrcFieldStream check(0, plain, ZevFieldStream::eRead, true);
    return check.ComputeCrc();
}

void BM_CrcCheckVsTableLoop(benchmark::State& state)
{
    // StreamCrc takes a pointer to writable bytes while Data() is const and shared, hence the
    // copy. Both CRCs run over this same copy.
    std::vector<unsigned char> bytes = Data();
    // Doubles as the warm-up of both sides. Once SkipWithError has been called, the loop below
    // runs no iterations.
    if (StreamCrc(bytes.data(), bytes.size()) != BaselineCrc(bytes.data(), bytes.size()))
        state.SkipWithError("the two CRCs differ");
    double streamSeconds = 0.0, loopSeconds = 0.0;
    for (auto _ : state) {
        // The two sides take turns within one iteration, so a slow spell of the machine tends to
        // fall on both. DoNotOptimize keeps the otherwise unused CRC from being optimized away.
        streamSeconds += Seconds([&] { benchmark::DoNotOptimize(StreamCrc(bytes.data(), bytes.size())); });
        loopSeconds += Seconds([&] { benchmark::DoNotOptimize(BaselineCrc(bytes.data(), bytes.size())); });
    }
    const double runs = static_cast<double>(state.iterations());
    // Sums of seconds become milliseconds per iteration: 0.6 s over 3 iterations gives 200. The
    // ratio needs no such division, as both sums cover the same iterations.
    state.counters["crc_stream_ms"] = streamSeconds / runs * 1e3;
    state.counters["table_loop_ms"] = loopSeconds / runs * 1e3;
    state.counters["ratio"] = streamSeconds / loopSeconds;
}

// ---- enciphering layer against ciphering the same blocks in a loop

void CipherLoop(const unsigned char* in, unsigned char* out, size_t size, bool encipher)
{
    // Key set-up happens inside the call and so counts towards the baseline, once per pass over
    // the data.
    TwofishKey key;
    TwofishMakeKey(&key, encipher ? eTwofishEncrypt : eTwofishDecrypt, 128, kBenchKey);
    TwofishCipher cipher;
    TwofishCipherInit(&cipher, eTwofishModeCodebook, nullptr);
    // Takes whole blocks only: with a size of 40 it ciphers those at 0 and 16 and leaves the last
    // 8 bytes of the output untouched.
    for (size_t at = 0; at + 16 <= size; at += 16) {
        if (encipher)
            TwofishBlockEncrypt(&cipher, &key, in + at, kTwofishBlockBits, out + at);
        else
            TwofishBlockDecrypt(&cipher, &key, in + at, kTwofishBlockBits, out + at);
    }
}

constexpr size_t kChunk = 4096;

void EncipheredWrite(const std::string& path, const unsigned char* bytes, size_t size)
{
    auto* plain = new ZevFieldStream;
    plain->Open(path.c_str(), ZevFile::eWriteRead, true, 0);
    ZevEncryptedFileStream layer(kBenchKey, 0, plain, ZevFieldStream::eWriteFile, true);
    // The last piece is shortened to what remains: 10000 bytes go out as 4096, 4096 and 1808.
    for (size_t at = 0; at < size; at += kChunk)
        layer.Write(bytes + at, size - at < kChunk ? size - at : kChunk);
    layer.Close();
}

// Mirrors EncipheredWrite with the same key and chunk size. It reports nothing about the bytes it
// got; the comparison in the benchmark's warm-up does that.
void EncipheredRead(const std::string& path, unsigned char* bytes, size_t size)
{
    auto* plain = new ZevFieldStream;
    plain->Open(path.c_str(), ZevFile::eRead, true, 0);
    ZevEncryptedFileStream layer(kBenchKey, 0, plain, ZevFieldStream::eRead, true);
    for (size_t at = 0; at < size; at += kChunk)
        layer.Read(bytes + at, size - at < kChunk ? size - at : kChunk);
    layer.Close();
}

void BM_EncipheredWriteReadVsCipherLoop(benchmark::State& state)
{
    const std::vector<unsigned char>& bytes = Data();
    std::vector<unsigned char> back(bytes.size());
    std::vector<unsigned char> ciphered(bytes.size());
    const std::string path = BenchFile("enciphered.bin");
    // Warm-up: the file's pages, and the check that what is read is what was written.
    EncipheredWrite(path, bytes.data(), bytes.size());
    EncipheredRead(path, back.data(), back.size());
    if (back != bytes)
        state.SkipWithError("the enciphered file read back differently");
    // Runs the baseline once untimed as well, as the layer was just above.
    CipherLoop(bytes.data(), ciphered.data(), bytes.size(), true);
    double writeSeconds = 0.0, readSeconds = 0.0, encipherSeconds = 0.0, decipherSeconds = 0.0;
    for (auto _ : state) {
        // The order matters: the read needs the file just written, and the decipher loop needs
        // what the encipher loop left in ciphered. Both reading steps overwrite back, whose
        // contents are compared only in the warm-up.
        writeSeconds += Seconds([&] { EncipheredWrite(path, bytes.data(), bytes.size()); });
        readSeconds += Seconds([&] { EncipheredRead(path, back.data(), back.size()); });
        encipherSeconds += Seconds([&] { CipherLoop(bytes.data(), ciphered.data(), bytes.size(), true); });
        decipherSeconds += Seconds([&] { CipherLoop(ciphered.data(), back.data(), bytes.size(), false); });
        benchmark::DoNotOptimize(back.data());
    }
    std::remove(path.c_str());
    const double runs = static_cast<double>(state.iterations());
    state.counters["write_ms"] = writeSeconds / runs * 1e3;
    state.counters["encipher_loop_ms"] = encipherSeconds / runs * 1e3;
    // The layer's time includes its file work while the loop stays in memory, so the ratio shows
    // the cost of the whole path over bare ciphering.
    state.counters["write_ratio"] = writeSeconds / encipherSeconds;
    state.counters["read_ms"] = readSeconds / runs * 1e3;
    state.counters["decipher_loop_ms"] = decipherSeconds / runs * 1e3;
    state.counters["read_ratio"] = readSeconds / decipherSeconds;
}

// ---- buffered file against stdio, 1 to 64 bytes at a time

void BufferedWrite(const std::string& path, const unsigned char* bytes)
{
    BufferedFile file;
    file.Open(path.c_str(), ZevFile::eWrite);
    size_t at = 0;
    // The sizes add up to kTotal whatever the caller passes, so bytes must point to at least that
    // many.
    for (uint32_t size : SmallSizes()) {
        file.Write(bytes + at, size);
        at += size;
    }
    file.Close();
}

void BufferedRead(const std::string& path, unsigned char* bytes)
{
    BufferedFile file;
    file.Open(path.c_str(), ZevFile::eRead);
    size_t at = 0;
    // Uses the same sequence as the write, so each read covers exactly the span of one earlier
    // write.
    for (uint32_t size : SmallSizes()) {
        file.Read(bytes + at, size);
        at += size;
    }
    file.Close();
}

void StdioWrite(const std::string& path, const unsigned char* bytes)
{
    // The stream keeps its default stdio buffer, so this compares one buffering layer with another
    // rather than with bare system calls.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    size_t at = 0;
    for (uint32_t size : SmallSizes()) {
        std::fwrite(bytes + at, 1, size, file);
        at += size;
    }
    std::fclose(file);
}

void StdioRead(const std::string& path, unsigned char* bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    size_t at = 0;
    for (uint32_t size : SmallSizes()) {
        // Moves on by the count fread returns, so the bytes received stay adjacent in the buffer
        // even after a short read.
        at += std::fread(bytes + at, 1, size, file);
    }
    std::fclose(file);
}

void BM_BufferedSmallTransfersVsStdio(benchmark::State& state)
{
    const std::vector<unsigned char>& bytes = Data();
    std::vector<unsigned char> back(bytes.size());
    const std::string buffered = BenchFile("buffered.bin");
    const std::string stdio = BenchFile("stdio.bin");
    // The warm-up also builds the SmallSizes list on its first use, which would otherwise fall
    // into the first timed write.
    BufferedWrite(buffered, bytes.data());
    BufferedRead(buffered, back.data());
    if (back != bytes)
        state.SkipWithError("the buffered file read back differently");
    StdioWrite(stdio, bytes.data());
    StdioRead(stdio, back.data());
    double bufferedWrite = 0.0, bufferedRead = 0.0, stdioWrite = 0.0, stdioRead = 0.0;
    for (auto _ : state) {
        // Each file is written before it is read in the same iteration, and every buffered pass is
        // followed directly by its stdio counterpart.
        bufferedWrite += Seconds([&] { BufferedWrite(buffered, bytes.data()); });
        stdioWrite += Seconds([&] { StdioWrite(stdio, bytes.data()); });
        bufferedRead += Seconds([&] { BufferedRead(buffered, back.data()); });
        stdioRead += Seconds([&] { StdioRead(stdio, back.data()); });
        benchmark::DoNotOptimize(back.data());
    }
    std::remove(buffered.c_str());
    std::remove(stdio.c_str());
    const double runs = static_cast<double>(state.iterations());
    state.counters["buffered_write_ms"] = bufferedWrite / runs * 1e3;
    state.counters["stdio_write_ms"] = stdioWrite / runs * 1e3;
    state.counters["write_ratio"] = bufferedWrite / stdioWrite;
    state.counters["buffered_read_ms"] = bufferedRead / runs * 1e3;
    state.counters["stdio_read_ms"] = stdioRead / runs * 1e3;
    state.counters["read_ratio"] = bufferedRead / stdioRead;
}

// ---- memory file grown 1 KB at a time, 10 MB against 100 MB

double MemoryGrowthSeconds(size_t total)
{
    // Fetched before the clock starts, so generating the data is never counted as growth.
    const std::vector<unsigned char>& bytes = Data();
    MemoryFile file;
    // Starts from a one-byte block, so practically all the room has to come from growth during the
    // writes.
    file.OpenMemory(ZevMalloc(1), 0);
    const double seconds = Seconds([&] {
        for (size_t at = 0; at < total; at += 1024)
            file.Write(bytes.data() + at, 1024);
    });
    // Growth may have moved the block, so its present address is asked for instead of keeping the
    // one from ZevMalloc. It is fetched before Close and freed after it.
    void* block = nullptr;
    file.GetMemoryBuffer(&block);
    file.Close();
    ZevFree(block);
    return seconds;
}

void BM_MemoryFileGrowthPerByte(benchmark::State& state)
{
    // A 100 MB block always comes fresh from the system, whose first touch
    // of every page costs more than the copying; blocks of a few MB would
    // come back warm from the C library's heap. Both sizes take fresh pages
    // here, so that the two measure the same work.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // One untimed pass of each size, so neither starts cold.
    MemoryGrowthSeconds(10 * kMegabyte);
    MemoryGrowthSeconds(kTotal);
    double small = 0.0, large = 0.0;
    for (auto _ : state) {
        small += MemoryGrowthSeconds(10 * kMegabyte);
        large += MemoryGrowthSeconds(kTotal);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["10MB_ns_per_KB"] = small / runs / (10 * 1024) * 1e9;
    state.counters["100MB_ns_per_KB"] = large / runs / (100 * 1024) * 1e9;
    // Time per megabyte at 100 MB over that at 10 MB. Growth of linear cost gives about 1, as 0.5
    // s against 0.05 s does; copying everything at fixed steps would push it towards 10.
    state.counters["ratio"] = (large / 100) / (small / 10);
}

} // namespace

// Fixed iteration counts spare the library its trial runs, each of which would repeat the costly
// warm-up.
BENCHMARK(BM_CrcCheckVsTableLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EncipheredWriteReadVsCipherLoop)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BufferedSmallTransfersVsStdio)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MemoryFileGrowthPerByte)->Unit(benchmark::kMillisecond)->Iterations(3);
